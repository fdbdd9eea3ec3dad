// Tests of the symbol readers: Portable PDB files made by another compiler, the mdb files mcs
// writes, format detection and the refusal of symbols that belong to another build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modulereader/module.h"

namespace cil {
namespace {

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
    module->ReadSymbols(pdb);
    std::vector<std::string> documents;
    for (const Document& d : module->Symbols()->Documents()) documents.push_back(d.url);
    EXPECT_EQ(documents, c.documents);
    for (uint32_t row = 1; row <= module->MethodDefinitionCount(); ++row) {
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
  EXPECT_EQ(main->Body()->Instructions()[0].sequence_point, &points[0]);
}

TEST(SymbolsTest, SymbolsOfAnotherBuildAreRefused) {
  auto target = Module::Read(ReadFile(Fixture("TargetLib.dll")));
  try {
    target->ReadSymbols(ReadFile(Fixture("line.pdb")));
    FAIL() << "a foreign Portable PDB was accepted";
  } catch (const ModuleFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("does not match"), std::string::npos) << e.what();
  }

  auto sample = Module::Read(ReadFile(SAMPLE_DLL));
  auto mdb = ReadFile(std::string(SAMPLE_DLL) + ".mdb");
  EXPECT_EQ(DetectSymbolFormat(mdb), SymbolFormat::kMdb);
  mdb[20] ^= 0xFF;  // inside the module id
  try {
    sample->ReadSymbols(mdb);
    FAIL() << "an mdb file of another build was accepted";
  } catch (const ModuleFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("MVID"), std::string::npos) << e.what();
  }
  EXPECT_EQ(sample->Symbols(), nullptr);

  const std::vector<uint8_t> neither = {'M', 'Z', 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(DetectSymbolFormat(neither));
  EXPECT_THROW(sample->ReadSymbols(neither), ModuleFormatError);
}

TEST(SymbolsTest, SymbolsMustComeBeforeTheFirstBody) {
  auto sample = Module::Read(ReadFile(SAMPLE_DLL));
  for (const TypeDefinition* t : sample->Types()) {
    for (const MethodDefinition* m : t->Methods()) m->Body();
  }
  EXPECT_THROW(sample->ReadSymbols(ReadFile(std::string(SAMPLE_DLL) + ".mdb")), std::logic_error);
}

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
