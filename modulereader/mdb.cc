// The Mono symbol file (.mdb, format 50.0): source table, method table, line programs and
// local names.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "modulereader/byte_reader.h"
#include "modulereader/module.h"

namespace cil {
namespace {

using internal::ByteReader;
using internal::Fail;

// Opening a symbol file and looking up a method are separate steps: the constructor checks the
// header, ties the file to the module by its id and loads the source list, and Read later decodes
// one method on demand. Read finds the method's table entry by binary search, follows one offset
// to its record and local names and another to its line program. Offsets in the file count from
// its start, so each step opens its own ByteReader over the whole buffer. Sequence points refer to
// the reader's documents by pointer and must not outlive it.
constexpr uint64_t kMagic = 0x45E82623FD7FA614;

// Seven bits per byte, lowest group first, until a byte has its top bit clear: E5 8E 26 gives 0x65
// + (0x0E << 7) + (0x26 << 14) = 624485. Bits of a fifth byte that pass bit 31 are dropped.
uint32_t Leb(ByteReader& r) {
  uint32_t value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    uint8_t b = r.U8();
    value |= uint32_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return value;
  }
  Fail(r.Where("LEB longer than 5 bytes"));
}

// Line arithmetic wraps in 32 bits: the writer stores raw two's-complement patterns.
int32_t Wrap(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }

// The length counts bytes, and Bytes checks it before the copy, so a corrupt length raises an
// error instead of a huge allocation.
std::string LebString(ByteReader& r) {
  uint32_t length = Leb(r);
  auto bytes = r.Bytes(length);
  return std::string(bytes.begin(), bytes.end());
}

class MdbReader final : public SymbolReader {
 public:
  // Copies the bytes, so the caller's buffer need not outlive the reader.
  MdbReader(const Module& module, std::span<const uint8_t> bytes)
      : bytes_(bytes.begin(), bytes.end()) {
    ByteReader r(bytes_, "mdb header");
    if (r.U64() != kMagic) Fail("not an mdb symbol file: bad magic");
    uint32_t major = r.U32();
    uint32_t minor = r.U32();
    if (major != 50 || minor != 0) {
      Fail("unsupported mdb version " + std::to_string(major) + "." + std::to_string(minor));
    }
    auto guid = r.Bytes(16);
    if (!std::equal(guid.begin(), guid.end(), module.Mvid().begin())) {
      Fail("mdb symbol file belongs to another build: its module id does not match the MVID");
    }
    r.Skip(4 * 3);  // total size, data section offset and size
    r.Skip(4 * 3);  // compile units
    uint32_t source_count = r.U32();
    uint32_t source_table = r.U32();
    r.Skip(4);
    method_count_ = r.U32();
    method_table_ = r.U32();
    r.Skip(4 * 5);  // method table size, type count, anonymous scopes
    line_base_ = static_cast<int32_t>(r.U32());
    line_range_ = static_cast<int32_t>(r.U32());
    opcode_base_ = static_cast<int32_t>(r.U32());
    // ReadLines divides by the range, so it must be positive. A base of at least 9 keeps special
    // opcodes clear of standard opcodes 1 to 8.
    if (line_range_ <= 0 || opcode_base_ < 9 || opcode_base_ > 255) {
      Fail("mdb line program constants out of range");
    }
    // The products are 64-bit so a large count cannot wrap, and the middle test keeps the
    // subtraction in the last one from underflowing.
    if (uint64_t{method_count_} * 12 > bytes_.size() || method_table_ > bytes_.size() ||
        uint64_t{method_count_} * 12 > bytes_.size() - method_table_) {
      Fail("mdb method table runs past the end of the file");
    }
    if (uint64_t{source_count} * 8 > bytes_.size()) Fail("mdb source count too large");
    ByteReader sources(bytes_, "mdb source table");
    for (uint32_t i = 0; i < source_count; ++i) {
      // An entry is 8 bytes, and its second word is the offset of the source record, of which just
      // the leading name is read.
      sources.Seek(source_table + size_t{i} * 8);
      sources.U32();
      uint32_t data = sources.U32();
      ByteReader record(bytes_, "mdb source record");
      record.Seek(data);
      documents_.push_back(Document{LebString(record)});
    }
  }

  std::span<const Document> Documents() const override { return documents_; }

  // A method without an entry yields empty symbols, not an error. The search relies on entries
  // being in ascending token order.
  MethodSymbols Read(Token method) const override {
    MethodSymbols out;
    ByteReader table(bytes_, "mdb method table");
    uint32_t lo = 0, hi = method_count_;
    uint32_t data = 0, lines = 0;
    bool found = false;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      table.Seek(method_table_ + size_t{mid} * 12);
      uint32_t token = table.U32();
      if (token == method) {
        data = table.U32();
        lines = table.U32();
        found = true;
        break;
      }
      if (token < method) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (!found) return out;
    ByteReader record(bytes_, "mdb method record");
    record.Seek(data);
    // These fields vary in length, so the unused ones must still be decoded to reach the flags.
    Leb(record);  // compile unit
    uint32_t locals = Leb(record);
    Leb(record);  // namespace
    Leb(record);  // code blocks
    Leb(record);  // scope variables
    Leb(record);  // real name
    uint32_t flags = Leb(record);
    if (locals != 0) ReadLocals(locals, out);
    ReadLines(lines, flags, out);
    return out;
  }

