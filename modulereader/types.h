// Type representations of a CIL module: definitions, references, primitives and the constructed
// forms that signatures build (generic instances, arrays, by-refs, pointers, modifiers, generic
// parameters, function pointers), plus method signatures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cil {

class Module;
class FieldDefinition;
class MethodDefinition;
class MethodReference;
class GenericParameter;
class AssemblyName;
namespace internal {
class ModuleData;
}

// A metadata token: table number in the high byte, 1-based row below.
using Token = uint32_t;
inline constexpr uint32_t TokenTable(Token token) { return token >> 24; }
inline constexpr uint32_t TokenRow(Token token) { return token & 0xFFFFFF; }

// Signature element types (ECMA-335 II.23.1.16).
enum class ElementType : uint8_t {
  kEnd = 0x00,
  kVoid = 0x01,
  kBoolean = 0x02,
  kChar = 0x03,
  kI1 = 0x04,
  kU1 = 0x05,
  kI2 = 0x06,
  kU2 = 0x07,
  kI4 = 0x08,
  kU4 = 0x09,
  kI8 = 0x0A,
  kU8 = 0x0B,
  kR4 = 0x0C,
  kR8 = 0x0D,
  kString = 0x0E,
  kPtr = 0x0F,
  kByRef = 0x10,
  kValueType = 0x11,
  kClass = 0x12,
  kVar = 0x13,
  kArray = 0x14,
  kGenericInst = 0x15,
  kTypedByRef = 0x16,
  kI = 0x18,
  kU = 0x19,
  kFnPtr = 0x1B,
  kObject = 0x1C,
  kSzArray = 0x1D,
  kMVar = 0x1E,
  kCModReqd = 0x1F,
  kCModOpt = 0x20,
  kSentinel = 0x41,
  kPinned = 0x45,
};

enum class TypeKind : uint8_t {
  kDefinition,        // TypeDefinition: a TypeDef row of this module
  kReference,         // TypeReference: a TypeRef row (a type of another module or assembly)
  kPrimitive,         // PrimitiveType: void, bool, char, the numbers, string, object, ...
  kGenericInstance,   // GenericInstanceType: Def<Args>
  kArray,             // ArrayType: T[] or T[,]
  kByReference,       // ByReferenceType: T&
  kPointer,           // PointerType: T*
  kModified,          // ModifiedType: T with a modreq/modopt
  kGenericParameter,  // GenericParameterType: !n or !!n
  kFunctionPointer,   // FunctionPointerType: a method signature
};

// Base of every type representation. Objects are owned by their Module and live as long as it;
// a token always yields the same object, so pointers may be compared and used as cache keys.
class Type {
 public:
  Type(const Type&) = delete;
  Type& operator=(const Type&) = delete;
  virtual ~Type() = default;

  TypeKind Kind() const { return kind_; }
  const Module& OwnerModule() const;

  // The full name in the naming grammar of modulereader/module.h; computed once.
  const std::string& FullName() const;

  // Checked downcast: the object as T when it is of T's kind, else nullptr.
  template <class T>
  const T* As() const {
    return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  Type(TypeKind kind, internal::ModuleData* data) : data_(data), kind_(kind) {}
  virtual void AppendFullName(std::string& out) const = 0;

  internal::ModuleData* data_;

 private:
  friend class internal::ModuleData;
  TypeKind kind_;
  mutable bool named_ = false;
  mutable std::string full_name_;
};

struct ClassLayout {
  uint16_t packing_size;
  uint32_t class_size;
};

// A TypeDef row. Members are decoded on first use.
class TypeDefinition final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kDefinition;
  TypeDefinition(internal::ModuleData* data, uint32_t row);

  Token MetadataToken() const { return 0x02000000 | row_; }
  uint32_t Attributes() const { return flags_; }
  std::string_view Name() const { return name_; }
  std::string_view Namespace() const { return namespace_; }

