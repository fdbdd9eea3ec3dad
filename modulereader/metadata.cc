// Metadata root, stream headers, heaps and table layout (ECMA-335 II.24).
#include "modulereader/metadata.h"

#include <cstring>
#include <initializer_list>

#include "modulereader/byte_reader.h"

namespace cil::internal {
namespace {

// Turns a metadata root into direct lookups: the constructor splits it into streams, and Layout
// then works out where each table starts and how wide its columns are. Widths depend on heap sizes
// and on row counts, some of which may belong to another module, so those must be known before the
// layout is computed. Afterwards Cell yields raw numbers, which Decode and CheckedIndex validate
// as row references and the heap accessors resolve to strings, blobs and ids. Results are views
// into the root's bytes, which must stay alive as long as they are used. Malformed input raises
// ModuleFormatError.
struct Col {
  char kind;  // '2' u16, '4' u32, 'S' string, 'G' guid, 'B' blob, 'T' table index, 'C' coded
  uint8_t arg;
};

constexpr Col U2{'2', 0}, U4{'4', 0}, S{'S', 0}, G{'G', 0}, B{'B', 0};
constexpr Col T(Table t) { return {'T', t}; }
constexpr Col C(Coded c) { return {'C', static_cast<uint8_t>(c)}; }

// Columns are listed in stored order, since Layout derives each offset from the widths before it.
struct Schema {
  const char* name;
  std::initializer_list<Col> columns;
};

// The array is indexed by table number, so entries must not be reordered, and the null-named ones
// hold the places of unassigned numbers 0x2D to 0x2F. Returns nullptr for those and for numbers
// past the end.
const Schema* SchemaOf(uint32_t table) {
  static const Schema kSchemas[kTableCount] = {
      {"Module", {U2, S, G, G, G}},
      {"TypeRef", {C(Coded::kResolutionScope), S, S}},
      {"TypeDef", {U4, S, S, C(Coded::kTypeDefOrRef), T(kField), T(kMethodDef)}},
      {"FieldPtr", {T(kField)}},
      {"Field", {U2, S, B}},
      {"MethodPtr", {T(kMethodDef)}},
      {"MethodDef", {U4, U2, U2, S, B, T(kParam)}},
      {"ParamPtr", {T(kParam)}},
      {"Param", {U2, U2, S}},
      {"InterfaceImpl", {T(kTypeDef), C(Coded::kTypeDefOrRef)}},
      {"MemberRef", {C(Coded::kMemberRefParent), S, B}},
      {"Constant", {U2, C(Coded::kHasConstant), B}},
      {"CustomAttribute", {C(Coded::kHasCustomAttribute), C(Coded::kCustomAttributeType), B}},
      {"FieldMarshal", {C(Coded::kHasFieldMarshal), B}},
      {"DeclSecurity", {U2, C(Coded::kHasDeclSecurity), B}},
      {"ClassLayout", {U2, U4, T(kTypeDef)}},
      {"FieldLayout", {U4, T(kField)}},
      {"StandAloneSig", {B}},
      {"EventMap", {T(kTypeDef), T(kEvent)}},
      {"EventPtr", {T(kEvent)}},
      {"Event", {U2, S, C(Coded::kTypeDefOrRef)}},
      {"PropertyMap", {T(kTypeDef), T(kProperty)}},
      {"PropertyPtr", {T(kProperty)}},
      {"Property", {U2, S, B}},
      {"MethodSemantics", {U2, T(kMethodDef), C(Coded::kHasSemantics)}},
      {"MethodImpl", {T(kTypeDef), C(Coded::kMethodDefOrRef), C(Coded::kMethodDefOrRef)}},
      {"ModuleRef", {S}},
      {"TypeSpec", {B}},
      {"ImplMap", {U2, C(Coded::kMemberForwarded), S, T(kModuleRef)}},
      {"FieldRVA", {U4, T(kField)}},
      {"EncLog", {U4, U4}},
      {"EncMap", {U4}},
      {"Assembly", {U4, U2, U2, U2, U2, U4, B, S, S}},
      {"AssemblyProcessor", {U4}},
      {"AssemblyOS", {U4, U4, U4}},
      {"AssemblyRef", {U2, U2, U2, U2, U4, B, S, S, B}},
      {"AssemblyRefProcessor", {U4, T(kAssemblyRef)}},
      {"AssemblyRefOS", {U4, U4, U4, T(kAssemblyRef)}},
      {"File", {U4, S, B}},
      {"ExportedType", {U4, U4, S, S, C(Coded::kImplementation)}},
      {"ManifestResource", {U4, U4, S, C(Coded::kImplementation)}},
      {"NestedClass", {T(kTypeDef), T(kTypeDef)}},
      {"GenericParam", {U2, U2, C(Coded::kTypeOrMethodDef), S}},
      {"MethodSpec", {C(Coded::kMethodDefOrRef), B}},
      {"GenericParamConstraint", {T(kGenericParam), C(Coded::kTypeDefOrRef)}},
      {nullptr, {}},
      {nullptr, {}},
      {nullptr, {}},
      {"Document", {B, G, B, G}},
      {"MethodDebugInformation", {T(kDocument), B}},
      {"LocalScope",
       {T(kMethodDef), T(kImportScope), T(kLocalVariable), T(kLocalConstant), U4, U4}},
      {"LocalVariable", {U2, U2, S}},
      {"LocalConstant", {S, B}},
      {"ImportScope", {T(kImportScope), B}},
      {"StateMachineMethod", {T(kMethodDef), T(kMethodDef)}},
      {"CustomDebugInformation", {C(Coded::kHasCustomDebugInformation), G, B}},
  };
  if (table >= kTableCount || kSchemas[table].name == nullptr) return nullptr;
  return &kSchemas[table];
}

// The low `tag_bits` of a coded index pick a position in `tables`; the remaining bits are the row.
struct CodedInfo {
  int tag_bits;
  std::initializer_list<int> tables;  // -1 marks an unused tag
};

// Entries must stay in the order of the Coded values, which index the array directly. Within an
// entry the order matters as well, because a table's position is its tag.
const CodedInfo& CodedOf(Coded coded) {
  static const CodedInfo kCoded[] = {
      {2, {kTypeDef, kTypeRef, kTypeSpec}},
      {2, {kField, kParam, kProperty}},
      {5, {kMethodDef,        kField,        kTypeRef,
           kTypeDef,          kParam,        kInterfaceImpl,
           kMemberRef,        kModule,       kDeclSecurity,
           kProperty,         kEvent,        kStandAloneSig,
           kModuleRef,        kTypeSpec,     kAssembly,
           kAssemblyRef,      kFile,         kExportedType,
           kManifestResource, kGenericParam, kGenericParamConstraint,
           kMethodSpec}},
      {1, {kField, kParam}},
      {2, {kTypeDef, kMethodDef, kAssembly}},
      {3, {kTypeDef, kTypeRef, kModuleRef, kMethodDef, kTypeSpec}},
      {1, {kEvent, kProperty}},
      {1, {kMethodDef, kMemberRef}},
      {1, {kField, kMethodDef}},
      {2, {kFile, kAssemblyRef, kExportedType}},
      {3, {-1, -1, kMethodDef, kMemberRef, -1}},
      {2, {kModule, kModuleRef, kAssemblyRef, kTypeRef}},
      {1, {kTypeDef, kMethodDef}},
      {5, {kMethodDef,        kField,         kTypeRef,
           kTypeDef,          kParam,         kInterfaceImpl,
           kMemberRef,        kModule,        kDeclSecurity,
           kProperty,         kEvent,         kStandAloneSig,
           kModuleRef,        kTypeSpec,      kAssembly,
           kAssemblyRef,      kFile,          kExportedType,
           kManifestResource, kGenericParam,  kGenericParamConstraint,
           kMethodSpec,       kDocument,      kLocalScope,
           kLocalVariable,    kLocalConstant, kImportScope}},
  };
  return kCoded[static_cast<int>(coded)];
}

}  // namespace

// Accepts numbers without a schema too, because Cell calls it while reporting a bad table number.
std::string TableName(uint32_t table) {
  const Schema* schema = SchemaOf(table);
  return schema ? schema->name : "table 0x" + std::to_string(table);
}

// `external_rows` gives the row counts of tables held in other metadata. When it is passed, the
// counts in a #Pdb stream are not read.
Metadata::Metadata(std::span<const uint8_t> root, std::string_view context,
                   const std::array<uint32_t, kTableCount>* external_rows)
    : root_(root), context_(context) {
  if (external_rows) external_ = *external_rows;
  ByteReader r(root_, context_);
  if (r.U32() != 0x424A5342) Fail("bad metadata signature in " + context_);
  r.Skip(8);  // major, minor, reserved
  uint32_t version_length = r.U32();
  if (version_length > 255) Fail("metadata version string too long in " + context_);
  r.Skip(version_length);
  r.Skip(2);  // flags
  uint16_t count = r.U16();
  // The stream array has a fixed capacity, and this check is what keeps the appends below within
  // it.
  if (count > streams_.size()) Fail("too many metadata streams in " + context_);
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t offset = r.U32();
    uint32_t size = r.U32();
    std::string name;
    for (;;) {
      char c = static_cast<char>(r.U8());
      if (c == 0) break;
      if (name.size() >= 32) Fail("unterminated stream name in " + context_);
      name.push_back(c);
    }
    // Names are null-terminated and padded to a multiple of 4 from the start of the root: "#~"
    // takes 4 bytes and "#Strings" takes 12.
    r.Align4();
    // Subtracting avoids a 32-bit wrap: offset 0xFFFFFFF0 plus size 0x20 would come to 0x10 and
    // seem to fit.
    if (offset > root_.size() || size > root_.size() - offset) {
      Fail("stream " + name + " lies outside the metadata in " + context_);
    }
    auto bytes = root_.subspan(offset, size);
    for (int j = 0; j < stream_count_; ++j) {
      const NamedStream& other = streams_[j];
      if (other.name == name) Fail("stream " + name + " appears twice in " + context_);
      const auto other_start = static_cast<size_t>(other.bytes.data() - root_.data());
      // Tests half-open ranges, so streams may touch: one at 100 to 200 and the next starting at
      // 200 pass. Empty streams cannot overlap.
      if (size != 0 && !other.bytes.empty() && offset < other_start + other.bytes.size() &&
          other_start < size_t{offset} + size) {
        Fail("streams " + other.name + " and " + name + " overlap in " + context_);
      }
    }
    // Streams with unrecognised names are kept as well, so Stream can still find them.
    streams_[stream_count_++] = {name, bytes};
    if (name == "#Strings") {
      strings_ = bytes;
    } else if (name == "#Blob") {
      blob_ = bytes;
    } else if (name == "#GUID") {
      guid_ = bytes;
    } else if (name == "#US") {
      user_strings_ = bytes;
    } else if (name == "#~" || name == "#-") {
      tables_ = bytes;
      uncompressed_ = name == "#-";
    }
  }
  // A stream inside the root header would read the headers as heap contents.
  const size_t headers_end = r.Position();
  // This needs a second pass because the end of the headers is known only once the last one has
  // been read.
  for (int i = 0; i < stream_count_; ++i) {
    const NamedStream& s = streams_[i];
    if (!s.bytes.empty() && static_cast<size_t>(s.bytes.data() - root_.data()) < headers_end) {
      Fail("stream " + s.name + " overlaps the metadata headers in " + context_);
    }
  }
  if (tables_.empty()) Fail("no tables stream in " + context_);
  if (auto pdb = Stream("#Pdb"); !pdb.empty() && external_rows == nullptr) {
    // A Portable PDB indexes its module's tables, whose row counts it carries here.
    ByteReader p(pdb, context_ + " #Pdb stream");
    p.Skip(24);  // id and entry point
    uint64_t referenced = p.U64();
    for (uint32_t t = 0; t < 64; ++t) {
      // A count is stored for each set bit, so it must be consumed even when the table number is
      // beyond kTableCount, or the following counts would be assigned to the wrong tables.
      if ((referenced >> t & 1) == 0) continue;
      uint32_t rows = p.U32();
      if (t < kTableCount) external_[t] = rows;
    }
  }
  // Must come last: column widths use both the tables stream and the external row counts.
  Layout();
}

