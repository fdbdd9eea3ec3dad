// The engine's managed surface, driven the way the interpreter drives it: by name, through the
// type registry, with boxed arguments.
#include "engine/bindings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/asset_bundle.h"
#include "engine/bundle_container.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/time.h"
#include "engine/ui_widgets.h"
#include "engine/web_download.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/string.h"

namespace engine {
namespace {

using rt::Ref;

// Drives the engine through its managed bindings and compares the results with the C++ side.
// FindType looks up a type by name, Call picks an overload by argument count and invokes it, and
// values cross as boxed objects. The type registry outlives the single tests, so the static local
// here registers the engine's bindings once per process and the fixture adds its two test types
// only when they are absent. The player and its log sink, in contrast, are new for each test, so
// objects and counts do not carry over.
rt::TypeRegistry& Bound() {
  static bool bound = [] {
    RegisterBindings(rt::TypeRegistry::Instance());
    return true;
  }();
  (void)bound;
  return rt::TypeRegistry::Instance();
}

// An empty component that stands for a script type from a managed module: tests add it, find it by
// type and start coroutines on it.
class Spinner : public MonoBehaviour {};

// Throws with the name in the message, so a misspelt or unbound type is reported as such and not
// as a null dereference further on.
rt::Type* FindType(const char* name) {
  rt::Type* type = Bound().Find(name);
  if (!type) throw std::runtime_error(std::string("unbound type ") + name);
  return type;
}

// Takes the first overload with the right number of parameters, so it cannot tell apart two that
// differ only in their types; tests look those up by exact parameter types instead. Static methods
// get a null target.
Ref<rt::Object> Call(const char* type, const char* method, const Ref<rt::Object>& target,
                     std::vector<Ref<rt::Object>> args) {
  // Overloads here differ in their parameter count.
  for (rt::MethodInfo* m : FindType(type)->GetMethods(method)) {
    if (m->Parameters().size() == args.size()) return m->Invoke(target, args);
  }
  throw std::runtime_error(std::string("no method ") + type + "." + method);
}

// A managed-style enumerator: an object with MoveNext/Current behind the runtime's interface.
class TwoSteps : public rt::Object, public rt::IEnumerator {
 public:
  // The count goes up before the comparison, so the call that returns false is counted too: two
  // steps leave steps at 3.
  bool MoveNext() override { return ++steps <= 2; }
  // A null value asks the coroutine to wait for the next frame.
  Ref<rt::Object> Current() override { return nullptr; }
  int steps = 0;
};

class BindingsTest : public ::testing::Test {
 protected:
  BindingsTest() {
    // The constructor runs for every test but the registry keeps its types, so one lookup tells
    // whether both have been added.
    if (!Bound().Find("Test.Spinner")) {
      rt::ClassBinder<Spinner>(
          Bound(),
          {.full_name = "Test.Spinner", .assembly = "Test", .base = "UnityEngine.MonoBehaviour"})
          .Constructor<>();
      // The interface is declared by name as well as inherited in C++, so that the registry knows
      // the type as an enumerator.
      rt::ClassBinder<TwoSteps>(Bound(), {.full_name = "Test.TwoSteps", .assembly = "Test"})
          .Implements("System.Collections.IEnumerator");
    }
  }
  // Declared before the player, so the sink exists before the player starts and until after it is
  // gone.
  MemoryLogSink log_;
  TestPlayer world_;
};

TEST_F(BindingsTest, GameObjectsAndComponentsByName) {
  rt::Type* go_type = FindType("UnityEngine.GameObject");
  rt::Type* string_type = rt::Core().String;
  std::vector<Ref<rt::Object>> ctor_args{rt::String::FromUtf8("Table")};
  // Constructors are looked up by their exact parameter types, here a single string.
  Ref<rt::Object> go = go_type->GetConstructor(std::span<rt::Type* const>(&string_type, 1))
                           ->Invoke(nullptr, ctor_args);
  ASSERT_TRUE(go);
  EXPECT_EQ(Handle<GameObject>(rt::DynamicRefCast<GameObject>(go))->Name(), "Table");
  EXPECT_EQ(GameObject::Find("Table").get(), go.get());

  rt::Type* spinner_type = FindType("Test.Spinner");
  // A type is itself a managed object, so it can be passed as an argument, as typeof(Spinner)
  // would be in C#.
  Ref<rt::Object> spinner(spinner_type);
  Ref<rt::Object> added = Call("UnityEngine.GameObject", "AddComponent", go, {spinner});
  ASSERT_TRUE(dynamic_cast<Spinner*>(added.get()));
  Ref<rt::Object> found = Call("UnityEngine.GameObject", "GetComponent", go, {spinner});
  EXPECT_EQ(found.get(), added.get());
  // The generic GetComponent has to be closed over a type before it can be invoked, which Call
  // does not do, so its definition is picked out of the overloads here.
  rt::MethodInfo* generic = nullptr;
  for (auto* m : go_type->GetMethods("GetComponent")) {
    if (m->IsGenericMethodDefinition()) generic = m;
  }
  ASSERT_TRUE(generic);
  rt::Type* arguments[] = {spinner_type};
  std::vector<Ref<rt::Object>> none;
  // The closed method takes no arguments: the type that was a parameter above is now part of the
  // method, and its return type changes to match.
  EXPECT_EQ(generic->MakeGenericMethod(arguments)->Invoke(go, none).get(), added.get());
  EXPECT_EQ(generic->MakeGenericMethod(arguments)->ReturnType(), spinner_type);
  auto all = rt::DynamicRefCast<rt::Array>(
      Call("UnityEngine.Object", "FindObjectsOfType", nullptr, {spinner}));
  ASSERT_TRUE(all);
  // One Spinner exists, because each test starts with a new player.
  EXPECT_EQ(all->Length(), 1);

  Ref<rt::Object> transform =
      FindType("UnityEngine.Component")->GetProperty("transform")->GetValue(added);
  // The property is declared on Component and read from a Spinner; it must give the very transform
  // that the object holds, not a wrapper.
  EXPECT_EQ(transform.get(), static_cast<GameObject*>(go.get())->TransformPtr());
}

TEST_F(BindingsTest, DestroyedObjectsEqualNone) {
  auto go = GameObject::Create("Doomed");
  // This reference keeps the object's memory after it is destroyed, so the operators can still be
  // asked about it.
  Ref<rt::Object> object = go.Ref();
  // The names are those under which C# compiles == and the conversion to bool, so these lambdas do
  // what a script's comparison with null and its if test would do.
  auto equals = [&](Ref<rt::Object> a, Ref<rt::Object> b) {
    return rt::Unbox<bool>(Call("UnityEngine.Object", "op_Equality", nullptr, {a, b}));
  };
  auto truth = [&](Ref<rt::Object> a) {
    return rt::Unbox<bool>(Call("UnityEngine.Object", "op_Implicit", nullptr, {a}));
  };
  EXPECT_FALSE(equals(object, nullptr));
  EXPECT_TRUE(truth(object));
  Call("UnityEngine.Object", "Destroy", nullptr, {object});
  EXPECT_TRUE(truth(object));  // at the end of the frame
  world_.Frame();
  // The reference is still not null in C++; the operator reports it as equal to null because the
  // object has been destroyed.
  EXPECT_TRUE(equals(object, nullptr));
  EXPECT_FALSE(truth(object));
}

TEST_F(BindingsTest, StaticServices) {
  world_.Frame(0.25);
  Ref<rt::Object> time = FindType("UnityEngine.Time")->GetProperty("time")->GetValue(nullptr);
  EXPECT_FLOAT_EQ(rt::Unbox<float>(time), 0.25f);
  // Set through the binding and read back through the C++ call, which shows that both reach the
  // same state.
  FindType("UnityEngine.Time")->GetProperty("timeScale")->SetValue(nullptr, rt::Box(0.5f));
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
  Call("UnityEngine.Debug", "Log", nullptr, {rt::String::FromUtf8("hello from the module")});
  EXPECT_TRUE(log_.Contains("hello from the module"));
  Call("UnityEngine.PlayerPrefs", "SetInt", nullptr, {rt::String::FromUtf8("k"), rt::Box(7)});
  // With one argument, Call picks the GetInt overload that has no default value.
  EXPECT_EQ(rt::Unbox<int32_t>(
                Call("UnityEngine.PlayerPrefs", "GetInt", nullptr, {rt::String::FromUtf8("k")})),
            7);
}

TEST_F(BindingsTest, CoroutinesTakeAnyEnumerator) {
  auto host = GameObject::Create("Host")->AddComponent<Spinner>();
  auto routine = rt::MakeRef<TwoSteps>();
  std::vector<Ref<rt::Object>> args{routine};
  Ref<rt::Object> handle =
      FindType("UnityEngine.MonoBehaviour")->FindMethod("StartCoroutine")->Invoke(host.Ref(), args);
  ASSERT_TRUE(dynamic_cast<Coroutine*>(handle.get()));
  world_.Frames(2);
  // MoveNext has run three times in two frames, because starting the coroutine already takes the
  // first step. The third call returns false, which finishes the coroutine.
  EXPECT_EQ(routine->steps, 3);
  EXPECT_TRUE(static_cast<Coroutine*>(handle.get())->IsFinished());
}

TEST_F(BindingsTest, WidgetsAndTheirEvents) {
  auto go = GameObject::Create("Panel");
  Ref<rt::Object> button = Call("UnityEngine.GameObject", "AddComponent", go.Ref(),
                                {Ref<rt::Object>(FindType("UnityEngine.UI.Button"))});
  ASSERT_TRUE(dynamic_cast<Button*>(button.get()));
  Ref<rt::Object> on_click =
      FindType("UnityEngine.UI.Button")->GetProperty("onClick")->GetValue(button);
  int clicks = 0;
  // The address of this byte serves as the delegate's identity. Two lambdas cannot be compared, so
  // without a shared identity the second delegate could not match the first.
  static const char identity = 0;
  rt::Type* action = FindType("UnityEngine.Events.UnityAction");
  // Each call makes a new delegate object, equal to the others through the shared identity.
  auto listener = [&] {
    return rt::MakeDelegate(
        action, [&] { ++clicks; }, nullptr, &identity);
  };
  Call("UnityEngine.Events.UnityEvent", "AddListener", on_click, {listener()});
  EXPECT_TRUE(static_cast<Button*>(button.get())->Click());
  EXPECT_EQ(clicks, 1);
  // An equal delegate, not the same object, takes the listener away again.
  Call("UnityEngine.Events.UnityEvent", "RemoveListener", on_click, {listener()});
  static_cast<Button*>(button.get())->Click();
  EXPECT_EQ(clicks, 1);

  Ref<rt::Object> text = Call("UnityEngine.GameObject", "AddComponent", go.Ref(),
                              {Ref<rt::Object>(FindType("UnityEngine.UI.Text"))});
  FindType("UnityEngine.UI.Text")
      ->GetProperty("text")
      ->SetValue(text, rt::String::FromUtf8("Deal"));
  EXPECT_EQ(static_cast<Text*>(text.get())->GetText(), "Deal");
  Ref<rt::Object> slider = Call("UnityEngine.GameObject", "AddComponent", go.Ref(),
                                {Ref<rt::Object>(FindType("UnityEngine.UI.Slider"))});
  rt::Type* slider_type = FindType("UnityEngine.UI.Slider");
  // The maximum is set first, because the value is clamped against it: 20 is stored as 10.
  slider_type->GetProperty("maxValue")->SetValue(slider, rt::Box(10.0f));
  slider_type->GetProperty("value")->SetValue(slider, rt::Box(20.0f));
  EXPECT_FLOAT_EQ(rt::Unbox<float>(slider_type->GetProperty("value")->GetValue(slider)), 10.0f);

  Call("UnityEngine.Object", "Destroy", nullptr, {go.Ref()});
  world_.Frame();
  // The event object is still held here, but its button was destroyed with the panel at the end of
  // the frame, so using it raises a managed exception.
  EXPECT_THROW(Call("UnityEngine.Events.UnityEvent", "AddListener", on_click, {listener()}),
               rt::ManagedException);
}

TEST_F(BindingsTest, BundlesAndTheirAssets) {
  BundleContents contents;
  contents.name = "cards";
  contents.assets.push_back({"deck", "TextAsset", {'A', 'S'}});
  contents.assets.push_back({"AssetBundleManifest", AssetBundleManifest::kTypeName,
                             WriteManifest({{"cards", "", {}}, {"ui", "", {"cards"}}})});
  std::vector<uint8_t> bytes = WriteBundle(contents);
  // The bytes are marshalled into a managed array, since the binding takes its arguments as
  // managed objects.
  Ref<rt::Object> bundle = Call("UnityEngine.AssetBundle", "LoadFromMemory", nullptr,
                                {rt::Marshal<std::vector<uint8_t>>::To(bytes)});
  ASSERT_TRUE(bundle);
  rt::Type* bundle_type = FindType("UnityEngine.AssetBundle");
  rt::Type* string_type = rt::Core().String;
  rt::Type* type_type = rt::Core().Type;
  auto load = [&](const char* name, rt::Type* asset_type) {
    std::vector<Ref<rt::Object>> args{rt::String::FromUtf8(name), Ref<rt::Object>(asset_type)};
    // Looked up by exact types, a string and a type, so that the intended overload is used
    // whatever others have two parameters.
    return bundle_type->GetMethod("LoadAsset", {string_type, type_type})->Invoke(bundle, args);
  };
  Ref<rt::Object> deck = load("deck", FindType("UnityEngine.TextAsset"));
  ASSERT_TRUE(deck);
  EXPECT_EQ(rt::ToStringOrEmpty(
                FindType("UnityEngine.TextAsset")->GetProperty("text")->GetValue(deck).get())
                ->ToUtf8(),
            "AS");
  // The asset is there under another type, so the load gives null.
  EXPECT_FALSE(load("deck", FindType("UnityEngine.AssetBundleManifest")));

  Ref<rt::Object> manifest =
      load("AssetBundleManifest", FindType("UnityEngine.AssetBundleManifest"));
  ASSERT_TRUE(manifest);
  auto dependencies = rt::Marshal<std::vector<std::string>>::From(
      Call("UnityEngine.AssetBundleManifest", "GetAllDependencies", manifest,
           {rt::String::FromUtf8("ui")}));
  // The manifest lists cards as the one dependency of ui, and cards has none of its own to add.
  EXPECT_EQ(dependencies, std::vector<std::string>{"cards"});
}

TEST_F(BindingsTest, WebDownloadsReportTheirBodyOrError) {
  namespace fs = std::filesystem;
  fs::path file =
      fs::temp_directory_path() / ("bindings_test_download_" + std::to_string(::getpid()) + ".txt");
  // The temporary stream closes at the end of the statement, so the whole text is on disk before
  // the download starts.
  std::ofstream(file, std::ios::binary) << "payload";
  rt::Type* www = FindType("UnityEngine.WWW");
  auto start = [&](const std::string& url) {
    std::vector<Ref<rt::Object>> args{rt::String::FromUtf8(url)};
    rt::Type* parameter = rt::Core().String;
    return www->GetConstructor(std::span<rt::Type* const>(&parameter, 1))->Invoke(nullptr, args);
  };
  // Polls in real time for at most 30 seconds and reads isDone once more at the end, so a timeout
  // comes back as false.
  auto await = [&](const Ref<rt::Object>& d) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!rt::Unbox<bool>(www->GetProperty("isDone")->GetValue(d)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return rt::Unbox<bool>(www->GetProperty("isDone")->GetValue(d));
  };
  Ref<rt::Object> found = start("file://" + file.string());
  ASSERT_TRUE(await(found));
  // A null error marks success.
  EXPECT_FALSE(www->GetProperty("error")->GetValue(found));
  EXPECT_EQ(rt::ToStringOrEmpty(www->GetProperty("text")->GetValue(found).get())->ToUtf8(),
            "payload");
  Ref<rt::Object> missing = start("file://" + (file.string() + ".missing"));
  // A failed download finishes as well, so isDone alone does not mean success; the error that is
  // set tells the two apart.
  ASSERT_TRUE(await(missing));
  EXPECT_TRUE(www->GetProperty("error")->GetValue(missing));
  Call("UnityEngine.WWW", "Dispose", missing, {});
  fs::remove(file);
}

}  // namespace
}  // namespace engine
