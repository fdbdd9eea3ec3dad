// Type lists.
#include "interpreter/script_type_list.h"

#include <functional>

#include "interpreter/faults.h"
#include "interpreter/generic_names.h"
#include "interpreter/script_types.h"
#include "modulereader/module.h"
#include "runtime/exception.h"

namespace interp {

// Builds the type lists that stand for signatures and derives their text, hash and platform types.
// The From functions resolve each declared type through the environment and replace enumerations
// by the wrapper of their platform type, so that lists from references and from definitions
// compare entry by entry. Lists made from references raise on a name that does not resolve, while
// those of definitions and locals keep a null in its place. Text and platform types are cached at
// first use, so a list has to be complete before either is asked for.
ScriptTypeList::ScriptTypeList(std::vector<IScriptType*> entries) : entries_(std::move(entries)) {}

ScriptTypeList::ScriptTypeList(std::initializer_list<IScriptType*> entries) : entries_(entries) {}

// A function-local static is built once, on the first call, so the reference stays valid for
// callers to keep.
const ScriptTypeList& ScriptTypeList::Empty() {
  static const ScriptTypeList empty;
  return empty;
}

IScriptType* ScriptTypeList::At(size_t i) const {
  if (i >= entries_.size()) ThrowIndexOutOfRange();
  return entries_[i];
}

// A null entry adds an empty piece, so the entries A, null, B give "A,,B". The flag is needed
// beside the text because an empty list has an empty text too.
const std::string& ScriptTypeList::ToString() const {
  if (!has_text_) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i) text_.push_back(',');
      text_.append(entries_[i] ? entries_[i]->FullName() : std::string());
    }
    has_text_ = true;
  }
  return text_;
}

// Works from the text, so it fills that cache as well, and lists whose entries have the same names
// get the same hash.
size_t ScriptTypeList::GetHashCode() const { return std::hash<std::string>()(ToString()); }

const std::vector<const rt::Type*>& ScriptTypeList::ToPlatformTypes() const {
  if (!has_platform_types_) {
    // Collected in a local first: a null entry throws before the members change, and a later call
    // starts over instead of finding half a list.
    std::vector<const rt::Type*> types;
    types.reserve(entries_.size());
    for (IScriptType* t : entries_) {
      if (!t) ThrowNullReference("A type of the list did not resolve.");
      types.push_back(t->PlatformType());
    }
    platform_types_ = std::move(types);
    has_platform_types_ = true;
  }
  return platform_types_;
}

namespace {

// Interpreted and native enumerations stand for their canonical platform wrapper in signatures.
IScriptType* Canonical(IScriptEnvironment* environment, IScriptType* type) {
  // Going through the platform type brings different wrappers of one enumeration to a single
  // pointer. For an interpreted enum this can register its box type, and null passes through
  // unchanged.
  if (type && type->IsEnum()) return environment->GetType(type->PlatformType());
  return type;
}

// The name of a parameter type of a method reference in the caller's own terms: "!n" is the
// declaring instance's argument n and "!!n" the method instance's, both written as the caller
// writes them (with the caller's placeholders, which the environment binds).
std::string SubstitutedName(const cil::Type* type, std::span<const cil::Type* const> type_args,
                            std::span<const cil::Type* const> method_args) {
  // Makes the lookup for one kind of placeholder. It throws only when a placeholder is really met,
  // so a signature without any needs no arguments.
  auto from = [](std::span<const cil::Type* const> arguments,
                 const char* what) -> std::function<std::string(size_t)> {
    return [arguments, what](size_t i) -> std::string {
      if (arguments.empty()) ThrowNullReference(std::string("No ") + what + " for a placeholder.");
      if (i >= arguments.size()) ThrowIndexOutOfRange();
      return arguments[i]->FullName();
    };
  };
  const std::string& name = type->FullName();
  // Most of the work is skipped for a name without placeholders.
  if (name.find('!') == std::string::npos) return name;
  return SubstitutePlaceholders(name, from(type_args, "type arguments"),
                                from(method_args, "method arguments"));
}

// Empty for a declaring type that is not a generic instance; a "!n" in the signature then raises.
std::span<const cil::Type* const> DeclaringArguments(const cil::MethodReference& reference) {
  const cil::Type* declaring = reference.DeclaringType();
  if (!declaring) return {};
  if (auto* instance = declaring->As<cil::GenericInstanceType>()) return instance->Arguments();
  return {};
}

}  // namespace

ScriptTypeList ScriptTypeList::FromGenericInstanceMethod(IScriptEnvironment* environment,
                                                         const cil::MethodReference& reference) {
  // The arguments are written in the caller's terms: the environment binds their placeholders.
  ScriptTypeList list;
  for (const cil::Type* argument : reference.GenericArguments()) {
    IScriptType* t = environment->GetType(argument->FullName());
    if (!t) ThrowNullReference("The type " + argument->FullName() + " does not resolve.");
    list.Add(Canonical(environment, t));
  }
  return list;
}

ScriptTypeList ScriptTypeList::FromMethodReference(IScriptEnvironment* environment,
                                                   const cil::MethodReference& reference) {
  ScriptTypeList list;
  std::span<const cil::Type* const> type_args = DeclaringArguments(reference);
  for (const cil::Parameter& p : reference.Parameters()) {
    // With a declaring instance over System.Int32, a parameter written "!0" is looked up as
    // System.Int32.
    std::string name = SubstitutedName(p.type, type_args, reference.GenericArguments());
    IScriptType* t = environment->GetType(name);
    if (!t) ThrowNullReference("The type " + name + " does not resolve.");
    list.Add(Canonical(environment, t));
  }
  return list;
}

ScriptTypeList ScriptTypeList::FromMethodDefinition(IScriptEnvironment* environment,
                                                    const cil::MethodDefinition& definition,
                                                    bool instantiated) {
  ScriptTypeList list;
  for (const cil::Parameter& p : definition.Parameters()) {
    IScriptType* t = nullptr;
    const std::string& name = p.type->FullName();
    // A "!!n" has a meaning only while the method's arguments are bound, so it is not looked up
    // before. A type parameter "!n" is tried, and may fail.
    if (instantiated || name.find("!!") == std::string::npos) {
      try {
        t = environment->GetType(name);
      } catch (const rt::ManagedException&) {
        t = nullptr;
      }
    }
    list.Add(Canonical(environment, t));
  }
  return list;
}

ScriptTypeList ScriptTypeList::FromVariables(IScriptEnvironment* environment,
                                             std::span<const cil::LocalVariable> variables,
                                             bool instantiated) {
  ScriptTypeList list;
  for (const cil::LocalVariable& v : variables) {
    IScriptType* t = nullptr;
    const std::string& name = v.type->FullName();
    // The rule is the one for parameters, and here too the null entry keeps entry i standing for
    // local i.
    if (instantiated || name.find("!!") == std::string::npos) {
      try {
        t = environment->GetType(name);
      } catch (const rt::ManagedException&) {
        t = nullptr;
      }
    }
    list.Add(Canonical(environment, t));
  }
  return list;
}

}  // namespace interp
