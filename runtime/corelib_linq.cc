// System.Linq.Enumerable over any managed sequence (arrays, native collections, the module's own
// enumerables and iterators). Operators that return sequences are deferred as on the platform:
// they check their arguments when called, take the source's enumerator on the first MoveNext
// and run the module's delegates one element at a time; ordering, grouping and reversing read
// the whole source at that first step. Each enumeration disposes the source enumerators it
// opened when it is disposed, so the finally blocks of the module's iterators run as foreach
// runs them.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/core_library.h"
#include "runtime/corelib_collections.h"
#include "runtime/corelib_hash_table.h"
#include "runtime/corelib_sort.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/interfaces.h"
#include "runtime/type_registry.h"

namespace rt {
namespace {

// These four texts are thrown through Empty. kNoElements is its default, used for an empty source;
// the element picks choose among all four by whether a predicate was given and whether nothing or
// a second element was found.
constexpr char kNoElements[] = "Sequence contains no elements";
constexpr char kNoMatch[] = "Sequence contains no matching element";
constexpr char kMoreThanOne[] = "Sequence contains more than one element";
constexpr char kMoreThanOneMatch[] = "Sequence contains more than one matching element";

// The type definitions this code shares. RegisterLinq and RegisterSequenceTypes fill them in, and
// the binding lambdas read them later, when a generic method or type is closed over real
// arguments. A member therefore has to be set before anything that reads it can run.
struct Definitions {
  Type* iterator;
  Type* iterator_enumerator;
  Type* ordered_interface;
  Type* ordered;
  Type* grouping_interface;
  Type* grouping;
  Type* list;
  Type* dictionary;
  Type* icomparer;
  Type* iequality_comparer;
  Type* func[4];  // Func`2 .. Func`5
};
Definitions g;

// Gives IEnumerable`1 closed over element. The bound bodies take a plain Ref<Object>, so their
// declared parameter and result types are built with this and with Func.
Type* Sequence(Type* element) { return Core().IEnumerableT->MakeGenericType({element}); }
// Closes the delegate definition that fits the number of arguments, the last one being the
// delegate's result type. Func({element, Boolean}) has two arguments, so it takes g.func[0], which
// is Func`2. Fewer than two or more than five arguments would index outside the array.
Type* Func(std::initializer_list<Type*> arguments) {
  return g.func[arguments.size() - 2]->MakeGenericType(arguments);
}

// Throws with the parameter name in the message. Because it is marked noreturn, the checks below
// need no code after the call, and callers may use the reference from then on.
[[noreturn]] void NullArgument(const char* name) {
  Throw(ExceptionKind::kArgumentNull,
        std::string("Value cannot be null.\nParameter name: ") + name);
}
// Called in the operator body, before a deferred sequence is built, so a null source is reported
// at the call and not at the first MoveNext. Operators with two sources pass "first" or "second"
// as the name.
void CheckSource(const Ref<Object>& source, const char* name = "source") {
  if (!source) NullArgument(name);
}
void CheckDelegate(const Ref<Delegate>& f, const char* name) {
  if (!f) NullArgument(name);
}
[[noreturn]] void Empty(const char* text = kNoElements) {
  Throw(ExceptionKind::kInvalidOperation, text);
}

// Runs a delegate on one element. The argument goes through CopyValue first, so the delegate is
// handed its result and not the reference the query itself holds in a buffer or is about to yield.
Ref<Object> Call(const Ref<Delegate>& f, const Ref<Object>& a) {
  Ref<Object> args[] = {CopyValue(a)};
  return f->Invoke(args);
}
Ref<Object> Call(const Ref<Delegate>& f, const Ref<Object>& a, const Ref<Object>& b) {
  Ref<Object> args[] = {CopyValue(a), CopyValue(b)};
  return f->Invoke(args);
}
// Runs a predicate. Its declared type is a Func ending in Boolean, which is what lets the result
// be unboxed as bool here.
bool Test(const Ref<Delegate>& f, const Ref<Object>& a) { return Unbox<bool>(Call(f, a)); }

// Each step of a query over a query runs on the native stack inside the step of the one it reads,
// so the depth of queries over queries is bounded (a module can nest them in a loop).
constexpr int kMaxNesting = 1000;
// Counts the cursor steps now active on this thread, not the cursors that exist. A long but flat
// query returns to zero between steps, while queries over queries add one for each layer that is
// waiting on the one below it.
thread_local int g_nesting = 0;

// Holds one level of nesting for as long as it lives. With g_nesting at 999 a new guard is still
// accepted and makes it 1000; the next one inside it throws.
class NestingGuard {
 public:
  NestingGuard() {
    // The test comes before the increment. If the constructor throws, the destructor does not run,
    // so a refused step must leave the count as it found it.
    if (g_nesting >= kMaxNesting) {
      Throw(ExceptionKind::kInvalidOperation, "The query nests too deeply.");
    }
    ++g_nesting;
  }
  // Runs when an exception unwinds the step as well, so a failing delegate does not leave the
  // count raised for later queries on the same thread.
  ~NestingGuard() { --g_nesting; }
  // A copy would lower the count twice for a single increment, so copying is ruled out.
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// Walks one managed sequence an element at a time; the source's enumerator is taken at the first
// step and disposed once.
class Cursor {
 public:
  explicit Cursor(Ref<Object> source) : source_(std::move(source)) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Steps to the next element and writes it to value, or returns false at the end. On false
  // nothing is written, so the caller's variable keeps the earlier element. Reaching the end
  // disposes the enumerator at once, and further calls return false without touching the source
  // again.
  bool Next(Ref<Object>* value) {
    if (done_) return false;
    // Taken before Open, so that fetching the enumerator, which may run the module's code, counts
    // towards the depth too. It stays held through the whole step, including the disposal at the
    // end.
    NestingGuard guard;
    if (!opened_) Open();
    bool more;
    // An array is indexed directly and has no enumerator, so there is nothing to dispose for it.
    // Otherwise a native enumerator is called through its C++ interface, and the last branch
    // reaches an enumerator of the module's own through the methods found by Open.
    if (array_) {
      more = index_ < array_->Length();
      if (more) *value = array_->GetValue(index_++);
    } else if (mixin_) {
      more = mixin_->MoveNext();
      if (more) *value = mixin_->Current();
    } else {
      // MoveNext must run before get_Current, and get_Current is read just for a step that
      // succeeded, as the enumerator contract asks.
      more = Unbox<bool>(move_->Invoke(enumerator_, {}));
      if (more) *value = current_->Invoke(enumerator_, {});
    }
    if (!more) Dispose();
    return more;
  }

  // Ends the walk and may be called at any time and more than once: before the first step, after
  // the end, or from both a consumer and an error path. Every later Next returns false.
  void Dispose() {
    if (done_) return;
    // Set before the module's Dispose runs, so a call that comes back into this cursor, or a
    // repeated one, returns at once and the enumerator is disposed a single time.
    done_ = true;
    // Moved into a local so the cursor has let go of the enumerator before foreign code runs. The
    // local keeps it alive until that call is over. mixin_ points into the same object, and done_
    // keeps Next from using it afterwards.
    Ref<Object> enumerator = std::move(enumerator_);
    if (IDisposable* d = AsDisposable(enumerator.get())) d->Dispose();
  }

 private:
  // Finds how to walk the source, in order of preference: an array by index, a native enumerable
  // through IEnumerable, then whatever type has a GetEnumerator method without parameters. It runs
  // from the first Next, so building or abandoning a query does not touch the source.
  void Open() {
    opened_ = true;
    if (auto* array = dynamic_cast<Array*>(source_.get())) {
      array_ = Ref<Array>(array);
      return;
    }
    if (IEnumerable* enumerable = AsEnumerable(source_.get())) {
      enumerator_ = enumerable->GetEnumerator();
    } else if (MethodInfo* get = source_->GetType()->GetMethod("GetEnumerator", {})) {
      enumerator_ = get->Invoke(source_, {});
    } else {
      ThrowInvalidCast(source_->GetType(), Core().IEnumerable);
    }
    if (!enumerator_) ThrowNullReference();
    // Null here means the enumerator is not a native one. Its two methods are then looked up once
    // and kept, so that the steps that follow do not repeat the search by name.
    mixin_ = AsEnumerator(enumerator_.get());
    if (!mixin_) {
      move_ = enumerator_->GetType()->GetMethod("MoveNext", {});
      current_ = enumerator_->GetType()->GetMethod("get_Current", {});
      if (!move_ || !current_) ThrowInvalidCast(enumerator_->GetType(), Core().IEnumerator);
    }
  }

