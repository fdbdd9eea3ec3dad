// Shared pieces of the script host tests: a persistent data folder holding the test module and
// its symbol file where the host reads them, a player on the hand-driven clock, a fresh script
// host per test, and access to what the module recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/log.h"
#include "engine/test_player.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_types.h"
#include "runtime/string.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_host.h"

namespace host::testing {

namespace fs = std::filesystem;

class ScriptWorld : public ::testing::Test {
 protected:
  ScriptWorld()
      : data_(fs::temp_directory_path() /
              ("script_world_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(data_);
    fs::create_directories(data_ / kContentFolderName);
    ScriptHost::Instance()->ClearInstance();
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
  }
  ~ScriptWorld() override {
    world_.reset();
    ScriptHost::Instance()->ClearInstance();
    fs::remove_all(data_);
  }

  // A module (the test module by default) and its .mdb symbols as <data>/content/game.dll and
  // game.pdb.
  void InstallModule(const std::string& module = SCRIPT_FIXTURE) {
    const fs::path folder = data_ / kContentFolderName;
    const std::string name = kModuleName;
    fs::copy_file(module, folder / (name + ScriptHost::kModuleSuffix),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(module + ".mdb", folder / (name + ScriptHost::kSymbolSuffix),
                  fs::copy_options::overwrite_existing);
  }

  static void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  ScriptHost* LoadedHost() {
    InstallModule();
    ScriptHost* host = ScriptHost::Instance();
    host->Init(kModuleName);
    EXPECT_TRUE(host->IsLoaded());
    return host;
  }

  // What the module's entry classes recorded, "a;b;".
  std::string Trace() {
    ScriptHost* host = ScriptHost::Instance();
    if (!host->IsLoaded()) return "";
    interp::IScriptField* text = host->Runtime()->GetType("Fixture.Trace")->GetField("Text");
    interp::ScriptSlot value = text->GetValue(nullptr);
    auto* s = dynamic_cast<rt::String*>(value.Object());
    return s ? s->ToUtf8() : "";
  }

  void Frame() { world_->Frame(); }
  void Frames(int count) { world_->Frames(count); }

  fs::path data_;
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
};

}  // namespace host::testing
