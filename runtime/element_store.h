// The element storage of the core library's sequence collections. Elements of a primitive or
// enum type are kept as their raw values (a List`1[[System.Int32]] costs four bytes an element),
// anything else as references. A value is boxed when it is read as an object, not before.
//
// Storing a value the raw storage cannot hold exactly (none, or a box of another type, which only
// native code can hand over) turns the whole store into references first, so what is read back is
// always what was stored.
//
// API overview:
//   ElementStore(element_type)   empty; raw when the type is a primitive or an enum
//   size(), At(i)                the element as an object (a fresh box for raw elements, the stored
//                                reference otherwise, not copied)
//   Set / Insert / PushBack      store a value as it stands (callers copy value types first);
//                                Set and Erase hand back what they replaced, to be dropped once
//                                the collection is consistent again
//   Erase, Clear, Reverse, Snapshot, Assign, Visit
//   Reset, Holds, EncodeProbe       for stores indexed by slot (the hash table's keys and values)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/object.h"
#include "runtime/type.h"

namespace rt {

class ElementStore {
 public:
  explicit ElementStore(Type* element_type);

  size_t size() const { return raw_ ? bytes_.size() / width_ : references_.size(); }
  bool IsRaw() const { return raw_; }

  Ref<Object> At(size_t index) const;
  Ref<Object> Set(size_t index, Ref<Object> value);
  void Insert(size_t index, Ref<Object> value);
  void PushBack(Ref<Object> value);
  // Appends the type's zero (raw) or none.
  void AppendEmpty();
  // Removes [first, last).
  std::vector<Ref<Object>> Erase(size_t first, size_t last);
  std::vector<Ref<Object>> Clear();
  void Reverse();
  // Every element as an object, in order.
  std::vector<Ref<Object>> Snapshot() const;
  // Replaces the elements; returns the ones replaced.
  std::vector<Ref<Object>> Assign(std::vector<Ref<Object>> values);
  void Visit(const std::function<void(Object*)>& visit) const;

  // The element at index back to the type's zero (raw) or none; returns what it held.
  Ref<Object> Reset(size_t index);
  // Whether the element at index is the very value read from it: the same reference, or for a
  // raw element a box of the same bits.
  bool Holds(size_t index, const Object* value) const;
  // For raw integral storage: whether probe (a value of the element type) equals the element at
  // index, answered from the bits alone (probe as EncodeProbe wrote it).
  bool RawIntegralEquals(size_t index, const unsigned char* probe) const {
    return std::memcmp(bytes_.data() + index * width_, probe, width_) == 0;
  }
  // Raw storage whose equality is that of its bits (integers, chars, booleans, enums).
  bool HasIntegralBits() const {
    return raw_ && kind_ != Primitive::kSingle && kind_ != Primitive::kDouble;
  }
  // Writes probe's raw bytes (at most 8) to out; false when the storage is not raw or cannot hold
  // probe exactly.
  bool EncodeProbe(const Object* probe, unsigned char* out) const {
    return raw_ && Encode(probe, out);
  }

 private:
  // Writes value's raw bytes to out; false when the raw storage cannot hold it exactly.
  bool Encode(const Object* value, unsigned char* out) const;
  Ref<Object> Decode(const unsigned char* in) const;
  // Makes the store hold references from now on.
  void ToReferences();
  // Keeps the raw storage when value fits it, else turns to references.
  bool KeepRaw(const Object* value, unsigned char* out);

  Type* element_;
  Primitive kind_;
  bool raw_;
  size_t width_;
  std::vector<unsigned char> bytes_;
  std::vector<Ref<Object>> references_;
};

}  // namespace rt
