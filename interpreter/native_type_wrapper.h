// The interpreter's view of native types (core-library, engine and game-side classes bound in the
// runtime): members found through the runtime's reflection, one wrapper per member, and calls
// through the bound thunks with boxed arguments.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "interpreter/script_types.h"

namespace rt {
class Type;
class MethodInfo;
class FieldInfo;
class Delegate;
}  // namespace rt

namespace interp {

class NativeMethodWrapper;
class NativeFieldWrapper;

class NativeTypeWrapper final : public IScriptType {
 public:
  NativeTypeWrapper(IScriptEnvironment* environment, rt::Type* type,
                    std::vector<IScriptType*> generic_arguments);

  IScriptEnvironment* Environment() const override { return environment_; }
  std::string Name() const override;
  std::string FullName() const override;
  std::string ReflectionName() const override { return reflection_name_; }
  const rt::Type* PlatformType() const override { return type_; }
  rt::Type* Type() const { return type_; }
  const std::vector<IScriptType*>& GenericArguments() const { return generic_arguments_; }

  // Never none: a method that is not there raises MissingMethod.
  IScriptMethod* GetMethod(std::string_view name, const ScriptTypeList* parameters) override;
  std::vector<IScriptMethod*> GetMethods(std::string_view name) override;
  std::vector<IScriptMethod*> GetAllMethods() override;
  rt::Ref<rt::Object> NewInstance() override;
  IScriptMethod* GetGenericMethod(std::string_view name, const ScriptTypeList& generic_arguments,
                                  const ScriptTypeList& parameters) override;
  IScriptField* GetField(std::string_view name) override;
  bool IsInstance(const rt::Object* object) override;
  IScriptType* GetNestedType(IScriptEnvironment* environment, std::string_view name) override;
  std::vector<std::string> FieldNames() override;
  bool IsEnum() const override;
  bool IsValueType() const override;
  NativeTypeWrapper* AsNative() override { return this; }

  // A native delegate of `delegate_type` over a native method bound to `target`.
  rt::Ref<rt::Delegate> CreateDelegate(rt::Type* delegate_type, rt::Ref<rt::Object> target,
                                       IScriptMethod* method);

  // The one wrapper of a member of this type.
  NativeMethodWrapper* WrapperOf(rt::MethodInfo* method);
  NativeFieldWrapper* WrapperOf(rt::FieldInfo* field);

 private:
  IScriptEnvironment* environment_;
  rt::Type* type_;
  std::vector<IScriptType*> generic_arguments_;
  std::string reflection_name_;
  std::unordered_map<rt::MethodInfo*, rt::Ref<NativeMethodWrapper>> methods_;
  std::unordered_map<rt::FieldInfo*, rt::Ref<NativeFieldWrapper>> fields_;
};

class NativeMethodWrapper final : public IScriptMethod {
 public:
  NativeMethodWrapper(NativeTypeWrapper* declaring_type, rt::MethodInfo* method);

  ScriptSlot Invoke(ScriptThreadContext* context, const ScriptSlot& instance,
                    std::span<ScriptSlot> arguments, bool is_virtual) override;
  ScriptSlot InvokeLogged(ScriptThreadContext* context, const ScriptSlot& instance,
                          std::span<ScriptSlot> arguments, bool is_virtual) override;
  ScriptSlot InvokeNative(ScriptThreadContext* context, const ScriptSlot& instance,
                          std::span<ScriptSlot> arguments);
  bool IsStatic() const override { return is_static_; }
  bool IsConstructor() const override { return is_constructor_; }
  const std::string& Name() const override;
  IScriptType* DeclaringType() const override { return declaring_; }
  IScriptType* ReturnType() const override { return return_type_; }
  const ScriptTypeList& ParameterTypes() const override { return parameters_; }
  bool IsInterpreted() const override { return false; }
  rt::MethodInfo* Method() const { return method_; }

 private:
  // Resolves the return and parameter types on first use: a member's types may be bound after
  // the member itself.
  void ResolveSignature();
  ScriptSlot ConstructDelegate(std::span<ScriptSlot> arguments);

  NativeTypeWrapper* declaring_;
  rt::MethodInfo* method_;
  // The method's flags and platform result type (none for void and constructors), read on every
  // call.
  bool is_static_;
  bool is_constructor_;
  rt::Type* result_type_ = nullptr;
  IScriptType* return_type_ = nullptr;
  ScriptTypeList parameters_;
  // Parameter types, by-ref ones as their element type.
  std::vector<rt::Type*> parameter_types_;
  std::vector<bool> by_ref_;
  bool any_by_ref_ = false;
  bool is_delegate_constructor_ = false;
};

class NativeFieldWrapper final : public IScriptField {
 public:
  NativeFieldWrapper(NativeTypeWrapper* declaring_type, rt::FieldInfo* field);

  void SetValue(const ScriptSlot& target, const ScriptSlot& value) override;
  ScriptSlot GetValue(const ScriptSlot& target) override;
  bool IsStatic() const override;
  IScriptType* DeclaringType() const override { return declaring_; }
  IScriptType* FieldType() const override;
  const std::string& Name() const override;
  bool IsInterpreted() const override { return false; }

 private:
  NativeTypeWrapper* declaring_;
  rt::FieldInfo* field_;
};

// The native object a target slot stands for: a boxed cell, an object as it is, or for an
// interpreted object its native base instance.
rt::Ref<rt::Object> NativeTarget(const ScriptSlot& target);

}  // namespace interp
