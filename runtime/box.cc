// Primitive and enum boxes: text, equality and hashing as the platform defines them.
#include "runtime/box.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/number_format.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace rt {

namespace detail {

// Zero-filled until the registry has run, which is why PrimitiveType() calls Registry() before it
// reads a slot. The index is the Primitive value itself, so an enumerator of 14 or more would read
// past the end.
Type* g_primitive_types[14] = {};

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolBoxes = false;  // let the address sanitizer see every box's lifetime
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested #if because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
constexpr bool kPoolBoxes = false;
#else
constexpr bool kPoolBoxes = true;
#endif
#else
constexpr bool kPoolBoxes = true;
#endif

// Empties the thread's free list when the thread ends; blocks returned after that go straight
// to the general allocator.
struct BoxPoolCleanup {
  ~BoxPoolCleanup() {
    BoxPool& pool = t_box_pool;
    // Cleared before the drain so that FreeBox stops adding to the list. Count ends at zero, so a
    // later AllocateBox on this thread falls through to AllocateBoxSlow.
    pool.accepting = false;
    while (pool.count) ::operator delete(pool.blocks[--pool.count]);
    // Keeps FreeBoxSlow from taking its registration branch again, which would touch a
    // thread_local that is already destroyed and store a block nobody would release.
    pool.ended = true;
  }
};

}  // namespace

// Small requests are rounded up to the full pooled size, because a block freed by one box type may
// be handed to another. A 24-byte box therefore gets 48 bytes, and any later box of up to 48 can
// reuse it.
void* AllocateBoxSlow(size_t size) {
  return ::operator new(size <= kPooledBoxSize ? kPooledBoxSize : size);
}

void FreeBoxSlow(void* block, size_t size) noexcept {
  BoxPool& pool = t_box_pool;
  // Reached for oversized blocks, a full list, a thread's first small block, or a thread whose
  // cleanup has run. Just the first small block takes this branch. With kPoolBoxes false,
  // accepting is never set, so every block goes to operator delete.
  if (kPoolBoxes && size <= kPooledBoxSize && !pool.accepting && !pool.ended) {
    thread_local BoxPoolCleanup cleanup;  // constructed (and its end registered) once per thread
    (void)cleanup;
    pool.accepting = true;
    // No capacity check is needed: nothing can have been stored before accepting was set, so count
    // is zero here.
    pool.blocks[pool.count++] = block;
    return;
  }
  ::operator delete(block);
}

}  // namespace detail

namespace {

template <typename T>
std::string PrimitiveText(T value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "True" : "False";
  } else if constexpr (std::is_same_v<T, char16_t>) {
    return Utf16ToUtf8(std::u16string(1, value));
  } else if constexpr (std::is_same_v<T, IntPtr>) {
    return std::to_string(value.value);
  } else {
    return FormatNumber(value);
  }
}

// Copies the object representation, which avoids the aliasing trouble of a pointer cast. T must be
// no wider than eight bytes; for a float the remaining bytes stay zero.
template <typename T>
uint64_t BitsOf(T value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(T));
  return bits;
}

}  // namespace

template <typename T>
Ref<String> Boxed<T>::ToString() const {
  return String::FromUtf8(PrimitiveText(value_));
}

template <typename T>
bool Boxed<T>::Equals(const Object* other) const {
  // The type check must precede the static_cast, which does no checking of its own. It also keeps
  // boxes of different primitives unequal: an int32_t 1 does not equal an int64_t 1.
  if (!other || other->GetType() != GetType()) return false;
  T v = static_cast<const Boxed<T>*>(other)->value_;
  if constexpr (std::is_floating_point_v<T>) {
    // NaN never equals itself under ==, so two NaN boxes are matched explicitly.
    return v == value_ || (std::isnan(v) && std::isnan(value_));
  } else {
    return v == value_;
  }
}

