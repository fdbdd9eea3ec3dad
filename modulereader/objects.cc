// The lazily decoding accessors of types, members and assembly names.
#include <openssl/evp.h>

#include "modulereader/module_data.h"

namespace cil {

using internal::Coded;
using internal::Fail;
using internal::Metadata;

namespace {

// Maps an owner's rows (or tokens) to their objects on the first call; later calls read the list.
template <typename Item, typename Rows, typename Make>
std::span<const Item* const> ListOnce(std::optional<std::vector<const Item*>>& list, Rows rows,
                                      Make make) {
  // The optional, not the list's size, records that the work is done, so an empty list is cached
  // too. It is filled only after every item was made; if make throws, the next call starts over.
  // The returned span points into the stored list and lives as long as the object that holds it.
  if (!list) {
    std::vector<const Item*> items;
    for (auto row : rows()) items.push_back(make(row));
    list = std::move(items);
  }
  return *list;
}

}  // namespace

const Module& Type::OwnerModule() const { return *data_->owner; }

// Only cells that stand on their own are read here. The base type, members and attributes are
// looked up on request, so types that refer to each other can be created in any order.
TypeDefinition::TypeDefinition(internal::ModuleData* data, uint32_t row)
    : Type(kKind, data), row_(row) {
  const Metadata& md = *data->metadata;
  flags_ = md.Cell(internal::kTypeDef, row, 0);
  name_ = md.String(md.Cell(internal::kTypeDef, row, 1));
  namespace_ = md.String(md.Cell(internal::kTypeDef, row, 2));
}

const TypeDefinition* TypeDefinition::DeclaringType() const {
  uint32_t outer = data_->EnclosingType(row_);
  return outer ? data_->TypeDef(outer) : nullptr;
}

const Type* TypeDefinition::BaseType() const {
  // A separate flag is needed because nullptr is a valid answer and could not be told apart from
  // "not looked up yet".
  if (!base_done_) {
    const Metadata& md = *data_->metadata;
    Token token = md.Decode(Coded::kTypeDefOrRef, md.Cell(internal::kTypeDef, row_, 3));
    // A null extends (interfaces, <Module>, System.Object) means no base type.
    base_ = TokenRow(token) == 0 ? nullptr : data_->TypeFromToken(token);
    base_done_ = true;
  }
  return base_;
}

std::span<const Type* const> TypeDefinition::Interfaces() const {
  return ListOnce(
      interfaces_, [&] { return data_->InterfaceTokens(row_); },
      [&](Token token) { return data_->TypeFromToken(token); });
}

std::span<const TypeDefinition* const> TypeDefinition::NestedTypes() const {
  return ListOnce(
      nested_, [&] { return data_->NestedTypeRows(row_); },
      [&](uint32_t row) { return data_->TypeDef(row); });
}

std::span<const FieldDefinition* const> TypeDefinition::Fields() const {
  return ListOnce(
      fields_, [&] { return data_->FieldRows(row_); },
      [&](uint32_t row) { return data_->Field(row); });
}

std::span<const MethodDefinition* const> TypeDefinition::Methods() const {
  return ListOnce(
      methods_, [&] { return data_->MethodRows(row_); },
      [&](uint32_t row) { return data_->Method(row); });
}

// The lookup takes a full token instead of a row because types and methods both own generic
// parameters, and the same row number can occur in both tables.
std::span<const GenericParameter* const> TypeDefinition::GenericParameters() const {
  return ListOnce(
      generic_parameters_, [&] { return data_->GenericParamRows(MetadataToken()); },
      [&](uint32_t row) { return data_->GenericParam(row); });
}

std::optional<ClassLayout> TypeDefinition::Layout() const { return data_->Layout(row_); }

std::span<const MethodReference* const> TypeDefinition::CustomAttributes() const {
  return ListOnce(
      custom_attributes_, [&] { return data_->CustomAttributeTokens(MetadataToken()); },
      [&](Token token) { return data_->MethodFromToken(token); });
}

// The base is compared by name, so it does not matter whether it is a reference into another
// assembly or a definition in this module. Only the direct base is examined.
bool TypeDefinition::IsEnum() const {
  const Type* base = BaseType();
  return base != nullptr && base->FullName() == "System.Enum";
}

bool TypeDefinition::IsValueType() const {
  const Type* base = BaseType();
  if (base == nullptr) return false;
  const std::string& name = base->FullName();
  if (name == "System.Enum") return true;
  // System.Enum itself derives from System.ValueType but is a reference type, so it is excluded by
  // name. Real enums have already returned true above.
  return name == "System.ValueType" && FullName() != "System.Enum";
}

TypeReference::TypeReference(internal::ModuleData* data, uint32_t row)
    : Type(kKind, data), row_(row) {
  const Metadata& md = *data->metadata;
  scope_token_ = md.Decode(Coded::kResolutionScope, md.Cell(internal::kTypeRef, row, 0));
  name_ = md.String(md.Cell(internal::kTypeRef, row, 1));
  namespace_ = md.String(md.Cell(internal::kTypeRef, row, 2));
  // A zero token is mapped to 0xFF, which matches no case and ends as kNone. Without this it would
  // read as table 0, which is the Module table.
  switch (scope_token_ ? TokenTable(scope_token_) : 0xFF) {
    case internal::kModule:
      scope_ = ResolutionScope::kModule;
      break;
    case internal::kModuleRef:
      scope_ = ResolutionScope::kModuleRef;
      break;
    case internal::kAssemblyRef:
      scope_ = ResolutionScope::kAssemblyRef;
      break;
    case internal::kTypeRef:
      scope_ = ResolutionScope::kTypeRef;
      break;
    default:
      scope_ = ResolutionScope::kNone;
      break;
  }
}

// A nested type reference has its enclosing TypeRef as resolution scope; with any other scope the
// reference is top level and the result is null.
const TypeReference* TypeReference::DeclaringType() const {
  if (scope_ != ResolutionScope::kTypeRef) return nullptr;
  return data_->TypeRef(TokenRow(scope_token_));
}

// Only the outermost reference of a nesting chain names the assembly, so the scopes are followed
// outwards first. The result is null when that reference resolves to a module, a ModuleRef or
// nothing.
const AssemblyName* TypeReference::Assembly() const {
  const TypeReference* outer = this;
  for (int depth = 0; outer->DeclaringType() != nullptr; ++depth) {
    // Scopes come straight from the table and may form a cycle; the limit turns an endless walk
    // into an error.
    if (depth > internal::kMaxDepth) {
      Fail("TypeRef " + std::to_string(row_) + " has a cyclic or too deep resolution scope");
    }
    outer = outer->DeclaringType();
  }
  if (outer->scope_ != ResolutionScope::kAssemblyRef) return nullptr;
  return data_->AssemblyRef(TokenRow(outer->scope_token_));
}

PrimitiveType::PrimitiveType(internal::ModuleData* data, ElementType element)
    : Type(kKind, data), element_(element) {}

// These are the names without their namespace; AppendFullName puts "System." in front. Element
// types without a case of their own, the object type among them, come out as "Object".
std::string_view PrimitiveType::Name() const {
  switch (element_) {
    case ElementType::kVoid:
      return "Void";
    case ElementType::kBoolean:
      return "Boolean";
    case ElementType::kChar:
      return "Char";
    case ElementType::kI1:
      return "SByte";
    case ElementType::kU1:
      return "Byte";
    case ElementType::kI2:
      return "Int16";
    case ElementType::kU2:
      return "UInt16";
    case ElementType::kI4:
      return "Int32";
    case ElementType::kU4:
      return "UInt32";
    case ElementType::kI8:
      return "Int64";
    case ElementType::kU8:
      return "UInt64";
    case ElementType::kR4:
      return "Single";
    case ElementType::kR8:
      return "Double";
    case ElementType::kString:
      return "String";
    case ElementType::kTypedByRef:
      return "TypedReference";
    case ElementType::kI:
      return "IntPtr";
    case ElementType::kU:
      return "UIntPtr";
    default:
      return "Object";
  }
}

GenericParameter::GenericParameter(internal::ModuleData* data, uint32_t row)
    : data_(data), row_(row) {
  const Metadata& md = *data->metadata;
  number_ = static_cast<uint16_t>(md.Cell(internal::kGenericParam, row, 0));
  flags_ = static_cast<uint16_t>(md.Cell(internal::kGenericParam, row, 1));
  owner_ = md.Decode(Coded::kTypeOrMethodDef, md.Cell(internal::kGenericParam, row, 2));
  name_ = md.String(md.Cell(internal::kGenericParam, row, 3));
}

// The owner token names either a type or a method, so a parameter that belongs to a method gives
// null here, and one that belongs to a type gives null from OwnerMethod.
const TypeDefinition* GenericParameter::OwnerType() const {
  return TokenTable(owner_) == internal::kTypeDef ? data_->TypeDef(TokenRow(owner_)) : nullptr;
}

const MethodDefinition* GenericParameter::OwnerMethod() const {
  return TokenTable(owner_) == internal::kMethodDef ? data_->Method(TokenRow(owner_)) : nullptr;
}

std::span<const Type* const> GenericParameter::Constraints() const {
  return ListOnce(
      constraints_, [&] { return data_->ConstraintTokens(row_); },
      [&](Token token) { return data_->TypeFromToken(token); });
}

// Builds the part of the parameter list that a signature alone can give: zero-based index and
// type. MethodDefinition adds names and attributes afterwards; for a MemberRef the list stays as
// it is.
std::vector<Parameter> MethodReference::ParametersFrom(const MethodSignature& signature) {
  std::vector<Parameter> list(signature.parameter_types.size());
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].index = static_cast<int32_t>(i);
    list[i].type = signature.parameter_types[i];
  }
  return list;
}

