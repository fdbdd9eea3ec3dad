// The build compiles C# sources into modules with their symbol files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CSharpModuleTest, BuildWritesModuleAndSymbols) {
  std::string module = ReadAll(FIXTURE_PATH);
  ASSERT_GT(module.size(), 2u);
  EXPECT_EQ(module.substr(0, 2), "MZ");
  EXPECT_GT(ReadAll(std::string(FIXTURE_PATH) + ".mdb").size(), 0u);
}

}  // namespace
