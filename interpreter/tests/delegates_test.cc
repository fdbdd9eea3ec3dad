// Native delegates over interpreted methods: handlers of native events fired from C++, factories
// made on demand and registered, results of value-returning delegates, and delegates over
// virtual and base methods made in interpreted code.
#include <gtest/gtest.h>

#include <thread>

#include "interpreter/delegate_factories.h"
#include "interpreter/script_members.h"
#include "interpreter/script_object.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/tests/test_support.h"
#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace interp {
namespace {

// Carries delegates across the border between native C++ and interpreted code in both directions.
// The native side is a bound event source whose delegate slots the tests fire directly; the
// interpreted side is the module named by DELEGATES_FIXTURE, whose handlers note what they
// received in static fields that the tests read back. The native type registry is one instance for
// the process, so types defined by one test are still there for the next, and the two binding
// helpers look a name up before defining it. The test fixture's constructor runs those helpers
// before it loads the module.
struct NativePoint {
  float x = 0;
  float y = 0;
};

// A slot without handlers is null, so a test can tell from the slot itself whether anything is
// attached. The slots are public so that C++ can fire them without going through the bound events.
class EventSource final : public rt::Object {
 public:
  rt::Ref<rt::Delegate> on_bool, on_long, on_double, on_int, on_point;
};

// Closes the one-parameter Action definition over `argument`. The result of Find is used without a
// test, so the open definition must already be registered.
rt::Type* Action1(rt::Type* argument) {
  return rt::TypeRegistry::Instance().Find("System.Action`1")->MakeGenericType({argument});
}

// A native type of the fixture enum Shade's name with other members, there before the module
// names the enum.
void DefineClashingShade() {
  rt::TypeRegistry& r = rt::TypeRegistry::Instance();
  // The registry outlives each test, so every fixture after the first finds the name taken and
  // leaves the enum alone.
  if (!r.Find("Delegates.Shade")) {
    r.DefineEnum({.full_name = "Delegates.Shade", .assembly = "NativeTest"}, rt::Core().Int32,
                 {{"Dark", 0}});
  }
}

// Can be called any number of times. EventSource is bound last, so finding its name means that
// Point is registered too and both steps can be skipped.
void BindEventSource() {
  rt::TypeRegistry& r = rt::TypeRegistry::Instance();
  if (r.Find("NativeTest.EventSource")) return;
  const rt::CoreTypes& core = rt::Core();
  // Point has to come first: its type is the argument of the delegate type of PointEvent below.
  rt::Type* point =
      rt::ClassBinder<NativePoint>(r, {.full_name = "NativeTest.Point", .assembly = "NativeTest"})
          .Field("X", &NativePoint::x)
          .Field("Y", &NativePoint::y)
          .type();
  // Each event is tied to the member that stores its delegate, so a subscription made in
  // interpreted code changes the very slot that the tests fire.
  rt::ClassBinder<EventSource>(r, {.full_name = "NativeTest.EventSource", .assembly = "NativeTest"})
      .Constructor<>()
      .Event("BoolEvent", &EventSource::on_bool, Action1(core.Boolean))
      .Event("LongEvent", &EventSource::on_long, Action1(core.Int64))
      .Event("DoubleEvent", &EventSource::on_double, Action1(core.Double))
      .Event("IntEvent", &EventSource::on_int, Action1(core.Int32))
      .Event("PointEvent", &EventSource::on_point, Action1(point));
}

// Leaves the making to a standard ScriptDelegateFactory and only counts, so a test can prove that
// a registered factory is the one in use.
class CountingFactory final : public IScriptDelegateFactory {
 public:
  rt::Ref<rt::Delegate> CreateDelegate(rt::Type* delegate_type, ScriptThreadContext* context,
                                       rt::Ref<rt::Object> target, IScriptMethod* method) override {
    // Counted before the inner call, so an attempt that throws is counted as well.
    ++made;
    return inner.CreateDelegate(delegate_type, context, std::move(target), method);
  }
  int made = 0;
  ScriptDelegateFactory inner;
};

// The module is loaded anew for each test, so the interpreted static fields start fresh, while the
// types in the native registry carry over.
class DelegatesTest : public ::testing::Test {
 protected:
  // The comma expression runs both helpers before the module is loaded. Loading first would leave
  // the name of Shade free when the module declares its enum, and the name clash under test would
  // not arise.
  DelegatesTest() : module_((BindEventSource(), DefineClashingShade(), DELEGATES_FIXTURE)) {}
  ScriptTypeWrapper* Type(const std::string& name) {
    return module_.runtime->GetType(name)->AsInterpreted();
  }
  // The empty slot stands where the instance of an instance field would go.
  ScriptSlot Static(const std::string& type, const std::string& field) {
    return Type(type)->GetField(field)->GetValue(ScriptSlot());
  }
  // Takes the first method of that name, so a fixture method called through here should not be
  // overloaded. An empty `self` is passed for static methods. A managed fault in the method leaves
  // as an exception.
  ScriptSlot Call(const ScriptSlot& self, const std::string& type, const std::string& method,
                  std::vector<ScriptSlot> args = {}) {
    IScriptMethod* m = Type(type)->GetMethods(method)[0];
    return m->Invoke(module_.context.get(), self, args);
  }
  testing::LoadedModule module_;
};

// Interpreted code attaches the handlers, C++ fires the slots, and the static fields show what
// arrived. The values would expose a lossy conversion: -5000000000 does not fit in 32 bits, and
// NaN must still be NaN.
TEST_F(DelegatesTest, InterpretedHandlersOfNativeEvents) {
  auto source = rt::MakeRef<EventSource>();
  ScriptSlot handlers(Type("Delegates.Handlers")->NewInstance());
  Call(handlers, "Delegates.Handlers", "Subscribe", {ScriptSlot(source)});
  // Stops the test here if the subscription did not reach the native slot, since the calls below
  // need a delegate to fire.
  ASSERT_TRUE(source->on_bool);
  rt::InvokeDelegate(source->on_bool, true);
  rt::InvokeDelegate(source->on_long, int64_t{-5000000000});
  rt::InvokeDelegate(source->on_double, std::nan(""));
  // A Boolean is held in a cell as a 32-bit integer, so true reads back as 1.
  EXPECT_EQ(Static("Delegates.Handlers", "LastBool").Cell().int_value, 1);
  EXPECT_EQ(Static("Delegates.Handlers", "LastLong").Cell().long_value, -5000000000);
  EXPECT_TRUE(std::isnan(Static("Delegates.Handlers", "LastDouble").Cell().double_value));
  // A boxed native structure: read field by field, and the handler's change stays in its copy.
  rt::Ref<rt::Object> point(new rt::ValueBox<NativePoint>(
      rt::TypeRegistry::Instance().Find("NativeTest.Point"), NativePoint{1.5f, -2.25f}));
  // Invoke takes its arguments as objects, so the structure travels in its box.
  rt::Ref<rt::Object> point_args[] = {point};
  source->on_point->Invoke(point_args);
  // The native fields are floats but the cells hold doubles. Both 1.5 and -2.25 are exact in
  // binary, so they can be compared without a tolerance.
  EXPECT_EQ(Static("Delegates.Handlers", "LastX").Cell().double_value, 1.5);
  EXPECT_EQ(Static("Delegates.Handlers", "LastY").Cell().double_value, -2.25);
  EXPECT_EQ(static_cast<rt::ValueBox<NativePoint>*>(point.get())->Value().x, 1.5f);
  // A handler built again from the same method on the same object removes the first.
  Call(handlers, "Delegates.Handlers", "Unsubscribe", {ScriptSlot(source)});
  // Removing the last handler leaves the slot null, not a delegate with an empty list.
  EXPECT_FALSE(source->on_bool);
}

TEST_F(DelegatesTest, MulticastWithInterpretedAndNativeHandlers) {
  auto source = rt::MakeRef<EventSource>();
  ScriptSlot handlers(Type("Delegates.Handlers")->NewInstance());
  Call(handlers, "Delegates.Handlers", "SubscribeInt", {ScriptSlot(source)});
  // The native handler, added second, sees what the interpreted one did first.
  std::string native_order;
  // The lambda refers to the local string and, through `this`, to the fixture, so this delegate
  // must not be fired after the test body has ended.
  rt::Ref<rt::Delegate> native =
      rt::MakeDelegate(Action1(rt::Core().Int32), [this, &native_order](int32_t v) {
        // Order is read while the event is still being fired. For the value 4 the interpreted
        // handler has already written "i4", so the text becomes "i4" followed by " n4"; the
        // reverse order would leave the first part empty.
        native_order +=
            rt::ToStringOrEmpty(Static("Delegates.Handlers", "Order").Object())->ToUtf8() + " n" +
            std::to_string(v);
      });
  // Combine returns the joined delegate instead of changing its operands, so the result goes back
  // into the slot. The second operand is called last.
  source->on_int = rt::Delegate::Combine(source->on_int, native);
  rt::InvokeDelegate(source->on_int, int32_t{4});
  EXPECT_EQ(rt::ToStringOrEmpty(Static("Delegates.Handlers", "Order").Object())->ToUtf8(), "i4");
  EXPECT_EQ(native_order, "i4 n4");
}

TEST_F(DelegatesTest, FactoriesMadeOnDemandAndRegistered) {
  rt::TypeRegistry& r = rt::TypeRegistry::Instance();
  // No other test uses this delegate type, so no factory can have been made for it yet and the
  // null check below holds.
  rt::Type* int_action = r.DefineDelegate(
      {.full_name = "NativeTest.IntAction", .assembly = "NativeTest"}, {}, {rt::Core().Int32});
  IScriptMethod* on_int = Type("Delegates.Handlers")->GetMethods("OnInt")[0];
  ScriptSlot handlers(Type("Delegates.Handlers")->NewInstance());
  // Find only looks a factory up. It is CreateDelegate that makes one for a type it has not met,
  // which is why the same lookup succeeds afterwards.
  EXPECT_EQ(ScriptDelegateFactories::Find(int_action), nullptr);
  rt::Ref<rt::Delegate> d =
      ScriptDelegateFactories::CreateDelegate(int_action, handlers.Ref(), on_int);
  EXPECT_NE(ScriptDelegateFactories::Find(int_action), nullptr);
  rt::InvokeDelegate(d, int32_t{9});
  EXPECT_NE(
      rt::ToStringOrEmpty(Static("Delegates.Handlers", "Order").Object())->ToUtf8().find("i9"),
      std::string::npos);
  // A registered factory replaces the earlier one and makes the next delegates.
  auto replacement = std::make_shared<CountingFactory>();
  // The test keeps its own share of the factory, so the counter can still be read after
  // registration.
  ScriptDelegateFactories::Register(int_action, replacement);
  EXPECT_EQ(ScriptDelegateFactories::Find(int_action), replacement.get());
  // The delegate is dropped at once; only the count matters.
  ScriptDelegateFactories::CreateDelegate(int_action, handlers.Ref(), on_int);
  EXPECT_EQ(replacement->made, 1);
  // Five parameters are more than a factory serves.
  rt::Type* five = r.DefineDelegate(
      {.full_name = "NativeTest.Five", .assembly = "NativeTest"}, {},
      {rt::Core().Int32, rt::Core().Int32, rt::Core().Int32, rt::Core().Int32, rt::Core().Int32});
  EXPECT_THROW(ScriptDelegateFactories::CreateDelegate(five, handlers.Ref(), on_int),
               rt::ManagedException);
}

TEST_F(DelegatesTest, FuncAdapterResults) {
  rt::Type* func = rt::TypeRegistry::Instance()
                       .Find("System.Func`2")
                       ->MakeGenericType({rt::Core().Int32, rt::Core().Object});
  IScriptMethod* twice = Type("Delegates.Handlers")->GetMethods("Twice")[0];
  // The target is null because no instance is involved. The delegate's result type is Object, so
  // the number must come back boxed: 21 gives a box holding 42.
  rt::Ref<rt::Delegate> d = ScriptDelegateFactories::CreateDelegate(func, nullptr, twice);
  rt::Ref<rt::Object> r = rt::InvokeDelegate<rt::Ref<rt::Object>>(d, int32_t{21});
  EXPECT_EQ(rt::Unbox<int32_t>(r), 42);
  // A text result for an Int32 result type is an invalid cast.
  rt::Type* func_int = rt::TypeRegistry::Instance()
                           .Find("System.Func`2")
                           ->MakeGenericType({rt::Core().Int32, rt::Core().Int32});
  IScriptMethod* text = Type("Delegates.Handlers")->GetMethods("Text")[0];
  // Making the delegate has to succeed. The mismatch comes out only when a call returns its text,
  // so just the call below is expected to throw.
  rt::Ref<rt::Delegate> bad = ScriptDelegateFactories::CreateDelegate(func_int, nullptr, text);
  EXPECT_THROW(rt::InvokeDelegate<int32_t>(bad, int32_t{1}), rt::ManagedException);
}

TEST_F(DelegatesTest, VirtualAndBaseMethods) {
  // A delegate over the virtual method must run the override, giving "dog"; the one over the base
  // method must stay with the base body, giving "animal".
  ScriptSlot v = Call(ScriptSlot(), "Delegates.Dog", "CallVirtual");
  EXPECT_EQ(rt::ToStringOrEmpty(v.Object())->ToUtf8(), "dog");
  ScriptSlot b = Call(ScriptSlot(), "Delegates.Dog", "CallBase");
  EXPECT_EQ(rt::ToStringOrEmpty(b.Object())->ToUtf8(), "animal");
}

TEST_F(DelegatesTest, CacheIsPerTypeAndMethodAndHoldsDelegatesWeakly) {
  rt::TypeRegistry& r = rt::TypeRegistry::Instance();
  rt::Type* other = r.Find("NativeTest.OtherIntAction");
  if (!other) {
    // The signature is the same as that of Action over Int32, so only the identity of the delegate
    // type can keep the two cache entries apart.
    other = r.DefineDelegate({.full_name = "NativeTest.OtherIntAction", .assembly = "NativeTest"},
                             {}, {rt::Core().Int32});
  }
  rt::Type* action = Action1(rt::Core().Int32);
  IScriptMethod* on_int = Type("Delegates.Handlers")->GetMethods("OnInt")[0];
  rt::Ref<rt::Object> handlers = Type("Delegates.Handlers")->NewInstance();
  // Construct goes through the cache: as long as the first delegate is alive, the same type,
  // target and method must give the same object again.
  rt::Ref<rt::Delegate> first = ScriptDelegateFactories::Construct(action, handlers, on_int);
  EXPECT_EQ(ScriptDelegateFactories::Construct(action, handlers, on_int).get(), first.get());
  rt::Ref<rt::Delegate> typed = ScriptDelegateFactories::Construct(other, handlers, on_int);
  EXPECT_NE(typed.get(), first.get());
  EXPECT_EQ(typed->GetType(), other);
  // The object's cache keeps neither its delegates nor, through them, the object itself.
  rt::WeakRef<rt::Delegate> weak_delegate(first);
  rt::WeakRef<rt::Object> weak_object(handlers);
  // The order of release matters. A live delegate holds its target, so both delegates have to go
  // before dropping `handlers` can show that nothing else keeps the object.
  first = nullptr;
  typed = nullptr;
  EXPECT_FALSE(weak_delegate.Lock());
  handlers = nullptr;
  EXPECT_FALSE(weak_object.Lock());
}

TEST_F(DelegatesTest, FiringOnAThreadWithoutAContextFaults) {
  IScriptMethod* on_int = Type("Delegates.Handlers")->GetMethods("OnInt")[0];
  // Made on the test's own thread, which has a context; only the firing moves to the worker.
  rt::Ref<rt::Delegate> d = ScriptDelegateFactories::CreateDelegate(
      Action1(rt::Core().Int32), Type("Delegates.Handlers")->NewInstance(), on_int);
  std::string fault;
  std::thread worker([&] {
    // The fault must be caught inside the worker, because an exception that leaves a thread's
    // function ends the process. Only the type name is carried out.
    try {
      rt::InvokeDelegate(d, int32_t{5});
    } catch (const rt::ManagedException& e) {
      fault = e.Object()->GetType()->FullName();
    }
  });
  // The join also orders the worker's write to `fault` before the read below.
  worker.join();
  EXPECT_EQ(fault, "System.InvalidOperationException");
  // It did not run on this thread's context either.
  EXPECT_EQ(rt::ToStringOrEmpty(Static("Delegates.Handlers", "Order").Object())->ToUtf8(), "");
}

// A module declaring a delegate type under a taken name with another signature does not load.
void ExpectLoadRefused(const char* module, const std::string& type_name) {
  try {
    // The load happens in the constructor; the object has no other use.
    testing::LoadedModule clash(module);
    ADD_FAILURE() << "the clashing module loaded";
  } catch (const rt::ManagedException& e) {
    EXPECT_EQ(e.Object()->GetType()->FullName(), "System.InvalidOperationException");
    // The name in the message ties the refusal to the clash; another cause could raise the same
    // exception type.
    EXPECT_NE(e.Object()->MessageUtf8().find(type_name), std::string::npos);
  }
}

TEST_F(DelegatesTest, ModuleDelegateTypesAreNativeDelegateTypes) {
  const rt::Type* scoring = module_.runtime->GetType("Delegates.Scoring")->PlatformType();
  const rt::Type* namer = module_.runtime->GetType("Delegates.Handlers/Namer")->PlatformType();
  rt::TypeRegistry& r = rt::TypeRegistry::Instance();
  EXPECT_EQ(r.Find("Delegates.Scoring"), scoring);
  // The runtime separates a nested type from its outer type with "/", the native registry with
  // "+". Both spellings must lead to one type object.
  EXPECT_EQ(r.Find("Delegates.Handlers+Namer"), namer);
  EXPECT_TRUE(scoring->IsDelegate() && namer->IsDelegate());
  // Delegates made in interpreted code fire from C++ with their results.
  rt::Ref<rt::Object> made = Call(ScriptSlot(), "Delegates.Handlers", "MakeScoring").Ref();
  // The cast gives null if the result is not a delegate, and the assertion below then ends the
  // test.
  rt::Ref<rt::Delegate> triple(dynamic_cast<rt::Delegate*>(made.get()));
  ASSERT_TRUE(triple);
  EXPECT_EQ(triple->GetType(), scoring);
  EXPECT_EQ(rt::InvokeDelegate<int32_t>(triple, int32_t{5}), 15);
  made = Call(ScriptSlot(), "Delegates.Handlers", "MakeNamer").Ref();
  rt::Ref<rt::Delegate> text(dynamic_cast<rt::Delegate*>(made.get()));
  ASSERT_TRUE(text);
  EXPECT_EQ(rt::ToStringOrEmpty(rt::InvokeDelegate<rt::Ref<rt::Object>>(text, int32_t{4}).get())
                ->ToUtf8(),
            "t4");
  // Another load declaring the same types reuses them; one declaring another signature under a
  // taken name does not load.
  testing::LoadedModule again(DELEGATES_FIXTURE);
  EXPECT_EQ(again.runtime->GetType("Delegates.Scoring")->PlatformType(), scoring);
  EXPECT_EQ(again.runtime->GetType("Delegates.Handlers/Namer")->PlatformType(), namer);
  ExpectLoadRefused(DELEGATES_CLASH, "Delegates.Scoring");
}

TEST_F(DelegatesTest, ModuleGenericDelegateTypesAreGenericNativeDelegateTypes) {
  rt::TypeRegistry& r = rt::TypeRegistry::Instance();
  rt::Type* pick = r.Find("Delegates.Pick`1");
  ASSERT_NE(pick, nullptr);
  EXPECT_TRUE(pick->IsDelegate() && pick->IsGenericTypeDefinition());
  // Each construction has the signature over its own argument, and fires from C++.
  rt::Ref<rt::Object> made = Call(ScriptSlot(), "Delegates.Handlers", "MakePick").Ref();
  rt::Ref<rt::Delegate> picker(dynamic_cast<rt::Delegate*>(made.get()));
  ASSERT_TRUE(picker);
  // The types are compared by address, so constructing over the same argument twice must give the
  // same type object.
  EXPECT_EQ(picker->GetType(), pick->MakeGenericType({rt::Core().String}));
  rt::MethodInfo* invoke = picker->GetType()->DelegateInvokeMethod();
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->ReturnType(), rt::Core().String);
  ASSERT_EQ(invoke->Parameters().size(), 2u);
  // The argument has to be put in inside the array type too: with String as the argument, the
  // first parameter is an array of String.
  EXPECT_EQ(invoke->Parameters()[0].type.Get(), rt::Core().String->MakeArrayType());
  // Element 0 stays null and element 1 is "b", so "b1" shows that the index arrived and picked the
  // right element.
  rt::Ref<rt::Array> from = rt::Array::New(rt::Core().String, 2);
  from->SetValue(1, rt::String::FromUtf8("b"));
  EXPECT_EQ(
      rt::ToStringOrEmpty(rt::InvokeDelegate<rt::Ref<rt::Object>>(picker, from, int32_t{1}).get())
          ->ToUtf8(),
      "b1");
  // Another load reuses the definition; one declaring another signature under its name does not
  // load.
  testing::LoadedModule again(DELEGATES_FIXTURE);
  EXPECT_EQ(again.runtime->GetType("Delegates.Pick`1")->PlatformType(), pick);
  ExpectLoadRefused(DELEGATES_GENERIC_CLASH, "Delegates.Pick`1");
}

