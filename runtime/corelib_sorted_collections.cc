// SortedDictionary`2, SortedList`2 and SortedSet`1: keys kept in the order of a comparer (the
// default order, or the module's IComparer<T>), in one sorted store. The comparer is the
// module's code, so it may throw or misbehave: a store is changed only after its search is done,
// and every index the search takes is checked against the store as it is then.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/core_library.h"
#include "runtime/corelib_collections.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/interfaces.h"
#include "runtime/type_registry.h"

namespace rt {
namespace {

constexpr char kGeneric[] = "System.Collections.Generic.";

struct Definitions {
  Type* icomparer;
  Type* icollection;
  Type* ilist;
  Type* idictionary;
  Type* key_value_pair;
  Type* predicate;
  Type* dictionary_enumerator;
  Type* key_collection;
  Type* value_collection;
  Type* key_enumerator;
  Type* value_enumerator;
  Type* list_keys;
  Type* list_values;
  Type* list_enumerator;
  Type* list_key_enumerator;
  Type* list_value_enumerator;
  Type* set_enumerator;
};
Definitions g;

Type* Construct(Type* definition, std::initializer_list<Type*> arguments) {
  return definition->MakeGenericType(arguments);
}

Type::Decl Decl(const std::string& name, TypeKind kind = TypeKind::kClass) {
  return {.full_name = kGeneric + name, .assembly = "System", .kind = kind};
}

[[noreturn]] void NullArgument(const char* name) {
  Throw(ExceptionKind::kArgumentNull,
        std::string("Value cannot be null.\nParameter name: ") + name);
}

[[noreturn]] void BadIndex(int32_t index) {
  Throw(ExceptionKind::kArgumentOutOfRange,
        "Index was out of range. Must be non-negative and less than the size of the "
        "collection.\nParameter name: index\nActual value was " +
            std::to_string(index) + ".");
}

using Compare = std::function<int32_t(const Ref<Object>&, const Ref<Object>&)>;

// The order of an IComparer<T> object, or the default order for none.
Compare OrderOf(const Ref<Object>& comparer) {
  if (!comparer) return CompareValues;
  MethodInfo* compare = comparer->GetType()->FindMethod("Compare");
  if (!compare) ThrowInvalidCast(comparer->GetType(), g.icomparer);
  return [comparer, compare](const Ref<Object>& a, const Ref<Object>& b) {
    Ref<Object> args[] = {CopyValue(a), CopyValue(b)};
    return Unbox<int32_t>(compare->Invoke(comparer, args));
  };
}

// Keys in order, each with its value (none for a set).
class SortedStore final : public ManagedCollection, public IEnumerable {
 public:
  enum class Kind { kDictionary, kList, kSet };
  SortedStore(Type* type, Type* enumerator_type, Kind kind, Ref<Object> comparer)
      : ManagedCollection(type, enumerator_type),
        kind_(kind),
        comparer_(std::move(comparer)),
        order_(OrderOf(comparer_)) {}

  Kind StoreKind() const { return kind_; }
  const Ref<Object>& ComparerObject() const { return comparer_; }
  int32_t Count() const { return static_cast<int32_t>(keys_.size()); }
  const std::vector<Ref<Object>>& Keys() const { return keys_; }
  const std::vector<Ref<Object>>& Values() const { return values_; }
  Type* KeyType() const { return Argument(0); }
  Type* ValuesType() const { return kind_ == Kind::kSet ? Argument(0) : Argument(1); }

