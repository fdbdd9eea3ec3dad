// Run-time type descriptions (System.Type) and their members, as the interpreter and reflection
// see native types: names, base type and interfaces, kind flags, generic definition and
// arguments, element types, and members kept in registration order (the order the module sees).
//
// API overview:
//   Type                  FullName, Name, Namespace, AssemblyQualifiedName, BaseType, Interfaces
//                         IsValueType/IsEnum/IsInterface/IsDelegate/IsArray/IsByRef/IsPrimitive
//                         IsGenericTypeDefinition/IsConstructedGenericType, GenericTypeDefinition,
//                         GenericArguments, ElementType, EnumUnderlyingType, DeclaringType
//                         IsAssignableFrom, IsSubclassOf, IsInstanceOfType
//                         GetConstructors/GetConstructor, GetMethods/GetMethod, GetFields/GetField,
//                         GetProperties/GetProperty, GetEvents/GetEvent (own members first, then
//                         inherited instance members, each in registration order)
//                         CreateInstance (default construction; a zeroed box for value types)
//                         MakeArrayType, MakeByRefType, MakeGenericType, GetNestedType
//   MethodInfo            constructors and methods; Invoke(target, args) with boxed arguments,
//                         by-ref arguments written back into args; generic method definitions
//                         with MakeGenericMethod
//   FieldInfo, PropertyInfo, EventInfo   reflective access
//   TypeRef               a type given now (Type*), by name, or by a resolver, resolved on use
// Types are made by the TypeRegistry (type_registry.h) and live as long as the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.h"
#include "runtime/string.h"

namespace rt {

class MethodInfo;
class FieldInfo;
class PropertyInfo;
class EventInfo;
class TypeRegistry;

enum class TypeKind : uint8_t {
  kClass,
  kValueType,
  kEnum,
  kInterface,
  kDelegate,
  kArray,
  kByRef,
  kGenericParameter,
};

// The primitive a type stands for; kNone for every other type (enums included).
enum class Primitive : uint8_t {
  kNone,
  kBoolean,
  kChar,
  kSByte,
  kByte,
  kInt16,
  kUInt16,
  kInt32,
  kUInt32,
  kInt64,
  kUInt64,
  kSingle,
  kDouble,
  kIntPtr,
};

// Bytes a value of the primitive takes in an array (8 for the pointer-sized one).
inline size_t PrimitiveSize(Primitive p) {
  switch (p) {
    case Primitive::kBoolean:
    case Primitive::kSByte:
    case Primitive::kByte:
      return 1;
    case Primitive::kChar:
    case Primitive::kInt16:
    case Primitive::kUInt16:
      return 2;
    case Primitive::kInt32:
    case Primitive::kUInt32:
    case Primitive::kSingle:
      return 4;
    default:
      return 8;
  }
}

inline bool IsUnsignedInteger(Primitive p) {
  return p == Primitive::kByte || p == Primitive::kUInt16 || p == Primitive::kUInt32 ||
         p == Primitive::kUInt64;
}

// A type reference resolved when first used, so bindings can name types registered later.
class TypeRef {
 public:
  TypeRef() = default;
  TypeRef(Type* type) : resolved_(type) {}           // NOLINT(google-explicit-constructor)
  TypeRef(const char* name) : name_(name) {}         // NOLINT(google-explicit-constructor)
  TypeRef(std::string_view name) : name_(name) {}    // NOLINT(google-explicit-constructor)
  TypeRef(const std::string& name) : name_(name) {}  // NOLINT(google-explicit-constructor)
  static TypeRef Resolver(Type* (*resolver)()) {
    TypeRef r;
    r.resolver_ = resolver;
    return r;
  }
  TypeRef(const TypeRef& other)
      : resolved_(other.resolved_.load(std::memory_order_acquire)),
        name_(other.name_),
        resolver_(other.resolver_) {}
  TypeRef& operator=(const TypeRef& other) {
    resolved_.store(other.resolved_.load(std::memory_order_acquire), std::memory_order_release);
    name_ = other.name_;
    resolver_ = other.resolver_;
    return *this;
  }

  bool empty() const { return !resolved_.load() && name_.empty() && !resolver_; }
  // The type; a name that is not registered raises InvalidOperation.
  Type* Get() const;

