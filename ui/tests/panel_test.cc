// The panel base: depth-first delivery to every receiver (inactive objects and disabled receivers
// included), nested broadcasts, the broadcast log line, owning-panel lookup with nested panels,
// the links, the scene notice (and its withdrawal), the delayed broadcast and the lookup cache.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "runtime/box.h"
#include "runtime/string.h"
#include "scripthost/script_bindings.h"
#include "ui/bindings.h"
#include "ui/generic_panel_base.h"

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;

// Writes "<object name>:<message name>" for every message it receives.
class Recorder : public MessageReceiver {
 public:
  // Must point at a vector before the first message arrives, because OnMessage dereferences it
  // unchecked; AddRecorder sets it to the fixture's log_.
  std::vector<std::string>* log = nullptr;
  // Optional hook for a test to act from inside a delivery: broadcast again, change the arguments
  // or throw.
  std::function<void(const std::string&)> on_message;
  void OnMessage(const std::string& name, const rt::Ref<rt::Object>&,
                 const rt::Ref<rt::Array>&) override {
    // The line is written before the hook runs, so a receiver that throws or broadcasts again
    // still shows its own message first, as in "first:Outer" ahead of "first:Inner".
    log->push_back(Name() + ":" + name);
    if (on_message) on_message(name);
  }
};

// Adds nothing to the base; it gives the tests a concrete component on which to call the base's
// look-up, send and cache functions.
class Member : public PanelMember {};

// Siblings stand in the order they are created, and the expected delivery orders below rely on
// that.
Handle<GameObject> Child(const Handle<GameObject>& parent, const std::string& name) {
  auto go = GameObject::Create(name);
  go->GetTransform()->SetParent(parent->GetTransform());
  return go;
}

class PanelTest : public ::testing::Test {
 protected:
  // Log lines and senders name the components by their managed types.
  static void SetUpTestSuite() {
    AddNativeSurface();
    host::RegisterNativeSurface();
  }

  Handle<Recorder> AddRecorder(const Handle<GameObject>& go) {
    auto r = go->AddComponent<Recorder>();
    r->log = &log_;
    return r;
  }

  // Declared first, so the player exists before the sink and the log and is destroyed after them.
  engine::TestPlayer world_;
  engine::MemoryLogSink sink_;
  std::vector<std::string> log_;
};

// Recorders are added to a1 before a, yet a is expected first: the walk follows the hierarchy, not
// the order in which components were added.
TEST_F(PanelTest, DeliversDepthFirstToEveryReceiverIncludingInactiveAndDisabled) {
  auto root = GameObject::Create("root");
  auto panel = root->AddComponent<BasicPanelA>();
  AddRecorder(root);
  auto a = Child(root, "a");
  auto a1 = Child(a, "a1");
  auto b = Child(root, "b");
  AddRecorder(a1);
  AddRecorder(a);
  auto disabled = AddRecorder(b);
  disabled->SetEnabled(false);
  // Deactivating a also takes a1 out of the active hierarchy, so this one call covers an inactive
  // object and the child of one.
  a->SetActive(false);
  // A second, enabled recorder on b next to the disabled one accounts for "b:Hello" appearing
  // twice.
  AddRecorder(b);

  panel->Broadcast("Hello", nullptr);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"root:Hello", "a:Hello", "a1:Hello", "b:Hello", "b:Hello"}));
}

TEST_F(PanelTest, ANestedBroadcastCompletesBeforeTheOuterWalkGoesOn) {
  auto root = GameObject::Create("root");
  auto panel = root->AddComponent<BasicPanelB>();
  auto first = AddRecorder(Child(root, "first"));
  AddRecorder(Child(root, "second"));
  // The name check ends the recursion: "Inner" comes back to this same receiver, which would
  // otherwise broadcast without end.
  first->on_message = [&](const std::string& name) {
    if (name == "Outer") first->SendToPanel("Inner", ObjectArray());
  };
  // The nested walk starts while the outer one stands at first, so second hears "Inner" before
  // "Outer".
  panel->Broadcast("Outer", nullptr);
  EXPECT_EQ(log_, (std::vector<std::string>{"first:Outer", "first:Inner", "second:Inner",
                                            "second:Outer"}));
}

