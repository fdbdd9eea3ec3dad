// The binding layer: members of a bound C++ class reached by name with boxed arguments.
#include "runtime/binding.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

// Bound as a value type through its fields, the two-integer constructor and Move. The defaulted
// comparison takes in both x and y, so changing either one makes two points unequal.
struct Point {
  int32_t x = 0;
  int32_t y = 0;
  void Move(int32_t dx) { x += dx; }
  bool operator==(const Point&) const = default;
};

// The values have a gap on purpose of use here: 2 is Hearts although Hearts is second in the list,
// so a conversion that went by position instead of value would show up.
enum class Suit : int32_t { kClubs = 0, kHearts = 2 };

// The bound class that the binding tests call by name. Nearly everything hangs on total_, which
// starts at 0 and is carried from one call to the next, so expected results depend on the order of
// calls made on the same instance.
class Counter : public Object {
 public:
  Counter() = default;
  explicit Counter(std::string name) : name_(std::move(name)) {}
  // Returns the running total after the addition, not the sum of the two arguments: with total_ at
  // 5, Add(1, 2) gives 8.
  int32_t Add(int32_t a, int32_t b) { return total_ += a + b; }
  // The argument is truncated to an integer before it is added, and the integer total is then
  // widened for the return value.
  double Add(double a) { return total_ += static_cast<int32_t>(a); }
  // Writes value only when the key is "total"; for another key the caller's value stays as it was.
  bool TryGet(const std::string& key, int32_t& value) {
    if (key != "total") return false;
    value = total_;
    return true;
  }
  void Twice(int32_t& value) { value *= 2; }
  std::string Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Suit Favourite(Suit s) { return s; }
  Point Offset(Point p) { return Point{p.x + total_, p.y + total_}; }
  // Throws the exception object held in thrown_, so a test can compare what it catches with the
  // one this instance owns.
  void Fail() { Throw(thrown_); }
  [[noreturn]] void FailNatively() { throw std::runtime_error("native failure"); }

  int32_t total_ = 0;
  Ref<Delegate> changed;
  Ref<Exception> thrown_ = NewException(ExceptionKind::kInvalidOperation, "boom");

 private:
  std::string name_;
};

// Not bound itself: reaches the members bound for the class it derives from.
class LoudCounter final : public Counter {};

// Registers the test types on the first call and finds Test.Counter in the registry on later ones,
// so tests can run in any order or alone. Test.Point and Test.Suit are registered here too, which
// means a test must call this before it looks them up by name.
Type* CounterType() {
  TypeRegistry& r = TypeRegistry::Instance();
  if (Type* t = r.Find("Test.Counter")) return t;
  ClassBinder<Point>(r, {.full_name = "Test.Point", .assembly = "TestAssembly"})
      .Constructor<int32_t, int32_t>()
      .Field("x", &Point::x)
      .Field("y", &Point::y)
      .Method("Move", &Point::Move);
  BindEnum<Suit>(r, {.full_name = "Test.Suit", .assembly = "TestAssembly"},
                 {{"Clubs", Suit::kClubs}, {"Hearts", Suit::kHearts}});
  // The casts pick one Add overload each, since a plain &Counter::Add would be ambiguous. The
  // order of registration matters: a test expects GetMethods to begin with the two Add entries,
  // followed by TryGet.
  return ClassBinder<Counter>(r, {.full_name = "Test.Counter", .assembly = "TestAssembly"})
      .Constructor<>()
      .Constructor<std::string>()
      .Method("Add", static_cast<int32_t (Counter::*)(int32_t, int32_t)>(&Counter::Add))
      .Method("Add", static_cast<double (Counter::*)(double)>(&Counter::Add))
      .Method("TryGet", &Counter::TryGet)
      .Method("Twice", &Counter::Twice)
      .Method("Favourite", &Counter::Favourite)
      .Method("Offset", &Counter::Offset)
      .Method("Fail", &Counter::Fail)
      .Method("FailNatively", &Counter::FailNatively)
      .StaticMethod("Sum", [](int64_t a, int64_t b) { return a + b; })
      .StaticMethod("TotalOf", [](Ref<Counter> c) { return c->total_; })
      .StaticMethod("TotalAt", [](const Counter* c) { return c->total_; })
      .Property("Name", &Counter::Name, &Counter::SetName)
      .Field("total", &Counter::total_)
      .Event("Changed", &Counter::changed, "System.Action")
      .type();
}

