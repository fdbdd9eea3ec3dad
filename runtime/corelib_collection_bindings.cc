// Registers the generic collections: each definition's factory binds the members of one
// construction over the shared C++ class, typing elements, results and delegates by the
// construction's arguments so that lookups by exact parameter types find them.
#include <functional>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/corelib_sort.h"
#include "runtime/corelib_text.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/type_registry.h"

namespace rt {
namespace {

// Registers the generic collections, their interfaces, the default comparers and the array
// algorithms. A DefineGeneric factory receives one construction, reads its type arguments and
// binds lambdas over a shared native class. Factories find each other's definitions through
// g_definitions, which RegisterCollections fills step by step; they read a slot when they run, so
// a factory may name a definition that is registered after it. Interface methods are forwarders
// that look up the target's own method at call time. Sorting and searching run over a Comparer
// function and hand copies of the values to module code.
constexpr char kGeneric[] = "System.Collections.Generic.";

// name comes without the namespace but with its arity, and a nested type is joined by a plus sign,
// as in "List`1+Enumerator". The assembly has to be given for types outside mscorlib, such as
// HashSet`1 in System.Core or Queue`1 in System.
Type::Decl Decl(const std::string& name, TypeKind kind = TypeKind::kClass,
                const char* assembly = "mscorlib") {
  Type::Decl decl;
  decl.full_name = kGeneric + name;
  decl.kind = kind;
  decl.assembly = assembly;
  return decl;
}

// The generic definitions the factories refer to; filled once while the registry is built.
struct Definitions {
  // This slot and the next two must be filled before RegisterDefaultComparers runs, because that
  // function uses them at once and not just inside a factory.
  Type* icomparer;
  Type* untyped_comparer;
  Type* equality_comparer;
  // Looked up and not defined here, as are predicate, comparison and action1: the delegate
  // definitions have to be in the registry before RegisterCollections starts.
  Type* converter;
  Type* list;
  Type* icollection;
  Type* ilist;
  Type* read_only_list;
  Type* untyped_list;
  Type* idictionary;
  Type* key_value_pair;
  // Filled after the List`1 definition whose factory reads it, so no List construction may be made
  // between the two steps. The other enumerator slots follow the same pattern.
  Type* list_enumerator;
  Type* dictionary_enumerator;
  // The view helper in RegisterDictionary fills this slot and the three below, after Dictionary`2
  // itself has been defined.
  Type* key_collection;
  Type* value_collection;
  Type* key_enumerator;
  Type* value_enumerator;
  Type* hash_set_enumerator;
  Type* queue_enumerator;
  Type* stack_enumerator;
  Type* linked_list_enumerator;
  // Needed by the node's factory to type the node's List property, as the list's factory needs
  // linked_list_node; the two definitions refer to each other.
  Type* linked_list_definition;
  Type* linked_list_node;
  Type* predicate;
  Type* comparison;
  Type* action1;
};
// Being a global it starts with null pointers, and Construct dereferences its definition, so a
// slot must be filled before a factory that reads it runs.
Definitions g_definitions;

// The definition must not be null and the arguments go in declaration order: {key, value} for a
// dictionary, and the same two for its nested enumerators and views.
Type* Construct(Type* definition, std::initializer_list<Type*> arguments) {
  return definition->MakeGenericType(arguments);
}

// An interface method that runs the target's own public method of the same name and parameter
// types (the way the collections implement their interfaces).
MethodInfo* AddForwardingMethod(Type& interface_type, const std::string& name,
                                std::vector<TypeRef> parameters, TypeRef result = {}) {
  MethodInfo::Decl decl;
  decl.name = name;
  decl.return_type = result;
  for (size_t i = 0; i < parameters.size(); ++i) {
    ParameterInfo p;
    // The forwarders have no source names to show, so parameters are called arg0, arg1 and so on
    // by position.
    p.name = "arg" + std::to_string(i);
    p.type = parameters[i];
    // Needed for TryGetValue, whose second parameter is a by-ref type that the call writes its
    // result into.
    p.by_ref = parameters[i].Get()->IsByRef();
    decl.parameters.push_back(std::move(p));
  }
  // An empty result type stands for void. It is computed here because the invoker captures the
  // flag and not the declaration, which is moved away below.
  const bool returns_void = result.empty();
  // Captures by value, since the invoker is stored in the method and runs long after this function
  // has returned.
  decl.invoker = [name, parameters, returns_void](Object* self,
                                                  std::span<Ref<Object>> args) -> Ref<Object> {
    // An object of a module class derived from a collection: its native part serves it.
    if (Object* base = self->NativeBaseInstance()) self = base;
    // The search uses the interface's parameter types for this construction, so IList`1 of Int32
    // looks for Insert(Int32, Int32) and not for another overload of Insert.
    std::vector<Type*> types;
    for (const auto& p : parameters) types.push_back(p.Get());
    MethodInfo* impl = self->GetType()->GetMethod(name, types);
    if (!impl) {
      // An array serves the list interfaces of its element type with members over objects.
      for (MethodInfo* m : self->GetType()->GetMethods(name)) {
        // The fallback compares just the name and the number of parameters and takes the first
        // instance method that fits. An untyped IList.Insert(Int32, Object) reaches a List of
        // Int32 this way, since the exact search finds no Insert with an Object parameter.
        if (!m->IsStatic() && m->Parameters().size() == types.size()) {
          impl = m;
          break;
        }
      }
    }
    // An interface's own method is refused as well: it may be a forwarder like this one, and
    // invoking it on the same object would come back here without end.
    if (!impl || impl->DeclaringType()->IsInterface()) {
      Throw(ExceptionKind::kNotSupported,
            self->GetType()->FullName() + " does not implement " + name + ".");
    }
    Ref<Object> value = impl->Invoke(Ref<Object>(self), args);
    // The target may return something the interface does not declare. ICollection`1.Add is void
    // while HashSet`1.Add returns a bool, and that value must not reach the caller.
    return returns_void ? nullptr : value;
  };
  return interface_type.AddMethod(MakeRef<MethodInfo>(std::move(decl)));
}

// Builds the accessors as forwarders named get_ and set_ plus the property name. An indexer such
// as Item passes its key types in index; without writable the property gets a null setter.
void AddForwardingProperty(Type& interface_type, const std::string& name, TypeRef type,
                           std::vector<TypeRef> index = {}, bool writable = false) {
  MethodInfo* get = AddForwardingMethod(interface_type, "get_" + name, index, type);
  MethodInfo* set = nullptr;
  if (writable) {
    // The setter takes the index parameters first and the new value last: a writable Item of type
    // String indexed by Int32 becomes set_Item(Int32, String).
    std::vector<TypeRef> parameters = index;
    parameters.push_back(type);
    set = AddForwardingMethod(interface_type, "set_" + name, parameters);
  }
  interface_type.AddProperty(MakeRef<PropertyInfo>(name, type, get, set));
}

// name is the managed parameter's name as the module's programmer knows it, not the C++ one,
// because it ends up in the message.
[[noreturn]] void ThrowNullArgument(const char* name) {
  Throw(ExceptionKind::kArgumentNull,
        std::string("Value cannot be null.\nParameter name: ") + name);
}

// Zero is accepted. The dictionary, queue and stack constructors use the capacity for this check
// alone and then build the same empty collection as without it.
void CheckCapacity(int32_t capacity) {
  if (capacity < 0) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          "Non-negative number required.\nParameter name: capacity");
  }
}

// Runs a predicate on a copy, so module code cannot change the stored value through its argument.
// The null check happens just when there is a value to test; searched and RemoveAll also check up
// front, which covers empty input.
bool Matches(const Ref<Delegate>& match, const Ref<Object>& value) {
  if (!match) ThrowNullArgument("match");
  Ref<Object> args[] = {CopyValue(value)};
  return Unbox<bool>(match->Invoke(args));
}

using Comparer = std::function<int32_t(const Ref<Object>&, const Ref<Object>&)>;

// Runs a sort whose comparisons are the module's code; the platform reports a failing
// comparison as InvalidOperation around the comparer's fault. The comparer sees copies, so it
// cannot change the values being sorted.
template <typename Sort>
void SortByComparer(const Comparer& compare, Sort sort) {
  try {
    // Turns the three-way result into the "less" test that the sort expects: a negative number
    // means a goes first, while zero and positive both mean it does not.
    sort([&](const Ref<Object>& a, const Ref<Object>& b) {
      return compare(CopyValue(a), CopyValue(b)) < 0;
    });
  } catch (const ManagedException& e) {
    // Catches just exceptions raised as managed ones and passes the original object on as the
    // inner exception, so the module can still find out what its comparer threw.
    Throw(NewException(ExceptionKind::kInvalidOperation,
                       "Failed to compare two elements in the array.", e.Object()));
  }
}

// Goes through SortByComparer so that a failing comparison is reported the same way for lists as
// for arrays.
void SortList(ManagedList& list, const Comparer& compare) {
  SortByComparer(compare, [&](const auto& less) { list.Sort(less); });
}

// Array.Sort: the elements are sorted aside and stored back, so a failing comparison leaves the
// array as it was.
void SortArray(const Ref<Array>& array, const Comparer& compare) {
  if (!array) ThrowNullArgument("array");
  std::vector<Ref<Object>> values;
  values.reserve(static_cast<size_t>(array->Length()));
  for (int32_t i = 0; i < array->Length(); ++i) values.push_back(array->GetValue(i));
  // The assignment happens after SortedCopy has returned. If a comparison throws, neither values
  // nor the array has been touched yet, and the store loop below is not reached.
  SortByComparer(compare, [&](const auto& less) { values = SortedCopy(values, less); });
  for (int32_t i = 0; i < array->Length(); ++i) array->SetValue(i, values[static_cast<size_t>(i)]);
}

// Comparison`1 and IComparer`1 as comparers; a missing IComparer means the default order.
Comparer ComparisonComparer(const Ref<Delegate>& comparison) {
  if (!comparison) ThrowNullArgument("comparison");
  // The lambda holds its own reference to the delegate, which keeps it alive as long as the
  // Comparer is in use.
  return [comparison](const Ref<Object>& a, const Ref<Object>& b) {
    Ref<Object> args[] = {a, b};
    return Unbox<int32_t>(comparison->Invoke(args));
  };
}
Comparer InterfaceComparer(const Ref<Object>& comparer, Type* sorted_type) {
  // A null comparer is legal and selects the default order, unlike a null Comparison delegate,
  // which is an argument error.
  if (!comparer) return CompareValues;
  // Looked up once by name and reused for each comparison, so the search is not repeated during a
  // sort.
  MethodInfo* compare = comparer->GetType()->FindMethod("Compare");
  // sorted_type serves only this error, as the target of the failed cast; it has no influence on
  // the order.
  if (!compare) ThrowInvalidCast(comparer->GetType(), sorted_type);
  return [comparer, compare](const Ref<Object>& a, const Ref<Object>& b) {
    Ref<Object> args[] = {a, b};
    return Unbox<int32_t>(compare->Invoke(comparer, args));
  };
}

