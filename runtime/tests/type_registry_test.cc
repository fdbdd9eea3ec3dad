// Type lookup by name, generic construction, assignability and member order in the registry.
#include "runtime/type_registry.h"

#include <gtest/gtest.h>

#include "runtime/binding.h"
#include "runtime/interfaces.h"

namespace rt {
namespace {

// A generic bag over managed values: one C++ class serves every construction of Test.Bag`1.
class Bag final : public Object, public IEnumerable {
 public:
  // The registry type is passed in because the C++ class alone cannot tell a bag of Int32 from a
  // bag of Int64; GetType reports it.
  explicit Bag(Type* type) : type_(type) {}
  Type* GetType() const override { return type_; }
  Ref<Object> GetEnumerator() override;
  std::vector<Ref<Object>> items;

 private:
  Type* type_;
};

class BagEnumerator final : public Object, public IEnumerator {
 public:
  explicit BagEnumerator(Ref<Bag> bag) : bag_(std::move(bag)) {}
  bool MoveNext() override { return ++index_ < bag_->items.size(); }
  Ref<Object> Current() override { return bag_->items.at(index_); }

 private:
  // A strong reference, so an enumerator keeps its bag alive after the caller has let go of it.
  Ref<Bag> bag_;
  // Starts at the largest size_t, which the first MoveNext wraps round to 0. Current before that
  // call fails in at() with std::out_of_range instead of reading outside the vector.
  size_t index_ = static_cast<size_t>(-1);
};

Ref<Object> Bag::GetEnumerator() { return MakeRef<BagEnumerator>(Ref<Bag>(this)); }

// Nothing nests these two structs in C++; the plus sign in the registered name Test.Outer+Inner
// makes Inner a nested type of Outer.
struct Outer : Object {};
struct Inner : Object {};

class RegistryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TypeRegistry& r = TypeRegistry::Instance();
    // The registry is one shared instance that refuses a second definition of a name, so a
    // repeated run of this setup in the same process has to stop here.
    if (r.Find("Test.Outer")) return;
    ClassBinder<Outer>(r, {.full_name = "Test.Outer", .assembly = "TestAssembly"}).Constructor<>();
    ClassBinder<BagEnumerator>(r, {.full_name = "Test.BagEnumerator", .assembly = "TestAssembly"})
        .Implements(Core().IEnumerator);
    ClassBinder<Inner>(r, {.full_name = "Test.Outer+Inner", .assembly = "TestAssembly"});
    // The callback completes one constructed type. For a bag of Int32 the element is Int32, so the
    // type implements the generic enumerable over Int32, Add takes an Int32 and Item is declared
    // to return one.
    r.DefineGeneric({.full_name = "Test.Bag`1", .assembly = "TestAssembly"}, {"T"}, [](Type& t) {
      Type* element = t.GenericArguments()[0];
      Type* self = &t;
      t.AddInterface(Core().IEnumerableT->MakeGenericType({element}));
      // The lambdas handle plain Ref<Object>, which says nothing about the element, so parameters
      // and result name it for the registry. That is what lets Invoke refuse a String for a bag of
      // Int32.
      ClassBinder<Bag>(self)
          .Constructor([self] { return MakeRef<Bag>(self); })
          .Method("Add", [](Bag& b, Ref<Object> item) { b.items.push_back(item); },
                  {.parameters = {element}})
          .Property("Count", [](const Bag& b) { return static_cast<int32_t>(b.items.size()); })
          .Property("Item",
                    [](const Bag& b, int32_t i) {
                      // The vector's operator[] has no bounds check of its own, so an index equal
                      // to the item count must be stopped here as well as a negative one.
                      if (i < 0 || static_cast<size_t>(i) >= b.items.size()) {
                        Throw(ExceptionKind::kArgumentOutOfRange);
                      }
                      return b.items[static_cast<size_t>(i)];
                    },
                    {.result = element})
          .Method("GetEnumerator", [](Bag& b) { return b.GetEnumerator(); });
    });
  }
};

