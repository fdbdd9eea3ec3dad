// Members of a CIL module: methods (definitions, member references, generic instances), fields,
// parameters, generic parameters and assembly identities.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modulereader/types.h"

namespace cil {

class MethodBody;

// One entry of a method's parameter list. `index` is the position in the list (0 = first
// declared parameter); the implicit `this` of an instance method has index -1.
struct Parameter {
  int32_t index = 0;
  std::string_view name;  // empty when the module gives none (member references)
  const Type* type = nullptr;
  uint16_t attributes = 0;  // Param row flags: 0x1 in, 0x2 out, 0x10 optional
};

// A GenericParam row.
class GenericParameter {
 public:
  GenericParameter(internal::ModuleData* data, uint32_t row);
  Token MetadataToken() const { return 0x2A000000 | row_; }
  uint16_t Number() const { return number_; }
  uint16_t Attributes() const { return flags_; }
  std::string_view Name() const { return name_; }
  const TypeDefinition* OwnerType() const;      // set for a type's parameter
  const MethodDefinition* OwnerMethod() const;  // set for a method's parameter
  std::span<const Type* const> Constraints() const;

 private:
  internal::ModuleData* data_;
  uint32_t row_;
  uint16_t number_;
  uint16_t flags_;
  std::string_view name_;
  Token owner_;
  mutable std::optional<std::vector<const Type*>> constraints_;
};

enum class MethodKind : uint8_t {
  kDefinition,       // MethodDefinition (MethodDef row)
  kReference,        // MethodMemberRef (MemberRef row with a method signature)
  kGenericInstance,  // GenericInstanceMethod (MethodSpec row)
};

// Anything a call, newobj, ldftn or ldtoken can name.
class MethodReference {
 public:
  MethodReference(const MethodReference&) = delete;
  MethodReference& operator=(const MethodReference&) = delete;
  virtual ~MethodReference() = default;

  MethodKind Kind() const { return kind_; }
  Token MetadataToken() const { return token_; }
  virtual std::string_view Name() const = 0;
  // The type that holds the method; nullptr only for a member reference whose parent is a
  // module reference (a global function of another module).
  virtual const Type* DeclaringType() const = 0;
  virtual const MethodSignature& Signature() const = 0;
  // The declared parameters (without `this`), types as the signature writes them; a generic
  // instance gives its generic method's list (with !!n placeholders).
  virtual std::span<const Parameter> Parameters() const = 0;
  // The type arguments of a generic instance; empty for the other kinds.
  virtual std::span<const Type* const> GenericArguments() const { return {}; }
  // The generic method a generic instance instantiates; the method itself otherwise.
  virtual const MethodReference& ElementMethod() const { return *this; }

  bool HasThis() const { return Signature().HasThis(); }
  const Type* ReturnType() const { return Signature().return_type; }
  // "Ret Decl::Name(P1,P2)", with "<A1,A2>" after the name for a generic instance.
  const std::string& FullName() const;

  template <class T>
  const T* As() const {
    return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  MethodReference(MethodKind kind, internal::ModuleData* data, Token token)
      : data_(data), kind_(kind), token_(token) {}
  static std::vector<Parameter> ParametersFrom(const MethodSignature& signature);

  internal::ModuleData* data_;

 private:
  MethodKind kind_;
  Token token_;
  mutable std::string full_name_;
};

// A MethodDef row. Signature, parameters and body are decoded on first use.
class MethodDefinition final : public MethodReference {
 public:
  static constexpr MethodKind kKind = MethodKind::kDefinition;
  MethodDefinition(internal::ModuleData* data, uint32_t row);
  ~MethodDefinition() override;

  std::string_view Name() const override { return name_; }
  const TypeDefinition* DeclaringType() const override;
  const MethodSignature& Signature() const override;
  std::span<const Parameter> Parameters() const override;

  uint16_t Attributes() const { return flags_; }
  uint16_t ImplAttributes() const { return impl_flags_; }
  uint32_t Rva() const { return rva_; }
  bool IsStatic() const { return (flags_ & 0x10) != 0; }
  bool IsVirtual() const { return (flags_ & 0x40) != 0; }
  bool IsAbstract() const { return (flags_ & 0x400) != 0; }
  bool IsConstructor() const;  // .ctor or .cctor with the special-name flags
  // True for a method with IL code: it has an RVA and is IL, managed and not abstract.
  bool HasBody() const;
  // The decoded body, nullptr when the method has none. Decoded once, on the first call.
  const MethodBody* Body() const;
  std::span<const GenericParameter* const> GenericParameters() const;

 private:
  friend class internal::ModuleData;
  uint32_t row_;
  uint32_t rva_;
  uint16_t impl_flags_;
  uint16_t flags_;
  std::string_view name_;
  mutable std::optional<MethodSignature> signature_;
  mutable std::optional<std::vector<Parameter>> parameters_;
  mutable std::unique_ptr<MethodBody> body_;
  mutable bool body_done_ = false;
  mutable std::optional<std::vector<const GenericParameter*>> generic_parameters_;
};

// A MemberRef row with a method signature.
class MethodMemberRef final : public MethodReference {
 public:
  static constexpr MethodKind kKind = MethodKind::kReference;
  MethodMemberRef(internal::ModuleData* data, uint32_t row);

  std::string_view Name() const override { return name_; }
  const Type* DeclaringType() const override;
  const MethodSignature& Signature() const override;
  std::span<const Parameter> Parameters() const override;
  Token ParentToken() const { return parent_; }

