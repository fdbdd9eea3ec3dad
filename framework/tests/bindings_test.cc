// The framework services' managed surface, driven by name with managed delegates.
#include "framework/bindings.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/bindings.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "framework/preference_store.h"
#include "framework/tests/bound_registry.h"
#include "framework/timer_scheduler.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/string.h"

namespace fw {
namespace {

using rt::Ref;

// Calls timers, the main-thread queue, preferences and version helpers purely by type and member
// name, with boxed values, managed strings and delegates as arguments. A small helper picks the
// overload and invokes it, and the test player's frames then run whatever was scheduled or queued.
// Results come back as objects and are unboxed for comparison.
rt::TypeRegistry& Bound() { return testing::BoundRegistry(); }

// Takes the first overload with the right number of parameters that accepts each argument, so
// registration order decides between several that fit.
Ref<rt::Object> Call(const char* type, const char* method, const Ref<rt::Object>& target,
                     std::vector<Ref<rt::Object>> args) {
  // The overload whose parameters accept the arguments' run-time types.
  for (rt::MethodInfo* m : Bound().Find(type)->GetMethods(method)) {
    const auto& parameters = m->Parameters();
    bool fits = parameters.size() == args.size();
    for (size_t i = 0; fits && i < args.size(); ++i) {
      rt::Type* declared = parameters[i].type.Get();
      // A null fits any parameter, and any primitive fits any other, so an int box can select a
      // float parameter; conversion is left to Invoke.
      fits = !args[i] || declared->IsInstanceOfType(args[i].get()) ||
             (declared->IsPrimitive() && args[i]->GetType()->IsPrimitive());
    }
    if (fits) return m->Invoke(target, args);
  }
  throw std::runtime_error(std::string("no method ") + type + "." + method);
}

class FrameworkBindingsTest : public ::testing::Test {
 protected:
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
};

TEST_F(FrameworkBindingsTest, TimersTakeManagedDelegates) {
  int calls = 0;
  Ref<rt::Object> seen;
  auto action = rt::MakeDelegate(Bound().Find("TimerAction"), [&] { ++calls; });
  auto callback = rt::MakeDelegate(Bound().Find("TimerActionWithArg"),
                                   [&](Ref<rt::Object> argument) { seen = argument; });
  auto handle = rt::MakeRef<TimerHandle>();
  Call("TimerScheduler", "Schedule", nullptr,
       {action, rt::Box(0.5f), rt::Box(0.5f), rt::Box(2), handle});
  auto text = rt::String::FromUtf8("seat 3");
  // Four arguments select the overload that carries a callback argument, and the null stands for
  // no timer handle.
  Call("TimerScheduler", "Schedule", nullptr, {callback, text, rt::Box(0.2f), nullptr});
  EXPECT_EQ(
      rt::Unbox<int32_t>(Bound().Find("TimerHandle")->GetProperty("RepeatCount")->GetValue(handle)),
      2);
  world_.Frames(12);
  EXPECT_EQ(calls, 2);
  // The callback receives the very same string object, not an equal copy.
  EXPECT_EQ(seen.get(), text.get());
}

TEST_F(FrameworkBindingsTest, QueueAndPreferencesByName) {
  int ran = 0;
  Ref<rt::Object> queue =
      Bound().Find("MainThreadQueue")->GetProperty("Instance")->GetValue(nullptr);
  Call("MainThreadQueue", "Enqueue", queue, {rt::MakeDelegate(rt::Core().Action, [&] { ++ran; })});
  // Null passes the overload search, so the fault comes from Enqueue; a failed search would throw
  // std::runtime_error instead.
  EXPECT_THROW(Call("MainThreadQueue", "Enqueue", queue, {nullptr}), rt::ManagedException);
  world_.Frame();
  EXPECT_EQ(ran, 1);

  Ref<rt::Object> store =
      Bound().Find("PreferenceStore")->GetProperty("Instance")->GetValue(nullptr);
  // The enum must be marshalled to its managed form to match the declared parameter type.
  Ref<rt::Object> key = rt::Marshal<PreferenceKey>::To(PreferenceKey::kFourColorDeck);
  EXPECT_FALSE(rt::Unbox<bool>(Call("PreferenceStore", "GetBool", store, {key})));
  EXPECT_EQ(rt::Unbox<bool>(
                Call("VersionHelper", "VersionCompare", nullptr,
                     {rt::String::FromUtf8("1.2.3"), rt::String::FromUtf8("1.2.9"), rt::Box(2)})),
            true);
  // The native method throws std::out_of_range for a negative count; through the binding it
  // arrives as a managed exception.
  EXPECT_THROW(Call("VersionHelper", "NormalizeVersion", nullptr,
                    {rt::String::FromUtf8("1"), rt::Box(-1), rt::String::FromUtf8("0")}),
               rt::ManagedException);
}

}  // namespace
}  // namespace fw
