// The generic collections as the module reaches them: constructed by name through the registry
// and driven by reflective calls with boxed arguments.
#include "runtime/corelib_collections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace rt {
namespace {

// Drives the collections end to end: Find turns a reflection name into a closed type,
// CreateInstance builds the object, and Call picks an overload by exact parameter types and
// invokes it with boxed arguments. Enumerate renders contents as text through the same calls, so
// one string checks both elements and order. Fault turns a thrown managed exception into a value
// whose kind, message and inner exception can be checked. Within a test the same object is carried
// from step to step, so an expectation depends on the calls before it, and moving one changes the
// indexes and orders below it.
Type* Find(const std::string& name) {
  Type* type = TypeRegistry::Instance().Find(name);
  EXPECT_NE(type, nullptr) << name;
  return type;
}

// Calls the method whose parameter types are exactly the given ones.
Ref<Object> Call(const Ref<Object>& target, const std::string& name,
                 std::vector<Type*> parameter_types, std::vector<Ref<Object>> args) {
  // The lookup starts from the target's runtime type, so boxed enumerators and key views work as
  // well as the collections themselves. The argument vector is this function's own copy: a value
  // written back to an out parameter is lost to the caller, which is why the TryGetValue checks
  // invoke the method directly.
  MethodInfo* method = target->GetType()->GetMethod(name, parameter_types);
  EXPECT_NE(method, nullptr) << target->GetType()->FullName() << "." << name;
  // EXPECT_NE records the failure but lets the function go on, so the null method must be caught
  // before it is used. The caller then gets a null reference, the same as from a method that
  // returned null.
  if (!method) return nullptr;
  return method->Invoke(target, args);
}

Ref<Object> Str(const char* text) { return String::FromUtf8(text); }
// A null reference becomes the word "null", so a missing element shows up in the compared text
// instead of crashing the test.
std::string Text(const Ref<Object>& o) { return o ? o->ToString()->ToUtf8() : "null"; }

// Enumerates through the enumerator's own MoveNext and Current, as interpreted code does.
std::string Enumerate(const Ref<Object>& enumerable) {
  // Each call asks for a new enumerator, so the walk starts at the first element and leaves no
  // position behind. Every item is followed by a space: an empty collection gives "" and a list of
  // 15 and 30 gives "15 30 ".
  Ref<Object> e = Call(enumerable, "GetEnumerator", {}, {});
  std::string out;
  // MoveNext has to advance the enumerator inside the box held by e. A list's enumerator is a
  // value type, and if the call worked on a copy the position would never move and this loop would
  // not end on a list with elements.
  while (Unbox<bool>(Call(e, "MoveNext", {}, {})))
    out += Text(Call(e, "get_Current", {}, {})) + " ";
  return out;
}

// Runs f and hands back a copy of the managed exception it throws. Other C++ exceptions are not
// caught here and pass on to the test framework. If f returns normally, a failure is recorded and
// a plain kException stands in, so the caller can go on checking the result without a special
// case.
template <typename F>
ManagedException Fault(F f) {
  try {
    f();
  } catch (const ManagedException& e) {
    return e;
  }
  ADD_FAILURE() << "no fault";
  return ManagedException(NewException(ExceptionKind::kException));
}

TEST(CorelibCollectionsTest, ListOfInt32BuiltByNameThroughTheRegistryOnly) {
  Type* int32 = Core().Int32;
  Type* list_type = Find("System.Collections.Generic.List`1[[System.Int32, mscorlib]]");
  // Stops the test here, since nearly every later line dereferences the type.
  ASSERT_NE(list_type, nullptr);
  // The argument's assembly may be given or left out. Both spellings must yield the same Type
  // pointer, because the checks here compare types by address.
  EXPECT_EQ(list_type, Find("System.Collections.Generic.List`1[[System.Int32]]"));
  EXPECT_TRUE(Core().IEnumerableT->MakeGenericType({int32})->IsAssignableFrom(list_type));
  Ref<Object> list = list_type->CreateInstance();
  EXPECT_EQ(list->GetType(), list_type);
  for (int v : {30, 10, 20}) Call(list, "Add", {int32}, {Box(v)});
  EXPECT_EQ(Unbox<int32_t>(Call(list, "get_Count", {}, {})), 3);
  EXPECT_EQ(Unbox<int32_t>(Call(list, "get_Item", {int32}, {Box(1)})), 10);
  // Replaces the 10 at index 1, so the unsorted list becomes 30, 15, 20.
  Call(list, "set_Item", {int32, int32}, {Box(1), Box(15)});
  EXPECT_EQ(Enumerate(list), "30 15 20 ");
  // For a nested type the generic arguments come after the nested name, not after List`1. The
  // argument is written with its full assembly identity even though the type was requested by a
  // shorter name.
  EXPECT_EQ(Call(list, "GetEnumerator", {}, {})->GetType()->FullName(),
            "System.Collections.Generic.List`1+Enumerator[[System.Int32, mscorlib, "
            "Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089]]");
  EXPECT_TRUE(Call(list, "GetEnumerator", {}, {})->GetType()->IsValueType());

  Call(list, "Sort", {}, {});
  EXPECT_EQ(Enumerate(list), "15 20 30 ");
  // Starting from 15, 20, 30, the insert gives 99, 15, 20, 30. The first Remove leaves 99, 15, 30
  // and the second finds no 20, so 30 is now at index 2. RemoveAt(0) below then drops the 99.
  Call(list, "Insert", {int32, int32}, {Box(0), Box(99)});
  EXPECT_TRUE(Unbox<bool>(Call(list, "Remove", {int32}, {Box(20)})));
  EXPECT_FALSE(Unbox<bool>(Call(list, "Remove", {int32}, {Box(20)})));
  EXPECT_EQ(Unbox<int32_t>(Call(list, "IndexOf", {int32}, {Box(30)})), 2);
  EXPECT_TRUE(Unbox<bool>(Call(list, "Contains", {int32}, {Box(15)})));
  Ref<Object> array = Call(list, "ToArray", {}, {});
  EXPECT_EQ(array->GetType(), int32->MakeArrayType());
  Call(list, "RemoveAt", {int32}, {Box(0)});
  EXPECT_EQ(Enumerate(list), "15 30 ");

  // Two elements are left, so index 2 is the first one past the end, the tightest case for the
  // range check.
  ManagedException e = Fault([&] { Call(list, "get_Item", {int32}, {Box(2)}); });
  EXPECT_TRUE(e.Is(ExceptionKind::kArgumentOutOfRange));
  // A wrong element type is refused before the list sees it.
  std::vector<Ref<Object>> wrong = {Str("x")};
  EXPECT_TRUE(Fault([&] {
                list_type->FindMethod("Add")->Invoke(list, wrong);
              }).Is(ExceptionKind::kInvalidCast));
  Call(list, "Clear", {}, {});
  EXPECT_EQ(Enumerate(list), "");
}

TEST(CorelibCollectionsTest, EnumeratorsFaultWhenTheCollectionChanges) {
  Type* list_type = Find("System.Collections.Generic.List`1[[System.String]]");
  Ref<Object> list = list_type->CreateInstance();
  Call(list, "Add", {Core().String}, {Str("a")});
  Call(list, "Add", {Core().String}, {Str("b")});
  // The enumerator is taken after both initial Adds, so its first MoveNext succeeds. The Add of
  // "c" is then the one change that can cause the fault.
  Ref<Object> e = Call(list, "GetEnumerator", {}, {});
  EXPECT_TRUE(Unbox<bool>(Call(e, "MoveNext", {}, {})));
  Call(list, "Add", {Core().String}, {Str("c")});
  ManagedException fault = Fault([&] { Call(e, "MoveNext", {}, {}); });
  EXPECT_TRUE(fault.Is(ExceptionKind::kInvalidOperation));
  EXPECT_EQ(fault.Object()->MessageUtf8(),
            "Collection was modified; enumeration operation may not execute.");

  Type* dict_type = Find("System.Collections.Generic.Dictionary`2[[System.String],[System.Int32]]");
  Ref<Object> dict = dict_type->CreateInstance();
  Call(dict, "Add", {Core().String, Core().Int32}, {Str("a"), Box(1)});
  // The overwrite that follows uses a key already present, so the count stays at 1 throughout.
  // Comparing counts could not detect it; the change has to be tracked separately.
  Ref<Object> de = Call(dict, "GetEnumerator", {}, {});
  EXPECT_TRUE(Unbox<bool>(Call(de, "MoveNext", {}, {})));
  // Overwriting a value counts as a change, as on the platform.
  Call(dict, "set_Item", {Core().String, Core().Int32}, {Str("a"), Box(2)});
  EXPECT_TRUE(Fault([&] { Call(de, "MoveNext", {}, {}); }).Is(ExceptionKind::kInvalidOperation));
}

TEST(CorelibCollectionsTest, DictionaryKeysCompareByValueAndFaultLikeThePlatform) {
  Type* int32 = Core().Int32;
  Type* dict_type = Find("System.Collections.Generic.Dictionary`2[[System.Int32],[System.String]]");
  Ref<Object> dict = dict_type->CreateInstance();
  // The keys are deliberately out of numeric order, so the enumeration checks below can tell
  // insertion order from sorted order.
  for (int k : {5, 3, 9}) {
    Call(dict, "Add", {int32, Core().String}, {Box(k), Str(("v" + std::to_string(k)).c_str())});
  }
  // A different box of the same value finds the entry.
  EXPECT_EQ(Text(Call(dict, "get_Item", {int32}, {Box(3)})), "v3");
  // The duplicate is refused without touching the entry: key 3 still shows v3 in the enumeration
  // further down. This message includes the key's text, while the one for a missing key does not.
  ManagedException duplicate = Fault([&] {
    Call(dict, "Add", {int32, Core().String}, {Box(3), Str("x")});
  });
  EXPECT_TRUE(duplicate.Is(ExceptionKind::kArgument));
  EXPECT_EQ(duplicate.Object()->MessageUtf8(),
            "An item with the same key has already been added. Key: 3");
  ManagedException missing = Fault([&] { Call(dict, "get_Item", {int32}, {Box(4)}); });
  EXPECT_TRUE(missing.Is(ExceptionKind::kKeyNotFound));
  EXPECT_EQ(missing.Object()->MessageUtf8(), "The given key was not present in the dictionary.");

  // TryGetValue writes its out argument back.
  MethodInfo* try_get =
      dict_type->GetMethod("TryGetValue", {int32, Core().String->MakeByRefType()});
  ASSERT_NE(try_get, nullptr);
  // The vector must be a named variable, because the out value comes back in its second slot and
  // is read from there after the call.
  std::vector<Ref<Object>> args = {Box(9), nullptr};
  EXPECT_TRUE(Unbox<bool>(try_get->Invoke(dict, args)));
  EXPECT_EQ(Text(args[1]), "v9");
  // The slot starts with a non-null string, so the null found afterwards proves that a failed
  // lookup clears the out argument rather than leaving it alone.
  args = {Box(4), Str("stale")};
  EXPECT_FALSE(Unbox<bool>(try_get->Invoke(dict, args)));
  EXPECT_EQ(args[1], nullptr);

  EXPECT_EQ(Enumerate(dict), "[5, v5] [3, v3] [9, v9] ");
  // Keys 5, 3 and 9 were added in that order, so removing 3 leaves a gap in the middle. Key 1 then
  // takes that gap and enumerates second, giving 5, 1, 9; appending it would give 5, 9, 1.
  EXPECT_TRUE(Unbox<bool>(Call(dict, "Remove", {int32}, {Box(3)})));
  Call(dict, "set_Item", {int32, Core().String}, {Box(1), Str("v1")});
  // The freed slot is reused: the platform's enumeration order.
  EXPECT_EQ(Enumerate(dict), "[5, v5] [1, v1] [9, v9] ");
  // The key and value views must follow the same order as the dictionary, so that the two lists
  // pair up position by position.
  EXPECT_EQ(Enumerate(Call(dict, "get_Keys", {}, {})), "5 1 9 ");
  EXPECT_EQ(Enumerate(Call(dict, "get_Values", {}, {})), "v5 v1 v9 ");
  EXPECT_TRUE(Unbox<bool>(Call(dict, "ContainsKey", {int32}, {Box(1)})));
  EXPECT_TRUE(Unbox<bool>(Call(dict, "ContainsValue", {Core().String}, {Str("v9")})));
  EXPECT_EQ(Unbox<int32_t>(Call(dict, "get_Count", {}, {})), 3);

  Type* by_string =
      Find("System.Collections.Generic.Dictionary`2[[System.String],[System.Object]]");
  Ref<Object> named = by_string->CreateInstance();
  EXPECT_TRUE(Fault([&] {
                Call(named, "Add", {Core().String, Core().Object}, {nullptr, Box(1)});
              }).Is(ExceptionKind::kArgumentNull));
  // MoveNext has not been called on this enumerator, yet Current must still return a boxed pair
  // from which the type can be read, not a null reference.
  Ref<Object> pair = Call(Call(named, "GetEnumerator", {}, {}), "get_Current", {}, {});
  EXPECT_EQ(pair->GetType()->Name(), "KeyValuePair`2");
}

TEST(CorelibCollectionsTest, SortWithComparisonDelegateAndFailingComparer) {
  Type* list_type = Find("System.Collections.Generic.List`1[[System.String]]");
  Ref<Object> list = list_type->CreateInstance();
  for (const char* s : {"b", "C", "a"}) Call(list, "Add", {Core().String}, {Str(s)});
  // The default string order is not by character code: that would put "C" (67) before "a" (97) and
  // give "C a b ".
  Call(list, "Sort", {}, {});
  EXPECT_EQ(Enumerate(list), "a b C ");

  Type* comparison = Find("System.Comparison`1[[System.String]]");
  auto by_length_desc = MakeDelegate(comparison, [](std::string a, std::string b) {
    // A negative result puts a first, so longer strings lead: comparing "long" with "a" gives 1 -
    // 4 = -3.
    return static_cast<int32_t>(b.size()) - static_cast<int32_t>(a.size());
  });
  Call(list, "Add", {Core().String}, {Str("long")});
  // Before this call the list is a, b, C, long. Only "long" has a different length, so the
  // expected text also pins that the three equal strings keep their order.
  Call(list, "Sort", {comparison}, {by_length_desc});
  EXPECT_EQ(Enumerate(list), "long a b C ");

  // The return type has to be spelled out, because a body that only throws would otherwise be
  // deduced as returning void and not fit a comparison.
  auto failing = MakeDelegate(comparison, [](std::string, std::string) -> int32_t {
    Throw(ExceptionKind::kNotSupported, "boom");
  });
  // The comparer's own exception does not come out directly. It arrives as the inner exception of
  // an InvalidOperation, and the list must keep the order it had before the call.
  ManagedException fault = Fault([&] { Call(list, "Sort", {comparison}, {failing}); });
  EXPECT_TRUE(fault.Is(ExceptionKind::kInvalidOperation));
  // An assertion rather than an expectation, since the next line reads the inner exception's
  // message.
  ASSERT_TRUE(fault.Object()->InnerException());
  EXPECT_EQ(fault.Object()->InnerException()->MessageUtf8(), "boom");
  EXPECT_EQ(Enumerate(list), "long a b C ");
}

// Array.Sort<T> as a module calls it: the generic definition instantiated for the element type.
MethodInfo* ArraySort(Type* element, std::vector<Type*> extra) {
  // Builds the closed signature to look for: the element's array type first, then the extra
  // parameters. For String with a comparison that is String[] followed by Comparison`1 of String.
  std::vector<Type*> parameters = {element->MakeArrayType()};
  parameters.insert(parameters.end(), extra.begin(), extra.end());
  Type* arguments[] = {element};
  for (MethodInfo* m : Core().Array->GetMethods("Sort")) {
    // The overload that takes a plain Array is not generic and cannot be instantiated, so it is
    // passed over here.
    if (!m->IsGenericMethodDefinition()) continue;
    // A generic definition's parameters are written in terms of its own type parameter and would
    // not equal the closed types wanted. Each candidate is therefore instantiated for the element
    // first and compared afterwards.
    MethodInfo* instance = m->MakeGenericMethod(arguments);
    if (instance->HasParameterTypes(parameters)) return instance;
  }
  ADD_FAILURE() << "no Array.Sort for " << element->FullName();
  return nullptr;
}

TEST(CorelibCollectionsTest, ArraySortInPlaceByDefaultOrderComparisonAndComparer) {
  Ref<Array> numbers = Array::FromVector<int32_t>({5, -1, 3, 3, 0});
  // The vector holds a reference to the same array object, so the in-place sort can be seen
  // through numbers. Sort is static, hence the null target in the calls here.
  std::vector<Ref<Object>> args = {numbers};
  ArraySort(Core().Int32, {})->Invoke(nullptr, args);
  EXPECT_EQ(numbers->ToVector<int32_t>(), (std::vector<int32_t>{-1, 0, 3, 3, 5}));

  Ref<Array> words = Array::New(Core().String, 3);
  const char* initial[] = {"b", "C", "a"};
  for (int32_t i = 0; i < 3; ++i) words->SetValue(i, Str(initial[i]));
  std::vector<Ref<Object>> untyped = {words};
  // This is the overload typed as plain Array, so the sort has to find the element type from the
  // array object itself.
  Core().Array->GetMethod("Sort", {Core().Array})->Invoke(nullptr, untyped);
  EXPECT_EQ(Enumerate(words), "a b C ");

  Type* comparison = Find("System.Comparison`1[[System.String]]");
  auto by_length_desc = MakeDelegate(comparison, [](std::string a, std::string b) {
    return static_cast<int32_t>(b.size()) - static_cast<int32_t>(a.size());
  });
  // The sorted array is a, b, C; replacing index 1 gives a, long, C. Sorting by descending length
  // then moves "long" to the front and leaves a before C.
  words->SetValue(1, Str("long"));
  std::vector<Ref<Object>> with_comparison = {words, by_length_desc};
  ArraySort(Core().String, {comparison})->Invoke(nullptr, with_comparison);
  EXPECT_EQ(Enumerate(words), "long a C ");

  // A comparer that fails leaves the array as it was, inside InvalidOperation.
  auto failing = MakeDelegate(comparison, [](std::string, std::string) -> int32_t {
    Throw(ExceptionKind::kNotSupported, "boom");
  });
  std::vector<Ref<Object>> with_failing = {words, failing};
  ManagedException fault =
      Fault([&] { ArraySort(Core().String, {comparison})->Invoke(nullptr, with_failing); });
  EXPECT_TRUE(fault.Is(ExceptionKind::kInvalidOperation));
  EXPECT_EQ(Enumerate(words), "long a C ");

  // No IComparer means the default order; no array or no comparison is an argument fault.
  Type* comparer = Find("System.Collections.Generic.IComparer`1[[System.String]]");
  std::vector<Ref<Object>> default_comparer = {words, nullptr};
  ArraySort(Core().String, {comparer})->Invoke(nullptr, default_comparer);
  EXPECT_EQ(Enumerate(words), "a C long ");
  std::vector<Ref<Object>> no_array = {nullptr};
  EXPECT_TRUE(Fault([&] {
                ArraySort(Core().Int32, {})->Invoke(nullptr, no_array);
              }).Is(ExceptionKind::kArgumentNull));
  // Both overloads are given null in the same position, so it is the parameter's type that decides
  // whether null means the default order or a fault.
  std::vector<Ref<Object>> no_comparison = {words, nullptr};
  EXPECT_TRUE(Fault([&] {
                ArraySort(Core().String, {comparison})->Invoke(nullptr, no_comparison);
              }).Is(ExceptionKind::kArgumentNull));
}

TEST(CorelibCollectionsTest, HashSetQueueStackAndLinkedList) {
  Type* int32 = Core().Int32;
  Ref<Object> set = Find("System.Collections.Generic.HashSet`1[[System.Int32]]")->CreateInstance();
  // The type was requested without an assembly and still reports its own one, which is not that of
  // List. The queue below is requested with its assembly appended to the name.
  EXPECT_EQ(set->GetType()->AssemblyName(), "System.Core");
  EXPECT_TRUE(Unbox<bool>(Call(set, "Add", {int32}, {Box(4)})));
  // A second 4 is reported as not added and leaves no trace: the set still enumerates as 4, 2.
  EXPECT_FALSE(Unbox<bool>(Call(set, "Add", {int32}, {Box(4)})));
  Call(set, "Add", {int32}, {Box(2)});
  EXPECT_TRUE(Unbox<bool>(Call(set, "Contains", {int32}, {Box(2)})));
  EXPECT_EQ(Enumerate(set), "4 2 ");

  Type* queue_type = Find("System.Collections.Generic.Queue`1[[System.Int32]], System");
  ASSERT_NE(queue_type, nullptr);
  Ref<Object> queue = queue_type->CreateInstance();
  for (int v : {1, 2, 3}) Call(queue, "Enqueue", {int32}, {Box(v)});
  EXPECT_EQ(Unbox<int32_t>(Call(queue, "Dequeue", {}, {})), 1);
  EXPECT_EQ(Unbox<int32_t>(Call(queue, "Peek", {}, {})), 2);
  EXPECT_EQ(Enumerate(queue), "2 3 ");
  // After one Dequeue the front is 2, so index 0 of the copied array must be the queue's current
  // head and not the first item ever added.
  EXPECT_EQ(Text(Call(Call(queue, "ToArray", {}, {}), "GetValue", {int32}, {Box(0)})), "2");
  Call(queue, "Clear", {}, {});
  ManagedException empty = Fault([&] { Call(queue, "Dequeue", {}, {}); });
  EXPECT_TRUE(empty.Is(ExceptionKind::kInvalidOperation));
  EXPECT_EQ(empty.Object()->MessageUtf8(), "Queue empty.");

  Ref<Object> stack = Find("System.Collections.Generic.Stack`1[[System.Int32]]")->CreateInstance();
  for (int v : {1, 2, 3}) Call(stack, "Push", {int32}, {Box(v)});
  // A stack enumerates from the top down, the order in which Pop would return the items.
  EXPECT_EQ(Enumerate(stack), "3 2 1 ");
  EXPECT_EQ(Unbox<int32_t>(Call(stack, "Pop", {}, {})), 3);
  EXPECT_EQ(Unbox<int32_t>(Call(stack, "get_Count", {}, {})), 2);
  Call(stack, "Clear", {}, {});
  EXPECT_EQ(Fault([&] { Call(stack, "Peek", {}, {}); }).Object()->MessageUtf8(), "Stack empty.");

  Type* list_type = Find("System.Collections.Generic.LinkedList`1[[System.Char]]");
  Type* node_type = Find("System.Collections.Generic.LinkedListNode`1[[System.Char]]");
  Ref<Object> list = list_type->CreateInstance();
  Call(list, "AddLast", {Core().Char}, {Box(u'b')});
  Call(list, "AddFirst", {Core().Char}, {Box(u'a')});
  // AddLast returns the new node. It serves below as the anchor for AddBefore, then for walking
  // the links, and finally as a detached node.
  Ref<Object> d = Call(list, "AddLast", {Core().Char}, {Box(u'd')});
  EXPECT_EQ(d->GetType(), node_type);
  Call(list, "AddBefore", {node_type, Core().Char}, {d, Box(u'c')});
  EXPECT_EQ(Enumerate(list), "a b c d ");
  EXPECT_EQ(Text(Call(Call(d, "get_Previous", {}, {}), "get_Value", {}, {})), "c");
  EXPECT_EQ(Call(d, "get_Next", {}, {}), nullptr);
  EXPECT_EQ(Call(d, "get_List", {}, {}), list);
  // Removing by node cuts its links: List and Previous turn null although the test still holds the
  // node. That is why the AddAfter below must refuse it as an anchor.
  Call(list, "Remove", {node_type}, {d});
  EXPECT_EQ(Call(d, "get_List", {}, {}), nullptr);
  EXPECT_EQ(Call(d, "get_Previous", {}, {}), nullptr);
  EXPECT_TRUE(Fault([&] {
                Call(list, "AddAfter", {node_type, Core().Char}, {d, Box(u'x')});
              }).Is(ExceptionKind::kInvalidOperation));
  // Remove has one overload for a node and one for a value, told apart by the exact parameter
  // types. The value form reports whether it found something to remove.
  EXPECT_TRUE(Unbox<bool>(Call(list, "Remove", {Core().Char}, {Box(u'a')})));
  EXPECT_EQ(Enumerate(list), "b c ");
  // The list is down to b and c, so these two calls empty it and the next RemoveFirst has nothing
  // left to take.
  Call(list, "RemoveLast", {}, {});
  Call(list, "RemoveFirst", {}, {});
  EXPECT_EQ(Fault([&] { Call(list, "RemoveFirst", {}, {}); }).Object()->MessageUtf8(),
            "The LinkedList is empty.");
  // A node the module keeps outlives its list safely.
  Ref<Object> kept = Call(list, "AddLast", {Core().Char}, {Box(u'z')});
  // Gives up the test's reference to the list while the node stays held. The node must not keep
  // its list alive, and must answer null for it afterwards instead of following a stale link.
  list = nullptr;
  EXPECT_EQ(Call(kept, "get_List", {}, {}), nullptr);
  EXPECT_EQ(Call(kept, "get_Next", {}, {}), nullptr);
}

TEST(CorelibCollectionsTest, InterfaceMethodsReachTheCollections) {
  Type* int32 = Core().Int32;
  Type* list_type = Find("System.Collections.Generic.List`1[[System.Int32]]");
  Type* ilist = Find("System.Collections.Generic.IList`1[[System.Int32]]");
  Type* icollection = Find("System.Collections.Generic.ICollection`1[[System.Int32]]");
  EXPECT_TRUE(ilist->IsAssignableFrom(list_type));
  EXPECT_TRUE(icollection->IsAssignableFrom(list_type));
  Ref<Object> list = list_type->CreateInstance();
  std::vector<Ref<Object>> args = {Box(7)};
  // The method comes from the interface type but is invoked on the list, so Invoke has to find the
  // list's own implementation. Add and Count are looked up on ICollection`1, which declares them;
  // Insert and the indexer belong to IList`1.
  icollection->GetMethod("Add", {int32})->Invoke(list, args);
  args = {Box(0), Box(5)};
  ilist->GetMethod("Insert", {int32, int32})->Invoke(list, args);
  EXPECT_EQ(Unbox<int32_t>(icollection->GetProperty("Count")->GetValue(list)), 2);
  args = {Box(1)};
  // Adding 7 and then inserting 5 at index 0 gives 5, 7, so index 1 holds 7.
  EXPECT_EQ(Unbox<int32_t>(ilist->GetMethod("get_Item", {int32})->Invoke(list, args)), 7);

  Type* dict_type = Find("System.Collections.Generic.Dictionary`2[[System.String],[System.Int32]]");
  Type* idict = Find("System.Collections.Generic.IDictionary`2[[System.String],[System.Int32]]");
  Ref<Object> dict = dict_type->CreateInstance();
  args = {String::FromUtf8("k"), Box(3)};
  idict->GetMethod("Add", {Core().String, int32})->Invoke(dict, args);
  MethodInfo* try_get = idict->GetMethod("TryGetValue", {Core().String, int32->MakeByRefType()});
  ASSERT_NE(try_get, nullptr);
  // The out value is an Int32 here, so the empty slot must come back holding a box that can be
  // unboxed, also when the call goes through the interface.
  args = {String::FromUtf8("k"), nullptr};
  EXPECT_TRUE(Unbox<bool>(try_get->Invoke(dict, args)));
  EXPECT_EQ(Unbox<int32_t>(args[1]), 3);
  Ref<Object> keys = Call(dict, "get_Keys", {}, {});
  EXPECT_TRUE(Find("System.Collections.Generic.ICollection`1[[System.String]]")
                  ->IsInstanceOfType(keys.get()));
}

TEST(CorelibCollectionsTest, ReleasingACollectionFreesItsElements) {
  // Declared outside the block so that it can still be asked after every strong reference inside
  // has gone.
  WeakRef<Object> element;
  {
    Ref<Object> list = Find("System.Collections.Generic.List`1[[System.Object]]")->CreateInstance();
    Ref<Object> item = MakeRef<Object>();
    element = item;
    Call(list, "Add", {Core().Object}, {item});
    // A live enumerator is part of the check: neither it nor the list may form a reference cycle
    // that would keep the item alive once the block ends.
    Ref<Object> e = Call(list, "GetEnumerator", {}, {});
  }
  EXPECT_TRUE(element.Expired());
}

}  // namespace
}  // namespace rt