// The C++ mixin of a bound enumerator value type.
IEnumerator& EnumeratorOf(Object& self) {
  IEnumerator* e = EnumeratorOfObject(&self);
  // An object that does not offer the enumerator mixin is reported as a failed cast instead of
  // being dereferenced as null.
  if (!e) ThrowInvalidCast(self.GetType(), Core().IEnumerator);
  return *e;
}

// An Enumerator construction yielding element.
void BindEnumerator(Type& t, Type* element) {
  // The construction has to declare IEnumerator`1 of the same element that Current is typed with,
  // so both come from the one element argument.
  t.AddInterface(Construct(Core().IEnumeratorT, {element}));
  ClassBinder<Object>(&t)
      .Method("MoveNext", [](Object& self) { return EnumeratorOf(self).MoveNext(); })
      .Property("Current", [](Object& self) { return EnumeratorOf(self).Current(); },
                {.parameters = {}, .result = element})
      .Method("Dispose", [](Object& self) {
        // Dispose is bound for each enumerator, but it does something just when the object is
        // disposable; otherwise the call is a quiet no-op.
        if (IDisposable* d = AsDisposable(&self)) d->Dispose();
      });
}

// The element an Enumerator construction yields, from the construction.
using ElementOf = Type* (*)(const Type& enumerator);
// Picks T for the one-argument collections and the key for a dictionary's key view. It is a plain
// function because ElementOf is a function pointer, which cannot carry captures.
Type* FirstArgument(const Type& t) { return t.GenericArguments()[0]; }
// Picks the value type of a dictionary's value view. It must not be used with one-argument
// definitions, which have no second entry.
Type* SecondArgument(const Type& t) { return t.GenericArguments()[1]; }

// Stores the new definition through slot, normally a g_definitions field, and defers element_of
// until a construction exists. That lets a dictionary's enumerator yield KeyValuePair of its two
// arguments instead of one of them.
void DefineEnumerator(TypeRegistry& registry, Type** slot, const std::string& name,
                      std::vector<std::string> parameters, ElementOf element_of,
                      const char* assembly = "mscorlib") {
  *slot = registry.DefineGeneric(Decl(name, TypeKind::kValueType, assembly), std::move(parameters),
                                 [element_of](Type& t) { BindEnumerator(t, element_of(t)); });
}

// Drains the source into a vector before the caller changes anything, which is what allows a
// collection to be its own source. parameter names the argument in the null error, such as
// "collection" or "other".
std::vector<Ref<Object>> Collect(const Ref<Object>& source, const char* parameter) {
  if (!source) ThrowNullArgument(parameter);
  std::vector<Ref<Object>> values;
  ForEachValue(source, [&](const Ref<Object>& v) { values.push_back(v); });
  return values;
}

// Whether a source's count is known before it is enumerated (an array or a collection), in
// which case the platform's list makes room for all of it at once.
bool KnowsCount(const Ref<Object>& source, Type* element) {
  // Asks the type, not the object: an array or an ICollection`1 of exactly this element type
  // counts. A null source answers false, so this can be called without a check before it.
  if (!source) return false;
  return source->GetType()->IsArray() ||
         Construct(g_definitions.icollection, {element})->IsAssignableFrom(source->GetType());
}

// AddRange and the list constructor over a collection.
void AddAll(ManagedList& list, const Ref<Object>& source, bool exact = false) {
  // Read completely before the first Add, so adding a list to itself ends: {1, 2} becomes {1, 2,
  // 1, 2} instead of growing while it is being read.
  std::vector<Ref<Object>> values = Collect(source, "collection");
  if (KnowsCount(source, list.Argument(0))) {
    // The list constructor asks for a capacity equal to the source's count, while AddRange leaves
    // the amount of growth to EnsureCapacity. The difference is visible to the module through
    // Capacity.
    if (exact) {
      list.SetCapacity(static_cast<int32_t>(values.size()));
    } else {
      // The sum is formed in 64 bits, since two int32 counts can exceed the int32 range:
      // 2000000000 + 500000000 would overflow.
      list.EnsureCapacity(int64_t{list.Count()} + static_cast<int64_t>(values.size()));
    }
  }
  for (const auto& v : values) list.Add(v);
}

