// Typed values and their two containers: TypedObject, a string-keyed map that keeps the order in
// which keys were first inserted, and TypedArray, an ordered list. Every parameter of the binary
// game-server protocol travels as one of these. The JSON conversion builds the lenient variants
// JsonTypedObject and JsonTypedArray, whose small-integer getters convert from Int.
//
// The data of a value is a variant whose alternative index equals the type id for ids 0 to 19
// (Text, id 20, holds a std::string like UtfString); std::monostate is "no data".
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "netwire/byte_buffer.h"
#include "netwire/faults.h"
#include "netwire/typed_data_type.h"
#include "runtime/object.h"

namespace wire {

class TypedArray;
class TypedObject;

using TypedData = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, int64_t, float,
                               double, std::string, std::vector<bool>, rt::Ref<ByteBuffer>,
                               std::vector<int16_t>, std::vector<int32_t>, std::vector<int64_t>,
                               std::vector<float>, std::vector<double>, std::vector<std::string>,
                               rt::Ref<TypedArray>, rt::Ref<TypedObject>, rt::Ref<rt::Object>>;

// The name of the kind of data held, for cast messages.
std::string DataKindName(const TypedData& data);

// A type id and its data. Nothing checks that the two agree: getters look at the data's kind,
// the codec at the type.
class TypedValue {
 public:
  TypedValue() = default;
  TypedValue(int32_t type, TypedData data) : type_(type), data_(std::move(data)) { Normalize(); }
  TypedValue(TypedDataType type, TypedData data) : TypedValue(TypeId(type), std::move(data)) {}

  int32_t Type() const { return type_; }
  const TypedData& Data() const { return data_; }
  bool HasData() const { return data_.index() != 0; }

 private:
  // A null container or buffer reference counts as no data.
  void Normalize() {
    if (data_.index() >= kFirstReference && IsNullReference()) data_ = std::monostate{};
  }
  bool IsNullReference() const;
  // The decoder builds values in place, on a value that holds no data yet.
  friend class TypedDataCodec;
  template <typename T, typename... Args>
  void Emplace(int32_t type, Args&&... args) {
    type_ = type;
    data_.template emplace<T>(std::forward<Args>(args)...);
  }
  static constexpr size_t kFirstReference = 10;  // ByteArray, the first alternative held by Ref

  int32_t type_ = TypeId(TypedDataType::Null);
  TypedData data_;
};

template <typename T>
inline constexpr bool kIsScalarGetter =
    std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
    std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>;

// What the generic getters return for each requested type: scalars by value, texts and arrays
// as optionals (empty for no data), containers as possibly null references.
template <typename T>
using GetterResultT = std::conditional_t<
    kIsScalarGetter<T>, T,
    std::conditional_t<std::is_same_v<T, TypedArray> || std::is_same_v<T, TypedObject>, rt::Ref<T>,
                       std::optional<T>>>;

namespace detail {

[[noreturn]] void ThrowNullValue(std::string_view requested);
[[noreturn]] void ThrowCast(const TypedData& data, std::string_view requested);

template <typename T>
constexpr std::string_view RequestedName() {
  if constexpr (std::is_same_v<T, bool>) return "Bool";
  if constexpr (std::is_same_v<T, uint8_t>) return "Byte";
  if constexpr (std::is_same_v<T, int16_t>) return "Short";
  if constexpr (std::is_same_v<T, int32_t>) return "Int";
  if constexpr (std::is_same_v<T, int64_t>) return "Long";
  if constexpr (std::is_same_v<T, std::string>) return "UtfString";
  if constexpr (std::is_same_v<T, std::vector<int32_t>>) return "IntArray";
  if constexpr (std::is_same_v<T, std::vector<std::string>>) return "UtfStringArray";
  if constexpr (std::is_same_v<T, TypedArray>) return "TypedArray";
  if constexpr (std::is_same_v<T, TypedObject>) return "TypedObject";
}

// The getter rule on one value's data: exact kind only, no widening; no data is a fault for a
// scalar and "none" for a reference type.
template <typename T>
GetterResultT<T> ReadAs(const TypedData& data) {
  if constexpr (kIsScalarGetter<T>) {
    if (data.index() == 0) ThrowNullValue(RequestedName<T>());
    if (const T* v = std::get_if<T>(&data)) return *v;
    ThrowCast(data, RequestedName<T>());
  } else if constexpr (std::is_same_v<T, TypedArray> || std::is_same_v<T, TypedObject>) {
    if (data.index() == 0) return nullptr;
    if (const auto* v = std::get_if<rt::Ref<T>>(&data)) return *v;
    ThrowCast(data, RequestedName<T>());
  } else {
    if (data.index() == 0) return std::nullopt;
    if (const T* v = std::get_if<T>(&data)) return *v;
    ThrowCast(data, RequestedName<T>());
  }
}

}  // namespace detail

// A string-keyed map of typed values in first-insertion order.
class TypedObject : public rt::Object {
 public:
  TypedObject() = default;
  ~TypedObject() override;

