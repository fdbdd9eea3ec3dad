// Opening a module image (PE/COFF, CLI header, metadata) and the per-token object caches.
#include "modulereader/module.h"

#include <algorithm>

#include "modulereader/module_data.h"

namespace cil {
namespace internal {
namespace {

// Drops leading zeros but keeps zeros after the first nonzero digit, so 0x2000 prints as "0x2000".
// The shift == 0 test forces the last digit out, so 0 prints as "0x0" and not as a bare "0x".
std::string Hex(uint32_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "0x";
  bool started = false;
  for (int shift = 28; shift >= 0; shift -= 4) {
    int digit = (value >> shift) & 0xF;
    if (digit || started || shift == 0) out.push_back(kDigits[digit]), started = true;
  }
  return out;
}

}  // namespace

// Headers are parsed first because each cache below takes its size from a metadata row count. The
// bytes are moved into image, and the spans returned by FromRva and AtRva point into it, so image
// must not be resized or replaced afterwards.
ModuleData::ModuleData(Module* owner_module, std::vector<uint8_t> bytes)
    : owner(owner_module), image(std::move(bytes)) {
  ParseImage();
  const Metadata& md = *metadata;
  // Row 1 is read on the next line, and later by Module::Name without another test.
  if (md.Rows(kModule) == 0) Fail("image has no Module row");
  auto guid = md.Guid(md.Cell(kModule, 1, 2));
  // The copy below fills a 16-byte array, so any other length has to be refused first.
  if (guid.size() != 16) Fail("Module row has no MVID");
  std::copy(guid.begin(), guid.end(), mvid.begin());
  // Metadata rows count from 1, so each cache has one extra slot and is indexed by row number
  // directly: 3 rows give 4 slots, with slot 0 unused. The sizes must stay fixed from here on,
  // because the lookup methods hold a reference to a slot while they construct the object that
  // goes into it.
  type_defs_.resize(md.Rows(kTypeDef) + 1);
  type_refs_.resize(md.Rows(kTypeRef) + 1);
  type_specs_.resize(md.Rows(kTypeSpec) + 1);
  type_spec_busy_.resize(md.Rows(kTypeSpec) + 1);
  fields_.resize(md.Rows(kField) + 1);
  methods_.resize(md.Rows(kMethodDef) + 1);
  // A MemberRef row names either a method or a field, so the table has two caches; the row's
  // signature decides which one may be filled.
  member_ref_methods_.resize(md.Rows(kMemberRef) + 1);
  member_ref_fields_.resize(md.Rows(kMemberRef) + 1);
  method_specs_.resize(md.Rows(kMethodSpec) + 1);
  generic_params_.resize(md.Rows(kGenericParam) + 1);
  standalone_sigs_.resize(md.Rows(kStandAloneSig) + 1);
  assembly_refs_.resize(md.Rows(kAssemblyRef) + 1);
}

// Follows the chain from DOS header to PE header, section table, CLI header and metadata. The
// section list must be complete and checked before the first AtRva call, since RVAs are mapped
// through it.
void ModuleData::ParseImage() {
  ByteReader r(image, "PE image");
  if (r.U16() != 0x5A4D) Fail("not a PE image: no MZ signature");
  // The DOS header stores the file offset of the PE signature at this position.
  r.Seek(0x3C);
  uint32_t pe_offset = r.U32();
  r.Seek(pe_offset);
  if (r.U32() != 0x00004550) Fail("not a PE image: no PE signature at byte " + Hex(pe_offset));
  r.Skip(2);  // machine
  uint16_t section_count = r.U16();
  // Steps over the timestamp, symbol table pointer and symbol count, 4 bytes each.
  r.Skip(12);
  uint16_t optional_size = r.U16();
  r.Skip(2);
  // Later seeks are relative to this position, so they do not depend on how much of the optional
  // header has been read in between.
  size_t optional_start = r.Position();
  uint16_t magic = r.U16();
  if (magic != 0x10B && magic != 0x20B) Fail("unknown optional header magic " + Hex(magic));
  bool pe64 = magic == 0x20B;
  // PE32+ has wider fields, which moves the directory count from offset 92 to 108; the directories
  // follow 4 bytes later, at 96 or 112.
  r.Seek(optional_start + (pe64 ? 108 : 92));
  uint32_t directory_count = r.U32();
  // The CLI header is directory 14, so at least 15 entries must be present.
  if (directory_count < 15) Fail("PE image has no CLI header directory");
  // Keeps the 15 entries of 8 bytes inside the declared header: PE32 needs 96 + 120 = 216 bytes,
  // PE32+ needs 112 + 120 = 232.
  if (optional_size < (pe64 ? 112 : 96) + 15 * 8) Fail("optional header too small");
  r.Seek(optional_start + (pe64 ? 112 : 96));
  std::array<std::array<uint32_t, 2>, 15> directories;
  // Each entry is an RVA followed by a size. Elements of a braced list are evaluated left to
  // right, which keeps the two reads in file order.
  for (auto& d : directories) d = {r.U32(), r.U32()};
  debug_directory = directories[6];
  // The section table starts where the optional header's declared size ends, not where the
  // directory reads stopped.
  r.Seek(optional_start + optional_size);
  if (section_count == 0 || section_count > 96) {
    Fail("bad section count " + std::to_string(section_count));
  }
  for (uint16_t i = 0; i < section_count; ++i) {
    // A section header is 40 bytes: the 8-byte name skipped here, the four values read below, and
    // 16 bytes of relocation, line number and flag fields.
    r.Skip(8);
    Section s;
    s.virtual_size = r.U32();
    s.virtual_address = r.U32();
    s.raw_size = r.U32();
    s.raw_offset = r.U32();
    r.Skip(16);
    sections.push_back(s);
  }
  // Raw data lies after the headers and inside the file, and no two sections share bytes or
  // addresses: otherwise an RVA could read the headers (a raw pointer of 0) or another section.
  const size_t headers_end = r.Position();
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    // A section without file bytes has nothing to map, and FromRva can never match it, so its
    // bounds and overlaps do not matter.
    if (s.raw_size == 0) continue;
    // The sum is taken in 64 bits because it could wrap in 32: 0xFFFFFF00 + 0x200 would become
    // 0x100 and pass the test.
    if (s.raw_offset < headers_end || uint64_t{s.raw_offset} + s.raw_size > image.size()) {
      Fail("section " + std::to_string(i) + " raw data at " + Hex(s.raw_offset) +
           " lies outside the file's section area");
    }
    // Comparing with earlier sections only is enough to test each pair once.
    for (size_t j = 0; j < i; ++j) {
      const Section& o = sections[j];
      if (o.raw_size == 0) continue;
      // Half-open ranges overlap when each starts before the other ends, so raw data at
      // 0x200-0x400 and 0x400-0x600 may touch.
      const bool raw_overlap = s.raw_offset < uint64_t{o.raw_offset} + o.raw_size &&
                               o.raw_offset < uint64_t{s.raw_offset} + s.raw_size;
      // The larger of the two sizes counts, since FromRva maps raw_size bytes even where
      // virtual_size is smaller.
      const bool virtual_overlap =
          s.virtual_address < uint64_t{o.virtual_address} + std::max(o.raw_size, o.virtual_size) &&
          o.virtual_address < uint64_t{s.virtual_address} + std::max(s.raw_size, s.virtual_size);
      if (raw_overlap || virtual_overlap) {
        Fail("sections " + std::to_string(j) + " and " + std::to_string(i) + " overlap");
      }
    }
  }
  auto cli = AtRva(directories[14][0], 72, "CLI header");
  ByteReader c(cli, "CLI header");
  // Skips the header's own size and the runtime version; the flags are skipped after the metadata
  // location.
  c.Skip(8);
  uint32_t metadata_rva = c.U32();
  uint32_t metadata_size = c.U32();
  c.Skip(4);
  // Stored as read: the token is neither resolved nor checked here.
  entry_point = c.U32();
  metadata =
      std::make_unique<Metadata>(AtRva(metadata_rva, metadata_size, "metadata"), "module metadata");
}

// Returns everything from the RVA to the end of its section's raw data, for callers that do not
// know the length yet. With a section at RVA 0x2000, raw offset 0x200 and raw size 0x600, RVA
// 0x2050 gives delta 0x50, file offset 0x250 and 0x5B0 bytes. An address past the raw data fails
// even if virtual_size covers it.
std::span<const uint8_t> ModuleData::FromRva(uint32_t rva, std::string_view what) const {
  for (const Section& s : sections) {
    // Has to come before the subtraction, which is unsigned and would wrap for a lower address.
    if (rva < s.virtual_address) continue;
    uint32_t delta = rva - s.virtual_address;
    if (delta >= s.raw_size) continue;
    uint64_t start = uint64_t{s.raw_offset} + delta;
    uint64_t end = std::min<uint64_t>(uint64_t{s.raw_offset} + s.raw_size, image.size());
    if (start >= end) break;
    return std::span<const uint8_t>(image).subspan(start, end - start);
  }
  Fail(std::string(what) + " at RVA " + Hex(rva) + " lies outside every section");
}

// Narrows the result of FromRva to exactly size bytes. A range may end at the section's last raw
// byte but cannot continue into the next section.
std::span<const uint8_t> ModuleData::AtRva(uint32_t rva, uint32_t size,
                                           std::string_view what) const {
  auto bytes = FromRva(rva, what);
  if (size > bytes.size()) {
    Fail(std::string(what) + " at RVA " + Hex(rva) + " (" + std::to_string(size) +
         " bytes) runs past its section");
  }
  return bytes.first(size);
}

// Creates the object on first request and returns the same pointer afterwards, so pointers can be
// compared for identity. ModuleData keeps ownership. The row is checked before it indexes the
// cache, and nil is refused separately because slot 0 exists. TypeRef, Field, Method and
// GenericParam take the same steps on their own caches.
const TypeDefinition* ModuleData::TypeDef(uint32_t row) {
  metadata->CheckedIndex(kTypeDef, row);
  if (row == 0) Fail("nil TypeDef reference");
  auto& slot = type_defs_[row];
  if (!slot) slot = std::make_unique<TypeDefinition>(this, row);
  return slot.get();
}

const TypeReference* ModuleData::TypeRef(uint32_t row) {
  metadata->CheckedIndex(kTypeRef, row);
  if (row == 0) Fail("nil TypeRef reference");
  auto& slot = type_refs_[row];
  if (!slot) slot = std::make_unique<TypeReference>(this, row);
  return slot.get();
}

// Unlike TypeDef, this decodes a signature blob, which can itself refer to further TypeSpec rows.
// The depth is handed on plus one, so nesting is counted across those references instead of
// restarting at each row.
const Type* ModuleData::TypeSpec(uint32_t row, int depth) {
  metadata->CheckedIndex(kTypeSpec, row);
  if (row == 0) Fail("nil TypeSpec reference");
  if (type_specs_[row]) return type_specs_[row];
  // If decoding row 5 leads back to row 5, the flag is still set and the request fails instead of
  // recursing without end. The cache test comes first, so a finished row never gets here.
  if (type_spec_busy_[row]) Fail("TypeSpec row " + std::to_string(row) + " refers to itself");
  type_spec_busy_[row] = 1;
  // The destructor also runs when DecodeType throws. Without it, a later request for a row that
  // failed would be reported as a self-reference.
  struct Clear {
    uint8_t& flag;
    ~Clear() { flag = 0; }
  } clear{type_spec_busy_[row]};
  ByteReader r(metadata->Blob(metadata->Cell(kTypeSpec, row, 0)),
               "TypeSpec " + std::to_string(row));
  type_specs_[row] = DecodeType(r, depth + 1);
  return type_specs_[row];
}

const FieldDefinition* ModuleData::Field(uint32_t row) {
  metadata->CheckedIndex(kField, row);
  if (row == 0) Fail("nil Field reference");
  auto& slot = fields_[row];
  if (!slot) slot = std::make_unique<FieldDefinition>(this, row);
  return slot.get();
}

const MethodDefinition* ModuleData::Method(uint32_t row) {
  metadata->CheckedIndex(kMethodDef, row);
  if (row == 0) Fail("nil MethodDef reference");
  auto& slot = methods_[row];
  if (!slot) slot = std::make_unique<MethodDefinition>(this, row);
  return slot.get();
}

const GenericParameter* ModuleData::GenericParam(uint32_t row) {
  metadata->CheckedIndex(kGenericParam, row);
  if (row == 0) Fail("nil GenericParam reference");
  auto& slot = generic_params_[row];
  if (!slot) slot = std::make_unique<GenericParameter>(this, row);
  return slot.get();
}

// A nil reference comes back as nullptr, whether the token is 0 or has a type table with row 0,
// such as 0x01000000. Callers must handle that; Module::ResolveType turns it into an error. Tokens
// of other tables fail even when their row is 0.
const Type* ModuleData::TypeFromToken(Token token) {
  if (token == 0) return nullptr;  // a nil coded index
  uint32_t row = TokenRow(token);
  switch (TokenTable(token)) {
    case kTypeDef:
      return row ? TypeDef(row) : nullptr;
    case kTypeRef:
      return row ? TypeRef(row) : nullptr;
    case kTypeSpec:
      return row ? TypeSpec(row) : nullptr;
    default:
      Fail("token " + Hex(token) + " does not name a type");
  }
}

namespace {

// The low four bits of a signature's first byte give its kind, and 6 marks a field. A first byte
// of 0x20, an instance method, masks to 0. An empty blob counts as not a field and so takes the
// method path.
bool IsFieldSignature(std::span<const uint8_t> blob) {
  return !blob.empty() && (blob[0] & 0x0F) == 0x06;
}

}  // namespace

// Never returns nullptr, unlike TypeFromToken: Method refuses row 0 itself, and the other tables
// break out to the failure at the end.
const MethodReference* ModuleData::MethodFromToken(Token token) {
  uint32_t row = TokenRow(token);
  switch (TokenTable(token)) {
    case kMethodDef:
      return Method(row);
    case kMemberRef: {
      metadata->CheckedIndex(kMemberRef, row);
      if (row == 0) break;
      auto& slot = member_ref_methods_[row];
      if (!slot) {
        // Tested only while the slot is empty, because a filled slot has already passed.
        if (IsFieldSignature(metadata->Blob(metadata->Cell(kMemberRef, row, 2)))) {
          Fail("member reference " + Hex(token) + " names a field where a method is expected");
        }
        slot = std::make_unique<MethodMemberRef>(this, row);
      }
      return slot.get();
    }
    case kMethodSpec: {
      metadata->CheckedIndex(kMethodSpec, row);
      if (row == 0) break;
      auto& slot = method_specs_[row];
      if (!slot) slot = std::make_unique<GenericInstanceMethod>(this, row);
      return slot.get();
    }
    default:
      break;
  }
  Fail("token " + Hex(token) + " does not name a method");
}

// Applies the signature test of MethodFromToken in reverse, so a given MemberRef row can fill only
// one of its two caches.
const FieldReference* ModuleData::FieldFromToken(Token token) {
  uint32_t row = TokenRow(token);
  switch (TokenTable(token)) {
    case kField:
      return Field(row);
    case kMemberRef: {
      metadata->CheckedIndex(kMemberRef, row);
      if (row == 0) break;
      auto& slot = member_ref_fields_[row];
      if (!slot) {
        if (!IsFieldSignature(metadata->Blob(metadata->Cell(kMemberRef, row, 2)))) {
          Fail("member reference " + Hex(token) + " names a method where a field is expected");
        }
        slot = std::make_unique<FieldMemberRef>(this, row);
      }
      return slot.get();
    }
    default:
      break;
  }
  Fail("token " + Hex(token) + " does not name a field");
}

// Strings are cached by heap offset, not by row. Each text is a separate allocation, so the
// returned reference does not depend on where the cache keeps its slots. If reading the bytes
// fails, the slot stays empty and the next call tries again.
const std::u16string& ModuleData::UserString(uint32_t offset) {
  auto& slot = user_strings_[offset];
  if (!slot) {
    auto bytes = metadata->UserStringBytes(offset);
    // Each pair of bytes is one little-endian UTF-16 unit: 0x41 0x00 becomes u'A'. The division
    // leaves out an odd last byte, which keeps index 2 * i + 1 in range.
    auto text = std::make_unique<std::u16string>(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text->size(); ++i) {
      (*text)[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    slot = std::move(text);
  }
  return *slot;
}

// The table mixes call-site signatures with local variable signatures, which start with 0x07.
// Those are refused before decoding, because they do not have the layout of a method signature.
const MethodSignature& ModuleData::StandAloneMethodSignature(uint32_t row) {
  metadata->CheckedIndex(kStandAloneSig, row);
  if (row == 0) Fail("nil StandAloneSig reference");
  auto& slot = standalone_sigs_[row];
  if (!slot) {
    auto blob = metadata->Blob(metadata->Cell(kStandAloneSig, row, 0));
    if (!blob.empty() && blob[0] == 0x07) {
      Fail("StandAloneSig " + std::to_string(row) + " is a local signature, not a call site");
    }
    slot = DecodeMethodSignature(blob, "StandAloneSig " + std::to_string(row));
  }
  return *slot;
}

// Columns 0 to 3 hold the four version parts, then come flags, public key or token, name and
// culture.
const AssemblyName* ModuleData::AssemblyRef(uint32_t row) {
  metadata->CheckedIndex(kAssemblyRef, row);
  if (row == 0) Fail("nil AssemblyRef reference");
  auto& slot = assembly_refs_[row];
  if (!slot) {
    const Metadata& md = *metadata;
    AssemblyVersion v{static_cast<uint16_t>(md.Cell(kAssemblyRef, row, 0)),
                      static_cast<uint16_t>(md.Cell(kAssemblyRef, row, 1)),
                      static_cast<uint16_t>(md.Cell(kAssemblyRef, row, 2)),
                      static_cast<uint16_t>(md.Cell(kAssemblyRef, row, 3))};
    // 0x23 is the AssemblyRef table number, so row 2 gets the token 0x23000002.
    slot = std::make_unique<AssemblyName>(
        0x23000000 | row, md.String(md.Cell(kAssemblyRef, row, 6)),
        md.String(md.Cell(kAssemblyRef, row, 7)), v, md.Cell(kAssemblyRef, row, 4),
        md.Blob(md.Cell(kAssemblyRef, row, 5)));
  }
  return slot.get();
}

// Returns nullptr when the image has no Assembly row. The separate flag is needed because an empty
// assembly_ alone could not tell "none present" from "not looked up yet".
const AssemblyName* ModuleData::Assembly() {
  if (!assembly_done_) {
    assembly_done_ = true;
    const Metadata& md = *metadata;
    if (md.Rows(kAssembly) > 0) {
      // Columns sit one higher than in AssemblyRef because column 0 holds the hash algorithm: the
      // name is column 7 here and 6 there.
      AssemblyVersion v{static_cast<uint16_t>(md.Cell(kAssembly, 1, 1)),
                        static_cast<uint16_t>(md.Cell(kAssembly, 1, 2)),
                        static_cast<uint16_t>(md.Cell(kAssembly, 1, 3)),
                        static_cast<uint16_t>(md.Cell(kAssembly, 1, 4))};
      assembly_ = std::make_unique<AssemblyName>(
          0x20000001, md.String(md.Cell(kAssembly, 1, 7)), md.String(md.Cell(kAssembly, 1, 8)), v,
          md.Cell(kAssembly, 1, 5), md.Blob(md.Cell(kAssembly, 1, 6)));
    }
  }
  return assembly_.get();
}

// The pointers are borrowed from the AssemblyRef cache. The list is stored only once complete, so
// a bad row leaves nothing partial behind.
const std::vector<const AssemblyName*>& ModuleData::AssemblyRefList() {
  if (!assembly_ref_list_) {
    std::vector<const AssemblyName*> list;
    for (uint32_t i = 1; i <= metadata->Rows(kAssemblyRef); ++i) list.push_back(AssemblyRef(i));
    assembly_ref_list_ = std::move(list);
  }
  return *assembly_ref_list_;
}

// One object per element type and module, so two uses of the same primitive have equal pointers.
const PrimitiveType* ModuleData::Primitive(ElementType element) {
  auto& slot = primitives_[static_cast<uint8_t>(element)];
  if (!slot) slot = std::make_unique<PrimitiveType>(this, element);
  return slot.get();
}

// Expands a list column into target row numbers. A row stores only where its run starts; the run
// ends where the next row's begins, or at the table's end for the last row. With starts 1, 4, 4
// and 6 targets, the rows own 1-3, nothing, and 4-6.
std::vector<uint32_t> ModuleData::Range(uint32_t table, uint32_t row, int column, uint32_t target,
                                        uint32_t pointer_table) {
  const Metadata& md = *metadata;
  // When the pointer table has rows, runs index that table, and each of its entries names the real
  // target row.
  bool indirect = md.Rows(pointer_table) > 0;
  uint32_t limit = indirect ? md.Rows(pointer_table) : md.Rows(target);
  uint32_t start = md.Cell(table, row, column);
  uint32_t end = row < md.Rows(table) ? md.Cell(table, row + 1, column) : limit + 1;
  // A start of limit + 1 is valid and means an empty list at the end. The end < start test also
  // protects the unsigned subtraction in reserve, which would wrap to a huge count.
  if (start == 0 || start > limit + 1 || end > limit + 1 || end < start) {
    Fail(TableName(table) + " row " + std::to_string(row) + " has a bad " + TableName(target) +
         " list (" + std::to_string(start) + " to " + std::to_string(end) + ")");
  }
  std::vector<uint32_t> rows;
  rows.reserve(end - start);
  for (uint32_t i = start; i < end; ++i) {
    uint32_t actual = indirect ? md.Cell(pointer_table, i, 0) : i;
    // Only an indirect entry can fail here, since the bounds test above already limits direct
    // indexes to existing rows.
    if (actual == 0 || actual > md.Rows(target)) {
      Fail("bad " + TableName(pointer_table) + " entry " + std::to_string(i));
    }
    rows.push_back(actual);
  }
  return rows;
}

std::vector<uint32_t> ModuleData::FieldRows(uint32_t type_row) {
  return Range(kTypeDef, type_row, 4, kField, kFieldPtr);
}
std::vector<uint32_t> ModuleData::MethodRows(uint32_t type_row) {
  return Range(kTypeDef, type_row, 5, kMethodDef, kMethodPtr);
}
std::vector<uint32_t> ModuleData::ParamRows(uint32_t method_row) {
  return Range(kMethodDef, method_row, 5, kParam, kParamPtr);
}

// Turns the NestedClass table into both directions of the relation, plus the list of top-level
// types. TopLevelTypes, EnclosingType and NestedTypeRows each call it before touching the results.
void ModuleData::BuildNesting() {
  if (nesting_built_) return;
  const Metadata& md = *metadata;
  uint32_t types = md.Rows(kTypeDef);
  // A 0 in enclosing_ means top-level, which works because no type has row 0.
  enclosing_.assign(types + 1, 0);
  nested_.assign(types + 1, {});
  for (uint32_t i = 1; i <= md.Rows(kNestedClass); ++i) {
    uint32_t inner = md.CheckedIndex(kTypeDef, md.Cell(kNestedClass, i, 0));
    uint32_t outer = md.CheckedIndex(kTypeDef, md.Cell(kNestedClass, i, 1));
    if (inner == 0 || outer == 0) Fail("NestedClass row " + std::to_string(i) + " is nil");
    // A repeated row with the same pair is accepted; two different outer types are not.
    if (enclosing_[inner] != 0 && enclosing_[inner] != outer) {
      Fail("TypeDef " + std::to_string(inner) + " is nested in two types");
    }
    // Must run before the assignment below, since a 0 here is what shows that inner has not been
    // listed yet. A repeated row therefore does not add it twice.
    if (enclosing_[inner] == 0) nested_[outer].push_back(inner);
    enclosing_[inner] = outer;
  }
  // Every chain of enclosing types must end at a top-level type.
  std::vector<uint8_t> state(types + 1, 0);  // 0 unvisited, 1 on the current walk, 2 done
  // Follows the enclosing types outward until it leaves the chain or meets a type already seen. If
  // 1 is nested in 2 and 2 in 1, the walk from 1 marks both and returns to 1 in state 1, which is
  // a cycle. Meeting state 2 means the rest of the chain was already proved to end, so no type is
  // marked twice.
  for (uint32_t t = 1; t <= types; ++t) {
    uint32_t walk = t;
    while (walk != 0 && state[walk] == 0) {
      state[walk] = 1;
      walk = enclosing_[walk];
    }
    if (walk != 0 && state[walk] == 1) {
      Fail("cyclic NestedClass rows around TypeDef " + std::to_string(walk));
    }
    // Marks the finished walk as done; otherwise a later walk joining this chain would find state
    // 1 and report a false cycle.
    for (walk = t; walk != 0 && state[walk] == 1; walk = enclosing_[walk]) state[walk] = 2;
  }
  // Going by ascending row gives the module order that Module::Types promises.
  for (uint32_t t = 1; t <= types; ++t) {
    if (enclosing_[t] == 0) top_level_.push_back(TypeDef(t));
  }
  nesting_built_ = true;
}

const std::vector<const TypeDefinition*>& ModuleData::TopLevelTypes() {
  BuildNesting();
  return top_level_;
}

// Returns 0 for a top-level type. type_row must be an existing TypeDef row, as it indexes the
// vector directly.
uint32_t ModuleData::EnclosingType(uint32_t type_row) {
  BuildNesting();
  return enclosing_[type_row];
}

const std::vector<uint32_t>& ModuleData::NestedTypeRows(uint32_t type_row) {
  BuildNesting();
  return nested_[type_row];
}

// Inverts the member lists of all types: if type 2 lists methods 4 to 6, then method_owner_[4] to
// method_owner_[6] become 2. Members that no type lists keep 0. The flag is set last, so a bad
// list makes the next call start over from cleared vectors.
void ModuleData::BuildOwners() {
  if (owners_built_) return;
  const Metadata& md = *metadata;
  field_owner_.assign(md.Rows(kField) + 1, 0);
  method_owner_.assign(md.Rows(kMethodDef) + 1, 0);
  for (uint32_t t = 1; t <= md.Rows(kTypeDef); ++t) {
    for (uint32_t f : FieldRows(t)) field_owner_[f] = t;
    for (uint32_t m : MethodRows(t)) method_owner_[m] = t;
  }
  owners_built_ = true;
}

// A field without an owner raises an error only when it is asked for; building the index accepts
// it.
uint32_t ModuleData::FieldOwner(uint32_t field_row) {
  BuildOwners();
  uint32_t owner_row = field_owner_[field_row];
  if (owner_row == 0) Fail("Field " + std::to_string(field_row) + " belongs to no type");
  return owner_row;
}

uint32_t ModuleData::MethodOwner(uint32_t method_row) {
  BuildOwners();
  uint32_t owner_row = method_owner_[method_row];
  if (owner_row == 0) Fail("MethodDef " + std::to_string(method_row) + " belongs to no type");
  return owner_row;
}

// Groups the whole table by class in one pass, keeping row order within each class. A bad row
// fails the call whichever type was asked for, and since the lists are stored only when complete,
// later calls fail too instead of seeing part of them.
const std::vector<Token>& ModuleData::InterfaceTokens(uint32_t type_row) {
  if (!interfaces_) {
    const Metadata& md = *metadata;
    std::vector<std::vector<Token>> lists(md.Rows(kTypeDef) + 1);
    for (uint32_t i = 1; i <= md.Rows(kInterfaceImpl); ++i) {
      uint32_t cls = md.CheckedIndex(kTypeDef, md.Cell(kInterfaceImpl, i, 0));
      Token iface = md.Decode(Coded::kTypeDefOrRef, md.Cell(kInterfaceImpl, i, 1));
      if (cls == 0 || iface == 0) Fail("InterfaceImpl row " + std::to_string(i) + " is nil");
      lists[cls].push_back(iface);
    }
    interfaces_ = std::move(lists);
  }
  return (*interfaces_)[type_row];
}

// Keyed by token, not row, because owners come from two tables: TypeDef row 3 and MethodDef row 3
// are different owners.
const std::vector<uint32_t>& ModuleData::GenericParamRows(Token owner_token) {
  if (!generic_param_rows_) {
    const Metadata& md = *metadata;
    std::unordered_map<Token, std::vector<uint32_t>> map;
    for (uint32_t i = 1; i <= md.Rows(kGenericParam); ++i) {
      Token o = md.Decode(Coded::kTypeOrMethodDef, md.Cell(kGenericParam, i, 2));
      if (o == 0) Fail("GenericParam row " + std::to_string(i) + " has no owner");
      map[o].push_back(i);
    }
    for (auto& [o, rows] : map) {
      // Column 0 is the parameter's number, so the result follows declaration order whatever the
      // table order: if rows 7 and 8 carry numbers 1 and 0, they come back as 8, 7.
      std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
        return md.Cell(kGenericParam, a, 0) < md.Cell(kGenericParam, b, 0);
      });
    }
    generic_param_rows_ = std::move(map);
  }
  // The method returns a reference, so owners without parameters share this empty vector. Looking
  // up with find avoids adding an entry for them.
  static const std::vector<uint32_t> kNone;
  auto it = generic_param_rows_->find(owner_token);
  return it == generic_param_rows_->end() ? kNone : it->second;
}

// Indexed by GenericParam row and built like InterfaceTokens; a parameter without constraints gets
// an empty list.
const std::vector<Token>& ModuleData::ConstraintTokens(uint32_t generic_param_row) {
  if (!constraints_) {
    const Metadata& md = *metadata;
    std::vector<std::vector<Token>> lists(md.Rows(kGenericParam) + 1);
    for (uint32_t i = 1; i <= md.Rows(kGenericParamConstraint); ++i) {
      uint32_t p = md.CheckedIndex(kGenericParam, md.Cell(kGenericParamConstraint, i, 0));
      Token c = md.Decode(Coded::kTypeDefOrRef, md.Cell(kGenericParamConstraint, i, 1));
      if (p == 0 || c == 0) Fail("GenericParamConstraint row " + std::to_string(i) + " is nil");
      lists[p].push_back(c);
    }
    constraints_ = std::move(lists);
  }
  return (*constraints_)[generic_param_row];
}

// The cache maps a type to its ClassLayout row, with 0 for none, and the packing and class size
// are read from that row on each call. A type without a row gives nullopt, which differs from a
// row holding zeros.
std::optional<ClassLayout> ModuleData::Layout(uint32_t type_row) {
  const Metadata& md = *metadata;
  if (!class_layout_) {
    std::vector<uint32_t> rows(md.Rows(kTypeDef) + 1, 0);
    for (uint32_t i = 1; i <= md.Rows(kClassLayout); ++i) {
      uint32_t parent = md.CheckedIndex(kTypeDef, md.Cell(kClassLayout, i, 2));
      if (parent == 0) Fail("ClassLayout row " + std::to_string(i) + " is nil");
      rows[parent] = i;
    }
    class_layout_ = std::move(rows);
  }
  uint32_t row = (*class_layout_)[type_row];
  if (row == 0) return std::nullopt;
  return ClassLayout{static_cast<uint16_t>(md.Cell(kClassLayout, row, 0)),
                     md.Cell(kClassLayout, row, 1)};
}

// Keeps only the constructor token of each attribute, in table order; the argument blob is not
// read here. Parents come from many tables, hence a map keyed by token.
const std::vector<Token>& ModuleData::CustomAttributeTokens(Token parent) {
  if (!custom_attributes_) {
    const Metadata& md = *metadata;
    std::unordered_map<Token, std::vector<Token>> map;
    for (uint32_t i = 1; i <= md.Rows(kCustomAttribute); ++i) {
      Token owner = md.Decode(Coded::kHasCustomAttribute, md.Cell(kCustomAttribute, i, 0));
      Token constructor = md.Decode(Coded::kCustomAttributeType, md.Cell(kCustomAttribute, i, 1));
      if (owner == 0 || constructor == 0)
        Fail("CustomAttribute row " + std::to_string(i) + " is nil");
      map[owner].push_back(constructor);
    }
    custom_attributes_ = std::move(map);
  }
  static const std::vector<Token> kNone;
  auto it = custom_attributes_->find(parent);
  return it == custom_attributes_->end() ? kNone : it->second;
}

// Returns 0 for a field without a FieldRVA row. The address is handed back unmapped, so turning it
// into bytes is left to the caller.
uint32_t ModuleData::FieldRva(uint32_t field_row) {
  const Metadata& md = *metadata;
  if (!field_rva_) {
    std::vector<uint32_t> rvas(md.Rows(kField) + 1, 0);
    for (uint32_t i = 1; i <= md.Rows(kFieldRva); ++i) {
      uint32_t field = md.CheckedIndex(kField, md.Cell(kFieldRva, i, 1));
      if (field == 0) Fail("FieldRVA row " + std::to_string(i) + " is nil");
      rvas[field] = md.Cell(kFieldRva, i, 0);
    }
    field_rva_ = std::move(rvas);
  }
  return (*field_rva_)[field_row];
}

// Finds the field's Constant row through a cached index, then checks that the blob's length fits
// the declared type, so users of the value can rely on that length.
std::optional<ConstantValue> ModuleData::FieldConstant(uint32_t field_row) {
  const Metadata& md = *metadata;
  if (!field_constant_) {
    std::vector<uint32_t> rows(md.Rows(kField) + 1, 0);
    for (uint32_t i = 1; i <= md.Rows(kConstant); ++i) {
      Token parent = md.Decode(Coded::kHasConstant, md.Cell(kConstant, i, 1));
      if (parent == 0) Fail("Constant row " + std::to_string(i) + " has no parent");
      // Parameters and properties can own constants too. The token's top byte is its table, so
      // 0x04000007 is Field row 7 and other parents are passed over.
      if (parent >> 24 != kField) continue;
      uint32_t field = parent & 0x00FFFFFF;
      if (rows[field] != 0) Fail("Field " + std::to_string(field) + " has two constants");
      rows[field] = i;
    }
    field_constant_ = std::move(rows);
  }
  uint32_t row = (*field_constant_)[field_row];
  if (row == 0) return std::nullopt;
  ConstantValue value;
  // Only the low byte is the element type; the column's other byte is padding.
  value.type = static_cast<ElementType>(md.Cell(kConstant, row, 0) & 0xFF);
  value.bytes = md.Blob(md.Cell(kConstant, row, 2));
  size_t size = 0;
  switch (value.type) {
    case ElementType::kBoolean:
    case ElementType::kI1:
    case ElementType::kU1:
      size = 1;
      break;
    case ElementType::kChar:
    case ElementType::kI2:
    case ElementType::kU2:
      size = 2;
      break;
    case ElementType::kI4:
    case ElementType::kU4:
    case ElementType::kR4:
    // This type stands for a null reference, stored as four zero bytes; the content is checked
    // after the length.
    case ElementType::kClass:
      size = 4;
      break;
    case ElementType::kI8:
    case ElementType::kU8:
    case ElementType::kR8:
      size = 8;
      break;
    case ElementType::kString:
      // Rounding down to an even count makes an odd length fail the comparison below: 5 bytes give
      // 4, while 6 give 6. An empty string passes with 0.
      size = value.bytes.size() & ~size_t{1};
      break;
    default:
      Fail("Constant row " + std::to_string(row) + " has the unknown type " +
           std::to_string(static_cast<int>(value.type)));
  }
  if (value.bytes.size() != size) {
    Fail("Constant row " + std::to_string(row) + " holds " + std::to_string(value.bytes.size()) +
         " bytes for its type");
  }
  // Relies on the length check above, which guarantees the four bytes read here.
  if (value.type == ElementType::kClass &&
      (value.bytes[0] | value.bytes[1] | value.bytes[2] | value.bytes[3]) != 0) {
    Fail("Constant row " + std::to_string(row) + " holds a reference other than null");
  }
  return value;
}

}  // namespace internal