TEST_F(PanelTest, EveryReceiverSeesTheSameArgumentArray) {
  auto root = GameObject::Create("root");
  auto panel = root->AddComponent<BasicPanelA>();
  auto first = AddRecorder(Child(root, "first"));
  auto args = ObjectArray({rt::Box(1)});
  // The hook receives just the message name, so both hooks reach the array through the captured
  // args. The first changes slot 0 from 1 to 2 and the second, later in the walk, reads 2.
  first->on_message = [&](const std::string&) { args->SetValue(0, rt::Box(2)); };
  int seen = 0;
  auto second = AddRecorder(Child(root, "second"));
  second->on_message = [&](const std::string&) { seen = rt::Unbox<int32_t>(args->GetValue(0)); };
  panel->Broadcast("Change", nullptr, args);
  EXPECT_EQ(seen, 2);
}

TEST_F(PanelTest, AReceiverFaultEndsTheWalkAndReachesTheCaller) {
  auto root = GameObject::Create("root");
  auto panel = root->AddComponent<BasicPanelA>();
  AddRecorder(Child(root, "first"))->on_message = [](const std::string&) {
    throw std::runtime_error("receiver failed");
  };
  AddRecorder(Child(root, "second"));
  // Broadcast lets the exception through. The first receiver has already recorded its line, and
  // the second is not reached, so the log holds one entry.
  EXPECT_THROW(panel->Broadcast("Boom", nullptr), std::runtime_error);
  EXPECT_EQ(log_, std::vector<std::string>{"first:Boom"});
}

TEST_F(PanelTest, BroadcastLogsOneLineFromLevelSix) {
  auto root = GameObject::Create("root");
  auto panel = root->AddComponent<BasicPanelA>();
  panel->Broadcast("Quiet", nullptr);
  EXPECT_EQ(sink_.Count(engine::LogType::kInfo), 0u);
  // The broadcast above, at the default level, wrote nothing; at 6 the same call writes one info
  // line.
  panel->log_level = 6;
  panel->Broadcast("Loud", rt::String::FromUtf8("me"));
  ASSERT_EQ(sink_.Count(engine::LogType::kInfo), 1u);
  // The line is the panel's type name, the message name and the sender's text in angle brackets.
  // The sender here is the managed string "me", hence "<me>".
  EXPECT_EQ(sink_.Entries()[0].message, "BasicPanelA: Loud <me>");
  // No recorder was added, so the logged line comes from the broadcast itself and not from a
  // delivery.
  EXPECT_TRUE(log_.empty());
}

TEST_F(PanelTest, AMemberBelongsToTheFirstListedEnclosingPanel) {
  auto outer = GameObject::Create("outer");
  auto outer_panel = outer->AddComponent<BasicPanelA>();
  auto inner = Child(outer, "inner");
  auto inner_panel = inner->AddComponent<BasicPanelB>();
  // Both panels enclose this member and inner is the nearer one, yet the look-up answers outer.
  auto member = Child(inner, "member")->AddComponent<Member>();
  // The engine lists components in tree order, so the outer panel comes first.
  EXPECT_EQ(member->Panel().get(), outer_panel.get());
  // A panel is looked up like a member: the inner one also answers outer, and the outer one
  // answers itself.
  EXPECT_EQ(inner_panel->Panel().get(), outer_panel.get());
  EXPECT_EQ(outer_panel->Panel().get(), outer_panel.get());

  // Outside every panel (or inactive): any panel of the scene.
  auto stray = GameObject::Create("stray")->AddComponent<Member>();
  EXPECT_EQ(stray->Panel().get(), outer_panel.get());

  // Refreshed when the cached panel dies.
  engine::Object::DestroyImmediate(outer_panel);
  // The member had cached the outer panel above. Its death forces a new search, and inner is now
  // the one enclosing panel left.
  EXPECT_EQ(member->Panel().get(), inner_panel.get());
}