  // Holding the source keeps it alive for the walk. At most one of array_ and enumerator_ is set
  // by Open; index_ belongs to the array path, and move_ and current_ to the reflected path.
  Ref<Object> source_;
  Ref<Array> array_;
  int32_t index_ = 0;
  Ref<Object> enumerator_;
  // A borrowed pointer into the object that enumerator_ holds. It is valid only while that
  // reference is in place.
  IEnumerator* mixin_ = nullptr;
  MethodInfo* move_ = nullptr;
  MethodInfo* current_ = nullptr;
  bool opened_ = false;
  bool done_ = false;
};

using CursorRef = std::shared_ptr<Cursor>;

// Every element of a sequence, read now.
std::vector<Ref<Object>> ReadAll(const Ref<Object>& source) {
  // The cursor has no destructor that disposes, so the error path has to do it by hand: without
  // it, a source that throws halfway would never have its enumerator disposed. On the normal path
  // the last Next has already disposed it.
  Cursor cursor(source);
  std::vector<Ref<Object>> values;
  Ref<Object> v;
  try {
    while (cursor.Next(&v)) values.push_back(v);
  } catch (...) {
    cursor.Dispose();
    throw;
  }
  return values;
}

// Calls fn for each element until it returns false; the enumerator is disposed either way.
template <typename Fn>
void Each(const Ref<Object>& source, Fn fn) {
  // Used by the operators that give an answer at once. fn may stop the walk early by returning
  // false, as First does after one match, and then the rest of the source is never asked for.
  Cursor cursor(source);
  Ref<Object> v;
  try {
    while (cursor.Next(&v)) {
      if (!fn(v)) break;
    }
  } catch (...) {
    // An exception from the source or from fn must not skip the disposal, or the finally blocks of
    // a module iterator would be left out. The exception then goes on unchanged.
    cursor.Dispose();
    throw;
  }
  // Needed for the early break. After a walk to the end, Next has already disposed the cursor and
  // this call does nothing.
  cursor.Dispose();
}

// One enumeration of a deferred sequence: its next element, and the cursors it opened.
struct Steps {
  // Writes the next element and returns true, or returns false at the end. It holds the
  // enumeration's state in shared pointers, since std::function copies what it captures and the
  // copies must work on one state.
  std::function<bool(Ref<Object>*)> next;
  // The cursors that exist from the start. next captures the same shared pointers, so disposing
  // them here also stops the walk that next performs.
  std::vector<CursorRef> cursors;
  // For state that cannot be listed in cursors when the Steps are built, such as the inner cursor
  // of SelectMany, which is replaced for each outer element. It may be empty.
  std::function<void()> on_dispose = {};
};
using Producer = std::function<Steps()>;

// The enumerator object the module sees. MoveNext drives the Steps, which in turn pull from
// Cursors over the source. current_ starts as the element type's default and goes back to it at
// the end, so Current has a value outside the elements as well.
class LazyEnumerator final : public Object, public IEnumerator, public IDisposable {
 public:
  LazyEnumerator(Type* type, Type* element, Steps steps)
      : type_(type), element_(element), steps_(std::move(steps)), current_(DefaultValue(element)) {}
  Type* GetType() const override { return type_; }
  bool MoveNext() override {
    if (done_) return false;
    // next writes straight into current_. Some steps also write elements they then reject, as Skip
    // and TakeWhile do; such a value is not left visible, because a false result leads to the
    // reset below.
    if (steps_.next(&current_)) return true;
    done_ = true;
    current_ = DefaultValue(element_);
    return false;
  }
  // A copy is given out, so reading Current does not hand the module the reference kept here,
  // which Repeat, for one, shares between all its elements.
  Ref<Object> Current() override { return CopyValue(current_); }
  // Safe to call again, because the cursors ignore a second Dispose. Setting done_ makes a later
  // MoveNext return false without running the steps.
  void Dispose() override {
    done_ = true;
    for (const CursorRef& c : steps_.cursors) c->Dispose();
    if (steps_.on_dispose) steps_.on_dispose();
  }
  void VisitReferences(const std::function<void(Object*)>& visit) const override {
    visit(current_.get());
  }

 private:
  Type* type_;
  Type* element_;
  Steps steps_;
  Ref<Object> current_;
  bool done_ = false;
};

// A deferred sequence: each GetEnumerator starts a fresh enumeration from the producer.
class LazySequence : public Object, public IEnumerable {
 public:
  LazySequence(Type* type, Type* element, Producer producer)
      : type_(type), element_(element), producer_(std::move(producer)) {}
  Type* GetType() const override { return type_; }
  Type* Element() const { return element_; }
  // The producer is called here and builds new cursors, counters and flags, so two enumerations of
  // one query do not share progress. The source itself is still untouched: a Cursor opens at its
  // first Next.
  Ref<Object> GetEnumerator() override {
    return MakeRef<LazyEnumerator>(g.iterator_enumerator->MakeGenericType({element_}), element_,
                                   producer_());
  }

 private:
  Type* type_;
  Type* element_;
  Producer producer_;
};

// Wraps a producer in the iterator type closed over element. Operators call it after checking
// their arguments, so what is left inside the producer is the deferred part.
Ref<Object> Lazy(Type* element, Producer producer) {
  return MakeRef<LazySequence>(g.iterator->MakeGenericType({element}), element,
                               std::move(producer));
}

// The steps of walking one source through `step`, which sees each element and says whether to
// yield (with the value to yield) or stop.
Producer Through(Ref<Object> source,
                 std::function<std::function<bool(Cursor&, Ref<Object>*)>()> make_step) {
  // make_step is a factory and not the step itself. It runs once for each enumeration, so state
  // made inside it, such as the remaining count of Take or the seen set of Distinct, starts
  // afresh. If the step were shared, a second foreach over Take(2) would find its count used up.
  return [source, make_step] {
    auto cursor = std::make_shared<Cursor>(source);
    auto step = make_step();
    // The cursor goes into the cursors list as well as into the closure, which is how disposing
    // the enumerator part way reaches the source.
    return Steps{[cursor, step](Ref<Object>* out) { return step(*cursor, out); }, {cursor}};
  };
}

// Serves operators that need the whole source before the first element. read runs inside the first
// step of each enumeration, not when the operator is called, so changes made to the source in
// between are seen. Here read has to dispose what it opens, since no cursor is listed in the
// Steps.
Producer FromValues(std::function<std::vector<Ref<Object>>()> read) {
  return [read] {
    auto values = std::make_shared<std::vector<Ref<Object>>>();
    auto index = std::make_shared<size_t>(0);
    auto loaded = std::make_shared<bool>(false);
    return Steps{[read, values, index, loaded](Ref<Object>* out) {
                   // A separate flag, because an empty result looks the same as one not yet read.
                   // It is set only after read has returned.
                   if (!*loaded) {
                     *values = read();
                     *loaded = true;
                   }
                   // The index moves on after each yield, so values [a, b] give a with index 1, b
                   // with index 2, and then false.
                   if (*index >= values->size()) return false;
                   *out = (*values)[(*index)++];
                   return true;
                 },
                 {}};
  };
}

using Comparer = std::function<int32_t(const Ref<Object>&, const Ref<Object>&)>;

// Turns an optional comparer object into a function. The method lookup happens now, while OrderBy
// or ThenBy is being called, so an object without Compare is rejected there and not in the middle
// of a sort. The returned function holds the comparer and so keeps it alive.
Comparer ComparerOf(const Ref<Object>& comparer) {
  if (!comparer) return CompareValues;
  MethodInfo* compare = comparer->GetType()->FindMethod("Compare");
  if (!compare) ThrowInvalidCast(comparer->GetType(), g.icomparer);
  return [comparer, compare](const Ref<Object>& a, const Ref<Object>& b) {
    Ref<Object> args[] = {a, b};
    return Unbox<int32_t>(compare->Invoke(comparer, args));
  };
}

// ---- ordering ----

struct SortKey {
  // Computes the key of one element. It is called once per element and level before the sort, not
  // again in each comparison.
  Ref<Delegate> selector;
  Comparer compare;
  // Applied to the sign of the comparison by the sort, so compare itself stays in ascending terms.
  bool descending;
};

// OrderBy's result: the source and its keys, most significant first; sorted when enumerated.
class OrderedSequence final : public LazySequence {
 public:
  // source and keys are taken by value and copied into the base's producer. They are not moved,
  // because the base is built before the members, which still need them. The members are there for
  // ThenBy.
  OrderedSequence(Type* type, Type* element, Ref<Object> source, std::vector<SortKey> keys)
      : LazySequence(type, element, Sorted(source, keys)), source_(source), keys_(keys) {}
  const Ref<Object>& Source() const { return source_; }
  const std::vector<SortKey>& Keys() const { return keys_; }

 private:
  // Sorts positions instead of elements, so the keys computed for an element can be found by its
  // index and the selectors need not run again. It is static because it is called before the
  // object exists.
  static Producer Sorted(Ref<Object> source, std::vector<SortKey> keys) {
    return FromValues([source, keys] {
      std::vector<Ref<Object>> values = ReadAll(source);
      // Every key of a level is computed before the next level's, as the platform does.
      std::vector<std::vector<Ref<Object>>> computed(keys.size());
      // For values [x, y] and two levels the calls are key1(x), key1(y), key2(x), key2(y). The
      // second level's selector runs for all elements even when the first level has no ties.
      for (size_t k = 0; k < keys.size(); ++k) {
        for (const Ref<Object>& v : values) computed[k].push_back(Call(keys[k].selector, v));
      }
      // Starts as 0, 1, 2 and so on. With keys [30, 10, 20] in ascending order it becomes [1, 2,
      // 0], and the final loop then picks values[1], values[2], values[0].
      std::vector<size_t> order(values.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // Answers whether a goes before b. The first level that differs decides, and later levels
      // are looked at only for ties.
      order = SortedCopy(order, [&](size_t a, size_t b) {
        for (size_t k = 0; k < keys.size(); ++k) {
          int32_t c = keys[k].compare(computed[k][a], computed[k][b]);
          // Descending turns the test round instead of negating c, because a comparer may return
          // the smallest int32, which has no positive counterpart.
          if (c != 0) return keys[k].descending ? c > 0 : c < 0;
        }
        // Equal on all levels: neither element goes before the other. A strict order needs this
        // answer, so it must not become true for ties.
        return false;
      });
      std::vector<Ref<Object>> sorted;
      sorted.reserve(values.size());
      for (size_t i : order) sorted.push_back(values[i]);
      return sorted;
    });
  }

  Ref<Object> source_;
  std::vector<SortKey> keys_;
};

// Builds the ordered sequence for OrderBy as well as ThenBy. No sorting or reading happens here;
// keys has the most significant key first.
Ref<Object> Ordered(Type* element, Ref<Object> source, std::vector<SortKey> keys) {
  return MakeRef<OrderedSequence>(g.ordered->MakeGenericType({element}), element, source,
                                  std::move(keys));
}

// ---- grouping ----

class Grouping final : public LazySequence {
 public:
  // The values arrive through a shared pointer, held by both the base's producer and values_, so
  // the list exists once. values is copied into each and not moved, since the base is initialised
  // first.
  Grouping(Type* type, Type* element, Ref<Object> key,
           std::shared_ptr<std::vector<Ref<Object>>> values)
      : LazySequence(type, element, ValuesOf(values)), key_(std::move(key)), values_(values) {}
  Ref<Object> Key() const { return CopyValue(key_); }
  int32_t Count() const { return static_cast<int32_t>(values_->size()); }