// An absent stream and an empty one give the same empty result.
std::span<const uint8_t> Metadata::Stream(std::string_view name) const {
  for (int i = 0; i < stream_count_; ++i) {
    if (streams_[i].name == name) return streams_[i].bytes;
  }
  return {};
}

// A coded index takes 2 bytes when the largest table it can name leaves room for the tag. With 2
// tag bits, 16383 rows still fit and 16384 need 4 bytes. A table with no rows here is measured by
// its external count.
int Metadata::CodedSize(Coded coded) const {
  const CodedInfo& info = CodedOf(coded);
  uint32_t max_rows = 0;
  for (int t : info.tables) {
    if (t < 0) continue;
    uint32_t rows = rows_[t] ? rows_[t] : external_[t];
    if (rows > max_rows) max_rows = rows;
  }
  return max_rows < (uint32_t{1} << (16 - info.tag_bits)) ? 2 : 4;
}

// Works in two passes, because a column may index a table with a higher number: TypeDef rows hold
// MethodDef indexes, so all row counts must be read before the first width is chosen.
void Metadata::Layout() {
  ByteReader r(tables_, context_ + " tables stream");
  r.Skip(4);  // reserved
  r.Skip(2);  // version
  uint8_t heap_sizes = r.U8();
  r.Skip(1);
  uint64_t valid = r.U64();
  r.Skip(8);  // sorted
  // Each heap has its own flag bit, which widens indexes into that heap from 2 to 4 bytes.
  string_size_ = heap_sizes & 0x01 ? 4 : 2;
  guid_size_ = heap_sizes & 0x02 ? 4 : 2;
  blob_size_ = heap_sizes & 0x04 ? 4 : 2;
  for (uint32_t t = 0; t < 64; ++t) {
    if ((valid >> t & 1) == 0) continue;
    // An unknown table cannot be skipped: without its row size, the start of the tables after it
    // cannot be computed.
    if (SchemaOf(t) == nullptr) Fail("unknown table 0x" + std::to_string(t) + " in " + context_);
    rows_[t] = r.U32();
    // Tokens keep the row in their low 24 bits, so a larger count would spill into the table
    // number.
    if (rows_[t] > 0xFFFFFF) Fail(TableName(t) + " has too many rows in " + context_);
  }
  // This flag announces one more 4-byte value between the row counts and the first table.
  if (heap_sizes & 0x40) r.Skip(4);
  uint64_t position = r.Position();
  for (uint32_t t = 0; t < kTableCount; ++t) {
    const Schema* schema = SchemaOf(t);
    // Tables without rows still get their column layout, but no data pointer; Cell rejects any row
    // of theirs before the pointer is used.
    if (schema == nullptr) continue;
    uint32_t offset = 0;
    int i = 0;
    for (const Col& col : schema->columns) {
      int size = 0;
      switch (col.kind) {
        case '2':
          size = 2;
          break;
        case '4':
          size = 4;
          break;
        case 'S':
          size = string_size_;
          break;
        case 'G':
          size = guid_size_;
          break;
        case 'B':
          size = blob_size_;
          break;
        case 'T': {
          uint32_t rows = rows_[col.arg] ? rows_[col.arg] : external_[col.arg];
          // A plain index has no tag, so 65535 rows fit in 2 bytes and 65536 need 4.
          size = rows < 0x10000 ? 2 : 4;
          break;
        }
        default:
          size = CodedSize(static_cast<Coded>(col.arg));
          break;
      }
      // Offsets fit in a byte, as the widest schema row is 28 bytes. With 2-byte indexes a
      // MethodDef row has offsets 0, 4, 6, 8, 10 and 12 and a size of 14.
      columns_[t][i++] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(size)};
      offset += size;
    }
    column_count_[t] = static_cast<uint8_t>(i);
    row_size_[t] = offset;
    if (rows_[t] == 0) continue;
    uint64_t bytes = uint64_t{rows_[t]} * offset;
    if (position + bytes > tables_.size()) {
      Fail(TableName(t) + " table (" + std::to_string(rows_[t]) +
           " rows) runs past the end of the tables stream in " + context_);
    }
    table_data_[t] = tables_.data() + position;
    // Tables lie back to back in ascending number, so one wrong row size would misplace the tables
    // after it.
    position += bytes;
  }
}

