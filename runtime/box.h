// Boxes: primitives, enums and native value types held as objects. Copying a value copies its box
// (ValueType::Copy); primitive and enum boxes are immutable and share themselves.
//
// API overview:
//   ValueType              base of every boxed value; Copy() gives an independent copy
//   Boxed<T>               a primitive box (bool, char16_t, int8_t .. uint64_t, float, double,
//                          IntPtr); Value()
//   EnumBox                a value of an enum type over its underlying primitive; Bits(), Int64()
//   ValueBox<T>            a native struct bound as a value type; Value() is mutable in place
//   Box(v) / Unbox<T>(o)   box a primitive; unbox exactly (none: NullReference, another type:
//                          InvalidCast naming both types)
//   EnumToObject(type, n)  Enum.ToObject: the enum value with those underlying bits
//   PrimitiveTypeOf<T>()   the managed type of a C++ primitive
//   StorageKindOf(type)    the primitive an element type is stored as; WithStorage(kind, f)
//                          calls f with a value of that primitive's C++ type
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <typeinfo>

#include "runtime/exception.h"
#include "runtime/object.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace rt {

// System.IntPtr, distinct from the 64-bit integers.
struct IntPtr {
  intptr_t value = 0;
  friend bool operator==(IntPtr a, IntPtr b) { return a.value == b.value; }
};

template <typename T>
inline constexpr bool kIsBoxablePrimitive =
    std::is_same_v<T, bool> || std::is_same_v<T, char16_t> || std::is_same_v<T, int8_t> ||
    std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, uint16_t> ||
    std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, int64_t> ||
    std::is_same_v<T, uint64_t> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
    std::is_same_v<T, IntPtr>;

template <typename T>
constexpr Primitive PrimitiveOf() {
  static_assert(kIsBoxablePrimitive<T>, "not a managed primitive");
  if constexpr (std::is_same_v<T, bool>) return Primitive::kBoolean;
  if constexpr (std::is_same_v<T, char16_t>) return Primitive::kChar;
  if constexpr (std::is_same_v<T, int8_t>) return Primitive::kSByte;
  if constexpr (std::is_same_v<T, uint8_t>) return Primitive::kByte;
  if constexpr (std::is_same_v<T, int16_t>) return Primitive::kInt16;
  if constexpr (std::is_same_v<T, uint16_t>) return Primitive::kUInt16;
  if constexpr (std::is_same_v<T, int32_t>) return Primitive::kInt32;
  if constexpr (std::is_same_v<T, uint32_t>) return Primitive::kUInt32;
  if constexpr (std::is_same_v<T, int64_t>) return Primitive::kInt64;
  if constexpr (std::is_same_v<T, uint64_t>) return Primitive::kUInt64;
  if constexpr (std::is_same_v<T, float>) return Primitive::kSingle;
  if constexpr (std::is_same_v<T, double>) return Primitive::kDouble;
  if constexpr (std::is_same_v<T, IntPtr>) return Primitive::kIntPtr;
  return Primitive::kNone;
}

namespace detail {
// Boxes are made and dropped at a high rate; each thread keeps a bounded free list of their
// blocks (sizes up to kPooledBoxSize) in front of the general allocator. The list is plain
// thread-local data so that taking and returning a block are inlined; the thread's first returned
// block registers the cleanup that empties the list when the thread ends.
inline constexpr size_t kPooledBoxSize = 48;
struct BoxPool {
  static constexpr size_t kCapacity = 1024;
  void* blocks[kCapacity];
  size_t count;
  bool accepting;  // the cleanup is registered and has not run yet
  bool ended;      // the cleanup has run
};
inline constinit thread_local BoxPool t_box_pool{};
void* AllocateBoxSlow(size_t size);
void FreeBoxSlow(void* block, size_t size) noexcept;
inline void* AllocateBox(size_t size) {
  BoxPool& pool = t_box_pool;
  if (size <= kPooledBoxSize && pool.count) return pool.blocks[--pool.count];
  return AllocateBoxSlow(size);
}
inline void FreeBox(void* block, size_t size) noexcept {
  BoxPool& pool = t_box_pool;
  if (size <= kPooledBoxSize && pool.accepting && pool.count < BoxPool::kCapacity) {
    pool.blocks[pool.count++] = block;
    return;
  }
  FreeBoxSlow(block, size);
}

// Filled by the registry when it registers the primitives; indexed by Primitive.
extern Type* g_primitive_types[14];
}  // namespace detail

// How elements of a type are stored raw: an enum as its underlying primitive, a primitive as
// itself; kNone for everything else (and for none).
inline Primitive StorageKindOf(const Type* element) {
  if (!element) return Primitive::kNone;
  if (element->IsEnum()) return element->EnumUnderlyingType()->PrimitiveKind();
  return element->PrimitiveKind();
}