template <typename T>
int32_t Boxed<T>::GetHashCode() const {
  if constexpr (std::is_same_v<T, bool>) {
    return value_ ? 1 : 0;
  } else if constexpr (std::is_same_v<T, char16_t>) {
    // Repeats the 16-bit code in both halves: 'A' (0x41) hashes to 0x00410041.
    return static_cast<int32_t>(static_cast<uint32_t>(value_) |
                                (static_cast<uint32_t>(value_) << 16));
  } else if constexpr (std::is_same_v<T, int8_t>) {
    // For 1 this is 1 ^ 256 = 257.
    return static_cast<int32_t>(value_) ^ (static_cast<int32_t>(value_) << 8);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    // The low half goes through uint16_t so that a negative value's sign bits do not flood the
    // upper half before the shifted copy is merged.
    return static_cast<int32_t>(static_cast<uint16_t>(value_)) |
           (static_cast<int32_t>(value_) << 16);
  } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> ||
                       std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>) {
    return static_cast<int32_t>(value_);
  } else if constexpr (std::is_same_v<T, float>) {
    // 0.0 and -0.0 compare equal but differ in their sign bit, so both must return the same hash.
    if (value_ == 0) return 0;
    return static_cast<int32_t>(BitsOf(value_));
  } else {
    uint64_t bits;
    if constexpr (std::is_same_v<T, double>) {
      if (value_ == 0) return 0;
      bits = BitsOf(value_);
    } else if constexpr (std::is_same_v<T, IntPtr>) {
      bits = static_cast<uint64_t>(value_.value);
    } else {
      bits = static_cast<uint64_t>(value_);
    }
    // Folds the high half into the low one, so int64_t 5 gives 5 and int64_t -1 gives 0xFFFFFFFF ^
    // 0xFFFFFFFF = 0.
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
  }
}

// The member bodies live in this file and the header declares these instantiations extern, so a
// new boxable primitive needs a line in both lists.
template class Boxed<bool>;
template class Boxed<char16_t>;
template class Boxed<int8_t>;
template class Boxed<uint8_t>;
template class Boxed<int16_t>;
template class Boxed<uint16_t>;
template class Boxed<int32_t>;
template class Boxed<uint32_t>;
template class Boxed<int64_t>;
template class Boxed<uint64_t>;
template class Boxed<float>;
template class Boxed<double>;
template class Boxed<IntPtr>;

namespace {

bool IsSignedPrimitive(Primitive p) {
  return p == Primitive::kSByte || p == Primitive::kInt16 || p == Primitive::kInt32 ||
         p == Primitive::kInt64 || p == Primitive::kIntPtr;
}

int WidthOf(Primitive p) {
  switch (p) {
    case Primitive::kBoolean:
    case Primitive::kSByte:
    case Primitive::kByte:
      return 8;
    case Primitive::kChar:
    case Primitive::kInt16:
    case Primitive::kUInt16:
      return 16;
    case Primitive::kInt32:
    case Primitive::kUInt32:
    case Primitive::kSingle:
      return 32;
    default:
      return 64;
  }
}

// Truncates to the underlying width and re-extends by its signedness.
uint64_t Normalize(Primitive underlying, uint64_t bits) {
  int width = WidthOf(underlying);
  // Returns early because shifting a 64-bit one by 64 is undefined.
  if (width == 64) return bits;
  uint64_t mask = (uint64_t{1} << width) - 1;
  bits &= mask;
  // With input 0x1FF, the mask leaves 0xFF; a kSByte has its top bit set and becomes all ones
  // (-1), while a kByte stays 255.
  if (IsSignedPrimitive(underlying) && (bits >> (width - 1)) & 1) bits |= ~mask;
  return bits;
}

}  // namespace

