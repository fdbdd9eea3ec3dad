// The binary object serialiser behind DiskUtility and ObjectUtil: turns a graph of the
// serialisable kinds (none, the primitives, text, one-dimensional arrays of those, arrays of
// arrays included, and objects of the loaded module's serialisable classes) into bytes and back.
// Every native kind is a fixed code, never a type name, so reading can only make these kinds; every
// length is checked against the bytes that are left before anything is allocated, and nesting is
// capped.
//
//   std::vector<uint8_t> bytes = ObjectSerializer::Serialize(value);   // argument fault if not
//   rt::Ref<rt::Object> back = ObjectSerializer::Deserialize(bytes);   // serialisation fault
//
// Format: "OBS1", then one value: a code byte (0 none, 1-12 the primitives in the order of
// rt::Primitive, 13 text, 14 array) and its payload, little-endian. Text is a 32-bit count of
// UTF-16 units and the units; an array is its element kind (a code, an array code followed by
// its own element kind), a 32-bit length and the elements (primitives packed, others as values).
// An object of one of the loaded module's serialisable classes (code 16) is its class name, a
// 32-bit field count and each field as its name and a value; reading makes only such classes and
// stores into each field only a value of the field's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/object.h"

namespace rt {
class Type;
}

namespace fw {

class ObjectSerializer {
 public:
  static constexpr size_t kMaxDepth = 32;
  static constexpr size_t kMaxBytes = size_t{256} << 20;

  // Whether the value (and everything it holds) can be serialised.
  static bool IsSerializable(const rt::Object* value);
  // Raises the managed argument fault for a value of a kind that cannot be serialised.
  static std::vector<uint8_t> Serialize(const rt::Object* value);
  // Raises System.Runtime.Serialization.SerializationException for bytes that are not exactly
  // one serialised value.
  static rt::Ref<rt::Object> Deserialize(std::span<const uint8_t> bytes);

  // The managed type of the serialisation fault (registered on first use).
  static rt::Type* FaultType();
};

}  // namespace fw
