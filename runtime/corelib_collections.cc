// The generic collections' storage and behaviour. Calls into managed code (Equals, GetHashCode,
// CompareTo, predicates) never run while an iterator into the storage is held, so a callback that
// changes the collection cannot leave it torn.
#include "runtime/corelib_collections.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/corelib_sort.h"
#include "runtime/corelib_text.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace rt {
namespace {

constexpr char kIndexOutOfRange[] =
    "Index was out of range. Must be non-negative and less than the size of the "
    "collection.\nParameter name: index";

// Null hashes to 0, so a null set element can be looked up without a call on a missing object.
// ValuesEqual is the matching default equality, and the two are handed to a table together.
int32_t HashOfValue(const Ref<Object>& value) { return value ? value->GetHashCode() : 0; }
bool ValuesEqual(const Ref<Object>& a, const Ref<Object>& b) { return Equals(a.get(), b.get()); }

// The type argument at index of a construction, or none.
Type* ArgumentOf(Type* type, size_t index) {
  // A missing type or too short an argument list yields null rather than a fault, because the
  // collection constructors call this while still building their tables.
  if (!type || type->GenericArguments().size() <= index) return nullptr;
  return type->GenericArguments()[index];
}

// Dictionary methods call this before touching the table, so a null key faults with ArgumentNull
// and leaves the table as it was. The set has no such check and accepts null.
void CheckKey(const Ref<Object>& key) {
  if (!key) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: key");
}

template <typename T>
int32_t CompareNumbers(T a, T b) {
  if (a < b) return -1;
  if (a > b) return 1;
  // Integers have returned by this point. Only an unordered pair goes on, meaning that at least
  // one side is NaN.
  if (a == b) return 0;
  // Floating point: NaN orders first and equals itself.
  if constexpr (std::is_floating_point_v<T>) {
    // With a as NaN, the result is 0 against another NaN and -1 against a number.
    if (std::isnan(a)) return std::isnan(b) ? 0 : -1;
  }
  // Here b alone is NaN, so a orders after it: comparing 1.0 with NaN gives 1, the mirror of NaN
  // against 1.0.
  return 1;
}

// Same-typed primitives and enums by value; false when the pair is neither.
bool ComparePrimitives(const Object* a, const Object* b, int32_t* result) {
  Type* type = a->GetType();
  // An int against a long is not converted. The pair is reported as not comparable here, *result
  // stays unset, and the caller goes on to look for CompareTo.
  if (type != b->GetType()) return false;
  if (type->IsEnum()) {
    // The signedness of the underlying type decides the order, as the same bits mean different
    // numbers. All 64 bits set is -1 as int64_t and sorts below 1, but is the largest value as
    // uint64_t and sorts above it.
    const Primitive underlying = type->EnumUnderlyingType()->PrimitiveKind();
    const uint64_t x = EnumOrIntegerBits(a), y = EnumOrIntegerBits(b);
    *result = IsUnsignedInteger(underlying)
                  ? CompareNumbers(x, y)
                  : CompareNumbers(static_cast<int64_t>(x), static_cast<int64_t>(y));
    return true;
  }
  switch (type->PrimitiveKind()) {
#define RT_COMPARE(kind, T)                             \
  case Primitive::kind:                                 \
    *result = CompareNumbers(Unbox<T>(a), Unbox<T>(b)); \
    return true;
    RT_COMPARE(kBoolean, bool)
    RT_COMPARE(kChar, char16_t)
    RT_COMPARE(kSByte, int8_t)
    RT_COMPARE(kByte, uint8_t)
    RT_COMPARE(kInt16, int16_t)
    RT_COMPARE(kUInt16, uint16_t)
    RT_COMPARE(kInt32, int32_t)
    RT_COMPARE(kUInt32, uint32_t)
    RT_COMPARE(kInt64, int64_t)
    RT_COMPARE(kUInt64, uint64_t)
    RT_COMPARE(kSingle, float)
    RT_COMPARE(kDouble, double)
#undef RT_COMPARE
    default:
      // Structs and classes end here with *result unwritten, so a caller may read it only after a
      // true return.
      return false;
  }
}

}  // namespace

// A value type's default is a fresh instance, while a reference type's default is null. Dictionary
// lookups that miss and enumerators with no current element both rely on this.
Ref<Object> DefaultValue(Type* type) {
  return type->IsValueType() ? type->CreateInstance() : nullptr;
}