 private:
  // Copies the list at the first step of each enumeration and walks the copy.
  static Producer ValuesOf(std::shared_ptr<std::vector<Ref<Object>>> values) {
    return FromValues([values] { return *values; });
  }
  Ref<Object> key_;
  std::shared_ptr<std::vector<Ref<Object>>> values_;
};

// The groups of source by key, in the order their keys first appear.
std::vector<Ref<Object>> Groups(const Ref<Object>& source, const Ref<Delegate>& key_selector,
                                const Ref<Delegate>& element_selector, Type* key_type,
                                Type* element_type, const Ref<Object>& comparer) {
  // The hooks come from the comparer, or from the default equality when it is null. The index maps
  // a key to its group number, which is a position in both keys and members; those two vectors
  // always grow together.
  auto [hash, equal] = EqualityHooks(comparer);
  ValueHashTable index(hash, equal);
  std::vector<Ref<Object>> keys;
  std::vector<std::shared_ptr<std::vector<Ref<Object>>>> members;
  // The group number for the null key, or -1 until one is seen. Null keys are kept out of the
  // table and so never reach its hash hook.
  int null_group = -1;
  Each(source, [&](const Ref<Object>& v) {
    // The key is computed before the element, so the key selector runs first for each source
    // value. Without an element selector the source value itself becomes the member.
    Ref<Object> key = Call(key_selector, v);
    Ref<Object> element = element_selector ? Call(element_selector, v) : v;
    int group;
    if (!key) {
      if (null_group < 0) {
        // The null group takes its number from the same sequence as the others, which keeps it in
        // order of first appearance. Keys a, null, b get the numbers 0, 1 and 2, while the table
        // holds just a and b.
        null_group = static_cast<int>(keys.size());
        keys.push_back(nullptr);
        members.push_back(std::make_shared<std::vector<Ref<Object>>>());
      }
      group = null_group;
    } else {
      // Offers the next free number as the value. For keys a, b, a the third call offers 2, but a
      // is present and overwrite is false, so its stored 0 stays. Passing true would renumber the
      // group and send the element to a position that does not exist.
      auto [slot, added] = index.Insert(key, Box(static_cast<int32_t>(keys.size())), false);
      if (added) {
        keys.push_back(key);
        members.push_back(std::make_shared<std::vector<Ref<Object>>>());
      }
      // Read back from the slot in both cases, so a new key gives the number just stored and a
      // known key gives its earlier one. No hook runs between the insert and this read, so the
      // slot is still right.
      group = Unbox<int32_t>(index.ValueAt(slot));
    }
    members[static_cast<size_t>(group)]->push_back(element);
    return true;
  });
  // The groups are made after the walk, when their member lists are complete. They share one
  // closed type.
  Type* type = g.grouping->MakeGenericType({key_type, element_type});
  std::vector<Ref<Object>> groups;
  for (size_t i = 0; i < keys.size(); ++i) {
    groups.push_back(MakeRef<Grouping>(type, element_type, keys[i], members[i]));
  }
  return groups;
}

// ---- numbers ----

[[noreturn]] void Overflow() {
  Throw(ExceptionKind::kOverflow, "Arithmetic operation resulted in an overflow.");
}

template <typename T>
T AddChecked(T a, T b) {
  T sum;
  // A compiler builtin that adds, stores the wrapped result and reports whether it did not fit.
  // Adding first and testing afterwards would not do for signed types, whose overflow is
  // undefined. With int32, 2147483647 + 1 ends in the exception.
  if (__builtin_add_overflow(a, b, &sum)) Overflow();
  return sum;
}

template <typename T>
T ValueOf(const Ref<Object>& v) {
  return Unbox<T>(v);
}

// An empty list gives zero and does not throw, unlike Average and Extreme.
template <typename T>
T Sum(const std::vector<Ref<Object>>& values) {
  if constexpr (std::is_integral_v<T>) {
    T sum = 0;
    // The running total is checked at each step in the type T itself. The ints 2147483647, 1, -1
    // therefore throw at the second element, although the full sum would fit.
    for (const auto& v : values) sum = AddChecked(sum, ValueOf<T>(v));
    return sum;
  } else {
    // Floats are added up as double and narrowed once at the end, so rounding to float does not
    // build up from step to step.
    double sum = 0;
    for (const auto& v : values) sum += ValueOf<T>(v);
    return static_cast<T>(sum);
  }
}

// Average of ints and longs is a double, of floats a float.
template <typename T>
auto Average(const std::vector<Ref<Object>>& values) {
  if (values.empty()) Empty();
  if constexpr (std::is_integral_v<T>) {
    // The total is kept in 64 bits even for ints. The values 2147483647 and 1 add up to
    // 2147483648, which an int32 could not hold, and give 1073741824.0. A total beyond 64 bits
    // throws.
    int64_t sum = 0;
    for (const auto& v : values) sum = AddChecked<int64_t>(sum, ValueOf<T>(v));
    return static_cast<double>(sum) / static_cast<double>(values.size());
  } else {
    double sum = 0;
    for (const auto& v : values) sum += ValueOf<T>(v);
    // The division is done in double as well, and only the quotient is narrowed to T.
    return static_cast<T>(sum / static_cast<double>(values.size()));
  }
}

// The platform's Min and Max: a NaN is the least floating value for Max (skipped) and wins Min.
template <typename T>
T Extreme(const std::vector<Ref<Object>>& values, bool max) {
  // Checked first because the next line reads values[0].
  if (values.empty()) Empty();
  T best = ValueOf<T>(values[0]);
  // The position of the next value to look at. The NaN loop below moves it on, so the main loop
  // carries on from where that one stopped.
  size_t i = 1;
  if constexpr (std::is_floating_point_v<T>) {
    // For Max, leading NaNs are passed over until a real number is found. With [NaN, 1, NaN, 3]
    // best becomes 1 and i becomes 2; the second NaN then fails x > best, and 3 wins. If all
    // values are NaN the loop runs out and NaN is returned.
    if (max) {
      while (std::isnan(best) && i < values.size()) best = ValueOf<T>(values[i++]);
    } else if (std::isnan(best)) {
      return best;
    }
  }
  for (; i < values.size(); ++i) {
    T x = ValueOf<T>(values[i]);
    // A comparison with NaN is false, so for Max a later NaN is ignored without a test of its own.
    // That works only because best itself is no longer NaN at this point.
    if (max ? x > best : x < best) best = x;
    if constexpr (std::is_floating_point_v<T>) {
      // Min cannot rely on the comparison, since x < best is false for NaN, so it needs this test.
      // For [2, NaN, 1] it returns NaN and the 1 is not looked at.
      if (!max && std::isnan(x)) return x;
    }
  }
  return best;
}

// Applies the selector to the whole source before any arithmetic begins. The selector has
// therefore run for each element by the time Sum can overflow or Average can find the list empty.
std::vector<Ref<Object>> Selected(const Ref<Object>& source, const Ref<Delegate>& selector) {
  CheckSource(source);
  CheckDelegate(selector, "selector");
  std::vector<Ref<Object>> out;
  Each(source, [&](const Ref<Object>& v) {
    out.push_back(Call(selector, v));
    return true;
  });
  return out;
}

// The checked form of ReadAll, for operators that work at once and take no delegate.
std::vector<Ref<Object>> Read(const Ref<Object>& source) {
  CheckSource(source);
  return ReadAll(source);
}

// A thin layer over ClassBinder whose methods return the binder, so that a long run of operators
// can be written as one chain.
class EnumerableBinder {
 public:
  explicit EnumerableBinder(Type* type) : binder_(type) {}

  // Registers one overload of a generic method. arity is the number of its type parameters; maker
  // receives the actual type arguments as a[0], a[1] and so on and returns the method bound for
  // them. Overloads with the same name and arity, such as the two forms of Where, differ in the
  // parameter types that maker declares.
  template <typename Maker>
  EnumerableBinder& Generic(const char* name, size_t arity, Maker maker) {
    binder_.GenericMethod(name, arity, true, maker);
    return *this;
  }
  template <typename F>
  EnumerableBinder& Static(const char* name, F fn, MemberOptions options) {
    binder_.StaticMethod(name, fn, std::move(options));
    return *this;
  }

