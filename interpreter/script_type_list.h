// An ordered list of interpreter types standing for a signature: the parameter types of a lookup
// or of a method, the types of a body's locals, the generic arguments of a method instance.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "runtime/object.h"

namespace rt {
class Type;
}

namespace cil {
class MethodReference;
class MethodDefinition;
struct LocalVariable;
}  // namespace cil

namespace interp {

class IScriptType;
class IScriptEnvironment;

class ScriptTypeList {
 public:
  ScriptTypeList() = default;
  explicit ScriptTypeList(std::vector<IScriptType*> entries);
  ScriptTypeList(std::initializer_list<IScriptType*> entries);

  // The shared empty list.
  static const ScriptTypeList& Empty();
  // The parameter types of a method reference, with "!n" placeholders replaced from the
  // declaring generic instance and "!!n" from the method instance; a placeholder without a
  // source, an index out of range or a name that does not resolve raises.
  static ScriptTypeList FromMethodReference(IScriptEnvironment* environment,
                                            const cil::MethodReference& reference);
  // The parameter types of a definition of the module; a type that does not resolve (the type's
  // own generic parameters outside a construction) gives a none entry, and so does one naming
  // the method's own generic parameters unless the method is `instantiated` (its arguments bound
  // in the environment).
  static ScriptTypeList FromMethodDefinition(IScriptEnvironment* environment,
                                             const cil::MethodDefinition& definition,
                                             bool instantiated);
  // The type arguments of a generic method instance.
  static ScriptTypeList FromGenericInstanceMethod(IScriptEnvironment* environment,
                                                  const cil::MethodReference& reference);
  // The types of a body's locals; a type that does not resolve gives a none entry, as for the
  // parameters of a definition.
  static ScriptTypeList FromVariables(IScriptEnvironment* environment,
                                      std::span<const cil::LocalVariable> variables,
                                      bool instantiated);

  size_t Count() const { return entries_.size(); }
  bool IsEmpty() const { return entries_.empty(); }
  IScriptType* operator[](size_t i) const { return entries_[i]; }
  IScriptType* At(size_t i) const;  // index-out-of-range fault beyond the end
  const std::vector<IScriptType*>& Entries() const { return entries_; }
  void Add(IScriptType* type) { entries_.push_back(type); }

  // The entries' full names joined by ','; computed once.
  const std::string& ToString() const;
  size_t GetHashCode() const;
  // The entries' platform types, computed once (a none entry is a null-reference fault); entries
  // added later do not change it.
  const std::vector<const rt::Type*>& ToPlatformTypes() const;

 private:
  std::vector<IScriptType*> entries_;
  mutable bool has_text_ = false;
  mutable std::string text_;
  mutable bool has_platform_types_ = false;
  mutable std::vector<const rt::Type*> platform_types_;
};

}  // namespace interp
