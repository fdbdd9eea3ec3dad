// The metadata root, its streams and heaps, and the physical layout of every table (row sizes
// from the heap-size flags, coded index widths from the row counts). Shared by the module image
// and the Portable PDB, which is a metadata root of its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "modulereader/types.h"

namespace cil::internal {

enum Table : uint8_t {
  kModule = 0x00,
  kTypeRef = 0x01,
  kTypeDef = 0x02,
  kFieldPtr = 0x03,
  kField = 0x04,
  kMethodPtr = 0x05,
  kMethodDef = 0x06,
  kParamPtr = 0x07,
  kParam = 0x08,
  kInterfaceImpl = 0x09,
  kMemberRef = 0x0A,
  kConstant = 0x0B,
  kCustomAttribute = 0x0C,
  kFieldMarshal = 0x0D,
  kDeclSecurity = 0x0E,
  kClassLayout = 0x0F,
  kFieldLayout = 0x10,
  kStandAloneSig = 0x11,
  kEventMap = 0x12,
  kEventPtr = 0x13,
  kEvent = 0x14,
  kPropertyMap = 0x15,
  kPropertyPtr = 0x16,
  kProperty = 0x17,
  kMethodSemantics = 0x18,
  kMethodImpl = 0x19,
  kModuleRef = 0x1A,
  kTypeSpec = 0x1B,
  kImplMap = 0x1C,
  kFieldRva = 0x1D,
  kEncLog = 0x1E,
  kEncMap = 0x1F,
  kAssembly = 0x20,
  kAssemblyProcessor = 0x21,
  kAssemblyOs = 0x22,
  kAssemblyRef = 0x23,
  kAssemblyRefProcessor = 0x24,
  kAssemblyRefOs = 0x25,
  kFile = 0x26,
  kExportedType = 0x27,
  kManifestResource = 0x28,
  kNestedClass = 0x29,
  kGenericParam = 0x2A,
  kMethodSpec = 0x2B,
  kGenericParamConstraint = 0x2C,
  kDocument = 0x30,
  kMethodDebugInformation = 0x31,
  kLocalScope = 0x32,
  kLocalVariable = 0x33,
  kLocalConstant = 0x34,
  kImportScope = 0x35,
  kStateMachineMethod = 0x36,
  kCustomDebugInformation = 0x37,
};
inline constexpr int kTableCount = 0x38;
inline constexpr Token kUserStringTable = 0x70;

enum class Coded : uint8_t {
  kTypeDefOrRef,
  kHasConstant,
  kHasCustomAttribute,
  kHasFieldMarshal,
  kHasDeclSecurity,
  kMemberRefParent,
  kHasSemantics,
  kMethodDefOrRef,
  kMemberForwarded,
  kImplementation,
  kCustomAttributeType,
  kResolutionScope,
  kTypeOrMethodDef,
  kHasCustomDebugInformation,
};

std::string TableName(uint32_t table);

// A parsed metadata root. Construction checks that every stream lies inside the root and that
// every table present fits inside the tables stream, so cell reads of valid rows stay in bounds.
class Metadata {
 public:
  // `external_rows` gives row counts of tables that live in another metadata (a Portable PDB's
  // references into its module); they only size indexes.
  Metadata(std::span<const uint8_t> root, std::string_view context,
           const std::array<uint32_t, kTableCount>* external_rows = nullptr);

  uint32_t Rows(uint32_t table) const { return table < kTableCount ? rows_[table] : 0; }
  bool Uncompressed() const { return uncompressed_; }
  // Column `column` of row `row` (1-based); raises ModuleFormatError for a row out of range.
  uint32_t Cell(uint32_t table, uint32_t row, int column) const;
  // Where that cell lies, as a byte offset from the start of the metadata root.
  size_t CellOffset(uint32_t table, uint32_t row, int column) const;
  // A coded index value as a token; 0 (nil) stays 0. Bad tags and rows out of range fail.
  Token Decode(Coded coded, uint32_t value) const;
  // A simple index into `table`, checked to be 0 or a valid row (`allow_end` allows rows + 1).
  uint32_t CheckedIndex(uint32_t table, uint32_t value, bool allow_end = false) const;

  std::string_view String(uint32_t offset) const;
  std::span<const uint8_t> Blob(uint32_t offset) const;
  std::span<const uint8_t> Guid(uint32_t index) const;  // empty for index 0
  std::span<const uint8_t> UserStringBytes(uint32_t offset) const;
  std::span<const uint8_t> Stream(std::string_view name) const;  // empty when absent

 private:
  struct Column {
    uint8_t offset;
    uint8_t size;
  };
  void Layout();
  int CodedSize(Coded coded) const;

  std::span<const uint8_t> root_;
  std::string context_;
  std::span<const uint8_t> strings_, blob_, guid_, user_strings_, tables_;
  struct NamedStream {
    std::string name;
    std::span<const uint8_t> bytes;
  };
  std::array<NamedStream, 8> streams_{};
  int stream_count_ = 0;
  bool uncompressed_ = false;
  int string_size_ = 2, guid_size_ = 2, blob_size_ = 2;
  std::array<uint32_t, kTableCount> rows_{};
  std::array<uint32_t, kTableCount> external_{};
  std::array<uint32_t, kTableCount> row_size_{};
  std::array<const uint8_t*, kTableCount> table_data_{};
  std::array<std::array<Column, 10>, kTableCount> columns_{};
  std::array<uint8_t, kTableCount> column_count_{};
};

}  // namespace cil::internal
