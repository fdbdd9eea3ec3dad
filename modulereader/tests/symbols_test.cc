// Tests of the symbol readers: Portable PDB files made by another compiler, the mdb files mcs
// writes, format detection and the refusal of symbols that belong to another build.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "modulereader/module.h"

namespace cil {
namespace {

// Checks that symbol files are recognised, matched to their module and turned into documents,
// sequence points and locals. Portable PDB fixtures and the mdb file of the sample go through
// Module::ReadSymbols, while an mdb image assembled byte by byte with MdbWriter goes straight to
// the mdb reader, so its expected rows can be worked out by hand. The remaining tests cover what
// is refused and when: symbols of another build, damaged records, and symbols that arrive after a
// body was decoded.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const std::string& name) {
  return std::string(FIXTURE_DIR) + "/portable-pdb/" + name;
}

TEST(PortablePdbTest, FixturesOpenAndTheirDocumentsAndPointsDecode) {
  struct Case {
    const char* module;
    const char* pdb;
    std::vector<std::string> documents;
  };
  // A PDB without documents is still valid and must be accepted, as the last two cases show.
  const Case cases[] = {
      {"line.exe", "line.pdb", {"/foo/bar.cs"}},
      {"DocumentsTestTarget.dll", "DocumentsTestTarget.pdb", {"/_/DocumentsTestTarget.cs"}},
      {"PdbChecksumLib.dll",
       "PdbChecksumLib.pdb",
       {"F:\\ILLinker\\repro\\PdbChecksumLib\\Class1.cs",
        "F:\\ILLinker\\repro\\PdbChecksumLib\\obj\\Release\\net5.0\\.NETCoreApp,Version=v5.0."
        "AssemblyAttributes.cs",
        "F:\\ILLinker\\repro\\PdbChecksumLib\\obj\\Release\\net5.0\\PdbChecksumLib.AssemblyInfo."
        "cs"}},
      {"EmptyPdb.dll", "EmptyPdb.pdb", {}},
      {"TargetLib.dll", "TargetLib.pdb", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    auto module = Module::Read(ReadFile(Fixture(c.module)));
    auto pdb = ReadFile(Fixture(c.pdb));
    EXPECT_EQ(DetectSymbolFormat(pdb), SymbolFormat::kPortablePdb);
    // Symbols go in before the loop below asks for bodies, because the reader refuses them
    // afterwards.
    module->ReadSymbols(pdb);
    std::vector<std::string> documents;
    for (const Document& d : module->Symbols()->Documents()) documents.push_back(d.url);
    EXPECT_EQ(documents, c.documents);
    for (uint32_t row = 1; row <= module->MethodDefinitionCount(); ++row) {
      // The result is dropped: decoding a body with symbols attached must simply not throw.
      module->ResolveMethod(0x06000000 | row)->As<MethodDefinition>()->Body();
    }
  }
}

TEST(PortablePdbTest, SequencePointsCarryLinesAndColumns) {
  auto module = Module::Read(ReadFile(Fixture("line.exe")));
  module->ReadSymbols(ReadFile(Fixture("line.pdb")));
  const MethodDefinition* main = nullptr;
  for (uint32_t row = 1; row <= module->MethodDefinitionCount(); ++row) {
    auto* m = module->ResolveMethod(0x06000000 | row)->As<MethodDefinition>();
    if (m->Name() == "Main") main = m;
  }
  ASSERT_NE(main, nullptr);
  auto points = main->Body()->SequencePoints();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].offset, 0u);
  EXPECT_EQ(points[0].start_line, 4);
  EXPECT_EQ(points[0].document->url, "/foo/bar.cs");
  EXPECT_EQ(points[1].start_line, 5);
  EXPECT_FALSE(points[1].IsHidden());
  // The instruction points at the element in the body's own list, so both views give the same
  // object.
  EXPECT_EQ(main->Body()->Instructions()[0].sequence_point, &points[0]);
}

