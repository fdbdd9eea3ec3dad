// Typed values, TypedObject and its lenient JSON variant.
#include <cstring>
#include <string>

#include "netwire/faults.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"

namespace wire {

namespace {

// Keys are short, so they are hashed inline a word at a time (the last word overlapping the one
// before) rather than through the library's byte hash. Each step shifts the well-mixed high bits
// down into the low ones the table mask keeps.
size_t KeyHash(std::string_view key) {
  // The multiplier is odd, so multiplying by it modulo 2^64 maps different inputs to different
  // results and loses nothing.
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  // The second argument serves only as type and buffer. memcpy makes the read valid at unaligned
  // addresses; the value depends on the machine's byte order, so hashes must stay inside the
  // process.
  auto load = [](const char* at, auto word) {
    std::memcpy(&word, at, sizeof(word));
    return static_cast<uint64_t>(word);
  };
  const char* p = key.data();
  size_t n = key.size();
  // The length is part of the hash because short keys can load equal words: "aa" and "aaa" both
  // yield three a bytes below and differ only here.
  uint64_t h = n * kMultiplier;
  auto mix = [&h](uint64_t word) {
    h = (h ^ word) * kMultiplier;
    h ^= h >> 32;
  };
  if (n >= 8) {
    // The loop stops before the final word, which is read so that it ends at the key's last byte.
    // For 12 bytes it mixes bytes 0 to 7, then 4 to 11; for exactly 8 it does not run at all.
    for (size_t i = 0; i + 8 < n; i += 8) mix(load(p + i, uint64_t{}));
    mix(load(p + n - 8, uint64_t{}));
  } else if (n >= 4) {
    // Covers 4 to 7 bytes with two reads that may overlap: a 5-byte key loads bytes 0 to 3 and 1
    // to 4.
    mix(load(p, uint32_t{}) << 32 | load(p + n - 4, uint32_t{}));
  } else if (n > 0) {
    auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
    // First, middle and last byte cover each length from 1 to 3: the indices are 0,0,0 for one
    // byte, 0,1,1 for two and 0,1,2 for three. An empty key mixes nothing and hashes to 0.
    mix(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
  }
  return static_cast<size_t>(h);
}

}  // namespace

// Relies on the variant's alternatives standing in the order of the type ids, so index 4 reads
// "Int". Reordering them would make the fault texts name wrong kinds.
std::string DataKindName(const TypedData& data) {
  if (data.index() == 0) return "Null";
  if (data.index() == TypeId(TypedDataType::ClassInstance)) return "Object";
  return std::string(kTypedDataTypeNames[data.index()]);
}

namespace detail {

void ThrowNullValue(std::string_view requested) {
  throw NullAccessFault("value is null: {}", requested);
}

// Names the kind of the data held, which is what the failed read ran into, not the value's
// declared type id.
void ThrowCast(const TypedData& data, std::string_view requested) {
  throw InvalidCastFault("cannot read a value of kind {} as {}", DataKindName(data), requested);
}

}  // namespace detail

// True only when a reference alternative is held and points to nothing. A value without data
// (monostate) gives false, so the two kinds of null can be told apart.
bool TypedValue::IsNullReference() const {
  return std::visit(
      [](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, rt::Ref<ByteBuffer>> ||
                      std::is_same_v<V, rt::Ref<TypedArray>> ||
                      std::is_same_v<V, rt::Ref<TypedObject>> ||
                      std::is_same_v<V, rt::Ref<rt::Object>>) {
          return !v;
        } else {
          return false;
        }
      },
      data_);
}

TypedObject::~TypedObject() = default;

rt::Ref<TypedObject> TypedObject::NewInstance() { return rt::MakeRef<TypedObject>(); }

rt::Ref<TypedObject> TypedObject::NewFromBinary(ByteBuffer& buffer) {
  return TypedDataCodec::Instance().BinaryToObject(buffer);
}

rt::Ref<TypedObject> TypedObject::NewFromJson(std::string_view json) {
  return TypedDataCodec::Instance().JsonToTypedObject(json);
}

// While there is no table the hash would go unused, so small objects skip computing it.
int32_t TypedObject::FindIndex(std::string_view key) const {
  return FindIndex(key, slots_.empty() ? 0 : KeyHash(key));
}

// Returns the position in entries_, or -1. When the table exists, hash must be KeyHash(key); any
// other value starts the probe at the wrong slot and can miss an entry.
int32_t TypedObject::FindIndex(std::string_view key, size_t hash) const {
  if (slots_.empty()) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return static_cast<int32_t>(i);
    }
    return -1;
  }
  size_t mask = slots_.size() - 1;
  // Probes slot by slot, wrapping through the mask. An empty slot holds -1, which doubles as the
  // "not found" result. The loop ends because the table is kept at most half full, so an empty
  // slot exists.
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    int32_t entry = slots_[slot];
    if (entry < 0 || entries_[entry].first == key) return entry;
  }
}