TEST_F(RegistryTest, FindsNamesInEveryForm) {
  TypeRegistry& r = TypeRegistry::Instance();
  struct Case {
    const char* name;
    const char* full_name;  // nullptr: not found
  };
  // An assembly after the comma must match, so Int32 is not found in UnityEngine; version, culture
  // and key may be left out. Arguments may stand in double brackets or, without an assembly, in
  // single ones, and the resulting full name spells out the argument's assembly identity either
  // way. Unknown types, a wrong argument count and malformed text give null, not an exception.
  const Case cases[] = {
      {"System.Int32", "System.Int32"},
      {"System.Int32, mscorlib", "System.Int32"},
      {"System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089",
       "System.Int32"},
      {"System.Int32, UnityEngine", nullptr},
      {"Test.Outer+Inner", "Test.Outer+Inner"},
      {"Test.Outer+Inner, TestAssembly", "Test.Outer+Inner"},
      {"System.String[]", "System.String[]"},
      {"System.Int32&", "System.Int32&"},
      {"Test.Bag`1[[System.Int32]]",
       "Test.Bag`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
       "PublicKeyToken=b77a5c561934e089]]"},
      {"Test.Bag`1[System.String]",
       "Test.Bag`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
       "PublicKeyToken=b77a5c561934e089]]"},
      {"Test.Bag`1[[Test.Bag`1[[System.Int32, mscorlib]], TestAssembly]], TestAssembly",
       "Test.Bag`1[[Test.Bag`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
       "PublicKeyToken=b77a5c561934e089]], TestAssembly, Version=0.0.0.0, Culture=neutral, "
       "PublicKeyToken=null]]"},
      {"System.Action`2[[System.Int32],[System.String]]", nullptr},  // checked below by kind
      {"Test.Bag`1", "Test.Bag`1"},
      {"Test.Missing", nullptr},
      {"Test.Bag`1[[Test.Missing]]", nullptr},
      {"Test.Bag`1[[System.Int32],[System.Int32]]", nullptr},  // wrong arity
      {"System.Int32[", nullptr},
      {"", nullptr},
      {"[[]]", nullptr},
      {"System.Int32, ", nullptr},
  };
  for (const auto& c : cases) {
    Type* t = r.Find(c.name);
    // Has to come before the null check below: this row stores null although the type must be
    // found.
    if (std::string_view(c.name).starts_with("System.Action`2")) {
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(t->IsDelegate());
      continue;
    }
    if (!c.full_name) {
      EXPECT_EQ(t, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->FullName(), c.full_name) << c.name;
  }
  EXPECT_EQ(r.Find("Test.Outer")->GetNestedType("Inner"), r.Find("Test.Outer+Inner"));
  EXPECT_EQ(r.Find("Test.Outer+Inner")->Name(), "Inner");
}

TEST_F(RegistryTest, TheSameConstructionGivesTheSameType) {
  TypeRegistry& r = TypeRegistry::Instance();
  // Short name, fully qualified name and MakeGenericType must lead to one Type object, because
  // types are compared by pointer.
  Type* a = r.Find("Test.Bag`1[[System.Int32]]");
  Type* b = r.Find(
      "Test.Bag`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
      "PublicKeyToken=b77a5c561934e089]], TestAssembly");
  Type* c = r.Find("Test.Bag`1")->MakeGenericType({Core().Int32});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_NE(a, r.Find("Test.Bag`1[[System.Int64]]"));
  EXPECT_EQ(a->GenericTypeDefinition(), r.Find("Test.Bag`1"));
  EXPECT_EQ(a->GenericArguments(), std::vector<Type*>{Core().Int32});
  EXPECT_EQ(a->Name(), "Bag`1");
  EXPECT_EQ(r.Find("System.Int32[]"), Core().Int32->MakeArrayType());
}

TEST_F(RegistryTest, GenericInstanceWorksThroughTheRegistryOnly) {
  Type* bag = TypeRegistry::Instance().Find("Test.Bag`1[[System.Int32]]");
  ASSERT_NE(bag, nullptr);
  Ref<Object> instance = bag->CreateInstance();
  EXPECT_EQ(instance->GetType(), bag);
  MethodInfo* add = bag->GetMethod("Add", {Core().Int32});
  ASSERT_NE(add, nullptr);
  for (int32_t v : {7, 8, 9}) {
    Ref<Object> args[] = {Box(v)};
    add->Invoke(instance, args);
  }
  // A Byte widens to the Int32 parameter; a String does not fit.
  Ref<Object> byte_arg[] = {Box(uint8_t{10})};
  add->Invoke(instance, byte_arg);
  Ref<Object> text_arg[] = {String::FromUtf8("x")};
  EXPECT_THROW(add->Invoke(instance, text_arg), ManagedException);
  // 7, 8, 9 and the widened 10 make four; the refused String must not have been added.
  EXPECT_EQ(Unbox<int32_t>(bag->GetProperty("Count")->GetValue(instance)), 4);
  Ref<Object> index[] = {Box(int32_t{1})};
  EXPECT_EQ(Unbox<int32_t>(bag->GetMethod("get_Item", {Core().Int32})->Invoke(instance, index)), 8);
  // Enumeration through the generic interface's methods, found by name on the interface.
  Type* enumerable = Core().IEnumerableT->MakeGenericType({Core().Int32});
  EXPECT_TRUE(enumerable->IsAssignableFrom(bag));
  // The method belongs to the interface, not to the bag type, so the call has to reach the bag's
  // own implementation.
  Ref<Object> e = enumerable->GetMethod("GetEnumerator", {})->Invoke(instance, {});
  std::vector<int32_t> seen;
  while (Unbox<bool>(Core().IEnumerator->GetMethod("MoveNext", {})->Invoke(e, {}))) {
    seen.push_back(Unbox<int32_t>(Core().IEnumerator->GetProperty("Current")->GetValue(e)));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{7, 8, 9, 10}));
  // A method of one construction refuses an instance of another.
  Ref<Object> other = TypeRegistry::Instance().Find("Test.Bag`1[[System.Int64]]")->CreateInstance();
  Ref<Object> args[] = {Box(int32_t{1})};
  // Both instances are the same C++ class Bag, so the refusal has to come from comparing runtime
  // types; a C++ cast would succeed.
  EXPECT_THROW(add->Invoke(other, args), ManagedException);
}