  // The index of key, else the complement of where it would go.
  int32_t Search(const Ref<Object>& key) const {
    int32_t low = 0;
    int32_t high = Count() - 1;
    while (low <= high) {
      int32_t middle = low + ((high - low) >> 1);
      Ref<Object> probe = keys_[static_cast<size_t>(middle)];
      int32_t c = order_(probe, key);
      // The comparison may have changed the store.
      high = std::min(high, Count() - 1);
      if (c == 0) return middle;
      if (c < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    return ~std::min(low, Count());
  }

  // Adds key unless present; with overwrite, a present key takes the value. False when present.
  bool Put(const Ref<Object>& key, const Ref<Object>& value, bool overwrite) {
    if (!key && kind_ != Kind::kSet) NullArgument("key");
    int32_t at = Search(key);
    if (at >= 0) {
      if (!overwrite) return false;
      values_[static_cast<size_t>(at)] = CopyValue(value);
      Changed();
      return true;
    }
    size_t where = static_cast<size_t>(~at);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(where), CopyValue(key));
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(where), CopyValue(value));
    Changed();
    return true;
  }

  bool Remove(const Ref<Object>& key) {
    if (!key && kind_ != Kind::kSet) NullArgument("key");
    int32_t at = Search(key);
    if (at < 0) return false;
    RemoveAt(at);
    return true;
  }

  void RemoveAt(int32_t index) {
    if (index < 0 || index >= Count()) BadIndex(index);
    Ref<Object> key = std::move(keys_[static_cast<size_t>(index)]);
    Ref<Object> value = std::move(values_[static_cast<size_t>(index)]);
    keys_.erase(keys_.begin() + index);
    values_.erase(values_.begin() + index);
    Changed();
  }

  void Clear() {
    std::vector<Ref<Object>> keys = std::move(keys_), values = std::move(values_);
    keys_.clear();
    values_.clear();
    Changed();
  }

  Ref<Object> ValueOf(const Ref<Object>& key) const {
    if (!key) NullArgument("key");
    int32_t at = Search(key);
    if (at < 0) {
      Throw(ExceptionKind::kKeyNotFound, "The given key '" + ToStringOrEmpty(key.get())->ToUtf8() +
                                             "' was not present in the dictionary.");
    }
    return CopyValue(values_[static_cast<size_t>(at)]);
  }

  bool TryGet(const Ref<Object>& key, Ref<Object>* value) const {
    if (!key) NullArgument("key");
    int32_t at = Search(key);
    *value = at >= 0 ? CopyValue(values_[static_cast<size_t>(at)]) : DefaultValue(ValuesType());
    return at >= 0;
  }

  int32_t IndexOfValue(const Ref<Object>& value) const {
    for (size_t i = 0; i < values_.size(); ++i) {
      Ref<Object> v = values_[i];
      if (rt::Equals(v.get(), value.get())) return static_cast<int32_t>(i);
    }
    return -1;
  }

  Ref<Object> GetEnumerator() override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override {
    for (const auto& k : keys_) visit(k.get());
    for (const auto& v : values_) visit(v.get());
    visit(comparer_.get());
  }

 private:
  Kind kind_;
  Ref<Object> comparer_;
  Compare order_;
  std::vector<Ref<Object>> keys_;
  std::vector<Ref<Object>> values_;
};

// What an enumerator of a store yields.
enum class Yield { kPairs, kKeys, kValues };

class SortedEnumerator final : public rt::ValueType, public IEnumerator, public IDisposable {
 public:
  SortedEnumerator(Type* type, Ref<SortedStore> store, Yield yield, Type* element)
      : type_(type),
        store_(std::move(store)),
        yield_(yield),
        element_(element),
        version_(store_->Version()) {}

  bool MoveNext() override {
    store_->CheckVersion(version_);
    if (position_ >= store_->Count()) {
      position_ = store_->Count() + 1;
      current_ = nullptr;
      return false;
    }
    size_t i = static_cast<size_t>(position_++);
    switch (yield_) {
      case Yield::kPairs:
        current_ = MakeRef<KeyValuePair>(element_, store_->Keys()[i], store_->Values()[i]);
        break;
      case Yield::kKeys:
        current_ = store_->Keys()[i];
        break;
      case Yield::kValues:
        current_ = store_->Values()[i];
        break;
    }
    return true;
  }
  Ref<Object> Current() override { return current_ ? CopyValue(current_) : DefaultValue(element_); }
  void Reset() override {
    store_->CheckVersion(version_);
    position_ = 0;
    current_ = nullptr;
  }
  void Dispose() override {}
  Ref<rt::ValueType> Copy() const override {
    auto copy = MakeRef<SortedEnumerator>(type_, store_, yield_, element_);
    copy->version_ = version_;
    copy->position_ = position_;
    copy->current_ = current_;
    return copy;
  }
  Type* GetType() const override { return type_; }
  void VisitReferences(const std::function<void(Object*)>& visit) const override {
    visit(store_.get());
    if (current_) visit(current_.get());
  }

