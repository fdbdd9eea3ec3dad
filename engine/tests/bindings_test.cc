// The engine's managed surface, driven the way the interpreter drives it: by name, through the
// type registry, with boxed arguments.
#include "engine/bindings.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/time.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/string.h"

namespace engine {
namespace {

using rt::Ref;

rt::TypeRegistry& Bound() {
  static bool bound = [] {
    RegisterBindings(rt::TypeRegistry::Instance());
    return true;
  }();
  (void)bound;
  return rt::TypeRegistry::Instance();
}

class Spinner : public MonoBehaviour {};

rt::Type* FindType(const char* name) {
  rt::Type* type = Bound().Find(name);
  if (!type) throw std::runtime_error(std::string("unbound type ") + name);
  return type;
}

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
  bool MoveNext() override { return ++steps <= 2; }
  Ref<rt::Object> Current() override { return nullptr; }
  int steps = 0;
};

class BindingsTest : public ::testing::Test {
 protected:
  BindingsTest() {
    if (!Bound().Find("Test.Spinner")) {
      rt::ClassBinder<Spinner>(
          Bound(),
          {.full_name = "Test.Spinner", .assembly = "Test", .base = "UnityEngine.MonoBehaviour"})
          .Constructor<>();
      rt::ClassBinder<TwoSteps>(Bound(), {.full_name = "Test.TwoSteps", .assembly = "Test"})
          .Implements("System.Collections.IEnumerator");
    }
  }
  MemoryLogSink log_;
  TestPlayer world_;
};

TEST_F(BindingsTest, GameObjectsAndComponentsByName) {
  rt::Type* go_type = FindType("UnityEngine.GameObject");
  rt::Type* string_type = rt::Core().String;
  std::vector<Ref<rt::Object>> ctor_args{rt::String::FromUtf8("Table")};
  Ref<rt::Object> go = go_type->GetConstructor(std::span<rt::Type* const>(&string_type, 1))
                           ->Invoke(nullptr, ctor_args);
  ASSERT_TRUE(go);
  EXPECT_EQ(Handle<GameObject>(rt::DynamicRefCast<GameObject>(go))->Name(), "Table");
  EXPECT_EQ(GameObject::Find("Table").get(), go.get());

  rt::Type* spinner_type = FindType("Test.Spinner");
  Ref<rt::Object> spinner(spinner_type);
  Ref<rt::Object> added = Call("UnityEngine.GameObject", "AddComponent", go, {spinner});
  ASSERT_TRUE(dynamic_cast<Spinner*>(added.get()));
  Ref<rt::Object> found = Call("UnityEngine.GameObject", "GetComponent", go, {spinner});
  EXPECT_EQ(found.get(), added.get());
  rt::MethodInfo* generic = nullptr;
  for (auto* m : go_type->GetMethods("GetComponent")) {
    if (m->IsGenericMethodDefinition()) generic = m;
  }
  ASSERT_TRUE(generic);
  rt::Type* arguments[] = {spinner_type};
  std::vector<Ref<rt::Object>> none;
  EXPECT_EQ(generic->MakeGenericMethod(arguments)->Invoke(go, none).get(), added.get());
  EXPECT_EQ(generic->MakeGenericMethod(arguments)->ReturnType(), spinner_type);
  auto all = rt::DynamicRefCast<rt::Array>(
      Call("UnityEngine.Object", "FindObjectsOfType", nullptr, {spinner}));
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Length(), 1);

  Ref<rt::Object> transform =
      FindType("UnityEngine.Component")->GetProperty("transform")->GetValue(added);
  EXPECT_EQ(transform.get(), static_cast<GameObject*>(go.get())->TransformPtr());
}

TEST_F(BindingsTest, DestroyedObjectsEqualNone) {
  auto go = GameObject::Create("Doomed");
  Ref<rt::Object> object = go.Ref();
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
  EXPECT_TRUE(equals(object, nullptr));
  EXPECT_FALSE(truth(object));
}

TEST_F(BindingsTest, StaticServices) {
  world_.Frame(0.25);
  Ref<rt::Object> time = FindType("UnityEngine.Time")->GetProperty("time")->GetValue(nullptr);
  EXPECT_FLOAT_EQ(rt::Unbox<float>(time), 0.25f);
  FindType("UnityEngine.Time")->GetProperty("timeScale")->SetValue(nullptr, rt::Box(0.5f));
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
  Call("UnityEngine.Debug", "Log", nullptr, {rt::String::FromUtf8("hello from the module")});
  EXPECT_TRUE(log_.Contains("hello from the module"));
  Call("UnityEngine.PlayerPrefs", "SetInt", nullptr, {rt::String::FromUtf8("k"), rt::Box(7)});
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
  EXPECT_EQ(routine->steps, 3);
  EXPECT_TRUE(static_cast<Coroutine*>(handle.get())->IsFinished());
}

}  // namespace
}  // namespace engine
