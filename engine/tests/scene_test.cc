// Scenes, resources and object queries: single and additive loads, objects kept across loads,
// asynchronous loads, unloads, prefabs, FindObjectsOfType and GameObject::Find.
#include <gtest/gtest.h>

#include "engine/asset_bundle.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/test_player.h"
#include "engine/ui_widgets.h"

namespace engine {
namespace {

// Loads small scenes made by registered builders and checks which objects live, what the queries
// find and which errors are logged. Marker records how often it woke and whether an object named
// "Second" could be found at that moment, which tells if waking waited for the whole scene or
// prefab. Handles kept by the tests turn false once their object is destroyed, and that is how
// removal is observed. Asynchronous loads and unloads finish only when the test steps the world by
// a frame. The tests after the fixture's own either create a TestPlayer themselves or need no
// world.
class Marker : public MonoBehaviour {
 public:
  int awakes = 0;
  bool saw_sibling_on_awake = false;
  void Awake() override {
    ++awakes;
    saw_sibling_on_awake = static_cast<bool>(GameObject::Find("Second"));
  }
};

// log_ is declared before world_, so it is constructed first and destroyed last, and the sink
// exists for the world's whole life.
class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    SceneManager::RegisterBuilder("Menu", [](Scene&) {
      // "First" is created before "Second", so its Marker can see "Second" in Awake only if waking
      // is put off until the builder has returned.
      GameObject::Create("First")->AddComponent<Marker>();
      GameObject::Create("Second")->AddComponent<Marker>();
    });
    SceneManager::RegisterBuilder("Hud", [](Scene&) { GameObject::Create("Hud"); });
  }
  MemoryLogSink log_;
  TestPlayer world_;
};

TEST_F(SceneTest, SingleLoadReplacesScenesButKeepsKeptObjects) {
  auto kept = GameObject::Create("Kept");
  auto dropped = GameObject::Create("Dropped");
  Object::DontDestroyOnLoad(kept);
  SceneManager::LoadScene("Menu");
  EXPECT_TRUE(kept);
  EXPECT_FALSE(dropped);
  // Kept objects move to a scene of their own, which SceneCount leaves out and whose roots do not
  // count towards Menu's two.
  EXPECT_EQ(kept->GetScene()->Name(), "DontDestroyOnLoad");
  EXPECT_EQ(SceneManager::SceneCount(), 1);
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Menu");
  EXPECT_EQ(SceneManager::GetActiveScene()->RootCount(), 2);
  // Behaviours of a scene wake once the whole scene is built.
  auto first = GameObject::Find("First")->GetComponent<Marker>();
  EXPECT_EQ(first->awakes, 1);
  EXPECT_TRUE(first->saw_sibling_on_awake);
}

TEST_F(SceneTest, AdditiveLoadAndUnload) {
  SceneManager::LoadScene("Menu");
  SceneManager::LoadScene("Hud", LoadSceneMode::kAdditive);
  EXPECT_EQ(SceneManager::SceneCount(), 2);
  // An additive load does not change the active scene.
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Menu");
  auto hud = GameObject::Find("Hud");
  ASSERT_TRUE(hud);
  auto op = SceneManager::UnloadSceneAsync("Hud");
  ASSERT_TRUE(op);
  // The unload is only requested here; the scene and its objects go during the next frame.
  EXPECT_FALSE(op->IsDone());
  world_.Frame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_FALSE(hud);
  EXPECT_EQ(SceneManager::SceneCount(), 1);
  // A refused unload returns an empty handle and logs the one error counted below.
  EXPECT_FALSE(SceneManager::UnloadSceneAsync("Menu"));  // the last scene stays
  EXPECT_EQ(log_.Count(LogType::kError), 1u);
}

TEST_F(SceneTest, AsyncLoadFinishesAtFrameEnd) {
  bool completed = false;
  auto op = SceneManager::LoadSceneAsync("Menu");
  ASSERT_TRUE(op);
  op->AddCompletedHandler([&](AsyncOperation&) { completed = true; });
  // Requesting the load builds nothing yet, so the handler added above is in place before
  // completion.
  EXPECT_FALSE(GameObject::Find("First"));
  world_.Frame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_TRUE(completed);
  EXPECT_TRUE(GameObject::Find("First"));
}

