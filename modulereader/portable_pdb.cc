// The Portable PDB symbol format: a metadata root whose #Pdb stream carries the file's id and
// whose tables hold documents, sequence point blobs and local scopes.
#include <algorithm>

#include "modulereader/byte_reader.h"
#include "modulereader/metadata.h"
#include "modulereader/module.h"

namespace cil {
namespace {

using internal::ByteReader;
using internal::Fail;
using internal::Metadata;

// Ties a symbol file to its module and then answers per-method queries from its tables. The
// constructor copies the bytes, compares the ids and builds the whole document list; Read later
// decodes one method's sequence points and local names on demand. Sequence points carry pointers
// into that list, so it must not change once the constructor is done.
class PortablePdbReader final : public SymbolReader {
 public:
  PortablePdbReader(const Module& module, std::span<const uint8_t> bytes)
      : bytes_(bytes.begin(), bytes.end()), metadata_(bytes_, "Portable PDB") {
    auto pdb = metadata_.Stream("#Pdb");
    if (pdb.size() < 16) Fail("Portable PDB has no #Pdb stream");
    // The module records its symbol file's id in its CodeView debug entry; without one the
    // module version id stands for it.
    auto expected = module.DebugId().value_or(module.Mvid());
    // The length comes from the module's id alone, so stream bytes beyond it are not compared.
    if (!std::equal(expected.begin(), expected.end(), pdb.begin())) {
      Fail("Portable PDB belongs to another build: its id does not match the module");
    }
    for (uint32_t row = 1; row <= metadata_.Rows(internal::kDocument); ++row) {
      documents_.push_back(Document{DocumentName(row)});
    }
  }

  std::span<const Document> Documents() const override { return documents_; }

  MethodSymbols Read(Token method) const override {
    MethodSymbols out;
    uint32_t row = TokenRow(method);
    // The table runs parallel to the method definitions, so the token's row indexes it directly. A
    // row outside it gives an empty result, not an error.
    if (row == 0 || row > metadata_.Rows(internal::kMethodDebugInformation)) return out;
    ReadSequencePoints(row, out);
    ReadLocals(row, out);
    return out;
  }

 private:
  std::string DocumentName(uint32_t row) const {
    ByteReader r(metadata_.Blob(metadata_.Cell(internal::kDocument, row, 0)), "document name");
    if (r.AtEnd()) return {};
    char separator = static_cast<char>(r.U8());
    std::string name;
    bool first = true;
    while (!r.AtEnd()) {
      // The blob holds a separator byte and then blob indexes of the parts. Index 0 is an empty
      // part that still earns a separator: '/' with parts 0, "src" and "a.cs" gives "/src/a.cs".
      if (!first && separator != 0) name.push_back(separator);
      first = false;
      uint32_t part = r.CompressedU32();
      if (part != 0) {
        auto bytes = metadata_.Blob(part);
        name.append(bytes.begin(), bytes.end());
      }
    }
    return name;
  }

  const Document* DocumentAt(uint32_t index) const {
    if (index == 0 || index > documents_.size()) {
      Fail("sequence points name document " + std::to_string(index));
    }
    return &documents_[index - 1];
  }