// A token carries the table number in its top byte and the row in the lower 24 bits, so row 5
// becomes 0x06000005. The signature, parameters and body are left for later calls.
MethodDefinition::MethodDefinition(internal::ModuleData* data, uint32_t row)
    : MethodReference(kKind, data, 0x06000000 | row), row_(row) {
  const Metadata& md = *data->metadata;
  rva_ = md.Cell(internal::kMethodDef, row, 0);
  impl_flags_ = static_cast<uint16_t>(md.Cell(internal::kMethodDef, row, 1));
  flags_ = static_cast<uint16_t>(md.Cell(internal::kMethodDef, row, 2));
  name_ = md.String(md.Cell(internal::kMethodDef, row, 3));
}

MethodDefinition::~MethodDefinition() = default;

// A MethodDef row has no column for its owner; the owner follows from the method ranges of the
// types, which ModuleData resolves.
const TypeDefinition* MethodDefinition::DeclaringType() const {
  return data_->TypeDef(data_->MethodOwner(row_));
}

const MethodSignature& MethodDefinition::Signature() const {
  // The signature is decoded once and then kept. A malformed blob throws before the assignment, so
  // a later call tries again and does not see a partial result.
  if (!signature_) {
    const Metadata& md = *data_->metadata;
    signature_ = data_->DecodeMethodSignature(md.Blob(md.Cell(internal::kMethodDef, row_, 4)),
                                              "signature of MethodDef " + std::to_string(row_));
  }
  return *signature_;
}