// The platform's binary search: the index of a value comparing equal, else the complement of
// the index where the value would go.
int32_t BinarySearch(const std::vector<Ref<Object>>& values, const Ref<Object>& value,
                     const Comparer& compare) {
  // The values must already be sorted by the same comparer. Searching 25 in {10, 20, 30} looks at
  // 20, then at 30, ends with low = 2 and returns ~2, which is -3.
  int32_t low = 0;
  // For no values this is -1, so the loop is skipped and the result is ~0, that is -1.
  int32_t high = static_cast<int32_t>(values.size()) - 1;
  try {
    while (low <= high) {
      // Halving the distance avoids the overflow that low + high could have with large indexes.
      int32_t middle = low + ((high - low) >> 1);
      // The stored element is the first argument and the sought value the second, so a negative
      // result means the element lies before the value. Swapping them would send the search the
      // wrong way.
      int32_t c = compare(CopyValue(values[static_cast<size_t>(middle)]), CopyValue(value));
      // Stops at the first equal element met, which need not be the first of several: in {5, 5, 5}
      // a search for 5 returns index 1.
      if (c == 0) return middle;
      if (c < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
  } catch (const ManagedException& e) {
    // Wraps a comparer's fault in the same way as SortByComparer, which cannot be used here
    // because it adapts to a "less" test and the search needs the three-way result.
    Throw(NewException(ExceptionKind::kInvalidOperation,
                       "Failed to compare two elements in the array.", e.Object()));
  }
  // low is now the place that keeps the order when the value is inserted. Its complement is
  // negative even for 0, so a miss cannot be mistaken for an index.
  return ~low;
}

// Takes the elements out into a vector. Callers rely on that copy to overwrite the array while
// they still read the old order, and to be undisturbed when a predicate stores into the array.
std::vector<Ref<Object>> ArrayValues(const Ref<Array>& array) {
  if (!array) ThrowNullArgument("array");
  std::vector<Ref<Object>> values;
  values.reserve(static_cast<size_t>(array->Length()));
  for (int32_t i = 0; i < array->Length(); ++i) values.push_back(array->GetValue(i));
  return values;
}

// Array.Sort(keys, items): the keys sorted aside, the items following them.
void SortPairs(const Ref<Array>& keys, const Ref<Array>& items, const Comparer& compare) {
  std::vector<Ref<Object>> key_values = ArrayValues(keys);
  // items may be missing or longer than keys, but not shorter. Elements past the number of keys
  // keep their place, because the loop at the end runs over the keys' count.
  if (items && items->Length() < keys->Length()) {
    Throw(ExceptionKind::kArgument, "Length of the array must match the length of the keys.");
  }
  // Sorts positions instead of keys, so that one result can rearrange both arrays. Keys {3, 1, 2}
  // with items {c, a, b} give the order {1, 2, 0}, hence {1, 2, 3} and {a, b, c}.
  std::vector<size_t> order(key_values.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  SortByComparer(compare, [&](const auto& less) {
    // order is replaced after the sort has succeeded and nothing has been stored yet, so a failing
    // comparison leaves both arrays as they were.
    order =
        SortedCopy(order, [&](size_t a, size_t b) { return less(key_values[a], key_values[b]); });
  });
  std::vector<Ref<Object>> item_values;
  // The items are read out before the first store, since the loop below overwrites positions whose
  // old values it still needs.
  if (items) item_values = ArrayValues(items);
  for (size_t i = 0; i < order.size(); ++i) {
    keys->SetValue(static_cast<int64_t>(i), key_values[order[i]]);
    if (items) items->SetValue(static_cast<int64_t>(i), item_values[order[i]]);
  }
}

// System.Collections.Comparer's order: as the default order, but a primitive or a text compared
// with a value of another type is refused as the value's own CompareTo(object) refuses it.
int32_t CompareUntyped(const Ref<Object>& a, const Ref<Object>& b) {
  // The same object, or null on both sides, is equal without asking its type. After this line at
  // most one side is null, and the next two put null before everything else.
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  Type* type = a->GetType();
  // Tests the type of the left value alone: a boxed Int32 against a boxed Int64 is refused here,
  // while a left value that is neither a primitive nor a String goes on to CompareValues.
  if ((type->IsPrimitive() || type == Core().String) && type != b->GetType()) {
    Throw(ExceptionKind::kArgument, "Object must be of type " + type->Name() + ".");
  }
  return CompareValues(a, b);
}

// An IComparer object as a comparer; none is Comparer.Default.
Comparer UntypedComparer(const Ref<Object>& comparer) {
  // Without a comparer object the untyped order applies, with its refusal of mixed types;
  // InterfaceComparer falls back to CompareValues instead.
  if (!comparer) return CompareUntyped;
  // One lookup serves the whole sort or search, and the lambda below keeps the comparer object
  // alive along with the method.
  MethodInfo* compare = comparer->GetType()->FindMethod("Compare");
  if (!compare) ThrowInvalidCast(comparer->GetType(), g_definitions.untyped_comparer);
  return [comparer, compare](const Ref<Object>& a, const Ref<Object>& b) {
    Ref<Object> args[] = {a, b};
    return Unbox<int32_t>(compare->Invoke(comparer, args));
  };
}

// Binds the generic array methods. GenericMethod takes the number of type arguments and whether
// the method is static; its lambda then builds a method for given arguments, typed by T[] and the
// delegates over T, so that a lookup by exact types succeeds.
void RegisterArrayMembers(ClassBinder<Array>& array) {
  array.GenericMethod("Reverse", 1, true, [](std::span<Type* const> arguments) {
    return BindStaticMethod("Reverse",
                            [](Ref<Array> a) {
                              // Reversing in place from the array itself would read elements
                              // already overwritten. From the snapshot {1, 2, 3}, index 0 receives
                              // values[2] and index 2 receives values[0].
                              std::vector<Ref<Object>> values = ArrayValues(a);
                              for (size_t i = 0; i < values.size(); ++i) {
                                a->SetValue(static_cast<int64_t>(i), values[values.size() - 1 - i]);
                              }
                            },
                            {.parameters = {arguments[0]->MakeArrayType()}});
  });
  array.GenericMethod("Sort", 2, true, [](std::span<Type* const> arguments) {
    // The generic form compares by CompareValues and the untyped one in RegisterArraySort by
    // CompareUntyped, so they can treat mixed types differently.
    return BindStaticMethod(
        "Sort", [](Ref<Array> keys, Ref<Array> items) { SortPairs(keys, items, CompareValues); },
        {.parameters = {arguments[0]->MakeArrayType(), arguments[1]->MakeArrayType()}});
  });
  array.GenericMethod("BinarySearch", 1, true, [](std::span<Type* const> arguments) {
    return BindStaticMethod("BinarySearch",
                            [](Ref<Array> a, Ref<Object> value) {
                              return BinarySearch(ArrayValues(a), value, CompareValues);
                            },
                            {.parameters = {arguments[0]->MakeArrayType(), arguments[0]}});
  });
  array.GenericMethod("BinarySearch", 1, true, [](std::span<Type* const> arguments) {
    // Used twice: as the first parameter's type and as the type named when the comparer object
    // turns out to have no Compare method.
    Type* array_type = arguments[0]->MakeArrayType();
    return BindStaticMethod("BinarySearch",
                            [array_type](Ref<Array> a, Ref<Object> value, Ref<Object> comparer) {
                              return BinarySearch(ArrayValues(a), value,
                                                  InterfaceComparer(comparer, array_type));
                            },
                            {.parameters = {array_type, arguments[0],
                                            Construct(g_definitions.icomparer, {arguments[0]})}});
  });
  // The predicate searches; each checks the array, then the predicate, before the first call.
  auto searched = [](const Ref<Array>& a, const Ref<Delegate>& match) {
    // Working on a snapshot also means that a predicate which stores into the array does not
    // influence the rest of the same search.
    std::vector<Ref<Object>> values = ArrayValues(a);
    if (!match) ThrowNullArgument("match");
    return values;
  };
  // Shared by the searches whose result type does not depend on T and so needs no result entry.
  // body gets the element type, the array and the predicate; the methods that return an element or
  // an array are bound one by one below.
  auto predicate_search = [](const char* name, auto body) {
    return [name, body](std::span<Type* const> arguments) {
      Type* element = arguments[0];
      return BindStaticMethod(
          name,
          [element, body](Ref<Array> a, Ref<Delegate> match) { return body(element, a, match); },
          {.parameters = {element->MakeArrayType(),
                          Construct(g_definitions.predicate, {element})}});
    };
  };
  array.GenericMethod("Exists", 1, true,
                      predicate_search("Exists", [searched](Type*, const Ref<Array>& a,
                                                            const Ref<Delegate>& match) {
                        // Stops at the first match, so the predicate is not called for later
                        // elements. An empty array gives false.
                        for (const auto& v : searched(a, match)) {
                          if (Matches(match, v)) return true;
                        }
                        return false;
                      }));
  array.GenericMethod("TrueForAll", 1, true,
                      predicate_search("TrueForAll", [searched](Type*, const Ref<Array>& a,
                                                                const Ref<Delegate>& match) {
                        // Stops at the first element that fails. An empty array gives true, since
                        // nothing contradicts the predicate.
                        for (const auto& v : searched(a, match)) {
                          if (!Matches(match, v)) return false;
                        }
                        return true;
                      }));
  array.GenericMethod("FindIndex", 1, true,
                      predicate_search("FindIndex", [searched](Type*, const Ref<Array>& a,
                                                               const Ref<Delegate>& match) {
                        std::vector<Ref<Object>> values = searched(a, match);
                        // Walks upwards and returns the first matching position; -1 cannot be a
                        // position, so it marks a miss.
                        for (size_t i = 0; i < values.size(); ++i) {
                          if (Matches(match, values[i])) return static_cast<int32_t>(i);
                        }
                        return int32_t{-1};
                      }));
  array.GenericMethod("Find", 1, true, [searched](std::span<Type* const> arguments) {
    Type* element = arguments[0];
    return BindStaticMethod(
        "Find",
        [element, searched](Ref<Array> a, Ref<Delegate> match) {
          for (const auto& v : searched(a, match)) {
            // Hands out a copy, so that changing the found value does not reach back into the
            // array.
            if (Matches(match, v)) return CopyValue(v);
          }
          // A miss gives the default of T and no error, so for Int32 the caller cannot tell it
          // from a found 0.
          return DefaultValue(element);
        },
        {.parameters = {element->MakeArrayType(), Construct(g_definitions.predicate, {element})},
         .result = element});
  });
  array.GenericMethod("FindLast", 1, true, [searched](std::span<Type* const> arguments) {
    Type* element = arguments[0];
    return BindStaticMethod(
        "FindLast",
        [element, searched](Ref<Array> a, Ref<Delegate> match) {
          std::vector<Ref<Object>> values = searched(a, match);
          // The decrement sits in the condition because i is unsigned: for three values the body
          // sees 2, 1, 0, and for none it is not entered. A test for i >= 0 would hold forever.
          for (size_t i = values.size(); i-- > 0;) {
            if (Matches(match, values[i])) return CopyValue(values[i]);
          }
          return DefaultValue(element);
        },
        {.parameters = {element->MakeArrayType(), Construct(g_definitions.predicate, {element})},
         .result = element});
  });
  array.GenericMethod("FindAll", 1, true, [searched](std::span<Type* const> arguments) {
    Type* element = arguments[0];
    return BindStaticMethod(
        "FindAll",
        [element, searched](Ref<Array> a, Ref<Delegate> match) {
          // The matches are gathered first because an array's length is fixed at creation and the
          // number of matches is not known before the last call.
          std::vector<Ref<Object>> found;
          for (const auto& v : searched(a, match)) {
            if (Matches(match, v)) found.push_back(v);
          }
          Ref<Array> out = Array::New(element, static_cast<int64_t>(found.size()));
          for (size_t i = 0; i < found.size(); ++i)
            out->SetValue(static_cast<int64_t>(i), found[i]);
          return out;
        },
        {.parameters = {element->MakeArrayType(), Construct(g_definitions.predicate, {element})},
         .result = element->MakeArrayType()});
  });
  array.GenericMethod("ConvertAll", 2, true, [](std::span<Type* const> arguments) {
    // The second type argument is the result's element type; the converter delegate is typed by
    // both arguments, in the order input, output.
    Type* output = arguments[1];
    return BindStaticMethod(
        "ConvertAll",
        [output](Ref<Array> a, Ref<Delegate> converter) {
          if (!converter) ThrowNullArgument("converter");
          std::vector<Ref<Object>> values = ArrayValues(a);
          Ref<Array> converted = Array::New(output, static_cast<int64_t>(values.size()));
          for (size_t i = 0; i < values.size(); ++i) {
            // The converter receives a copy, so it cannot alter the source array through its
            // argument, and its result goes into the new array at the same position.
            Ref<Object> args[] = {CopyValue(values[i])};
            converted->SetValue(static_cast<int64_t>(i), converter->Invoke(args));
          }
          return converted;
        },
        {.parameters = {arguments[0]->MakeArrayType(),
                        Construct(g_definitions.converter, {arguments[0], output})},
         .result = output->MakeArrayType()});
  });
}

// Reads untyped_comparer straight away to type the non-generic overloads, so that slot must be
// filled before this call. The other slots are read later, inside the generic methods' lambdas.
void RegisterArraySort(TypeRegistry& registry) {
  ClassBinder<Array> array(registry.Core().Array);
  // The non-generic overloads use CompareUntyped throughout, either directly or as
  // UntypedComparer's fallback, because nothing about the elements is known from the signature.
  array.StaticMethod("Sort", [](Ref<Array> a) { SortArray(a, CompareUntyped); });
  // In the parameter lists below an empty entry leaves that parameter as the lambda has it, and
  // this one marks where an IComparer is expected instead of a plain Object.
  const TypeRef untyped = g_definitions.untyped_comparer;
  array
      .StaticMethod("Sort", [](Ref<Array> a, Ref<Object> c) { SortArray(a, UntypedComparer(c)); },
                    {.parameters = {{}, untyped}})
      .StaticMethod(
          "Sort", [](Ref<Array> keys, Ref<Array> items) { SortPairs(keys, items, CompareUntyped); })
      .StaticMethod("Sort",
                    [](Ref<Array> keys, Ref<Array> items, Ref<Object> c) {
                      SortPairs(keys, items, UntypedComparer(c));
                    },
                    {.parameters = {{}, {}, untyped}})
      .StaticMethod("BinarySearch",
                    [](Ref<Array> a, Ref<Object> value) {
                      return BinarySearch(ArrayValues(a), value, CompareUntyped);
                    })
      .StaticMethod("BinarySearch",
                    [](Ref<Array> a, Ref<Object> value, Ref<Object> c) {
                      return BinarySearch(ArrayValues(a), value, UntypedComparer(c));
                    },
                    {.parameters = {{}, {}, untyped}});
  // Three Sort methods have one type argument; they differ in their parameters: T[] alone, T[]
  // with a Comparison, and T[] with an IComparer. That makes the explicit parameter types
  // necessary.
  array.GenericMethod("Sort", 1, true, [](std::span<Type* const> arguments) {
    return BindStaticMethod("Sort", [](Ref<Array> a) { SortArray(a, CompareValues); },
                            {.parameters = {arguments[0]->MakeArrayType()}});
  });
  array.GenericMethod("Sort", 1, true, [](std::span<Type* const> arguments) {
    return BindStaticMethod("Sort",
                            [](Ref<Array> a, Ref<Delegate> comparison) {
                              SortArray(a, ComparisonComparer(comparison));
                            },
                            {.parameters = {arguments[0]->MakeArrayType(),
                                            Construct(g_definitions.comparison, {arguments[0]})}});
  });
  array.GenericMethod("Sort", 1, true, [](std::span<Type* const> arguments) {
    // Kept for the lambda as well as the signature, because InterfaceComparer names this type when
    // the given object cannot compare.
    Type* array_type = arguments[0]->MakeArrayType();
    return BindStaticMethod(
        "Sort",
        [array_type](Ref<Array> a, Ref<Object> comparer) {
          SortArray(a, InterfaceComparer(comparer, array_type));
        },
        {.parameters = {array_type, Construct(g_definitions.icomparer, {arguments[0]})}});
  });
  // Continues on the same binder, so the searches are added to the same Array type as the sorts.
  RegisterArrayMembers(array);
}

// The factory describes one List construction; the definition and its enumerator are stored
// afterwards. ConvertAll reads both again, because its result is a list over another element type.
void RegisterList(TypeRegistry& registry) {
  Type* definition = registry.DefineGeneric(Decl("List`1"), {"T"}, [](Type& t) {
    Type* self = &t;
    Type* element = t.GenericArguments()[0];
    // The slot is filled at the end of this function. That is early enough, because the factory
    // runs for a construction and not while the definition is being registered.
    Type* enumerator = Construct(g_definitions.list_enumerator, {element});
    Type* enumerable = Construct(Core().IEnumerableT, {element});
    Type* predicate = Construct(g_definitions.predicate, {element});
    Type* array = element->MakeArrayType();
    // The interface methods are forwarders, so declaring these interfaces works because the
    // members bound below carry the names the forwarders look up.
    t.AddInterface(Construct(g_definitions.ilist, {element}));
    t.AddInterface(Construct(g_definitions.read_only_list, {element}));
    t.AddInterface(g_definitions.untyped_list);
    // Captured by value into the bound lambdas, which outlive this factory call. The enumerator
    // type travels with each list so that GetEnumerator can create the right construction.
    auto make = [self, enumerator] { return MakeRef<ManagedList>(self, enumerator); };
    ClassBinder<ManagedList>(self)
        .Constructor(make)
        .Constructor([make](int32_t capacity) {
          // Refused before a list exists, with "capacity" as the parameter's name in the error.
          CheckCapacity(capacity);
          Ref<ManagedList> list = make();
          list->SetCapacity(capacity);
          return list;
        })
        .Constructor(
            [make](Ref<Object> collection) {
              Ref<ManagedList> list = make();
              // true requests a capacity equal to the source's count, as opposed to the growth
              // AddRange uses.
              AddAll(*list, collection, true);
              return list;
            },
            {.parameters = {enumerable}})
        .Property("Count", &ManagedList::Count)
        .Property("Capacity", &ManagedList::Capacity,
                  [](ManagedList& l, int32_t capacity) { l.SetCapacity(capacity); })
        .Method("TrimExcess", &ManagedList::TrimExcess)
        .Property(
            "Item", [](const ManagedList& l, int32_t index) { return l.Get(index); },
            [](ManagedList& l, int32_t index, Ref<Object> value) { l.Set(index, value); },
            {.parameters = {TypeRef()}, .result = element})
        .Method("Add", [](ManagedList& l, Ref<Object> v) { l.Add(v); }, {.parameters = {element}})
        .Method("AddRange", [](ManagedList& l, Ref<Object> collection) { AddAll(l, collection); },
                {.parameters = {enumerable}})
        .Method("Insert", [](ManagedList& l, int32_t i, Ref<Object> v) { l.Insert(i, v); },
                {.parameters = {TypeRef(), element}})
        .Method("InsertRange",
                [](ManagedList& l, int32_t index, Ref<Object> collection) {
                  // An index equal to Count is allowed and means appending. The check comes before
                  // the source is looked at, so a bad index wins over a missing collection.
                  if (index < 0 || index > l.Count()) {
                    Throw(ExceptionKind::kArgumentOutOfRange,
                          "Index must be within the bounds of the List.\nParameter name: index");
                  }
                  // Collected before the first insertion, which makes it possible to insert a list
                  // into itself.
                  std::vector<Ref<Object>> values = Collect(collection, "collection");
                  if (KnowsCount(collection, l.Argument(0))) {
                    // Makes room once for all new elements, with the sum in 64 bits because two
                    // int32 counts may exceed the range.
                    l.EnsureCapacity(int64_t{l.Count()} + static_cast<int64_t>(values.size()));
                  }
                  // index moves along with the values so that they keep their order: inserting {a,
                  // b} at 1 into {x, y} gives {x, a, b, y}. A fixed index would reverse them.
                  for (const auto& v : values) l.Insert(index++, v);
                },
                {.parameters = {TypeRef(), enumerable}})
        .Method("Remove", [](ManagedList& l, Ref<Object> v) { return l.Remove(v); },
                {.parameters = {element}})
        .Method("RemoveAt", &ManagedList::RemoveAt)
        .Method("RemoveRange", &ManagedList::RemoveRange)
        .Method("RemoveAll",
                [](ManagedList& l, Ref<Delegate> match) {
                  // Matches would notice a missing predicate just when an element is tested, so
                  // this check covers the empty list.
                  if (!match) ThrowNullArgument("match");
                  return l.RemoveAll([&](const Ref<Object>& v) { return Matches(match, v); });
                },
                {.parameters = {predicate}})
        .Method("Contains", [](const ManagedList& l, Ref<Object> v) { return l.IndexOf(v) >= 0; },
                {.parameters = {element}})
        .Method("IndexOf", [](const ManagedList& l, Ref<Object> v) { return l.IndexOf(v); },
                {.parameters = {element}})
        .Method("LastIndexOf", [](const ManagedList& l, Ref<Object> v) { return l.LastIndexOf(v); },
                {.parameters = {element}})
        .Method("Clear", &ManagedList::Clear)
        .Method("Reverse", &ManagedList::Reverse)
        .Method("Sort", [](ManagedList& l) { SortList(l, CompareValues); })
        .Method("Sort",
                [](ManagedList& l, Ref<Delegate> comparison) {
                  SortList(l, ComparisonComparer(comparison));
                },
                {.parameters = {Construct(g_definitions.comparison, {element})}})
        .Method("Sort",
                [](ManagedList& l, Ref<Object> comparer) {
                  // The list's own type is passed for the error raised when the comparer has no
                  // Compare method.
                  SortList(l, InterfaceComparer(comparer, l.GetType()));
                },
                {.parameters = {Construct(g_definitions.icomparer, {element})}})
        .Method("ToArray", &ManagedList::ToArray, {.parameters = {}, .result = array})
        .Method("CopyTo",
                [](const ManagedList& l, Ref<Array> target) {
                  if (!target) ThrowNullArgument("array");
                  // Copies by way of a fresh array, which leaves the checks of the target's type
                  // and size to Array::Copy.
                  Array::Copy(l.ToArray(), 0, target, 0, l.Count());
                },
                {.parameters = {array}})
        .Method("GetEnumerator", &ManagedList::GetEnumerator,
                {.parameters = {}, .result = enumerator})
        .Method("Find",
                [element](const ManagedList& l, Ref<Delegate> match) {
                  // Count is read again on each pass because the predicate is module code and may
                  // shrink or grow this very list; a stored count could lead past the end.
                  for (size_t i = 0; i < static_cast<size_t>(l.Count()); ++i) {
                    // Holds a reference of its own, so the value is still there for the copy if
                    // the predicate removed it from the list.
                    Ref<Object> item = l.ItemAt(i);
                    if (Matches(match, item)) return CopyValue(item);
                  }
                  return DefaultValue(element);
                },
                {.parameters = {predicate}, .result = element})
        .Method("FindLast",
                [element](const ManagedList& l, Ref<Delegate> match) {
                  for (size_t i = static_cast<size_t>(l.Count()); i-- > 0;) {
                    // The predicate may have removed elements since the loop began. With i = 4 and
                    // 2 elements left, positions 4, 3 and 2 are skipped and the search resumes at
                    // 1.
                    if (i >= static_cast<size_t>(l.Count())) continue;
                    Ref<Object> item = l.ItemAt(i);
                    if (Matches(match, item)) return CopyValue(item);
                  }
                  return DefaultValue(element);
                },
                {.parameters = {predicate}, .result = element})
        .Method("FindIndex",
                [](const ManagedList& l, Ref<Delegate> match) {
                  for (size_t i = 0; i < static_cast<size_t>(l.Count()); ++i) {
                    // Tests from the front against the current Count; the position returned is the
                    // one tested, and -1 reports that nothing matched.
                    if (Matches(match, l.ItemAt(i))) return static_cast<int32_t>(i);
                  }
                  return int32_t{-1};
                },
                {.parameters = {predicate}})
        .Method("FindAll",
                [make](const ManagedList& l, Ref<Delegate> match) {
                  // The result is a list of the same construction, made by the constructors'
                  // helper, so it has the right type and enumerator.
                  Ref<ManagedList> found = make();
                  for (size_t i = 0; i < static_cast<size_t>(l.Count()); ++i) {
                    Ref<Object> item = l.ItemAt(i);
                    if (Matches(match, item)) found->Add(item);
                  }
                  return found;
                },
                {.parameters = {predicate}, .result = self})
        .Method("Exists",
                [](const ManagedList& l, Ref<Delegate> match) {
                  for (size_t i = 0; i < static_cast<size_t>(l.Count()); ++i) {
                    if (Matches(match, l.ItemAt(i))) return true;
                  }
                  return false;
                },
                {.parameters = {predicate}})
        .Method("BinarySearch",
                [](const ManagedList& l, Ref<Object> value) {
                  return BinarySearch(l.Items(), value, CompareValues);
                },
                {.parameters = {element}})
        .Method("BinarySearch",
                [](const ManagedList& l, Ref<Object> value, Ref<Object> comparer) {
                  return BinarySearch(l.Items(), value, InterfaceComparer(comparer, l.GetType()));
                },
                {.parameters = {element, Construct(g_definitions.icomparer, {element})}})
        .GenericMethod(
            "ConvertAll", 1, false,
            [element](std::span<Type* const> arguments) {
              // This is the method's own type argument, different from the list's T. The result's
              // list and enumerator types are constructed once here, when the method is made for
              // given arguments.
              Type* output = arguments[0];
              Type* list = Construct(g_definitions.list, {output});
              Type* list_enumerator = Construct(g_definitions.list_enumerator, {output});
              return BindInstanceMethod<ManagedList>(
                  "ConvertAll",
                  [list, list_enumerator](const ManagedList& l, Ref<Delegate> converter) {
                    if (!converter) ThrowNullArgument("converter");
                    auto converted = MakeRef<ManagedList>(list, list_enumerator);
                    // A copy of the items, so the converter may change the list while the loop
                    // runs over the values it had at the start.
                    std::vector<Ref<Object>> items = l.Items();
                    for (const Ref<Object>& v : items) {
                      Ref<Object> args[] = {CopyValue(v)};
                      converted->Add(converter->Invoke(args));
                    }
                    return Ref<Object>(converted);
                  },
                  {.parameters = {Construct(g_definitions.converter, {element, output})},
                   .result = list});
            })
        .Method("TrueForAll",
                [](const ManagedList& l, Ref<Delegate> match) {
                  // An empty list gives true, and the loop ends at the first element that fails
                  // the predicate.
                  for (size_t i = 0; i < static_cast<size_t>(l.Count()); ++i) {
                    if (!Matches(match, l.ItemAt(i))) return false;
                  }
                  return true;
                },
                {.parameters = {predicate}})
        .Method("ForEach",
                [](ManagedList& l, Ref<Delegate> action) {
                  if (!action) ThrowNullArgument("action");
                  // Taken before the first call and compared after each one, so a change made by
                  // the action is caught right after the element that caused it.
                  const uint32_t version = l.Version();
                  for (size_t i = 0; i < static_cast<size_t>(l.Count()); ++i) {
                    // The action gets a copy; changing its argument leaves the stored element as
                    // it is.
                    Ref<Object> args[] = {CopyValue(l.ItemAt(i))};
                    action->Invoke(args);
                    l.CheckVersion(version);
                  }
                },
                {.parameters = {Construct(g_definitions.action1, {element})}})
        .Method("GetRange",
                [make](const ManagedList& l, int32_t index, int32_t count) {
                  // If both are negative, index is the one reported.
                  if (index < 0 || count < 0) {
                    Throw(ExceptionKind::kArgumentOutOfRange,
                          std::string("Non-negative number required.\nParameter name: ") +
                              (index < 0 ? "index" : "count"));
                  }
                  // Written as a subtraction because index + count could overflow: with 3
                  // elements, index 1 and count 2147483647, 2 < 2147483647 is true and the range
                  // is refused. Once this has passed, the loop's bound below cannot overflow
                  // either.
                  if (l.Count() - index < count) {
                    Throw(ExceptionKind::kArgument,
                          "Offset and length were out of bounds for the array or count is "
                          "greater than the number of elements from index to the end of the "
                          "source collection.");
                  }
                  Ref<ManagedList> range = make();
                  for (int32_t i = index; i < index + count; ++i)
                    range->Add(l.ItemAt(static_cast<size_t>(i)));
                  return range;
                },
                {.parameters = {}, .result = self});
  });
  registry.MapNative<ManagedList>(definition);
  // Read by ConvertAll when it builds the list type of its result.
  g_definitions.list = definition;
  // Completes the pair: from here on the List factory finds its enumerator definition.
  DefineEnumerator(registry, &g_definitions.list_enumerator, "List`1+Enumerator", {"T"},
                   FirstArgument);
}

void RegisterKeyValuePair(TypeRegistry& registry) {
  g_definitions.key_value_pair = registry.DefineGeneric(
      Decl("KeyValuePair`2", TypeKind::kValueType), {"TKey", "TValue"}, [](Type& t) {
        Type* self = &t;
        Type* key = t.GenericArguments()[0];
        Type* value = t.GenericArguments()[1];
        // The pair is a value type, so its default is a pair of the default key and default value
        // and not null. Elements of type KeyValuePair rely on this wherever DefaultValue is asked
        // for them.
        t.SetDefaultValueFactory([self, key, value] {
          return Ref<Object>(MakeRef<KeyValuePair>(self, DefaultValue(key), DefaultValue(value)));
        });
        // Key and Value return copies, so a caller that changes what it received does not alter
        // the pair.
        ClassBinder<KeyValuePair>(self)
            .Constructor(
                [self](Ref<Object> k, Ref<Object> v) { return MakeRef<KeyValuePair>(self, k, v); },
                {.parameters = {key, value}})
            .Property("Key", [](const KeyValuePair& p) { return CopyValue(p.Key()); },
                      {.parameters = {}, .result = key})
            .Property("Value", [](const KeyValuePair& p) { return CopyValue(p.Value()); },
                      {.parameters = {}, .result = value})
            .Method("ToString", [](const KeyValuePair& p) { return p.ToString(); });
      });
  registry.MapNative<KeyValuePair>(g_definitions.key_value_pair);
}

// Registers the interface, the dictionary, its enumerator and the two views, in that order. The
// factories refer to each other in both directions, so none of the constructions may be made
// before the last definition is stored.
void RegisterDictionary(TypeRegistry& registry) {
  g_definitions.idictionary = registry.DefineGeneric(
      Decl("IDictionary`2", TypeKind::kInterface), {"TKey", "TValue"}, [](Type& t) {
        Type* key = t.GenericArguments()[0];
        Type* value = t.GenericArguments()[1];
        // A dictionary counts as a collection of its pairs, which is why this interface is built
        // over KeyValuePair and not over the key or the value.
        t.AddInterface(Construct(g_definitions.icollection,
                                 {Construct(g_definitions.key_value_pair, {key, value})}));
        // Yields get_Item(key) and set_Item(key, value), matching the accessors of the Item
        // property that the dictionary binds below.
        AddForwardingProperty(t, "Item", value, {key}, true);
        // Declares ICollection`1 while the dictionary's own Keys is typed as KeyCollection. The
        // forwarder still finds it, because the search goes by name and parameter types and not by
        // the result.
        AddForwardingProperty(t, "Keys", Construct(g_definitions.icollection, {key}));
        AddForwardingProperty(t, "Values", Construct(g_definitions.icollection, {value}));
        AddForwardingMethod(t, "Add", {key, value});
        AddForwardingMethod(t, "ContainsKey", {key}, Core().Boolean);
        AddForwardingMethod(t, "Remove", {key}, Core().Boolean);
        // The value is typed by reference here and in the dictionary's own TryGetValue; the two
        // must agree for the exact search to succeed.
        AddForwardingMethod(t, "TryGetValue", {key, value->MakeByRefType()}, Core().Boolean);
      });
  Type* definition = registry.DefineGeneric(Decl("Dictionary`2"), {"TKey", "TValue"}, [](Type& t) {
    Type* self = &t;
    Type* key = t.GenericArguments()[0];
    Type* value = t.GenericArguments()[1];
    Type* pair = Construct(g_definitions.key_value_pair, {key, value});
    Type* enumerator = Construct(g_definitions.dictionary_enumerator, {key, value});
    Type* keys = Construct(g_definitions.key_collection, {key, value});
    Type* values = Construct(g_definitions.value_collection, {key, value});
    Type* keys_enumerator = Construct(g_definitions.key_enumerator, {key, value});
    Type* values_enumerator = Construct(g_definitions.value_enumerator, {key, value});
    Type* idictionary = Construct(g_definitions.idictionary, {key, value});
    t.AddInterface(idictionary);
    // For the constructors without a comparer. The pair type is handed over so that the dictionary
    // can produce entries of the right construction.
    auto make = [self, enumerator, pair] {
      return MakeRef<ManagedDictionary>(self, enumerator, pair);
    };
    ClassBinder<ManagedDictionary>(self)
        .Constructor(make)
        .Constructor([make](int32_t capacity) {
          // The capacity is validated and then not used any further: the result is the same empty
          // dictionary as from the parameterless constructor.
          CheckCapacity(capacity);
          return make();
        })
        .Constructor(
            [make](Ref<Object> source) {
              if (!source) ThrowNullArgument("dictionary");
              Ref<ManagedDictionary> copy = make();
              // Goes through the general enumeration, so any source that yields pairs will do. The
              // entries are collected before the copy is filled.
              for (const auto& item : Collect(source, "dictionary")) {
                // The cast gives null both for a missing item and for one that is not a pair. The
                // error then names Object for the missing item, which has no type to ask.
                auto* entry = dynamic_cast<KeyValuePair*>(item.get());
                if (!entry)
                  ThrowInvalidCast(item ? item->GetType() : Core().Object, copy->GetType());
                copy->Add(entry->Key(), entry->Value());
              }
              return copy;
            },
            {.parameters = {idictionary}})
        .Constructor(
            [self, enumerator, pair](Ref<Object> comparer) {
              // Bypasses make because the comparer has to be known when the dictionary is created.
              return MakeRef<ManagedDictionary>(self, enumerator, pair, comparer);
            },
            {.parameters = {Construct(g_definitions.equality_comparer, {key})}})
        .Constructor(
            [self, enumerator, pair](int32_t capacity, Ref<Object> comparer) {
              CheckCapacity(capacity);
              return MakeRef<ManagedDictionary>(self, enumerator, pair, comparer);
            },
            {.parameters = {{}, Construct(g_definitions.equality_comparer, {key})}})
        .Property("Count", &ManagedDictionary::Count)
        .Property(
            "Item", [](const ManagedDictionary& m, Ref<Object> k) { return m.Get(k); },
            [](ManagedDictionary& m, Ref<Object> k, Ref<Object> v) { m.Set(k, v); },
            {.parameters = {key}, .result = value})
        .Method("Add", [](ManagedDictionary& m, Ref<Object> k, Ref<Object> v) { m.Add(k, v); },
                {.parameters = {key, value}})
        .Method("TryGetValue",
                [](const ManagedDictionary& m, Ref<Object> k, Ref<Object>& v) {
                  // v refers to the caller's variable, so TryGet stores the result directly there
                  // and the returned bool tells whether the key was present.
                  return m.TryGet(k, &v);
                },
                {.parameters = {key, value->MakeByRefType()}})
        .Method("ContainsKey",
                [](const ManagedDictionary& m, Ref<Object> k) { return m.ContainsKey(k); },
                {.parameters = {key}})
        .Method("ContainsValue",
                [](const ManagedDictionary& m, Ref<Object> v) { return m.ContainsValue(v); },
                {.parameters = {value}})
        .Method("Remove", [](ManagedDictionary& m, Ref<Object> k) { return m.Remove(k); },
                {.parameters = {key}})
        .Method("Clear", &ManagedDictionary::Clear)
        .Property("Keys",
                  [keys, keys_enumerator](ManagedDictionary& m) {
                    // The view keeps a reference to the dictionary, so it stays usable after the
                    // module has dropped the dictionary itself. The last argument chooses the
                    // side: true for keys, false for values.
                    return MakeRef<DictionaryView>(keys, keys_enumerator,
                                                   Ref<ManagedDictionary>(&m), true);
                  },
                  {.parameters = {}, .result = keys})
        .Property("Values",
                  [values, values_enumerator](ManagedDictionary& m) {
                    // The same native class as for Keys, told apart by its types and by the false
                    // at the end.
                    return MakeRef<DictionaryView>(values, values_enumerator,
                                                   Ref<ManagedDictionary>(&m), false);
                  },
                  {.parameters = {}, .result = values})
        .Method("GetEnumerator", &ManagedDictionary::GetEnumerator,
                {.parameters = {}, .result = enumerator});
  });
  registry.MapNative<ManagedDictionary>(definition);
  // Enumerating a dictionary yields pairs, so the element is constructed from both arguments. The
  // lambda captures nothing, which allows it to be passed as an ElementOf.
  DefineEnumerator(registry, &g_definitions.dictionary_enumerator, "Dictionary`2+Enumerator",
                   {"TKey", "TValue"}, [](const Type& t) {
                     return Construct(g_definitions.key_value_pair,
                                      {t.GenericArguments()[0], t.GenericArguments()[1]});
                   });
  // Defines a view and its enumerator in one go. The enumerator slot is passed as a pointer
  // because it is still empty when the view's factory is created; the factory reads it when a
  // construction is made.
  auto view = [&registry](const char* name, Type** slot, Type** enumerator_slot,
                          ElementOf element_of) {
    *slot = registry.DefineGeneric(
        Decl(std::string("Dictionary`2+") + name), {"TKey", "TValue"},
        [enumerator_slot, element_of](Type& t) {
          Type* enumerator =
              Construct(*enumerator_slot, {t.GenericArguments()[0], t.GenericArguments()[1]});
          // element_of decides whether this is a collection of keys or of values, and the same
          // function types the enumerator defined below, so the two cannot drift apart.
          t.AddInterface(Construct(g_definitions.icollection, {element_of(t)}));
          ClassBinder<DictionaryView>(&t)
              .Property("Count", &DictionaryView::Count)
              .Method("GetEnumerator", &DictionaryView::GetEnumerator,
                      {.parameters = {}, .result = enumerator});
        });
    DefineEnumerator(registry, enumerator_slot, std::string("Dictionary`2+") + name + "+Enumerator",
                     {"TKey", "TValue"}, element_of);
  };
  view("KeyCollection", &g_definitions.key_collection, &g_definitions.key_enumerator,
       FirstArgument);
  view("ValueCollection", &g_definitions.value_collection, &g_definitions.value_enumerator,
       SecondArgument);
  // Both views share one native class and a single mapping is made, to KeyCollection. The view
  // objects carry the type they were created with.
  registry.MapNative<DictionaryView>(g_definitions.key_collection);
}

// The members every sequence-like collection shares: constructors (also from an enumerable),
// Count, Contains, Clear, ToArray in enumeration order and GetEnumerator.
template <typename C>
ClassBinder<C> BindSequence(Type& t, Type* enumerator_definition,
                            void (*add)(C&, const Ref<Object>&)) {
  Type* self = &t;
  Type* element = t.GenericArguments()[0];
  Type* enumerator = Construct(enumerator_definition, {element});
  Type* enumerable = Construct(Core().IEnumerableT, {element});
  // Added for each collection bound here; a collection that also offers ICollection`1, such as
  // HashSet`1, has to declare that itself.
  t.AddInterface(enumerable);
  auto make = [self, enumerator] { return MakeRef<C>(self, enumerator); };
  ClassBinder<C> binder(self);
  binder.Constructor(make)
      .Constructor(
          [make, add](Ref<Object> collection) {
            Ref<C> made = make();
            // Adds in the source's order through the collection's own way of adding. A Stack built
            // from {1, 2, 3} therefore ends with 3 on top, while a Queue gives out 1 first.
            for (const auto& v : Collect(collection, "collection")) add(*made, v);
            return made;
          },
          {.parameters = {enumerable}})
      .Property("Count", &C::Count)
      .Method("Contains", [](const C& c, Ref<Object> v) { return c.Contains(v); },
              {.parameters = {element}})
      .Method("Clear", &C::Clear)
      .Method("GetEnumerator", &C::GetEnumerator, {.parameters = {}, .result = enumerator})
      .Method("ToArray",
              [element](C& c) {
                // Sized by Count and filled by enumerating, so the enumeration must yield exactly
                // Count values for the array to be full.
                Ref<Array> array = Array::New(element, c.Count());
                int32_t i = 0;
                ForEachValue(Ref<Object>(&c),
                             [&](const Ref<Object>& v) { array->SetValue(i++, v); });
                return array;
              },
              {.parameters = {}, .result = element->MakeArrayType()});
  // Handed back so that the caller can chain the members that belong to its collection alone.
  return binder;
}

// The distinct values of `values`, in their first order, by the set's equality.
std::vector<Ref<Object>> Distinct(const std::vector<Ref<Object>>& values) {
  // Null is a permitted value and gets hash 0, as it has no object to ask. The equality function
  // receives plain pointers for the same reason.
  ValueHashTable seen(
      [](const Ref<Object>& v) { return v ? v->GetHashCode() : 0; },
      [](const Ref<Object>& a, const Ref<Object>& b) { return Equals(a.get(), b.get()); });
  std::vector<Ref<Object>> out;
  for (const auto& v : values) {
    // second tells whether the value was new, so the first of equal values is kept: {3, 1, 3,
    // null} gives {3, 1, null}.
    if (seen.Insert(v, nullptr, false).second) out.push_back(v);
  }
  return out;
}

// How many distinct values of `values` the set holds.
int32_t CountIn(const ManagedHashSet& set, const std::vector<Ref<Object>>& values) {
  int32_t count = 0;
  // Duplicates are dropped first, or the count could not be compared with the set's size. For the
  // set {1, 2} and the values {1, 1, 5} the result is 1.
  for (const auto& v : Distinct(values)) count += set.Contains(v) ? 1 : 0;
  return count;
}

// Used next to CountIn and Count() by the set relations, which must not be misled by repeated
// values in the other sequence.
int32_t DistinctCount(const std::vector<Ref<Object>>& values) {
  return static_cast<int32_t>(Distinct(values).size());
}

// Uses BindSequence for what the three collections have in common and adds the members special to
// each. Each enumerator is defined right after its collection, and the collection's factory reads
// the slot when a construction is made.
void RegisterHashSetQueueStack(TypeRegistry& registry) {
  Type* hash_set = registry.DefineGeneric(
      Decl("HashSet`1", TypeKind::kClass, "System.Core"), {"T"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        Type* enumerable = Construct(Core().IEnumerableT, {element});
        t.AddInterface(Construct(g_definitions.icollection, {element}));
        Type* self = &t;
        Type* set_enumerator = Construct(g_definitions.hash_set_enumerator, {element});
        Type* comparer = Construct(g_definitions.equality_comparer, {element});
        // The lambda drops the bool that Add returns, because filling a set from a sequence simply
        // ignores repeated values.
        BindSequence<ManagedHashSet>(t, g_definitions.hash_set_enumerator,
                                     [](ManagedHashSet& s, const Ref<Object>& v) { s.Add(v); })
            .Constructor(
                [self, set_enumerator](Ref<Object> c) {
                  return MakeRef<ManagedHashSet>(self, set_enumerator, c);
                },
                {.parameters = {comparer}})
            .Constructor(
                [self, set_enumerator](Ref<Object> values, Ref<Object> c) {
                  // The comparer must be in place before the first Add, since it decides which of
                  // the source's values count as equal.
                  auto set = MakeRef<ManagedHashSet>(self, set_enumerator, c);
                  for (const auto& v : Collect(values, "collection")) set->Add(v);
                  return set;
                },
                {.parameters = {enumerable, comparer}})
            .Method("Add", [](ManagedHashSet& s, Ref<Object> v) { return s.Add(v); },
                    {.parameters = {element}})
            .Method("Remove", [](ManagedHashSet& s, Ref<Object> v) { return s.Remove(v); },
                    {.parameters = {element}})
            .Method("UnionWith",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      // Reads other completely first, so a set can be united with itself without
                      // being changed during its own enumeration.
                      for (const auto& v : Collect(other, "other")) s.Add(v);
                    },
                    {.parameters = {enumerable}})
            .Method("ExceptWith",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      // Passing the set itself empties it, which works because its values were
                      // collected before the first removal.
                      for (const auto& v : Collect(other, "other")) s.Remove(v);
                    },
                    {.parameters = {enumerable}})
            .Method("IntersectWith",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      // Holds those values of other that the set has. For the set {1, 2, 3} and
                      // other {2, 3, 4} this is {2, 3}, and the loop further down removes 1.
                      std::vector<Ref<Object>> keep;
                      for (const auto& v : Collect(other, "other")) {
                        if (s.Contains(v)) keep.push_back(v);
                      }
                      // The set's values are gathered separately because removing from the set
                      // while enumerating it would disturb the enumeration.
                      std::vector<Ref<Object>> all;
                      ForEachValue(Ref<Object>(&s),
                                   [&](const Ref<Object>& v) { all.push_back(v); });
                      // Compares each value of the set with each kept one, so the cost grows with
                      // the product of the two sizes; this matters for large sets.
                      for (const auto& v : all) {
                        bool kept = false;
                        for (const auto& k : keep) kept = kept || Equals(k.get(), v.get());
                        if (!kept) s.Remove(v);
                      }
                    },
                    {.parameters = {enumerable}})
            .Method("SymmetricExceptWith",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      // Each distinct value of other toggles once.
                      for (const auto& v : Distinct(Collect(other, "other"))) {
                        // Remove answers false when the value was absent, and then it is added.
                        // The set {1, 2} with other {2, 3, 3} becomes {1, 3}; without Distinct the
                        // second 3 would take the first one out again.
                        if (!s.Remove(v)) s.Add(v);
                      }
                    },
                    {.parameters = {enumerable}})
            .Method("Overlaps",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      // Ends at the first shared value. An empty other gives false.
                      for (const auto& v : Collect(other, "other")) {
                        if (s.Contains(v)) return true;
                      }
                      return false;
                    },
                    {.parameters = {enumerable}})
            .Method("IsSubsetOf",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      // If the distinct values of other found in the set are as many as the set
                      // has, then none of its values is missing from other. An empty set is a
                      // subset of anything, as 0 equals 0.
                      return CountIn(s, Collect(other, "other")) == s.Count();
                    },
                    {.parameters = {enumerable}})
            .Method("IsProperSubsetOf",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      std::vector<Ref<Object>> values = Collect(other, "other");
                      // Being proper needs at least one more distinct value in other: the set {1,
                      // 2} against {1, 2, 2} has 2 > 2, which is false, and against {1, 2, 3} it
                      // has 3 > 2.
                      return CountIn(s, values) == s.Count() && DistinctCount(values) > s.Count();
                    },
                    {.parameters = {enumerable}})
            .Method("IsSupersetOf",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      // One value missing from the set settles it. An empty other gives true.
                      for (const auto& v : Collect(other, "other")) {
                        if (!s.Contains(v)) return false;
                      }
                      return true;
                    },
                    {.parameters = {enumerable}})
            .Method("IsProperSupersetOf",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      std::vector<Ref<Object>> values = Collect(other, "other");
                      for (const auto& v : values) {
                        if (!s.Contains(v)) return false;
                      }
                      // At this point other lies inside the set, so fewer distinct values mean
                      // that the set has something extra. Counting without Distinct would go wrong
                      // for {1, 1, 1} against {1, 2}.
                      return DistinctCount(values) < s.Count();
                    },
                    {.parameters = {enumerable}})
            .Method("SetEquals",
                    [](ManagedHashSet& s, Ref<Object> other) {
                      std::vector<Ref<Object>> values = Collect(other, "other");
                      for (const auto& v : values) {
                        if (!s.Contains(v)) return false;
                      }
                      // other is contained in the set here; equal counts of distinct values then
                      // leave no value of the set out. Order and repetitions in other do not
                      // matter.
                      return DistinctCount(values) == s.Count();
                    },
                    {.parameters = {enumerable}});
      });
  registry.MapNative<ManagedHashSet>(hash_set);
  // The enumerator is registered for the same assembly as its set, so that both are found under
  // System.Core.
  DefineEnumerator(registry, &g_definitions.hash_set_enumerator, "HashSet`1+Enumerator", {"T"},
                   FirstArgument, "System.Core");

  Type* queue =
      registry.DefineGeneric(Decl("Queue`1", TypeKind::kClass, "System"), {"T"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        BindSequence<ManagedQueue>(t, g_definitions.queue_enumerator,
                                   [](ManagedQueue& q, const Ref<Object>& v) { q.Enqueue(v); })
            .Constructor([self = &t, enumerator = Construct(g_definitions.queue_enumerator,
                                                            {element})](int32_t capacity) {
              // The capacity is checked and otherwise ignored. The types needed by the constructor
              // were captured when the construction was bound.
              CheckCapacity(capacity);
              return MakeRef<ManagedQueue>(self, enumerator);
            })
            .Method("Enqueue", [](ManagedQueue& q, Ref<Object> v) { q.Enqueue(v); },
                    {.parameters = {element}})
            .Method("Dequeue", &ManagedQueue::Dequeue, {.parameters = {}, .result = element})
            .Method("Peek", &ManagedQueue::Peek, {.parameters = {}, .result = element});
      });
  registry.MapNative<ManagedQueue>(queue);
  // Fills the slot that BindSequence and the capacity constructor read from the Queue factory.
  DefineEnumerator(registry, &g_definitions.queue_enumerator, "Queue`1+Enumerator", {"T"},
                   FirstArgument, "System");

  Type* stack =
      registry.DefineGeneric(Decl("Stack`1", TypeKind::kClass, "System"), {"T"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        BindSequence<ManagedStack>(t, g_definitions.stack_enumerator,
                                   [](ManagedStack& s, const Ref<Object>& v) { s.Push(v); })
            .Constructor([self = &t, enumerator = Construct(g_definitions.stack_enumerator,
                                                            {element})](int32_t capacity) {
              // As for the queue, a negative capacity is refused and any other value gives an
              // ordinary empty stack.
              CheckCapacity(capacity);
              return MakeRef<ManagedStack>(self, enumerator);
            })
            .Method("Push", [](ManagedStack& s, Ref<Object> v) { s.Push(v); },
                    {.parameters = {element}})
            .Method("Pop", &ManagedStack::Pop, {.parameters = {}, .result = element})
            .Method("Peek", &ManagedStack::Peek, {.parameters = {}, .result = element});
      });
  registry.MapNative<ManagedStack>(stack);
  // Has to run before the first Stack construction is made, because that construction builds its
  // enumerator type from this slot.
  DefineEnumerator(registry, &g_definitions.stack_enumerator, "Stack`1+Enumerator", {"T"},
                   FirstArgument, "System");
}

