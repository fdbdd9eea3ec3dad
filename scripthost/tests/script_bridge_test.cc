// The behaviour, entry and event bridges over the test module: instance creation, the named
// calls, forwarded engine messages, faults of interpreted code, and native delegates that call
// interpreted methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/ui_widgets.h"
#include "interpreter/delegate_factories.h"
#include "interpreter/script_runtime.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"
#include "scripthost/deferred_script_bridge.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/script_event_bridge.h"
#include "scripthost/tests/script_world.h"

namespace host {
namespace {

using rt::Ref;
using testing::ScriptWorld;

// Runs classes of the fixture module through the three bridges and reads what they did from Trace,
// a text that grows as the module's methods run. LoadedHost makes the module available, so where a
// test calls it decides whether a bridge wakes before or after the module is there. Arguments
// travel as object arrays built by the small helpers here, and results come back as objects that
// TextOf turns into comparable text. Frame and Frames drive the engine messages that the bridges
// forward.
Ref<rt::Array> Args(std::vector<Ref<rt::Object>> values) {
  Ref<rt::Array> array = rt::Array::New(rt::Core().Object, static_cast<int64_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) array->SetValue(static_cast<int64_t>(i), values[i]);
  return array;
}

Ref<rt::Object> Text(const char* text) { return rt::String::FromUtf8(text); }
Ref<rt::Object> TypeOf(rt::Type* type) { return Ref<rt::Object>(type); }

// The cast of a null pointer is null too, so an absent result reads as "<not text>" and cannot be
// mistaken for an empty string.
std::string TextOf(const Ref<rt::Object>& value) {
  auto* s = dynamic_cast<rt::String*>(value.get());
  return s ? s->ToUtf8() : "<not text>";
}

class BridgeTest : public ScriptWorld {
 protected:
  // The class name is set only after the component was added to an active object. A test that
  // needs the name in place at wake-up deactivates the object first instead of using this helper.
  engine::Handle<ScriptBehaviourBridge> AddBridge(const std::string& class_name) {
    auto object = engine::GameObject::Create("Bridge");
    auto bridge = object->AddComponent<ScriptBehaviourBridge>();
    bridge->class_name = class_name;
    return bridge;
  }
};

TEST_F(BridgeTest, NamedCallsTable) {
  LoadedHost();
  auto bridge = AddBridge("Fixture.Entry");
  // One element over the limit of nine; the elements themselves stay null.
  Ref<rt::Array> ten = rt::Array::New(rt::Core().Object, 10);
  // One row of the table. An empty result means the call must return null, and the trace must
  // equal exactly what the call appended, so an empty trace proves that no traced method ran.
  struct Case {
    const char* what;
    std::function<Ref<rt::Object>()> call;
    std::string result;  // empty: none
    std::string trace;   // what the call adds to the module's trace
  };
  std::vector<Case> cases = {
      {"by run-time types",
       [&] {
         // The parameter types are taken from the values, a string and a boxed integer, and Echo
         // joins them to "a3".
         return bridge->Invoke("Echo", Args({Text("a"), rt::Box(3)}));
       },
       "a3", ""},
      {"none argument takes a reference parameter",
       [&] { return bridge->Invoke("Pick", Args({nullptr})); }, "none", ""},
      {"absent array is one none argument", [&] { return bridge->Invoke("Pick", nullptr); }, "none",
       ""},
      {"no such method", [&] { return bridge->Invoke("Missing", Args({})); }, "", ""},
      {"more than nine arguments call nothing", [&] { return bridge->Invoke("Many", ten); }, "",
       ""},
      {"parameterless", [&] { return bridge->Invoke("Many"); }, "", "many;"},
      {"params unwrap one inner array",
       [&] {
         // The outer array has a single element that is itself an array. The inner one becomes the
         // argument list, so Sum adds 2 and 5.
         bridge->InvokeParams("Sum", Args({Args({rt::Box(2), rt::Box(5)})}));
         return nullptr;
       },
       "", "sum:7;"},
      {"typed pairs choose the declared types",
       [&] {
         // The elements alternate between value and type, so four of them make two arguments. Both
         // are declared as Object, although their run-time type is String.
         bridge->InvokeTyped("Typed", Args({Text("a"), TypeOf(rt::Core().Object), Text("b"),
                                            TypeOf(rt::Core().Object)}));
         return nullptr;
       },
       "", "typed:a,b;"},
      {"typed pairs of odd length call nothing",
       [&] {
         // Three elements leave "b" without a type. The call is dropped whole rather than made
         // with "a" alone, and the log line checked after the loop reports it.
         bridge->InvokeTyped("Typed", Args({Text("a"), TypeOf(rt::Core().String), Text("b")}));
         return nullptr;
       },
       "", ""},
      {"static without an instance",
       [&] {
         bridge->InvokeStatic("Ping");
         return nullptr;
       },
       "", "ping;"},
  };
  // The instance exists before the table runs, so the trace shows each call's own effect.
  bridge->Invoke("Many");
  for (const Case& c : cases) {
    // The trace is never reset between rows, so its earlier length is cut off to leave only this
    // row's part.
    const std::string before = Trace();
    Ref<rt::Object> result = c.call();
    if (c.result.empty()) {
      EXPECT_EQ(result, nullptr) << c.what;
    } else {
      EXPECT_EQ(TextOf(result), c.result) << c.what;
    }
    EXPECT_EQ(Trace().substr(before.size()), c.trace) << c.what;
  }
  EXPECT_TRUE(log_.Contains("odd length"));
}

TEST_F(BridgeTest, StaticCallsMakeNoInstanceAndCallsWaitForTheModule) {
  auto early = AddBridge("Fixture.Entry");
  // Before the module is loaded a call returns null instead of throwing, and it is not kept for
  // later: the trace below holds nothing of it.
  EXPECT_EQ(early->Invoke("Echo", Args({Text("a"), rt::Box(1)})), nullptr) << "not loaded yet";
  LoadedHost();
  early->InvokeStatic("Ping");
  // A static call needs only the class. With no instance made, no constructor entry precedes
  // "ping;".
  EXPECT_EQ(early->ScriptInstance(), nullptr);
  EXPECT_EQ(Trace(), "ping;");

  // An empty class name counts as nothing to call and gives null, while a name the module does not
  // have throws.
  auto unnamed = AddBridge("");
  EXPECT_EQ(unnamed->Invoke("Many"), nullptr);
  auto unknown = AddBridge("Fixture.Nothing");
  EXPECT_THROW(unknown->Invoke("Many"), rt::ManagedException);
}

TEST_F(BridgeTest, ForwardsEngineMessagesInOrderAndMakesANewInstanceAfterDestroy) {
  LoadedHost();
  auto object = engine::GameObject::Create("Lobby");
  // The object is inactive while the component is added and named, so waking it afterwards finds
  // class_name already set.
  object->SetActive(false);
  auto bridge = object->AddComponent<ScriptBehaviourBridge>();
  bridge->class_name = "Fixture.Entry";
  object->SetActive(true);
  Frame();
  // The reference keeps the first instance alive to the end of the test. Its address therefore
  // cannot be reused by the second one, which makes the last comparison meaningful.
  Ref<rt::Object> first = bridge->ScriptInstance();
  // Attach comes after the constructor and before awake, so the script knows its host component by
  // the time awake runs.
  EXPECT_EQ(Trace(), "ctor@0;attach:True;awake@0;enable;start;update;");
  object->SetActive(false);
  engine::Object::DestroyImmediate(bridge);
  // The 7 is the length of "update;", which leaves only what came after the last update.
  EXPECT_EQ(Trace().substr(Trace().rfind("update;") + 7), "disable;destroy;");

  // A bridge still held after its destroy handler binds a new instance on the next call.
  ScriptBehaviourBridge* held = bridge.get();
  EXPECT_EQ(held->ScriptInstance(), nullptr);
  held->Invoke("Many");
  EXPECT_NE(held->ScriptInstance(), first);
}

TEST_F(BridgeTest, ABridgeWokenBeforeTheModuleLoadsGetsAttachAndAwakeAfterwards) {
  // This bridge goes away when Lobby replaces the open scene, so the trace at the end holds one
  // constructor entry, from the bridge inside Lobby.
  AddBridge("Fixture.Entry");
  engine::SceneManager::RegisterBuilder("Lobby", [](engine::Scene&) {
    auto object = engine::GameObject::Create("InScene");
    object->AddComponent<ScriptBehaviourBridge>()->class_name = "Fixture.Entry";
  });
  engine::SceneManager::LoadScene("Lobby");
  Frame();
  LoadedHost();
  // Loading the module does not itself touch the waiting bridge; its instance is made in the next
  // frame.
  EXPECT_EQ(Trace(), "");
  Frame();
  // Attach and awake are made up for, but enable and start are not: the late instance goes from
  // awake straight to update.
  EXPECT_EQ(Trace(), "ctor@2;attach:True;awake@2;update;");
}

TEST_F(BridgeTest, TheEntryBridgeForwardsNothingAndSetsUpOnce) {
  LoadedHost();
  auto object = engine::GameObject::Create("Entry");
  auto bridge = object->AddComponent<DeferredScriptBridge>();
  Frames(2);
  EXPECT_EQ(Trace(), "");
  bridge->SetupWithClass("Fixture.Entry");
  // The setup call makes the instance and runs attach and awake at once, with no frame in between.
  EXPECT_EQ(Trace(), "ctor@2;attach:True;awake@2;");
  // The second setup still overwrites class_name, but it makes no instance of the new class. The
  // first instance gets no update or destroy entry either, so the trace stays as it was.
  bridge->SetupWithClass("Fixture.Events");
  Frames(2);
  engine::Object::DestroyImmediate(object);
  EXPECT_EQ(Trace(), "ctor@2;attach:True;awake@2;");
  EXPECT_EQ(bridge.get()->class_name, "Fixture.Events");
}

TEST_F(BridgeTest, AFaultInAForwardedMessageIsLoggedWithItsTraceAndTheFrameGoesOn) {
  LoadedHost();
  auto entry = AddBridge("Fixture.Entry");
  auto faulty = AddBridge("Fixture.Faulty");
  Frames(2);
  EXPECT_NE(Trace().find("faulty2;"), std::string::npos) << "the fault does not stop later frames";
  EXPECT_EQ(entry->ScriptInstance() != nullptr, true);
  EXPECT_TRUE(log_.Contains("at Fixture.Faulty::Update"));
  EXPECT_TRUE(log_.Contains("System.String")) << "locals are listed by type";
  EXPECT_TRUE(log_.Contains("update failed"));
  EXPECT_FALSE(log_.Contains("hunter2")) << "no values in the trace";
}

TEST_F(BridgeTest, NativeDelegatesCallInterpretedMethods) {
  ScriptHost* host = LoadedHost();
  auto bridge = AddBridge("Fixture.Entry");
  // This call makes the instance. ScriptInstance is null until then, and both delegates below need
  // it as their target.
  bridge->Invoke("Many");
  interp::IScriptType* entry = host->Runtime()->GetType("Fixture.Entry");
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();

  rt::Type* join_type = registry.Find("ServerEvent04Handler");
  interp::IScriptMethod* joined = entry->GetMethods("Joined").at(0);
  Ref<rt::Delegate> on_join =
      interp::ScriptDelegateFactories::CreateDelegate(join_type, bridge->ScriptInstance(), joined);
  // The arguments are spelled with exact types, int32_t and std::string, so that they match the
  // handler's signature of a flag, a text and two integers.
  rt::InvokeDelegate<void>(on_join, true, std::string("x"), int32_t{3}, int32_t{4});
  EXPECT_NE(Trace().find("joined:True,x,3,4;"), std::string::npos) << Trace();

  auto button = engine::GameObject::Create("Button")->AddComponent<engine::Button>();
  Ref<rt::Delegate> on_click = interp::ScriptDelegateFactories::CreateDelegate(
      registry.Find("UnityEngine.Events.UnityAction"), bridge->ScriptInstance(),
      entry->GetMethods("Clicked").at(0));
  // The lambda holds its own reference to the delegate, so the delegate lives at least as long as
  // the listener. The pointer and name in front identify the listener.
  button->OnClick().AddListener({on_click.get(), "Clicked"},
                                [on_click] { rt::InvokeDelegate<void>(on_click); });
  button->Click();
  EXPECT_NE(Trace().find("clicked;"), std::string::npos) << Trace();
}

TEST_F(BridgeTest, TheEventBridgeWaitsForTheModuleThenStartsOnce) {
  auto object = engine::GameObject::Create("Events");
  auto bridge = object->AddComponent<ScriptEventBridge>();
  bridge->class_name = "Fixture.Events";
  Frames(2);
  EXPECT_EQ(bridge->Invoke("Echo", Args({})), nullptr);
  LoadedHost();
  EXPECT_EQ(Trace(), "");
  Frame();
  // Start is forwarded in the same frame as attach and awake, and the first update comes only in
  // the frame after it.
  EXPECT_EQ(Trace(), "ev-attach:True;ev-awake;ev-start;");
  Frames(2);
  // Two more frames add two updates and no second start.
  EXPECT_EQ(Trace(), "ev-attach:True;ev-awake;ev-start;ev-update;ev-update;");
  EXPECT_EQ(TextOf(bridge->Invoke("Echo", nullptr)), "none");
  EXPECT_EQ(TextOf(bridge->Invoke("Echo", Args({Text("a")}))), "object");
  engine::Object::DestroyImmediate(object);
  // The 11 is the length of "ev-destroy;", so this compares the last entry of the trace.
  EXPECT_EQ(Trace().substr(Trace().size() - 11), "ev-destroy;");
}

}  // namespace
}  // namespace host
