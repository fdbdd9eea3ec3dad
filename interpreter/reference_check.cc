// The module's unresolved references.
#include "interpreter/reference_check.h"

#include <set>
#include <string_view>
#include <variant>

#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "modulereader/method_body.h"
#include "modulereader/module.h"

namespace interp {

namespace {

// A name with placeholders of generic parameters stands for a member of each construction.
bool NamesParameters(std::string_view name) { return name.find('!') != std::string_view::npos; }

// A member of a generic type or method the code's own type parameters construct; the placeholders
// of a member's signature name the arguments its reference gives.
bool InsideGenericCode(const cil::MethodReference* method) {
  if (method->DeclaringType() && NamesParameters(method->DeclaringType()->FullName())) return true;
  // One argument with a placeholder is enough to skip the reference: a call with arguments
  // System.Int32 and !!0 has no single construction that could be looked up here.
  for (const cil::Type* argument : method->GenericArguments()) {
    if (NamesParameters(argument->FullName())) return true;
  }
  return false;
}

// Walks a type's bodies and those of its nested types. Every check goes through seen_ before
// asking the context, so a reference is looked up once however many bodies name it, and found_
// keeps the order of first use.
class Checker {
 public:
  explicit Checker(ScriptThreadContext& context) : context_(context) {}

  void CheckType(const cil::TypeDefinition* type) {
    for (const cil::MethodDefinition* method : type->Methods()) {
      // Methods without a body, such as abstract ones, have no operands to look at.
      if (method->HasBody()) CheckBody(*method->Body());
    }
    for (const cil::TypeDefinition* nested : type->NestedTypes()) CheckType(nested);
  }

  // Moves the list out, so call it once, after the last CheckType.
  std::vector<std::string> TakeFound() { return std::move(found_); }

 private:
  void CheckBody(const cil::MethodBody& body) {
    for (const cil::Instruction& in : body.Instructions()) {
      if (auto* method = std::get_if<const cil::MethodReference*>(&in.operand)) {
        // ElementMethod looks through a generic instantiation to the method beneath; one defined
        // by a module needs no lookup in the host.
        if (!(*method)->ElementMethod().As<cil::MethodDefinition>()) CheckMethod(*method);
      } else if (auto* field = std::get_if<const cil::FieldReference*>(&in.operand)) {
        if (!(*field)->As<cil::FieldDefinition>()) CheckField(*field);
      } else if (auto* type = std::get_if<const cil::Type*>(&in.operand)) {
        CheckTypeReference(*type);
      }
    }
  }

  void CheckMethod(const cil::MethodReference* method) {
    const std::string name = method->FullName();
    // The generic test comes first, so skipped names never enter seen_. The "method " prefix keeps
    // the three kinds apart in the one set; a second insert of the same name gives false and ends
    // the check.
    if (InsideGenericCode(method) || !seen_.insert("method " + name).second) return;
    if (!context_.GetMethod(method)) found_.push_back("method " + name);
  }

  void CheckField(const cil::FieldReference* field) {
    const std::string name = field->FullName();
    const cil::Type* owner = field->DeclaringType();
    // Only the owner's name is tested for placeholders, since the field's own type may hold one
    // even when the owner is fully constructed. A field without an owner is still looked up.
    if ((owner && NamesParameters(owner->FullName())) || !seen_.insert("field " + name).second) {
      return;
    }
    if (!context_.GetField(field)) found_.push_back("field " + name);
  }

  void CheckTypeReference(const cil::Type* type) {
    const std::string name = type->FullName();
    if (NamesParameters(name) || !seen_.insert("type " + name).second) return;
    if (!context_.GetType(type)) found_.push_back("type " + name);
  }

  ScriptThreadContext& context_;
  std::set<std::string> seen_;
  std::vector<std::string> found_;
};

}  // namespace

std::vector<std::string> UnresolvedReferences(ScriptThreadContext& context) {
  const cil::Module* module = context.Runtime()->Module();
  // With no module loaded the result is empty, just as when everything resolves.
  if (!module) return {};
  Checker checker(context);
  for (const cil::TypeDefinition* type : module->Types()) checker.CheckType(type);
  return checker.TakeFound();
}

}  // namespace interp