  const TypeDefinition* DeclaringType() const;  // the enclosing type, nullptr at top level
  const Type* BaseType() const;                 // nullptr for interfaces and System.Object
  std::span<const Type* const> Interfaces() const;
  std::span<const TypeDefinition* const> NestedTypes() const;
  std::span<const FieldDefinition* const> Fields() const;
  std::span<const MethodDefinition* const> Methods() const;
  std::span<const GenericParameter* const> GenericParameters() const;
  std::optional<ClassLayout> Layout() const;
  // The constructors of the custom attributes applied to the type, in metadata order; an
  // attribute's type is its constructor's declaring type.
  std::span<const MethodReference* const> CustomAttributes() const;

  bool IsInterface() const { return (flags_ & 0x20) != 0; }
  bool IsAbstract() const { return (flags_ & 0x80) != 0; }
  bool IsSealed() const { return (flags_ & 0x100) != 0; }
  bool IsNested() const { return DeclaringType() != nullptr; }
  bool IsEnum() const;       // derives from System.Enum
  bool IsValueType() const;  // derives from System.ValueType or System.Enum (and is neither)

 private:
  void AppendFullName(std::string& out) const override;
  friend class internal::ModuleData;

  uint32_t row_;
  uint32_t flags_;
  std::string_view name_;
  std::string_view namespace_;
  mutable bool base_done_ = false;
  mutable const Type* base_ = nullptr;
  mutable std::optional<std::vector<const Type*>> interfaces_;
  mutable std::optional<std::vector<const TypeDefinition*>> nested_;
  mutable std::optional<std::vector<const FieldDefinition*>> fields_;
  mutable std::optional<std::vector<const MethodDefinition*>> methods_;
  mutable std::optional<std::vector<const GenericParameter*>> generic_parameters_;
  mutable std::optional<std::vector<const MethodReference*>> custom_attributes_;
};

// Where a TypeRef row says its type lives.
enum class ResolutionScope : uint8_t { kNone, kModule, kModuleRef, kAssemblyRef, kTypeRef };

// A TypeRef row: a type defined elsewhere, named by scope, namespace and name.
class TypeReference final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kReference;
  TypeReference(internal::ModuleData* data, uint32_t row);

  Token MetadataToken() const { return 0x01000000 | row_; }
  std::string_view Name() const { return name_; }
  std::string_view Namespace() const { return namespace_; }
  ResolutionScope Scope() const { return scope_; }
  Token ScopeToken() const { return scope_token_; }
  // The outer type when the scope is another TypeRef (a nested type), else nullptr.
  const TypeReference* DeclaringType() const;
  // The assembly the outermost enclosing reference points to, nullptr for other scopes.
  const AssemblyName* Assembly() const;

 private:
  void AppendFullName(std::string& out) const override;

  uint32_t row_;
  std::string_view name_;
  std::string_view namespace_;
  ResolutionScope scope_;
  Token scope_token_;
};

// The built-in element types, named as their System types ("System.Int32", "System.Object").
class PrimitiveType final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kPrimitive;
  PrimitiveType(internal::ModuleData* data, ElementType element);

  ElementType Element() const { return element_; }
  std::string_view Name() const;  // "Int32"
  std::string_view Namespace() const { return "System"; }

 private:
  void AppendFullName(std::string& out) const override;
  ElementType element_;
};

class GenericInstanceType final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kGenericInstance;
  GenericInstanceType(internal::ModuleData* data, const Type* definition, bool value_type,
                      std::vector<const Type*> arguments)
      : Type(kKind, data),
        definition_(definition),
        value_type_(value_type),
        arguments_(std::move(arguments)) {}

  const Type* GenericDefinition() const { return definition_; }  // a definition or reference
  bool IsValueType() const { return value_type_; }
  std::span<const Type* const> Arguments() const { return arguments_; }

 private:
  void AppendFullName(std::string& out) const override;
  const Type* definition_;
  bool value_type_;
  std::vector<const Type*> arguments_;
};

