// Object lifecycles: the order of the lifecycle messages, activation, deferred destroys, the
// none-equality of destroyed objects and faults escaping messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

// Drives a TestPlayer world frame by frame and checks which messages components get, in what
// order, and what handles report once their object is gone. Recorder appends its tag and the
// message name to this one static trace, which is cleared before each test and often between
// phases, so that an expectation covers only the latest steps. Thrower and Counter count updates
// instead.
std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

class Recorder : public MonoBehaviour {
 public:
  // Read when a message arrives, so messages sent from within AddComponent still carry "r".
  std::string tag = "r";
  void Awake() override { Trace().push_back(tag + ".Awake"); }
  void OnEnable() override { Trace().push_back(tag + ".OnEnable"); }
  void Start() override { Trace().push_back(tag + ".Start"); }
  void FixedUpdate() override { Trace().push_back(tag + ".FixedUpdate"); }
  void Update() override { Trace().push_back(tag + ".Update"); }
  void LateUpdate() override { Trace().push_back(tag + ".LateUpdate"); }
  void OnDisable() override { Trace().push_back(tag + ".OnDisable"); }
  void OnDestroy() override { Trace().push_back(tag + ".OnDestroy"); }
  void OnApplicationQuit() override { Trace().push_back(tag + ".OnApplicationQuit"); }
};

class Thrower : public MonoBehaviour {
 public:
  int updates = 0;
  void Update() override {
    // Counted before the throw, so updates tells how often the message was sent although each call
    // fails.
    ++updates;
    throw std::runtime_error("update failed");
  }
};

class Counter : public MonoBehaviour {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

class LifecycleTest : public ::testing::Test {
 protected:
  // The trace is static and would otherwise carry entries over from the previous test.
  void SetUp() override { Trace().clear(); }
  MemoryLogSink log_;
  TestPlayer world_;
};

TEST_F(LifecycleTest, MessagesRunInFrameOrder) {
  auto go = GameObject::Create("A");
  go->AddComponent<Recorder>();
  EXPECT_THAT(Trace(), ElementsAre("r.Awake", "r.OnEnable"));
  Trace().clear();
  world_.Frame(0.02);  // exactly one fixed step (0.02 s)
  // No FixedUpdate is expected although 0.02 s is a whole step, because the component has not had
  // its Start when the frame begins.
  EXPECT_THAT(Trace(), ElementsAre("r.Start", "r.Update", "r.LateUpdate"));
  Trace().clear();
  world_.Frame(0.05);  // two more fixed steps are due
  // 0.05 s gives two steps and leaves 0.01 s. Had the first frame's 0.02 s been carried over,
  // there would be three.
  EXPECT_THAT(Trace(), ElementsAre("r.FixedUpdate", "r.FixedUpdate", "r.Update", "r.LateUpdate"));
  Trace().clear();
  Object::Destroy(go);
  // Destroy only marks the object: the handle stays valid and no message is sent until the next
  // frame.
  EXPECT_TRUE(go);
  EXPECT_TRUE(Trace().empty());
  // With the 0.01 s left over this makes 0.011 s, short of a fixed step. The object still gets its
  // Update and LateUpdate before it goes.
  world_.Frame(0.001);
  EXPECT_THAT(Trace(), ElementsAre("r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"));
  EXPECT_FALSE(go);
  EXPECT_TRUE(go == nullptr);
  EXPECT_THROW(go->Name(), MissingReferenceError);
}

TEST_F(LifecycleTest, InactiveObjectsWakeOnActivation) {
  auto parent = GameObject::Create("P");
  auto child = GameObject::Create("C");
  child->GetTransform()->SetParent(parent->GetTransform());
  parent->SetActive(false);
  auto r = child->AddComponent<Recorder>();
  EXPECT_TRUE(Trace().empty());
  // ActiveSelf is the child's own flag, which the parent's state does not touch; ActiveInHierarchy
  // also takes the parent into account.
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());
  world_.Frame();
  EXPECT_TRUE(Trace().empty());
  parent->SetActive(true);
  EXPECT_THAT(Trace(), ElementsAre("r.Awake", "r.OnEnable"));
  Trace().clear();
  // Toggling before the first frame sends OnDisable and OnEnable at once, but Start still comes
  // only once, in the next frame.
  r->SetEnabled(false);
  r->SetEnabled(true);
  world_.Frame();
  parent->SetActive(false);
  EXPECT_THAT(Trace(), ElementsAre("r.OnDisable", "r.OnEnable", "r.Start", "r.Update",
                                   "r.LateUpdate", "r.OnDisable"));
}

TEST_F(LifecycleTest, DisabledBehaviourAwakesButDoesNotStart) {
  auto go = GameObject::Create("A");
  go->SetActive(false);
  auto r = go->AddComponent<Recorder>();
  r->SetEnabled(false);
  go->SetActive(true);
  world_.Frames(2);
  // Awake follows the activation of the object even for a disabled component; OnEnable and Start
  // wait until it is enabled.
  EXPECT_THAT(Trace(), ElementsAre("r.Awake"));
  r->SetEnabled(true);
  world_.Frame(0.01);
  // The trace was not cleared, so the earlier Awake is still its first entry.
  EXPECT_THAT(Trace(), ElementsAre("r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"));
}

