// The legacy payloads as the game module sees them: a C# module compiled against the generated
// native surface builds and reads data objects and JSON values through their bindings.
#include <gtest/gtest.h>

#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_types.h"
#include "legacynet/json_value.h"
#include "legacynet/object_serializer.h"
#include "runtime/string.h"
#include "scripthost/tests/script_world.h"

namespace legacy {
namespace {

// Each test names a method of the C# class LegacyFixture.Probe, runs it through Call and compares
// the text it returns. One string carries many values, split by separators, so a wrong value or a
// changed order fails the comparison.
class LegacyModuleTest : public host::testing::ScriptWorld {
 protected:
  LegacyModuleTest() { host_ = LoadedHost(); }

  std::string Call(const char* name, rt::Ref<rt::Object> argument = nullptr) {
    interp::IScriptType* type = host_->Runtime()->GetType("LegacyFixture.Probe");
    EXPECT_NE(type, nullptr);
    interp::IScriptMethod* method = type->GetMethods(name).at(0);
    std::vector<interp::ScriptSlot> args;
    // Without an argument the list stays empty and the method is called with no parameters.
    if (argument) args.emplace_back(std::move(argument));
    // The bypass is off just for the invocation and is set again before the result is read.
    host_->ThreadContext()->SetHandlerBypass(false);
    interp::ScriptSlot result =
        method->Invoke(host_->ThreadContext(), interp::ScriptSlot(), args, false);
    host_->ThreadContext()->SetHandlerBypass(true);
    // The cast gives null for a result that is not a string, which then shows up as a readable
    // mismatch.
    auto* text = dynamic_cast<rt::String*>(result.Object());
    return text ? text->ToUtf8() : "(no text)";
  }

  host::ScriptHost* host_ = nullptr;
};

TEST_F(LegacyModuleTest, TheModuleBuildsAndReadsDataObjects) {
  ASSERT_TRUE(host_->IsLoaded());
  EXPECT_EQ(Call("Build"),
            "pot,open,name,7,hand,seats|12.5|True|ann|seven|KD|True|"
            "bob|6|True|True|5");
  EXPECT_EQ(Call("Faults"), "duplicate;cast;missing;True");
  EXPECT_EQ(Call("BuildDerived"), "JC|cy|QH|2|2");
}

TEST_F(LegacyModuleTest, TheModuleReadsResponses) {
  ASSERT_TRUE(host_->IsLoaded());
  // The flag sent as 1 with type b comes back as True, and the player is read from the nested seat
  // object.
  rt::Ref<LegacyServerDataObject> data = LegacyServerObjectSerializer::Instance().Deserialize(
      "<dataObj><var n='result' t='s'>ok</var><var n='chips' t='n'>250</var>"
      "<obj t='a' o='seat'><var n='player' t='s'>ann</var><var n='ready' t='b'>1</var></obj>"
      "</dataObj>");
  EXPECT_EQ(Call("ReadResponse", data), "ok|250|ann|True");
  // ordered_json keeps keys in the order of the text, so the dump at the end can equal the input;
  // a sorting type would put cards first.
  auto json = rt::MakeRef<LegacyJsonValue>(nlohmann::ordered_json::parse(
      R"({"result":"ok","chips":1.5,"cards":["AS","KD"],"none":null,"ok":true})"));
  EXPECT_EQ(Call("ReadJson", json),
            "ok|1.5|2|KD|True|True|True|"
            R"({"result":"ok","chips":1.5,"cards":["AS","KD"],"none":null,"ok":true})");
}

}  // namespace
}  // namespace legacy