 private:
  ClassBinder<Object> binder_;
};

// Sum, Average, Min and Max over one numeric type, and over a selector giving it.
template <typename T>
void BindNumbers(EnumerableBinder& e) {
  Type* number = PrimitiveTypeOf<T>();
  // The body takes Ref<Object>, which says nothing about the element, so the sequence type is
  // spelled out here. It is also what separates the int, long, float and double overloads, which
  // share their names.
  const MemberOptions over = {.parameters = {Sequence(number)}, .result = {}};
  e.Static(
       "Sum", [](Ref<Object> s) { return Sum<T>(Read(s)); }, over)
      .Static(
          "Average", [](Ref<Object> s) { return Average<T>(Read(s)); }, over)
      .Static(
          "Min", [](Ref<Object> s) { return Extreme<T>(Read(s), false); }, over)
      .Static(
          "Max", [](Ref<Object> s) { return Extreme<T>(Read(s), true); }, over);
  // Makes the overloads that take a selector. The source's element type is open, hence arity 1,
  // and the selector's result type is the fixed number type. body receives the selected values, so
  // each operator supplies only its arithmetic.
  auto with_selector = [number](const char* name, auto body) {
    return [name, number, body](std::span<Type* const> a) {
      return BindStaticMethod(
          name, [body](Ref<Object> s, Ref<Delegate> f) { return body(Selected(s, f)); },
          {.parameters = {Sequence(a[0]), Func({a[0], number})}});
    };
  };
  e.Generic("Sum", 1, with_selector("Sum", [](const auto& v) { return Sum<T>(v); }))
      .Generic("Average", 1, with_selector("Average", [](const auto& v) { return Average<T>(v); }))
      .Generic("Min", 1, with_selector("Min", [](const auto& v) { return Extreme<T>(v, false); }))
      .Generic("Max", 1, with_selector("Max", [](const auto& v) { return Extreme<T>(v, true); }));
}

// Min and Max by the default order: none for an empty sequence of a reference type, whose none
// elements do not count.
Ref<Object> GenericExtreme(const std::vector<Ref<Object>>& values, Type* element, bool max) {
  // Remains null when nothing has counted. The any flag tells that case apart, since best being
  // null would not be a clear sign for every element type.
  Ref<Object> best;
  bool any = false;
  for (const Ref<Object>& v : values) {
    // For a reference type null is skipped before it can become best or be compared. Min over
    // ["b", null, "a"] compares just "a" with "b" and gives "a".
    if (!v && !element->IsValueType()) continue;
    if (!any) {
      best = v;
      any = true;
      continue;
    }
    int32_t c = CompareValues(v, best);
    // Both tests are strict, so among equal elements the first one is kept.
    if (max ? c > 0 : c < 0) best = v;
  }
  if (!any) {
    // With no candidate left, a value type has no null to answer with and throws, while a
    // reference type gives null, also when the source held nothing but nulls.
    if (element->IsValueType()) Empty();
    return nullptr;
  }
  return CopyValue(best);
}

// Which element is wanted. The three kinds share one loop in BindElementPicks and differ in when
// it stops.
enum class Pick { kFirst, kLast, kSingle };

const char* PickName(Pick which, bool or_default) {
  switch (which) {
    case Pick::kFirst:
      return or_default ? "FirstOrDefault" : "First";
    case Pick::kLast:
      return or_default ? "LastOrDefault" : "Last";
    default:
      return or_default ? "SingleOrDefault" : "Single";
  }
}

// First, Last and Single with and without a predicate, and their OrDefault forms.
void BindElementPicks(EnumerableBinder& e) {
  // Returns the maker for one combination of kind, default form and predicate. The flags are
  // captured by value because the maker is called later, after the loops that supply them have
  // ended.
  auto pick = [](Pick which, bool or_default, bool with_predicate) {
    return [which, or_default, with_predicate](std::span<Type* const> a) {
      Type* element = a[0];
      // Common to all the forms; p is null for the overloads without a predicate, and then every
      // element counts as a match.
      auto body = [which, or_default, element](const Ref<Object>& s, const Ref<Delegate>& p) {
        CheckSource(s);
        Ref<Object> found;
        int count = 0;
        Each(s, [&](const Ref<Object>& v) {
          if (p && !Test(p, v)) return true;
          // count and not found records a match, since a matching element may itself be null.
          ++count;
          // Single has to look past its first match to know that it is alone, and gives up at the
          // second. This also holds for SingleOrDefault, whose default covers only the case of no
          // match. Each disposes the source as the exception passes through.
          if (which == Pick::kSingle && count > 1) {
            Empty(p ? kMoreThanOneMatch : kMoreThanOne);
          }
          found = v;
          // First stops at its first match. Last goes on and lets later matches overwrite found,
          // so it reads the whole source.
          return which != Pick::kFirst;
        });
        if (count == 0) {
          if (or_default) return DefaultValue(element);
          Empty(p ? kNoMatch : kNoElements);
        }
        return CopyValue(found);
      };
      const char* name = PickName(which, or_default);
      if (with_predicate) {
        return BindStaticMethod(name,
                                [body](Ref<Object> s, Ref<Delegate> p) {
                                  // Repeated here although body checks it as well, so that with
                                  // both arguments null the source is the one reported, before the
                                  // predicate.
                                  CheckSource(s);
                                  CheckDelegate(p, "predicate");
                                  return body(s, p);
                                },
                                {.parameters = {Sequence(element), Func({element, Core().Boolean})},
                                 .result = element});
      }
      return BindStaticMethod(name, [body](Ref<Object> s) { return body(s, nullptr); },
                              {.parameters = {Sequence(element)}, .result = element});
    };
  };
  // Three kinds, two default forms and two predicate forms make twelve registrations under six
  // names.
  for (Pick which : {Pick::kFirst, Pick::kLast, Pick::kSingle}) {
    for (bool or_default : {false, true}) {
      for (bool with_predicate : {false, true}) {
        e.Generic(PickName(which, or_default), 1, pick(which, or_default, with_predicate));
      }
    }
  }
}

// Where, Select, SelectMany, Take/Skip and their While forms, Concat, Zip, Cast, OfType.
void BindProjections(EnumerableBinder& e) {
  e.Generic("Where", 1,
            [](std::span<Type* const> a) {
              Type* element = a[0];
              return BindStaticMethod(
                  "Where",
                  [element](Ref<Object> s, Ref<Delegate> p) {
                    CheckSource(s);
                    CheckDelegate(p, "predicate");
                    // The step loops inside one MoveNext until the predicate accepts an element,
                    // so rejected ones are passed over unseen. v is local, and *out is written
                    // only on a match.
                    return Lazy(element, Through(s, [p] {
                                  return [p](Cursor& c, Ref<Object>* out) {
                                    Ref<Object> v;
                                    while (c.Next(&v)) {
                                      if (Test(p, v)) {
                                        *out = v;
                                        return true;
                                      }
                                    }
                                    return false;
                                  };
                                }));
                  },
                  {.parameters = {Sequence(element), Func({element, Core().Boolean})},
                   .result = Sequence(element)});
            })
      .Generic(
          "Where", 1,
          [](std::span<Type* const> a) {
            Type* element = a[0];
            return BindStaticMethod(
                "Where",
                [element](Ref<Object> s, Ref<Delegate> p) {
                  CheckSource(s);
                  CheckDelegate(p, "predicate");
                  return Lazy(element, Through(s, [p] {
                                // Made inside the factory, so the index begins at 0 for each
                                // enumeration.
                                auto index = std::make_shared<int32_t>(0);
                                return [p, index](Cursor& c, Ref<Object>* out) {
                                  Ref<Object> v;
                                  while (c.Next(&v)) {
                                    // The index counts source elements, rejected ones included.
                                    // For a source of 10, 20, 30 the predicate is given 0, 1 and 2
                                    // even if it refuses 20.
                                    if (Unbox<bool>(Call(p, v, Box((*index)++)))) {
                                      *out = v;
                                      return true;
                                    }
                                  }
                                  return false;
                                };
                              }));
                },
                {.parameters = {Sequence(element), Func({element, Core().Int32, Core().Boolean})},
                 .result = Sequence(element)});
          })
      .Generic("Select", 2,
               [](std::span<Type* const> a) {
                 Type* result = a[1];
                 return BindStaticMethod("Select",
                                         [result](Ref<Object> s, Ref<Delegate> f) {
                                           CheckSource(s);
                                           CheckDelegate(f, "selector");
                                           // One source element is read and one delegate call made
                                           // per MoveNext, so a consumer that stops early leaves
                                           // the rest of the source and the remaining calls alone.
                                           return Lazy(result, Through(s, [f] {
                                                         return [f](Cursor& c, Ref<Object>* out) {
                                                           Ref<Object> v;
                                                           if (!c.Next(&v)) return false;
                                                           *out = Call(f, v);
                                                           return true;
                                                         };
                                                       }));
                                         },
                                         {.parameters = {Sequence(a[0]), Func({a[0], result})},
                                          .result = Sequence(result)});
               })
      .Generic("Select", 2,
               [](std::span<Type* const> a) {
                 Type* result = a[1];
                 return BindStaticMethod(
                     "Select",
                     [result](Ref<Object> s, Ref<Delegate> f) {
                       CheckSource(s);
                       CheckDelegate(f, "selector");
                       return Lazy(result, Through(s, [f] {
                                     // As in the indexed Where, the counter belongs to a single
                                     // enumeration. It goes up after each read element and gives
                                     // the first one index 0.
                                     auto index = std::make_shared<int32_t>(0);
                                     return [f, index](Cursor& c, Ref<Object>* out) {
                                       Ref<Object> v;
                                       if (!c.Next(&v)) return false;
                                       *out = Call(f, v, Box((*index)++));
                                       return true;
                                     };
                                   }));
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], Core().Int32, result})},
                      .result = Sequence(result)});
               })
      .Generic("SelectMany", 2,
               [](std::span<Type* const> a) {
                 Type* result = a[1];
                 return BindStaticMethod(
                     "SelectMany",
                     [result](Ref<Object> s, Ref<Delegate> f) {
                       CheckSource(s);
                       CheckDelegate(f, "selector");
                       // Does not use Through, because it drives two levels: outer walks the
                       // source, and inner walks the collection that the selector gave for the
                       // current outer element.
                       return Lazy(result, [s, f] {
                         auto outer = std::make_shared<Cursor>(s);
                         // A pointer to a pointer: next replaces the inner cursor as it goes, and
                         // on_dispose has to see the one in place at that moment, not the null
                         // that was there when it was captured.
                         auto inner = std::make_shared<CursorRef>();
                         Steps steps;
                         steps.cursors = {outer};
                         steps.on_dispose = [inner] {
                           if (*inner) (*inner)->Dispose();
                         };
                         steps.next = [outer, inner, f](Ref<Object>* out) {
                           while (true) {
                             // When the inner cursor runs out, its Next disposes it and returns
                             // false, and control falls through to the next outer element.
                             // Collections [1, 2], [] and [3] give 1, 2, 3; the empty one costs an
                             // extra turn of the loop and yields nothing.
                             if (*inner && (*inner)->Next(out)) return true;
                             Ref<Object> v;
                             if (!outer->Next(&v)) return false;
                             Ref<Object> items = Call(f, v);
                             // A null collection is an error and is not taken for an empty one. It
                             // shows up at the step that reaches it, after earlier elements have
                             // been yielded.
                             if (!items) ThrowNullReference();
                             *inner = std::make_shared<Cursor>(items);
                           }
                         };
                         return steps;
                       });
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], Sequence(result)})},
                      .result = Sequence(result)});
               })
      .Generic("SelectMany", 3,
               [](std::span<Type* const> a) {
                 Type* result = a[2];
                 return BindStaticMethod(
                     "SelectMany",
                     [result](Ref<Object> s, Ref<Delegate> collection, Ref<Delegate> f) {
                       CheckSource(s);
                       CheckDelegate(collection, "collectionSelector");
                       CheckDelegate(f, "resultSelector");
                       return Lazy(result, [s, collection, f] {
                         auto outer = std::make_shared<Cursor>(s);
                         auto inner = std::make_shared<CursorRef>();
                         // Holds the outer element across steps, since the result selector needs
                         // it again for each inner one. With outer a and inner [1, 2] the calls
                         // are f(a, 1) and f(a, 2).
                         auto item = std::make_shared<Ref<Object>>();
                         Steps steps;
                         steps.cursors = {outer};
                         steps.on_dispose = [inner] {
                           if (*inner) (*inner)->Dispose();
                         };
                         steps.next = [outer, inner, item, collection, f](Ref<Object>* out) {
                           while (true) {
                             Ref<Object> v;
                             // Reads into v and not into out, because the inner element is only an
                             // argument of the result selector.
                             if (*inner && (*inner)->Next(&v)) {
                               *out = Call(f, *item, v);
                               return true;
                             }
                             if (!outer->Next(item.get())) return false;
                             Ref<Object> items = Call(collection, *item);
                             if (!items) ThrowNullReference();
                             *inner = std::make_shared<Cursor>(items);
                           }
                         };
                         return steps;
                       });
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], Sequence(a[1])}),
                                     Func({a[0], a[1], result})},
                      .result = Sequence(result)});
               })
      .Generic("Take", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "Take",
                     [element](Ref<Object> s, int32_t count) {
                       CheckSource(s);
                       return Lazy(element, Through(s, [count] {
                                     // The captured count stays as it was given; what is counted
                                     // down is a copy that belongs to this enumeration.
                                     auto left = std::make_shared<int32_t>(count);
                                     return [left](Cursor& c, Ref<Object>* out) {
                                       // Tested before the source is asked, so no element beyond
                                       // the count is read, which matters if producing it has
                                       // effects or would block. For a count of 2, left goes 2, 1,
                                       // 0 and the third step ends here. A zero or negative count
                                       // never opens the source.
                                       if (*left <= 0) return false;
                                       --*left;
                                       return c.Next(out);
                                     };
                                   }));
                     },
                     {.parameters = {Sequence(element), {}}, .result = Sequence(element)});
               })
      .Generic("Skip", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "Skip",
                     [element](Ref<Object> s, int32_t count) {
                       CheckSource(s);
                       return Lazy(element, Through(s, [count] {
                                     auto left = std::make_shared<int32_t>(count);
                                     return [left](Cursor& c, Ref<Object>* out) {
                                       // Does its work in the first step and is passed straight
                                       // through afterwards, as left is then 0. For Skip(2) over
                                       // [7, 8, 9] the first step reads 7 and 8 and yields 9. A
                                       // negative count skips nothing, and a source shorter than
                                       // the count ends the enumeration.
                                       for (; *left > 0; --*left) {
                                         if (!c.Next(out)) return false;
                                       }
                                       return c.Next(out);
                                     };
                                   }));
                     },
                     {.parameters = {Sequence(element), {}}, .result = Sequence(element)});
               })
      .Generic("TakeWhile", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "TakeWhile",
                     [element](Ref<Object> s, Ref<Delegate> p) {
                       CheckSource(s);
                       CheckDelegate(p, "predicate");
                       return Lazy(element, Through(s, [p] {
                                     // Once an element has failed the predicate, the flag ends the
                                     // sequence for good, even if later elements would pass.
                                     auto stopped = std::make_shared<bool>(false);
                                     return [p, stopped](Cursor& c, Ref<Object>* out) {
                                       // Reads into out before testing. The failing element has
                                       // been taken from the source by then and is dropped.
                                       if (*stopped || !c.Next(out)) return false;
                                       if (Test(p, *out)) return true;
                                       *stopped = true;
                                       return false;
                                     };
                                   }));
                     },
                     {.parameters = {Sequence(element), Func({element, Core().Boolean})},
                      .result = Sequence(element)});
               })
      .Generic("SkipWhile", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "SkipWhile",
                     [element](Ref<Object> s, Ref<Delegate> p) {
                       CheckSource(s);
                       CheckDelegate(p, "predicate");
                       return Lazy(element, Through(s, [p] {
                                     auto yielding = std::make_shared<bool>(false);
                                     return [p, yielding](Cursor& c, Ref<Object>* out) {
                                       while (c.Next(out)) {
                                         // The flag is tested first, so the predicate is not
                                         // called again after its first refusal. With x < 3 over
                                         // [1, 5, 2], 1 is skipped, 5 is yielded, and 2 is yielded
                                         // untested.
                                         if (*yielding || !Test(p, *out)) {
                                           *yielding = true;
                                           return true;
                                         }
                                       }
                                       return false;
                                     };
                                   }));
                     },
                     {.parameters = {Sequence(element), Func({element, Core().Boolean})},
                      .result = Sequence(element)});
               })
      .Generic("Concat", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod("Concat",
                                         [element](Ref<Object> first, Ref<Object> second) {
                                           CheckSource(first, "first");
                                           CheckSource(second, "second");
                                           return Lazy(element, [first, second] {
                                             auto one = std::make_shared<Cursor>(first);
                                             auto two = std::make_shared<Cursor>(second);
                                             return Steps{[one, two](Ref<Object>* out) {
                                                            // The second source is opened only when the first
                                                            // has run out, and by then the first has been
                                                            // disposed by its own last Next. In the steps after
                                                            // that, one->Next returns false at once.
                                                            return one->Next(out) || two->Next(out);
                                                          },
                                                          {one, two}};
                                           });
                                         },
                                         {.parameters = {Sequence(element), Sequence(element)},
                                          .result = Sequence(element)});
               })
      .Generic("Zip", 3,
               [](std::span<Type* const> a) {
                 Type* result = a[2];
                 return BindStaticMethod(
                     "Zip",
                     [result](Ref<Object> first, Ref<Object> second, Ref<Delegate> f) {
                       CheckSource(first, "first");
                       CheckSource(second, "second");
                       CheckDelegate(f, "resultSelector");
                       return Lazy(result, [first, second, f] {
                         auto one = std::make_shared<Cursor>(first);
                         auto two = std::make_shared<Cursor>(second);
                         return Steps{[one, two, f](Ref<Object>* out) {
                                        Ref<Object> x, y;
                                        // The shorter source sets the length. If the first ends,
                                        // the second is not advanced; if the second ends, an
                                        // element of the first has already been read and is
                                        // dropped. Sources [1, 2, 3] and [a, b] give two results
                                        // and read the 3.
                                        if (!one->Next(&x) || !two->Next(&y)) return false;
                                        *out = Call(f, x, y);
                                        return true;
                                      },
                                      {one, two}};
                       });
                     },
                     {.parameters = {Sequence(a[0]), Sequence(a[1]), Func({a[0], a[1], result})},
                      .result = Sequence(result)});
               })
      .Generic("Cast", 1,
               [](std::span<Type* const> a) {
                 Type* result = a[0];
                 return BindStaticMethod(
                     "Cast",
                     [result](Ref<Object> s) {
                       CheckSource(s);
                       return Lazy(result, Through(s, [result] {
                                     return [result](Cursor& c, Ref<Object>* out) {
                                       if (!c.Next(out)) return false;
                                       // The platform's unboxing of none, whose text has
                                       // no full stop.
                                       if (!*out && result->IsValueType()) {
                                         Throw(ExceptionKind::kNullReference,
                                               "Object reference not set to an instance of an "
                                               "object");
                                       }
                                       // A null that gets this far belongs to a reference type and
                                       // is let through. Anything else must already be an instance
                                       // of the target type, as no conversion between types is
                                       // attempted.
                                       if (*out && !result->IsInstanceOfType(out->get())) {
                                         Throw(ExceptionKind::kInvalidCast,
                                               "Specified cast is not valid.");
                                       }
                                       return true;
                                     };
                                   }));
                     },
                     {.parameters = {Core().IEnumerable}, .result = Sequence(result)});
               })
      .Generic("OfType", 1, [](std::span<Type* const> a) {
        Type* result = a[0];
        return BindStaticMethod("OfType",
                                [result](Ref<Object> s) {
                                  CheckSource(s);
                                  return Lazy(
                                      result, Through(s, [result] {
                                        // Unlike Cast, elements that do not fit are passed over
                                        // without an exception, and so is null, whatever the
                                        // target type is.
                                        return [result](Cursor& c, Ref<Object>* out) {
                                          while (c.Next(out)) {
                                            if (*out && result->IsInstanceOfType(out->get()))
                                              return true;
                                          }
                                          return false;
                                        };
                                      }));
                                },
                                {.parameters = {Core().IEnumerable}, .result = Sequence(result)});
      });
}