TEST_F(PanelTest, WithoutAPanelSendsAndLogsDoNothing) {
  auto member = GameObject::Create("alone")->AddComponent<Member>();
  EXPECT_EQ(member->Panel(), nullptr);
  member->SendToPanel("Nothing", ObjectArray());
  member->SendToPanelDelayed("Nothing", ObjectArray(), 0.1f);
  member->Log("text", 0);
  // Gives a delayed send the frames in which it could have run; the empty sink then covers the
  // send, the delayed send and the log call together.
  world_.Frames(3);
  EXPECT_EQ(sink_.Entries().size(), 0u);
}

TEST_F(PanelTest, LinksResolveFromThePanelUpAndStayUntilTheyDie) {
  auto canvas_object = GameObject::Create("canvas");
  auto canvas = canvas_object->AddComponent<engine::Canvas>();
  auto panel_object = Child(canvas_object, "panel");
  auto panel = panel_object->AddComponent<BasicPanelC>();
  auto group = panel_object->AddComponent<engine::CanvasGroup>();
  // The canvas sits on the parent and the group on the panel's own object, so the search has to
  // include the starting object as well as those above it.
  EXPECT_EQ(panel->TypedLink1().get(), canvas.get());
  EXPECT_EQ(panel->TypedLink2().get(), group.get());
  EXPECT_EQ(panel->TypedLink3(), nullptr);
  auto bridge = canvas_object->AddComponent<host::ScriptBehaviourBridge>();
  // The same link answered none two lines earlier, so a failed search is not remembered and a
  // component added later is found.
  EXPECT_EQ(panel->TypedLink3().get(), bridge.get());

  engine::Object::DestroyImmediate(group);
  auto replacement = panel_object->AddComponent<engine::CanvasGroup>();
  // The link still held the destroyed group; a dead target counts as unset, and the next read
  // finds the new one.
  EXPECT_EQ(panel->TypedLink2().get(), replacement.get());
}