 private:
  mutable std::atomic<Type*> resolved_{nullptr};
  std::string name_;
  Type* (*resolver_)() = nullptr;
};

struct ParameterInfo {
  std::string name;
  TypeRef type;  // for a by-ref parameter, the by-ref type (Int32&)
  bool by_ref = false;
  // The declared type is checked (and arguments widened) before the native code runs; the
  // binding layer clears it when the native code checks and converts the argument itself.
  bool check = true;
};

// Calls native code: self is the target (none for static methods and constructors), args the
// boxed arguments, already checked against the declared parameter types; by-ref arguments are
// written back into args.
using NativeInvoker = std::function<Ref<Object>(Object* self, std::span<Ref<Object>> args)>;
// Makes the instantiation of a generic method definition for the given method arguments.
using GenericMethodMaker = std::function<Ref<MethodInfo>(std::span<Type* const> arguments)>;

class MemberInfo : public Object {
 public:
  const std::string& Name() const { return name_; }
  Type* DeclaringType() const { return declaring_; }
  bool IsStatic() const { return is_static_; }

 protected:
  MemberInfo(std::string name, Type* declaring, bool is_static)
      : name_(std::move(name)), declaring_(declaring), is_static_(is_static) {}
  void SetDeclaringType(Type* type) { declaring_ = type; }

 private:
  friend class Type;
  std::string name_;
  Type* declaring_;
  bool is_static_;
};

// A method or constructor (System.Reflection.MethodInfo / ConstructorInfo).
class MethodInfo final : public MemberInfo {
 public:
  struct Decl {
    std::string name;  // ".ctor" for constructors
    bool is_static = false;
    bool is_constructor = false;
    std::vector<ParameterInfo> parameters;
    TypeRef return_type;  // empty: System.Void (constructors: the declaring type)
    NativeInvoker invoker;
    // Generic method definitions: the number of method type parameters and the maker.
    size_t generic_arity = 0;
    GenericMethodMaker generic_maker;
  };
  explicit MethodInfo(Decl decl);

  bool IsConstructor() const { return is_constructor_; }
  const std::vector<ParameterInfo>& Parameters() const { return parameters_; }
  Type* ReturnType() const;
  const TypeRef& ReturnTypeRef() const { return return_type_; }
  bool HasParameterTypes(std::span<Type* const> types) const;

  bool IsGenericMethodDefinition() const { return generic_arity_ > 0 && !generic_definition_; }
  bool IsGenericMethod() const { return generic_arity_ > 0; }
  size_t GenericArity() const { return generic_arity_; }
  const std::vector<Type*>& GenericArguments() const { return generic_arguments_; }
  MethodInfo* GenericMethodDefinition() const { return generic_definition_; }
  // The instantiation for these method type arguments, made once and kept.
  MethodInfo* MakeGenericMethod(std::span<Type* const> arguments);

  // Reflective invocation: checks the argument count and types (widening primitives as the
  // platform does), the target (none for static methods and constructors), then runs the native
  // code. By-ref arguments are written back into args. Non-managed C++ exceptions thrown by the
  // native code arrive as System.Exception.
  Ref<Object> Invoke(const Ref<Object>& target, std::span<Ref<Object>> args) const;

  Type* GetType() const override;
  Ref<String> ToString() const override;

 private:
  friend class Type;
  // The slow parts of Invoke, kept out of its common path.
  void CoerceArguments(std::span<Ref<Object>> args) const;
  Ref<Object> InvokeImplementation(const Ref<Object>& target, std::span<Ref<Object>> args) const;

  bool is_constructor_;
  std::vector<ParameterInfo> parameters_;
  bool checks_arguments_;  // some parameter has check set
  TypeRef return_type_;
  NativeInvoker invoker_;
  size_t generic_arity_;
  GenericMethodMaker generic_maker_;
  MethodInfo* generic_definition_ = nullptr;
  std::vector<Type*> generic_arguments_;
  mutable std::mutex instantiations_mutex_;
  std::map<std::vector<Type*>, Ref<MethodInfo>> instantiations_;
};

class FieldInfo final : public MemberInfo {
 public:
  using Getter = std::function<Ref<Object>(Object* self)>;
  using Setter = std::function<void(Object* self, const Ref<Object>& value)>;
  // A field without a setter is read-only (SetValue raises NotSupported).
  FieldInfo(std::string name, bool is_static, TypeRef type, Getter getter, Setter setter);

  Type* FieldType() const { return type_.Get(); }
  bool IsInitOnly() const { return !setter_; }
  Ref<Object> GetValue(const Ref<Object>& target) const;
  // The value is checked against the field type and widened like a method argument.
  void SetValue(const Ref<Object>& target, const Ref<Object>& value) const;

  Type* GetType() const override;