// OrderBy, OrderByDescending, ThenBy, ThenByDescending, Reverse, Distinct, GroupBy.
void BindReorderings(EnumerableBinder& e) {
  // Two directions, first or further key, and with or without a comparer: eight methods from one
  // body of code.
  for (bool descending : {false, true}) {
    const char* order = descending ? "OrderByDescending" : "OrderBy";
    const char* then = descending ? "ThenByDescending" : "ThenBy";
    // Starts a new ordering with a single key. ComparerOf runs here, so a null comparer turns into
    // the default order and an unsuitable one fails at the call.
    auto first_key = [descending](Type* element, Ref<Object> s, Ref<Delegate> key,
                                  Ref<Object> comparer) {
      CheckSource(s);
      CheckDelegate(key, "keySelector");
      return Ordered(element, s, {{key, ComparerOf(comparer), descending}});
    };
    auto next_key = [descending](Type* element, Ref<Object> s, Ref<Delegate> key,
                                 Ref<Object> comparer) {
      CheckSource(s);
      CheckDelegate(key, "keySelector");
      // ThenBy has to reach the keys and the unsorted source of the earlier ordering, which the
      // interface does not offer, so the object must be this runtime's own ordered sequence.
      auto* previous = dynamic_cast<OrderedSequence*>(s.get());
      if (!previous) ThrowInvalidCast(s->GetType(), g.ordered);
      // Works on a copy of the keys, so the earlier ordering stays usable and two different ThenBy
      // calls can be made on it. The new key goes last, as the least significant.
      std::vector<SortKey> keys = previous->Keys();
      keys.push_back({key, ComparerOf(comparer), descending});
      // Builds on the original source and not on the earlier ordering. The elements are read and
      // sorted once with all the keys together, instead of one sort on top of another.
      return Ordered(element, previous->Source(), std::move(keys));
    };
    for (bool then_by : {false, true}) {
      const char* name = then_by ? then : order;
      // The two lambdas have different types, so both are wrapped in std::function to give the
      // conditional a common one.
      auto make = then_by ? std::function(next_key) : std::function(first_key);
      // ThenBy declares an ordered sequence as its first parameter, which limits it to the results
      // of OrderBy and ThenBy; OrderBy accepts any sequence.
      auto source_type = [then_by](Type* element) -> Type* {
        return then_by ? g.ordered_interface->MakeGenericType({element}) : Sequence(element);
      };
      e.Generic(name, 2, [name, make, source_type](std::span<Type* const> a) {
         Type* element = a[0];
         return BindStaticMethod(name,
                                 [make, element](Ref<Object> s, Ref<Delegate> key) {
                                   return make(element, s, key, nullptr);
                                 },
                                 {.parameters = {source_type(element), Func({element, a[1]})},
                                  .result = g.ordered_interface->MakeGenericType({element})});
       }).Generic(name, 2, [name, make, source_type](std::span<Type* const> a) {
        Type* element = a[0];
        return BindStaticMethod(
            name,
            [make, element](Ref<Object> s, Ref<Delegate> key, Ref<Object> comparer) {
              return make(element, s, key, comparer);
            },
            {.parameters = {source_type(element), Func({element, a[1]}),
                            g.icomparer->MakeGenericType({a[1]})},
             .result = g.ordered_interface->MakeGenericType({element})});
      });
    }
  }
  e.Generic("Reverse", 1,
            [](std::span<Type* const> a) {
              Type* element = a[0];
              return BindStaticMethod(
                  "Reverse",
                  [element](Ref<Object> s) {
                    CheckSource(s);
                    // Nothing is read until the first step, and then the whole source is. A source
                    // without an end would therefore never yield.
                    return Lazy(element, FromValues([s] {
                                  std::vector<Ref<Object>> values = ReadAll(s);
                                  return std::vector<Ref<Object>>(values.rbegin(), values.rend());
                                }));
                  },
                  {.parameters = {Sequence(element)}, .result = Sequence(element)});
            })
      .Generic("Distinct", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "Distinct",
                     [element](Ref<Object> s) {
                       CheckSource(s);
                       return Lazy(element, Through(s, [] {
                                     // The set lives for one enumeration and keeps a reference to
                                     // each element already yielded, so it grows with the number
                                     // of distinct ones.
                                     auto seen = std::make_shared<ValueHashTable>(
                                         EqualityHooks(nullptr).first,
                                         EqualityHooks(nullptr).second);
                                     return [seen](Cursor& c, Ref<Object>* out) {
                                       while (c.Next(out)) {
                                         // Insert reports whether the element was added, which
                                         // answers both questions with a single lookup. [3, 1, 3]
                                         // yields 3 and 1 as they arrive, the first of equal
                                         // elements being the one kept. The value stored beside it
                                         // is not used.
                                         if (seen->Insert(*out, nullptr, false).second) return true;
                                       }
                                       return false;
                                     };
                                   }));
                     },
                     {.parameters = {Sequence(element)}, .result = Sequence(element)});
               })
      .Generic("GroupBy", 2,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 Type* key = a[1];
                 Type* grouping = g.grouping_interface->MakeGenericType({key, element});
                 return BindStaticMethod(
                     "GroupBy",
                     [element, key](Ref<Object> s, Ref<Delegate> k) {
                       CheckSource(s);
                       CheckDelegate(k, "keySelector");
                       Type* grouping = g.grouping_interface->MakeGenericType({key, element});
                       // Passes no element selector, so the groups hold the source elements
                       // themselves. Grouping happens at the first step, and again from the source
                       // for each further enumeration.
                       return Lazy(grouping, FromValues([s, k, key, element] {
                                     return Groups(s, k, nullptr, key, element, nullptr);
                                   }));
                     },
                     {.parameters = {Sequence(element), Func({element, key})},
                      .result = Sequence(grouping)});
               })
      .Generic("GroupBy", 3, [](std::span<Type* const> a) {
        Type* key = a[1];
        Type* value = a[2];
        Type* grouping = g.grouping_interface->MakeGenericType({key, value});
        return BindStaticMethod(
            "GroupBy",
            [key, value, grouping](Ref<Object> s, Ref<Delegate> k, Ref<Delegate> v) {
              CheckSource(s);
              CheckDelegate(k, "keySelector");
              CheckDelegate(v, "elementSelector");
              // The same deferred grouping, with the groups holding what the element selector
              // returns. The declared element type is the interface, while Groups makes objects of
              // the concrete grouping type.
              return Lazy(grouping, FromValues([s, k, v, key, value] {
                            return Groups(s, k, v, key, value, nullptr);
                          }));
            },
            {.parameters = {Sequence(a[0]), Func({a[0], key}), Func({a[0], value})},
             .result = Sequence(grouping)});
      });
}