// Looks up a method by its exact name and parameter types, then invokes it. The arguments come in
// by non-const reference so that values written to by-reference parameters reach the caller's
// vector.
Ref<Object> Call(const Ref<Object>& target, std::string_view name, std::vector<Type*> types,
                 std::vector<Ref<Object>>& args) {
  // A null target means a static call, and the method is then looked up on Test.Counter. Otherwise
  // the target's own type is searched, so this helper cannot offer a target of the wrong class to
  // a Counter method.
  Type* type = target ? target->GetType() : CounterType();
  MethodInfo* m = type->GetMethod(name, types);
  if (!m) ADD_FAILURE() << "no method " << name;
  return m->Invoke(target, args);
}

TEST(BindingTest, ConstructsCallsOverloadsAndReadsMembersByName) {
  Type* type = CounterType();
  Ref<Object> counter = type->CreateInstance();
  EXPECT_EQ(counter->GetType(), type);
  const CoreTypes& c = Core();
  std::vector<Ref<Object>> args = {Box(int32_t{2}), Box(int32_t{3})};
  EXPECT_EQ(Unbox<int32_t>(Call(counter, "Add", {c.Int32, c.Int32}, args)), 5);
  // The Double overload, given an Int32 that widens.
  args = {Box(int32_t{4})};
  // The type list selects the overload while the boxed argument is still an Int32. The total is 5
  // from the call before, so 5 + 4 gives 9.0.
  EXPECT_EQ(Unbox<double>(Call(counter, "Add", {c.Double}, args)), 9.0);
  // The second argument is an Int32 for an Int64 parameter and has to widen as well.
  args = {Box(int64_t{40}), Box(int32_t{2})};
  EXPECT_EQ(Unbox<int64_t>(Call(nullptr, "Sum", {c.Int64, c.Int64}, args)), 42);

  std::vector<Ref<Object>> name = {String::FromUtf8("named")};
  Ref<Object> named = type->GetConstructor(std::vector<Type*>{c.String})->Invoke(nullptr, name);
  EXPECT_EQ(static_cast<String*>(type->GetProperty("Name")->GetValue(named).get())->ToUtf8(),
            "named");
  // The two escaped bytes are one UTF-8 letter, U+00E9. It becomes a single UTF-16 unit inside
  // String and must come back as the same two bytes when the setter receives a std::string.
  type->GetProperty("Name")->SetValue(named, String::FromUtf8("renamed \xC3\xA9"));
  EXPECT_EQ(static_cast<Counter*>(named.get())->Name(), "renamed \xC3\xA9");
  // A boxed byte is accepted for the Int32 field by widening. This sets the total of named, not
  // that of counter.
  type->GetField("total")->SetValue(named, Box(uint8_t{7}));
  EXPECT_EQ(Unbox<int32_t>(type->GetField("total")->GetValue(named)), 7);

  std::vector<std::string> methods;
  for (MethodInfo* m : type->GetMethods()) methods.push_back(m->Name());
  EXPECT_EQ(methods[0], "Add");
  EXPECT_EQ(methods[1], "Add");
  EXPECT_EQ(methods[2], "TryGet");
}

