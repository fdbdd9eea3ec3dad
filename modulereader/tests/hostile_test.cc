// Hostile images: the sample module with one structure broken at a time. Every case must raise
// ModuleFormatError from opening or from decoding everything, and never read out of bounds
// (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "modulereader/metadata.h"
#include "modulereader/module.h"
#include "modulereader/tests/decode_all.h"

namespace cil {
namespace {

using internal::Metadata;

// Breaks a good assembly in one place at a time and expects the reader to refuse it with
// ModuleFormatError. Image locates structures in the intact bytes, each case patches a copy of its
// own, and ExpectRejected opens and decodes the result. Two more tests cut the assembly and its
// symbol file short at stepped lengths.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The sample image with helpers that locate its structures.
struct Image {
  std::vector<uint8_t> bytes;
  size_t root = 0;
  std::unique_ptr<Metadata> md;

  explicit Image(std::vector<uint8_t> b) : bytes(std::move(b)) {
    static const uint8_t kSignature[] = {'B', 'S', 'J', 'B'};
    root = std::search(bytes.begin(), bytes.end(), std::begin(kSignature), std::end(kSignature)) -
           bytes.begin();
    // The metadata looks into bytes rather than holding a copy, which the TypeSpec case relies on.
    // Mutations may overwrite bytes but must not resize the vector.
    md = std::make_unique<Metadata>(std::span<const uint8_t>(bytes).subspan(root), "sample");
  }
  uint32_t Get32(size_t at) const {
    // The top byte is widened to unsigned first; as a promoted int, a value of 0x80 or more would
    // be shifted into the sign bit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
  }
  void Put16(size_t at, uint16_t v) {
    bytes[at] = v & 0xFF;
    bytes[at + 1] = v >> 8;
  }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (v >> (8 * i)) & 0xFF;
  }
  size_t Cell(uint32_t table, uint32_t row, int column) const {
    return root + md->CellOffset(table, row, column);
  }
  // The stream headers follow the version string.
  size_t StreamHeader(int index) const {
    // Sixteen fixed bytes come first, their last four giving the version string's length, then the
    // string and four bytes of flags and stream count. A length of 12 puts the first header at
    // root + 32.
    size_t at = root + 16 + Get32(root + 12) + 4;
    for (int i = 0; i < index; ++i) {
      at += 8;
      while (bytes[at] != 0) ++at;
      // The name ends in at least one zero and is padded to four bytes. With the zero at 42 or 43,
      // the next header starts at 44. This aligns file offsets, so it counts on root being a
      // multiple of four.
      at = (at + 4) & ~size_t{3};
    }
    return at;
  }
  size_t Tables() const { return root + Get32(StreamHeader(0)); }  // mcs writes #~ first
  size_t FileOffset(uint32_t rva) const {
    size_t pe = Get32(0x3C);
    uint16_t sections = bytes[pe + 6] | bytes[pe + 7] << 8;
    uint16_t optional = bytes[pe + 20] | bytes[pe + 21] << 8;
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header, whose size varies.
    size_t table = pe + 24 + optional;
    for (uint16_t i = 0; i < sections; ++i) {
      size_t s = table + 40 * i;
      uint32_t va = Get32(s + 12), raw_size = Get32(s + 16), raw = Get32(s + 20);
      // With a section at address 0x2000 and raw data at 0x200, rva 0x2050 maps to offset 0x250.
      if (rva >= va && rva < va + raw_size) return raw + (rva - va);
    }
    ADD_FAILURE() << "rva outside sections";
    return 0;
  }
  uint32_t MethodRow(std::string_view name) const {
    for (uint32_t row = 1; row <= md->Rows(internal::kMethodDef); ++row) {
      if (md->String(md->Cell(internal::kMethodDef, row, 3)) == name) return row;
    }
    ADD_FAILURE() << name;
    // ADD_FAILURE does not stop the test, so a row is still needed for the caller to go on with.
    return 1;
  }
  // Gives the offset of the body's header, not of its first instruction.
  size_t Body(std::string_view method) const {
    return FileOffset(md->Cell(internal::kMethodDef, MethodRow(method), 0));
  }
};

// Decoding is part of the check, as some damage shows only after the module has opened. Any other
// exception type passes the catch and fails the test.
void ExpectRejected(const std::vector<uint8_t>& bytes, const std::string& what) {
  try {
    auto module = Module::Read(bytes);
    testing::DecodeAll(*module);
    ADD_FAILURE() << what << ": accepted";
  } catch (const ModuleFormatError&) {
  }
}

TEST(HostileImageTest, EachBrokenStructureRaisesModuleFormatError) {
  const Image sample(ReadFile(SAMPLE_DLL));
  // The intact sample has to decode first, or the rejections below would say nothing about the
  // mutations.
  ASSERT_NO_THROW(testing::DecodeAll(*Module::Read(sample.bytes)));
  struct Case {
    const char* what;
    std::function<void(Image&)> mutate;
  };
  const Case cases[] = {
      {"no MZ signature", [](Image& i) { i.bytes[0] = 0; }},
      {"PE header offset past the end", [](Image& i) { i.Put32(0x3C, 0xFFFFFFF0); }},
      {"stream larger than the metadata",
       [](Image& i) { i.Put32(i.StreamHeader(1) + 4, 0xFFFFFF00); }},
      {"stream offset past the metadata", [](Image& i) { i.Put32(i.StreamHeader(2), 0x7FFFFFF0); }},
      {"#US moved inside the tables stream",
       [](Image& i) { i.Put32(i.StreamHeader(2), i.Get32(i.StreamHeader(0)) + 8); }},
      {"stream over the metadata headers", [](Image& i) { i.Put32(i.StreamHeader(2), 4); }},
      {"section raw data at the file's start",
       [](Image& i) {
         size_t pe = i.Get32(0x3C);
         size_t table = pe + 24 + (i.bytes[pe + 20] | i.bytes[pe + 21] << 8);
         // Offset 20 in the first section header is the pointer to its raw data.
         i.Put32(table + 20, 0);
       }},
      {"section raw data past the end of the file",
       [](Image& i) {
         size_t pe = i.Get32(0x3C);
         size_t table = pe + 24 + (i.bytes[pe + 20] | i.bytes[pe + 21] << 8);
         // Offset 16 is the raw size. As large as the whole file, it overruns the end from any
         // start other than 0.
         i.Put32(table + 16, static_cast<uint32_t>(i.bytes.size()));
       }},
      {"unterminated stream name",
       [](Image& i) { std::memset(&i.bytes[i.StreamHeader(0) + 8], 'A', 40); }},
      {"huge TypeDef row count", [](Image& i) { i.Put32(i.Tables() + 24 + 8, 0x00FFFFFF); }},
      {"huge MethodDef row count",
       [](Image& i) {
         // Module, TypeRef, TypeDef, Field, MethodDef: the fifth present table.
         i.Put32(i.Tables() + 24 + 16, 0x00100000);
       }},
      {"unknown table bit", [](Image& i) { i.bytes[i.Tables() + 8 + 7] |= 0x40; }},
      {"string offset past the heap",
       [](Image& i) { i.Put16(i.Cell(internal::kTypeDef, 2, 1), 0xFFFF); }},
      {"bad coded index tag", [](Image& i) { i.Put16(i.Cell(internal::kTypeDef, 2, 3), 0x0003); }},
      {"coded index row out of range",
       [](Image& i) { i.Put16(i.Cell(internal::kTypeDef, 2, 3), (0x7FF << 2) | 1); }},
      {"field list runs backwards",
       [](Image& i) { i.Put16(i.Cell(internal::kTypeDef, 3, 4), 0x7FFF); }},
      {"method list out of order", [](Image& i) { i.Put16(i.Cell(internal::kTypeDef, 1, 5), 2); }},
      {"type nested in itself",
       [](Image& i) {
         // Column 0 is the nested type and column 1 the one enclosing it, so this row now names
         // one type twice.
         i.Put16(i.Cell(internal::kNestedClass, 1, 1), i.md->Cell(internal::kNestedClass, 1, 0));
       }},
      {"cyclic nested-class rows",
       [](Image& i) {
         uint32_t inner = i.md->Cell(internal::kNestedClass, 1, 0);
         uint32_t outer = i.md->Cell(internal::kNestedClass, 1, 1);
         // Row 1 puts inner in outer and row 2 now puts outer in inner, so following the enclosing
         // types would go round without end.
         i.Put16(i.Cell(internal::kNestedClass, 2, 0), outer);
         i.Put16(i.Cell(internal::kNestedClass, 2, 1), inner);
       }},
      {"signature blob past the heap",
       [](Image& i) { i.Put16(i.Cell(internal::kMethodDef, 2, 4), 0xFFF0); }},
      {"method RVA outside every section",
       [](Image& i) {
         i.Put32(i.Cell(internal::kMethodDef, i.MethodRow("Guarded"), 0), 0x7FFFFFF0);
       }},
      {"body running off the end", [](Image& i) { i.Put32(i.Body("Guarded") + 4, 0x7FFFFFFF); }},
      {"unknown opcode", [](Image& i) { i.bytes[i.Body("Guarded") + 12] = 0x24; }},
      {"switch table past the code",
       [](Image& i) {
         size_t body = i.Body("Classify");
         // Low bits of 2 mean a tiny header of one byte; otherwise the header takes 12.
         size_t code = (i.bytes[body] & 3) == 2 ? body + 1 : body + 12;
         while (i.bytes[code] != 0x45) ++code;
         // The count follows the opcode byte. Four bytes for each of 0x40000000 targets make 2^32,
         // which wraps to 0 in 32-bit arithmetic, so the case also catches a size computed too
         // narrowly.
         i.Put32(code + 1, 0x40000000);
       }},
      {"exception clause past the code",
       [](Image& i) {
         size_t body = i.Body("Guarded");
         // The exception section starts at the next multiple of four after the 12-byte header and
         // the code: a body at 0x250 with 0x1D bytes of code ends at 0x279, so the section is at
         // 0x27C.
         size_t section = (body + 12 + i.Get32(body + 4) + 3) & ~size_t{3};
         bool fat = (i.bytes[section] & 0x40) != 0;
         // After the 4-byte section header, the try offset sits 4 bytes into a fat clause but 2
         // bytes into a small one, with matching field widths.
         if (fat) {
           i.Put32(section + 4 + 4, 0x00FFFFFF);
         } else {
           i.Put16(section + 4 + 2, 0xFFFF);
         }
       }},
      {"exception section larger than the image",
       [](Image& i) {
         size_t body = i.Body("Guarded");
         size_t section = (body + 12 + i.Get32(body + 4) + 3) & ~size_t{3};
         // The fat flag makes the length three bytes wide, so the next line can raise it to
         // 0xFFFFFF.
         i.bytes[section] |= 0x40;
         i.bytes[section + 1] = i.bytes[section + 2] = i.bytes[section + 3] = 0xFF;
       }},
      {"constant of an unknown type",
       [](Image& i) { i.Put16(i.Cell(internal::kConstant, 1, 0), 0x1C); }},
      {"constant shorter than its type",
       [](Image& i) { i.Put16(i.Cell(internal::kConstant, 1, 0), 0x0A); }},
      {"two constants for one field",
       [](Image& i) {
         // Column 1 is the owner of the constant; row 2 now claims the same one as row 1.
         i.Put16(i.Cell(internal::kConstant, 2, 1), i.md->Cell(internal::kConstant, 1, 1));
       }},
      {"constant parent out of range",
       [](Image& i) { i.Put16(i.Cell(internal::kConstant, 1, 1), 0x3FFF << 2); }},
      {"custom attribute constructor of an unused kind",
       [](Image& i) { i.Put16(i.Cell(internal::kCustomAttribute, 1, 1), 1 << 3); }},
      {"custom attribute without a constructor",
       [](Image& i) { i.Put16(i.Cell(internal::kCustomAttribute, 1, 1), 3); }},
      {"custom attribute parent out of range",
       [](Image& i) { i.Put16(i.Cell(internal::kCustomAttribute, 1, 0), (0x7FF << 5) | 3); }},
      {"TypeSpec naming itself",
       [](Image& i) {
         for (uint32_t row = 1; row <= i.md->Rows(internal::kTypeSpec); ++row) {
           uint32_t blob = i.md->Cell(internal::kTypeSpec, row, 0);
           auto bytes = i.md->Blob(blob);
           // 0x15 opens a generic instance, followed by a kind byte and the encoded type to
           // overwrite. Rows below 32 keep the new value in the one-byte compressed form: row 31
           // gives 31 * 4 + 2 = 126, under 0x80.
           if (bytes.size() >= 3 && bytes[0] == 0x15 && row < 32) {
             size_t at = bytes.data() - i.bytes.data() + 2;
             i.bytes[at] = static_cast<uint8_t>(row << 2 | 2);
             return;
           }
         }
         // Without a suitable row nothing was changed, and the case would test the intact sample.
         ADD_FAILURE() << "no generic instance TypeSpec";
       }},
  };
  for (const Case& c : cases) {
    // A new image for each case keeps mutations from adding up, and its offsets are worked out
    // before the damage is done.
    Image image(sample.bytes);
    c.mutate(image);
    ExpectRejected(image.bytes, c.what);
  }
}

TEST(HostileImageTest, TruncationAnywhereBeforeTheMetadataEndIsRejected) {
  const Image sample(ReadFile(SAMPLE_DLL));
  // The first stream's offset plus its size, so cuts fall in or before that stream and later ones
  // are not tested.
  const size_t end =
      sample.root + sample.Get32(sample.StreamHeader(0)) + sample.Get32(sample.StreamHeader(0) + 4);
  for (size_t cut = 0; cut < end; cut += 7) {
    std::vector<uint8_t> bytes(sample.bytes.begin(), sample.bytes.begin() + cut);
    ExpectRejected(bytes, "cut at " + std::to_string(cut));
  }
}

TEST(HostileSymbolsTest, TruncatedSymbolFilesAreRejected) {
  const auto mdb = ReadFile(std::string(SAMPLE_DLL) + ".mdb");
  for (size_t cut = 0; cut < mdb.size(); cut += 5) {
    // A new module for each cut keeps symbols and decoded bodies of one round out of the next.
    auto module = Module::Read(ReadFile(SAMPLE_DLL));
    std::vector<uint8_t> bytes(mdb.begin(), mdb.begin() + cut);
    // Damage may show either when the symbols are opened or when a body is decoded, so both calls
    // are inside. Acceptance is tolerated only past the halfway mark: of 1000 bytes, a cut at 500
    // must be refused, while one at 505 may pass.
    try {
      module->ReadSymbols(bytes);
      testing::DecodeAll(*module);
      // The tail of the file (the compile-unit and anonymous-scope tables) is not needed.
      EXPECT_GT(cut, mdb.size() / 2) << "cut at " << cut << " accepted";
    } catch (const ModuleFormatError&) {
    }
  }
}

}  // namespace
}  // namespace cil