// Any, All, Count, Contains, Aggregate, ElementAt, generic Min and Max.
void BindQuestions(EnumerableBinder& e) {
  e.Generic("Any", 1,
            [](std::span<Type* const> a) {
              return BindStaticMethod("Any",
                                      [](Ref<Object> s) {
                                        CheckSource(s);
                                        bool any = false;
                                        // One element is enough, so the walk stops after the first
                                        // and does not count the source.
                                        Each(s, [&](const Ref<Object>&) {
                                          any = true;
                                          return false;
                                        });
                                        return any;
                                      },
                                      {.parameters = {Sequence(a[0])}});
            })
      .Generic("Any", 1,
               [](std::span<Type* const> a) {
                 return BindStaticMethod(
                     "Any",
                     [](Ref<Object> s, Ref<Delegate> p) {
                       CheckSource(s);
                       CheckDelegate(p, "predicate");
                       bool any = false;
                       Each(s, [&](const Ref<Object>& v) {
                         any = Test(p, v);
                         // Goes on while nothing has matched. The first match ends the walk, so
                         // the predicate is not called for the elements behind it.
                         return !any;
                       });
                       return any;
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], Core().Boolean})}});
               })
      .Generic("All", 1,
               [](std::span<Type* const> a) {
                 return BindStaticMethod(
                     "All",
                     [](Ref<Object> s, Ref<Delegate> p) {
                       CheckSource(s);
                       CheckDelegate(p, "predicate");
                       // Starts true, which is the answer for an empty source. The first element
                       // that fails ends the walk.
                       bool all = true;
                       Each(s, [&](const Ref<Object>& v) {
                         all = Test(p, v);
                         return all;
                       });
                       return all;
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], Core().Boolean})}});
               })
      .Generic("Count", 1,
               [](std::span<Type* const> a) {
                 return BindStaticMethod("Count",
                                         [](Ref<Object> s) {
                                           CheckSource(s);
                                           int32_t count = 0;
                                           Each(s, [&](const Ref<Object>&) {
                                             // Counted by walking, for arrays too. A count beyond
                                             // the int32 range throws instead of wrapping to a
                                             // negative number.
                                             count = AddChecked(count, 1);
                                             return true;
                                           });
                                           return count;
                                         },
                                         {.parameters = {Sequence(a[0])}});
               })
      .Generic("Count", 1,
               [](std::span<Type* const> a) {
                 return BindStaticMethod(
                     "Count",
                     [](Ref<Object> s, Ref<Delegate> p) {
                       CheckSource(s);
                       CheckDelegate(p, "predicate");
                       int32_t count = 0;
                       Each(s, [&](const Ref<Object>& v) {
                         if (Test(p, v)) count = AddChecked(count, 1);
                         return true;
                       });
                       return count;
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], Core().Boolean})}});
               })
      .Generic("Contains", 1,
               [](std::span<Type* const> a) {
                 return BindStaticMethod("Contains",
                                         [](Ref<Object> s, Ref<Object> value) {
                                           CheckSource(s);
                                           bool found = false;
                                           Each(s, [&](const Ref<Object>& v) {
                                             // Uses the default equality and stops at the first
                                             // equal element.
                                             found = Equals(v.get(), value.get());
                                             return !found;
                                           });
                                           return found;
                                         },
                                         {.parameters = {Sequence(a[0]), a[0]}});
               })
      .Generic("ElementAt", 1,
               [](std::span<Type* const> a) {
                 return BindStaticMethod(
                     "ElementAt",
                     [](Ref<Object> s, int32_t index) {
                       CheckSource(s);
                       Ref<Object> found;
                       int32_t i = 0;
                       bool hit = false;
                       // A negative index cannot be met, so the source is not opened at all and
                       // the call goes straight to the exception.
                       if (index >= 0) {
                         Each(s, [&](const Ref<Object>& v) {
                           // For index 2 the values of i compared are 0, 1 and 2; the third
                           // element fails the test and is taken. hit is kept apart from found, as
                           // the element at that place may be null.
                           if (i++ < index) return true;
                           found = v;
                           hit = true;
                           return false;
                         });
                       }
                       if (!hit) {
                         Throw(ExceptionKind::kArgumentOutOfRange,
                               "Index was out of range. Must be non-negative and less than the "
                               "size of the collection.\nParameter name: index");
                       }
                       return CopyValue(found);
                     },
                     {.parameters = {Sequence(a[0]), {}}, .result = a[0]});
               })
      .Generic("Aggregate", 1,
               [](std::span<Type* const> a) {
                 return BindStaticMethod(
                     "Aggregate",
                     [](Ref<Object> s, Ref<Delegate> f) {
                       CheckSource(s);
                       CheckDelegate(f, "func");
                       Ref<Object> total;
                       bool any = false;
                       Each(s, [&](const Ref<Object>& v) {
                         // The first element becomes the total without a call, so for [1, 2, 3]
                         // and addition the delegate runs twice: 1 + 2, then 3 + 3. any and not a
                         // null test tells the first step, since a total may become null on the
                         // way.
                         total = any ? Call(f, total, v) : v;
                         any = true;
                         return true;
                       });
                       // Without a seed there is no answer for an empty source, so this form
                       // throws where the seeded ones below return.
                       if (!any) Empty();
                       return CopyValue(total);
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], a[0], a[0]})}, .result = a[0]});
               })
      .Generic(
          "Aggregate", 2,
          [](std::span<Type* const> a) {
            return BindStaticMethod(
                "Aggregate",
                [](Ref<Object> s, Ref<Object> seed, Ref<Delegate> f) {
                  CheckSource(s);
                  CheckDelegate(f, "func");
                  // The seed is the answer for an empty source. It may be of another type than the
                  // elements, which is why the delegate takes the total first and the element
                  // second.
                  Ref<Object> total = seed;
                  Each(s, [&](const Ref<Object>& v) {
                    total = Call(f, total, v);
                    return true;
                  });
                  return CopyValue(total);
                },
                {.parameters = {Sequence(a[0]), a[1], Func({a[1], a[0], a[1]})}, .result = a[1]});
          })
      .Generic(
          "Aggregate", 3,
          [](std::span<Type* const> a) {
            return BindStaticMethod(
                "Aggregate",
                [](Ref<Object> s, Ref<Object> seed, Ref<Delegate> f, Ref<Delegate> result) {
                  CheckSource(s);
                  CheckDelegate(f, "func");
                  CheckDelegate(result, "resultSelector");
                  Ref<Object> total = seed;
                  Each(s, [&](const Ref<Object>& v) {
                    total = Call(f, total, v);
                    return true;
                  });
                  // Runs once, after the walk, and also for an empty source, where it is given the
                  // seed.
                  return Call(result, total);
                },
                {.parameters = {Sequence(a[0]), a[1], Func({a[1], a[0], a[1]}), Func({a[1], a[2]})},
                 .result = a[2]});
          })
      .Generic("Min", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "Min",
                     [element](Ref<Object> s) { return GenericExtreme(Read(s), element, false); },
                     {.parameters = {Sequence(element)}, .result = element});
               })
      .Generic("Max", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "Max",
                     [element](Ref<Object> s) { return GenericExtreme(Read(s), element, true); },
                     {.parameters = {Sequence(element)}, .result = element});
               })
      .Generic("Min", 2,
               [](std::span<Type* const> a) {
                 Type* result = a[1];
                 return BindStaticMethod(
                     "Min",
                     [result](Ref<Object> s, Ref<Delegate> f) {
                       // Here the element type passed on is the selector's result type. It decides
                       // whether having no values is an error or gives null.
                       return GenericExtreme(Selected(s, f), result, false);
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], result})}, .result = result});
               })
      .Generic("Max", 2, [](std::span<Type* const> a) {
        Type* result = a[1];
        return BindStaticMethod(
            "Max",
            [result](Ref<Object> s, Ref<Delegate> f) {
              return GenericExtreme(Selected(s, f), result, true);
            },
            {.parameters = {Sequence(a[0]), Func({a[0], result})}, .result = result});
      });
}