TEST_F(RegistryTest, AssignabilityFollowsBasesInterfacesAndBoxing) {
  const CoreTypes& c = Core();
  Type* bag = TypeRegistry::Instance().Find("Test.Bag`1[[System.String]]");
  struct Case {
    Type* to;
    Type* from;
    bool assignable;
  };
  // Array conversion follows the elements for reference types, so String[] fits Object[], while
  // Int32[] does not, as its elements would need boxing. The generic interface must match in its
  // argument: a bag of String is not an enumerable of Int32. Direction matters too: the
  // ArgumentNull type fits Argument, not the reverse.
  const Case cases[] = {
      {c.Object, c.Int32, true},
      {c.ValueType, c.Int32, true},
      {c.Int32, c.Object, false},
      {c.Object, c.String, true},
      {c.IEnumerable, bag, true},
      {c.IEnumerableT->MakeGenericType({c.String}), bag, true},
      {c.IEnumerableT->MakeGenericType({c.Int32}), bag, false},
      {c.Object->MakeArrayType(), c.String->MakeArrayType(), true},
      {c.Object->MakeArrayType(), c.Int32->MakeArrayType(), false},
      {c.Array, c.Int32->MakeArrayType(), true},
      {c.Exception, ExceptionType(ExceptionKind::kArgumentNull), true},
      {ExceptionType(ExceptionKind::kArgument), ExceptionType(ExceptionKind::kArgumentNull), true},
      {ExceptionType(ExceptionKind::kArgumentNull), ExceptionType(ExceptionKind::kArgument), false},
      {c.MulticastDelegate, c.Action, true},
      {c.IDisposable, c.IEnumeratorT->MakeGenericType({c.Int32}), true},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.to->IsAssignableFrom(k.from), k.assignable)
        << k.to->FullName() << " <- " << k.from->FullName();
  }
  EXPECT_TRUE(ExceptionType(ExceptionKind::kOverflow)->IsSubclassOf(c.Exception));
  // IsSubclassOf is strict, so a type is not its own subclass.
  EXPECT_FALSE(c.Exception->IsSubclassOf(c.Exception));
  EXPECT_TRUE(c.Object->IsInstanceOfType(Box(int32_t{1}).get()));
  // Null has no type and is an instance of nothing, not even Object.
  EXPECT_FALSE(c.Object->IsInstanceOfType(nullptr));
}