Ref<String> EnumBox::ToString() const {
  for (const auto& v : type_->EnumValues()) {
    // An exact match wins before any splitting into flags, and among members sharing a value the
    // first one listed gives the name.
    if (v.bits == bits_) return String::FromUtf8(v.name);
  }
  if (type_->IsFlagsEnum() && bits_ != 0) {
    // Largest values first, as the platform takes flags from the highest down whatever order
    // the members are declared in (a combined member may come after its parts), then reversed.
    std::vector<const Type::EnumValue*> values;
    for (const auto& v : type_->EnumValues()) values.push_back(&v);
    std::stable_sort(
        values.begin(), values.end(),
        [](const Type::EnumValue* a, const Type::EnumValue* b) { return a->bits > b->bits; });
    std::vector<const Type::EnumValue*> parts;
    uint64_t rest = bits_;
    for (const Type::EnumValue* v : values) {
      // A member is taken when all its bits are still unclaimed, and it then claims them. With
      // members 1, 2, 3 and 4, the value 7 takes 4, then 3, leaving nothing for 2 or 1. Zero
      // members are skipped, as they would match everything.
      if (v->bits != 0 && (rest & v->bits) == v->bits) {
        parts.push_back(v);
        rest &= ~v->bits;
      }
    }
    // Any bit left without a member drops the collected names, and the whole value is printed as a
    // number instead.
    if (rest == 0) {
      std::string text;
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!text.empty()) text += ", ";
        text += (*it)->name;
      }
      return String::FromUtf8(text);
    }
  }
  // The stored bits are already extended to 64, so signedness alone decides the text: all ones
  // prints as -1 for a signed enum.
  Primitive underlying = type_->EnumUnderlyingType()->PrimitiveKind();
  return String::FromUtf8(IsSignedPrimitive(underlying) ? std::to_string(Int64())
                                                        : std::to_string(bits_));
}

bool EnumBox::Equals(const Object* other) const {
  auto* e = dynamic_cast<const EnumBox*>(other);
  // Enums of different types are unequal even with the same bits. A null other makes the
  // dynamic_cast yield null and so returns false.
  return e && e->type_ == type_ && e->bits_ == bits_;
}

int32_t EnumBox::GetHashCode() const {
  return static_cast<int32_t>(static_cast<uint32_t>(bits_) ^ static_cast<uint32_t>(bits_ >> 32));
}

// Normalizing here gives each value one 64-bit form, which Equals, GetHashCode and the name lookup
// in ToString rely on when they compare raw bits.
Ref<Object> EnumToObject(Type* type, uint64_t bits) {
  if (!type || !type->IsEnum()) {
    Throw(ExceptionKind::kArgument, "Type provided must be an Enum.");
  }
  return Ref<Object>(
      new EnumBox(type, Normalize(type->EnumUnderlyingType()->PrimitiveKind(), bits)));
}

uint64_t EnumOrIntegerBits(const Object* value) {
  if (!value) ThrowNullReference();
  // Must come before the switch, since Unbox accepts just a Boxed<T> and would reject an enum box.
  if (auto* e = dynamic_cast<const EnumBox*>(value)) return e->Bits();
  switch (value->GetType()->PrimitiveKind()) {
    case Primitive::kBoolean:
      return Unbox<bool>(value) ? 1 : 0;
    case Primitive::kChar:
      return Unbox<char16_t>(value);
    case Primitive::kSByte:
      // Widening through int64_t sign-extends, matching the form EnumBox holds: -1 becomes all
      // ones, not 0xFF.
      return static_cast<uint64_t>(static_cast<int64_t>(Unbox<int8_t>(value)));
    case Primitive::kByte:
      return Unbox<uint8_t>(value);
    case Primitive::kInt16:
      return static_cast<uint64_t>(static_cast<int64_t>(Unbox<int16_t>(value)));
    case Primitive::kUInt16:
      return Unbox<uint16_t>(value);
    case Primitive::kInt32:
      return static_cast<uint64_t>(static_cast<int64_t>(Unbox<int32_t>(value)));
    case Primitive::kUInt32:
      return Unbox<uint32_t>(value);
    case Primitive::kInt64:
      return static_cast<uint64_t>(Unbox<int64_t>(value));
    case Primitive::kUInt64:
      return Unbox<uint64_t>(value);
    case Primitive::kIntPtr:
      return static_cast<uint64_t>(Unbox<IntPtr>(value).value);
    // Float and double boxes have no case of their own and end in the argument error below.
    default:
      Throw(ExceptionKind::kArgument,
            "The value passed in must be an enum base or an underlying type for an enum, such as "
            "an Int32.");
  }
}

}  // namespace rt