TEST(BindingTest, OutAndRefParametersAreWrittenBack) {
  Ref<Object> counter = CounterType()->CreateInstance();
  static_cast<Counter*>(counter.get())->total_ = 12;
  // Parameters taken by non-const reference are registered with the by-reference type, so a lookup
  // with plain Int32 would not describe them.
  Type* int_ref = Core().Int32->MakeByRefType();
  // The second slot starts out null because TryGet only writes to it; after the call it holds the
  // boxed total.
  std::vector<Ref<Object>> args = {String::FromUtf8("total"), nullptr};
  Ref<Object> found = Call(counter, "TryGet", {Core().String, int_ref}, args);
  EXPECT_TRUE(Unbox<bool>(found));
  EXPECT_EQ(Unbox<int32_t>(args[1]), 12);
  args = {Box(int32_t{21})};
  // Here the slot carries a value in as well as out: 21 is read, doubled and put back as 42.
  Call(counter, "Twice", {int_ref}, args);
  EXPECT_EQ(Unbox<int32_t>(args[0]), 42);
}

TEST(BindingTest, MismatchesRaiseFaultsNamingBothTypes) {
  Ref<Object> counter = CounterType()->CreateInstance();
  const CoreTypes& c = Core();
  struct Case {
    std::vector<Ref<Object>> args;
    ExceptionKind kind;
    const char* message_part;
  };
  std::vector<Case> cases;
  cases.push_back({{String::FromUtf8("x"), Box(int32_t{1})},
                   ExceptionKind::kInvalidCast,
                   "'System.String' cannot be converted to type 'System.Int32'"});
  // Narrowing is refused by type, even though the value 1 would fit in an Int32.
  cases.push_back({{Box(int64_t{1}), Box(int32_t{1})},
                   ExceptionKind::kInvalidCast,
                   "'System.Int64' cannot be converted to type 'System.Int32'"});
  // The lookup still asks for the two-parameter overload and succeeds, so the fault comes from
  // Invoke comparing the argument count.
  cases.push_back({{Box(int32_t{1})}, ExceptionKind::kArgument, "Parameter count mismatch."});
  for (auto& k : cases) {
    try {
      Call(counter, "Add", {c.Int32, c.Int32}, k.args);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no fault";
    } catch (const ManagedException& e) {
      EXPECT_TRUE(e.Is(k.kind)) << e.what();
      EXPECT_NE(std::string(e.what()).find(k.message_part), std::string::npos) << e.what();
    }
  }
  // A target of the wrong class.
  std::vector<Ref<Object>> args = {Box(int32_t{1}), Box(int32_t{1})};
  try {
    // Goes to the method directly because Call would search System.String for Add and never reach
    // the check on the target.
    CounterType()->GetMethod("Add", {c.Int32, c.Int32})->Invoke(String::FromUtf8("s"), args);
    ADD_FAILURE();
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is(ExceptionKind::kInvalidCast));
    EXPECT_NE(std::string(e.what()).find("'System.String' to type 'Test.Counter'"),
              std::string::npos);
  }
  // An instance method invoked without a target must raise a managed exception too.
  EXPECT_THROW(CounterType()->GetMethod("Add", {c.Int32, c.Int32})->Invoke(nullptr, args),
               ManagedException);
}

TEST(BindingTest, ManagedExceptionKeepsItsIdentityThroughTheThunk) {
  Ref<Object> counter = CounterType()->CreateInstance();
  std::vector<Ref<Object>> none;
  try {
    Call(counter, "Fail", {}, none);
    FAIL();
  } catch (const ManagedException& e) {
    // Compares the exception objects themselves, so a new exception with the same kind and message
    // would not do.
    EXPECT_EQ(e.Object(), static_cast<Counter*>(counter.get())->thrown_);
    EXPECT_TRUE(e.Is(ExceptionKind::kInvalidOperation));
  }
  try {
    Call(counter, "FailNatively", {}, none);
    FAIL();
  } catch (const ManagedException& e) {
    // A native std::runtime_error arrives as the base exception type, with the text of what() as
    // its message.
    EXPECT_EQ(e.Object()->GetType(), Core().Exception);
    EXPECT_EQ(e.Object()->MessageUtf8(), "native failure");
  }
}

