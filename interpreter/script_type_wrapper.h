// Interpreted types: one wrapper per type definition of the loaded module and per construction of
// an interpreted generic type (its members resolve with its type arguments), with its base type and
// interfaces, its field layout (instance fields in slots, base fields first; static fields in the
// static instance), one wrapper per method and field, the static-constructor state, and the
// caches of virtual dispatch.
#pragma once

#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/script_types.h"
#include "runtime/exception.h"

namespace cil {
class TypeDefinition;
class MethodDefinition;
class FieldDefinition;
}  // namespace cil

namespace interp {

class ScriptMethodWrapper;
class ScriptFieldWrapper;
class ScriptObject;

class ScriptTypeWrapper final : public IScriptType {
 public:
  // Builds the wrapper; base type and interfaces resolve in Resolve, once every top-level type is
  // registered. A native base other than Object, ValueType and Enum that is no plain class
  // with a parameterless constructor is logged and raises.
  ScriptTypeWrapper(IScriptEnvironment* environment, const cil::TypeDefinition* definition);
  // The construction `full_name` of a generic definition over `type_arguments` (names in the
  // module reader's form).
  ScriptTypeWrapper(IScriptEnvironment* environment, const cil::TypeDefinition* definition,
                    std::string full_name, std::vector<std::string> type_arguments);

  // Resolves base type, interfaces and the field layout (idempotent; bases first).
  void Resolve();

  // The native class this type derives from, directly or through interpreted bases: its
  // constructor, called by the derived constructor, makes the native part of each instance,
  // which native code is handed for this object. None when the bases are interpreted only.
  const rt::Type* NativeBaseType() {
    Resolve();
    return native_base_type_;
  }

  IScriptEnvironment* Environment() const override { return environment_; }
  std::string Name() const override;
  std::string FullName() const override { return full_name_; }
  std::string ReflectionName() const override;
  // What the run-time type of this type says as Type.FullName (nested types joined by '+', a
  // construction's arguments assembly-qualified in brackets) and as Type.Namespace (a nested
  // type's is its outermost type's); ToString gives the full name.
  std::string RuntimeFullName() const;
  std::string RuntimeNamespace() const;
  rt::Ref<rt::String> ToString() const override;
  const rt::Type* PlatformType() const override;
  IScriptMethod* GetMethod(std::string_view name, const ScriptTypeList* parameters) override;
  // The ranked lookup: the most specific overload for the given argument types.
  IScriptMethod* GetBestMethod(std::string_view name, const ScriptTypeList* parameters);
  std::vector<IScriptMethod*> GetMethods(std::string_view name) override;
  std::vector<IScriptMethod*> GetAllMethods() override;
  rt::Ref<rt::Object> NewInstance() override;
  // The instantiation of the generic method `name` of the arity of `generic_arguments` whose
  // parameters fit (the method's own generic parameters fit any type), or none; the arguments are
  // named by their full names.
  IScriptMethod* GetGenericMethod(std::string_view name, const ScriptTypeList& generic_arguments,
                                  const ScriptTypeList& parameters) override;
  // The same with the arguments named in the module reader's form, as references write them.
  ScriptMethodWrapper* GetGenericMethod(std::string_view name,
                                        std::vector<std::string> generic_arguments,
                                        const ScriptTypeList& parameters);
  // The one wrapper of the instantiation of a generic method definition of this type over
  // `arguments` (module reader names), made on first request. Arguments nesting too deeply raise
  // InvalidProgram, and so does a method that is no generic definition of this type or another
  // number of arguments than it has parameters.
  ScriptMethodWrapper* Instantiation(ScriptMethodWrapper* generic,
                                     std::vector<std::string> arguments);
  IScriptField* GetField(std::string_view name) override;
  bool IsInstance(const rt::Object* object) override;
  IScriptType* GetNestedType(IScriptEnvironment* environment, std::string_view name) override;
  std::vector<std::string> FieldNames() override;
  bool IsEnum() const override { return is_enum_; }
  bool IsValueType() const override { return is_value_type_; }
  ScriptTypeWrapper* AsInterpreted() override { return this; }

  // The type of this type's boxes: for an enum, a native enum type of the same name and members
  // (registered on first use), so boxed values print by name; otherwise the platform type.
  const rt::Type* BoxType();
  // An enum's underlying integer type.
  const rt::Type* UnderlyingType() const;