std::span<const Parameter> MethodDefinition::Parameters() const {
  if (!parameters_) {
    std::vector<Parameter> list = ParametersFrom(Signature());
    const Metadata& md = *data_->metadata;
    // Param rows are matched by their sequence number, not by their position, since a parameter
    // may have no row. Such a parameter keeps an empty name and default attributes.
    for (uint32_t row : data_->ParamRows(row_)) {
      uint32_t sequence = md.Cell(internal::kParam, row, 1);
      // Sequence numbers start at 1 for parameters: with two parameters, sequence 2 fills list[1]
      // and sequence 3 is ignored. The test for 0 also keeps sequence - 1 from wrapping around.
      if (sequence == 0 || sequence > list.size()) continue;  // 0 describes the return value
      list[sequence - 1].attributes = static_cast<uint16_t>(md.Cell(internal::kParam, row, 0));
      list[sequence - 1].name = md.String(md.Cell(internal::kParam, row, 2));
    }
    parameters_ = std::move(list);
  }
  return *parameters_;
}

// The mask joins the SpecialName (0x0800) and RTSpecialName (0x1000) flags, and one of them is
// enough. The name alone does not make a method a constructor. Static constructors (".cctor")
// count as well.
bool MethodDefinition::IsConstructor() const {
  return (flags_ & 0x1800) != 0 && (name_ == ".ctor" || name_ == ".cctor");
}

