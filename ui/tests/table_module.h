// The table module (tests/fixtures/table_module.cs) loaded by the script host on a fresh data
// folder, and its static calls answered as text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/test_player.h"
#include "interpreter/boxing.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_list.h"
#include "interpreter/script_types.h"
#include "runtime/string.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_bindings.h"
#include "scripthost/script_host.h"
#include "ui/bindings.h"

namespace ui::testing {

class TableModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AddNativeSurface();
    host::RegisterNativeSurface();
  }

  // A derived fixture picks the platform the module will see; it has to be known here because the
  // player is created with it.
  explicit TableModule(engine::RuntimePlatform platform = engine::RuntimePlatform::kIPhonePlayer)
      : data_(std::filesystem::temp_directory_path() /
              ("table_module_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    namespace fs = std::filesystem;
    fs::remove_all(data_);
    const fs::path folder = data_ / host::kContentFolderName;
    fs::create_directories(folder);
    const std::string name = host::kModuleName;
    // The file names are put together from the host's own constants, so they match what Init looks
    // for.
    fs::copy_file(TABLE_FIXTURE, folder / (name + host::ScriptHost::kModuleSuffix));
    fs::copy_file(std::string(TABLE_FIXTURE) + ".mdb",
                  folder / (name + host::ScriptHost::kSymbolSuffix));
    host::ScriptHost::Instance()->ClearInstance();
    // Created after the folder is filled and before Init, which loads the module into the running
    // player.
    world_ = std::make_unique<engine::TestPlayer>(data_.string(), platform);
    host::ScriptHost::Instance()->Init(host::kModuleName);
    EXPECT_TRUE(host::ScriptHost::Instance()->IsLoaded());
  }
  ~TableModule() override {
    // The world is destroyed while the script host still exists; the host follows, and the folder
    // goes last.
    world_.reset();
    host::ScriptHost::Instance()->ClearInstance();
    std::filesystem::remove_all(data_);
  }

  // TableFixture.<type>.<method>(arguments) as text; a managed fault fails the test.
  std::string Call(const char* type_name, const char* method,
                   std::vector<rt::Ref<rt::Object>> arguments = {}) {
    host::ScriptHost* script = host::ScriptHost::Instance();
    interp::IScriptType* type =
        script->Runtime()->GetType(std::string("TableFixture.") + type_name);
    EXPECT_NE(type, nullptr) << type_name;
    // The expectation above has already failed the test; returning here avoids a null call and
    // lets the caller's comparison fail as well.
    if (!type) return "";
    std::vector<interp::IScriptType*> types;
    std::vector<interp::ScriptSlot> slots;
    for (const auto& a : arguments) {
      // The overload is chosen by the runtime type of each argument, so arguments must not be
      // null. Types and slots are filled together and stay matched by index.
      types.push_back(script->Runtime()->GetType(a->GetType()));
      slots.push_back(interp::ObjectToSlot(a, a->GetType()));
    }
    interp::ScriptTypeList list(types);
    interp::IScriptMethod* m = type->GetMethod(method, &list);
    EXPECT_NE(m, nullptr) << method;
    if (!m) return "";
    // The module's own catch clauses see native faults (the host bypasses them by default).
    script->ThreadContext()->SetHandlerBypass(false);
    // The thread context belongs to the singleton host, so the setting must be put back on each
    // way out, including when the call throws.
    struct Restore {
      host::ScriptHost* script;
      ~Restore() { script->ThreadContext()->SetHandlerBypass(true); }
    } restore{script};
    try {
      // The empty second argument is the instance: the methods called here are static.
      interp::ScriptSlot result = m->Invoke(script->ThreadContext(), {}, slots, false);
      // A null result or one that is not a string comes back as an empty text, so an empty answer
      // does not prove that the method returned one.
      auto* text = dynamic_cast<rt::String*>(result.Object());
      return text ? text->ToUtf8() : "";
    } catch (const std::exception& fault) {
      // Turns the fault into a test failure naming the method, so the rest of the test still runs.
      ADD_FAILURE() << method << ": " << fault.what();
      return "";
    }
  }

  std::filesystem::path data_;
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
};

}  // namespace ui::testing