TEST_F(SceneTest, UnknownScenesAreLoggedErrors) {
  SceneManager::LoadScene("Nowhere");
  EXPECT_FALSE(SceneManager::LoadSceneAsync("Nowhere"));
  // One error from each call: the direct load logs and returns, the asynchronous one also gives
  // back an empty handle. The starting scene stays active.
  EXPECT_EQ(log_.Count(LogType::kError), 2u);
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Untitled");
}

TEST_F(SceneTest, FindObjectsOfTypeSkipsInactiveInStableOrder) {
  SceneManager::LoadScene("Menu");
  auto third = GameObject::Create("Third");
  third->AddComponent<Marker>();
  auto kept = GameObject::Create("Kept");
  kept->AddComponent<Marker>();
  Object::DontDestroyOnLoad(kept);
  // Four Markers exist at this point: two from Menu, then Third and Kept. Switching off Second
  // leaves three, with the scene's objects first and the kept one last.
  GameObject::Find("Second")->SetActive(false);
  auto found = Object::FindObjectsOfType<Marker>();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0]->Name(), "First");
  EXPECT_EQ(found[1]->Name(), "Third");
  EXPECT_EQ(found[2]->Name(), "Kept");
  EXPECT_EQ(Object::FindObjectOfType<Marker>()->Name(), "First");
  EXPECT_FALSE(GameObject::Find("Second"));
}

TEST_F(SceneTest, FindByPath) {
  auto root = GameObject::Create("Root");
  auto child = GameObject::Create("Child");
  auto leaf = GameObject::Create("Leaf");
  child->GetTransform()->SetParent(root->GetTransform());
  leaf->GetTransform()->SetParent(child->GetTransform());
  EXPECT_EQ(GameObject::Find("Root/Child/Leaf"), leaf);
  EXPECT_EQ(GameObject::Find("/Root/Child"), child);
  // A bare name matches at any depth, not only among the roots.
  EXPECT_EQ(GameObject::Find("Leaf"), leaf);
  // A transform's search is relative to itself, so the path leaves out "Root".
  EXPECT_EQ(root->GetTransform()->Find("Child/Leaf")->GetGameObject(), leaf);
  // A path must name each level; Leaf is a grandchild of Root, so skipping Child finds nothing.
  EXPECT_FALSE(GameObject::Find("Root/Leaf"));
  EXPECT_FALSE(root->GetTransform()->Find("Child/Nope"));
  // Leaf's own flag stays on, but an inactive parent is enough to hide it from GameObject::Find.
  child->SetActive(false);
  EXPECT_FALSE(GameObject::Find("Root/Child/Leaf"));
  EXPECT_TRUE(root->GetTransform()->Find("Child/Leaf"));  // transforms find inactive children
}

TEST_F(SceneTest, PrefabsInstantiateAfterTheyAreBuilt) {
  // The Marker is added before its "Second" child exists, so the flag checked below is true only
  // if Awake waits for the builder to finish.
  Resources::Add("ui/Panel", rt::MakeRef<Prefab>("Panel", [](GameObject& go) {
                   go.AddComponent<Marker>();
                   auto child = GameObject::Create("Second");
                   child->GetTransform()->SetParent(go.GetTransform());
                 }));
  auto prefab = Resources::Load("ui/Panel");
  ASSERT_TRUE(prefab);
  // A missing resource gives an empty handle, not an exception.
  EXPECT_FALSE(Resources::Load("ui/Missing"));
  auto copy = Object::Instantiate<GameObject>(prefab);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Name(), "Panel(Clone)");
  EXPECT_TRUE(copy->ActiveSelf());
  EXPECT_TRUE(copy->GetComponent<Marker>()->saw_sibling_on_awake);
  // Instantiate throws for null and for an object that is neither a prefab nor a game object, such
  // as a text asset.
  EXPECT_THROW(Object::Instantiate(nullptr), std::invalid_argument);
  EXPECT_THROW(
      Object::Instantiate(Handle<Object>(rt::MakeRef<TextAsset>("t", std::vector<uint8_t>{}))),
      std::invalid_argument);
}

