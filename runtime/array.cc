// One-dimensional arrays: typed storage, checked stores, copies.
#include "runtime/array.h"

#include <algorithm>
#include <new>

#include "runtime/type_registry.h"

namespace rt {

// Arrays hold at most this many elements, as the platform's 32-bit lengths allow.
constexpr int64_t kMaxArrayLength = 0x7FFFFFC7;

// The checks run in a fixed order, so a bad request reports the first fault found: null type,
// negative length, too many bytes, too many elements, unsupported element type. The negative test
// must come before the cast to unsigned, where -1 would turn into a huge size.
Ref<Array> Array::New(Type* element_type, int64_t length) {
  if (!element_type)
    Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: elementType");
  if (length < 0) Throw(ExceptionKind::kOverflow);
  const Primitive storage = StorageKindOf(element_type);
  const uint64_t element_bytes =
      storage != Primitive::kNone ? PrimitiveSize(storage) : sizeof(Ref<Object>);
  if (static_cast<uint64_t>(length) * element_bytes > kMaxObjectBytes) {
    Throw(ExceptionKind::kOutOfMemory);
  }
  // Also catches lengths whose byte count wrapped above: 2^61 eight-byte elements multiply to
  // 2^64, which is 0 in 64 bits. Past this point the length fits the int32_t cast.
  if (length > kMaxArrayLength)
    Throw(ExceptionKind::kOverflow, "Array dimensions exceeded supported range.");
  if (element_type->IsByRef() || element_type == Core().Void ||
      element_type->IsGenericTypeDefinition()) {
    Throw(ExceptionKind::kNotSupported,
          "Arrays of " + element_type->FullName() + " are not supported.");
  }
  // Allocation failure in the constructor's vectors surfaces as a managed exception, not as
  // std::bad_alloc.
  try {
    return Ref<Array>(new Array(element_type, static_cast<int32_t>(length)));
  } catch (const std::bad_alloc&) {
    Throw(ExceptionKind::kOutOfMemory);
  }
}

// Only one of the two vectors is filled, chosen by storage_; the other stays empty, and Clone and
// VisitReferences rely on that.
Array::Array(Type* element_type, int32_t length)
    : element_(element_type), length_(length), storage_(StorageKindOf(element_type)) {
  if (storage_ != Primitive::kNone) {
    bytes_.assign(static_cast<size_t>(length) * PrimitiveSize(storage_), 0);
  } else {
    objects_.resize(static_cast<size_t>(length));
    if (element_->IsValueType()) {
      // Each slot gets its own default instance, so value-type elements start as values and not as
      // null; reference slots stay null.
      for (auto& slot : objects_) slot = element_->CreateInstance();
    }
  }
}

// Compares the full 64-bit index before it is narrowed. An empty array rejects every index, as 0
// >= 0.
void Array::CheckIndex(int64_t index) const {
  if (index < 0 || index >= length_) Throw(ExceptionKind::kIndexOutOfRange);
}

Ref<Object> Array::GetValue(int64_t index) const {
  CheckIndex(index);
  size_t i = static_cast<size_t>(index);
  if (storage_ == Primitive::kNone) {
    // Hands out a copy, so changing the returned box does not change the element.
    if (element_->IsValueType()) return CopyValue(objects_[i]);
    return objects_[i];
  }
  return WithStorage(storage_, [&](auto tag) -> Ref<Object> {
    using T = decltype(tag);
    T value;
    std::memcpy(&value, bytes_.data() + i * sizeof(T), sizeof(T));
    if (element_->IsEnum()) {
      uint64_t bits = 0;
      if constexpr (std::is_same_v<T, IntPtr>) {
        bits = static_cast<uint64_t>(value.value);
      } else if constexpr (std::is_integral_v<T>) {
        using Wide = std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>;
        // Widens by the sign of the storage type: a signed byte of -1 gives 0xFFFFFFFFFFFFFFFF, an
        // unsigned 255 gives 0xFF.
        bits = static_cast<uint64_t>(static_cast<Wide>(value));
      }
      return EnumToObject(element_, bits);
    }
    return Box(value);
  });
}

void Array::SetValue(int64_t index, const Ref<Object>& value) {
  CheckIndex(index);
  size_t i = static_cast<size_t>(index);
  // Null skips this test and is handled per storage kind below.
  if (value && !CanCoerceArgument(element_, value.get())) {
    Throw(ExceptionKind::kArrayTypeMismatch,
          "Attempted to access an element as a type incompatible with the array: a " +
              value->GetType()->FullName() + " in a " + GetType()->FullName() + ".");
  }
  if (storage_ == Primitive::kNone) {
    if (element_->IsValueType()) {
      // The slot keeps a private copy of the coerced value; null resets it to a default instance.
      objects_[i] = value ? CopyValue(CoerceArgument(element_, value)) : element_->CreateInstance();
    } else {
      objects_[i] = value;
    }
    return;
  }
  // Coercing first gives Unbox the exact storage type, as when an int is stored in an array of
  // longs.
  Ref<Object> fitted = CoerceArgument(element_, value);
  WithStorage(storage_, [&](auto tag) {
    using T = decltype(tag);
    T v;
    if (element_->IsEnum()) {
      uint64_t bits = EnumOrIntegerBits(fitted.get());
      if constexpr (std::is_same_v<T, IntPtr>) {
        v.value = static_cast<intptr_t>(bits);
      } else {
        // Keeps the low bits, undoing the widening in GetValue: all ones become 0xFF in one byte,
        // which is -1 again if signed.
        v = static_cast<T>(bits);
      }
    } else {
      v = Unbox<T>(fitted);
    }
    std::memcpy(bytes_.data() + i * sizeof(T), &v, sizeof(T));
  });
}

// Gives direct access to the slots, without SetValue's type check and copying. Callers must not
// resize the vector, because bounds are checked against length_.
std::vector<Ref<Object>>& Array::References() {
  if (storage_ != Primitive::kNone) ThrowInvalidCast(GetType(), Core().Object->MakeArrayType());
  return objects_;
}

const std::vector<Ref<Object>>& Array::References() const {
  return const_cast<Array*>(this)->References();
}

void Array::Copy(const Ref<Array>& source, int64_t source_index, const Ref<Array>& destination,
                 int64_t destination_index, int64_t length) {
  if (!source || !destination) Throw(ExceptionKind::kArgumentNull);
  if (length < 0 || source_index < 0 || destination_index < 0) {
    Throw(ExceptionKind::kArgumentOutOfRange, "Non-negative number required.");
  }
  // For 5 elements, index 4 with length 2 fails (6 > 5), while index 5 with length 0 passes.
  if (source_index + length > source->length_ ||
      destination_index + length > destination->length_) {
    Throw(ExceptionKind::kArgument,
          "Destination array was not long enough. Check destIndex and "
          "length, and the array's lower bounds.");
  }
  // Identical element types need no conversion, so raw bytes are moved, and memmove allows
  // overlap. An enum array and one of its underlying type share a storage kind but take the slow
  // path.
  if (source->storage_ != Primitive::kNone && source->storage_ == destination->storage_ &&
      source->element_ == destination->element_) {
    size_t size = PrimitiveSize(source->storage_);
    std::memmove(destination->bytes_.data() + destination_index * size,
                 source->bytes_.data() + source_index * size, static_cast<size_t>(length) * size);
    return;
  }
  // All reads finish before the first write, which keeps overlapping ranges correct. If SetValue
  // rejects an element, those before it stay written.
  std::vector<Ref<Object>> values;
  values.reserve(static_cast<size_t>(length));
  for (int64_t i = 0; i < length; ++i) values.push_back(source->GetValue(source_index + i));
  for (int64_t i = 0; i < length; ++i) destination->SetValue(destination_index + i, values[i]);
}

// A shallow copy: references are shared with the source, while value-type boxes are duplicated so
// that the two arrays stay independent.
Ref<Array> Array::Clone() const {
  Ref<Array> copy(new Array(element_, length_));
  copy->bytes_ = bytes_;
  if (element_->IsValueType() && storage_ == Primitive::kNone) {
    for (size_t i = 0; i < objects_.size(); ++i) copy->objects_[i] = CopyValue(objects_[i]);
  } else {
    copy->objects_ = objects_;
  }
  return copy;
}

Type* Array::GetType() const { return element_->MakeArrayType(); }

// Value-type boxes are reported like references; null slots are skipped.
void Array::VisitReferences(const std::function<void(Object*)>& visit) const {
  for (const auto& o : objects_) {
    if (o) visit(o.get());
  }
}

}  // namespace rt