TEST_F(LifecycleTest, DestroyingAParentDestroysTheSubtreeOnce) {
  auto parent = GameObject::Create("P");
  auto child = GameObject::Create("C");
  child->GetTransform()->SetParent(parent->GetTransform());
  // The tag is set only after AddComponent has sent Awake and OnEnable, which is why the trace is
  // cleared afterwards.
  parent->AddComponent<Recorder>()->tag = "p";
  Trace().clear();
  child->AddComponent<Recorder>()->tag = "c";
  Trace().clear();
  // The child is doomed both through its parent and by itself, and the parent twice, yet each must
  // get OnDisable and OnDestroy once.
  Object::Destroy(parent);
  Object::Destroy(child);
  Object::Destroy(parent);
  world_.Frame(0.01);
  // The whole subtree is disabled before any part of it gets OnDestroy, with the parent first in
  // both rounds.
  EXPECT_THAT(Trace(), ElementsAre("p.Start", "c.Start", "p.Update", "c.Update", "p.LateUpdate",
                                   "c.LateUpdate", "p.OnDisable", "c.OnDisable", "p.OnDestroy",
                                   "c.OnDestroy"));
  EXPECT_FALSE(parent);
  EXPECT_FALSE(child);
  EXPECT_EQ(SceneManager::GetActiveScene()->RootCount(), 0);
}

TEST_F(LifecycleTest, DestroyingAComponentKeepsItsObject) {
  auto go = GameObject::Create("A");
  auto r = go->AddComponent<Recorder>();
  // Unlike Destroy, this takes effect within the call, so the handle is empty without running a
  // frame.
  Object::DestroyImmediate(r);
  EXPECT_FALSE(r);
  EXPECT_TRUE(go);
  EXPECT_FALSE(go->GetComponent<Recorder>());
  // An object keeps its transform: the request is refused with a logged error and not an
  // exception.
  Object::DestroyImmediate(go->GetTransform());
  EXPECT_EQ(log_.Count(LogType::kError), 1u);
  EXPECT_TRUE(go->GetTransform());
}

TEST_F(LifecycleTest, FaultInAMessageIsLoggedAndTheFrameGoesOn) {
  auto go = GameObject::Create("A");
  auto thrower = go->AddComponent<Thrower>();
  auto counter = go->AddComponent<Counter>();
  world_.Frames(3);
  // The faulting component stays enabled and is called again in every frame, giving one logged
  // exception per frame, while its neighbour on the same object misses none.
  EXPECT_EQ(thrower->updates, 3);
  EXPECT_EQ(counter->updates, 3);
  EXPECT_EQ(log_.Count(LogType::kException), 3u);
  EXPECT_TRUE(log_.Contains("update failed"));
}

TEST_F(LifecycleTest, ComponentsAddedDuringUpdateStartNextFrame) {
  class Spawner : public MonoBehaviour {
   public:
    void Update() override {
      // The handle doubles as the flag that limits this to one spawn.
      if (!spawned) spawned = GetGameObject()->AddComponent<Counter>();
    }
    Handle<Counter> spawned;
  };
  auto go = GameObject::Create("A");
  auto spawner = go->AddComponent<Spawner>();
  world_.Frame();
  ASSERT_TRUE(spawner->spawned);
  // Added while frame 1 was updating, the counter gets its first Update in frame 2.
  EXPECT_EQ(spawner->spawned->updates, 0);
  world_.Frame();
  EXPECT_EQ(spawner->spawned->updates, 1);
}

TEST_F(LifecycleTest, BehaviourMayDestroyItsOwnObjectImmediately) {
  class SelfDestroyer : public MonoBehaviour {
   public:
    void Update() override { Object::DestroyImmediate(GetGameObject()); }
  };
  auto go = GameObject::Create("A");
  go->AddComponent<SelfDestroyer>();
  auto counter = GameObject::Create("B")->AddComponent<Counter>();
  Handle<GameObject>* held = new Handle<GameObject>(go);
  // Leaves the heap handle as the test's only reference to the object.
  go = nullptr;
  world_.Frame();  // the only other holder goes away while the object's Update runs
  // The handle may still be asked after the object was destroyed from inside its own Update, and
  // it answers as empty.
  EXPECT_FALSE(*held);
  delete held;
  world_.Frame();
  // Two updates in two frames: removing the first object in the middle of the update pass must not
  // make the pass skip the next one.
  EXPECT_EQ(counter->updates, 2);
}

TEST_F(LifecycleTest, ShutdownSendsQuitThenDestroys) {
  auto go = GameObject::Create("A");
  go->AddComponent<Recorder>();
  Trace().clear();
  world_.player().Shutdown();
  // Shutdown destroys without waiting for a frame. There is no Start in the trace since no frame
  // ever ran.
  EXPECT_THAT(Trace(), ElementsAre("r.OnApplicationQuit", "r.OnDisable", "r.OnDestroy"));
  EXPECT_FALSE(go);
  EXPECT_FALSE(Application::IsPlaying());
}

TEST_F(LifecycleTest, HandlesCompareByLiveObject) {
  auto a = GameObject::Create("A");
  auto b = GameObject::Create("B");
  Handle<GameObject> a2 = a;
  EXPECT_TRUE(a == a2);
  EXPECT_FALSE(a == b);
  EXPECT_NE(a->GetInstanceID(), b->GetInstanceID());
  Object::DestroyImmediate(a);
  // A handle to a destroyed object equals one that never had an object, and so does the copy taken
  // earlier.
  EXPECT_TRUE(a == Handle<GameObject>());
  EXPECT_TRUE(a2 == nullptr);
  Handle<GameObject> none;
  // Using an empty handle raises the same error as using one whose object was destroyed.
  EXPECT_THROW(none->Name(), MissingReferenceError);
}

}  // namespace
}  // namespace engine