 private:
  Type* type_;
  Ref<SortedStore> store_;
  Yield yield_;
  Type* element_;
  uint32_t version_;
  int32_t position_ = 0;
  Ref<Object> current_;
};

Type* PairOf(const SortedStore& s) {
  return Construct(g.key_value_pair, {s.KeyType(), s.ValuesType()});
}

Ref<Object> SortedStore::GetEnumerator() {
  Ref<SortedStore> self(this);
  if (kind_ == Kind::kSet) {
    return MakeRef<SortedEnumerator>(EnumeratorType(), self, Yield::kKeys, KeyType());
  }
  return MakeRef<SortedEnumerator>(EnumeratorType(), self, Yield::kPairs, PairOf(*this));
}

// Keys or values of a dictionary or list, live: SortedDictionary's KeyCollection and
// ValueCollection, SortedList's KeyList and ValueList (read-only lists).
class StoreView final : public Object, public IEnumerable {
 public:
  StoreView(Type* type, Type* enumerator_type, Ref<SortedStore> store, bool keys)
      : type_(type), enumerator_type_(enumerator_type), store_(std::move(store)), keys_(keys) {}
  Type* GetType() const override { return type_; }
  int32_t Count() const { return store_->Count(); }
  const std::vector<Ref<Object>>& Items() const {
    return keys_ ? store_->Keys() : store_->Values();
  }
  Type* Element() const { return keys_ ? store_->KeyType() : store_->ValuesType(); }
  Ref<Object> Get(int32_t index) const {
    if (index < 0 || index >= Count()) BadIndex(index);
    return CopyValue(Items()[static_cast<size_t>(index)]);
  }
  int32_t IndexOf(const Ref<Object>& value) const {
    if (keys_) {
      int32_t at = store_->Search(value);
      return at >= 0 ? at : -1;
    }
    return store_->IndexOfValue(value);
  }
  Ref<Object> GetEnumerator() override {
    return MakeRef<SortedEnumerator>(enumerator_type_, store_,
                                     keys_ ? Yield::kKeys : Yield::kValues, Element());
  }
  void VisitReferences(const std::function<void(Object*)>& visit) const override {
    visit(store_.get());
  }