 private:
  Object* CheckTarget(const Ref<Object>& target) const;
  TypeRef type_;
  Getter getter_;
  Setter setter_;
};

// A property; its accessors are the get_/set_ methods registered on the same type.
class PropertyInfo final : public MemberInfo {
 public:
  PropertyInfo(std::string name, TypeRef type, MethodInfo* getter, MethodInfo* setter);

  Type* PropertyType() const { return type_.Get(); }
  MethodInfo* GetMethod() const { return getter_; }
  MethodInfo* SetMethod() const { return setter_; }
  Ref<Object> GetValue(const Ref<Object>& target) const;
  void SetValue(const Ref<Object>& target, const Ref<Object>& value) const;

  Type* GetType() const override;

 private:
  TypeRef type_;
  MethodInfo* getter_;
  MethodInfo* setter_;
};

// An event; its accessors are the add_/remove_ methods registered on the same type.
class EventInfo final : public MemberInfo {
 public:
  EventInfo(std::string name, TypeRef handler_type, MethodInfo* adder, MethodInfo* remover);

  Type* EventHandlerType() const { return handler_type_.Get(); }
  MethodInfo* AddMethod() const { return adder_; }
  MethodInfo* RemoveMethod() const { return remover_; }
  void AddEventHandler(const Ref<Object>& target, const Ref<Object>& handler) const;
  void RemoveEventHandler(const Ref<Object>& target, const Ref<Object>& handler) const;

  Type* GetType() const override;

 private:
  TypeRef handler_type_;
  MethodInfo* adder_;
  MethodInfo* remover_;
};

// Fills a constructed generic type (its base, interfaces and members) from its arguments.
using GenericFactory = std::function<void(Type& constructed)>;

class Type final : public Object {
 public:
  struct Decl {
    std::string full_name;  // "Ns.Name", "Ns.Outer+Inner", "Ns.List`1"
    std::string assembly = "mscorlib";
    TypeKind kind = TypeKind::kClass;
    TypeRef base = {};  // empty: System.Object for classes, System.ValueType for value types
    std::vector<TypeRef> interfaces = {};
    bool is_abstract = false;
    Primitive primitive = Primitive::kNone;  // the runtime's own primitive types only
  };

  const std::string& Name() const { return name_; }
  const std::string& Namespace() const { return namespace_; }
  const std::string& FullName() const { return full_name_; }
  const std::string& AssemblyName() const { return assembly_; }
  std::string AssemblyFullName() const;
  std::string AssemblyQualifiedName() const;

  TypeKind Kind() const { return kind_; }
  Primitive PrimitiveKind() const { return primitive_; }
  bool IsValueType() const { return kind_ == TypeKind::kValueType || kind_ == TypeKind::kEnum; }
  bool IsEnum() const { return kind_ == TypeKind::kEnum; }
  bool IsInterface() const { return kind_ == TypeKind::kInterface; }
  bool IsDelegate() const { return kind_ == TypeKind::kDelegate; }
  bool IsArray() const { return kind_ == TypeKind::kArray; }
  bool IsByRef() const { return kind_ == TypeKind::kByRef; }
  bool IsGenericParameter() const { return kind_ == TypeKind::kGenericParameter; }
  bool IsPrimitive() const { return primitive_ != Primitive::kNone; }
  bool IsAbstract() const { return is_abstract_; }
  bool IsGenericTypeDefinition() const { return generic_factory_ != nullptr; }
  bool IsConstructedGenericType() const { return generic_definition_ != nullptr; }

  Type* BaseType() const;
  // Every interface the type implements: declared ones, theirs, and those of its base types.
  std::vector<Type*> Interfaces() const;
  Type* DeclaringType() const { return declaring_; }
  Type* GenericTypeDefinition() const { return generic_definition_; }
  // The arguments of a constructed type; the parameters of a definition.
  const std::vector<Type*>& GenericArguments() const { return generic_arguments_; }
  Type* ElementType() const { return element_; }  // arrays and by-ref types
  Type* EnumUnderlyingType() const { return IsEnum() ? element_ : nullptr; }

  bool IsAssignableFrom(const Type* other) const;
  bool IsSubclassOf(const Type* other) const;
  bool IsInstanceOfType(const Object* value) const;