// The list's factory constructs the node type and the node's factory constructs the list type, so
// both definitions and the enumerator must be stored before either is constructed.
void RegisterLinkedList(TypeRegistry& registry) {
  Type* definition =
      registry.DefineGeneric(Decl("LinkedList`1", TypeKind::kClass, "System"), {"T"}, [](Type& t) {
        Type* self = &t;
        Type* element = t.GenericArguments()[0];
        Type* node = Construct(g_definitions.linked_list_node, {element});
        Type* enumerator = Construct(g_definitions.linked_list_enumerator, {element});
        Type* enumerable = Construct(Core().IEnumerableT, {element});
        t.AddInterface(enumerable);
        // The node type goes into the list because the list itself creates nodes for the values
        // added to it, and those nodes must report the right construction.
        auto make = [self, enumerator, node] {
          return MakeRef<ManagedLinkedList>(self, enumerator, node);
        };
        ClassBinder<ManagedLinkedList>(self)
            .Constructor(make)
            .Constructor(
                [make](Ref<Object> collection) {
                  Ref<ManagedLinkedList> list = make();
                  // Appends one by one, which keeps the order of the source.
                  for (const auto& v : Collect(collection, "collection")) list->AddLast(v);
                  return list;
                },
                {.parameters = {enumerable}})
            .Property("Count", &ManagedLinkedList::Count)
            .Property("First", &ManagedLinkedList::First, {.parameters = {}, .result = node})
            .Property("Last", &ManagedLinkedList::Last, {.parameters = {}, .result = node})
            .Method("AddFirst", [](ManagedLinkedList& l, Ref<Object> v) { return l.AddFirst(v); },
                    {.parameters = {element}, .result = node})
            .Method("AddLast", [](ManagedLinkedList& l, Ref<Object> v) { return l.AddLast(v); },
                    {.parameters = {element}, .result = node})
            .Method("AddBefore",
                    [](ManagedLinkedList& l, Ref<LinkedListNode> n, Ref<Object> v) {
                      // The node goes first and the value second, and the new node is returned.
                      // Whether the node fits this list is left to the list to judge.
                      return l.AddBefore(n, v);
                    },
                    {.parameters = {node, element}, .result = node})
            .Method("AddAfter",
                    [](ManagedLinkedList& l, Ref<LinkedListNode> n, Ref<Object> v) {
                      return l.AddAfter(n, v);
                    },
                    {.parameters = {node, element}, .result = node})
            .Method("Remove", [](ManagedLinkedList& l, Ref<Object> v) { return l.Remove(v); },
                    {.parameters = {element}})
            .Method("Remove", [](ManagedLinkedList& l, Ref<LinkedListNode> n) { l.RemoveNode(n); },
                    {.parameters = {node}})
            .Method("RemoveFirst", &ManagedLinkedList::RemoveFirst)
            .Method("RemoveLast", &ManagedLinkedList::RemoveLast)
            .Method("Find", [](const ManagedLinkedList& l, Ref<Object> v) { return l.Find(v); },
                    {.parameters = {element}, .result = node})
            .Method("Contains",
                    [](const ManagedLinkedList& l, Ref<Object> v) { return l.Contains(v); },
                    {.parameters = {element}})
            .Method("Clear", &ManagedLinkedList::Clear)
            .Method("GetEnumerator", &ManagedLinkedList::GetEnumerator,
                    {.parameters = {}, .result = enumerator});
      });
  registry.MapNative<ManagedLinkedList>(definition);
  g_definitions.linked_list_node = registry.DefineGeneric(
      Decl("LinkedListNode`1", TypeKind::kClass, "System"), {"T"}, [](Type& t) {
        Type* self = &t;
        Type* element = t.GenericArguments()[0];
        // Types the List property. The slot is filled by the last statement of this function,
        // after this factory has been handed over but before it runs.
        Type* list = Construct(g_definitions.linked_list_definition, {element});
        // A node made by the module starts with just its type and value and is given no list.
        ClassBinder<LinkedListNode>(self)
            .Constructor([self](Ref<Object> value) { return MakeRef<LinkedListNode>(self, value); },
                         {.parameters = {element}})
            .Property("Value", &LinkedListNode::Value,
                      [](LinkedListNode& n, Ref<Object> v) { n.SetValue(v); },
                      {.parameters = {}, .result = element})
            .Property("Next", &LinkedListNode::Next, {.parameters = {}, .result = self})
            .Property("Previous", &LinkedListNode::Previous, {.parameters = {}, .result = self})
            .Property("List", [](const LinkedListNode& n) { return Ref<Object>(n.List()); },
                      {.parameters = {}, .result = list});
      });
  registry.MapNative<LinkedListNode>(g_definitions.linked_list_node);
  DefineEnumerator(registry, &g_definitions.linked_list_enumerator, "LinkedList`1+Enumerator",
                   {"T"}, FirstArgument, "System");
  // The last slot to be filled for the linked list; from here on list and node can be constructed.
  g_definitions.linked_list_definition = definition;
}