  void ReadSequencePoints(uint32_t row, MethodSymbols& out) const {
    uint32_t document = metadata_.CheckedIndex(
        internal::kDocument, metadata_.Cell(internal::kMethodDebugInformation, row, 0));
    uint32_t blob = metadata_.Cell(internal::kMethodDebugInformation, row, 1);
    if (blob == 0) return;
    ByteReader r(metadata_.Blob(blob), "sequence points");
    r.CompressedU32();  // local signature
    // A zero document cell means the blob itself names the starting document, right after the
    // local signature. Reading it in other cases would shift every later value.
    if (document == 0) document = r.CompressedU32();
    const Document* current = DocumentAt(document);
    bool first = true;
    bool have_previous = false;
    uint64_t offset = 0;
    int64_t line = 0, column = 0;
    while (!r.AtEnd()) {
      uint32_t delta = r.CompressedU32();
      // After the first point, a zero offset delta announces a document change instead of a point.
      // The first record is exempt because a method may well start with a point at offset 0.
      if (!first && delta == 0) {
        current = DocumentAt(r.CompressedU32());
        continue;
      }
      offset += delta;
      if (offset > 0xFFFFFFFF) Fail(r.Where("sequence point offset overflows"));
      first = false;
      uint32_t delta_lines = r.CompressedU32();
      // On a single line the end column cannot lie before the start, so the delta is unsigned;
      // across lines it can, so it is signed.
      int64_t delta_columns = delta_lines == 0 ? r.CompressedU32() : r.CompressedI32();
      SequencePoint p;
      p.offset = static_cast<uint32_t>(offset);
      p.document = current;
      // A hidden point stores no position and leaves line and column alone, so the next visible
      // point is relative to the last visible one.
      if (delta_lines == 0 && delta_columns == 0) {
        p.start_line = p.end_line = SequencePoint::kHiddenLine;
      } else {
        if (have_previous) {
          // After a point at 10:5, deltas 2 and -4 give 12:1.
          line += r.CompressedI32();
          column += r.CompressedI32();
        } else {
          line = r.CompressedU32();
          column = r.CompressedU32();
          have_previous = true;
        }
        int64_t end_line = line + delta_lines;
        int64_t end_column = column + delta_columns;
        // The sums are kept in 64 bits and checked here, before they are narrowed to int32_t.
        if (line < 0 || line > 0x20000000 || column < 0 || column > 0x10000 ||
            end_line > 0x20000000 || end_column < 0 || end_column > 0x10000) {
          Fail(r.Where("sequence point position out of range"));
        }
        p.start_line = static_cast<int32_t>(line);
        p.start_column = static_cast<int32_t>(column);
        p.end_line = static_cast<int32_t>(end_line);
        p.end_column = static_cast<int32_t>(end_column);
      }
      out.sequence_points.push_back(p);
    }
  }

  void ReadLocals(uint32_t method_row, MethodSymbols& out) const {
    uint32_t scopes = metadata_.Rows(internal::kLocalScope);
    uint32_t variables = metadata_.Rows(internal::kLocalVariable);
    // Scopes are sorted by method: binary search for the first of this method.
    uint32_t lo = 1, hi = scopes + 1;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (metadata_.Cell(internal::kLocalScope, mid, 0) < method_row) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (uint32_t s = lo; s <= scopes && metadata_.Cell(internal::kLocalScope, s, 0) == method_row;
         ++s) {
      uint32_t start = metadata_.Cell(internal::kLocalScope, s, 2);
      // A scope's variables end where the next scope's begin; the last scope runs to the table's
      // end. With 7 variables, a last scope starting at 5 owns rows 5 to 7, and one starting at 8
      // owns none.
      uint32_t end = s < scopes ? metadata_.Cell(internal::kLocalScope, s + 1, 2) : variables + 1;
      if (start == 0 || start > variables + 1 || end > variables + 1 || end < start) {
        Fail("LocalScope row " + std::to_string(s) + " has a bad variable list");
      }
      for (uint32_t v = start; v < end; ++v) {
        out.locals.push_back(
            {metadata_.Cell(internal::kLocalVariable, v, 1),
             std::string(metadata_.String(metadata_.Cell(internal::kLocalVariable, v, 2)))});
      }
    }
  }

  // Must stay declared before metadata_, which is constructed from this copy.
  std::vector<uint8_t> bytes_;
  Metadata metadata_;
  std::vector<Document> documents_;
};

}  // namespace

std::unique_ptr<SymbolReader> PortablePdbReaderProvider::GetSymbolReader(
    const Module& module, std::span<const uint8_t> bytes) const {
  return std::make_unique<PortablePdbReader>(module, bytes);
}

}  // namespace cil