struct ArrayDimension {
  std::optional<uint32_t> size;
  std::optional<int32_t> lower_bound;
};

class ArrayType final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kArray;
  // A vector (SZARRAY) when `dimensions` is empty.
  ArrayType(internal::ModuleData* data, const Type* element, uint32_t rank,
            std::vector<ArrayDimension> dimensions)
      : Type(kKind, data), element_(element), rank_(rank), dimensions_(std::move(dimensions)) {}

  const Type* Element() const { return element_; }
  bool IsVector() const { return rank_ == 0; }
  uint32_t Rank() const { return rank_ == 0 ? 1 : rank_; }
  std::span<const ArrayDimension> Dimensions() const { return dimensions_; }

 private:
  void AppendFullName(std::string& out) const override;
  const Type* element_;
  uint32_t rank_;  // 0 for a vector
  std::vector<ArrayDimension> dimensions_;
};

class ByReferenceType final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kByReference;
  ByReferenceType(internal::ModuleData* data, const Type* element)
      : Type(kKind, data), element_(element) {}
  const Type* Element() const { return element_; }

 private:
  void AppendFullName(std::string& out) const override;
  const Type* element_;
};

class PointerType final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kPointer;
  PointerType(internal::ModuleData* data, const Type* element)
      : Type(kKind, data), element_(element) {}
  const Type* Element() const { return element_; }

 private:
  void AppendFullName(std::string& out) const override;
  const Type* element_;
};

// A custom modifier (modreq/modopt) on a type; names see through it.
class ModifiedType final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kModified;
  ModifiedType(internal::ModuleData* data, const Type* element, const Type* modifier, bool required)
      : Type(kKind, data), element_(element), modifier_(modifier), required_(required) {}
  const Type* Element() const { return element_; }
  const Type* Modifier() const { return modifier_; }
  bool IsRequired() const { return required_; }

 private:
  void AppendFullName(std::string& out) const override;
  const Type* element_;
  const Type* modifier_;
  bool required_;
};

// VAR n (a type's generic parameter, "!n") or MVAR n (a method's, "!!n").
class GenericParameterType final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kGenericParameter;
  GenericParameterType(internal::ModuleData* data, bool method, uint32_t index)
      : Type(kKind, data), method_(method), index_(index) {}
  bool IsMethodParameter() const { return method_; }
  uint32_t Index() const { return index_; }
  const std::string& Name() const { return FullName(); }  // "!0" or "!!0"

 private:
  void AppendFullName(std::string& out) const override;
  bool method_;
  uint32_t index_;
};

// A decoded method signature (MethodDefSig, MethodRefSig or StandAloneMethodSig).
struct MethodSignature {
  static constexpr uint8_t kHasThis = 0x20;
  static constexpr uint8_t kExplicitThis = 0x40;
  static constexpr uint8_t kGeneric = 0x10;
  static constexpr uint8_t kVarArg = 0x05;

  uint8_t calling_convention = 0;  // the signature's first byte
  uint32_t generic_arity = 0;
  const Type* return_type = nullptr;
  std::vector<const Type*> parameter_types;
  int32_t sentinel = -1;  // index of the first parameter after SENTINEL, -1 without one

  bool HasThis() const { return (calling_convention & kHasThis) != 0; }
  bool ExplicitThis() const { return (calling_convention & kExplicitThis) != 0; }
  bool IsGeneric() const { return (calling_convention & kGeneric) != 0; }
  bool IsVarArg() const { return (calling_convention & 0x0F) == kVarArg; }
};

class FunctionPointerType final : public Type {
 public:
  static constexpr TypeKind kKind = TypeKind::kFunctionPointer;
  FunctionPointerType(internal::ModuleData* data, MethodSignature signature)
      : Type(kKind, data), signature_(std::move(signature)) {}
  const MethodSignature& Signature() const { return signature_; }

 private:
  void AppendFullName(std::string& out) const override;
  MethodSignature signature_;
};

}  // namespace cil