  static rt::Ref<TypedObject> NewInstance();
  // Decodes a body (see TypedDataCodec::BinaryToObject).
  static rt::Ref<TypedObject> NewFromBinary(ByteBuffer& buffer);
  // Parses JSON into a JsonTypedObject (see TypedDataCodec::JsonToTypedObject).
  static rt::Ref<TypedObject> NewFromJson(std::string_view json);

  // True when the key is absent, or its value has type Null or no data.
  bool IsNull(std::string_view key) const;
  bool ContainsKey(std::string_view key) const;
  std::vector<std::string> GetKeys() const;
  int32_t Size() const { return static_cast<int32_t>(entries_.size()); }
  // Entries in order, for the codec and the dumps.
  const std::vector<std::pair<std::string, TypedValue>>& Entries() const { return entries_; }

  rt::Ref<ByteBuffer> ToBinary() const;
  std::string ToJson() const;
  // The one-line dump, indented when pretty is set; values under secret keys are masked.
  std::string ToDumpText(bool pretty = true) const;
  // Hex dump of the encoding, with values under secret keys masked before encoding.
  std::string ToHexDumpText() const;
  // The nested map and list form ToJson writes.
  nlohmann::ordered_json ToDictionary() const;

  // An absent key is a KeyNotFoundFault.
  const TypedValue& GetTypedValue(std::string_view key) const;
  const TypedValue* Find(std::string_view key) const;

  // An absent key gives the default of T (false, 0, none); otherwise the getter rule.
  template <typename T>
  GetterResultT<T> GetValue(std::string_view key) const {
    const TypedValue* v = Find(key);
    if (!v) return GetterResultT<T>{};
    return detail::ReadAs<T>(v->Data());
  }

  bool GetBool(std::string_view key) const { return GetValue<bool>(key); }
  virtual uint8_t GetByte(std::string_view key) const { return GetValue<uint8_t>(key); }
  virtual int16_t GetShort(std::string_view key) const { return GetValue<int16_t>(key); }
  int32_t GetInt(std::string_view key) const { return GetValue<int32_t>(key); }
  virtual int64_t GetLong(std::string_view key) const { return GetValue<int64_t>(key); }
  std::optional<std::string> GetUtfString(std::string_view key) const {
    return GetValue<std::string>(key);
  }
  virtual std::optional<std::vector<int32_t>> GetIntArray(std::string_view key) const {
    return GetValue<std::vector<int32_t>>(key);
  }
  virtual std::optional<std::vector<std::string>> GetUtfStringArray(std::string_view key) const {
    return GetValue<std::vector<std::string>>(key);
  }
  rt::Ref<TypedArray> GetTypedArray(std::string_view key) const;
  rt::Ref<TypedObject> GetTypedObject(std::string_view key) const;

  void PutBool(std::string_view key, bool value);
  void PutByte(std::string_view key, uint8_t value);
  void PutShort(std::string_view key, int16_t value);
  void PutInt(std::string_view key, int32_t value);
  void PutLong(std::string_view key, int64_t value);
  // A missing text is stored as a UtfString value without data.
  void PutUtfString(std::string_view key, std::optional<std::string> value);
  void PutBoolArray(std::string_view key, std::vector<bool> value);
  void PutIntArray(std::string_view key, std::vector<int32_t> value);
  void PutFloatArray(std::string_view key, std::vector<float> value);
  void PutTypedArray(std::string_view key, rt::Ref<TypedArray> value);
  void PutTypedObject(std::string_view key, rt::Ref<TypedObject> value);
  // Stores the value as it is; an existing key keeps its place and takes the new value.
  void Put(std::string_view key, TypedValue value);