// hash is the entry key's hash when the table exists, otherwise unused.
void TypedObject::IndexEntry(size_t entry, size_t hash) {
  // Up to this limit an object has no table and is searched linearly. The caller must already have
  // ruled out a duplicate, as keys are not compared here.
  if (entries_.size() <= kLinearSearchLimit) return;
  // Also true when no table exists yet, so crossing the limit builds the first one from all
  // entries. A table of 64 slots serves 32 entries; the 33rd causes a rebuild with 256. The inner
  // calls cannot rebuild again, since the new table has at least four slots per entry.
  if (slots_.size() < entries_.size() * 2) {
    ResetSlots();
    for (size_t i = 0; i < entries_.size(); ++i) IndexEntry(i, KeyHash(entries_[i].first));
    return;
  }
  size_t mask = slots_.size() - 1;
  size_t slot = hash & mask;
  while (slots_[slot] >= 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<int32_t>(entry);
}

// Leaves the table empty, so the caller has to index the entries again. Sizes start at 32 and only
// double, because the masks need a power of two.
void TypedObject::ResetSlots() {
  size_t size = 32;
  while (size < entries_.size() * 4) size *= 2;
  slots_.assign(size, -1);
}

// Restores the object's rules after entries were added to entries_ directly, without Put.
// Duplicates are merged as repeated Puts would do it: the first position stays, the last value
// wins. The entries a=1, b=2, a=3 become a=3, b=2.
void TypedObject::IndexAppendedEntries() {
  size_t count = entries_.size();
  bool large = count > kLinearSearchLimit;
  // Sized for the count before merging, so the table never has to grow inside the loop.
  if (large) ResetSlots();
  // Without a table this wraps around to a meaningless value; it is used only when large is true.
  size_t mask = slots_.size() - 1;
  // Entries [0, kept) have distinct keys and, when large, are in the table.
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string_view key = entries_[i].first;
    int32_t earlier = -1;
    size_t slot = 0;
    if (large) {
      // Ends either on the equal key or on an empty slot. In the second case slot is left where
      // the entry gets indexed below.
      for (slot = KeyHash(key) & mask; slots_[slot] >= 0; slot = (slot + 1) & mask) {
        if (entries_[slots_[slot]].first == key) {
          earlier = slots_[slot];
          break;
        }
      }
    } else {
      for (size_t j = 0; j < kept && earlier < 0; ++j) {
        if (entries_[j].first == key) earlier = static_cast<int32_t>(j);
      }
    }
    if (earlier >= 0) {
      entries_[earlier].second = std::move(entries_[i].second);
      continue;
    }
    // key is a view into entries_[i], so this move must come after the last comparison. Skipping
    // kept == i avoids moving an entry onto itself.
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    // Stores the position after compaction, not i, since the entry now lives at kept.
    if (large) slots_[slot] = static_cast<int32_t>(kept);
    ++kept;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
  // The table holds the kept indices already; merging may leave too few entries to keep it.
  if (kept <= kLinearSearchLimit) slots_.clear();
}

// The pointer leads into entries_, so use it before the object is changed again. Null means the
// key is absent, not that its value is null.
const TypedValue* TypedObject::Find(std::string_view key) const {
  int32_t entry = FindIndex(key);
  return entry < 0 ? nullptr : &entries_[entry].second;
}

// A missing key counts as null, as does an entry of type Null and a typed entry without data. Use
// ContainsKey to tell a missing key from a null one.
bool TypedObject::IsNull(std::string_view key) const {
  const TypedValue* v = Find(key);
  return !v || v->Type() == TypeId(TypedDataType::Null) || !v->HasData();
}

bool TypedObject::ContainsKey(std::string_view key) const { return Find(key) != nullptr; }

// Keys come in the order they were first added; replacing a value does not move its key.
std::vector<std::string> TypedObject::GetKeys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return keys;
}

rt::Ref<ByteBuffer> TypedObject::ToBinary() const {
  return TypedDataCodec::Instance().ObjectToBinary(*this);
}

std::string TypedObject::ToJson() const {
  const TypedDataCodec& codec = TypedDataCodec::Instance();
  return codec.ToJson(codec.FlattenObject(*this));
}

nlohmann::ordered_json TypedObject::ToDictionary() const {
  return TypedDataCodec::Instance().FlattenObject(*this);
}

// Throws for a missing key, where Find returns null. The reference has the same short life as
// Find's pointer.
const TypedValue& TypedObject::GetTypedValue(std::string_view key) const {
  const TypedValue* v = Find(key);
  if (!v) throw KeyNotFoundFault("no entry under the key: {}", key);
  return *v;
}

rt::Ref<TypedArray> TypedObject::GetTypedArray(std::string_view key) const {
  return GetValue<TypedArray>(key);
}

rt::Ref<TypedObject> TypedObject::GetTypedObject(std::string_view key) const {
  return GetValue<TypedObject>(key);
}