TEST(BindingTest, EnumsAndValueTypesMarshalWithCopySemantics) {
  Ref<Object> counter = CounterType()->CreateInstance();
  Type* suit = TypeRegistry::Instance().Find("Test.Suit");
  Type* point = TypeRegistry::Instance().Find("Test.Point");
  ASSERT_TRUE(suit->IsEnum());
  ASSERT_TRUE(point->IsValueType());
  // A boxed Int32 is accepted for the enum parameter, as the interpreter passes enums.
  std::vector<Ref<Object>> args = {Box(int32_t{2})};
  Ref<Object> result = Call(counter, "Favourite", {suit}, args);
  EXPECT_EQ(result->GetType(), suit);
  EXPECT_EQ(result->ToString()->ToUtf8(), "Hearts");

  std::vector<Ref<Object>> coords = {Box(int32_t{1}), Box(int32_t{2})};
  Ref<Object> p = point->GetConstructors()[0]->Invoke(nullptr, coords);
  // The copy has to be taken before Move, which changes the boxed point in place: p goes from (1,
  // 2) to (11, 2) while the copy stays at (1, 2).
  Ref<Object> copy = CopyValue(p);
  std::vector<Ref<Object>> dx = {Box(int32_t{10})};
  point->GetMethod("Move", {Core().Int32})->Invoke(p, dx);
  EXPECT_EQ(Unbox<int32_t>(point->GetField("x")->GetValue(p)), 11);
  EXPECT_EQ(Unbox<int32_t>(point->GetField("x")->GetValue(copy)), 1);
  EXPECT_FALSE(p->Equals(copy.get()));
  EXPECT_TRUE(copy->Equals(CopyValue(copy).get()));
  // CreateInstance works without arguments although the only constructor bound for Point takes
  // two, and the fields get their default of 0.
  EXPECT_EQ(Unbox<int32_t>(point->GetField("y")->GetValue(point->CreateInstance())), 0);
}

TEST(BindingTest, InstancesOfUnboundSubclassesMarshalAsTheirBoundClass) {
  Type* type = CounterType();
  const CoreTypes& c = Core();
  auto loud = MakeRef<LoudCounter>();
  loud->total_ = 5;
  std::vector<Ref<Object>> args = {Box(int32_t{1}), Box(int32_t{2})};
  // 5 + 1 + 2 leaves the total at 8, which is the value the static methods read back below.
  EXPECT_EQ(Unbox<int32_t>(type->GetMethod("Add", {c.Int32, c.Int32})->Invoke(loud, args)), 8);
  struct Case {
    const char* method;
    Ref<Object> argument;
    bool fits;
  };
  const Case cases[] = {
      {"TotalOf", loud, true},  // as Ref<Counter>
      {"TotalAt", loud, true},  // as const Counter*
      {"TotalOf", String::FromUtf8("s"), false},
      {"TotalAt", String::FromUtf8("s"), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    std::vector<Ref<Object>> one = {k.argument};
    // Both methods are found with Test.Counter as the parameter type, whether the C++ parameter is
    // a Ref or a const pointer.
    MethodInfo* m = type->GetMethod(k.method, {type});
    ASSERT_TRUE(m);
    if (k.fits) {
      EXPECT_EQ(Unbox<int32_t>(m->Invoke(nullptr, one)), 8);
    } else {
      EXPECT_THROW(m->Invoke(nullptr, one), ManagedException);
    }
  }
}

TEST(BindingTest, EventsCombineAndRemoveHandlers) {
  Ref<Object> counter = CounterType()->CreateInstance();
  EventInfo* changed = CounterType()->GetEvent("Changed");
  ASSERT_NE(changed, nullptr);
  int calls = 0;
  Ref<Delegate> handler = MakeDelegate(Core().Action, [&calls] { ++calls; });
  changed->AddEventHandler(counter, handler);
  changed->AddEventHandler(counter, handler);
  InvokeDelegate(static_cast<Counter*>(counter.get())->changed);
  EXPECT_EQ(calls, 2);
  // Removes one of the two identical registrations, not both, so the next invocation adds a single
  // call to the earlier two.
  changed->RemoveEventHandler(counter, handler);
  InvokeDelegate(static_cast<Counter*>(counter.get())->changed);
  EXPECT_EQ(calls, 3);
  // A handler of another delegate type is refused.
  Ref<Delegate> wrong = MakeDelegate(
      TypeRegistry::Instance().Find("System.Action`1[[System.Int32]]"), [](int32_t) {});
  EXPECT_THROW(changed->AddEventHandler(counter, wrong), ManagedException);
}

}  // namespace
}  // namespace rt