// Makes a managed list of the given element type. The cast relies on List`1 creating a
// ManagedList. made still holds the object while the second reference is taken from the raw
// pointer.
Ref<ManagedList> NewList(Type* element) {
  Ref<Object> made = g.list->MakeGenericType({element})->CreateInstance();
  return Ref<ManagedList>(static_cast<ManagedList*>(made.get()));
}

// ToList, ToArray, ToDictionary; Range, Repeat, Empty.
void BindMaterialisers(EnumerableBinder& e) {
  e.Generic("ToList", 1,
            [](std::span<Type* const> a) {
              Type* element = a[0];
              return BindStaticMethod("ToList",
                                      [element](Ref<Object> s) {
                                        Ref<ManagedList> list = NewList(element);
                                        // The source is read to its end before the first Add, so a
                                        // source that throws leaves no half-filled list behind for
                                        // the caller.
                                        for (const Ref<Object>& v : Read(s)) list->Add(v);
                                        return Ref<Object>(list);
                                      },
                                      {.parameters = {Sequence(element)},
                                       .result = g.list->MakeGenericType({element})});
            })
      .Generic("ToArray", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "ToArray",
                     [element](Ref<Object> s) {
                       // Read in full first, because an array needs its length when it is created.
                       std::vector<Ref<Object>> values = Read(s);
                       Ref<Array> array = Array::New(element, static_cast<int64_t>(values.size()));
                       for (size_t i = 0; i < values.size(); ++i) {
                         array->SetValue(static_cast<int64_t>(i), values[i]);
                       }
                       return array;
                     },
                     {.parameters = {Sequence(element)}, .result = element->MakeArrayType()});
               })
      .Generic("ToDictionary", 2,
               [](std::span<Type* const> a) {
                 Type* table = g.dictionary->MakeGenericType({a[1], a[0]});
                 return BindStaticMethod(
                     "ToDictionary",
                     [table](Ref<Object> s, Ref<Delegate> k) {
                       CheckSource(s);
                       CheckDelegate(k, "keySelector");
                       Ref<Object> made = table->CreateInstance();
                       auto* d = static_cast<ManagedDictionary*>(made.get());
                       // Adds while walking, with the source value itself as the dictionary's
                       // value. An exception from the selector or from Add ends the call, and Each
                       // disposes the source.
                       Each(s, [&](const Ref<Object>& v) {
                         d->Add(Call(k, v), v);
                         return true;
                       });
                       return made;
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], a[1]})}, .result = table});
               })
      .Generic("ToDictionary", 3,
               [](std::span<Type* const> a) {
                 Type* table = g.dictionary->MakeGenericType({a[1], a[2]});
                 return BindStaticMethod(
                     "ToDictionary",
                     [table](Ref<Object> s, Ref<Delegate> k, Ref<Delegate> f) {
                       CheckSource(s);
                       CheckDelegate(k, "keySelector");
                       CheckDelegate(f, "elementSelector");
                       Ref<Object> made = table->CreateInstance();
                       auto* d = static_cast<ManagedDictionary*>(made.get());
                       Each(s, [&](const Ref<Object>& v) {
                         d->Add(Call(k, v), Call(f, v));
                         return true;
                       });
                       return made;
                     },
                     {.parameters = {Sequence(a[0]), Func({a[0], a[1]}), Func({a[0], a[2]})},
                      .result = table});
               })
      .Static("Range",
              [](int32_t start, int32_t count) {
                // The last value is start + count - 1, worked out in 64 bits so that the test
                // itself cannot overflow. Start 2147483647 with count 1 is allowed; count 2 is
                // refused. The check happens at the call, not at the first step.
                if (count < 0 || int64_t{start} + count - 1 > INT32_MAX) {
                  Throw(ExceptionKind::kArgumentOutOfRange,
                        "Specified argument was out of the range of valid values.\nParameter name: "
                        "count");
                }
                return Lazy(Core().Int32, [start, count] {
                  // Also 64 bits wide: after the value 2147483647 has been yielded, next has to
                  // become 2147483648 to reach end.
                  auto next = std::make_shared<int64_t>(start);
                  int64_t end = int64_t{start} + count;
                  return Steps{[next, end](Ref<Object>* out) {
                                 if (*next >= end) return false;
                                 *out = Box(static_cast<int32_t>((*next)++));
                                 return true;
                               },
                               {}};
                });
              },
              {.parameters = {}, .result = Sequence(Core().Int32)})
      .Generic("Repeat", 1,
               [](std::span<Type* const> a) {
                 Type* element = a[0];
                 return BindStaticMethod(
                     "Repeat",
                     [element](Ref<Object> value, int32_t count) {
                       if (count < 0) {
                         Throw(ExceptionKind::kArgumentOutOfRange,
                               "Specified argument was out of the range of valid values.\n"
                               "Parameter name: count");
                       }
                       // Taken at the call, so the sequence does not depend on what the caller
                       // does with its value before enumerating.
                       Ref<Object> kept = CopyValue(value);
                       return Lazy(element, [kept, count] {
                         // Counts down for this enumeration only; each GetEnumerator starts again
                         // from the full count.
                         auto left = std::make_shared<int32_t>(count);
                         return Steps{[kept, left](Ref<Object>* out) {
                                        if (*left <= 0) return false;
                                        --*left;
                                        *out = kept;
                                        return true;
                                      },
                                      {}};
                       });
                     },
                     {.parameters = {element, {}}, .result = Sequence(element)});
               })
      .Generic("Empty", 1, [](std::span<Type* const> a) {
        Type* element = a[0];
        // Returns an array of length zero instead of a deferred sequence. Cursor and foreach can
        // walk it like any other source.
        return BindStaticMethod("Empty", [element] { return Array::New(element, 0); },
                                {.parameters = {}, .result = Sequence(element)});
      });
}