 private:
  uint32_t row_;
  std::string_view name_;
  Token parent_;
  mutable std::optional<MethodSignature> signature_;
  mutable std::optional<std::vector<Parameter>> parameters_;
};

// A MethodSpec row: a generic method with its type arguments.
class GenericInstanceMethod final : public MethodReference {
 public:
  static constexpr MethodKind kKind = MethodKind::kGenericInstance;
  GenericInstanceMethod(internal::ModuleData* data, uint32_t row);

  std::string_view Name() const override { return ElementMethod().Name(); }
  const Type* DeclaringType() const override { return ElementMethod().DeclaringType(); }
  const MethodSignature& Signature() const override { return ElementMethod().Signature(); }
  std::span<const Parameter> Parameters() const override { return ElementMethod().Parameters(); }
  std::span<const Type* const> GenericArguments() const override;
  const MethodReference& ElementMethod() const override;

 private:
  uint32_t row_;
  Token method_;
  mutable const MethodReference* element_ = nullptr;
  mutable std::optional<std::vector<const Type*>> arguments_;
};

enum class FieldKind : uint8_t {
  kDefinition,  // FieldDefinition (Field row)
  kReference,   // FieldMemberRef (MemberRef row with a field signature)
};

class FieldReference {
 public:
  FieldReference(const FieldReference&) = delete;
  FieldReference& operator=(const FieldReference&) = delete;
  virtual ~FieldReference() = default;

  FieldKind Kind() const { return kind_; }
  Token MetadataToken() const { return token_; }
  virtual std::string_view Name() const = 0;
  virtual const Type* DeclaringType() const = 0;
  virtual const Type* FieldType() const = 0;
  // "FieldType Decl::Name".
  const std::string& FullName() const;

  template <class T>
  const T* As() const {
    return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  FieldReference(FieldKind kind, internal::ModuleData* data, Token token)
      : data_(data), kind_(kind), token_(token) {}
  internal::ModuleData* data_;

 private:
  FieldKind kind_;
  Token token_;
  mutable std::string full_name_;
};

// A Constant row: the value a literal field holds, as the module stores it.
struct ConstantValue {
  ElementType type = ElementType::kEnd;  // kBoolean to kR8, kString, or kClass (null)
  std::span<const uint8_t> bytes;        // little-endian, as long as the type needs
  // An integer, Boolean or Char constant, sign- or zero-extended by its type; none otherwise.
  std::optional<int64_t> Integer() const;
};

class FieldDefinition final : public FieldReference {
 public:
  static constexpr FieldKind kKind = FieldKind::kDefinition;
  FieldDefinition(internal::ModuleData* data, uint32_t row);

  std::string_view Name() const override { return name_; }
  const TypeDefinition* DeclaringType() const override;
  const Type* FieldType() const override;
  uint16_t Attributes() const { return flags_; }
  bool IsStatic() const { return (flags_ & 0x10) != 0; }
  bool IsLiteral() const { return (flags_ & 0x40) != 0; }
  bool HasRva() const { return (flags_ & 0x100) != 0; }
  // The initial data a FieldRVA row maps to the field (a static array initialiser's bytes),
  // sized by the field's type; empty when the field has none.
  std::span<const uint8_t> InitialValue() const;
  // The value of a literal field (an enum member, a const); none for a field without one.
  std::optional<ConstantValue> Constant() const;

 private:
  uint32_t row_;
  uint16_t flags_;
  std::string_view name_;
  mutable const Type* type_ = nullptr;
  mutable std::optional<std::span<const uint8_t>> initial_value_;
};

class FieldMemberRef final : public FieldReference {
 public:
  static constexpr FieldKind kKind = FieldKind::kReference;
  FieldMemberRef(internal::ModuleData* data, uint32_t row);

  std::string_view Name() const override { return name_; }
  const Type* DeclaringType() const override;
  const Type* FieldType() const override;
  Token ParentToken() const { return parent_; }

 private:
  uint32_t row_;
  std::string_view name_;
  Token parent_;
  mutable const Type* type_ = nullptr;
};

struct AssemblyVersion {
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
};

// The identity of an assembly: the module's own (Assembly row) or one it references
// (AssemblyRef row).
class AssemblyName {
 public:
  AssemblyName(Token token, std::string_view name, std::string_view culture,
               AssemblyVersion version, uint32_t flags, std::span<const uint8_t> key);

  Token MetadataToken() const { return token_; }
  std::string_view Name() const { return name_; }
  std::string_view Culture() const { return culture_; }  // empty for neutral
  const AssemblyVersion& Version() const { return version_; }
  uint32_t Flags() const { return flags_; }
  bool HasFullPublicKey() const { return (flags_ & 0x1) != 0 || TokenTable(token_) == 0x20; }
  // The public key or its token exactly as stored.
  std::span<const uint8_t> PublicKeyOrToken() const { return key_; }
  // The 8-byte token (the last 8 bytes of the key's SHA-1, reversed); empty without a key.
  std::span<const uint8_t> PublicKeyToken() const;
  // "Name, Version=1.2.3.4, Culture=neutral, PublicKeyToken=0123456789abcdef" (null without).
  const std::string& FullName() const;

 private:
  Token token_;
  std::string_view name_;
  std::string_view culture_;
  AssemblyVersion version_;
  uint32_t flags_;
  std::span<const uint8_t> key_;
  mutable std::optional<std::vector<uint8_t>> public_key_token_;
  mutable std::string full_name_;
};

}  // namespace cil