namespace rt {
namespace {

TEST(RuntimeServicesTest, FieldLikeEventAndLockSequencesWork) {
  TypeRegistry& r = TypeRegistry::Instance();
  Type* action = Core().Action;
  // Interlocked.CompareExchange<Action>(ref field, combined, seen), as an event's add accessor.
  MethodInfo* generic = nullptr;
  // CompareExchange has to be searched by name and narrowed down to the generic definition, which
  // is then closed over Action.
  for (MethodInfo* m : r.Find("System.Threading.Interlocked")->GetMethods("CompareExchange")) {
    if (m->IsGenericMethodDefinition()) generic = m;
  }
  ASSERT_NE(generic, nullptr);
  Type* arguments[] = {action};
  MethodInfo* exchange = generic->MakeGenericMethod(arguments);
  EXPECT_TRUE(
      exchange->HasParameterTypes(std::vector<Type*>{action->MakeByRefType(), action, action}));
  Ref<Delegate> handler = MakeDelegate(action, [] {});
  // The slots are the location, the new value and the comparand. The location and comparand are
  // both null, so the handler is stored in args[0] and the old null is returned.
  std::vector<Ref<Object>> args = {nullptr, handler, nullptr};
  EXPECT_EQ(exchange->Invoke(nullptr, args), nullptr);
  EXPECT_EQ(args[0], handler);
  // A comparand that no longer matches leaves the location alone.
  std::vector<Ref<Object>> again = {handler, MakeDelegate(action, [] {}), nullptr};
  // The return value is what the location held before the call, whether or not the exchange took
  // place.
  EXPECT_EQ(exchange->Invoke(nullptr, again), handler);
  EXPECT_EQ(again[0], handler);
  // A value of another type is refused.
  std::vector<Ref<Object>> wrong = {nullptr, Box(int32_t{1}), nullptr};
  EXPECT_THROW(exchange->Invoke(nullptr, wrong), ManagedException);

  Type* monitor = r.Find("System.Threading.Monitor");
  // The flag starts as false and is passed by reference; Enter replaces it in the argument vector
  // with true.
  std::vector<Ref<Object>> enter = {MakeRef<Object>(), Box(false)};
  monitor->GetMethod("Enter", {Core().Object, Core().Boolean->MakeByRefType()})
      ->Invoke(nullptr, enter);
  EXPECT_TRUE(Unbox<bool>(enter[1]));
  std::vector<Ref<Object>> none = {nullptr};
  EXPECT_THROW(monitor->GetMethod("Exit", {Core().Object})->Invoke(nullptr, none),
               ManagedException);
}

TEST(RuntimeServicesTest, TypeOfGoesThroughTheTypeHandle) {
  Type* type_type = Core().Type;
  // A Type is itself a managed object here, so the String type can be the target of a property
  // read. The handle obtained must lead back to that same type.
  Ref<Object> handle = type_type->GetProperty("TypeHandle")->GetValue(Ref<Object>(Core().String));
  Type* handle_type = TypeRegistry::Instance().Find("System.RuntimeTypeHandle");
  ASSERT_NE(handle_type, nullptr);
  EXPECT_EQ(handle->GetType(), handle_type);
  std::vector<Ref<Object>> args = {handle};
  EXPECT_EQ(type_type->GetMethod("GetTypeFromHandle", {handle_type})->Invoke(nullptr, args),
            Ref<Object>(Core().String));
}

}  // namespace
}  // namespace rt
