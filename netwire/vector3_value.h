// A three-component vector as the area and room commands send it: either three floats or three
// ints, with a flag telling which set is in use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netwire/typed_data.h"

namespace wire {

class Vector3Value {
 public:
  Vector3Value(int32_t x, int32_t y, int32_t z) : ints_{x, y, z} {}
  Vector3Value(float x, float y, float z) : floats_{x, y, z}, is_float_(true) {}

  // From a JSON or typed array of 2 or 3 numbers (floats when the first is a real number, else
  // ints; a missing third is 0), an int array or a float array; anything else is an
  // ArgumentFault, and an element that is no number an InvalidCastFault.
  static Vector3Value FromArray(const TypedData& value);
  // Exactly 3 components, else an ArgumentFault.
  static Vector3Value FromInts(const std::vector<int32_t>& values);
  static Vector3Value FromFloats(const std::vector<float>& values);

  bool IsFloat() const { return is_float_; }
  std::vector<int32_t> ToIntArray() const { return {ints_[0], ints_[1], ints_[2]}; }
  std::vector<float> ToFloatArray() const { return {floats_[0], floats_[1], floats_[2]}; }
  std::string ToString() const;

 private:
  int32_t ints_[3] = {0, 0, 0};
  float floats_[3] = {0, 0, 0};
  bool is_float_ = false;
};

}  // namespace wire