  const cil::TypeDefinition* Definition() const { return definition_; }
  // What "!n" in the names of this type's members stands for (empty unless a construction).
  const std::vector<std::string>& TypeArguments() const { return type_arguments_; }
  ScriptTypeWrapper* BaseType() {
    Resolve();
    return base_;
  }
  const std::vector<IScriptType*>& Interfaces() {
    Resolve();
    return interfaces_;
  }
  bool HasPlatformInterfaces() {
    Resolve();
    return has_platform_interfaces_;
  }
  std::vector<std::string> MethodNames() const;

  // Static fields and the type initializer.
  ScriptObject* StaticInstance();
  bool StaticConstructorPending() const { return static_constructor_pending_; }
  void SetStaticConstructorPending(bool pending) { static_constructor_pending_ = pending; }
  // A fault of the type initializer leaves the type uninitialised: this and every later access
  // raise one TypeInitializationException around it.
  void RunStaticConstructor(ScriptThreadContext* context);
  // Runs the type initializer when it has not run yet; cheap when it has.
  void EnsureInitialized(ScriptThreadContext* context) {
    if (static_constructor_pending_) RunStaticConstructor(context);
  }
  void ResetStatics();

  // True when this type, a base of it or an interface it implements (transitively) is `type`.
  bool ImplementsPlatformType(const rt::Type* type);
  // True when this type is `other` or derives from it or implements it.
  bool IsAssignableTo(IScriptType* other);
  // The method that runs for a virtual call of `method` on an instance of this type: an override
  // in this type or its bases (newslot methods start a new chain), or an explicit or implicit
  // implementation of an interface method. Found once per method and cached.
  IScriptMethod* FindOverride(IScriptMethod* method);

  // Interpreted overrides of System.Object's virtuals, found once.
  enum ObjectVirtual { kToString, kEquals, kGetHashCode };
  IScriptMethod* ObjectOverride(ObjectVirtual which);

  // Instance field slots (base fields first) and their initial values.
  size_t InstanceFieldCount() {
    Resolve();
    return instance_templates_.size();
  }
  const std::vector<ScriptSlot>& InstanceTemplates() {
    Resolve();
    return instance_templates_;
  }

  // Distance in base-type steps from `actual` up to `declared` (0 when equal, INT32_MAX when not
  // assignable, 1 for an interface it implements).
  static int32_t InheritanceDistance(const rt::Type* declared, const rt::Type* actual);

  // The one wrapper of a method or field of this type's definition, or none.
  ScriptMethodWrapper* WrapperOf(const cil::MethodDefinition* method);
  IScriptField* FieldOf(const cil::FieldDefinition* field);

 private:
  IScriptMethod* LookupOverride(IScriptMethod* method);
  ScriptFieldWrapper* FieldWrapper(size_t index);

  IScriptEnvironment* environment_;
  const cil::TypeDefinition* definition_;
  std::string full_name_;
  std::vector<std::string> type_arguments_;
  bool is_enum_ = false;
  bool is_value_type_ = false;
  const rt::Type* box_type_ = nullptr;
  const rt::Type* native_base_type_ = nullptr;
  bool resolved_ = false;
  bool resolving_ = false;
  ScriptTypeWrapper* base_ = nullptr;
  std::vector<IScriptType*> interfaces_;
  bool has_platform_interfaces_ = false;
  bool static_constructor_pending_ = false;
  rt::Ref<rt::Exception> initialization_fault_;
  rt::Ref<ScriptObject> static_instance_;
  std::vector<ScriptSlot> instance_templates_;
  std::vector<ScriptSlot> static_templates_;
  std::vector<rt::Ref<ScriptMethodWrapper>> methods_;  // one per definition, in order
  std::vector<rt::Ref<ScriptFieldWrapper>> fields_;    // one per definition, in order
  std::map<std::pair<const cil::MethodDefinition*, std::vector<std::string>>,
           rt::Ref<ScriptMethodWrapper>>
      instantiations_;
  std::vector<std::pair<const cil::TypeDefinition*, IScriptType*>> nested_;
  std::unordered_map<IScriptMethod*, IScriptMethod*> overrides_;
  std::array<IScriptMethod*, 3> object_overrides_{};
  std::array<bool, 3> object_overrides_found_{};
};

}  // namespace interp