std::pair<ValueHashTable::HashHook, ValueHashTable::EqualHook> EqualityHooks(
    const Ref<Object>& comparer) {
  // Without a comparer the hooks are plain functions over the value's own GetHashCode and Equals,
  // with no method lookup or Invoke.
  if (!comparer) return {HashOfValue, ValuesEqual};
  MethodInfo* equals = nullptr;
  MethodInfo* hash = nullptr;
  for (MethodInfo* m : comparer->GetType()->GetMethods("Equals")) {
    // The parameter count separates the comparer's Equals(x, y) from the one-argument
    // Equals(object) that objects have, and the static test rules out Object.Equals(a, b). The
    // first match wins.
    if (!m->IsStatic() && m->Parameters().size() == 2 && !equals) equals = m;
  }
  for (MethodInfo* m : comparer->GetType()->GetMethods("GetHashCode")) {
    // One parameter marks the comparer's GetHashCode(x), as opposed to the parameterless one that
    // hashes the comparer itself.
    if (!m->IsStatic() && m->Parameters().size() == 1 && !hash) hash = m;
  }
  // Both methods must be found before any hook is built, so an unsuitable comparer faults when the
  // collection is constructed and not at the first lookup.
  if (!equals || !hash) {
    Throw(ExceptionKind::kInvalidCast,
          comparer->GetType()->FullName() + " is not an IEqualityComparer.");
  }
  // The collection owning the hooks keeps the comparer; the hooks use it without a count.
  Object* target = comparer.get();
  return {[target, hash](const Ref<Object>& key) {
            // The key goes through CopyValue, as do both operands of the equality hook below, so
            // the managed method is not handed the table's own stored object.
            Ref<Object> args[] = {CopyValue(key)};
            return Unbox<int32_t>(hash->Invoke(Ref<Object>(target), args));
          },
          [target, equals](const Ref<Object>& a, const Ref<Object>& b) {
            Ref<Object> args[] = {CopyValue(a), CopyValue(b)};
            return Unbox<bool>(equals->Invoke(Ref<Object>(target), args));
          }};
}

// Tries the cheapest and most specific orderings first: identity, null, strings, same-typed
// primitives, and last a reflected CompareTo. Null sorts before everything else, and two nulls are
// equal through the identity test.
int32_t CompareValues(const Ref<Object>& a, const Ref<Object>& b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  auto* sa = dynamic_cast<const String*>(a.get());
  auto* sb = dynamic_cast<const String*>(b.get());
  // Two strings are ordered by the invariant comparison and never reach the CompareTo lookup.
  if (sa && sb) return CompareInvariant(sa->View(), sb->View());
  int32_t result;
  if (ComparePrimitives(a.get(), b.get(), &result)) return result;
  // IComparable: the value's own CompareTo taking the other value.
  for (MethodInfo* method : a->GetType()->GetMethods("CompareTo")) {
    if (method->IsStatic() || method->Parameters().size() != 1) continue;
    Type* parameter = method->Parameters()[0].type.Get();
    // A type may have several CompareTo overloads, such as one for its own type and one for
    // object. The first whose parameter accepts b is used, and the others are passed over.
    if (!parameter->IsInstanceOfType(b.get())) continue;
    Ref<Object> args[] = {b};
    return Unbox<int32_t>(method->Invoke(a, args));
  }
  Throw(ExceptionKind::kArgument, "At least one object must implement IComparable.");
}

// Walks source by the first protocol that fits: array indexing, the enumerable interface, then a
// parameterless GetEnumerator found by name. The enumerator is treated the same way, by interface
// or else by MoveNext and get_Current. A source that fits none of them faults with an invalid
// cast.
void ForEachValue(const Ref<Object>& source, const std::function<void(const Ref<Object>&)>& fn) {
  if (!source) ThrowNullReference();
  if (auto* array = dynamic_cast<Array*>(source.get())) {
    for (int32_t i = 0; i < array->Length(); ++i) fn(array->GetValue(i));
    return;
  }
  Ref<Object> enumerator;
  if (IEnumerable* enumerable = AsEnumerable(source.get())) {
    enumerator = enumerable->GetEnumerator();
  } else if (MethodInfo* get = source->GetType()->GetMethod("GetEnumerator", {})) {
    enumerator = get->Invoke(source, {});
  } else {
    ThrowInvalidCast(source->GetType(), Core().IEnumerable);
  }
  // A managed GetEnumerator may return null, which has to fault before the enumerator is queried
  // below.
  if (!enumerator) ThrowNullReference();
  auto walk = [&] {
    if (IEnumerator* it = AsEnumerator(enumerator.get())) {
      while (it->MoveNext()) fn(it->Current());
      return;
    }
    MethodInfo* move = enumerator->GetType()->GetMethod("MoveNext", {});
    MethodInfo* current = enumerator->GetType()->GetMethod("get_Current", {});
    if (!move || !current) ThrowInvalidCast(enumerator->GetType(), Core().IEnumerator);
    while (Unbox<bool>(move->Invoke(enumerator, {}))) fn(current->Invoke(enumerator, {}));
  };
  // The enumerator is disposed when the walk ends, also by a fault, as foreach does.
  IDisposable* disposable = AsDisposable(enumerator.get());
  // fn and the enumerator's own methods can both throw. The catch covers either one, disposes, and
  // then rethrows the same exception to the caller.
  try {
    walk();
  } catch (...) {
    if (disposable) disposable->Dispose();
    throw;
  }
  if (disposable) disposable->Dispose();
}

