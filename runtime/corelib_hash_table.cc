// Chained hashing over an entry array with a free list, as the platform's dictionary keeps it.
// No hook runs while the table is being walked or changed: a lookup first gathers the candidate
// keys, then compares them, then finds the match again by identity.
#include "runtime/corelib_hash_table.h"

namespace rt {

ValueHashTable::ValueHashTable(HashHook hash, EqualHook equal)
    : hash_(std::move(hash)), equal_(std::move(equal)) {}

size_t ValueHashTable::Bucket(int32_t hash) const {
  // Fibonacci hashing spreads hash codes that differ only in their high bits.
  return (static_cast<uint32_t>(hash) * 2654435769u) >> (32 - bucket_bits_);
}

int ValueHashTable::FindWithHash(const Ref<Object>& key, int32_t hash) const {
  if (buckets_.empty()) return -1;
  std::vector<Ref<Object>> candidates;
  for (int i = buckets_[Bucket(hash)]; i >= 0; i = entries_[i].next) {
    if (entries_[i].hash == hash) candidates.push_back(entries_[i].key);
  }
  for (const auto& candidate : candidates) {
    if (!equal_(candidate, key)) continue;
    if (buckets_.empty()) return -1;
    for (int i = buckets_[Bucket(hash)]; i >= 0; i = entries_[i].next) {
      if (entries_[i].hash == hash && entries_[i].key == candidate) return i;
    }
    return -1;  // the comparison removed it
  }
  return -1;
}

int ValueHashTable::Find(const Ref<Object>& key) const { return FindWithHash(key, HashOf(key)); }

void ValueHashTable::Grow() {
  bucket_bits_ = bucket_bits_ == 0 ? 3 : bucket_bits_ + 1;
  buckets_.assign(size_t{1} << bucket_bits_, -1);
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
    if (entries_[i].hash < 0) continue;
    int& head = buckets_[Bucket(entries_[i].hash)];
    entries_[i].next = head;
    head = i;
  }
}

std::pair<int, bool> ValueHashTable::Insert(const Ref<Object>& key, const Ref<Object>& value,
                                            bool overwrite) {
  const int32_t hash = HashOf(key);
  const int found = FindWithHash(key, hash);
  if (found >= 0) {
    if (overwrite) SetValueAt(found, value);
    return {found, false};
  }
  int slot;
  if (free_count_ > 0) {
    slot = free_list_;
    free_list_ = entries_[slot].next;
    free_count_--;
  } else {
    slot = static_cast<int>(entries_.size());
    entries_.emplace_back();
    if (entries_.size() > buckets_.size()) Grow();
  }
  Entry& entry = entries_[slot];
  entry.hash = hash;
  entry.key = key;
  entry.value = value;
  int& head = buckets_[Bucket(hash)];
  entry.next = head;
  head = slot;
  version_++;
  return {slot, true};
}

bool ValueHashTable::Remove(const Ref<Object>& key, Ref<Object>* removed_value) {
  const int32_t hash = HashOf(key);
  const int slot = FindWithHash(key, hash);
  if (slot < 0) return false;
  int* link = &buckets_[Bucket(hash)];
  while (*link != slot) link = &entries_[*link].next;
  Entry& entry = entries_[slot];
  *link = entry.next;
  // Released only once the table is consistent again.
  Ref<Object> key_held = std::move(entry.key);
  Ref<Object> value_held = std::move(entry.value);
  entry = Entry{};
  entry.next = free_list_;
  free_list_ = slot;
  free_count_++;
  version_++;
  if (removed_value) *removed_value = std::move(value_held);
  return true;
}

void ValueHashTable::Clear() {
  if (Count() == 0 && entries_.empty()) return;
  std::vector<Entry> released = std::move(entries_);
  entries_.clear();
  buckets_.clear();
  bucket_bits_ = 0;
  free_list_ = -1;
  free_count_ = 0;
  version_++;
}

void ValueHashTable::SetValueAt(int slot, const Ref<Object>& value) {
  Ref<Object> old = std::exchange(entries_[slot].value, value);
  version_++;
}

void ValueHashTable::ListReferences(std::vector<Ref<Object>>* out) const {
  for (const auto& entry : entries_) {
    if (entry.hash < 0) continue;
    if (entry.key) out->push_back(entry.key);
    if (entry.value) out->push_back(entry.value);
  }
}

}  // namespace rt