 private:
  void ReadLocals(uint32_t offset, MethodSymbols& out) const {
    ByteReader r(bytes_, "mdb local table");
    r.Seek(offset);
    uint32_t count = Leb(r);
    // An entry takes at least one byte, so a larger count cannot be genuine.
    if (count > r.Remaining()) Fail(r.Where("local count too large"));
    std::unordered_set<uint32_t> seen;  // the first name given to a slot wins
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t index = Leb(r);
      std::string name = LebString(r);
      Leb(r);  // block
      // A repeated slot is dropped only after its whole entry has been read, which keeps the next
      // one aligned.
      if (seen.insert(index).second) out.locals.push_back({index, std::move(name)});
    }
  }

  struct Row {
    uint32_t offset;
    uint32_t file;
    int32_t line;
    bool hidden;
  };

  // Runs the line program to its end before anything else, because the optional column and end
  // tables follow it in the same reader and are stored per row.
  void ReadLines(uint32_t offset, uint32_t flags, MethodSymbols& out) const {
    ByteReader r(bytes_, "mdb line program");
    r.Seek(offset);
    std::vector<Row> rows;
    Row state{0, 1, 1, false};
    // Set while the state has changes that no row has recorded yet; the end opcode flushes such a
    // state as a last row.
    bool modified = false;
    // The offset advance of special opcode 255. With base 9 and range 8 it is (255 - 9) / 8 = 30.
    const uint32_t max_increment = static_cast<uint32_t>((255 - opcode_base_) / line_range_);
    for (bool done = false; !done;) {
      uint8_t op = r.U8();
      if (op == 0) {
        uint8_t size = r.U8();
        size_t start = r.Position();
        // A size of zero leaves the sub-opcode at 0, which is rejected below.
        uint8_t sub = size ? r.U8() : 0;
        if (sub == 1) {
          if (modified) rows.push_back(state);
          done = true;
        } else if (sub == 0x40) {
          state.hidden = !state.hidden;
          modified = true;
        } else if (sub < 0x41 || sub > 0x7F) {
          Fail(r.Where("unknown extended line opcode " + std::to_string(sub)));
        }
        // Skips the payload of ignored opcodes 0x41 to 0x7F and, after the end opcode, leaves the
        // reader at the column table.
        r.Seek(start + size);
      } else if (op == 1) {
        rows.push_back(state);
        modified = false;
      } else if (op == 2) {
        state.offset += Leb(r);
        modified = true;
      } else if (op == 3) {
        state.line = Wrap(state.line, Leb(r));
        modified = true;
      } else if (op == 4) {
        state.file = Leb(r);
        modified = true;
      } else if (op == 8) {
        state.offset += max_increment;
        modified = true;
      } else if (op >= opcode_base_) {
        // One byte advances both offset and line. With base 9, range 8 and line base -1, opcode 30
        // gives a = 21, so the offset grows by 2 and the line by -1 + 5 = 4.
        int32_t a = op - opcode_base_;
        state.offset += static_cast<uint32_t>(a / line_range_);
        state.line = Wrap(
            state.line, static_cast<uint32_t>(line_base_) + static_cast<uint32_t>(a % line_range_));
        rows.push_back(state);
        modified = false;
      } else {
        Fail(r.Where("unknown line opcode " + std::to_string(op)));
      }
    }
    std::vector<int32_t> columns(rows.size(), 0);
    if (flags & 2) {
      for (size_t i = 0; i < rows.size(); ++i) {
        // Rows with a negative line have no stored column; reading one would shift the columns of
        // later rows.
        if (rows[i].line >= 0) columns[i] = static_cast<int32_t>(Leb(r));
      }
    }
    std::vector<std::pair<int32_t, int32_t>> ends(rows.size(), {-1, -1});
    if (flags & 4) {
      for (size_t i = 0; i < rows.size(); ++i) {
        uint32_t v = Leb(r);
        if (v != 0xFFFFFF) ends[i] = {Wrap(rows[i].line, v), static_cast<int32_t>(Leb(r))};
      }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      // Of adjacent rows with the same offset the first wins.
      if (!out.sequence_points.empty() && out.sequence_points.back().offset == row.offset) {
        continue;
      }
      // File numbers are one-based, so 0 is invalid and file 1 is documents_[0].
      if (row.file == 0 || row.file > documents_.size()) {
        Fail("mdb line row names source " + std::to_string(row.file));
      }
      SequencePoint p;
      p.offset = row.offset;
      p.document = &documents_[row.file - 1];
      p.start_line = row.hidden ? SequencePoint::kHiddenLine : row.line;
      p.start_column = columns[i];
      p.end_line = ends[i].first >= 0 ? ends[i].first : p.start_line;
      p.end_column = ends[i].first >= 0 ? ends[i].second : p.start_column;
      out.sequence_points.push_back(p);
    }
  }

  std::vector<uint8_t> bytes_;
  std::vector<Document> documents_;
  uint32_t method_count_ = 0;
  uint32_t method_table_ = 0;
  int32_t line_base_ = -1;
  int32_t line_range_ = 8;
  int32_t opcode_base_ = 9;
};

}  // namespace

std::unique_ptr<SymbolReader> MdbReaderProvider::GetSymbolReader(
    const Module& module, std::span<const uint8_t> bytes) const {
  return std::make_unique<MdbReader>(module, bytes);
}

}  // namespace cil
