// System.Convert: conversions between the primitives (and from objects holding them) with the
// platform's rules: floating values round half to even before they become integers, values out
// of range raise Overflow, Char and Boolean only convert where the platform allows (InvalidCast
// otherwise), text is parsed in the invariant culture (Format on bad text).
//
// API overview:
//   Convert::Number<To>(from)      Convert.ToXxx(primitive)
//   Convert::From<To>(object)      Convert.ToXxx(object): none gives 0 / false / '\0'
//   Convert::ToDouble(object), Convert::ToByte(double), Convert::ToInt32(double) ...
//   Convert::ChangeType(value, type)   Convert.ChangeType to a primitive, enum or String
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/object.h"
#include "runtime/type.h"

namespace rt {

class String;

struct Convert {
  template <typename To, typename From>
  static To Number(From value) {
    static_assert(kIsBoxablePrimitive<To> && kIsBoxablePrimitive<From>);
    constexpr bool kToChar = std::is_same_v<To, char16_t>;
    constexpr bool kFromChar = std::is_same_v<From, char16_t>;
    if constexpr (std::is_same_v<To, From>) {
      return value;
    } else if constexpr (std::is_same_v<To, IntPtr> || std::is_same_v<From, IntPtr>) {
      InvalidCast(PrimitiveTypeOf<From>(), PrimitiveTypeOf<To>());
    } else if constexpr ((kToChar || kFromChar) &&
                         (std::is_floating_point_v<To> || std::is_floating_point_v<From> ||
                          std::is_same_v<To, bool> || std::is_same_v<From, bool>)) {
      InvalidCast(PrimitiveTypeOf<From>(), PrimitiveTypeOf<To>());
    } else if constexpr (std::is_same_v<To, bool>) {
      return value != From{};
    } else if constexpr (std::is_same_v<From, bool>) {
      return static_cast<To>(value ? 1 : 0);
    } else if constexpr (std::is_floating_point_v<To>) {
      return static_cast<To>(value);
    } else if constexpr (std::is_floating_point_v<From>) {
      // Round half to even (the default rounding mode), then check the range.
      double rounded = std::nearbyint(static_cast<double>(value));
      if (!(rounded >= static_cast<double>(std::numeric_limits<To>::min()) &&
            rounded < static_cast<double>(std::numeric_limits<To>::max()) + 1.0)) {
        Overflow<To>();
      }
      return static_cast<To>(rounded);
    } else {
      if (!InRange<To>(value)) Overflow<To>();
      return static_cast<To>(value);
    }
  }

  template <typename To>
  static To From(const Object* value);

  static double ToDouble(const Object* value) { return From<double>(value); }
  static uint8_t ToByte(double value) { return Number<uint8_t>(value); }
  static int32_t ToInt32(double value) { return Number<int32_t>(value); }
  static int64_t ToInt64(double value) { return Number<int64_t>(value); }

  static Ref<Object> ChangeType(const Ref<Object>& value, Type* type);

 private:
  template <typename To, typename From>
  static bool InRange(From value) {
    if constexpr (std::is_signed_v<From> == std::is_signed_v<To>) {
      return value >= std::numeric_limits<To>::min() && value <= std::numeric_limits<To>::max();
    } else if constexpr (std::is_signed_v<From>) {
      return value >= 0 &&
             static_cast<std::make_unsigned_t<From>>(value) <= std::numeric_limits<To>::max();
    } else {
      return value <= static_cast<std::make_unsigned_t<To>>(std::numeric_limits<To>::max());
    }
  }
  template <typename To>
  [[noreturn]] static void Overflow() {
    if constexpr (std::is_same_v<To, char16_t>) {
      Throw(ExceptionKind::kOverflow, "Value was either too large or too small for a character.");
    } else {
      Throw(ExceptionKind::kOverflow, "Value was either too large or too small for an " +
                                          PrimitiveTypeOf<To>()->Name() + ".");
    }
  }
  [[noreturn]] static void InvalidCast(const Type* from, const Type* to);
  // Invariant-culture parsing of text into a primitive (Format on bad text, Overflow out of range).
  template <typename To>
  static To Parse(const String& text);
};

extern template bool Convert::From<bool>(const Object*);
extern template char16_t Convert::From<char16_t>(const Object*);
extern template int8_t Convert::From<int8_t>(const Object*);
extern template uint8_t Convert::From<uint8_t>(const Object*);
extern template int16_t Convert::From<int16_t>(const Object*);
extern template uint16_t Convert::From<uint16_t>(const Object*);
extern template int32_t Convert::From<int32_t>(const Object*);
extern template uint32_t Convert::From<uint32_t>(const Object*);
extern template int64_t Convert::From<int64_t>(const Object*);
extern template uint64_t Convert::From<uint64_t>(const Object*);
extern template float Convert::From<float>(const Object*);
extern template double Convert::From<double>(const Object*);

}  // namespace rt