// The caller passes the version it saved earlier. Any difference means that a mutation took place
// in between, whatever its direction or size.
void ManagedCollection::CheckVersion(uint32_t version) const {
  if (version != Version()) {
    Throw(ExceptionKind::kInvalidOperation,
          "Collection was modified; enumeration operation may not execute.");
  }
}

namespace {

// The enumerator of every collection (each construction's Enumerator value type): a position
// into the collection, checked against its version at every step.
class CollectionEnumerator final : public ValueType, public IEnumerator, public IDisposable {
 public:
  enum class Source { kList, kQueue, kStack, kPairs, kKeys, kValues, kSet, kLinkedList };

  // element: the type Current has (the KeyValuePair`2 construction for kPairs).
  CollectionEnumerator(Type* type, Source source, Ref<ManagedCollection> collection, Type* element)
      : type_(type),
        source_(source),
        collection_(std::move(collection)),
        element_(element),
        version_(collection_->Version()) {
    Restart();
  }

  bool MoveNext() override {
    // The check comes before the finished_ test inside Advance, so a changed collection faults
    // even when the enumerator has already reached the end.
    collection_->CheckVersion(version_);
    if (Advance()) return true;
    // Dropping current_ makes Current return the default again after the end, and finished_ keeps
    // later calls returning false.
    current_ = nullptr;
    finished_ = true;
    return false;
  }
  // A null current_ stands both for "not on an element" and for a stored null. For a reference
  // type the two give the same answer, as DefaultValue is null as well.
  Ref<Object> Current() override { return current_ ? CopyValue(current_) : DefaultValue(element_); }
  // Restarting does not renew the version: an enumerator whose collection has changed faults here
  // too and cannot be revived by Reset.
  void Reset() override {
    collection_->CheckVersion(version_);
    Restart();
  }
  void Dispose() override {}

  Ref<ValueType> Copy() const override {
    // The constructor restarts the copy and takes the collection's present version, so the whole
    // state is overwritten afterwards. Without the version_ line, copying a stale enumerator would
    // make it valid again.
    auto copy = MakeRef<CollectionEnumerator>(type_, source_, collection_, element_);
    copy->version_ = version_;
    copy->position_ = position_;
    copy->current_ = current_;
    copy->next_node_ = next_node_;
    copy->finished_ = finished_;
    return copy;
  }
  Type* GetType() const override { return type_; }
  void VisitReferences(const std::function<void(Object*)>& visit) const override {
    visit(collection_.get());
    if (current_) visit(current_.get());
    // The pending node is reported as well, since this enumerator holds its own counted reference
    // to it besides the one to the collection.
    if (next_node_) visit(next_node_.get());
  }

 private:
  void Restart() {
    position_ = 0;
    current_ = nullptr;
    finished_ = false;
    // A linked list has no index, so its position is the node to visit next. For an empty list
    // that is null, and the first Advance returns false.
    if (source_ == Source::kLinkedList) {
      next_node_ = static_cast<ManagedLinkedList&>(*collection_).First();
    }
  }

  // Moves to the next element and stores it in current_, or returns false at the end. position_
  // counts elements for the list, queue and stack, but table slots for the dictionary and set
  // sources.
  bool Advance() {
    if (finished_) return false;
    switch (source_) {
      case Source::kList: {
        const auto& list = static_cast<ManagedList&>(*collection_);
        if (position_ >= static_cast<size_t>(list.Count())) return false;
        current_ = list.ItemAt(position_++);
        return true;
      }
      case Source::kQueue: {
        const auto& items = static_cast<ManagedQueue&>(*collection_).Items();
        if (position_ >= items.size()) return false;
        // The front of the deque is the oldest item, so counting up from 0 gives the order in
        // which Dequeue would return them.
        current_ = items[position_++];
        return true;
      }
      case Source::kStack: {
        const auto& items = static_cast<ManagedStack&>(*collection_).Items();
        if (position_ >= items.size()) return false;
        // The top of the stack is the last item, so the index runs backwards: with three items,
        // positions 0, 1 and 2 read indexes 2, 1 and 0.
        current_ = items[items.size() - 1 - position_++];
        return true;
      }
      case Source::kPairs:
      case Source::kKeys:
      case Source::kValues:
      case Source::kSet: {
        const ValueHashTable& table = source_ == Source::kSet
                                          ? static_cast<ManagedHashSet&>(*collection_).Table()
                                          : static_cast<ManagedDictionary&>(*collection_).Table();
        // Slots may be empty, so the loop goes on to the next occupied one. If slots 0 and 1 are
        // empty and 2 is in use, one call yields slot 2 and leaves position_ at 3.
        while (position_ < static_cast<size_t>(table.SlotCount())) {
          const int slot = static_cast<int>(position_++);
          if (!table.Occupied(slot)) continue;
          if (source_ == Source::kPairs) {
            // The pair is made anew at each step from the slot's key and value, with element_ as
            // its type. The table itself stores no pair objects.
            current_ = MakeRef<KeyValuePair>(element_, table.KeyAt(slot), table.ValueAt(slot));
          } else {
            current_ = source_ == Source::kValues ? table.ValueAt(slot) : table.KeyAt(slot);
          }
          return true;
        }
        return false;
      }
      case Source::kLinkedList: {
        if (!next_node_) return false;
        current_ = next_node_->Value();
        // The successor is fetched while the current node is still linked. Next returns null after
        // the last node, which is what ends the walk over the ring.
        next_node_ = next_node_->Next();
        return true;
      }
    }
    return false;
  }

