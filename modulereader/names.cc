// Full names of types and members, in the grammar documented in modulereader/module.h.
#include "modulereader/module_data.h"

namespace cil {

using internal::Fail;

// The name is built on the first call and kept. The named_ flag is set last, so if AppendFullName
// throws, nothing is cached and the next call builds the name again.
const std::string& Type::FullName() const {
  if (!named_) {
    std::string name;
    AppendFullName(name);
    full_name_ = std::move(name);
    named_ = true;
  }
  return full_name_;
}

// The chain is collected from this type outwards and then printed in reverse. Only the outermost
// type's namespace is written: Inner nested in Outer of namespace N gives "N.Outer/Inner".
void TypeDefinition::AppendFullName(std::string& out) const {
  // Enclosing chains are checked to be acyclic when the nesting is first built.
  std::vector<const TypeDefinition*> chain{this};
  for (const TypeDefinition* t = DeclaringType(); t != nullptr; t = t->DeclaringType()) {
    chain.push_back(t);
  }
  const TypeDefinition* outer = chain.back();
  if (!outer->Namespace().empty()) out.append(outer->Namespace()).push_back('.');
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out.push_back('/');
    out.append((*it)->Name());
  }
}

void TypeReference::AppendFullName(std::string& out) const {
  std::vector<const TypeReference*> chain{this};
  for (const TypeReference* t = DeclaringType(); t != nullptr; t = t->DeclaringType()) {
    // No earlier check covers these scopes, so a cycle would grow the chain forever. The type
    // itself plus 64 enclosing references pass; one more throws.
    if (chain.size() > internal::kMaxDepth) {
      Fail("TypeRef " + std::to_string(row_) + " has a cyclic or too deep resolution scope");
    }
    chain.push_back(t);
  }
  const TypeReference* outer = chain.back();
  if (!outer->Namespace().empty()) out.append(outer->Namespace()).push_back('.');
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out.push_back('/');
    out.append((*it)->Name());
  }
}

void PrimitiveType::AppendFullName(std::string& out) const { out.append("System.").append(Name()); }

void GenericInstanceType::AppendFullName(std::string& out) const {
  out.append(definition_->FullName()).push_back('<');
  for (size_t i = 0; i < arguments_.size(); ++i) {
    if (i) out.push_back(',');
    out.append(arguments_[i]->FullName());
  }
  out.push_back('>');
}

// Rank 0 prints as "[]" and a rank of 1 as "[*]", which keeps the two distinct; rank 3 gives
// "[,,]". Rank 0 has to be handled before the last branch, where rank_ - 1 would turn into a huge
// count.
void ArrayType::AppendFullName(std::string& out) const {
  out.append(element_->FullName());
  if (rank_ == 0) {
    out.append("[]");
  } else if (rank_ == 1) {
    out.append("[*]");
  } else {
    out.push_back('[');
    out.append(rank_ - 1, ',');
    out.push_back(']');
  }
}

void ByReferenceType::AppendFullName(std::string& out) const {
  out.append(element_->FullName()).push_back('&');
}

void PointerType::AppendFullName(std::string& out) const {
  out.append(element_->FullName()).push_back('*');
}

// The modifier is left out, so a modified type has the same full name as its element type.
void ModifiedType::AppendFullName(std::string& out) const { out.append(element_->FullName()); }

// Parameters appear by position, not by name: "!0" is the first parameter of a type, "!!0" the
// first of a method.
void GenericParameterType::AppendFullName(std::string& out) const {
  out.append(method_ ? "!!" : "!").append(std::to_string(index_));
}

void FunctionPointerType::AppendFullName(std::string& out) const {
  out.append("method ").append(signature_.return_type->FullName()).append(" *(");
  for (size_t i = 0; i < signature_.parameter_types.size(); ++i) {
    if (i) out.push_back(',');
    out.append(signature_.parameter_types[i]->FullName());
  }
  out.push_back(')');
}

// An empty full_name_ can mean "not built yet" because a finished name contains at least a space
// and parentheses. A result looks like "System.Void N.C::M<System.Int32>(System.String)".
const std::string& MethodReference::FullName() const {
  if (full_name_.empty()) {
    const MethodSignature& sig = Signature();
    std::string name = sig.return_type->FullName();
    name.push_back(' ');
    // A member reference whose parent is a ModuleRef has no declaring type; its name then goes
    // without the "::" part.
    if (const Type* declaring = DeclaringType()) name.append(declaring->FullName()).append("::");
    name.append(Name());
    auto arguments = GenericArguments();
    if (!arguments.empty()) {
      name.push_back('<');
      for (size_t i = 0; i < arguments.size(); ++i) {
        if (i) name.push_back(',');
        name.append(arguments[i]->FullName());
      }
      name.push_back('>');
    }
    name.push_back('(');
    for (size_t i = 0; i < sig.parameter_types.size(); ++i) {
      if (i) name.push_back(',');
      name.append(sig.parameter_types[i]->FullName());
    }
    name.push_back(')');
    full_name_ = std::move(name);
  }
  return full_name_;
}

// Works like the method version: the text grows in a local string, so an exception from a type
// leaves full_name_ empty for the next call.
const std::string& FieldReference::FullName() const {
  if (full_name_.empty()) {
    std::string name = FieldType()->FullName();
    name.push_back(' ');
    if (const Type* declaring = DeclaringType()) name.append(declaring->FullName()).append("::");
    name.append(Name());
    full_name_ = std::move(name);
  }
  return full_name_;
}

}  // namespace cil
