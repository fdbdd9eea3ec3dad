// Decodes every method body of the core libraries Debian installs with the Mono compiler:
// real modules that nobody here wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "modulereader/module.h"

namespace cil {
namespace {

// Runs large installed assemblies through the reader, walking the method and type tables row by
// row instead of looking up known names. The test is instantiated with one path at a time; it
// resolves each method token, decodes the body and asks each type, field or method operand for its
// name. It then checks the constants of all fields and the assembly's identity.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Touch(const Type* type) { EXPECT_FALSE(type->FullName().empty()); }

class RealInputTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealInputTest, EveryBodyDecodesAndEveryTokenResolves) {
  const std::string path = GetParam();
  // The libraries are optional on a build machine, so a missing one skips the test instead of
  // failing it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  auto module = Module::Read(ReadFile(path));
  size_t bodies = 0, operands = 0;
  // A token has the table in its top byte and a row number below it. Rows count from 1, so the
  // first method is 0x06000001 and the last row is included.
  for (uint32_t row = 1; row <= module->MethodDefinitionCount(); ++row) {
    const MethodReference* ref = module->ResolveMethod(0x06000000 | row);
    const MethodDefinition* method = ref->As<MethodDefinition>();
    ASSERT_NE(method, nullptr);
    EXPECT_FALSE(method->FullName().empty());
    const MethodBody* body = method->Body();
    // Abstract and external methods have no code, and Body() is null for them.
    if (body == nullptr) continue;
    ++bodies;
    for (const LocalVariable& local : body->Variables()) Touch(local.type);
    for (const ExceptionHandler& h : body->ExceptionHandlers()) {
      if (h.catch_type) Touch(h.catch_type);
    }
    for (const Instruction& i : body->Instructions()) {
      if (auto* t = std::get_if<const Type*>(&i.operand)) {
        Touch(*t);
      } else if (auto* f = std::get_if<const FieldReference*>(&i.operand)) {
        EXPECT_FALSE((*f)->FullName().empty());
      } else if (auto* m = std::get_if<const MethodReference*>(&i.operand)) {
        EXPECT_FALSE((*m)->FullName().empty());
      } else {
        continue;
      }
      ++operands;
    }
  }
  // The minimum counts keep the test from passing on a module where little was decoded.
  EXPECT_GT(bodies, 1000u);
  // Every literal field's constant decodes (integers, floats, texts, null references).
  size_t constants = 0;
  for (uint32_t row = 1; row <= module->TypeDefinitionCount(); ++row) {
    for (const FieldDefinition* f :
         module->ResolveType(0x02000000 | row)->As<TypeDefinition>()->Fields()) {
      std::optional<ConstantValue> value = f->Constant();
      // The check works both ways: a literal without a constant fails, and so does a constant on
      // another field.
      EXPECT_EQ(value.has_value(), f->IsLiteral()) << f->FullName();
      constants += value.has_value();
    }
  }
  EXPECT_GT(constants, 100u);
  // The token of the library's own full public key is derived with SHA-1.
  ASSERT_NE(module->Assembly(), nullptr);
  EXPECT_EQ(module->Assembly()->FullName(),
            std::filesystem::path(path).stem().string() +
                ", Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089");
  EXPECT_GT(operands, bodies);
}

INSTANTIATE_TEST_SUITE_P(Debian, RealInputTest,
                         ::testing::Values("/usr/lib/mono/4.5/mscorlib.dll",
                                           "/usr/lib/mono/4.5/System.dll",
                                           "/usr/lib/mono/4.5/System.Core.dll"));

}  // namespace
}  // namespace cil