// A live game object copies as a tree: names, active flags, placement and the components that
// can be copied (with their enabled flags); the others are left out.
TEST_F(SceneTest, GameObjectsInstantiateAsTrees) {
  auto source = GameObject::Create("Card");
  source->GetTransform()->SetLocalPosition({1, 2, 3});
  source->AddComponent<Marker>();
  auto label = source->AddComponent<Text>();
  label->SetText("ace");
  label->SetEnabled(false);
  auto child = GameObject::Create("Face");
  child->GetTransform()->SetParent(source->GetTransform());
  child->AddComponent<RectTransform>()->SetSizeWithCurrentAnchors(RectTransform::Axis::kVertical,
                                                                  40);
  child->SetActive(false);

  auto copy = Object::Instantiate<GameObject>(source);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Name(), "Card(Clone)");
  EXPECT_EQ(copy->GetTransform()->LocalPosition(), (Vector3{1, 2, 3}));
  // Marker is one of the components that cannot be copied, so the clone lacks it while the Text
  // comes along.
  EXPECT_FALSE(copy->GetComponent<Marker>());
  ASSERT_TRUE(copy->GetComponent<Text>());
  EXPECT_EQ(copy->GetComponent<Text>()->GetText(), "ace");
  EXPECT_FALSE(copy->GetComponent<Text>()->Enabled());
  ASSERT_EQ(copy->GetTransform()->ChildCount(), 1);
  auto face = copy->GetTransform()->GetChild(0)->GetGameObject();
  EXPECT_EQ(face->Name(), "Face");
  EXPECT_FALSE(face->ActiveSelf());
  EXPECT_EQ(face->GetComponent<RectTransform>()->RectSize().y, 40);

  Object::DestroyImmediate(source);
  // The handle still exists but its object is destroyed, and Instantiate treats that like null.
  EXPECT_THROW(Object::Instantiate(source), std::invalid_argument);
}

TEST_F(SceneTest, ReparentingMovesBetweenScenesAndKeepsWorldPlacement) {
  SceneManager::LoadScene("Menu");
  auto parent = GameObject::Create("Parent");
  parent->GetTransform()->SetPosition({10, 0, 0});
  parent->GetTransform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
  parent->GetTransform()->SetLocalScale({2, 2, 2});
  auto kept = GameObject::Create("Kept");
  Object::DontDestroyOnLoad(kept);
  kept->GetTransform()->SetPosition({10, 0, -4});
  // SetParent keeps the world placement and solves for the local one. The offset from the parent
  // is (0, 0, -4); undoing the 90 degree turn about y gives (4, 0, 0), and dividing by the scale
  // of 2 gives (2, 0, 0). The local scale becomes 1 / 2 = 0.5 for the same reason.
  kept->GetTransform()->SetParent(parent->GetTransform());
  // Joining a parent in Menu takes the object out of the kept scene, and with that it loses its
  // protection from loads.
  EXPECT_EQ(kept->GetScene()->Name(), "Menu");
  Vector3 local = kept->GetTransform()->LocalPosition();
  EXPECT_NEAR(local.x, 2, 1e-5);
  EXPECT_NEAR(local.y, 0, 1e-5);
  EXPECT_NEAR(local.z, 0, 1e-5);
  Vector3 world = kept->GetTransform()->Position();
  EXPECT_NEAR(world.x, 10, 1e-5);
  EXPECT_NEAR(world.z, -4, 1e-5);
  EXPECT_NEAR(kept->GetTransform()->LocalScale().x, 0.5f, 1e-6);
  // kept is already a child of parent, so this would close a cycle.
  EXPECT_THROW(parent->GetTransform()->SetParent(kept->GetTransform()), std::invalid_argument);
  // Now a child of a scene object, it goes with the scene.
  SceneManager::LoadScene("Hud");
  EXPECT_FALSE(kept);
}