  Type* type_;
  Source source_;
  Ref<ManagedCollection> collection_;
  Type* element_;
  uint32_t version_;
  size_t position_ = 0;
  Ref<Object> current_;
  Ref<LinkedListNode> next_node_;
  bool finished_ = false;
};

Ref<Object> MakeEnumerator(ManagedCollection* collection, CollectionEnumerator::Source source,
                           Type* element) {
  // Wrapping the raw pointer takes a counted reference, so the collection stays alive as long as
  // its enumerator does.
  return MakeRef<CollectionEnumerator>(collection->EnumeratorType(), source,
                                       Ref<ManagedCollection>(collection), element);
}

}  // namespace

// ---- List`1 ----

void ManagedList::CheckIndex(int32_t index) const {
  // Valid indexes are 0 to Count() - 1, so an empty list rejects them all. Insert has its own
  // check because it also allows Count().
  if (index < 0 || index >= Count()) Throw(ExceptionKind::kArgumentOutOfRange, kIndexOutOfRange);
}

Ref<Object> ManagedList::Get(int32_t index) const {
  CheckIndex(index);
  return CopyValue(items_.At(static_cast<size_t>(index)));
}

void ManagedList::Set(int32_t index, const Ref<Object>& value) {
  CheckIndex(index);
  // The replaced element is held until the method returns, so its release, which may destroy it,
  // happens after the list and its version are up to date. The other removing methods keep their
  // old elements in a local for the same reason.
  Ref<Object> old = items_.Set(static_cast<size_t>(index), CopyValue(value));
  Changed();
}

// capacity_ is a number reported to managed code; setting it here does not resize items_. It may
// not fall below Count(), while a value equal to Count() is accepted.
void ManagedList::SetCapacity(int32_t capacity) {
  if (capacity < Count()) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          "capacity was less than the current size.\nParameter name: value");
  }
  capacity_ = capacity;
}

// needed is 64-bit so that Count() + 1 cannot overflow in the callers. With a capacity of 4,
// needing 5 gives 8; doubling 2^30 would give 2^31, which is clamped to INT32_MAX.
void ManagedList::EnsureCapacity(int64_t needed) {
  if (needed <= capacity_) return;
  // The platform's growth: four first, then doubling, or straight to what is needed.
  int64_t grown = capacity_ == 0 ? 4 : int64_t{capacity_} * 2;
  capacity_ = static_cast<int32_t>(std::min<int64_t>(std::max(grown, needed), INT32_MAX));
}

void ManagedList::TrimExcess() {
  // Trims only when the list is under 90 percent full. At capacity 10 the limit is 9, so 8
  // elements trim it to 8 and 9 leave it alone. The limit is truncated: at capacity 4 it is 3, so
  // 3 elements do not trim.
  if (Count() < static_cast<int32_t>(capacity_ * 0.9)) capacity_ = Count();
}

void ManagedList::Add(const Ref<Object>& value) {
  EnsureCapacity(int64_t{Count()} + 1);
  items_.PushBack(CopyValue(value));
  Changed();
}

void ManagedList::Insert(int32_t index, const Ref<Object>& value) {
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count()) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          "Index must be within the bounds of the List.\nParameter name: index");
  }
  EnsureCapacity(int64_t{Count()} + 1);
  items_.Insert(static_cast<size_t>(index), CopyValue(value));
  Changed();
}

// Removes the first equal element only. RemoveAt checks the index again, which matters because the
// Equals calls inside IndexOf may have changed the list.
bool ManagedList::Remove(const Ref<Object>& value) {
  const int32_t index = IndexOf(value);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

void ManagedList::RemoveAt(int32_t index) {
  CheckIndex(index);
  std::vector<Ref<Object>> old =
      items_.Erase(static_cast<size_t>(index), static_cast<size_t>(index) + 1);
  Changed();
}

void ManagedList::RemoveRange(int32_t index, int32_t count) {
  if (index < 0 || count < 0) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          std::string("Non-negative number required.\nParameter name: ") +
              (index < 0 ? "index" : "count"));
  }
  // Subtracting avoids the overflow that index + count could have. With 4 elements, index 3 and
  // count 2 leave 1 < 2 and fault, while index 4 with count 0 passes. An index past the end gives
  // a negative difference and faults even for count 0.
  if (Count() - index < count) {
    Throw(ExceptionKind::kArgument,
          "Offset and length were out of bounds for the array or count is greater than the "
          "number of elements from index to the end of the source collection.");
  }
  // An empty range returns before Changed, so running enumerators stay valid.
  if (count == 0) return;
  std::vector<Ref<Object>> removed =
      items_.Erase(static_cast<size_t>(index), static_cast<size_t>(index) + count);
  Changed();
}