// A nonzero RVA is not sufficient, because a native method can have one too and its code is not
// IL. Body relies on this test before it hands the method to the decoder.
bool MethodDefinition::HasBody() const {
  // IL code type, managed, not abstract, not pinvoke, not internal call.
  return rva_ != 0 && (impl_flags_ & 0x3) == 0 && (impl_flags_ & 0x4) == 0 &&
         (impl_flags_ & 0x1000) == 0 && !IsAbstract() && (flags_ & 0x2000) == 0;
}

// Null means that the method has no IL body, and body_done_ remembers that answer. If decoding
// throws, the flag stays false and the next call decodes again. The body belongs to this object,
// so the pointer must not outlive it.
const MethodBody* MethodDefinition::Body() const {
  if (!body_done_) {
    if (HasBody()) body_ = data_->DecodeBody(*this);
    body_done_ = true;
  }
  return body_.get();
}

std::span<const GenericParameter* const> MethodDefinition::GenericParameters() const {
  return ListOnce(
      generic_parameters_, [&] { return data_->GenericParamRows(MetadataToken()); },
      [&](uint32_t row) { return data_->GenericParam(row); });
}

namespace {

// Finds the type behind a MemberRef's parent. A MethodDef parent, used for calls with variable
// arguments, stands for the type that declares the method. A ModuleRef parent means a global
// member of another module, which has no type. The remaining parents are type tokens.
const Type* ParentType(internal::ModuleData* data, Token parent) {
  switch (TokenTable(parent)) {
    case internal::kMethodDef:
      return data->Method(TokenRow(parent))->DeclaringType();
    case internal::kModuleRef:
      return nullptr;
    default:
      return data->TypeFromToken(parent);
  }
}

}  // namespace

// Methods and fields share the MemberRef table, so this class and FieldMemberRef build tokens with
// the same 0x0A prefix and read the same columns. What tells the two apart is the signature blob.
MethodMemberRef::MethodMemberRef(internal::ModuleData* data, uint32_t row)
    : MethodReference(kKind, data, 0x0A000000 | row), row_(row) {
  const Metadata& md = *data->metadata;
  parent_ = md.Decode(Coded::kMemberRefParent, md.Cell(internal::kMemberRef, row, 0));
  // DeclaringType passes the parent on without a further check, so a null parent is refused here,
  // where the row can still be named in the message.
  if (parent_ == 0) Fail("MemberRef " + std::to_string(row) + " has no parent");
  name_ = md.String(md.Cell(internal::kMemberRef, row, 1));
}

const Type* MethodMemberRef::DeclaringType() const { return ParentType(data_, parent_); }

const MethodSignature& MethodMemberRef::Signature() const {
  if (!signature_) {
    const Metadata& md = *data_->metadata;
    signature_ = data_->DecodeMethodSignature(md.Blob(md.Cell(internal::kMemberRef, row_, 2)),
                                              "signature of MemberRef " + std::to_string(row_));
  }
  return *signature_;
}

// A MemberRef has no Param rows, so these parameters carry only an index and a type.
std::span<const Parameter> MethodMemberRef::Parameters() const {
  if (!parameters_) parameters_ = ParametersFrom(Signature());
  return *parameters_;
}

// A MethodSpec pairs a generic method with its type arguments. Only the method's token is decoded
// here; the method object and the arguments are resolved on first use.
GenericInstanceMethod::GenericInstanceMethod(internal::ModuleData* data, uint32_t row)
    : MethodReference(kKind, data, 0x2B000000 | row), row_(row) {
  const Metadata& md = *data->metadata;
  method_ = md.Decode(Coded::kMethodDefOrRef, md.Cell(internal::kMethodSpec, row, 0));
  if (method_ == 0) Fail("MethodSpec " + std::to_string(row) + " names no method");
}

const MethodReference& GenericInstanceMethod::ElementMethod() const {
  // The constructor has refused a zero token, and the coded index can name only a MethodDef or a
  // MemberRef, so an instance is not built on top of another instance.
  if (element_ == nullptr) element_ = data_->MethodFromToken(method_);
  return *element_;
}

