// Scene flow: one bundle scene load at a time, refusals as log lines, activation unloading the
// other scenes.
#include "scripthost/scene_flow.h"

#include <gtest/gtest.h>

#include "scripthost/tests/content_site.h"

namespace host::testing {
namespace {

// Publishes two bundles of one scene each, Lobby and Table, and initializes BundleManager from
// them before each test body runs. The bundle loads of SceneFlow depend on that finished manifest.
// The tests of unloading, activation and routines register builders for scenes of their own
// instead, and all of them run frames before looking at the outcome, because scene work finishes
// over later frames.
class SceneFlowTest : public ContentSite {
 protected:
  void SetUp() override {
    std::vector<engine::ManifestEntry> entries;
    for (const char* scene : {"Lobby", "Table"}) {
      engine::BundleContents c;
      c.name = std::string("scene_") + scene;
      c.scenes = {{scene, {std::string(scene) + "Root"}}};
      auto bytes = engine::WriteBundle(c);
      WriteFile(PlatformDir() / c.name, std::string(bytes.begin(), bytes.end()));
      entries.push_back({c.name, c.hash, {}});
    }
    WriteManifestBundle(entries);
    world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string());
    BundleManager::SetSourceUrl(server_->BaseUrl() + "/1.2");
    auto manifest = BundleManager::Initialize();
    ASSERT_TRUE(RunUntil([&] { return manifest->IsDone(); }));
  }
};

TEST_F(SceneFlowTest, OnlyTheFirstOfTwoBundleLoadsInAFrameHappens) {
  SceneFlow::LoadScene("Lobby");
  // Lobby is still loading at this point, so this request is dropped, not queued. The three extra
  // frames below give a wrongly queued load time to show itself.
  SceneFlow::LoadScene("Table");
  ASSERT_TRUE(RunUntil([] { return !SceneFlow::Instance()->Loading(); }));
  world_->Frames(3);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "Lobby");
  EXPECT_FALSE(engine::SceneManager::GetSceneByName("Table"));

  SceneFlow::LoadScene("Lobby");
  EXPECT_TRUE(log_.Contains("Lobby is already loaded"));
}

TEST_F(SceneFlowTest, UnloadAndActivate) {
  for (const char* name : {"A", "B", "C"}) {
    engine::SceneManager::RegisterBuilder(
        name, [name](engine::Scene&) { engine::GameObject::Create(std::string(name) + "Root"); });
  }
  engine::SceneManager::LoadScene("A");
  engine::SceneManager::LoadScene("B", engine::LoadSceneMode::kAdditive);
  engine::SceneManager::LoadScene("C", engine::LoadSceneMode::kAdditive);
  auto flow = SceneFlow::Instance();
  // Activating B unloads the scenes around it. Without this the flow's object would go with the
  // scene that holds it, and the later calls through flow would have no live component.
  engine::Object::DontDestroyOnLoad(flow->GetGameObject());

  // A was loaded alone and is the active scene; the additive loads of B and C do not change that.
  EXPECT_EQ(flow->UnloadScene("A"), nullptr);
  EXPECT_TRUE(log_.Contains("The active scene is not unloaded"));
  EXPECT_EQ(flow->UnloadScene("Nowhere"), nullptr);
  EXPECT_TRUE(log_.Contains("Nowhere is not loaded"));
  SceneFlow::ActivateScene("Nowhere");
  EXPECT_TRUE(log_.Contains("Nowhere is not a valid scene"));

  SceneFlow::ActivateScene("B");
  world_->Frames(2);
  // One scene remains out of three: activating B unloaded both A, active until then, and C, which
  // never was.
  ASSERT_EQ(engine::SceneManager::SceneCount(), 1);
  EXPECT_EQ(engine::SceneManager::GetSceneAt(0)->Name(), "B");

  // C is loaded again to show the accepted case: a scene that is loaded and not active yields an
  // operation, and is gone some frames later.
  engine::SceneManager::LoadScene("C", engine::LoadSceneMode::kAdditive);
  EXPECT_TRUE(flow->UnloadScene("C"));
  world_->Frames(3);
  EXPECT_FALSE(engine::SceneManager::GetSceneByName("C"));
}

TEST_F(SceneFlowTest, TheBuiltInSceneRoutineLoadsWhenItRunsNotWhenItIsMade) {
  engine::SceneManager::RegisterBuilder(
      "Cellar", [](engine::Scene&) { engine::GameObject::Create("Crate"); });
  auto flow = SceneFlow::Instance();
  engine::Object::DontDestroyOnLoad(flow->GetGameObject());
  rt::Ref<engine::Enumerator> routine =
      SceneFlow::LoadSceneRoutine("Cellar", engine::LoadSceneMode::kAdditive);
  // These frames pass with the routine made but not started. A load begun while making it would
  // show up here.
  world_->Frames(3);
  EXPECT_FALSE(engine::SceneManager::GetSceneByName("Cellar"));
  flow->StartCoroutine(routine);
  world_->Frames(3);
  auto cellar = engine::SceneManager::GetSceneByName("Cellar");
  ASSERT_TRUE(cellar);
  EXPECT_TRUE(cellar->IsLoaded());
}

}  // namespace
}  // namespace host::testing