// ModuleData receives a pointer back to this Module. It stays valid because Read creates the
// Module on the heap and copying is deleted.
Module::Module(std::vector<uint8_t> image)
    : data_(std::make_unique<internal::ModuleData>(this, std::move(image))) {}

// Defined here because destroying the unique_ptr needs the complete ModuleData type.
Module::~Module() = default;

// Uses new because the constructor is private, which std::make_unique cannot call.
std::unique_ptr<Module> Module::Read(std::vector<uint8_t> image) {
  return std::unique_ptr<Module>(new Module(std::move(image)));
}

// Copies the bytes, so the caller's buffer need not outlive the call.
std::unique_ptr<Module> Module::Read(std::span<const uint8_t> image) {
  return Read(std::vector<uint8_t>(image.begin(), image.end()));
}

std::string_view Module::Name() const {
  return data_->metadata->String(data_->metadata->Cell(internal::kModule, 1, 1));
}

const std::array<uint8_t, 16>& Module::Mvid() const { return data_->mvid; }

// Searches the debug directory for a CodeView entry and returns its id. A missing directory or no
// matching entry gives nullopt, but an entry whose address lies outside the sections is an error.
std::optional<std::array<uint8_t, 16>> Module::DebugId() const {
  auto [rva, size] = data_->debug_directory;
  if (rva == 0 || size == 0) return std::nullopt;
  internal::ByteReader r(data_->AtRva(rva, size, "debug directory"), "debug directory");
  // An entry takes 28 bytes: 12 skipped, three 4-byte values, and the 4-byte file pointer, which
  // is not needed because the data is found by RVA. A shorter remainder is ignored.
  while (r.Remaining() >= 28) {
    r.Skip(12);
    uint32_t type = r.U32();
    uint32_t data_size = r.U32();
    uint32_t data_rva = r.U32();
    r.Skip(4);
    if (type != 2) continue;  // CodeView
    internal::ByteReader cv(data_->AtRva(data_rva, data_size, "CodeView entry"), "CodeView entry");
    // A CodeView entry in another format does not end the search; the next entry is tried.
    if (cv.U32() != 0x53445352) continue;  // "RSDS"
    std::array<uint8_t, 16> id;
    auto bytes = cv.Bytes(16);
    std::copy(bytes.begin(), bytes.end(), id.begin());
    return id;
  }
  return std::nullopt;
}