  std::vector<MethodInfo*> GetConstructors() const;
  MethodInfo* GetConstructor(std::span<Type* const> parameter_types) const;
  std::vector<MethodInfo*> GetMethods() const;
  std::vector<MethodInfo*> GetMethods(std::string_view name) const;
  // Exact lookup by name and parameter types (by-ref parameters as by-ref types).
  MethodInfo* GetMethod(std::string_view name, std::span<Type* const> parameter_types) const;
  MethodInfo* GetMethod(std::string_view name, std::initializer_list<Type*> parameter_types) const {
    return GetMethod(name, std::span<Type* const>(parameter_types.begin(), parameter_types.size()));
  }
  // The first method of that name in registration order, whatever its parameters.
  MethodInfo* FindMethod(std::string_view name) const;
  std::vector<FieldInfo*> GetFields() const;
  FieldInfo* GetField(std::string_view name) const;
  std::vector<PropertyInfo*> GetProperties() const;
  PropertyInfo* GetProperty(std::string_view name) const;
  std::vector<EventInfo*> GetEvents() const;
  EventInfo* GetEvent(std::string_view name) const;
  Type* GetNestedType(std::string_view name) const;

  // Default construction: a zeroed box for value types, the parameterless constructor for
  // classes (MissingMethod when there is none or the type is abstract or an interface).
  Ref<Object> CreateInstance() const;

  Type* MakeArrayType();
  Type* MakeByRefType();
  // None when this is not a generic definition or the argument count differs.
  Type* MakeGenericType(std::span<Type* const> arguments);
  Type* MakeGenericType(std::initializer_list<Type*> arguments) {
    return MakeGenericType(std::span<Type* const>(arguments.begin(), arguments.size()));
  }

  // Building (the binding layer and the registry use these while registering).
  MethodInfo* AddConstructor(Ref<MethodInfo> constructor);
  MethodInfo* AddMethod(Ref<MethodInfo> method);
  FieldInfo* AddField(Ref<FieldInfo> field);
  PropertyInfo* AddProperty(Ref<PropertyInfo> property);
  EventInfo* AddEvent(Ref<EventInfo> event);
  void AddInterface(TypeRef interface_type);
  void SetBaseType(TypeRef base) { base_ = std::move(base); }
  // How CreateInstance makes the default value of a value type.
  void SetDefaultValueFactory(std::function<Ref<Object>()> factory) {
    default_value_ = std::move(factory);
  }
  // Whether CreateInstance can make a default value of this value type (an opaque native value
  // such as a collection's enumerator has none: its locations start empty).
  bool HasDefaultValue() const { return static_cast<bool>(default_value_); }
  // Delegate types: the signature of Invoke.
  MethodInfo* DelegateInvokeMethod() const;
  // Enum types: the named values, in registration order.
  struct EnumValue {
    std::string name;
    uint64_t bits;  // the value's bits, sign-extended from the underlying type
  };
  const std::vector<EnumValue>& EnumValues() const { return enum_values_; }
  void AddEnumValue(std::string name, uint64_t bits) {
    enum_values_.push_back({std::move(name), bits});
  }
  bool IsFlagsEnum() const { return is_flags_; }

  Type* GetType() const override;
  Ref<String> ToString() const override;

 private:
  friend class TypeRegistry;
  Type(TypeRegistry* registry, Decl decl);

  bool ImplementsInterface(const Type* interface_type) const;
  void CollectInterfaces(std::vector<Type*>& out) const;

  TypeRegistry* registry_;
  std::string full_name_;
  std::string name_;
  std::string namespace_;
  std::string assembly_;
  TypeKind kind_;
  Primitive primitive_ = Primitive::kNone;
  bool is_abstract_;
  bool is_flags_ = false;
  TypeRef base_;
  std::vector<TypeRef> interfaces_;
  Type* declaring_ = nullptr;
  Type* element_ = nullptr;
  Type* generic_definition_ = nullptr;
  std::vector<Type*> generic_arguments_;
  GenericFactory generic_factory_;
  std::function<Ref<Object>()> default_value_;

  std::vector<Ref<MethodInfo>> constructors_;
  std::vector<Ref<MethodInfo>> methods_;
  std::vector<Ref<FieldInfo>> fields_;
  std::vector<Ref<PropertyInfo>> properties_;
  std::vector<Ref<EventInfo>> events_;
  std::vector<EnumValue> enum_values_;
  std::vector<Type*> nested_;

  std::atomic<Type*> array_type_{nullptr};
  std::atomic<Type*> by_ref_type_{nullptr};
};

// Checks a value against a parameter, field or element type the way reflective invocation does:
// none gives none for reference types and the zeroed value for value types; an instance of the
// type is passed as it is; a primitive (or enum) widens to a wider primitive (or to an enum over
// a type it widens to); anything else raises InvalidCast naming both types.
Ref<Object> CoerceArgument(Type* type, const Ref<Object>& value);
// True when CoerceArgument would accept the value without a fault.
bool CanCoerceArgument(Type* type, const Object* value);

}  // namespace rt
