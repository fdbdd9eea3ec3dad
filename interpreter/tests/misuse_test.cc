// Instruction misuses no compiler writes, made by rewriting an mcs-built module's bytes: the
// body is refused with the malformed-program fault when it is prepared, instead of running with
// changed meaning.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "interpreter/script_members.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/tests/test_support.h"
#include "modulereader/module.h"
#include "runtime/exception.h"

namespace interp {
namespace {

using Bytes = std::vector<uint8_t>;

// The token of a member of Misuse.Holder.
uint32_t HolderToken(const Bytes& image, std::string_view name, bool field) {
  // The module is read again on each call and released on return, so only the token, a plain
  // number, leaves the function.
  auto module = cil::Module::Read(image);
  for (const cil::TypeDefinition* type : module->Types()) {
    if (type->FullName() != "Misuse.Holder") continue;
    // The caller says which kind it wants, since fields and methods are separate lists and could
    // share a name.
    if (field) {
      for (const auto* f : type->Fields()) {
        if (f->Name() == name) return f->MetadataToken();
      }
    } else {
      for (const auto* m : type->Methods()) {
        if (m->Name() == name) return m->MetadataToken();
      }
    }
  }
  // Marks the test as failed but does not stop it; the caller carries on with token 0.
  ADD_FAILURE() << name;
  return 0;
}

// An instruction with a token operand is the opcode byte followed by the token's four bytes,
// lowest first: opcode 0x73 with token 0x06000002 gives 73 02 00 00 06.
Bytes WithToken(uint8_t opcode, uint32_t token) {
  return {opcode, static_cast<uint8_t>(token), static_cast<uint8_t>(token >> 8),
          static_cast<uint8_t>(token >> 16), static_cast<uint8_t>(token >> 24)};
}

// Replaces every occurrence of `from` (there must be one) with `to`.
void Replace(Bytes& image, const Bytes& from, const Bytes& to) {
  auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
  // A failed assertion returns from this function only, leaving the image unchanged.
  ASSERT_NE(at, image.end());
  for (; at != image.end(); at = std::search(at + 1, image.end(), from.begin(), from.end())) {
    // Written over the match in place, so `to` must be as long as `from`; otherwise the bytes that
    // follow would be overwritten or left over.
    std::copy(to.begin(), to.end(), at);
  }
}

TEST(MisuseTest, InstructionMisusesAreRefusedWhenTheBodyIsPrepared) {
  const Bytes original = testing::ReadFile(MISUSE_FIXTURE);
  ASSERT_FALSE(original.empty());
  const uint32_t ctor = HolderToken(original, ".ctor", false);
  const uint32_t make = HolderToken(original, "Make", false);
  const uint32_t value = HolderToken(original, "Value", true);
  const uint32_t shared = HolderToken(original, "Shared", true);
  struct Case {
    const char* method;
    std::function<void(Bytes&)> rewrite;
    const char* message;
  };
  const Case cases[] = {
      {"MakeOne", [&](Bytes& b) { Replace(b, WithToken(0x73, ctor), WithToken(0x73, make)); },
       "no instance constructor"},
      {"ReadValue", [&](Bytes& b) { Replace(b, WithToken(0x7B, value), WithToken(0x7B, shared)); },
       "static field"},
      {"ReadShared", [&](Bytes& b) { Replace(b, WithToken(0x7E, shared), WithToken(0x7E, value)); },
       "instance field"},
      {"Sum",
       [](Bytes& b) {
         // ldc.i4.1 and stloc.0 take one byte each, and the two-byte tail. prefix fills their
         // place exactly. The prefix then stands before ldc.i4.2, which is not a call.
         Replace(b, {0x17, 0x0A, 0x18, 0x0B}, {0xFE, 0x14, 0x18, 0x0B});
       },
       "tail. prefix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Each case works on its own copy, so the rewrites do not add up.
    Bytes image = original;
    c.rewrite(image);
    testing::RecordingLogger logger;
    ScriptRuntime runtime(&logger);
    // Loading must accept the changed image; the refusal is expected only from Body below.
    runtime.LoadModule(image, {});
    ScriptThreadContext context(&runtime);
    IScriptType* uses = runtime.GetType("Misuse.Uses");
    ASSERT_NE(uses, nullptr);
    auto methods = uses->AsInterpreted()->GetMethods(c.method);
    ASSERT_EQ(methods.size(), 1u);
    try {
      static_cast<ScriptMethodWrapper*>(methods[0])->Body();
      ADD_FAILURE() << "the body was accepted";
    } catch (const rt::ManagedException& fault) {
      EXPECT_NE(std::string(fault.what()).find(c.message), std::string::npos) << fault.what();
    }
  }
  // The unchanged module prepares every body.
  testing::RecordingLogger logger;
  ScriptRuntime runtime(&logger);
  runtime.LoadModule(original, {});
  ScriptThreadContext context(&runtime);
  // The same four methods, unchanged, must prepare, which shows that the refusals above come from
  // the rewrites.
  for (const char* method : {"MakeOne", "ReadValue", "ReadShared", "Sum"}) {
    auto methods = runtime.GetType("Misuse.Uses")->AsInterpreted()->GetMethods(method);
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_NE(static_cast<ScriptMethodWrapper*>(methods[0])->Body(), nullptr) << method;
  }
}

}  // namespace
}  // namespace interp
