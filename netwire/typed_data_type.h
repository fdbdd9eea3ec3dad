// The 21 type identifiers of typed data (one byte on the wire) and their names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wire {

enum class TypedDataType : int32_t {
  Null = 0,
  Bool = 1,
  Byte = 2,
  Short = 3,
  Int = 4,
  Long = 5,
  Float = 6,
  Double = 7,
  UtfString = 8,
  BoolArray = 9,
  ByteArray = 10,
  ShortArray = 11,
  IntArray = 12,
  LongArray = 13,
  FloatArray = 14,
  DoubleArray = 15,
  UtfStringArray = 16,
  TypedArray = 17,
  TypedObject = 18,
  ClassInstance = 19,
  Text = 20,
};

inline constexpr int32_t kTypedDataTypeCount = 21;

inline constexpr std::array<std::string_view, kTypedDataTypeCount> kTypedDataTypeNames = {
    "Null",        "Bool",           "Byte",       "Short",       "Int",
    "Long",        "Float",          "Double",     "UtfString",   "BoolArray",
    "ByteArray",   "ShortArray",     "IntArray",   "LongArray",   "FloatArray",
    "DoubleArray", "UtfStringArray", "TypedArray", "TypedObject", "ClassInstance",
    "Text"};

// The type's name, or its number when the id is not a defined type.
inline std::string TypedDataTypeName(int32_t id) {
  if (id >= 0 && id < kTypedDataTypeCount) return std::string(kTypedDataTypeNames[id]);
  return std::to_string(id);
}

inline constexpr int32_t TypeId(TypedDataType type) { return static_cast<int32_t>(type); }

}  // namespace wire