TEST(EulerTest, RoundTrips) {
  // The x angles stay below 90 degrees, where y and z would no longer be unique. The 270 must come
  // back as 270, not as the equal turn of -90.
  for (auto e : {Vector3{10, 20, 30}, Vector3{0, 270, 0}, Vector3{80, 0, 45}}) {
    Vector3 back = Quaternion::Euler(e.x, e.y, e.z).EulerAngles();
    EXPECT_NEAR(back.x, e.x, 1e-3);
    EXPECT_NEAR(back.y, e.y, 1e-3);
    EXPECT_NEAR(back.z, e.z, 1e-3);
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(SceneEventsTest, LoadedHandlersSeeTheSceneAfterItWokeAndCanBeRemoved) {
  TestPlayer world;
  SceneManager::RegisterBuilder(
      "Lobby", [](Scene&) { GameObject::Create("Table")->AddComponent<Marker>(); });
  SceneManager::RegisterBuilder("Hud", [](Scene&) {});
  SceneManager::RegisterBuilder("Lobby", [](Scene&) {});  // a name registered again keeps its index
  std::vector<std::string> seen;
  int first = SceneManager::AddSceneLoadedHandler([&](Scene& s, LoadSceneMode mode) {
    seen.push_back(s.Name() + ":" + std::to_string(s.BuildIndex()) + ":" +
                   (mode == LoadSceneMode::kAdditive ? "additive" : "single"));
  });
  // Declared before the lambda because the handler captures its own id by reference; the id is
  // assigned before a load can call it.
  int second = 0;
  second = SceneManager::AddSceneLoadedHandler([&](Scene&, LoadSceneMode) {
    seen.push_back("second");
    // A handler may remove itself while the handlers are being called; "second" therefore appears
    // once, for Lobby and not for Hud.
    SceneManager::RemoveSceneLoadedHandler(second);
  });
  SceneManager::LoadScene("Lobby");
  SceneManager::LoadScene("Hud", LoadSceneMode::kAdditive);
  // Handlers run in the order they were added, and build indexes follow first registration: Lobby
  // is 0, Hud is 1.
  EXPECT_EQ(seen, (std::vector<std::string>{"Lobby:0:single", "second", "Hud:1:additive"}));
  EXPECT_TRUE(SceneManager::RemoveSceneLoadedHandler(first));
  // An id can be removed once; the second attempt reports false.
  EXPECT_FALSE(SceneManager::RemoveSceneLoadedHandler(first));
  SceneManager::LoadScene("Hud", LoadSceneMode::kAdditive);
  // Both handlers are gone by now, so loading Hud again leaves the three entries as they were.
  EXPECT_EQ(seen.size(), 3u);
}

TEST(SceneEventsTest, SiblingIndexesMoveWithinTheParentAndClampAtTheEnds) {
  TestPlayer world;
  auto parent = GameObject::Create("Parent");
  // Holds a, b, c in creation order throughout, so children[0] is a wherever it currently sits
  // among its siblings.
  std::vector<Handle<GameObject>> children;
  for (const char* name : {"a", "b", "c"}) {
    children.push_back(GameObject::Create(name));
    children.back()->GetTransform()->SetParent(parent->GetTransform());
  }
  auto order = [&] {
    std::string names;
    for (int i = 0; i < parent->GetTransform()->ChildCount(); ++i) {
      names += parent->GetTransform()->GetChild(i)->GetGameObject()->Name();
    }
    return names;
  };
  // The child is taken out and put back at the index: abc without a is bc, and a at 2 gives bca.
  children[0]->GetTransform()->SetSiblingIndex(2);
  EXPECT_EQ(order(), "bca");
  // Below zero clamps to the front, so a leads again.
  children[0]->GetTransform()->SetSiblingIndex(-5);
  EXPECT_EQ(order(), "abc");
  // Past the end clamps to the last place: b moves behind c.
  children[1]->GetTransform()->SetSiblingIndex(99);
  EXPECT_EQ(order(), "acb");
}

}  // namespace
}  // namespace engine
