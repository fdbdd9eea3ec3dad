// The numeric conversions of the conv.* instructions on cells: integer targets narrow to their
// width and sign- or zero-extend as CIL defines; the checked forms raise Overflow when the value
// does not fit; the ".un" forms read an integer source as unsigned.
#pragma once

#include <cmath>
#include <cstdint>

#include "interpreter/faults.h"
#include "interpreter/script_value.h"

namespace interp {

enum class ConvMode {
  kPlain,            // conv.X
  kChecked,          // conv.ovf.X: signed source, range checked
  kCheckedUnsigned,  // conv.ovf.X.un: unsigned source, range checked
};

namespace detail {

struct IntRange {
  __int128 min;
  __int128 max;
};

constexpr IntRange RangeOf(int32_t code) {
  switch (code) {
    case kSByteCode:
      return {-128, 127};
    case kByteCode:
      return {0, 255};
    case kInt16Code:
      return {-32768, 32767};
    case kUInt16Code:
    case kCharCode:
      return {0, 65535};
    case kInt32Code:
      return {INT32_MIN, INT32_MAX};
    case kUInt32Code:
      return {0, UINT32_MAX};
    case kInt64Code:
      return {INT64_MIN, INT64_MAX};
    default:
      return {0, UINT64_MAX};  // UInt64
  }
}

inline ScriptValue FromInteger(__int128 v, int32_t code) {
  switch (code) {
    case kSByteCode:
      return ScriptValue::Int32(static_cast<int8_t>(v), code);
    case kByteCode:
      return ScriptValue::Int32(static_cast<uint8_t>(v), code);
    case kInt16Code:
      return ScriptValue::Int32(static_cast<int16_t>(v), code);
    case kUInt16Code:
    case kCharCode:
      return ScriptValue::Int32(static_cast<uint16_t>(v), code);
    case kInt32Code:
    case kUInt32Code:
      return ScriptValue::Int32(static_cast<int32_t>(static_cast<uint32_t>(v)), code);
    default:
      return ScriptValue::Int64(static_cast<int64_t>(static_cast<uint64_t>(v)), code);
  }
}

// Truncation toward zero as the processor's conversion does it: NaN and values out of range
// give the smallest value of the width.
inline int64_t Truncate64(double d) {
  if (!(d > -9223372036854775809.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}
inline int32_t Truncate32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

}  // namespace detail

// Converts to an integer type code (SByte to UInt64, Char).
inline ScriptValue ConvertToInteger(const ScriptValue& src, int32_t code, ConvMode mode) {
  const detail::IntRange range = detail::RangeOf(code);
  __int128 v;
  if (src.kind == kDoubleKind) {
    double d = std::trunc(src.double_value);
    if (mode != ConvMode::kPlain) {
      if (std::isnan(d) || d < static_cast<double>(range.min) ||
          d > static_cast<double>(range.max) ||
          (code == kUInt64Code && d >= 18446744073709551616.0) ||
          (code == kInt64Code && d >= 9223372036854775808.0)) {
        ThrowOverflow();
      }
    }
    // The platform's unchecked conversions: through a 32-bit truncation for the narrow signed
    // and unsigned targets, a 64-bit one for Int64 and UInt32, where NaN and values out of range
    // give the smallest value; UInt64 takes values from 2^63 up through their offset.
    if (code == kUInt64Code) {
      constexpr double kTwo63 = 9223372036854775808.0;
      v = d < kTwo63 ? static_cast<uint64_t>(detail::Truncate64(d))
                     : static_cast<uint64_t>(detail::Truncate64(d - kTwo63)) ^ (uint64_t{1} << 63);
    } else if (code == kInt64Code || code == kUInt32Code) {
      v = detail::Truncate64(d);
    } else {
      v = detail::Truncate32(d);
    }
    return detail::FromInteger(v, code);
  }
  const bool unsigned_source = mode == ConvMode::kCheckedUnsigned;
  if (src.kind == kInt64Kind) {
    v = unsigned_source ? static_cast<__int128>(static_cast<uint64_t>(src.long_value))
                        : static_cast<__int128>(src.long_value);
  } else if (src.kind == kInt32Kind) {
    v = unsigned_source ? static_cast<__int128>(static_cast<uint32_t>(src.int_value))
                        : static_cast<__int128>(src.int_value);
  } else {
    v = 0;
  }
  if (mode != ConvMode::kPlain && (v < range.min || v > range.max)) ThrowOverflow();
  // conv.u8 of a 32-bit value zero-extends it.
  if (mode == ConvMode::kPlain && code == kUInt64Code && src.kind == kInt32Kind) {
    v = static_cast<uint32_t>(src.int_value);
  }
  return detail::FromInteger(v, code);
}

// conv.r4 (rounded to single precision), conv.r8, conv.r.un (the integer read as unsigned).
inline ScriptValue ConvertToSingle(const ScriptValue& src) {
  return ScriptValue::Double(static_cast<float>(src.AsDouble()), kSingleCode);
}
inline ScriptValue ConvertToDouble(const ScriptValue& src) {
  return ScriptValue::Double(src.AsDouble(), kDoubleCode);
}
inline ScriptValue ConvertUnsignedToFloat(const ScriptValue& src) {
  switch (src.kind) {
    case kInt32Kind:
      return ScriptValue::Double(static_cast<uint32_t>(src.int_value));
    case kInt64Kind:
      return ScriptValue::Double(static_cast<double>(static_cast<uint64_t>(src.long_value)));
    default:
      return ScriptValue::Double(src.AsDouble());
  }
}

// Checked integer arithmetic of add.ovf, sub.ovf, mul.ovf and their unsigned forms.
inline void CheckedArithmetic(ScriptValue& a, const ScriptValue& b, char op, bool is_unsigned) {
  if (a.kind == kDoubleKind) {
    if (op == '+') a.double_value += b.AsDouble();
    if (op == '-') a.double_value -= b.AsDouble();
    if (op == '*') a.double_value *= b.AsDouble();
    return;
  }
  const bool wide = a.kind == kInt64Kind;
  __int128 x, y;
  if (is_unsigned) {
    x = wide ? static_cast<__int128>(static_cast<uint64_t>(a.long_value))
             : static_cast<__int128>(static_cast<uint32_t>(a.int_value));
    y = wide ? static_cast<__int128>(static_cast<uint64_t>(b.AsInt64()))
             : static_cast<__int128>(static_cast<uint32_t>(b.AsInt32()));
  } else {
    x = wide ? a.long_value : a.int_value;
    y = wide ? b.AsInt64() : b.AsInt32();
  }
  __int128 r = op == '+' ? x + y : op == '-' ? x - y : x * y;
  __int128 lo, hi;
  if (is_unsigned) {
    lo = 0;
    hi = wide ? static_cast<__int128>(UINT64_MAX) : static_cast<__int128>(UINT32_MAX);
  } else {
    lo = wide ? static_cast<__int128>(INT64_MIN) : static_cast<__int128>(INT32_MIN);
    hi = wide ? static_cast<__int128>(INT64_MAX) : static_cast<__int128>(INT32_MAX);
  }
  if (r < lo || r > hi) ThrowOverflow();
  if (wide) {
    a.long_value = static_cast<int64_t>(static_cast<uint64_t>(r));
  } else {
    a.int_value = static_cast<int32_t>(static_cast<uint32_t>(r));
  }
}

}  // namespace interp