std::span<const Type* const> GenericInstanceMethod::GenericArguments() const {
  if (!arguments_) {
    const Metadata& md = *data_->metadata;
    arguments_ = data_->DecodeMethodSpec(md.Blob(md.Cell(internal::kMethodSpec, row_, 1)));
  }
  return *arguments_;
}

FieldDefinition::FieldDefinition(internal::ModuleData* data, uint32_t row)
    : FieldReference(kKind, data, 0x04000000 | row), row_(row) {
  const Metadata& md = *data->metadata;
  flags_ = static_cast<uint16_t>(md.Cell(internal::kField, row, 0));
  name_ = md.String(md.Cell(internal::kField, row, 1));
}

const TypeDefinition* FieldDefinition::DeclaringType() const {
  return data_->TypeDef(data_->FieldOwner(row_));
}

const Type* FieldDefinition::FieldType() const {
  // A null type_ marks a signature that has not been decoded yet; the decoded type is then kept
  // for later calls.
  if (type_ == nullptr) {
    const Metadata& md = *data_->metadata;
    type_ = data_->DecodeFieldSignature(md.Blob(md.Cell(internal::kField, row_, 2)),
                                        "signature of Field " + std::to_string(row_));
  }
  return type_;
}

namespace {

// The size of a field's initial data, from its type.
uint32_t DataSize(const Type* type, int depth) {
  // A malformed enum can have a value field of its own type, which would recurse without end.
  if (depth > internal::kMaxDepth) Fail("enum of enum nested too deeply");
  if (const auto* primitive = type->As<PrimitiveType>()) {
    switch (primitive->Element()) {
      case ElementType::kBoolean:
      case ElementType::kI1:
      case ElementType::kU1:
        return 1;
      case ElementType::kChar:
      case ElementType::kI2:
      case ElementType::kU2:
        return 2;
      case ElementType::kI4:
      case ElementType::kU4:
      case ElementType::kR4:
        return 4;
      case ElementType::kI8:
      case ElementType::kU8:
      case ElementType::kR8:
        return 8;
      // Strings, object references and native integers have no width that the file fixes, so they
      // leave the switch and reach the error at the end.
      default:
        break;
    }
  } else if (const auto* definition = type->As<TypeDefinition>()) {
    // A class size of 0 means that no size was given, so it does not count as an answer and the
    // enum rule is tried next.
    if (auto layout = definition->Layout(); layout && layout->class_size > 0) {
      return layout->class_size;
    }
    if (definition->IsEnum()) {
      for (const FieldDefinition* f : definition->Fields()) {
        // The named constants of an enum are static fields; the one instance field holds the value
        // and so decides the size.
        if (!f->IsStatic()) return DataSize(f->FieldType(), depth + 1);
      }
    }
  }
  Fail("cannot size the initial data of a field of type " + type->FullName());
}

}  // namespace

// An empty span means that the field has no initial data. In that case the field's type is not
// even decoded. With an RVA, a type that cannot be sized or a range outside the section's raw data
// throws, and nothing is cached.
std::span<const uint8_t> FieldDefinition::InitialValue() const {
  if (!initial_value_) {
    uint32_t rva = data_->FieldRva(row_);
    if (rva == 0) {
      initial_value_.emplace();
    } else {
      initial_value_ = data_->AtRva(rva, DataSize(FieldType(), 0),
                                    "initial data of Field " + std::to_string(row_));
    }
  }
  return *initial_value_;
}

std::optional<ConstantValue> FieldDefinition::Constant() const {
  return data_->FieldConstant(row_);
}