// Comparer<T>.Default and EqualityComparer<T>.Default: the default order and equality as
// objects, for the module to hand on; and StringComparer's comparers of text.
class DefaultComparer final : public Object {
 public:
  explicit DefaultComparer(Type* type) : type_(type) {}
  Type* GetType() const override { return type_; }

 private:
  // Comparer`1 and EqualityComparer`1 share this native class, so the object has to remember which
  // construction it stands for. The pointer is not owned.
  Type* type_;
};

// System.Collections.Comparer.Default: the untyped default order as an object.
class UntypedComparerObject final : public Object {
 public:
  explicit UntypedComparerObject(Type* type) : type_(type) {}
  Type* GetType() const override { return type_; }

 private:
  // Given at creation and reported by GetType; the comparer has no other state, so separate
  // instances behave alike.
  Type* type_;
};

// The ordinal kinds compare UTF-16 code units and the invariant kinds use CompareInvariant. There
// is no kind for the current culture, because its properties are registered with the invariant
// ones.
enum class TextComparison { kOrdinal, kOrdinalIgnoreCase, kInvariant, kInvariantIgnoreCase };

// Compares text in the way chosen at creation. Compare, Same and Hash belong together: texts that
// Same calls equal must get the same hash, or a dictionary using this comparer would miss its
// keys. A change to one therefore has to be matched in the others.
class StringComparer final : public Object {
 public:
  StringComparer(Type* type, TextComparison comparison) : type_(type), comparison_(comparison) {}
  Type* GetType() const override { return type_; }

