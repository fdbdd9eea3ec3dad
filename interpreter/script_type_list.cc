// Type lists.
#include "interpreter/script_type_list.h"

#include <functional>

#include "interpreter/faults.h"
#include "interpreter/generic_names.h"
#include "interpreter/script_types.h"
#include "modulereader/module.h"
#include "runtime/exception.h"

namespace interp {

ScriptTypeList::ScriptTypeList(std::vector<IScriptType*> entries) : entries_(std::move(entries)) {}

ScriptTypeList::ScriptTypeList(std::initializer_list<IScriptType*> entries) : entries_(entries) {}

const ScriptTypeList& ScriptTypeList::Empty() {
  static const ScriptTypeList empty;
  return empty;
}

IScriptType* ScriptTypeList::At(size_t i) const {
  if (i >= entries_.size()) ThrowIndexOutOfRange();
  return entries_[i];
}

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

size_t ScriptTypeList::GetHashCode() const { return std::hash<std::string>()(ToString()); }

const std::vector<const rt::Type*>& ScriptTypeList::ToPlatformTypes() const {
  if (!has_platform_types_) {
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
  if (type && type->IsEnum()) return environment->GetType(type->PlatformType());
  return type;
}

std::string ArgumentName(std::span<const cil::Type* const> arguments, size_t index,
                         const char* what) {
  if (arguments.empty()) ThrowNullReference(std::string("No ") + what + " for a placeholder.");
  if (index >= arguments.size()) ThrowIndexOutOfRange();
  return arguments[index]->FullName();
}

std::string SubstitutedName(const cil::Type* type, std::span<const cil::Type* const> type_args,
                            const ScriptTypeList* method_args) {
  std::string name = type->FullName();
  auto method_arg = [&](size_t i) -> std::string {
    if (!method_args) ThrowNullReference("No method arguments for a placeholder.");
    IScriptType* t = method_args->At(i);
    if (!t) ThrowNullReference("A method argument did not resolve.");
    return t->FullName();
  };
  if (name.find("!!") != std::string::npos) name = SubstitutePlaceholders(name, "!!", method_arg);
  if (name.find('!') != std::string::npos) {
    name = SubstitutePlaceholders(
        name, "!", [&](size_t i) { return ArgumentName(type_args, i, "type arguments"); });
  }
  return name;
}

std::span<const cil::Type* const> DeclaringArguments(const cil::MethodReference& reference) {
  const cil::Type* declaring = reference.DeclaringType();
  if (!declaring) return {};
  if (auto* instance = declaring->As<cil::GenericInstanceType>()) return instance->Arguments();
  return {};
}

}  // namespace

ScriptTypeList ScriptTypeList::FromGenericInstanceMethod(IScriptEnvironment* environment,
                                                         const cil::MethodReference& reference) {
  ScriptTypeList list;
  std::span<const cil::Type* const> type_args = DeclaringArguments(reference);
  for (const cil::Type* argument : reference.GenericArguments()) {
    std::string name = SubstitutedName(argument, type_args, nullptr);
    IScriptType* t = environment->GetType(name);
    if (!t) ThrowNullReference("The type " + name + " does not resolve.");
    list.Add(Canonical(environment, t));
  }
  return list;
}

ScriptTypeList ScriptTypeList::FromMethodReference(IScriptEnvironment* environment,
                                                   const cil::MethodReference& reference) {
  ScriptTypeList list;
  std::span<const cil::Type* const> type_args = DeclaringArguments(reference);
  ScriptTypeList method_args;
  const bool generic_instance = !reference.GenericArguments().empty();
  if (generic_instance) method_args = FromGenericInstanceMethod(environment, reference);
  for (const cil::Parameter& p : reference.Parameters()) {
    std::string name =
        SubstitutedName(p.type, type_args, generic_instance ? &method_args : nullptr);
    IScriptType* t = environment->GetType(name);
    if (!t) ThrowNullReference("The type " + name + " does not resolve.");
    list.Add(Canonical(environment, t));
  }
  return list;
}

ScriptTypeList ScriptTypeList::FromMethodDefinition(IScriptEnvironment* environment,
                                                    const cil::MethodDefinition& definition) {
  ScriptTypeList list;
  for (const cil::Parameter& p : definition.Parameters()) {
    IScriptType* t = nullptr;
    const std::string& name = p.type->FullName();
    if (name.find("!!") == std::string::npos) {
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
                                             std::span<const cil::LocalVariable> variables) {
  ScriptTypeList list;
  for (const cil::LocalVariable& v : variables) {
    IScriptType* t = nullptr;
    const std::string& name = v.type->FullName();
    if (name.find("!!") == std::string::npos) {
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
