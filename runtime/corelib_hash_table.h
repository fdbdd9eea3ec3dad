// The hash table under the core library's Dictionary`2 and HashSet`1: keys and values are
// managed values, hashed and compared through hooks that may run interpreted code. Keys and values
// of primitive and enum types are kept raw (ElementStore), boxed as they are read. Entries keep
// the platform's order (insertion order, with removed slots reused most recent first), which is
// the order the module sees when it enumerates.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/element_store.h"
#include "runtime/object.h"
#include "runtime/type.h"

namespace rt {

class ValueHashTable {
 public:
  using HashHook = std::function<int32_t(const Ref<Object>&)>;
  using EqualHook = std::function<bool(const Ref<Object>&, const Ref<Object>&)>;

  ValueHashTable(HashHook hash, EqualHook equal);
  // Keys of key_type and values of value_type (none: any); plain_equality says the hooks are the
  // values' own GetHashCode and Equals, so raw integral keys compare by their bits.
  ValueHashTable(HashHook hash, EqualHook equal, Type* key_type, Type* value_type,
                 bool plain_equality);

  // The slot holding key, or -1. The hooks may change the table while they run (they are the
  // module's code); the answer then reflects the table as it is afterwards.
  int Find(const Ref<Object>& key) const;
  // Adds key with value unless present; returns the slot and whether it was added. With
  // overwrite, a present key gets the new value.
  std::pair<int, bool> Insert(const Ref<Object>& key, const Ref<Object>& value, bool overwrite);
  // Removes key; its value goes to removed_value when given.
  bool Remove(const Ref<Object>& key, Ref<Object>* removed_value = nullptr);
  void Clear();

  int Count() const { return static_cast<int>(entries_.size()) - free_count_; }
  // Changes with every change the module can observe; enumerators compare it.
  uint32_t Version() const { return version_; }

  // Slots in enumeration order: [0, SlotCount()), skipping the free ones.
  int SlotCount() const { return static_cast<int>(entries_.size()); }
  bool Occupied(int slot) const { return entries_[slot].hash >= 0; }
  // As stored: a fresh box for a raw key or value, the stored reference otherwise.
  Ref<Object> KeyAt(int slot) const { return keys_.At(static_cast<size_t>(slot)); }
  Ref<Object> ValueAt(int slot) const { return values_.At(static_cast<size_t>(slot)); }
  void SetValueAt(int slot, const Ref<Object>& value);

  // Every managed reference the table holds (for a future cycle collector and for tests).
  void ListReferences(std::vector<Ref<Object>>* out) const;

 private:
  // The key and value of slot i are keys_.At(i) and values_.At(i).
  struct Entry {
    int32_t hash = -1;  // -1 marks a free slot
    int next = -1;      // next slot in the bucket chain, or in the free list
  };

  int32_t HashOf(const Ref<Object>& key) const { return hash_(key) & 0x7FFFFFFF; }
  size_t Bucket(int32_t hash) const;
  int FindWithHash(const Ref<Object>& key, int32_t hash) const;
  void Grow();

  HashHook hash_;
  EqualHook equal_;
  std::vector<int> buckets_;  // a power of two in size; -1 for an empty bucket
  int bucket_bits_ = 0;
  std::vector<Entry> entries_;
  ElementStore keys_;
  ElementStore values_;
  bool plain_equality_ = false;
  int free_list_ = -1;
  int free_count_ = 0;
  uint32_t version_ = 0;
};

}  // namespace rt