  // Callers may depend on just the sign of the result; the ordinal kinds return a difference, not
  // -1 or 1.
  int32_t Compare(const Ref<String>& a, const Ref<String>& b) const {
    // Null goes before any text and equals null. After this line both references can be used.
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    switch (comparison_) {
      case TextComparison::kOrdinal:
      case TextComparison::kOrdinalIgnoreCase: {
        // The difference of the first code units that differ, else of the lengths.
        std::u16string x(a->View()), y(b->View());
        if (comparison_ == TextComparison::kOrdinalIgnoreCase) {
          // Both sides are raised to upper case before comparing, which affects the order too: "a"
          // against "B" gives 65 - 66 = -1, while the plain ordinal comparison gives 97 - 66 = 31.
          x = ToUpperInvariant(x);
          y = ToUpperInvariant(y);
        }
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
          // The units are unsigned 16-bit values; converting them first makes the difference a
          // proper signed number in the int32 range.
          if (x[i] != y[i]) return static_cast<int32_t>(x[i]) - static_cast<int32_t>(y[i]);
        }
        // Reached when one text begins with the other, so the shorter goes first: "ab" against
        // "abc" gives -1. Equal texts give 0.
        return static_cast<int32_t>(x.size()) - static_cast<int32_t>(y.size());
      }
      case TextComparison::kInvariant:
        return CompareInvariant(a->View(), b->View(), false);
      default:
        // The remaining kind is kInvariantIgnoreCase. A new enum value would silently land here
        // too, so it needs a case of its own.
        return CompareInvariant(a->View(), b->View(), true);
    }
  }
  bool Same(const Ref<String>& a, const Ref<String>& b) const {
    if (!a || !b) return !a && !b;
    // A shortcut for the exact kind, which needs no order; the other kinds derive equality from
    // Compare, so the two cannot disagree.
    if (comparison_ == TextComparison::kOrdinal) return a->View() == b->View();
    return Compare(a, b) == 0;
  }
  int32_t Hash(const Ref<String>& s) const {
    // Null is refused here although Same accepts it, and EqualityComparer`1 below answers 0 for
    // it.
    if (!s) ThrowNullArgument("obj");
    if (comparison_ == TextComparison::kOrdinal || comparison_ == TextComparison::kInvariant) {
      return s->GetHashCode();
    }
    // Uses the same upper-casing as the ordinal comparison without case, so "Key" and "KEY" get
    // one hash. Hashing the text as it stands would separate keys that compare as equal.
    return String::FromUtf16(ToUpperInvariant(s->View()))->GetHashCode();
  }

 private:
  Type* type_;
  // Fixed for the object's life, so a collection that has stored hashes from this comparer can
  // rely on them.
  TextComparison comparison_;
};