TEST_F(RegistryTest, MembersKeepRegistrationOrderAndGenericMethodsInstantiateOnce) {
  Type* array = Core().Array;
  std::vector<std::string> names;
  for (MethodInfo* m : array->GetMethods()) names.push_back(m->Name());
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "get_Length");
  EXPECT_EQ(names[1], "get_Rank");
  // Inherited Object members follow the type's own.
  EXPECT_NE(std::find(names.begin(), names.end(), "ToString"), names.end());

  MethodInfo* empty = nullptr;
  for (MethodInfo* m : array->GetMethods("Empty")) empty = m;
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->IsGenericMethodDefinition());
  Type* args[] = {Core().String};
  MethodInfo* made = empty->MakeGenericMethod(args);
  // The second request must return the same MethodInfo pointer, so instantiations can be compared
  // by address like constructed types.
  EXPECT_EQ(made, empty->MakeGenericMethod(args));
  EXPECT_EQ(made->GenericMethodDefinition(), empty);
  // Empty is static, so it is invoked with a null instance; the String argument decides the type
  // of the array it returns.
  Ref<Object> result = made->Invoke(nullptr, {});
  EXPECT_EQ(result->GetType(), Core().String->MakeArrayType());

  // Resize<T>(ref T[], int) writes the new array back into the argument.
  MethodInfo* resize = array->GetMethods("Resize")[0]->MakeGenericMethod(args);
  Ref<Object> call[] = {result, Box(int32_t{3})};
  resize->Invoke(nullptr, call);
  // Read from call[0], because result still refers to the array from before the resize.
  EXPECT_EQ(static_cast<Array*>(call[0].get())->Length(), 3);
}

TEST_F(RegistryTest, MemberInfoNamesTypesAndMembersAlike) {
  // C# reads Name and DeclaringType of a type or a member through System.Reflection.MemberInfo.
  TypeRegistry& r = TypeRegistry::Instance();
  Type* member_info = r.Find("System.Reflection.MemberInfo");
  ASSERT_NE(member_info, nullptr);
  MethodInfo* name = member_info->GetMethod("get_Name", {});
  MethodInfo* declaring = member_info->GetMethod("get_DeclaringType", {});
  ASSERT_NE(name, nullptr);
  ASSERT_NE(declaring, nullptr);
  const CoreTypes& c = Core();
  struct Case {
    Ref<Object> member;
    const char* name;
    Type* declaring;
  };
  // Types, methods, fields and properties are managed objects themselves, so each can be the
  // receiver of a reflected call. A top-level type such as Int32 has no declaring type and gives
  // null; the nested Inner gives Outer.
  const Case cases[] = {
      {Ref<Object>(r.Find("Test.Outer+Inner")), "Inner", r.Find("Test.Outer")},
      {Ref<Object>(c.Int32), "Int32", nullptr},
      {Ref<Object>(c.Array->GetMethods("GetValue")[0]), "GetValue", c.Array},
      {Ref<Object>(c.String->GetField("Empty")), "Empty", c.String},
      {Ref<Object>(c.String->GetProperty("Length")), "Length", c.String},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(member_info->IsInstanceOfType(k.member.get())) << k.name;
    EXPECT_EQ(static_cast<String*>(name->Invoke(k.member, {}).get())->ToUtf8(), k.name);
    EXPECT_EQ(declaring->Invoke(k.member, {}).get(), k.declaring) << k.name;
  }
  try {
    // A receiver of the wrong class must raise the managed cast exception, not be read as if it
    // were a member.
    name->Invoke(String::FromUtf8("not a member"), {});
    FAIL();
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is(ExceptionKind::kInvalidCast));
  }
}

TEST_F(RegistryTest, DefaultConstructionGivesZeroedValuesAndNewObjects) {
  EXPECT_EQ(Unbox<int32_t>(Core().Int32->CreateInstance()), 0);
  EXPECT_EQ(Unbox<bool>(Core().Boolean->CreateInstance()), false);
  EXPECT_EQ(Core().Object->CreateInstance()->GetType(), Core().Object);
  EXPECT_EQ(TypeRegistry::Instance().Find("Test.Outer")->CreateInstance()->GetType(),
            TypeRegistry::Instance().Find("Test.Outer"));
  try {
    // String offers no parameterless constructor here, which is reported as a missing method.
    Core().String->CreateInstance();
    FAIL();
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is(ExceptionKind::kMissingMethod));
  }
  // An interface has nothing to construct; the kind of managed exception is left open.
  EXPECT_THROW(Core().IDisposable->CreateInstance(), ManagedException);
}

TEST_F(RegistryTest, DuplicateDefinitionIsRefused) {
  // The name alone is enough for the clash, as no assembly is given.
  EXPECT_THROW(TypeRegistry::Instance().Define({.full_name = "System.Int32"}), ManagedException);
}

}  // namespace
}  // namespace rt