// Calls f with a value of the C++ type that stores the primitive kind (IntPtr for any other kind).
template <typename F>
decltype(auto) WithStorage(Primitive p, F&& f) {
  switch (p) {
    case Primitive::kBoolean:
      return f(bool{});
    case Primitive::kChar:
      return f(char16_t{});
    case Primitive::kSByte:
      return f(int8_t{});
    case Primitive::kByte:
      return f(uint8_t{});
    case Primitive::kInt16:
      return f(int16_t{});
    case Primitive::kUInt16:
      return f(uint16_t{});
    case Primitive::kInt32:
      return f(int32_t{});
    case Primitive::kUInt32:
      return f(uint32_t{});
    case Primitive::kInt64:
      return f(int64_t{});
    case Primitive::kUInt64:
      return f(uint64_t{});
    case Primitive::kSingle:
      return f(float{});
    case Primitive::kDouble:
      return f(double{});
    default:
      return f(IntPtr{});
  }
}

// The managed type of a primitive kind (System.Int32 for kInt32, ...).
inline Type* PrimitiveType(Primitive kind) {
  detail::Registry();  // the table is complete once the registry is
  return detail::g_primitive_types[static_cast<int>(kind)];
}
template <typename T>
Type* PrimitiveTypeOf() {
  return PrimitiveType(PrimitiveOf<T>());
}

class ValueType : public Object {
 public:
  // An independent copy of the value (the same box when the value is immutable).
  virtual Ref<ValueType> Copy() const = 0;
  Ref<Object> AssignedValue() const final { return Copy(); }
};

template <typename T>
class Boxed final : public ValueType {
 public:
  explicit Boxed(T value) : value_(value) {}
  static void* operator new(size_t size) { return detail::AllocateBox(size); }
  static void operator delete(void* block, size_t size) { detail::FreeBox(block, size); }
  T Value() const { return value_; }

  Ref<ValueType> Copy() const override { return Ref<ValueType>(const_cast<Boxed*>(this)); }
  Type* GetType() const override { return PrimitiveTypeOf<T>(); }
  Ref<String> ToString() const override;
  bool Equals(const Object* other) const override;
  int32_t GetHashCode() const override;

 private:
  const T value_;
};

extern template class Boxed<bool>;
extern template class Boxed<char16_t>;
extern template class Boxed<int8_t>;
extern template class Boxed<uint8_t>;
extern template class Boxed<int16_t>;
extern template class Boxed<uint16_t>;
extern template class Boxed<int32_t>;
extern template class Boxed<uint32_t>;
extern template class Boxed<int64_t>;
extern template class Boxed<uint64_t>;
extern template class Boxed<float>;
extern template class Boxed<double>;
extern template class Boxed<IntPtr>;

template <typename T>
Ref<Object> Box(T value) {
  return detail::FirstReference::Of<Object>(new Boxed<T>(value));
}

template <typename T>
T Unbox(const Object* value) {
  if (!value) ThrowNullReference();
  // Only Boxed<T> reports the primitive's type, and it is final: its class identifies the type.
  if (typeid(*value) == typeid(Boxed<T>)) return static_cast<const Boxed<T>*>(value)->Value();
  ThrowInvalidCast(value->GetType(), PrimitiveTypeOf<T>());
}
template <typename T>
T Unbox(const Ref<Object>& value) {
  return Unbox<T>(value.get());
}

class EnumBox final : public ValueType {
 public:
  // bits: the value sign- or zero-extended from the enum's underlying type.
  EnumBox(Type* type, uint64_t bits) : type_(type), bits_(bits) {}
  static void* operator new(size_t size) { return detail::AllocateBox(size); }
  static void operator delete(void* block, size_t size) { detail::FreeBox(block, size); }
  uint64_t Bits() const { return bits_; }
  int64_t Int64() const { return static_cast<int64_t>(bits_); }

  Ref<ValueType> Copy() const override { return Ref<ValueType>(const_cast<EnumBox*>(this)); }
  Type* GetType() const override { return type_; }
  // The value's name; for a flags enum the names of its bits joined by ", "; else the number.
  Ref<String> ToString() const override;
  bool Equals(const Object* other) const override;
  int32_t GetHashCode() const override;

 private:
  Type* type_;
  const uint64_t bits_;
};

// Enum.ToObject: the enum value of type with these bits, truncated to the underlying type's
// width and re-extended. ArgumentException when type is not an enum.
Ref<Object> EnumToObject(Type* type, uint64_t bits);
// The underlying bits of an enum or integral primitive box (Argument fault for anything else).
uint64_t EnumOrIntegerBits(const Object* value);

// A native struct bound as a value type. Equality compares values when T has operator==.
template <typename T>
class ValueBox final : public ValueType {
 public:
  ValueBox(Type* type, T value) : type_(type), value_(std::move(value)) {}
  T& Value() { return value_; }
  const T& Value() const { return value_; }

  Ref<ValueType> Copy() const override { return Ref<ValueType>(new ValueBox(type_, value_)); }
  Type* GetType() const override { return type_; }
  bool Equals(const Object* other) const override {
    if constexpr (std::equality_comparable<T>) {
      auto* box = dynamic_cast<const ValueBox*>(other);
      return box && box->type_ == type_ && box->value_ == value_;
    } else {
      return this == other;
    }
  }

 private:
  Type* type_;
  T value_;
};

// The copy a value gets when it is assigned: value-type boxes are copied, references shared.
inline Ref<Object> CopyValue(const Ref<Object>& value) {
  return value ? value->AssignedValue() : value;
}

}  // namespace rt