// Rows count from 1 and columns from 0. The value is returned as stored; whether it is a valid
// index is left to CheckedIndex, Decode or the heap accessors.
uint32_t Metadata::Cell(uint32_t table, uint32_t row, int column) const {
  if (table >= kTableCount || row == 0 || row > rows_[table] || column >= column_count_[table]) {
    Fail("row " + std::to_string(row) + " of " + TableName(table) + " out of range in " + context_);
  }
  const Column& col = columns_[table][column];
  // With 14-byte rows, row 3 and a column at offset 10 lie at 2 * 14 + 10 = 38. Bytes are combined
  // singly because cells need not be aligned.
  const uint8_t* p = table_data_[table] + size_t{row - 1} * row_size_[table] + col.offset;
  if (col.size == 2) return uint32_t{p[0]} | uint32_t{p[1]} << 8;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

size_t Metadata::CellOffset(uint32_t table, uint32_t row, int column) const {
  // Called only for its range check, which must precede the pointer arithmetic below.
  Cell(table, row, column);
  // The result counts from the start of the metadata root, not of the tables stream.
  return static_cast<size_t>(table_data_[table] - root_.data()) +
         size_t{row - 1} * row_size_[table] + columns_[table][column].offset;
}

// Zero passes as the null index. `allow_end` also admits one past the last row, as the end of a
// row range needs: with 5 rows, 6 is then accepted and 7 is not.
uint32_t Metadata::CheckedIndex(uint32_t table, uint32_t value, bool allow_end) const {
  uint32_t rows = rows_[table] ? rows_[table] : external_[table];
  if (value > rows + (allow_end ? 1 : 0)) {
    Fail("index " + std::to_string(value) + " into " + TableName(table) + " (" +
         std::to_string(rows) + " rows) out of range in " + context_);
  }
  return value;
}

// With 2 tag bits and TypeDef, TypeRef, TypeSpec as the tables, value 13 has tag 1 and row 3,
// which gives token 0x01000003.
Token Metadata::Decode(Coded coded, uint32_t value) const {
  const CodedInfo& info = CodedOf(coded);
  uint32_t tag = value & ((1u << info.tag_bits) - 1);
  uint32_t row = value >> info.tag_bits;
  if (tag >= info.tables.size() || info.tables.begin()[tag] < 0) {
    Fail("bad coded index tag " + std::to_string(tag) + " in " + context_);
  }
  uint32_t table = static_cast<uint32_t>(info.tables.begin()[tag]);
  // Row 0 is a null reference and becomes token 0 whatever its tag, but the tag has to be valid
  // all the same.
  if (row == 0) return 0;
  CheckedIndex(table, row);
  return table << 24 | row;
}

std::string_view Metadata::String(uint32_t offset) const {
  // Offset 0 stands for the empty string, so it is accepted even when there is no string heap.
  if (offset == 0 && strings_.empty()) return {};
  if (offset >= strings_.size()) {
    Fail("string offset " + std::to_string(offset) + " out of range in " + context_);
  }
  const char* begin = reinterpret_cast<const char*>(strings_.data()) + offset;
  // The search stops at the end of the heap, so a missing terminator is reported instead of being
  // read past.
  const void* end = std::memchr(begin, 0, strings_.size() - offset);
  if (end == nullptr) Fail("unterminated string at " + std::to_string(offset) + " in " + context_);
  return std::string_view(begin, static_cast<const char*>(end) - begin);
}

// The data follows a compressed length: prefix bytes 80 90 mean 144 bytes. Both prefix and data
// are checked against the end of the heap.
std::span<const uint8_t> Metadata::Blob(uint32_t offset) const {
  if (offset == 0 && blob_.empty()) return {};
  if (offset >= blob_.size()) {
    Fail("blob offset " + std::to_string(offset) + " out of range in " + context_);
  }
  ByteReader r(blob_, "blob heap");
  r.Seek(offset);
  uint32_t length = r.CompressedU32();
  return r.Bytes(length);
}

// The index counts 16-byte entries from 1, not bytes: index 2 gives bytes 16 to 31. Index 0 means
// no id and gives an empty span.
std::span<const uint8_t> Metadata::Guid(uint32_t index) const {
  if (index == 0) return {};
  if (uint64_t{index} * 16 > guid_.size()) {
    Fail("guid index " + std::to_string(index) + " out of range in " + context_);
  }
  return guid_.subspan(size_t{index - 1} * 16, 16);
}

// Returns the entry's raw bytes after the length prefix, without decoding them. Unlike Blob,
// offset 0 fails when the heap is empty.
std::span<const uint8_t> Metadata::UserStringBytes(uint32_t offset) const {
  if (offset >= user_strings_.size()) {
    Fail("user string offset " + std::to_string(offset) + " out of range in " + context_);
  }
  ByteReader r(user_strings_, "user string heap");
  r.Seek(offset);
  uint32_t length = r.CompressedU32();
  return r.Bytes(length);
}

}  // namespace cil::internal
