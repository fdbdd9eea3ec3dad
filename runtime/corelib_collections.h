// The core library's generic collections over managed values: one C++ class per collection
// serves every construction (List`1[[System.Int32]] and List`1[[System.String]] are both a
// ManagedList whose GetType() is its construction). Lists, dictionaries and sets keep elements,
// keys and values of primitive and enum types as raw values (ElementStore) and box them as they
// are read; other value-type elements are boxes, copied in and out as the platform copies
// structs. Every mutation bumps a version that the
// enumerators check, so changing a collection while enumerating it raises InvalidOperation.
//
// API overview:
//   ManagedList          List`1: Add, Insert, Remove, RemoveAt, IndexOf, Get/Set, Sort, Items
//   ManagedDictionary    Dictionary`2: Add, Set, TryGet, Remove, ContainsKey, Table
//   ManagedHashSet       HashSet`1: Add, Remove, Contains
//   ManagedQueue / ManagedStack / ManagedLinkedList (+ LinkedListNode)
//   KeyValuePair         KeyValuePair`2, a value type
//   CompareValues(a, b)  Comparer<T>.Default: String in the invariant culture, primitives by
//                        value, otherwise the value's CompareTo
//   ForEachValue(source, fn)   enumerates any managed enumerable (arrays, native collections,
//                        objects with GetEnumerator)
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "runtime/box.h"
#include "runtime/corelib_hash_table.h"
#include "runtime/element_store.h"
#include "runtime/interfaces.h"
#include "runtime/object.h"
#include "runtime/type.h"

namespace rt {

class Array;

// The default value of a type: none for references, the zeroed box for value types.
Ref<Object> DefaultValue(Type* type);
int32_t CompareValues(const Ref<Object>& a, const Ref<Object>& b);
void ForEachValue(const Ref<Object>& source, const std::function<void(const Ref<Object>&)>& fn);
// The hooks of a hash table hashing and comparing through an IEqualityComparer object's
// GetHashCode(T) and Equals(T, T); the default equality for none. InvalidCast when the object
// has neither.
std::pair<ValueHashTable::HashHook, ValueHashTable::EqualHook> EqualityHooks(
    const Ref<Object>& comparer);
// AsEnumerator, finding the collections' own enumerators without a cast.
IEnumerator* EnumeratorOfObject(Object* o);

// The base of every collection: its construction (for GetType), the construction of its nested
// Enumerator value type, and its version.
class ManagedCollection : public Object {
 public:
  ManagedCollection(Type* type, Type* enumerator_type)
      : type_(type), enumerator_type_(enumerator_type) {}
  Type* GetType() const override { return type_; }
  Type* EnumeratorType() const { return enumerator_type_; }
  // The type argument at index (T of List`1, TKey/TValue of Dictionary`2).
  Type* Argument(size_t index) const { return type_->GenericArguments()[index]; }
  virtual uint32_t Version() const { return version_; }
  // Raises InvalidOperation when the collection changed since version was taken.
  void CheckVersion(uint32_t version) const;

 protected:
  void Changed() { version_++; }

 private:
  Type* type_;
  Type* enumerator_type_;
  uint32_t version_ = 0;
};

class ManagedList final : public ManagedCollection, public IEnumerable {
 public:
  ManagedList(Type* type, Type* enumerator_type)
      : ManagedCollection(type, enumerator_type), items_(ElementTypeOf(type)) {}

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The platform's capacity, kept as a number: it says what the platform's list would have
  // allocated, while the storage grows as elements arrive, so a module asking for a huge
  // capacity holds no memory for it.
  int32_t Capacity() const { return capacity_; }
  // ArgumentOutOfRange below Count.
  void SetCapacity(int32_t capacity);
  void EnsureCapacity(int64_t needed);
  void TrimExcess();
  Ref<Object> Get(int32_t index) const;
  void Set(int32_t index, const Ref<Object>& value);
  void Add(const Ref<Object>& value);
  void Insert(int32_t index, const Ref<Object>& value);
  bool Remove(const Ref<Object>& value);
  void RemoveAt(int32_t index);
  void RemoveRange(int32_t index, int32_t count);
  int32_t IndexOf(const Ref<Object>& value) const;
  int32_t LastIndexOf(const Ref<Object>& value) const;
  // Removes the elements match accepts and returns how many; InvalidOperation when match
  // changes the list.
  int32_t RemoveAll(const std::function<bool(const Ref<Object>&)>& match);
  void Clear();
  void Reverse();
  // Sorts by less; a comparison that throws leaves the list as it was.
  void Sort(const std::function<bool(const Ref<Object>&, const Ref<Object>&)>& less);
  Ref<Array> ToArray() const;
  // The element at index (in range) as stored: a fresh box for a raw element, the stored box
  // of any other value type (not a copy).
  Ref<Object> ItemAt(size_t index) const { return items_.At(index); }
  // Every element as ItemAt gives it, for native readers.
  std::vector<Ref<Object>> Items() const { return items_.Snapshot(); }