// Must run after the three comparer interfaces are stored: Comparer and StringComparer are not
// generic and use those definitions immediately, not in a factory.
void RegisterDefaultComparers(TypeRegistry& registry) {
  registry.DefineGeneric(Decl("EqualityComparer`1"), {"T"}, [](Type& t) {
    Type* self = &t;
    Type* element = t.GenericArguments()[0];
    t.AddInterface(Construct(g_definitions.equality_comparer, {element}));
    // Default passes on the construction it was read from, so the object reports the right type
    // argument. Equals and GetHashCode work for null as well, the latter with 0.
    ClassBinder<DefaultComparer>(self)
        .StaticProperty("Default", [self] { return MakeRef<DefaultComparer>(self); },
                        {.parameters = {}, .result = self})
        .Method(
            "Equals",
            [](DefaultComparer&, Ref<Object> a, Ref<Object> b) { return Equals(a.get(), b.get()); },
            {.parameters = {element, element}})
        .Method("GetHashCode",
                [](DefaultComparer&, Ref<Object> v) { return v ? v->GetHashCode() : 0; },
                {.parameters = {element}});
  });
  registry.DefineGeneric(Decl("Comparer`1"), {"T"}, [](Type& t) {
    Type* self = &t;
    Type* element = t.GenericArguments()[0];
    t.AddInterface(Construct(g_definitions.icomparer, {element}));
    // Ordering by CompareValues is also what InterfaceComparer uses for a null comparer, so
    // passing Default and passing nothing sort the same way.
    ClassBinder<DefaultComparer>(self)
        .StaticProperty("Default", [self] { return MakeRef<DefaultComparer>(self); },
                        {.parameters = {}, .result = self})
        .Method("Compare",
                [](DefaultComparer&, Ref<Object> a, Ref<Object> b) { return CompareValues(a, b); },
                {.parameters = {element, element}});
  });
  Type* untyped = registry.Define(
      {.full_name = "System.Collections.Comparer", .interfaces = {g_definitions.untyped_comparer}});
  registry.MapNative<UntypedComparerObject>(untyped);
  // Default and DefaultInvariant give objects of the same kind; Compare goes to CompareUntyped,
  // the order a non-generic sort uses without a comparer.
  ClassBinder<UntypedComparerObject>(untyped)
      .StaticReadOnlyField("Default", [untyped] { return MakeRef<UntypedComparerObject>(untyped); })
      .StaticReadOnlyField("DefaultInvariant",
                           [untyped] { return MakeRef<UntypedComparerObject>(untyped); })
      .Method("Compare", [](UntypedComparerObject&, Ref<Object> a, Ref<Object> b) {
        return CompareUntyped(a, b);
      });
  // The interfaces of StringComparer are constructed over String here and now, which is why
  // IComparer`1 and IEqualityComparer`1 have to be defined already.
  Type* string = Core().String;
  Type* type =
      registry.Define({.full_name = "System.StringComparer",
                       .interfaces = {Construct(g_definitions.icomparer, {string}),
                                      Construct(g_definitions.equality_comparer, {string})},
                       .is_abstract = true});
  registry.MapNative<StringComparer>(type);
  // Makes a getter for one kind of comparison: the outer call fixes the kind, and the returned
  // lambda creates the comparer when the property is read.
  auto comparer = [type](TextComparison c) {
    return [type, c] { return MakeRef<StringComparer>(type, c); };
  };
  // The CurrentCulture properties use the invariant kinds, so results do not depend on the
  // machine's settings.
  ClassBinder<StringComparer>(type)
      .StaticProperty("Ordinal", comparer(TextComparison::kOrdinal))
      .StaticProperty("OrdinalIgnoreCase", comparer(TextComparison::kOrdinalIgnoreCase))
      .StaticProperty("InvariantCulture", comparer(TextComparison::kInvariant))
      .StaticProperty("InvariantCultureIgnoreCase", comparer(TextComparison::kInvariantIgnoreCase))
      .StaticProperty("CurrentCulture", comparer(TextComparison::kInvariant))
      .StaticProperty("CurrentCultureIgnoreCase", comparer(TextComparison::kInvariantIgnoreCase))
      .Method("Compare", &StringComparer::Compare)
      .Method("Equals", &StringComparer::Same)
      .Method("GetHashCode", &StringComparer::Hash);
}