 private:
  // Small objects are searched in order; larger ones through an open-addressing table of entry
  // indices (-1 for a free slot), rebuilt when it passes half full.
  static constexpr size_t kLinearSearchLimit = 8;
  int32_t FindIndex(std::string_view key) const;
  int32_t FindIndex(std::string_view key, size_t hash) const;
  void IndexEntry(size_t entry, size_t hash);
  // An empty table with room for the entries at a quarter load.
  void ResetSlots();
  // The decoder appends entries without looking their keys up, then calls this once: a repeated
  // key keeps its first place and takes the last value, and the index is built for the final
  // size.
  void IndexAppendedEntries();
  friend class TypedDataCodec;

  std::vector<std::pair<std::string, TypedValue>> entries_;
  std::vector<int32_t> slots_;
};

// The lenient object the JSON conversion builds: JSON has one integer kind, so byte, short,
// long and the arrays are read from Int values (and typed arrays) with range checks.
class JsonTypedObject : public TypedObject {
 public:
  uint8_t GetByte(std::string_view key) const override;
  int16_t GetShort(std::string_view key) const override;
  // Unlike the plain object, an absent key is a KeyNotFoundFault.
  int64_t GetLong(std::string_view key) const override;
  std::optional<std::vector<int32_t>> GetIntArray(std::string_view key) const override;
  std::optional<std::vector<std::string>> GetUtfStringArray(std::string_view key) const override;
};

class TypedArrayEnumerator;

// An ordered list of typed values.
class TypedArray : public rt::Object {
 public:
  TypedArray() = default;
  ~TypedArray() override;

  static rt::Ref<TypedArray> NewInstance();

  int32_t Size() const { return static_cast<int32_t>(elements_.size()); }
  const std::vector<TypedValue>& Elements() const { return elements_; }
  // The element's data (none for a Null element). Index outside the list: OutOfRangeFault.
  const TypedData& GetElementAt(int32_t index) const { return At(index).Data(); }
  const TypedValue& GetWrappedElementAt(int32_t index) const { return At(index); }

  void AddNull();
  void AddBool(bool value);
  void AddByte(uint8_t value);
  void AddInt(int32_t value);
  void AddDouble(double value);
  void AddUtfString(std::optional<std::string> value);
  void AddTypedArray(rt::Ref<TypedArray> value);
  void AddTypedObject(rt::Ref<TypedObject> value);
  void Add(TypedValue value);
  // Wraps any data with any type id.
  void Add(TypedData data, int32_t type);

  // True when the element's type is Null (its data is not looked at).
  bool IsNull(int32_t index) const;

  template <typename T>
  GetterResultT<T> GetValue(int32_t index) const {
    return detail::ReadAs<T>(At(index).Data());
  }
  bool GetBool(int32_t index) const { return GetValue<bool>(index); }
  virtual uint8_t GetByte(int32_t index) const { return GetValue<uint8_t>(index); }
  virtual int16_t GetShort(int32_t index) const { return GetValue<int16_t>(index); }
  int32_t GetInt(int32_t index) const { return GetValue<int32_t>(index); }
  std::optional<std::string> GetUtfString(int32_t index) const {
    return GetValue<std::string>(index);
  }
  rt::Ref<TypedArray> GetTypedArray(int32_t index) const;
  rt::Ref<TypedObject> GetTypedObject(int32_t index) const;

  rt::Ref<ByteBuffer> ToBinary() const;
  std::string ToDumpText(bool pretty = true) const;

  // Copies the elements' TypedValues (not their data) into target from start; too little room
  // is an ArgumentFault.
  void CopyTo(std::span<TypedValue> target, int32_t start) const;
  TypedArrayEnumerator GetEnumerator() const;

 private:
  const TypedValue& At(int32_t index) const;
  // The decoder fills the elements in place.
  friend class TypedDataCodec;

  std::vector<TypedValue> elements_;
};

class JsonTypedArray : public TypedArray {
 public:
  uint8_t GetByte(int32_t index) const override;
  int16_t GetShort(int32_t index) const override;
};

// Walks a typed array's element data; starts before the first element. Like an iterator, it
// must not outlive its array.
class TypedArrayEnumerator {
 public:
  explicit TypedArrayEnumerator(const TypedArray& array) : array_(&array) {}
  bool MoveNext();
  // The current element's data; before the first MoveNext or past the end:
  // InvalidOperationFault.
  const TypedData& Current() const;
  void Reset() { index_ = -1; }

 private:
  const TypedArray* array_;
  int32_t index_ = -1;
};

}  // namespace wire
