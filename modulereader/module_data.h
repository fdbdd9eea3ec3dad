// The state behind a cil::Module: the image, its PE layout, the metadata, and the per-token
// object caches that the lazily decoding accessors of the object model fill.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "modulereader/byte_reader.h"
#include "modulereader/metadata.h"
#include "modulereader/module.h"

namespace cil::internal {

// Nesting limit for signatures, type specs and name chains; real modules stay far below it.
inline constexpr int kMaxDepth = 64;

struct Section {
  uint32_t virtual_address;
  uint32_t virtual_size;
  uint32_t raw_size;
  uint32_t raw_offset;
};

class ModuleData {
 public:
  ModuleData(Module* owner, std::vector<uint8_t> image);

  Module* owner;
  std::vector<uint8_t> image;
  std::vector<Section> sections;
  std::array<uint32_t, 2> debug_directory{};  // rva, size
  Token entry_point = 0;
  std::unique_ptr<Metadata> metadata;
  std::array<uint8_t, 16> mvid{};
  std::unique_ptr<SymbolReader> symbols;
  bool any_body_decoded = false;

  // The bytes at `rva`, `size` long, checked to lie in one section's raw data.
  std::span<const uint8_t> AtRva(uint32_t rva, uint32_t size, std::string_view what) const;
  // All raw bytes of the section holding `rva`, from `rva` to the section's end.
  std::span<const uint8_t> FromRva(uint32_t rva, std::string_view what) const;

  // Objects per token, created on first request.
  const TypeDefinition* TypeDef(uint32_t row);
  const TypeReference* TypeRef(uint32_t row);
  const Type* TypeSpec(uint32_t row, int depth = 0);
  const FieldDefinition* Field(uint32_t row);
  const MethodDefinition* Method(uint32_t row);
  const GenericParameter* GenericParam(uint32_t row);
  const Type* TypeFromToken(Token token);  // TypeDef, TypeRef or TypeSpec; 0 gives nullptr
  const MethodReference* MethodFromToken(Token token);
  const FieldReference* FieldFromToken(Token token);
  const std::u16string& UserString(uint32_t offset);
  const MethodSignature& StandAloneMethodSignature(uint32_t row);
  const AssemblyName* AssemblyRef(uint32_t row);
  const AssemblyName* Assembly();
  const std::vector<const AssemblyName*>& AssemblyRefList();
  const std::vector<const TypeDefinition*>& TopLevelTypes();
  const PrimitiveType* Primitive(ElementType element);

  // Row ranges of a type's fields and methods and of a method's params, resolved through the
  // pointer tables of uncompressed metadata.
  std::vector<uint32_t> FieldRows(uint32_t type_row);
  std::vector<uint32_t> MethodRows(uint32_t type_row);
  std::vector<uint32_t> ParamRows(uint32_t method_row);
  uint32_t EnclosingType(uint32_t type_row);  // 0 at top level
  const std::vector<uint32_t>& NestedTypeRows(uint32_t type_row);
  uint32_t FieldOwner(uint32_t field_row);
  uint32_t MethodOwner(uint32_t method_row);
  const std::vector<Token>& InterfaceTokens(uint32_t type_row);
  const std::vector<uint32_t>& GenericParamRows(Token owner);
  const std::vector<Token>& ConstraintTokens(uint32_t generic_param_row);
  std::optional<ClassLayout> Layout(uint32_t type_row);
  // The constructor tokens (MethodDef or MemberRef) of the custom attributes on `parent`.
  const std::vector<Token>& CustomAttributeTokens(Token parent);
  uint32_t FieldRva(uint32_t field_row);  // 0 without one
  // The field's Constant row, its type and value checked; none without one.
  std::optional<ConstantValue> FieldConstant(uint32_t field_row);

  // Signatures.
  MethodSignature DecodeMethodSignature(std::span<const uint8_t> blob, std::string_view what);
  const Type* DecodeFieldSignature(std::span<const uint8_t> blob, std::string_view what);
  std::vector<LocalVariable> DecodeLocals(std::span<const uint8_t> blob);
  std::vector<const Type*> DecodeMethodSpec(std::span<const uint8_t> blob);

  std::unique_ptr<MethodBody> DecodeBody(const MethodDefinition& method);

  template <class T, class... Args>
  const T* Own(Args&&... args) {
    auto object = std::make_unique<T>(this, std::forward<Args>(args)...);
    const T* raw = object.get();
    owned_types_.push_back(std::move(object));
    return raw;
  }

 private:
  void ParseImage();
  std::unique_ptr<MethodBody> DecodeBodyOf(const MethodDefinition& method);
  const Type* DecodeType(ByteReader& r, int depth);
  uint32_t Count(ByteReader& r, std::string_view what);
  MethodSignature DecodeMethodSignature(ByteReader& r, int depth);
  const Type* TypeDefOrRefEncoded(ByteReader& r, int depth);
  void BuildNesting();
  void BuildOwners();
  std::vector<uint32_t> Range(uint32_t table, uint32_t row, int column, uint32_t target,
                              uint32_t pointer_table);

  std::vector<std::unique_ptr<TypeDefinition>> type_defs_;
  std::vector<std::unique_ptr<TypeReference>> type_refs_;
  std::vector<const Type*> type_specs_;
  std::vector<uint8_t> type_spec_busy_;
  std::vector<std::unique_ptr<FieldDefinition>> fields_;
  std::vector<std::unique_ptr<MethodDefinition>> methods_;
  std::vector<std::unique_ptr<MethodReference>> member_ref_methods_;
  std::vector<std::unique_ptr<FieldReference>> member_ref_fields_;
  std::vector<std::unique_ptr<MethodReference>> method_specs_;
  std::vector<std::unique_ptr<GenericParameter>> generic_params_;
  std::vector<std::optional<MethodSignature>> standalone_sigs_;
  std::vector<std::unique_ptr<AssemblyName>> assembly_refs_;
  std::optional<std::vector<const AssemblyName*>> assembly_ref_list_;
  std::unique_ptr<AssemblyName> assembly_;
  bool assembly_done_ = false;
  std::unordered_map<uint32_t, std::unique_ptr<std::u16string>> user_strings_;
  std::vector<std::unique_ptr<Type>> owned_types_;
  std::array<std::unique_ptr<PrimitiveType>, 0x20> primitives_;

  bool nesting_built_ = false;
  std::vector<uint32_t> enclosing_;
  std::vector<std::vector<uint32_t>> nested_;
  std::vector<const TypeDefinition*> top_level_;
  bool owners_built_ = false;
  std::vector<uint32_t> field_owner_, method_owner_;
  std::optional<std::vector<std::vector<Token>>> interfaces_;
  std::optional<std::unordered_map<Token, std::vector<uint32_t>>> generic_param_rows_;
  std::optional<std::vector<std::vector<Token>>> constraints_;
  std::optional<std::vector<uint32_t>> class_layout_;
  std::optional<std::unordered_map<Token, std::vector<Token>>> custom_attributes_;
  std::optional<std::vector<uint32_t>> field_rva_;
  std::optional<std::vector<uint32_t>> field_constant_;
};

}  // namespace cil::internal