// The sequence types: the deferred iterator and its enumerator, the ordered sequence and the
// groupings, each implementing its interfaces over its element type.
void RegisterSequenceTypes(TypeRegistry& registry) {
  // The lambda is given a closed type and binds its members with the actual element type, so
  // Current is declared as TSource's argument and not as object.
  g.iterator_enumerator = registry.DefineGeneric(
      {.full_name = "System.Linq.Enumerable+Iterator`1+Enumerator", .assembly = "System.Core"},
      {"TSource"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        t.AddInterface(Core().IEnumeratorT->MakeGenericType({element}));
        ClassBinder<LazyEnumerator>(&t)
            .Method("MoveNext", &LazyEnumerator::MoveNext)
            .Property("Current", &LazyEnumerator::Current, {.parameters = {}, .result = element})
            .Method("Dispose", &LazyEnumerator::Dispose)
            .Method("Reset", &LazyEnumerator::Reset);
      });
  registry.MapNative<LazyEnumerator>(g.iterator_enumerator);
  // Shared by the iterator, the ordered sequence and the grouping, whose native classes all derive
  // from LazySequence and use its GetEnumerator. It captures nothing, so the copies held by the
  // lambdas below outlast this function.
  auto bind_sequence = [](Type& t, Type* element) {
    t.AddInterface(Sequence(element));
    ClassBinder<LazySequence>(&t).Method(
        "GetEnumerator", &LazySequence::GetEnumerator,
        {.parameters = {}, .result = Core().IEnumeratorT->MakeGenericType({element})});
  };
  g.iterator = registry.DefineGeneric(
      {.full_name = "System.Linq.Enumerable+Iterator`1", .assembly = "System.Core"}, {"TSource"},
      [bind_sequence](Type& t) { bind_sequence(t, t.GenericArguments()[0]); });
  registry.MapNative<LazySequence>(g.iterator);
  g.ordered_interface = registry.DefineGeneric(
      {.full_name = "System.Linq.IOrderedEnumerable`1",
       .assembly = "System.Core",
       .kind = TypeKind::kInterface},
      {"TElement"}, [](Type& t) { t.AddInterface(Sequence(t.GenericArguments()[0])); });
  g.ordered = registry.DefineGeneric(
      {.full_name = "System.Linq.OrderedEnumerable`1", .assembly = "System.Core"}, {"TElement"},
      [bind_sequence](Type& t) {
        // The ordered interface is added as well as the sequence one. ThenBy's declared parameter
        // asks for it, so without it the result of OrderBy could not be passed on.
        Type* element = t.GenericArguments()[0];
        t.AddInterface(g.ordered_interface->MakeGenericType({element}));
        bind_sequence(t, element);
      });
  registry.MapNative<OrderedSequence>(g.ordered);
  g.grouping_interface = registry.DefineGeneric(
      {.full_name = "System.Linq.IGrouping`2",
       .assembly = "System.Core",
       .kind = TypeKind::kInterface},
      {"TKey", "TElement"}, [](Type& t) {
        Type* key = t.GenericArguments()[0];
        t.AddInterface(Sequence(t.GenericArguments()[1]));
        // The interface has no native class to bind, so its Key getter is built by hand and passes
        // the call to the native Grouping.
        MethodInfo::Decl get;
        get.name = "get_Key";
        get.return_type = key;
        get.invoker = [](Object* self, std::span<Ref<Object>>) -> Ref<Object> {
          auto* grouping = dynamic_cast<Grouping*>(self);
          // g.grouping is assigned further down, which is in time, because this runs when the
          // getter is invoked and not while the types are being defined.
          if (!grouping) ThrowInvalidCast(self->GetType(), g.grouping);
          return grouping->Key();
        };
        MethodInfo* getter = t.AddMethod(MakeRef<MethodInfo>(std::move(get)));
        t.AddProperty(MakeRef<PropertyInfo>("Key", key, getter, nullptr));
      });
  g.grouping = registry.DefineGeneric(
      {.full_name = "System.Linq.Grouping`2", .assembly = "System.Core"}, {"TKey", "TElement"},
      [bind_sequence](Type& t) {
        Type* key = t.GenericArguments()[0];
        Type* element = t.GenericArguments()[1];
        t.AddInterface(g.grouping_interface->MakeGenericType({key, element}));
        bind_sequence(t, element);
        ClassBinder<Grouping>(&t)
            .Property("Key", &Grouping::Key, {.parameters = {}, .result = key})
            .Property("Count", &Grouping::Count);
      });
  registry.MapNative<Grouping>(g.grouping);
}

}  // namespace

// Sets up the shared definitions, then the sequence types, then the operators. The order matters:
// the binders build Func and sequence types from g, some of them during registration. The
// collection interfaces, List`1, Dictionary`2 and the Func types looked up here have to be in the
// registry beforehand.
void RegisterLinq(TypeRegistry& registry) {
  g.list = registry.Find("System.Collections.Generic.List`1");
  g.dictionary = registry.Find("System.Collections.Generic.Dictionary`2");
  g.icomparer = registry.Find("System.Collections.Generic.IComparer`1");
  g.iequality_comparer = registry.Find("System.Collections.Generic.IEqualityComparer`1");
  // Func`2 goes to index 0 and Func`5 to index 3, which is the offset that Func takes off again.
  for (int n = 2; n <= 5; ++n) g.func[n - 2] = registry.Find("System.Func`" + std::to_string(n));
  RegisterSequenceTypes(registry);
  Type* type = registry.Define(
      {.full_name = "System.Linq.Enumerable", .assembly = "System.Core", .is_abstract = true});
  EnumerableBinder e(type);
  BindProjections(e);
  BindReorderings(e);
  BindElementPicks(e);
  BindQuestions(e);
  BindMaterialisers(e);
  // The numeric overloads exist once per type. They stand beside the generic Min and Max from
  // BindQuestions, which compare by the default order and take any element type.
  BindNumbers<int32_t>(e);
  BindNumbers<int64_t>(e);
  BindNumbers<float>(e);
  BindNumbers<double>(e);
}

}  // namespace rt