std::optional<int64_t> ConstantValue::Integer() const {
  uint64_t bits = 0;
  // The bytes are stored little-endian, so the loop runs from the last to the first: 34 12 becomes
  // 0x1234.
  for (size_t i = bytes.size(); i-- > 0;) bits = bits << 8 | bytes[i];
  switch (type) {
    case ElementType::kI1:
      // The casts to a narrow signed type extend the sign: the byte FF gives -1 as I1, but 255 as
      // U1 below.
      return static_cast<int8_t>(bits);
    case ElementType::kI2:
      return static_cast<int16_t>(bits);
    case ElementType::kI4:
      return static_cast<int32_t>(bits);
    case ElementType::kBoolean:
    case ElementType::kChar:
    case ElementType::kU1:
    case ElementType::kU2:
    case ElementType::kU4:
    case ElementType::kI8:
    case ElementType::kU8:
      // Unsigned values up to 32 bits keep their value. A U8 above the int64_t range keeps its
      // bits but turns negative, so all bits set reads as -1; callers have to check the type to
      // tell them apart.
      return static_cast<int64_t>(bits);
    default:
      // Floating-point, string and null constants have no integer form.
      return std::nullopt;
  }
}

// The row is read in the same way as for MethodMemberRef, including the refusal of a null parent,
// which DeclaringType depends on.
FieldMemberRef::FieldMemberRef(internal::ModuleData* data, uint32_t row)
    : FieldReference(kKind, data, 0x0A000000 | row), row_(row) {
  const Metadata& md = *data->metadata;
  parent_ = md.Decode(Coded::kMemberRefParent, md.Cell(internal::kMemberRef, row, 0));
  if (parent_ == 0) Fail("MemberRef " + std::to_string(row) + " has no parent");
  name_ = md.String(md.Cell(internal::kMemberRef, row, 1));
}

const Type* FieldMemberRef::DeclaringType() const { return ParentType(data_, parent_); }

const Type* FieldMemberRef::FieldType() const {
  if (type_ == nullptr) {
    const Metadata& md = *data_->metadata;
    type_ = data_->DecodeFieldSignature(md.Blob(md.Cell(internal::kMemberRef, row_, 2)),
                                        "signature of MemberRef " + std::to_string(row_));
  }
  return type_;
}

AssemblyName::AssemblyName(Token token, std::string_view name, std::string_view culture,
                           AssemblyVersion version, uint32_t flags, std::span<const uint8_t> key)
    : token_(token), name_(name), culture_(culture), version_(version), flags_(flags), key_(key) {}

// The stored key is either a full public key or already the short token, and the assembly flags
// tell which. A token is copied unchanged, and an empty key gives an empty token, which FullName
// prints as "null".
std::span<const uint8_t> AssemblyName::PublicKeyToken() const {
  if (!public_key_token_) {
    std::vector<uint8_t> token;
    // An empty key has to be kept away from the hash even if the flag is set, since hashing no
    // bytes would still yield a digest and so a token for an unsigned assembly.
    if (!key_.empty() && HasFullPublicKey()) {
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int length = 0;
      // The check for at least 8 bytes also keeps the index length - 1 - i below from wrapping
      // around.
      if (EVP_Digest(key_.data(), key_.size(), digest, &length, EVP_sha1(), nullptr) != 1 ||
          length < 8) {
        Fail("cannot hash the public key of assembly " + std::string(name_));
      }
      // The token is the last 8 bytes of the SHA-1 hash in reverse order: with a 20-byte digest,
      // digest[19] comes first and digest[12] last.
      for (unsigned int i = 0; i < 8; ++i) token.push_back(digest[length - 1 - i]);
    } else {
      token.assign(key_.begin(), key_.end());
    }
    public_key_token_ = std::move(token);
  }
  return *public_key_token_;
}

const std::string& AssemblyName::FullName() const {
  if (full_name_.empty()) {
    std::string name(name_);
    name.append(", Version=")
        .append(std::to_string(version_.major))
        .append(".")
        .append(std::to_string(version_.minor))
        .append(".")
        .append(std::to_string(version_.build))
        .append(".")
        .append(std::to_string(version_.revision));
    name.append(", Culture=").append(culture_.empty() ? "neutral" : culture_);
    name.append(", PublicKeyToken=");
    auto token = PublicKeyToken();
    if (token.empty()) {
      name.append("null");
    } else {
      static const char kDigits[] = "0123456789abcdef";
      // Each byte becomes two lowercase digits, high half first: 0xB7 gives "b7", and an 8-byte
      // token gives 16 digits.
      for (uint8_t b : token) name.push_back(kDigits[b >> 4]), name.push_back(kDigits[b & 15]);
    }
    full_name_ = std::move(name);
  }
  return full_name_;
}

}  // namespace cil