// The typed setters pair each C++ type with its matching type id. Keep the two in step: the id
// travels to the encoder separately from the data.
void TypedObject::PutBool(std::string_view key, bool value) {
  Put(key, TypedValue(TypedDataType::Bool, value));
}
void TypedObject::PutByte(std::string_view key, uint8_t value) {
  Put(key, TypedValue(TypedDataType::Byte, value));
}
void TypedObject::PutShort(std::string_view key, int16_t value) {
  Put(key, TypedValue(TypedDataType::Short, value));
}
void TypedObject::PutInt(std::string_view key, int32_t value) {
  Put(key, TypedValue(TypedDataType::Int, value));
}
void TypedObject::PutLong(std::string_view key, int64_t value) {
  Put(key, TypedValue(TypedDataType::Long, value));
}
// A missing text still creates an entry: it keeps the UtfString id but carries no data, so the key
// is present and its type is known.
void TypedObject::PutUtfString(std::string_view key, std::optional<std::string> value) {
  Put(key, value ? TypedValue(TypedDataType::UtfString, std::move(*value))
                 : TypedValue(TypedDataType::UtfString, std::monostate{}));
}
void TypedObject::PutBoolArray(std::string_view key, std::vector<bool> value) {
  Put(key, TypedValue(TypedDataType::BoolArray, std::move(value)));
}
void TypedObject::PutIntArray(std::string_view key, std::vector<int32_t> value) {
  Put(key, TypedValue(TypedDataType::IntArray, std::move(value)));
}
void TypedObject::PutFloatArray(std::string_view key, std::vector<float> value) {
  Put(key, TypedValue(TypedDataType::FloatArray, std::move(value)));
}
void TypedObject::PutTypedArray(std::string_view key, rt::Ref<TypedArray> value) {
  Put(key, TypedValue(TypedDataType::TypedArray, std::move(value)));
}
// Holds the reference it is given, so an object can come to contain itself; the codec's depth
// limit is what ends a walk over such a loop.
void TypedObject::PutTypedObject(std::string_view key, rt::Ref<TypedObject> value) {
  Put(key, TypedValue(TypedDataType::TypedObject, std::move(value)));
}

// Replaces the value in place when the key exists, otherwise appends. The hash is computed once
// and serves both the lookup and the indexing.
void TypedObject::Put(std::string_view key, TypedValue value) {
  size_t hash = slots_.empty() ? 0 : KeyHash(key);
  int32_t entry = FindIndex(key, hash);
  if (entry >= 0) {
    entries_[entry].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::string(key), std::move(value));
  // Must follow the append, because IndexEntry judges the table size by the entry count including
  // the new one.
  IndexEntry(entries_.size() - 1, hash);
}

// Negative numbers are taken as signed bytes by adding 256 once: -1 reads as 255 and -128 as 128.
// What is still outside 0 to 255 throws, such as 256, or -257, which the fault reports as -1.
uint8_t JsonTypedObject::GetByte(std::string_view key) const {
  int32_t v = GetInt(key);
  if (v < 0) v += 256;
  if (v < 0 || v > 255) throw OverflowFault("value does not fit a byte: {}", v);
  return static_cast<uint8_t>(v);
}

// Unlike GetByte this does not wrap: 40000 throws instead of becoming negative.
int16_t JsonTypedObject::GetShort(std::string_view key) const {
  int32_t v = GetInt(key);
  if (v < INT16_MIN || v > INT16_MAX) {
    throw OverflowFault("value does not fit a short: {}", v);
  }
  return static_cast<int16_t>(v);
}

// The JSON converter stores a number as Int whenever it fits, so a long field holding 5 arrives as
// an Int and is widened here. A Double is refused, even one that came from an integer too large
// for a Long.
int64_t JsonTypedObject::GetLong(std::string_view key) const {
  const TypedData& data = GetTypedValue(key).Data();
  if (data.index() == 0) detail::ThrowNullValue("Long");
  if (const auto* v = std::get_if<int32_t>(&data)) return *v;
  if (const auto* v = std::get_if<int64_t>(&data)) return *v;
  detail::ThrowCast(data, "Long");
}

// The JSON converter turns arrays into a TypedArray of single values, not an IntArray, so the
// vector is built element by element. A null array gives nullopt, an empty one an empty vector.
std::optional<std::vector<int32_t>> JsonTypedObject::GetIntArray(std::string_view key) const {
  rt::Ref<TypedArray> array = GetTypedArray(key);
  if (!array) return std::nullopt;
  std::vector<int32_t> out(array->Size());
  for (int32_t i = 0; i < array->Size(); ++i) out[i] = array->GetInt(i);
  return out;
}

std::optional<std::vector<std::string>> JsonTypedObject::GetUtfStringArray(
    std::string_view key) const {
  // Read as a TypedArray for the same reason as in GetIntArray. One null element fails the whole
  // call, so no partial list is returned.
  rt::Ref<TypedArray> array = GetTypedArray(key);
  if (!array) return std::nullopt;
  std::vector<std::string> out(array->Size());
  for (int32_t i = 0; i < array->Size(); ++i) {
    std::optional<std::string> text = array->GetUtfString(i);
    // A text array has no slot for "no text"; a null element is not silently made empty.
    if (!text) detail::ThrowNullValue("UtfString");
    out[i] = std::move(*text);
  }
  return out;
}

}  // namespace wire