// An mdb file written by hand after the format's worked example: the Sum method's line program
// and locals, an iterator's const_add_pc step, and a hidden row.
class MdbWriter {
 public:
  // Starts with a zeroed header of 112 bytes, whose fields are patched once the offsets of the
  // appended parts are known. The module id goes to bytes 16 to 31 and has to equal the id of the
  // module the symbols are read for.
  explicit MdbWriter(const std::array<uint8_t, 16>& mvid) : bytes_(112, 0) {
    Put64(0, 0x45E82623FD7FA614);
    Put32(8, 50);
    std::copy(mvid.begin(), mvid.end(), bytes_.begin() + 16);
  }
  // Returns the offset where the data starts. Callers keep offsets and not pointers, since the
  // vector may move its storage as it grows.
  size_t Append(std::initializer_list<uint8_t> data) {
    size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), data);
    return at;
  }
  // A single length byte precedes the text, so "total" is written as 5 and its five letters. A
  // text longer than 255 bytes would get a wrong length.
  size_t AppendString(std::string_view text) {
    size_t at = Append({static_cast<uint8_t>(text.size())});
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return at;
  }
  // Overwrites four existing bytes, lowest first, and never extends the buffer, so the space must
  // have been appended before.
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = (v >> (8 * i)) & 0xFF;
  }
  void Put64(size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_[at + i] = (v >> (8 * i)) & 0xFF;
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

TEST(MdbTest, LineProgramsAndLocalsDecodeAsTheWorkedExample) {
  auto module = Module::Read(ReadFile(SAMPLE_DLL));
  MdbWriter w(module->Mvid());
  size_t source = w.AppendString("/home/dev/src/x.cs");
  for (int i = 0; i < 33; ++i) w.Append({0});  // checksum GUIDs and the generated flag
  // The table starts with its count, 3. Each local then has an index, a name and one more number:
  // 0 total 0, 1 v 1, 4 sq 2. Indexes may have gaps, which is why the third local is expected at
  // index 4.
  size_t locals = w.Append({3, 0});
  w.AppendString("total");
  w.Append({0, 1});
  w.AppendString("v");
  w.Append({1, 4});
  w.AppendString("sq");
  w.Append({2});
  size_t sum_lines =
      w.Append({0x03, 0x08, 0x01, 0x13, 0x1B, 0x12, 0x52, 0x2A, 0x13, 0x33, 0x33, 0x03, 0xFD,
                0xFF, 0xFF, 0xFF, 0x0F, 0x02, 0x01, 0x01, 0x76, 0x4B, 0x00, 0x01, 0x01, 0x09,
                0x0D, 0x0D, 0x1F, 0x16, 0x27, 0x11, 0x11, 0x0D, 0x1F, 0x0D, 0x09});
  // The offset is written below as two groups of seven bits, which can hold values up to 0x3FFF.
  ASSERT_LT(locals, 0x4000u);
  // The first of the two bytes has its top bit set to say that another follows. Here locals is
  // 164: the bytes are A4 and 01, which read back as 36 + 1 * 128.
  size_t sum = w.Append(
      {1, static_cast<uint8_t>(locals | 0x80), static_cast<uint8_t>(locals >> 7), 0, 0, 0, 0, 2});
  size_t iterator_lines = w.Append({0x08, 0x03, 0x1C, 0x02, 0x03, 0x01, 0x00, 0x01, 0x01});
  size_t hidden_lines = w.Append({0x00, 0x01, 0x40, 0x03, 0x04, 0x01, 0x00, 0x01, 0x01});
  size_t plain = w.Append({1, 0, 0, 0, 0, 0, 0});
  size_t sources = w.Append({1, 0, 0, 0, 0, 0, 0, 0});
  w.Put32(sources + 4, static_cast<uint32_t>(source));
  size_t methods = w.Bytes().size();
  const std::pair<size_t, size_t> entries[] = {
      {sum, sum_lines}, {plain, iterator_lines}, {plain, hidden_lines}};
  // An entry takes twelve bytes: the method token, the offset of its record and the offset of its
  // line program. The tokens are 0x06000002, 0x06000006 and 0x0600000A, in rising order and with
  // gaps, so 0x06000003 can serve as a method without an entry.
  for (uint32_t i = 0; i < 3; ++i) {
    size_t at = w.Append({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    w.Put32(at, 0x06000002 + i * 4);
    w.Put32(at + 4, static_cast<uint32_t>(entries[i].first));
    w.Put32(at + 8, static_cast<uint32_t>(entries[i].second));
  }
  // This is the size of the finished file, so it has to follow the last Append; the writes after
  // it only patch the header.
  w.Put32(32, static_cast<uint32_t>(w.Bytes().size()));
  w.Put32(56, 1);  // sources
  w.Put32(60, static_cast<uint32_t>(sources));
  w.Put32(68, 3);  // methods
  w.Put32(72, static_cast<uint32_t>(methods));
  w.Put32(96, static_cast<uint32_t>(-1));  // line base, range, opcode base
  w.Put32(100, 8);
  w.Put32(104, 9);

  auto reader = MdbReaderProvider().GetSymbolReader(*module, w.Bytes());
  MethodSymbols symbols = reader->Read(0x06000002);
  struct Row {
    uint32_t offset;
    int32_t line, column;
  };
  const Row expected[] = {{0x00, 9, 9},   {0x01, 10, 13}, {0x03, 11, 13}, {0x04, 11, 31},
                          {0x0D, 11, 22}, {0x11, 11, 39}, {0x12, 12, 17}, {0x17, 13, 17},
                          {0x1C, 14, 13}, {0x1D, 11, 31}, {0x2A, 15, 13}, {0x32, 16, 9}};
  ASSERT_EQ(symbols.sequence_points.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const SequencePoint& p = symbols.sequence_points[i];
    EXPECT_EQ(p.offset, expected[i].offset) << i;
    EXPECT_EQ(p.start_line, expected[i].line) << i;
    EXPECT_EQ(p.start_column, expected[i].column) << i;
    EXPECT_EQ(p.document->url, "/home/dev/src/x.cs");
  }
  ASSERT_EQ(symbols.locals.size(), 3u);
  EXPECT_EQ(symbols.locals[0].index, 0u);
  EXPECT_EQ(symbols.locals[0].name, "total");
  EXPECT_EQ(symbols.locals[2].index, 4u);
  EXPECT_EQ(symbols.locals[2].name, "sq");

  MethodSymbols iterator = reader->Read(0x06000006);
  ASSERT_EQ(iterator.sequence_points.size(), 1u);
  EXPECT_EQ(iterator.sequence_points[0].offset, 0x21u);
  EXPECT_EQ(iterator.sequence_points[0].start_line, 29);

  MethodSymbols hidden = reader->Read(0x0600000A);
  ASSERT_EQ(hidden.sequence_points.size(), 1u);
  EXPECT_TRUE(hidden.sequence_points[0].IsHidden());

  EXPECT_TRUE(reader->Read(0x06000003).sequence_points.empty());  // no entry: no symbols
}

TEST(SymbolsTest, SymbolsOfAnotherBuildAreRefused) {
  auto target = Module::Read(ReadFile(Fixture("TargetLib.dll")));
  try {
    target->ReadSymbols(ReadFile(Fixture("line.pdb")));
    FAIL() << "a foreign Portable PDB was accepted";
  } catch (const ModuleFormatError& e) {
    // The message is checked too, so that a failure for another reason, such as a parsing error,
    // doesn't count as the expected refusal.
    EXPECT_NE(std::string(e.what()).find("does not match"), std::string::npos) << e.what();
  }

  auto sample = Module::Read(ReadFile(SAMPLE_DLL));
  auto mdb = ReadFile(std::string(SAMPLE_DLL) + ".mdb");
  EXPECT_EQ(DetectSymbolFormat(mdb), SymbolFormat::kMdb);
  // Byte 20 lies within the id at 16 to 31, so the file is still recognised as mdb and only the
  // comparison with the module fails.
  mdb[20] ^= 0xFF;  // inside the module id
  try {
    sample->ReadSymbols(mdb);
    FAIL() << "an mdb file of another build was accepted";
  } catch (const ModuleFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("MVID"), std::string::npos) << e.what();
  }
  // A refused file must leave the module without symbols, not with some that were partly read.
  EXPECT_EQ(sample->Symbols(), nullptr);

  const std::vector<uint8_t> neither = {'M', 'Z', 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(DetectSymbolFormat(neither));
  EXPECT_THROW(sample->ReadSymbols(neither), ModuleFormatError);
}

// A file whose header is sound but whose records are not is refused when it is read, not when
// a method that has a damaged record is first decoded.
TEST(SymbolsTest, DamagedRecordsAreRefusedWhenTheSymbolsAreRead) {
  const auto good = ReadFile(std::string(SAMPLE_DLL) + ".mdb");
  const auto u32 = [](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
  };
  const uint32_t table = u32(good, 72);
  const uint32_t count = u32(good, 68);
  // With at least three entries, the first, middle and last are different ones, so damage is tried
  // at both ends of the table and inside it.
  ASSERT_GT(count, 2u);
  for (uint32_t entry : {0u, count / 2, count - 1}) {
    for (uint32_t field : {4u, 8u}) {  // the method record and its line program
      SCOPED_TRACE(std::to_string(entry) + "/" + std::to_string(field));
      auto damaged = good;
      const size_t at = table + size_t{entry} * 12 + field;
      ASSERT_LE(at + 4, damaged.size());
      // The offset points at the last byte of the file. It is still inside the file, so a check of
      // the start alone would accept it, but the record has no room there.
      const uint32_t beyond = static_cast<uint32_t>(damaged.size()) - 1;
      for (int i = 0; i < 4; ++i) damaged[at + i] = static_cast<uint8_t>(beyond >> (8 * i));
      // A new module for each round keeps one refusal from influencing the next.
      auto sample = Module::Read(ReadFile(SAMPLE_DLL));
      EXPECT_THROW(sample->ReadSymbols(damaged), ModuleFormatError);
      EXPECT_EQ(sample->Symbols(), nullptr);
    }
  }
  // The undamaged file is accepted, which shows that the refusals above come from the changed
  // offsets.
  auto sample = Module::Read(ReadFile(SAMPLE_DLL));
  sample->ReadSymbols(good);
  EXPECT_NE(sample->Symbols(), nullptr);
}

// A body is decoded once and then kept, so symbols added later could not reach the bodies already
// handed out. Calling too late is a mistake of the caller, hence std::logic_error and not the
// ModuleFormatError used for bad input.
TEST(SymbolsTest, SymbolsMustComeBeforeTheFirstBody) {
  auto sample = Module::Read(ReadFile(SAMPLE_DLL));
  for (const TypeDefinition* t : sample->Types()) {
    for (const MethodDefinition* m : t->Methods()) m->Body();
  }
  EXPECT_THROW(sample->ReadSymbols(ReadFile(std::string(SAMPLE_DLL) + ".mdb")), std::logic_error);
}

// Symbols are optional: bodies still decode without them, with an empty point list and a null
// pointer on each instruction.
TEST(SymbolsTest, WithoutSymbolsBodiesHaveNoPoints) {
  auto sample = Module::Read(ReadFile(SAMPLE_DLL));
  for (const TypeDefinition* t : sample->Types()) {
    for (const MethodDefinition* m : t->Methods()) {
      if (const MethodBody* body = m->Body()) {
        EXPECT_TRUE(body->SequencePoints().empty());
        for (const Instruction& i : body->Instructions()) EXPECT_EQ(i.sequence_point, nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace cil
