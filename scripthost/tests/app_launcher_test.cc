// The launcher's start-up on the hand-driven clock: from the first scene to the entry class's
// first methods, and the launcher's teardown of the script host.
#include "scripthost/app_launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/scene.h"
#include "scripthost/tests/script_world.h"

namespace host {
namespace {

using testing::ScriptWorld;

class AppLauncherTest : public ScriptWorld {
 protected:
  AppLauncherTest() {
    engine::SceneManager::RegisterBuilder(kUpdateSceneName, [](engine::Scene&) {});
    engine::SceneManager::RegisterBuilder(kMainSceneName, [](engine::Scene&) {});
  }

  // The first scene: a launcher kept across loads, with the entry class name.
  engine::Handle<AppLauncher> Boot(const std::string& entry_class) {
    engine::Handle<AppLauncher> launcher;
    engine::SceneManager::RegisterBuilder("Boot", [&](engine::Scene&) {
      launcher = engine::GameObject::Create("Launcher")->AddComponent<AppLauncher>();
      launcher->entry_class_name = entry_class;
      launcher->persist = true;
    });
    engine::SceneManager::LoadScene("Boot");
    return launcher;
  }
};

// The lines the sample module wrote, in order, each with the frame it was written in.
std::vector<std::string> GameLines(const engine::MemoryLogSink& log) {
  std::vector<std::string> lines;
  for (const engine::LogEntry& entry : log.Entries()) {
    if (entry.message.rfind("[game] ", 0) == 0) lines.push_back(entry.message.substr(7));
  }
  return lines;
}

TEST_F(AppLauncherTest, StartsTheSampleModulesEntryClassAtTheFrameEndsOfTheStartUp) {
  InstallModule(HOST_SAMPLE_MODULE_PATH);
  Boot(HOST_SAMPLE_ENTRY_CLASS);
  Frames(2);
  engine::SceneManager::LoadScene(kMainSceneName);  // active and loaded from frame 3 on
  Frame();                                          // 3: the routine sees the main scene
  EXPECT_FALSE(ScriptHost::Instance()->IsLoaded());
  Frame();  // 4: the module is loaded and the entry bridge added
  EXPECT_TRUE(ScriptHost::Instance()->IsLoaded());
  EXPECT_TRUE(GameLines(log_).empty());
  Frame();  // 5: the entry bridge starts the entry class
  std::vector<std::string> lines = GameLines(log_);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "constructed");
  EXPECT_EQ(lines[1], "attached to Launcher");
  EXPECT_EQ(lines[2], "started");

  Frames(10);
  lines = GameLines(log_);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "timer fired 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "routine ends"), lines.end());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "start"), 0)
      << "the entry bridge forwards nothing";
}

TEST_F(AppLauncherTest, StartsTheEntryClassTwoAndThreeFrameEndsAfterTheMainScene) {
  InstallModule();
  auto launcher = Boot("Fixture.Entry");
  EXPECT_EQ(engine::Application::TargetFrameRate(), AppLauncher::kFrameRate);
  EXPECT_TRUE(engine::Application::RunInBackground());
  Frames(3);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), kUpdateSceneName);
  EXPECT_FALSE(ScriptHost::Instance()->IsLoaded());

  engine::SceneManager::LoadScene(kMainSceneName);  // active from frame 4 on
  Frame();
  EXPECT_FALSE(ScriptHost::Instance()->IsLoaded());
  Frame();
  EXPECT_TRUE(ScriptHost::Instance()->IsLoaded());
  ASSERT_TRUE(launcher->EntryBridge());
  EXPECT_EQ(Trace(), "");
  Frame();
  EXPECT_EQ(Trace(), "ctor@6;attach:True;awake@6;");
  Frames(3);
  EXPECT_EQ(Trace(), "ctor@6;attach:True;awake@6;") << "the entry bridge forwards nothing";
}

TEST_F(AppLauncherTest, AnEmptyEntryClassLoadsTheModuleAndRunsNothing) {
  InstallModule();
  auto launcher = Boot("");
  engine::SceneManager::LoadScene(kMainSceneName);
  Frames(5);
  EXPECT_TRUE(ScriptHost::Instance()->IsLoaded());
  EXPECT_FALSE(launcher->EntryBridge());
  EXPECT_EQ(Trace(), "");
}

TEST_F(AppLauncherTest, AMissingModuleIsLoggedAndTheAppKeepsRunning) {
  Boot("Fixture.Entry");
  engine::SceneManager::LoadScene(kMainSceneName);
  Frames(5);
  EXPECT_FALSE(ScriptHost::Instance()->IsLoaded());
  EXPECT_TRUE(log_.Contains(ScriptHost::Instance()->ModulePath(kModuleName)));
  EXPECT_TRUE(log_.Contains("the code module was not loaded"));
  Frames(3);
}

TEST_F(AppLauncherTest, OnlyTheRegisteredLaunchersTeardownDropsTheHost) {
  auto launcher = Boot("");
  ScriptHost* host = LoadedHost();
  auto duplicate = engine::GameObject::Create("Second")->AddComponent<AppLauncher>();
  Frame();
  EXPECT_FALSE(duplicate) << "the base class destroys a second launcher";
  EXPECT_EQ(ScriptHost::Instance(), host);
  EXPECT_TRUE(host->IsLoaded());

  engine::Object::Destroy(launcher->GetGameObject());
  Frame();
  EXPECT_NE(ScriptHost::Instance(), host);
  EXPECT_FALSE(ScriptHost::Instance()->IsLoaded());
}

}  // namespace
}  // namespace host