  Ref<Object> GetEnumerator() override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  static Type* ElementTypeOf(Type* type) {
    return type && !type->GenericArguments().empty() ? type->GenericArguments()[0] : nullptr;
  }
  void CheckIndex(int32_t index) const;
  ElementStore items_;
  int32_t capacity_ = 0;
};

// System.Collections.Generic.KeyValuePair`2: immutable, so copies share the box.
class KeyValuePair final : public ValueType {
 public:
  KeyValuePair(Type* type, Ref<Object> key, Ref<Object> value)
      : type_(type), key_(std::move(key)), value_(std::move(value)) {}
  const Ref<Object>& Key() const { return key_; }
  const Ref<Object>& Value() const { return value_; }

  Ref<ValueType> Copy() const override { return Ref<ValueType>(const_cast<KeyValuePair*>(this)); }
  Type* GetType() const override { return type_; }
  // "[key, value]"
  Ref<String> ToString() const override;
  bool Equals(const Object* other) const override;
  int32_t GetHashCode() const override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  Type* type_;
  Ref<Object> key_;
  Ref<Object> value_;
};

class ManagedDictionary final : public ManagedCollection, public IEnumerable {
 public:
  // pair_type: the KeyValuePair`2 construction the enumerator yields.
  ManagedDictionary(Type* type, Type* enumerator_type, Type* pair_type);
  // Keys hashed and compared by `comparer`'s GetHashCode and Equals (an IEqualityComparer);
  // none compares them as the default does.
  ManagedDictionary(Type* type, Type* enumerator_type, Type* pair_type, Ref<Object> comparer);

  int32_t Count() const { return table_.Count(); }
  // Add: Argument fault for a key already present; every key operation: ArgumentNull for none.
  void Add(const Ref<Object>& key, const Ref<Object>& value);
  void Set(const Ref<Object>& key, const Ref<Object>& value);
  // The indexer's get: KeyNotFound when absent.
  Ref<Object> Get(const Ref<Object>& key) const;
  bool TryGet(const Ref<Object>& key, Ref<Object>* value) const;
  bool ContainsKey(const Ref<Object>& key) const;
  bool ContainsValue(const Ref<Object>& value) const;
  bool Remove(const Ref<Object>& key);
  void Clear();
  const ValueHashTable& Table() const { return table_; }
  uint32_t Version() const override { return table_.Version(); }

  Ref<Object> GetEnumerator() override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  Type* pair_type_;
  Ref<Object> comparer_;
  ValueHashTable table_;
};

// Dictionary`2+KeyCollection and +ValueCollection: live views of a dictionary's keys or values.
class DictionaryView final : public Object, public IEnumerable {
 public:
  DictionaryView(Type* type, Type* enumerator_type, Ref<ManagedDictionary> dictionary, bool keys)
      : type_(type),
        enumerator_type_(enumerator_type),
        dictionary_(std::move(dictionary)),
        keys_(keys) {}
  Type* GetType() const override { return type_; }
  int32_t Count() const { return dictionary_->Count(); }
  Ref<Object> GetEnumerator() override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override {
    visit(dictionary_.get());
  }

 private:
  Type* type_;
  Type* enumerator_type_;
  Ref<ManagedDictionary> dictionary_;
  bool keys_;
};

class ManagedHashSet final : public ManagedCollection, public IEnumerable {
 public:
  ManagedHashSet(Type* type, Type* enumerator_type);
  // Values hashed and compared by `comparer` (an IEqualityComparer), or as the default does.
  ManagedHashSet(Type* type, Type* enumerator_type, Ref<Object> comparer);

