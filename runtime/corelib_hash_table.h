// The hash table under the core library's Dictionary`2 and HashSet`1: keys and values are
// managed values, hashed and compared through hooks that may run interpreted code. Entries keep
// the platform's order (insertion order, with removed slots reused most recent first), which is
// the order the module sees when it enumerates.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/object.h"

namespace rt {

class ValueHashTable {
 public:
  using HashHook = std::function<int32_t(const Ref<Object>&)>;
  using EqualHook = std::function<bool(const Ref<Object>&, const Ref<Object>&)>;

  ValueHashTable(HashHook hash, EqualHook equal);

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
  const Ref<Object>& KeyAt(int slot) const { return entries_[slot].key; }
  const Ref<Object>& ValueAt(int slot) const { return entries_[slot].value; }
  void SetValueAt(int slot, const Ref<Object>& value);

  // Every managed reference the table holds (for a future cycle collector and for tests).
  void ListReferences(std::vector<Ref<Object>>* out) const;

 private:
  struct Entry {
    int32_t hash = -1;  // -1 marks a free slot
    int next = -1;      // next slot in the bucket chain, or in the free list
    Ref<Object> key;
    Ref<Object> value;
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
  int free_list_ = -1;
  int free_count_ = 0;
  uint32_t version_ = 0;
};

}  // namespace rt