TEST_F(PanelTest, SceneNoticeNamesTheActiveSceneAndIsWithdrawnOnDestroy) {
  std::vector<std::string> notices;
  class SceneRecorder : public MessageReceiver {
   public:
    // Has no initial value, so it must be set right after the component is added and before a
    // scene message can arrive.
    std::vector<std::string>* notices;
    void OnMessage(const std::string& name, const rt::Ref<rt::Object>& sender,
                   const rt::Ref<rt::Array>& args) override {
      if (name != GenericPanelBase::kSceneMessage) return;
      // Builds "sender|scene name|build index", for example "BasicPanelA|First|0". The sender is
      // dereferenced, so a scene message without one would not survive this line.
      notices->push_back(sender->ToString()->ToUtf8() + "|" +
                         args->GetValue(0)->ToString()->ToUtf8() + "|" +
                         std::to_string(rt::Unbox<int32_t>(args->GetValue(1))));
    }
  };
  Handle<BasicPanelA> panel;
  // The builder captures this test's locals by reference, so "First" may be loaded only while the
  // test is running. Loading it is also what fills panel, which the subscription below needs.
  engine::SceneManager::RegisterBuilder("First", [&](engine::Scene&) {
    auto root = GameObject::Create("root");
    panel = root->AddComponent<BasicPanelA>();
    root->AddComponent<SceneRecorder>()->notices = &notices;
  });
  engine::SceneManager::RegisterBuilder("Second", [](engine::Scene&) {});
  engine::SceneManager::LoadScene("First");
  panel->SubscribeSceneLoaded();
  panel->SubscribeSceneLoaded();  // once per panel
  engine::SceneManager::LoadScene("Second", engine::LoadSceneMode::kAdditive);
  // The active scene is still the first one (build index 0).
  ASSERT_EQ(notices.size(), 1u);
  // The notice was set off by loading "Second" but carries the active scene's name, and an
  // additive load leaves "First" active.
  EXPECT_EQ(notices[0], "BasicPanelA|First|0");

  auto other = GameObject::Create("other");
  auto survivor = other->AddComponent<BasicPanelB>();
  // Keeps a recorder alive outside the object about to be destroyed, so that a notice sent through
  // the other panel would still be counted.
  other->AddComponent<SceneRecorder>()->notices = &notices;
  engine::Object::DestroyImmediate(panel->GetGameObject());
  // The subscription belongs to the panel that asked for it; destroying that panel does not hand
  // it to the remaining one.
  EXPECT_FALSE(survivor->SceneLoadedSubscribed());
  engine::SceneManager::LoadScene("Second", engine::LoadSceneMode::kAdditive);
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(PanelTest, DelayedBroadcastWaitsScaledTimeAndEndsWithThePanel) {
  auto root = GameObject::Create("root");
  auto panel = root->AddComponent<BasicPanelA>();
  AddRecorder(root);
  auto member = Child(root, "m")->AddComponent<Member>();
  member->SendToPanelDelayed("Later", ObjectArray(), 0.25f);
  // Two frames fall short of the 0.25 delay and four get past it, so the message is checked once
  // before it is due and once after.
  world_.Frames(2);
  EXPECT_TRUE(log_.empty());
  world_.Frames(2);
  EXPECT_EQ(log_, std::vector<std::string>{"root:Later"});

  panel->BroadcastDelayed("Never", nullptr, ObjectArray(), 0.1f);
  // Deactivating the panel's object ends the pending wait. Activating it again does not resume the
  // wait, so the log stays at the one earlier entry.
  root->SetActive(false);
  world_.Frames(3);
  root->SetActive(true);
  world_.Frames(3);
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(PanelTest, FindChildComponentFollowsDottedPaths) {
  auto root = GameObject::Create("root");
  auto member = root->AddComponent<Member>();
  auto title = Child(Child(root, "Header"), "Title")->AddComponent<engine::Text>();
  // The dot separates child names, walked from the member's own object: first "Header", then
  // "Title" below it.
  EXPECT_EQ(member->FindChildComponent<engine::Text>("Header.Title").get(), title.get());
  EXPECT_EQ(member->FindChildComponent<engine::Text>("Header.Missing"), nullptr);
  // The object exists but has no Text, which gives none just as a missing object does.
  EXPECT_EQ(member->FindChildComponent<engine::Text>("Header"), nullptr);
  EXPECT_EQ(member->CachedChild<engine::Text>("Header.Title").get(), title.get());
}

TEST_F(PanelTest, CacheLooksAgainForDestroyedEntriesAndCastsOnHits) {
  auto root = GameObject::Create("root");
  auto member = root->AddComponent<Member>();
  auto text = root->AddComponent<engine::Text>();
  // "label" is a cache key here and not an object name; the component is taken from the member's
  // own object.
  EXPECT_EQ(member->CachedComponentA<engine::Text>("label").get(), text.get());
  engine::Object::DestroyImmediate(text);
  auto again = root->AddComponent<engine::Text>();
  // The key is still present but its component is destroyed, so the entry is not returned and the
  // search runs again.
  EXPECT_EQ(member->CachedComponentA<engine::Text>("label").get(), again.get());
  // A wrongly typed hit fails and stays in the cache.
  EXPECT_THROW(member->CachedComponentA<engine::Slider>("label"), rt::ManagedException);
  EXPECT_EQ(member->Cache().count("label"), 1u);

  // An empty key bypasses the cache.
  EXPECT_EQ(member->CachedOrFoundA<engine::Text>(nullptr, "").get(), again.get());
  EXPECT_EQ(member->Cache().count(""), 0u);
  // Variant B reaches children.
  auto deep = Child(root, "c")->AddComponent<engine::Slider>();
  EXPECT_EQ(member->CachedComponentB<engine::Slider>("bar").get(), deep.get());
  // The slider is on a child. Variant A does not look there, and the unused key "bar2" keeps the
  // entry stored under "bar" from answering.
  EXPECT_EQ(member->CachedComponentA<engine::Slider>("bar2"), nullptr);
  // The key already has a living entry, so that entry is returned and the null passed in does not
  // replace it.
  EXPECT_EQ(member->CacheOrStore<engine::Slider>("bar", nullptr).get(), deep.get());
}

}  // namespace
}  // namespace ui