int32_t ManagedList::IndexOf(const Ref<Object>& value) const {
  // Index-based with a held element: Equals may be the module's and may change the list.
  for (size_t i = 0; i < items_.size(); ++i) {
    Ref<Object> item = items_.At(i);
    if (ValuesEqual(item, value)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t ManagedList::LastIndexOf(const Ref<Object>& value) const {
  for (size_t i = items_.size(); i-- > 0;) {
    // Equals may have shortened the list since i was chosen. Indexes now past the end are skipped
    // until i falls within the list again.
    if (i >= items_.size()) continue;
    Ref<Object> item = items_.At(i);
    if (ValuesEqual(item, value)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Works in two passes: first the predicate marks elements, then the list is split and replaced in
// one step. If the predicate throws, the list has not been altered by this method.
int32_t ManagedList::RemoveAll(const std::function<bool(const Ref<Object>&)>& match) {
  const uint32_t version = Version();
  std::vector<bool> remove(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    remove[i] = match(CopyValue(items_.At(i)));
    // A predicate that changes the list faults at once. This also keeps the remove flags matched
    // to the elements, as they were sized before the first call.
    CheckVersion(version);
  }
  std::vector<Ref<Object>> kept, removed;
  // No managed code runs in this pass, so the indexes stay valid without further version checks.
  for (size_t i = 0; i < items_.size(); ++i) (remove[i] ? removed : kept).push_back(items_.At(i));
  // When nothing matched, the list keeps its version and its enumerators go on working.
  if (removed.empty()) return 0;
  std::vector<Ref<Object>> replaced = items_.Assign(std::move(kept));
  Changed();
  return static_cast<int32_t>(removed.size());
}

void ManagedList::Clear() {
  std::vector<Ref<Object>> old = items_.Clear();
  Changed();
}

void ManagedList::Reverse() {
  items_.Reverse();
  Changed();
}

void ManagedList::Sort(const std::function<bool(const Ref<Object>&, const Ref<Object>&)>& less) {
  // The comparison runs on a snapshot, not on the live storage, so a comparer that throws leaves
  // the list in its old order.
  std::vector<Ref<Object>> sorted = SortedCopy(items_.Snapshot(), less);
  std::vector<Ref<Object>> replaced = items_.Assign(std::move(sorted));
  Changed();
}

Ref<Array> ManagedList::ToArray() const {
  Ref<Array> array = Array::New(Argument(0), Count());
  for (int32_t i = 0; i < Count(); ++i) array->SetValue(i, items_.At(static_cast<size_t>(i)));
  return array;
}

IEnumerator* EnumeratorOfObject(Object* o) {
  // The exact class is the common case: foreach asks it twice per element, and the cast would
  // walk the enumerator's three bases comparing names.
  if (o && &typeid(*o) == &typeid(CollectionEnumerator)) {
    return static_cast<CollectionEnumerator*>(o);
  }
  return AsEnumerator(o);
}

Ref<Object> ManagedList::GetEnumerator() {
  return MakeEnumerator(this, CollectionEnumerator::Source::kList, Argument(0));
}

void ManagedList::VisitReferences(const std::function<void(Object*)>& visit) const {
  items_.Visit(visit);
}

// ---- KeyValuePair`2 ----

Ref<String> KeyValuePair::ToString() const {
  // A null key or value prints as nothing, so a key of 1 with a null value gives "[1, ]".
  std::u16string text = u"[";
  if (key_) text += key_->ToString()->View();
  text += u", ";
  if (value_) text += value_->ToString()->View();
  text += u"]";
  return String::FromUtf16(std::move(text));
}

bool KeyValuePair::Equals(const Object* other) const {
  auto* pair = dynamic_cast<const KeyValuePair*>(other);
  // Pairs from different constructions are never equal, even with equal contents, because type_ is
  // compared by pointer first.
  return pair && pair->type_ == type_ && rt::Equals(key_.get(), pair->key_.get()) &&
         rt::Equals(value_.get(), pair->value_.get());
}

// Hashing the key alone is consistent with Equals, since equal pairs have equal keys. Pairs that
// share a key but differ in value merely collide.
int32_t KeyValuePair::GetHashCode() const { return HashOfValue(key_); }

void KeyValuePair::VisitReferences(const std::function<void(Object*)>& visit) const {
  if (key_) visit(key_.get());
  if (value_) visit(value_.get());
}

// ---- Dictionary`2 ----

ManagedDictionary::ManagedDictionary(Type* type, Type* enumerator_type, Type* pair_type)
    : ManagedCollection(type, enumerator_type),
      pair_type_(pair_type),
      table_(HashOfValue, ValuesEqual, ArgumentOf(type, 0), ArgumentOf(type, 1), true) {}

ManagedDictionary::ManagedDictionary(Type* type, Type* enumerator_type, Type* pair_type,
                                     Ref<Object> comparer)
    : ManagedCollection(type, enumerator_type),
      pair_type_(pair_type),
      comparer_(std::move(comparer)),
      table_(EqualityHooks(comparer_).first, EqualityHooks(comparer_).second, ArgumentOf(type, 0),
             ArgumentOf(type, 1), !comparer_) {}

void ManagedDictionary::Add(const Ref<Object>& key, const Ref<Object>& value) {
  CheckKey(key);
  // With false as the last argument an existing key is left in place, and second reports whether
  // an entry was added. Set passes true to replace the value instead.
  if (!table_.Insert(CopyValue(key), CopyValue(value), false).second) {
    Throw(ExceptionKind::kArgument, "An item with the same key has already been added. Key: " +
                                        ToStringOrEmpty(key.get())->ToUtf8());
  }
}

void ManagedDictionary::Set(const Ref<Object>& key, const Ref<Object>& value) {
  CheckKey(key);
  table_.Insert(CopyValue(key), CopyValue(value), true);
}

Ref<Object> ManagedDictionary::Get(const Ref<Object>& key) const {
  Ref<Object> value;
  // A null key faults with ArgumentNull inside TryGet, before a missing key can be reported as
  // KeyNotFound.
  if (!TryGet(key, &value)) {
    Throw(ExceptionKind::kKeyNotFound, "The given key was not present in the dictionary.");
  }
  return value;
}

// Writes *value on both outcomes: a miss stores the default of the value type, so a dictionary of
// int values yields a boxed 0 and not null.
bool ManagedDictionary::TryGet(const Ref<Object>& key, Ref<Object>* value) const {
  CheckKey(key);
  const int slot = table_.Find(key);
  if (slot < 0) {
    *value = DefaultValue(Argument(1));
    return false;
  }
  *value = CopyValue(table_.ValueAt(slot));
  return true;
}

bool ManagedDictionary::ContainsKey(const Ref<Object>& key) const {
  CheckKey(key);
  return table_.Find(key) >= 0;
}

// Scans the slots one by one, as values are not hashed. The candidate is held during the call
// because Equals may change the dictionary.
bool ManagedDictionary::ContainsValue(const Ref<Object>& value) const {
  for (int slot = 0; slot < table_.SlotCount(); ++slot) {
    if (!table_.Occupied(slot)) continue;
    Ref<Object> candidate = table_.ValueAt(slot);
    if (ValuesEqual(candidate, value)) return true;
  }
  return false;
}

bool ManagedDictionary::Remove(const Ref<Object>& key) {
  CheckKey(key);
  return table_.Remove(key);
}

void ManagedDictionary::Clear() { table_.Clear(); }

Ref<Object> ManagedDictionary::GetEnumerator() {
  return MakeEnumerator(this, CollectionEnumerator::Source::kPairs, pair_type_);
}

Ref<Object> DictionaryView::GetEnumerator() {
  using Source = CollectionEnumerator::Source;
  // The view stores no elements: its enumerator runs over the dictionary's own table and is
  // checked against the dictionary's version. Type argument 0 is the key type and 1 the value
  // type.
  return MakeRef<CollectionEnumerator>(enumerator_type_, keys_ ? Source::kKeys : Source::kValues,
                                       dictionary_, dictionary_->Argument(keys_ ? 0 : 1));
}

void ManagedDictionary::VisitReferences(const std::function<void(Object*)>& visit) const {
  if (comparer_) visit(comparer_.get());
  // The references are gathered into a list first, so the visitor runs after the table has
  // finished listing them.
  std::vector<Ref<Object>> held;
  table_.ListReferences(&held);
  for (const auto& o : held) visit(o.get());
}

// ---- HashSet`1 ----

ManagedHashSet::ManagedHashSet(Type* type, Type* enumerator_type)
    : ManagedCollection(type, enumerator_type),
      table_(HashOfValue, ValuesEqual, ArgumentOf(type, 0), nullptr, true) {}

ManagedHashSet::ManagedHashSet(Type* type, Type* enumerator_type, Ref<Object> comparer)
    : ManagedCollection(type, enumerator_type),
      comparer_(std::move(comparer)),
      table_(EqualityHooks(comparer_).first, EqualityHooks(comparer_).second, ArgumentOf(type, 0),
             nullptr, !comparer_) {}

// The set uses the same table as the dictionary with a null value per element. Adding a duplicate
// returns false and keeps the element already stored.
bool ManagedHashSet::Add(const Ref<Object>& value) {
  return table_.Insert(CopyValue(value), nullptr, false).second;
}
bool ManagedHashSet::Remove(const Ref<Object>& value) { return table_.Remove(value); }
bool ManagedHashSet::Contains(const Ref<Object>& value) const { return table_.Find(value) >= 0; }
void ManagedHashSet::Clear() { table_.Clear(); }

Ref<Object> ManagedHashSet::GetEnumerator() {
  return MakeEnumerator(this, CollectionEnumerator::Source::kSet, Argument(0));
}

void ManagedHashSet::VisitReferences(const std::function<void(Object*)>& visit) const {
  if (comparer_) visit(comparer_.get());
  std::vector<Ref<Object>> held;
  table_.ListReferences(&held);
  for (const auto& o : held) visit(o.get());
}

// ---- Queue`1 and Stack`1 ----

void ManagedQueue::Enqueue(const Ref<Object>& value) {
  items_.push_back(CopyValue(value));
  Changed();
}

Ref<Object> ManagedQueue::Dequeue() {
  if (items_.empty()) Throw(ExceptionKind::kInvalidOperation, "Queue empty.");
  // The item leaves the queue, so it is moved out without a copy. Peek leaves it in place and
  // hands out CopyValue of it.
  Ref<Object> front = std::move(items_.front());
  items_.pop_front();
  Changed();
  return front;
}

Ref<Object> ManagedQueue::Peek() const {
  if (items_.empty()) Throw(ExceptionKind::kInvalidOperation, "Queue empty.");
  return CopyValue(items_.front());
}

bool ManagedQueue::Contains(const Ref<Object>& value) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    Ref<Object> item = items_[i];
    if (ValuesEqual(item, value)) return true;
  }
  return false;
}

void ManagedQueue::Clear() {
  std::deque<Ref<Object>> old = std::move(items_);
  // A moved-from deque is valid but its contents are unspecified, so clear is what guarantees that
  // it is empty. The old items are released when the method returns, after the version has
  // changed.
  items_.clear();
  Changed();
}

Ref<Object> ManagedQueue::GetEnumerator() {
  return MakeEnumerator(this, CollectionEnumerator::Source::kQueue, Argument(0));
}

void ManagedQueue::VisitReferences(const std::function<void(Object*)>& visit) const {
  for (const auto& item : items_) {
    if (item) visit(item.get());
  }
}

void ManagedStack::Push(const Ref<Object>& value) {
  items_.push_back(CopyValue(value));
  Changed();
}

Ref<Object> ManagedStack::Pop() {
  if (items_.empty()) Throw(ExceptionKind::kInvalidOperation, "Stack empty.");
  Ref<Object> top = std::move(items_.back());
  items_.pop_back();
  Changed();
  return top;
}

Ref<Object> ManagedStack::Peek() const {
  if (items_.empty()) Throw(ExceptionKind::kInvalidOperation, "Stack empty.");
  return CopyValue(items_.back());
}

bool ManagedStack::Contains(const Ref<Object>& value) const {
  for (size_t i = items_.size(); i-- > 0;) {
    // Equals may have popped items during the search, so indexes beyond the present top are
    // skipped.
    if (i >= items_.size()) continue;
    Ref<Object> item = items_[i];
    if (ValuesEqual(item, value)) return true;
  }
  return false;
}

void ManagedStack::Clear() {
  std::vector<Ref<Object>> old = std::move(items_);
  items_.clear();
  Changed();
}

Ref<Object> ManagedStack::GetEnumerator() {
  return MakeEnumerator(this, CollectionEnumerator::Source::kStack, Argument(0));
}

void ManagedStack::VisitReferences(const std::function<void(Object*)>& visit) const {
  for (const auto& item : items_) {
    if (item) visit(item.get());
  }
}

// ---- LinkedList`1 ----

Ref<Object> LinkedListNode::Value() const { return CopyValue(value_); }
// Does not mark the list as changed, so a node's value may be set during enumeration without
// faulting the next step.
void LinkedListNode::SetValue(const Ref<Object>& value) { value_ = CopyValue(value); }

Ref<LinkedListNode> LinkedListNode::Next() const {
  // The nodes form a ring, so the last node's next_ is the head and has to be turned into null
  // here. A node taken out of its list has no list_ and also returns null.
  if (!list_ || next_ == list_->First().get()) return nullptr;
  return Ref<LinkedListNode>(next_);
}

Ref<LinkedListNode> LinkedListNode::Previous() const {
  if (!list_ || this == list_->First().get()) return nullptr;
  return Ref<LinkedListNode>(prev_);
}

void LinkedListNode::VisitReferences(const std::function<void(Object*)>& visit) const {
  if (value_) visit(value_.get());
}

// Managed code may still hold nodes when the list dies. Unlinking them clears their list_, which
// would otherwise point at a destroyed list.
ManagedLinkedList::~ManagedLinkedList() {
  while (head_) Unlink(head_);
}

Ref<LinkedListNode> ManagedLinkedList::Last() const {
  // The ring makes the tail the head's predecessor, so no separate tail pointer is kept.
  return Ref<LinkedListNode>(head_ ? head_->prev_ : nullptr);
}

Ref<LinkedListNode> ManagedLinkedList::NewNode(const Ref<Object>& value) {
  return MakeRef<LinkedListNode>(node_type_, CopyValue(value));
}

// Inserts node ahead of before, or at the end when before is null. In a ring the end is the place
// just ahead of the head: adding C to A, B puts it between B and A. This never moves a non-null
// head_, so a caller that wants node first must set head_ itself.
void ManagedLinkedList::Link(LinkedListNode* node, LinkedListNode* before) {
  node->AddRef();  // the list's reference
  node->list_ = this;
  if (!head_) {
    node->next_ = node->prev_ = node;
    head_ = node;
  } else {
    LinkedListNode* next = before ? before : head_;
    node->next_ = next;
    node->prev_ = next->prev_;
    next->prev_->next_ = node;
    next->prev_ = node;
  }
  count_++;
  Changed();
}

// The node must be in this list. One whose next_ is itself is the sole member, so the ring becomes
// empty; otherwise its neighbours are joined, and the head moves on if it was the one removed.
void ManagedLinkedList::Unlink(LinkedListNode* node) {
  if (node->next_ == node) {
    head_ = nullptr;
  } else {
    node->next_->prev_ = node->prev_;
    node->prev_->next_ = node->next_;
    if (head_ == node) head_ = node->next_;
  }
  node->list_ = nullptr;
  node->next_ = node->prev_ = nullptr;
  count_--;
  Changed();
  // Gives back the reference taken in Link. It comes last because it may destroy the node, and by
  // then the links, count and version are consistent.
  node->Release();
}

void ManagedLinkedList::CheckNode(const Ref<LinkedListNode>& node) const {
  if (!node) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: node");
  // This rejects nodes of other lists as well as removed ones, whose list_ is null. Linking next
  // to either would corrupt a ring and the counts.
  if (node->list_ != this) {
    Throw(ExceptionKind::kInvalidOperation,
          "The LinkedList node does not belong to current LinkedList.");
  }
}

Ref<LinkedListNode> ManagedLinkedList::AddFirst(const Ref<Object>& value) {
  Ref<LinkedListNode> node = NewNode(value);
  // Linking ahead of the old head is the same place in the ring as the end; moving head_ to the
  // new node is what makes it first.
  Link(node.get(), head_);
  head_ = node.get();
  return node;
}

Ref<LinkedListNode> ManagedLinkedList::AddLast(const Ref<Object>& value) {
  Ref<LinkedListNode> node = NewNode(value);
  Link(node.get(), nullptr);
  return node;
}

Ref<LinkedListNode> ManagedLinkedList::AddBefore(const Ref<LinkedListNode>& node,
                                                 const Ref<Object>& value) {
  CheckNode(node);
  Ref<LinkedListNode> added = NewNode(value);
  Link(added.get(), node.get());
  // A node put before the head becomes the new first element. Without this step it would sit at
  // the tail.
  if (node.get() == head_) head_ = added.get();
  return added;
}

Ref<LinkedListNode> ManagedLinkedList::AddAfter(const Ref<LinkedListNode>& node,
                                                const Ref<Object>& value) {
  CheckNode(node);
  Ref<LinkedListNode> added = NewNode(value);
  // After the tail, next_ is the head, and null asks Link for the end. head_ stays as it is, so
  // the new node becomes the last.
  Link(added.get(), node->next_ == head_ ? nullptr : node->next_);
  return added;
}

Ref<LinkedListNode> ManagedLinkedList::Find(const Ref<Object>& value) const {
  Ref<LinkedListNode> node = First();
  while (node) {
    Ref<Object> item = node->value_;
    // Equals may have removed the matching node from the list. It is then reported as not found,
    // so that Remove does not unlink it a second time.
    if (ValuesEqual(item, value)) return node->list_ == this ? node : nullptr;
    node = node->Next();
  }
  return nullptr;
}

bool ManagedLinkedList::Remove(const Ref<Object>& value) {
  Ref<LinkedListNode> node = Find(value);
  if (!node) return false;
  Unlink(node.get());
  return true;
}

void ManagedLinkedList::RemoveNode(const Ref<LinkedListNode>& node) {
  CheckNode(node);
  Unlink(node.get());
}

void ManagedLinkedList::RemoveFirst() {
  if (!head_) Throw(ExceptionKind::kInvalidOperation, "The LinkedList is empty.");
  Unlink(head_);
}

void ManagedLinkedList::RemoveLast() {
  if (!head_) Throw(ExceptionKind::kInvalidOperation, "The LinkedList is empty.");
  // The tail is head_->prev_. With one element that is the head itself, and Unlink empties the
  // list.
  Unlink(head_->prev_);
}

void ManagedLinkedList::Clear() {
  while (head_) Unlink(head_);
}

Ref<Object> ManagedLinkedList::GetEnumerator() {
  return MakeEnumerator(this, CollectionEnumerator::Source::kLinkedList, Argument(0));
}

void ManagedLinkedList::VisitReferences(const std::function<void(Object*)>& visit) const {
  // The do loop below visits before it tests, because it starts at the node that also marks the
  // end. It therefore needs at least one node.
  if (!head_) return;
  LinkedListNode* node = head_;
  do {
    visit(node);
    node = node->next_;
  } while (node != head_);
}

}  // namespace rt
