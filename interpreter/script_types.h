// The interpreter's view of types, methods and fields: IScriptType over interpreted types of the
// loaded module (ScriptTypeWrapper) and over native types of the runtime (NativeTypeWrapper), and
// IScriptMethod / IScriptField with an interpreted and a native implementation each. One object
// stands for one definition for the runtime's whole life, so the executor can hold raw pointers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/script_slot.h"
#include "interpreter/script_type_list.h"
#include "runtime/object.h"

namespace rt {
class Type;
}

namespace interp {

class IScriptMethod;
class IScriptField;
class IScriptType;
class ScriptTypeWrapper;
class NativeTypeWrapper;
class ScriptThreadContext;
class CrossBindFactory;

// What the placeholders of a generic type's ("!n") and a generic method's ("!!n") parameters
// stand for, as names in the module reader's form.
struct GenericArgumentNames {
  std::vector<std::string> type;
  std::vector<std::string> method;
};

// Receives the interpreter's start line, warnings and errors.
class IScriptLogger {
 public:
  virtual ~IScriptLogger() = default;
  virtual void Info(const std::string& text) = 0;
  virtual void Warning(const std::string& text) = 0;
  virtual void Error(const std::string& text) = 0;
};

// What the rest of the interpreter needs of the runtime (ScriptRuntime implements it).
class IScriptEnvironment {
 public:
  virtual ~IScriptEnvironment() = default;
  // By name in the module reader's naming form; none when nothing is found.
  virtual IScriptType* GetType(std::string_view name) = 0;
  // The wrapper of a native type (never none).
  virtual IScriptType* GetType(const rt::Type* type) = 0;
  virtual void RegisterType(rt::Ref<IScriptType> type) = 0;
  virtual IScriptLogger* Logger() const = 0;
  virtual CrossBindFactory* GetCrossBindFactory(const rt::Type* type) const = 0;
  // Sets the names that "!n" and "!!n" in the names resolved from now on stand for (the type
  // arguments of the construction of an interpreted generic type whose members resolve, and the
  // method arguments of the instantiation of an interpreted generic method whose signature and
  // body resolve; none outside one) and returns the names it replaces.
  virtual GenericArgumentNames ExchangeGenericArguments(GenericArgumentNames arguments) = 0;
};

// Resolves names with the type arguments of one construction, and the method arguments of one
// instantiation, while it lives.
class TypeArgumentScope {
 public:
  TypeArgumentScope(IScriptEnvironment* environment, std::vector<std::string> type_arguments,
                    std::vector<std::string> method_arguments = {})
      : environment_(environment),
        saved_(environment->ExchangeGenericArguments(
            {std::move(type_arguments), std::move(method_arguments)})) {}
  ~TypeArgumentScope() { environment_->ExchangeGenericArguments(std::move(saved_)); }
  TypeArgumentScope(const TypeArgumentScope&) = delete;
  TypeArgumentScope& operator=(const TypeArgumentScope&) = delete;

 private:
  IScriptEnvironment* environment_;
  GenericArgumentNames saved_;
};

class IScriptType : public rt::Object {
 public:
  virtual IScriptEnvironment* Environment() const = 0;
  virtual std::string Name() const = 0;
  virtual std::string FullName() const = 0;
  // The name used inside platform generic argument lists.
  virtual std::string ReflectionName() const = 0;
  // The native type that stands for this type on the native side.
  virtual const rt::Type* PlatformType() const = 0;
  // Exact lookup by name and parameter types; `parameters` none means "no parameters".
  virtual IScriptMethod* GetMethod(std::string_view name, const ScriptTypeList* parameters) = 0;
  virtual std::vector<IScriptMethod*> GetMethods(std::string_view name) = 0;
  virtual std::vector<IScriptMethod*> GetAllMethods() = 0;
  // A new instance; no constructor runs.
  virtual rt::Ref<rt::Object> NewInstance() = 0;
  virtual IScriptMethod* GetGenericMethod(std::string_view name,
                                          const ScriptTypeList& generic_arguments,
                                          const ScriptTypeList& parameters) = 0;
  virtual IScriptField* GetField(std::string_view name) = 0;
  virtual bool IsInstance(const rt::Object* object) = 0;
  virtual IScriptType* GetNestedType(IScriptEnvironment* environment, std::string_view name) = 0;
  virtual std::vector<std::string> FieldNames() = 0;
  virtual bool IsEnum() const = 0;
  // Interpreted structures and native value types: copied on load into a new location.
  virtual bool IsValueType() const = 0;

  // Which implementation this is (a type is interpreted exactly when AsInterpreted is set).
  virtual ScriptTypeWrapper* AsInterpreted() { return nullptr; }
  virtual NativeTypeWrapper* AsNative() { return nullptr; }
};

class IScriptMethod : public rt::Object {
 public:
  // `context` none means the calling thread's current context; `instance` none a static call
  // or, for a constructor, a new object. The result is a cell for a numeric result.
  virtual ScriptSlot Invoke(ScriptThreadContext* context, const ScriptSlot& instance,
                            std::span<ScriptSlot> arguments, bool is_virtual) = 0;
  ScriptSlot Invoke(ScriptThreadContext* context, const ScriptSlot& instance,
                    std::span<ScriptSlot> arguments) {
    return Invoke(context, instance, arguments, true);
  }
  // As Invoke; a fault is logged (the interpreted stack, or the native member) and rethrown.
  virtual ScriptSlot InvokeLogged(ScriptThreadContext* context, const ScriptSlot& instance,
                                  std::span<ScriptSlot> arguments, bool is_virtual) = 0;
  virtual bool IsStatic() const = 0;
  virtual bool IsConstructor() const = 0;
  virtual const std::string& Name() const = 0;
  virtual IScriptType* DeclaringType() const = 0;
  // None for void and for constructors.
  virtual IScriptType* ReturnType() const = 0;
  virtual const ScriptTypeList& ParameterTypes() const = 0;
  virtual bool IsInterpreted() const = 0;
};

class IScriptField : public rt::Object {
 public:
  virtual void SetValue(const ScriptSlot& target, const ScriptSlot& value) = 0;
  virtual ScriptSlot GetValue(const ScriptSlot& target) = 0;
  virtual bool IsStatic() const = 0;
  virtual IScriptType* DeclaringType() const = 0;
  virtual IScriptType* FieldType() const = 0;
  virtual const std::string& Name() const = 0;
  virtual bool IsInterpreted() const = 0;
  // The slot that holds the field in `target` (interpreted fields), or none.
  virtual ScriptSlot* SlotIn(const ScriptSlot& /*target*/) { return nullptr; }
};

}  // namespace interp
