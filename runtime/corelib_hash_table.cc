// Chained hashing over an entry array with a free list, as the platform's dictionary keeps it.
// No hook runs while the table is being walked or changed: a lookup first gathers the candidate
// keys, then compares them, then finds the match again by identity.
#include "runtime/corelib_hash_table.h"

namespace rt {

ValueHashTable::ValueHashTable(HashHook hash, EqualHook equal)
    : ValueHashTable(std::move(hash), std::move(equal), nullptr, nullptr, false) {}

ValueHashTable::ValueHashTable(HashHook hash, EqualHook equal, Type* key_type, Type* value_type,
                               bool plain_equality)
    : hash_(std::move(hash)),
      equal_(std::move(equal)),
      keys_(key_type),
      values_(value_type),
      plain_equality_(plain_equality) {}

size_t ValueHashTable::Bucket(int32_t hash) const {
  // Fibonacci hashing spreads hash codes that differ only in their high bits.
  return (static_cast<uint32_t>(hash) * 2654435769u) >> (32 - bucket_bits_);
}

int ValueHashTable::FindWithHash(const Ref<Object>& key, int32_t hash) const {
  if (buckets_.empty()) return -1;
  if (plain_equality_ && keys_.HasIntegralBits()) {
    // The values' own Equals of two integral values of one type is their bits' equality, and a
    // value of another type equals none of them.
    unsigned char probe[8];
    if (!keys_.EncodeProbe(key.get(), probe)) return -1;
    for (int i = buckets_[Bucket(hash)]; i >= 0; i = entries_[i].next) {
      if (entries_[i].hash == hash && keys_.RawIntegralEquals(static_cast<size_t>(i), probe)) {
        return i;
      }
    }
    return -1;
  }
  std::vector<Ref<Object>> candidates;
  for (int i = buckets_[Bucket(hash)]; i >= 0; i = entries_[i].next) {
    if (entries_[i].hash == hash) candidates.push_back(keys_.At(static_cast<size_t>(i)));
  }
  for (const auto& candidate : candidates) {
    if (!equal_(candidate, key)) continue;
    if (buckets_.empty()) return -1;
    for (int i = buckets_[Bucket(hash)]; i >= 0; i = entries_[i].next) {
      if (entries_[i].hash == hash && keys_.Holds(static_cast<size_t>(i), candidate.get())) {
        return i;
      }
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
    keys_.AppendEmpty();
    values_.AppendEmpty();
    if (entries_.size() > buckets_.size()) Grow();
  }
  Entry& entry = entries_[slot];
  entry.hash = hash;
  keys_.Set(static_cast<size_t>(slot), key);
  values_.Set(static_cast<size_t>(slot), value);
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
  const auto index = static_cast<size_t>(slot);
  Ref<Object> value_held = removed_value ? values_.At(index) : nullptr;
  Ref<Object> key_released = keys_.Reset(index);
  Ref<Object> value_released = values_.Reset(index);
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
  entries_.clear();
  std::vector<Ref<Object>> released_keys = keys_.Clear();
  std::vector<Ref<Object>> released_values = values_.Clear();
  buckets_.clear();
  bucket_bits_ = 0;
  free_list_ = -1;
  free_count_ = 0;
  version_++;
}

void ValueHashTable::SetValueAt(int slot, const Ref<Object>& value) {
  Ref<Object> old = values_.Set(static_cast<size_t>(slot), value);
  version_++;
}

void ValueHashTable::ListReferences(std::vector<Ref<Object>>* out) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].hash < 0) continue;
    if (!keys_.IsRaw()) {
      if (Ref<Object> key = keys_.At(i)) out->push_back(std::move(key));
    }
    if (!values_.IsRaw()) {
      if (Ref<Object> value = values_.At(i)) out->push_back(std::move(value));
    }
  }
}

}  // namespace rt