  int32_t Count() const { return table_.Count(); }
  bool Add(const Ref<Object>& value);
  bool Remove(const Ref<Object>& value);
  bool Contains(const Ref<Object>& value) const;
  void Clear();
  const ValueHashTable& Table() const { return table_; }
  uint32_t Version() const override { return table_.Version(); }

  Ref<Object> GetEnumerator() override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  Ref<Object> comparer_;
  ValueHashTable table_;
};

// Queue`1 (front first) and Stack`1 (top first) share their storage shape.
class ManagedQueue final : public ManagedCollection, public IEnumerable {
 public:
  using ManagedCollection::ManagedCollection;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Enqueue(const Ref<Object>& value);
  Ref<Object> Dequeue();  // InvalidOperation "Queue empty." when empty
  Ref<Object> Peek() const;
  bool Contains(const Ref<Object>& value) const;
  void Clear();
  // In enumeration order.
  const std::deque<Ref<Object>>& Items() const { return items_; }

  Ref<Object> GetEnumerator() override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  std::deque<Ref<Object>> items_;
};

class ManagedStack final : public ManagedCollection, public IEnumerable {
 public:
  using ManagedCollection::ManagedCollection;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Push(const Ref<Object>& value);
  Ref<Object> Pop();  // InvalidOperation "Stack empty." when empty
  Ref<Object> Peek() const;
  bool Contains(const Ref<Object>& value) const;
  void Clear();
  // Bottom first; enumeration runs from the back.
  const std::vector<Ref<Object>>& Items() const { return items_; }

  Ref<Object> GetEnumerator() override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  std::vector<Ref<Object>> items_;
};

class ManagedLinkedList;

// LinkedListNode`1: belongs to at most one list; a removed node has no list and no neighbours.
class LinkedListNode final : public Object {
 public:
  LinkedListNode(Type* type, Ref<Object> value) : type_(type), value_(std::move(value)) {}
  Type* GetType() const override { return type_; }
  Ref<Object> Value() const;
  void SetValue(const Ref<Object>& value);
  ManagedLinkedList* List() const { return list_; }
  Ref<LinkedListNode> Next() const;
  Ref<LinkedListNode> Previous() const;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  friend class ManagedLinkedList;
  Type* type_;
  Ref<Object> value_;
  // Set while the node is in a list; the list holds one reference to each of its nodes and
  // clears these when the node leaves or the list goes away.
  ManagedLinkedList* list_ = nullptr;
  LinkedListNode* next_ = nullptr;
  LinkedListNode* prev_ = nullptr;
};

class ManagedLinkedList final : public ManagedCollection, public IEnumerable {
 public:
  // node_type: the LinkedListNode`1 construction of its nodes.
  ManagedLinkedList(Type* type, Type* enumerator_type, Type* node_type)
      : ManagedCollection(type, enumerator_type), node_type_(node_type) {}
  ~ManagedLinkedList() override;

  int32_t Count() const { return count_; }
  Ref<LinkedListNode> First() const { return Ref<LinkedListNode>(head_); }
  Ref<LinkedListNode> Last() const;
  Ref<LinkedListNode> AddFirst(const Ref<Object>& value);
  Ref<LinkedListNode> AddLast(const Ref<Object>& value);
  // InvalidOperation when node is not in this list; ArgumentNull for none.
  Ref<LinkedListNode> AddBefore(const Ref<LinkedListNode>& node, const Ref<Object>& value);
  Ref<LinkedListNode> AddAfter(const Ref<LinkedListNode>& node, const Ref<Object>& value);
  bool Remove(const Ref<Object>& value);
  void RemoveNode(const Ref<LinkedListNode>& node);
  void RemoveFirst();  // InvalidOperation "The LinkedList is empty." when empty
  void RemoveLast();
  Ref<LinkedListNode> Find(const Ref<Object>& value) const;
  bool Contains(const Ref<Object>& value) const { return Find(value) != nullptr; }
  void Clear();

  Ref<Object> GetEnumerator() override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  Ref<LinkedListNode> NewNode(const Ref<Object>& value);
  void CheckNode(const Ref<LinkedListNode>& node) const;
  // Links node in front of before; none appends at the end.
  void Link(LinkedListNode* node, LinkedListNode* before);
  void Unlink(LinkedListNode* node);

  Type* node_type_;
  LinkedListNode* head_ = nullptr;  // circular: head_->prev_ is the last node
  int32_t count_ = 0;
};

}  // namespace rt
