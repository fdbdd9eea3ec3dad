// Calls the interpreter serves itself instead of a native method: filling an array from a static
// initialiser's raw data, the conversion of a type token into a type, the compare-and-exchange
// that compiler-made iterators use, the root base-class constructors (System.Object,
// System.ValueType) that interpreted constructors chain to, Object.GetType with the name members
// and equality of type objects (interpreted types answer them themselves), the comparison of a
// generic method's values through IComparable and IEquatable, and the new value of a generic
// method's type argument (`new T()`).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "interpreter/script_types.h"

namespace rt {
class Array;
}

namespace interp {

class IntrinsicMethod final : public IScriptMethod {
 public:
  using Body = std::function<ScriptSlot(const ScriptSlot& instance, std::span<ScriptSlot>)>;
  IntrinsicMethod(IScriptType* declaring_type, std::string name, bool is_static,
                  ScriptTypeList parameters, IScriptType* return_type, Body body);

  // The intrinsic for a call of `name` on the type named `type_name` with that many
  // parameters (and, for a generic method instance, these type arguments named in the module
  // reader's form), or none.
  static rt::Ref<IntrinsicMethod> Find(IScriptEnvironment* environment, std::string_view type_name,
                                       std::string_view name, size_t parameter_count,
                                       std::span<const std::string> generic_arguments = {});

  ScriptSlot Invoke(ScriptThreadContext*, const ScriptSlot& instance,
                    std::span<ScriptSlot> arguments, bool) override {
    return body_(instance, arguments);
  }
  ScriptSlot InvokeLogged(ScriptThreadContext* context, const ScriptSlot& instance,
                          std::span<ScriptSlot> arguments, bool is_virtual) override {
    return Invoke(context, instance, arguments, is_virtual);
  }
  bool IsStatic() const override { return is_static_; }
  bool IsConstructor() const override { return name_ == ".ctor"; }
  const std::string& Name() const override { return name_; }
  IScriptType* DeclaringType() const override { return declaring_; }
  IScriptType* ReturnType() const override { return return_type_; }
  const ScriptTypeList& ParameterTypes() const override { return parameters_; }
  bool IsInterpreted() const override { return false; }

  // Object's and ValueType's constructor, which a constructor's call to its base's does nothing
  // with: the dispatch loop drops such a call's `this` instead of making it.
  bool IsEmptyBaseConstructor() const { return empty_base_constructor_; }
  void SetEmptyBaseConstructor() { empty_base_constructor_ = true; }

 private:
  IScriptType* declaring_;
  std::string name_;
  bool is_static_;
  ScriptTypeList parameters_;
  IScriptType* return_type_;
  Body body_;
  bool empty_base_constructor_ = false;
};

// Fills `array` from the little-endian bytes of `data` (RuntimeHelpers.InitializeArray).
void InitializeArray(rt::Object* array, rt::Object* data);
// The initial data of an array of `enum_type` as its array stores it: a module enum narrower
// than 32 bits keeps its values in 32-bit cells, so its 1- and 2-byte values are widened (by
// the declared underlying type's sign); none when the data needs no change.
rt::Ref<rt::Array> WidenedEnumData(const rt::Array& data, ScriptTypeWrapper& enum_type);

}  // namespace interp