Token Module::EntryPoint() const { return data_->entry_point; }

const AssemblyName* Module::Assembly() const { return data_->Assembly(); }

std::span<const AssemblyName* const> Module::AssemblyReferences() const {
  return data_->AssemblyRefList();
}

std::span<const TypeDefinition* const> Module::Types() const { return data_->TopLevelTypes(); }

uint32_t Module::TypeDefinitionCount() const { return data_->metadata->Rows(internal::kTypeDef); }
uint32_t Module::MethodDefinitionCount() const {
  return data_->metadata->Rows(internal::kMethodDef);
}

// TypeFromToken reports nil as nullptr; here that becomes an error, so callers always get a type.
const Type* Module::ResolveType(Token token) const {
  const Type* type = data_->TypeFromToken(token);
  if (type == nullptr) internal::Fail("nil type token");
  return type;
}

const MethodReference* Module::ResolveMethod(Token token) const {
  return data_->MethodFromToken(token);
}

const FieldReference* Module::ResolveField(Token token) const {
  return data_->FieldFromToken(token);
}

// Chooses the resolver by the token's table. A MemberRef needs a look at its signature first,
// because ResolveField and ResolveMethod each refuse the other kind.
Member Module::ResolveMember(Token token) const {
  switch (TokenTable(token)) {
    case internal::kTypeDef:
    case internal::kTypeRef:
    case internal::kTypeSpec:
      return ResolveType(token);
    case internal::kField:
      return ResolveField(token);
    case internal::kMethodDef:
    case internal::kMethodSpec:
      return ResolveMethod(token);
    case internal::kMemberRef: {
      auto& md = *data_->metadata;
      md.CheckedIndex(internal::kMemberRef, TokenRow(token));
      if (TokenRow(token) == 0) break;
      auto blob = md.Blob(md.Cell(internal::kMemberRef, TokenRow(token), 2));
      if (!blob.empty() && (blob[0] & 0x0F) == 0x06) return ResolveField(token);
      return ResolveMethod(token);
    }
    default:
      break;
  }
  internal::Fail("token " + internal::Hex(token) + " does not name a member");
}