TEST_F(DelegatesTest, ModuleEnumWhoseNameIsTakenBoxesAsNumbers) {
  // A native type of the enum's name with other members: the enum's boxes cannot be of it.
  rt::Ref<rt::Object> boxed = Call(ScriptSlot(), "Delegates.Handlers", "BoxShade").Ref();
  // The box falls back to Int32, the number type under the enum, and keeps the value.
  EXPECT_EQ(boxed->GetType(), rt::Core().Int32);
  EXPECT_EQ(rt::Unbox<int32_t>(boxed), 1);
  bool warned = false;
  // The fallback must be reported by a warning that names the enum; warnings about other things
  // are passed over.
  for (const std::string& w : module_.logger.warnings) {
    warned = warned || w.find("Delegates.Shade") != std::string::npos;
  }
  EXPECT_TRUE(warned);
}

TEST(DelegatesNoContextTest, FiringWithoutAContextFaults) {
  BindEventSource();
  testing::LoadedModule module(DELEGATES_FIXTURE);
  IScriptMethod* on_int = module.runtime->GetType("Delegates.Handlers")->GetMethods("OnInt")[0];
  rt::Ref<rt::Object> target = module.runtime->GetType("Delegates.Handlers")->NewInstance();
  rt::Ref<rt::Delegate> d =
      ScriptDelegateFactories::CreateDelegate(Action1(rt::Core().Int32), target, on_int);
  // The delegate is made while a context exists, so the fault below can come only from firing it.
  // Unlike the worker test, this one stays on the thread that had the context.
  module.context.reset();
  EXPECT_THROW(rt::InvokeDelegate(d, int32_t{1}), rt::ManagedException);
}

}  // namespace
}  // namespace interp