// IReadOnlyCollection`1, IReadOnlyList`1 and the non-generic ICollection and IList; returns
// IReadOnlyList`1.
Type* RegisterReadOnlyAndUntypedLists(TypeRegistry& registry) {
  // Kept in a local variable and captured by the next factory, since nothing outside this function
  // needs it and it has no slot in g_definitions.
  Type* read_only_collection = registry.DefineGeneric(
      Decl("IReadOnlyCollection`1", TypeKind::kInterface), {"T"}, [](Type& t) {
        t.AddInterface(Construct(Core().IEnumerableT, {t.GenericArguments()[0]}));
        AddForwardingProperty(t, "Count", Core().Int32);
      });
  Type* read_only_list = registry.DefineGeneric(
      Decl("IReadOnlyList`1", TypeKind::kInterface), {"T"}, [read_only_collection](Type& t) {
        Type* element = t.GenericArguments()[0];
        t.AddInterface(Construct(read_only_collection, {element}));
        // Without the writable flag no set_Item is made, which is the difference from the Item of
        // IList`1.
        AddForwardingProperty(t, "Item", element, {Core().Int32});
      });
  Type::Decl collection_decl{.full_name = "System.Collections.ICollection",
                             .kind = TypeKind::kInterface,
                             .interfaces = {Core().IEnumerable}};
  Type* collection = registry.Define(std::move(collection_decl));
  // These interfaces are not generic, so their members are added directly and not in a factory.
  AddForwardingProperty(*collection, "Count", Core().Int32);
  Type::Decl list_decl{.full_name = "System.Collections.IList",
                       .kind = TypeKind::kInterface,
                       .interfaces = {collection}};
  Type* list = registry.Define(std::move(list_decl));
  Type* object = Core().Object;
  // Values are typed as Object here, while a List of Int32 has members typed by Int32. The
  // forwarder's second search, by name and number of parameters, is what connects the two.
  AddForwardingProperty(*list, "Item", object, {Core().Int32}, true);
  AddForwardingMethod(*list, "Add", {object}, Core().Int32);
  AddForwardingMethod(*list, "Clear", {});
  AddForwardingMethod(*list, "Contains", {object}, Core().Boolean);
  AddForwardingMethod(*list, "IndexOf", {object}, Core().Int32);
  AddForwardingMethod(*list, "Insert", {Core().Int32, object});
  // Declared without a result, so the bool that a list's own Remove returns is dropped by the
  // forwarder.
  AddForwardingMethod(*list, "Remove", {object});
  AddForwardingMethod(*list, "RemoveAt", {Core().Int32});
  // The untyped IList is not returned; the caller gets it from the registry by its name.
  return read_only_list;
}

}  // namespace

// The order matters where a step uses a definition at once: the comparer interfaces come before
// the default comparers and the array sorts. Factories read the slots later, so between the
// collections the order is freer, but no construction of them may be made before the slots it
// needs are filled.
void RegisterCollections(TypeRegistry& registry) {
  // These four delegate types are expected in the registry already. They type the predicate, sort,
  // conversion and ForEach parameters.
  g_definitions.predicate = registry.Find("System.Predicate`1");
  g_definitions.comparison = registry.Find("System.Comparison`1");
  g_definitions.converter = registry.Find("System.Converter`2");
  g_definitions.action1 = registry.Find("System.Action`1");
  g_definitions.icomparer =
      registry.DefineGeneric(Decl("IComparer`1", TypeKind::kInterface), {"T"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        // Implementations are found through the forwarder by name and exact types, so Compare must
        // take two parameters of this element type.
        AddForwardingMethod(t, "Compare", {element, element}, Core().Int32);
      });
  g_definitions.equality_comparer =
      registry.DefineGeneric(Decl("IEqualityComparer`1", TypeKind::kInterface), {"T"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        AddForwardingMethod(t, "Equals", {element, element}, Core().Boolean);
        AddForwardingMethod(t, "GetHashCode", {element}, Core().Int32);
      });
  // Not generic, so its Compare can be added straight after the definition, with Object for both
  // values.
  g_definitions.untyped_comparer =
      registry.Define({.full_name = "System.Collections.IComparer", .kind = TypeKind::kInterface});
  AddForwardingMethod(*g_definitions.untyped_comparer, "Compare", {Core().Object, Core().Object},
                      Core().Int32);
  RegisterDefaultComparers(registry);
  // The factory for IList`1 and those of the dictionary, its views and the hash set build on this
  // definition, and KnowsCount uses it to recognise sources with a known count.
  g_definitions.icollection =
      registry.DefineGeneric(Decl("ICollection`1", TypeKind::kInterface), {"T"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        t.AddInterface(Construct(Core().IEnumerableT, {element}));
        AddForwardingProperty(t, "Count", Core().Int32);
        AddForwardingMethod(t, "Add", {element});
        AddForwardingMethod(t, "Clear", {});
        AddForwardingMethod(t, "Contains", {element}, Core().Boolean);
        AddForwardingMethod(t, "Remove", {element}, Core().Boolean);
      });
  g_definitions.ilist =
      registry.DefineGeneric(Decl("IList`1", TypeKind::kInterface), {"T"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        t.AddInterface(Construct(g_definitions.icollection, {element}));
        // The final true adds a setter. IList`1 inherits Count, Add, Clear, Contains and Remove
        // from ICollection`1, so just the members that work by position are listed here.
        AddForwardingProperty(t, "Item", element, {Core().Int32}, true);
        AddForwardingMethod(t, "IndexOf", {element}, Core().Int32);
        AddForwardingMethod(t, "Insert", {Core().Int32, element});
        AddForwardingMethod(t, "RemoveAt", {Core().Int32});
      });
  g_definitions.read_only_list = RegisterReadOnlyAndUntypedLists(registry);
  // Valid only after the call above, which is the one that defines this interface.
  g_definitions.untyped_list = registry.Find("System.Collections.IList");
  RegisterKeyValuePair(registry);
  // Needs untyped_comparer right away; the predicate, converter, comparison and icomparer slots
  // are read when a generic array method is made for its arguments.
  RegisterArraySort(registry);
  RegisterList(registry);
  RegisterDictionary(registry);
  RegisterHashSetQueueStack(registry);
  RegisterLinkedList(registry);
}

}  // namespace rt
