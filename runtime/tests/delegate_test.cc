// Delegates: creation with signature checks, multicast order, removal by equality, lifetime.
#include "runtime/delegate.h"

#include <gtest/gtest.h>

#include "runtime/binding.h"

namespace rt {
namespace {

// Tests delegates over a bound class that writes each event to a shared log, so the order of calls
// can be read from it. ListenerType registers the class and Over makes a new delegate on its
// OnEvent method, which lets the tests compare delegates that are equal but not the same object.
// The log and the optional counter are plain pointers and must outlive the listeners.
class Listener : public Object {
 public:
  explicit Listener(std::vector<std::string>* log, std::string name, int* alive = nullptr)
      : log_(log), name_(std::move(name)), alive_(alive) {
    if (alive_) ++*alive_;
  }
  ~Listener() override {
    if (alive_) --*alive_;
  }
  void OnEvent(std::string text) { log_->push_back(name_ + ":" + text); }
  // Takes the same parameter as OnEvent but returns a value, which gives the signature tests a
  // method that does not fit an action.
  int32_t Length(std::string text) { return static_cast<int32_t>(text.size()); }

  // Sits inside the object that its delegates may target, the arrangement that the lifetime test
  // depends on.
  DelegateCache delegates;

 private:
  std::vector<std::string>* log_;
  std::string name_;
  int* alive_;
};

// The registry outlives a single test, so the type is looked up first and bound only once,
// whichever test runs first.
Type* ListenerType() {
  TypeRegistry& r = TypeRegistry::Instance();
  if (Type* t = r.Find("Test.Listener")) return t;
  return ClassBinder<Listener>(r, {.full_name = "Test.Listener", .assembly = "TestAssembly"})
      .Method("OnEvent", &Listener::OnEvent)
      .Method("Length", &Listener::Length)
      .type();
}

Type* ActionOfString() { return TypeRegistry::Instance().Find("System.Action`1[[System.String]]"); }

Ref<Delegate> Over(const Ref<Listener>& l) {
  return CreateDelegate(ActionOfString(), l, ListenerType()->GetMethod("OnEvent", {Core().String}));
}

TEST(DelegateTest, CombineThreeRemoveTheMiddleByAnEqualDelegate) {
  std::vector<std::string> log;
  auto a = MakeRef<Listener>(&log, "a");
  auto b = MakeRef<Listener>(&log, "b");
  auto c = MakeRef<Listener>(&log, "c");
  // Invocation follows the order of combining, so the log reads a, b, c.
  Ref<Delegate> all = Delegate::Combine(Delegate::Combine(Over(a), Over(b)), Over(c));
  Ref<Object> args[] = {String::FromUtf8("x")};
  all->Invoke(args);
  EXPECT_EQ(log, (std::vector<std::string>{"a:x", "b:x", "c:x"}));
  Ref<Delegate> fresh_b = Over(b);  // another object, equal by target and method
  EXPECT_TRUE(fresh_b->Equals(Over(b).get()));
  EXPECT_FALSE(fresh_b->Equals(Over(a).get()));
  Ref<Delegate> rest = Delegate::Remove(all, fresh_b);
  log.clear();
  rest->Invoke(args);
  EXPECT_EQ(log, (std::vector<std::string>{"a:x", "c:x"}));
  EXPECT_EQ(rest->InvocationList().size(), 2u);
  // Removing what is not there changes nothing; removing the rest leaves none.
  EXPECT_EQ(Delegate::Remove(rest, fresh_b), rest);
  // Taking off the last entry gives null and not an empty delegate, so a caller must check before
  // invoking the result.
  EXPECT_EQ(Delegate::Remove(Delegate::Remove(rest, Over(a)), Over(c)), nullptr);
  // Invoked through the delegate type's Invoke, as the module does.
  log.clear();
  ActionOfString()->DelegateInvokeMethod()->Invoke(all, args);
  EXPECT_EQ(log.size(), 3u);
}

TEST(DelegateTest, CreateDelegateRefusesAMismatchedSignature) {
  std::vector<std::string> log;
  auto a = MakeRef<Listener>(&log, "a");
  MethodInfo* length = ListenerType()->GetMethod("Length", {Core().String});
  Type* func = TypeRegistry::Instance().Find("System.Func`2[[System.String],[System.Int32]]");
  Ref<Delegate> ok = CreateDelegate(func, a, length);
  Ref<Object> args[] = {String::FromUtf8("four")};
  EXPECT_EQ(Unbox<int32_t>(ok->Invoke(args)), 4);
  // Gives false both when nothing is thrown and when the fault is of another kind, so each check
  // below demands an argument fault.
  auto fault = [](auto&& f) {
    try {
      f();
    } catch (const ManagedException& e) {
      return e.Is(ExceptionKind::kArgument);
    }
    return false;
  };
  EXPECT_TRUE(fault([&] { CreateDelegate(ActionOfString(), a, length); }));  // result differs
  EXPECT_TRUE(fault([&] { CreateDelegate(Core().Action, a, length); }));     // parameters differ
  EXPECT_TRUE(fault([&] { CreateDelegate(func, nullptr, length); }));        // no target
  // A String is not a Listener, so it cannot be the target of this method.
  EXPECT_TRUE(fault([&] { CreateDelegate(func, String::FromUtf8("s"), length); }));
  EXPECT_TRUE(fault([&] { CreateDelegate(Core().Int32, a, length); }));  // not a delegate
  EXPECT_TRUE(fault([&] { Delegate::Combine(ok, Over(a)); }));           // other type
}

TEST(DelegateTest, AnObjectAndADelegateOverItsOwnMethodAreFreedTogether) {
  std::vector<std::string> log;
  int alive = 0;
  // Declared outside the block so that it can be asked after the last strong reference here is
  // gone.
  WeakRef<Delegate> weak_delegate;
  {
    auto l = MakeRef<Listener>(&log, "l", &alive);
    MethodInfo* key = ListenerType()->GetMethod("OnEvent", {Core().String});
    // The delegate targets the listener and the listener's own cache hands it out. If each simply
    // held a counted reference to the other, neither would be freed and both checks after the
    // block would fail.
    Ref<Delegate> d = l->delegates.GetOrCreate(key, [&] { return Over(l); });
    // The second request must give back the very same object, not just an equal one.
    EXPECT_EQ(l->delegates.GetOrCreate(key, [&] { return Over(l); }), d);
    weak_delegate = d;
  }
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(weak_delegate.Expired());
}

TEST(DelegateTest, CallableDelegatesMarshalArgumentsAndCompareByIdentity) {
  int sum = 0;
  Type* action = TypeRegistry::Instance().Find("System.Action`2[[System.Int32],[System.Int32]]");
  // The address of this constant is the identity and its value does not matter. Being static, it
  // stays valid after the test returns.
  static const int kKey = 0;
  Ref<Delegate> add = MakeDelegate(
      action, [&sum](int32_t a, int32_t b) { sum += a + b; }, nullptr, &kKey);
  InvokeDelegate(add, int32_t{2}, int32_t{3});
  EXPECT_EQ(sum, 5);
  // The body differs from the first callable, but the key is the same, so the two count as equal
  // and one can remove the other.
  Ref<Delegate> same = MakeDelegate(
      action, [](int32_t, int32_t) {}, nullptr, &kKey);
  EXPECT_TRUE(add->Equals(same.get()));
  // Without a shared key, the same signature is not enough for equality.
  EXPECT_FALSE(add->Equals(MakeDelegate(action, [](int32_t, int32_t) {}).get()));
  EXPECT_EQ(Delegate::Remove(add, same), nullptr);
}

}  // namespace
}  // namespace rt
