// libFuzzer target over the module reader: an input that is neither symbol format is opened as
// a module image and decoded completely; an mdb input is read as the symbols of the mcs-built
// sample, a Portable PDB input as those of whichever fixture module it belongs to.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modulereader/module.h"
#include "modulereader/tests/decode_all.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::vector<std::vector<uint8_t>>& PdbModules() {
  static const std::vector<std::vector<uint8_t>> modules = [] {
    std::vector<std::vector<uint8_t>> list;
    for (const char* name : {"line.exe", "DocumentsTestTarget.dll", "PdbChecksumLib.dll",
                             "EmptyPdb.dll", "TargetLib.dll"}) {
      list.push_back(ReadFile(std::string(FIXTURE_DIR) + "/portable-pdb/" + name));
    }
    return list;
  }();
  return modules;
}

void ReadWithSymbols(const std::vector<uint8_t>& image, std::span<const uint8_t> symbols) {
  auto module = cil::Module::Read(std::span<const uint8_t>(image));
  module->ReadSymbols(symbols);
  cil::testing::DecodeAll(*module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> sample = ReadFile(SAMPLE_DLL);
  std::span<const uint8_t> input(data, size);
  auto format = cil::DetectSymbolFormat(input);
  try {
    if (!format) {
      cil::testing::DecodeAll(*cil::Module::Read(input));
    } else if (*format == cil::SymbolFormat::kMdb) {
      ReadWithSymbols(sample, input);
    } else {
      for (const auto& image : PdbModules()) {
        try {
          ReadWithSymbols(image, input);
        } catch (const cil::ModuleFormatError&) {
        }
      }
    }
  } catch (const cil::ModuleFormatError&) {
  }
  return 0;
}