// The low part of a user string token is a heap offset, not a row: 0x70000001 means offset 1.
const std::u16string& Module::ResolveString(Token token) const {
  if (TokenTable(token) != internal::kUserStringTable) {
    internal::Fail("token " + internal::Hex(token) + " does not name a user string");
  }
  return data_->UserString(TokenRow(token));
}

const MethodSignature& Module::ResolveSignature(Token token) const {
  if (TokenTable(token) != internal::kStandAloneSig) {
    internal::Fail("token " + internal::Hex(token) + " does not name a signature");
  }
  return data_->StandAloneMethodSignature(TokenRow(token));
}

const GenericParameter* Module::ResolveGenericParameter(Token token) const {
  if (TokenTable(token) != internal::kGenericParam) {
    internal::Fail("token " + internal::Hex(token) + " does not name a generic parameter");
  }
  return data_->GenericParam(TokenRow(token));
}

// The reader stays local until each method's record has been read, so an exception destroys it and
// leaves any earlier attachment in place.
void Module::ReadSymbols(std::span<const uint8_t> symbols, const SymbolReaderProvider& provider) {
  std::unique_ptr<SymbolReader> reader = provider.GetSymbolReader(*this, symbols);
  // Records are otherwise read when a body is first decoded, which would turn a damaged file
  // into a fault in the middle of a run: every method's record is read once here instead.
  const uint32_t methods = data_->metadata->Rows(internal::kMethodDef);
  for (uint32_t row = 1; row <= methods; ++row) {
    // Builds the method's token from table and row, giving 0x06000001 for the first. Widening to
    // uint32_t before the shift keeps it in unsigned 32-bit arithmetic.
    reader->Read((uint32_t{internal::kMethodDef} << 24) | row);
  }
  AttachSymbols(std::move(reader));
}

// Replaces and destroys any reader attached before, so pointers obtained earlier from Symbols
// become invalid.
void Module::AttachSymbols(std::unique_ptr<SymbolReader> reader) {
  if (data_->any_body_decoded) {
    throw std::logic_error("symbols must be attached before the first method body is decoded");
  }
  data_->symbols = std::move(reader);
}

// Returns nullptr until a reader has been attached; the Module keeps ownership.
const SymbolReader* Module::Symbols() const { return data_->symbols.get(); }

}  // namespace cil
