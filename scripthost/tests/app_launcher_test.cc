// The launcher's start-up on the hand-driven clock: from the first scene to the entry class's
// first methods, and the launcher's teardown of the script host.
#include "scripthost/app_launcher.h"

#include <gtest/gtest.h>

#include <string>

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
