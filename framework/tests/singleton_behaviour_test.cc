// Singleton components and the keep-alive host: duplicates, re-creation after destruction, kept
// singletons across scene loads, subclasses that replace the teardown, and DestroyAll.
#include "framework/singleton_behaviour.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/test_player.h"

namespace fw {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::LogType;
using engine::Object;
using engine::SceneManager;

// Drives singleton components through a simulated player: a test adds components or asks for
// Instance(), runs a frame so that deferred destruction takes effect, and then checks which object
// is left. Solo, Kept and the other types derive from the template with themselves as argument, so
// each has its own statics and one type's instance never stands in for another's. The later tests
// use PersistentObjectHost directly and check that its list tolerates repeated and destroyed
// entries.
class Solo : public SingletonBehaviour<Solo> {};

class Kept : public SingletonBehaviour<Kept> {};

// Handles the destroy message itself and never reaches the base teardown.
class OwnTeardown : public SingletonBehaviour<OwnTeardown> {
 public:
  // With the base version replaced, nothing the base would reset on destruction is reset, so
  // Instance() has to notice by itself that its object is gone.
  void OnDestroy() override {}
};

class FromPrefab : public SingletonBehaviour<FromPrefab> {
 public:
  static constexpr const char* kResourcePath = "singletons/FromPrefab";
};

class SingletonTest : public ::testing::Test {
 protected:
  // Declared before world_, so the sink is constructed first and destroyed last and is present for
  // the player's whole life.
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
};

TEST_F(SingletonTest, DuplicatesAreRemovedAndTheFirstStays) {
  auto first = GameObject::Create("First")->AddComponent<Solo>();
  auto second = GameObject::Create("Second")->AddComponent<Solo>();
  auto instance = Solo::Instance();
  EXPECT_EQ(instance, first);
  // One duplicate gives one warning. The later Instance() call adds none, as the repeated count at
  // the end checks.
  EXPECT_EQ(log_.Count(LogType::kWarning), 1u);
  EXPECT_TRUE(log_.Contains("fw::(anonymous namespace)::Solo"));
  world_.Frame();
  EXPECT_FALSE(second);
  // The handle tests false after destruction, yet get() still yields the component, whose own link
  // to its GameObject is dead as well.
  EXPECT_FALSE(second.get()->GetGameObject());
  EXPECT_EQ(Solo::Instance(), first);
  EXPECT_EQ(log_.Count(LogType::kWarning), 1u);
}

TEST_F(SingletonTest, DestroyedSingletonIsMadeAgainOnANewObject) {
  auto first = Solo::Instance();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Name(), "fw::(anonymous namespace)::Solo");
  EXPECT_EQ(Solo::Instance(), first);
  Object::Destroy(first->GetGameObject());
  // Object::Destroy takes effect at the end of the frame, so the singleton counts as gone only
  // after this call.
  world_.Frame();
  EXPECT_FALSE(Solo::IsCreated());
  auto second = Solo::Instance();
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(second->Name(), "fw::(anonymous namespace)::Solo");
}

TEST_F(SingletonTest, AfterADuplicatesTeardownInstanceStillAnswersTheFirst) {
  auto first = Solo::Instance();
  GameObject::Create("Late")->AddComponent<Solo>();  // its Awake destroys it at frame end
  world_.Frame();
  // The flags belong to the type, not to one component: the duplicate's teardown changed them
  // while first is still alive. They therefore can't tell whether an instance exists.
  EXPECT_FALSE(Solo::IsCreated());
  EXPECT_TRUE(Solo::IsDestroying());
  EXPECT_EQ(Solo::Instance(), first);
}

TEST_F(SingletonTest, InstanceNeverAnswersADestroyedObject) {
  auto first = OwnTeardown::Instance();
  ASSERT_TRUE(first);
  Object::DestroyImmediate(first->GetGameObject());
  auto second = OwnTeardown::Instance();
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get());
}

TEST_F(SingletonTest, KeptSingletonSurvivesSceneLoadsAndStaysUnique) {
  SceneManager::RegisterBuilder("Lobby", [](engine::Scene&) {
    // The builder runs on each load of "Lobby", so the second load adds a second Kept next to the
    // survivor.
    GameObject::Create("KeptHost")->AddComponent<Kept>()->persist = true;
  });
  // The host may already hold entries, so the later count is compared with this baseline.
  size_t kept_before = PersistentObjectHost::KeptCount();
  SceneManager::LoadScene("Lobby");
  auto first = Kept::Instance();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetGameObject()->GetScene()->Name(), "DontDestroyOnLoad");
  SceneManager::LoadScene("Lobby");
  world_.Frame();
  EXPECT_EQ(Kept::Instance(), first);
  EXPECT_EQ(Object::FindObjectsOfType<Kept>().size(), 1u);
  // Both the survivor and the destroyed duplicate were listed; destruction does not take an entry
  // off the list.
  EXPECT_EQ(PersistentObjectHost::KeptCount(), kept_before + 2);
  PersistentObjectHost::DestroyAll();  // skips the destroyed duplicate
  world_.Frame();
  EXPECT_FALSE(first);
  EXPECT_EQ(PersistentObjectHost::KeptCount(), 0u);
}

TEST_F(SingletonTest, KeepListsDuplicatesAndDestroyAllSkipsTheDead) {
  auto a = GameObject::Create("A");
  auto b = GameObject::Create("B");
  PersistentObjectHost::Keep(a);
  PersistentObjectHost::Keep(a);
  PersistentObjectHost::Keep(b);
  PersistentObjectHost::SetHideFlags(engine::HideFlags::kHideInHierarchy);
  EXPECT_EQ(a->GetHideFlags(), engine::HideFlags::kHideInHierarchy);
  Object::DestroyImmediate(b);
  // b is dead but still listed here, so the call has to step over it.
  PersistentObjectHost::SetHideFlags(engine::HideFlags::kNone);
  // a counts twice and the dead b once: 2 + 1 = 3.
  EXPECT_EQ(PersistentObjectHost::KeptCount(), 3u);
  PersistentObjectHost::DestroyAll();
  EXPECT_EQ(PersistentObjectHost::KeptCount(), 0u);
  world_.Frame();
  EXPECT_FALSE(a);
}

TEST_F(SingletonTest, ResourcePathInstantiatesThePrefab) {
  // Nothing is registered under the path yet. The failed call leaves no instance behind, so the
  // same call succeeds once the prefab is added.
  EXPECT_THROW(FromPrefab::Instance(), std::invalid_argument);
  EXPECT_FALSE(FromPrefab::IsCreated());
  engine::Resources::Add("singletons/FromPrefab",
                         rt::MakeRef<engine::Prefab>(
                             "FromPrefab", [](GameObject& go) { go.AddComponent<FromPrefab>(); }));
  auto instance = FromPrefab::Instance();
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->Name(), "singletons/FromPrefab");
  // The prefab already brings the component, so Instance() has to use that one instead of adding a
  // second.
  EXPECT_EQ(instance->GetGameObject()->GetComponents<FromPrefab>().size(), 1u);
}

TEST_F(SingletonTest, QuittingAnswersNone) {
  world_.player().Shutdown();
  // After shutdown the answer is an empty handle; no new object is made.
  EXPECT_FALSE(Solo::Instance());
}

}  // namespace
}  // namespace fw