 private:
  Type* type_;
  Type* enumerator_type_;
  Ref<SortedStore> store_;
  bool keys_;
};

[[noreturn]] void ReadOnly(bool keys) {
  Throw(ExceptionKind::kNotSupported, keys ? "Mutating a key collection derived from a dictionary "
                                             "is not allowed."
                                           : "Mutating a value collection derived from a "
                                             "dictionary is not allowed.");
}

// An enumerator value type yielding `element_of(construction)`.
void DefineEnumerator(TypeRegistry& registry, Type** slot, const std::string& name,
                      std::vector<std::string> parameters, Type* (*element_of)(const Type&)) {
  *slot = registry.DefineGeneric(
      Decl(name, TypeKind::kValueType), std::move(parameters), [element_of](Type& t) {
        Type* element = element_of(t);
        t.AddInterface(Construct(Core().IEnumeratorT, {element}));
        ClassBinder<SortedEnumerator>(&t)
            .Method("MoveNext", &SortedEnumerator::MoveNext)
            .Property("Current", &SortedEnumerator::Current, {.parameters = {}, .result = element})
            .Method("Reset", &SortedEnumerator::Reset)
            .Method("Dispose", &SortedEnumerator::Dispose);
      });
}

Type* FirstArgument(const Type& t) { return t.GenericArguments()[0]; }
Type* SecondArgument(const Type& t) { return t.GenericArguments()[1]; }
Type* PairArgument(const Type& t) {
  return Construct(g.key_value_pair, {t.GenericArguments()[0], t.GenericArguments()[1]});
}

// Fills a store from a source of pairs (an IDictionary).
void PutAll(SortedStore& store, const Ref<Object>& source) {
  if (!source) NullArgument("dictionary");
  std::vector<Ref<Object>> items;
  ForEachValue(source, [&](const Ref<Object>& v) { items.push_back(v); });
  for (const Ref<Object>& item : items) {
    auto* pair = dynamic_cast<KeyValuePair*>(item.get());
    if (!pair) ThrowInvalidCast(item ? item->GetType() : Core().Object, store.GetType());
    if (!store.Put(pair->Key(), pair->Value(), false)) {
      Throw(ExceptionKind::kArgument, "An item with the same key has already been added.");
    }
  }
}

// The members SortedDictionary and SortedList share.
ClassBinder<SortedStore> BindTable(Type& t, Type* enumerator, SortedStore::Kind kind,
                                   Type* keys_type, Type* keys_enumerator, Type* values_type,
                                   Type* values_enumerator, TypeRef enumerator_result) {
  Type* self = &t;
  Type* key = t.GenericArguments()[0];
  Type* value = t.GenericArguments()[1];
  Type* comparer = Construct(g.icomparer, {key});
  Type* idictionary = Construct(g.idictionary, {key, value});
  t.AddInterface(idictionary);
  auto make = [self, enumerator, kind](Ref<Object> c) {
    return MakeRef<SortedStore>(self, enumerator, kind, c);
  };
  auto view = [](Type* type, Type* view_enumerator, bool keys) {
    return [type, view_enumerator, keys](SortedStore& s) {
      return MakeRef<StoreView>(type, view_enumerator, Ref<SortedStore>(&s), keys);
    };
  };
  ClassBinder<SortedStore> binder(self);
  binder.Constructor([make] { return make(nullptr); })
      .Constructor([make](Ref<Object> c) { return make(c); }, {.parameters = {comparer}})
      .Constructor(
          [make](Ref<Object> source) {
            Ref<SortedStore> s = make(nullptr);
            PutAll(*s, source);
            return s;
          },
          {.parameters = {idictionary}})
      .Constructor(
          [make](Ref<Object> source, Ref<Object> c) {
            Ref<SortedStore> s = make(c);
            PutAll(*s, source);
            return s;
          },
          {.parameters = {idictionary, comparer}})
      .Property("Count", &SortedStore::Count)
      .Property(
          "Item", [](const SortedStore& s, Ref<Object> k) { return s.ValueOf(k); },
          [](SortedStore& s, Ref<Object> k, Ref<Object> v) { s.Put(k, v, true); },
          {.parameters = {key}, .result = value})
      .Method("ContainsKey",
              [](const SortedStore& s, Ref<Object> k) {
                if (!k) NullArgument("key");
                return s.Search(k) >= 0;
              },
              {.parameters = {key}})
      .Method("ContainsValue",
              [](const SortedStore& s, Ref<Object> v) { return s.IndexOfValue(v) >= 0; },
              {.parameters = {value}})
      .Method("TryGetValue",
              [](const SortedStore& s, Ref<Object> k, Ref<Object>& v) { return s.TryGet(k, &v); },
              {.parameters = {key, value->MakeByRefType()}})
      .Method("Remove", [](SortedStore& s, Ref<Object> k) { return s.Remove(k); },
              {.parameters = {key}})
      .Method("Clear", &SortedStore::Clear)
      .Property("Keys", view(keys_type, keys_enumerator, true),
                {.parameters = {}, .result = keys_type})
      .Property("Values", view(values_type, values_enumerator, false),
                {.parameters = {}, .result = values_type})
      .Method("GetEnumerator", &SortedStore::GetEnumerator,
              {.parameters = {}, .result = enumerator_result});
  return binder;
}

// A view type (KeyCollection, ValueCollection, KeyList, ValueList) over element `element_of`.
void DefineView(TypeRegistry& registry, Type** slot, const std::string& name, Type** enumerator,
                bool keys, bool indexed) {
  *slot =
      registry.DefineGeneric(Decl(name), {"TKey", "TValue"}, [enumerator, keys, indexed](Type& t) {
        Type* element = t.GenericArguments()[keys ? 0 : 1];
        Type* view_enumerator =
            Construct(*enumerator, {t.GenericArguments()[0], t.GenericArguments()[1]});
        t.AddInterface(Construct(indexed ? g.ilist : g.icollection, {element}));
        ClassBinder<StoreView> binder(&t);
        binder.Property("Count", &StoreView::Count)
            .Method("Contains",
                    [](const StoreView& v, Ref<Object> item) { return v.IndexOf(item) >= 0; },
                    {.parameters = {element}})
            .Method("GetEnumerator", &StoreView::GetEnumerator,
                    {.parameters = {}, .result = view_enumerator})
            .Method("Add", [keys](StoreView&, Ref<Object>) { ReadOnly(keys); },
                    {.parameters = {element}})
            .Method("Remove", [keys](StoreView&, Ref<Object>) -> bool { ReadOnly(keys); },
                    {.parameters = {element}})
            .Method("Clear", [keys](StoreView&) { ReadOnly(keys); })
            .Method("CopyTo",
                    [](const StoreView& v, Ref<Array> target, int32_t index) {
                      if (!target) NullArgument("array");
                      if (index < 0 || index > target->Length() - v.Count()) {
                        Throw(ExceptionKind::kArgument,
                              "Destination array is not long enough to copy all the items in the "
                              "collection. Check array index and length.");
                      }
                      for (int32_t i = 0; i < v.Count(); ++i) target->SetValue(index + i, v.Get(i));
                    },
                    {.parameters = {element->MakeArrayType(), {}}});
        if (indexed) {
          binder
              .Property(
                  "Item", [](const StoreView& v, int32_t index) { return v.Get(index); },
                  [keys](StoreView&, int32_t, Ref<Object>) { ReadOnly(keys); },
                  {.parameters = {TypeRef()}, .result = element})
              .Method("IndexOf",
                      [](const StoreView& v, Ref<Object> item) { return v.IndexOf(item); },
                      {.parameters = {element}});
        }
      });
  registry.MapNative<StoreView>(*slot);
}

void RegisterSortedDictionary(TypeRegistry& registry) {
  Type* definition =
      registry.DefineGeneric(Decl("SortedDictionary`2"), {"TKey", "TValue"}, [](Type& t) {
        Type* key = t.GenericArguments()[0];
        Type* value = t.GenericArguments()[1];
        Type* enumerator = Construct(g.dictionary_enumerator, {key, value});
        BindTable(t, enumerator, SortedStore::Kind::kDictionary,
                  Construct(g.key_collection, {key, value}),
                  Construct(g.key_enumerator, {key, value}),
                  Construct(g.value_collection, {key, value}),
                  Construct(g.value_enumerator, {key, value}), enumerator)
            .Method("Add",
                    [](SortedStore& s, Ref<Object> k, Ref<Object> v) {
                      if (!s.Put(k, v, false)) {
                        Throw(ExceptionKind::kArgument,
                              "An item with the same key has "
                              "already been added. Key: " +
                                  ToStringOrEmpty(MakeRef<KeyValuePair>(PairOf(s), k, v).get())
                                      ->ToUtf8());
                      }
                    },
                    {.parameters = {key, value}});
      });
  registry.MapNative<SortedStore>(definition);
  DefineEnumerator(registry, &g.dictionary_enumerator, "SortedDictionary`2+Enumerator",
                   {"TKey", "TValue"}, PairArgument);
  DefineEnumerator(registry, &g.key_enumerator, "SortedDictionary`2+KeyCollection+Enumerator",
                   {"TKey", "TValue"}, FirstArgument);
  DefineEnumerator(registry, &g.value_enumerator, "SortedDictionary`2+ValueCollection+Enumerator",
                   {"TKey", "TValue"}, SecondArgument);
  DefineView(registry, &g.key_collection, "SortedDictionary`2+KeyCollection", &g.key_enumerator,
             true, false);
  DefineView(registry, &g.value_collection, "SortedDictionary`2+ValueCollection",
             &g.value_enumerator, false, false);
}

void RegisterSortedList(TypeRegistry& registry) {
  Type* definition = registry.DefineGeneric(Decl("SortedList`2"), {"TKey", "TValue"}, [](Type& t) {
    Type* key = t.GenericArguments()[0];
    Type* value = t.GenericArguments()[1];
    Type* pair = Construct(g.key_value_pair, {key, value});
    Type* enumerator = Construct(g.list_enumerator, {key, value});
    BindTable(
        t, enumerator, SortedStore::Kind::kList, Construct(g.list_keys, {key, value}),
        Construct(g.list_key_enumerator, {key, value}), Construct(g.list_values, {key, value}),
        Construct(g.list_value_enumerator, {key, value}), Construct(Core().IEnumeratorT, {pair}))
        .Constructor([self = &t, enumerator](int32_t capacity) {
          if (capacity < 0) {
            Throw(ExceptionKind::kArgumentOutOfRange,
                  "Non-negative number required.\nParameter name: capacity");
          }
          return MakeRef<SortedStore>(self, enumerator, SortedStore::Kind::kList, nullptr);
        })
        .Method("Add",
                [](SortedStore& s, Ref<Object> k, Ref<Object> v) {
                  if (!s.Put(k, v, false)) {
                    Throw(ExceptionKind::kArgument,
                          "An item with the same key has already been added. Key: " +
                              ToStringOrEmpty(k.get())->ToUtf8() + "\nParameter name: key");
                  }
                },
                {.parameters = {key, value}})
        .Method("IndexOfKey",
                [](const SortedStore& s, Ref<Object> k) {
                  if (!k) NullArgument("key");
                  int32_t at = s.Search(k);
                  return at >= 0 ? at : -1;
                },
                {.parameters = {key}})
        .Method("IndexOfValue",
                [](const SortedStore& s, Ref<Object> v) { return s.IndexOfValue(v); },
                {.parameters = {value}})
        .Method("RemoveAt", &SortedStore::RemoveAt);
  });
  registry.MapNative<SortedStore>(definition);
  // One enumerator class serves the list's pairs, keys and values; each view's GetEnumerator
  // hands out the interface.
  DefineEnumerator(registry, &g.list_enumerator, "SortedList`2+SortedListEnumerator",
                   {"TKey", "TValue"}, PairArgument);
  DefineEnumerator(registry, &g.list_key_enumerator, "SortedList`2+KeyList+Enumerator",
                   {"TKey", "TValue"}, FirstArgument);
  DefineEnumerator(registry, &g.list_value_enumerator, "SortedList`2+ValueList+Enumerator",
                   {"TKey", "TValue"}, SecondArgument);
  DefineView(registry, &g.list_keys, "SortedList`2+KeyList", &g.list_key_enumerator, true, true);
  DefineView(registry, &g.list_values, "SortedList`2+ValueList", &g.list_value_enumerator, false,
             true);
}

void RegisterSortedSet(TypeRegistry& registry) {
  Type* definition = registry.DefineGeneric(Decl("SortedSet`1"), {"T"}, [](Type& t) {
    Type* self = &t;
    Type* element = t.GenericArguments()[0];
    Type* enumerable = Construct(Core().IEnumerableT, {element});
    Type* comparer = Construct(g.icomparer, {element});
    Type* enumerator = Construct(g.set_enumerator, {element});
    t.AddInterface(Construct(g.icollection, {element}));
    auto make = [self, enumerator](Ref<Object> c) {
      return MakeRef<SortedStore>(self, enumerator, SortedStore::Kind::kSet, c);
    };
    auto fill = [](SortedStore& s, const Ref<Object>& source) {
      if (!source) NullArgument("collection");
      std::vector<Ref<Object>> values;
      ForEachValue(source, [&](const Ref<Object>& v) { values.push_back(v); });
      for (const Ref<Object>& v : values) s.Put(v, nullptr, false);
    };
    auto others = [](const Ref<Object>& other) {
      if (!other) NullArgument("other");
      std::vector<Ref<Object>> values;
      ForEachValue(other, [&](const Ref<Object>& v) { values.push_back(v); });
      return values;
    };
    // How many distinct values of `values` the set holds, and how many distinct values there are.
    auto count_in = [](const SortedStore& s, const std::vector<Ref<Object>>& values) {
      auto seen = MakeRef<SortedStore>(s.GetType(), s.EnumeratorType(), SortedStore::Kind::kSet,
                                       s.ComparerObject());
      int32_t inside = 0;
      for (const Ref<Object>& v : values) {
        if (s.Search(v) >= 0 && seen->Put(v, nullptr, false)) ++inside;
      }
      return inside;
    };
    ClassBinder<SortedStore>(self)
        .Constructor([make] { return make(nullptr); })
        .Constructor([make](Ref<Object> c) { return make(c); }, {.parameters = {comparer}})
        .Constructor(
            [make, fill](Ref<Object> source) {
              Ref<SortedStore> s = make(nullptr);
              fill(*s, source);
              return s;
            },
            {.parameters = {enumerable}})
        .Constructor(
            [make, fill](Ref<Object> source, Ref<Object> c) {
              Ref<SortedStore> s = make(c);
              fill(*s, source);
              return s;
            },
            {.parameters = {enumerable, comparer}})
        .Property("Count", &SortedStore::Count)
        .Property("Min",
                  [element](const SortedStore& s) {
                    return s.Count() ? CopyValue(s.Keys().front()) : DefaultValue(element);
                  },
                  {.parameters = {}, .result = element})
        .Property("Max",
                  [element](const SortedStore& s) {
                    return s.Count() ? CopyValue(s.Keys().back()) : DefaultValue(element);
                  },
                  {.parameters = {}, .result = element})
        .Method("Add", [](SortedStore& s, Ref<Object> v) { return s.Put(v, nullptr, false); },
                {.parameters = {element}})
        .Method("Remove", [](SortedStore& s, Ref<Object> v) { return s.Remove(v); },
                {.parameters = {element}})
        .Method("Contains", [](const SortedStore& s, Ref<Object> v) { return s.Search(v) >= 0; },
                {.parameters = {element}})
        .Method("Clear", &SortedStore::Clear)
        .Method("GetEnumerator", &SortedStore::GetEnumerator,
                {.parameters = {}, .result = enumerator})
        .Method("RemoveWhere",
                [](SortedStore& s, Ref<Delegate> match) {
                  if (!match) NullArgument("match");
                  std::vector<Ref<Object>> doomed;
                  for (const Ref<Object>& v : std::vector<Ref<Object>>(s.Keys())) {
                    Ref<Object> args[] = {CopyValue(v)};
                    if (Unbox<bool>(match->Invoke(args))) doomed.push_back(v);
                  }
                  for (const Ref<Object>& v : doomed) s.Remove(v);
                  return static_cast<int32_t>(doomed.size());
                },
                {.parameters = {Construct(g.predicate, {element})}})
        .Method("UnionWith",
                [others](SortedStore& s, Ref<Object> other) {
                  for (const Ref<Object>& v : others(other)) s.Put(v, nullptr, false);
                },
                {.parameters = {enumerable}})
        .Method("ExceptWith",
                [others](SortedStore& s, Ref<Object> other) {
                  for (const Ref<Object>& v : others(other)) s.Remove(v);
                },
                {.parameters = {enumerable}})
        .Method("IntersectWith",
                [others](SortedStore& s, Ref<Object> other) {
                  std::vector<Ref<Object>> values = others(other);
                  std::vector<Ref<Object>> kept;
                  for (const Ref<Object>& v : values) {
                    if (s.Search(v) >= 0) kept.push_back(v);
                  }
                  std::vector<Ref<Object>> all = s.Keys();
                  for (const Ref<Object>& v : all) {
                    bool keep = false;
                    for (const Ref<Object>& k : kept) keep = keep || Equals(k.get(), v.get());
                    if (!keep) s.Remove(v);
                  }
                },
                {.parameters = {enumerable}})
        .Method("SymmetricExceptWith",
                [others](SortedStore& s, Ref<Object> other) {
                  auto seen = MakeRef<SortedStore>(s.GetType(), s.EnumeratorType(),
                                                   SortedStore::Kind::kSet, s.ComparerObject());
                  for (const Ref<Object>& v : others(other)) {
                    if (!seen->Put(v, nullptr, false)) continue;
                    if (!s.Remove(v)) s.Put(v, nullptr, false);
                  }
                },
                {.parameters = {enumerable}})
        .Method("Overlaps",
                [others](SortedStore& s, Ref<Object> other) {
                  for (const Ref<Object>& v : others(other)) {
                    if (s.Search(v) >= 0) return true;
                  }
                  return false;
                },
                {.parameters = {enumerable}})
        .Method("IsSubsetOf",
                [others, count_in](SortedStore& s, Ref<Object> other) {
                  return count_in(s, others(other)) == s.Count();
                },
                {.parameters = {enumerable}})
        .Method("IsSupersetOf",
                [others](SortedStore& s, Ref<Object> other) {
                  for (const Ref<Object>& v : others(other)) {
                    if (s.Search(v) < 0) return false;
                  }
                  return true;
                },
                {.parameters = {enumerable}})
        .Method("SetEquals",
                [others, count_in](SortedStore& s, Ref<Object> other) {
                  std::vector<Ref<Object>> values = others(other);
                  for (const Ref<Object>& v : values) {
                    if (s.Search(v) < 0) return false;
                  }
                  return count_in(s, values) == s.Count();
                },
                {.parameters = {enumerable}})
        .Method("Reverse",
                [element](SortedStore& s) {
                  Type* list_type = TypeRegistry::Instance()
                                        .Find("System.Collections.Generic.List`1")
                                        ->MakeGenericType({element});
                  Ref<Object> list = list_type->CreateInstance();
                  auto* items = static_cast<ManagedList*>(list.get());
                  for (size_t i = s.Keys().size(); i-- > 0;) items->Add(s.Keys()[i]);
                  return list;
                },
                {.parameters = {}, .result = enumerable});
  });
  registry.MapNative<SortedStore>(definition);
  DefineEnumerator(registry, &g.set_enumerator, "SortedSet`1+Enumerator", {"T"}, FirstArgument);
}

}  // namespace

void RegisterSortedCollections(TypeRegistry& registry) {
  g.icomparer = registry.Find("System.Collections.Generic.IComparer`1");
  g.icollection = registry.Find("System.Collections.Generic.ICollection`1");
  g.ilist = registry.Find("System.Collections.Generic.IList`1");
  g.idictionary = registry.Find("System.Collections.Generic.IDictionary`2");
  g.key_value_pair = registry.Find("System.Collections.Generic.KeyValuePair`2");
  g.predicate = registry.Find("System.Predicate`1");
  RegisterSortedDictionary(registry);
  RegisterSortedList(registry);
  RegisterSortedSet(registry);
}

}  // namespace rt
