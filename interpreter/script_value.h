// The numeric cell: every integer, floating-point, character, boolean and enumeration value lives
// in a ScriptValue while it is inside the interpreter. Cells are plain values held inline in the
// evaluation stack, the locals and the arguments, so arithmetic, loads, stores, compares and
// branches never allocate.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

#include "interpreter/faults.h"

namespace rt {
class Object;
}

namespace interp {

// The CLI type a cell stands for.
enum TypeCode : int32_t {
  kNotNumeric = 0,
  kSByteCode = 1,
  kByteCode = 2,
  kInt16Code = 3,
  kUInt16Code = 4,
  kInt32Code = 5,
  kUInt32Code = 6,
  kInt64Code = 7,
  kUInt64Code = 8,
  kSingleCode = 9,
  kDoubleCode = 10,
  // 11 to 13 are listed types that never get a cell.
  kCharCode = 14,
  kBooleanCode = 15,
  kEnumCode = 16,
};

// Storage family of a cell.
enum ValueKind : int32_t {
  kInt32Kind = 0,
  kInt64Kind = 1,
  kDoubleKind = 2,
  // Not a cell: the slot holds an object reference (ScriptSlot only).
  kObjectKind = 3,
  // Not a cell: an evaluation-stack slot holding an object without owning a reference to it; the
  // local or argument it was loaded from keeps the object alive until the value is used.
  kBorrowedKind = 4,
  kNoKind = -1,
};

// The kind of a type code, or kNoKind when the code has no cell.
constexpr ValueKind KindOfCode(int32_t code) {
  if (code < 0 || code > kEnumCode) return kNoKind;
  uint32_t bit = 1u << code;
  if (bit & 0x1C07Eu) return kInt32Kind;
  if (bit & 0x180u) return kInt64Kind;
  if (bit & 0x600u) return kDoubleKind;
  return kNoKind;
}

// Truncation toward zero that saturates at the target's limits and maps NaN to 0.
template <typename I>
constexpr I SaturatingTruncate(double d) {
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (d >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(d);
}

struct ScriptValue {
  int32_t kind = kInt32Kind;
  int32_t code = kInt32Code;
  union {
    int32_t int_value;
    int64_t long_value;
    double double_value;
    // Used only by ScriptSlot when kind is kObjectKind.
    rt::Object* object;
  };

  ScriptValue() : long_value(0) {}
  ScriptValue(int32_t k, int32_t c) : kind(k), code(c), long_value(0) {}

  static ScriptValue Int32(int32_t v, int32_t code = kInt32Code) {
    ScriptValue c(kInt32Kind, code);
    c.int_value = v;
    return c;
  }
  static ScriptValue Int64(int64_t v, int32_t code = kInt64Code) {
    ScriptValue c(kInt64Kind, code);
    c.long_value = v;
    return c;
  }
  static ScriptValue Double(double v, int32_t code = kDoubleCode) {
    ScriptValue c(kDoubleKind, code);
    c.double_value = v;
    return c;
  }
  static ScriptValue Boolean(bool v) { return Int32(v ? 1 : 0, kBooleanCode); }

  // Value readers: the kind's field converted (doubles truncate toward zero, saturating).
  int32_t AsInt32() const {
    switch (kind) {
      case kInt32Kind:
        return int_value;
      case kInt64Kind:
        return static_cast<int32_t>(long_value);
      case kDoubleKind:
        return SaturatingTruncate<int32_t>(double_value);
      default:
        return 0;
    }
  }
  uint32_t AsUInt32() const {
    if (kind == kDoubleKind) return SaturatingTruncate<uint32_t>(double_value);
    return static_cast<uint32_t>(AsInt32());
  }
  int64_t AsInt64() const {
    switch (kind) {
      case kInt32Kind:
        return int_value;
      case kInt64Kind:
        return long_value;
      case kDoubleKind:
        return SaturatingTruncate<int64_t>(double_value);
      default:
        return 0;
    }
  }
  uint64_t AsUInt64() const {
    if (kind == kDoubleKind) return SaturatingTruncate<uint64_t>(double_value);
    return static_cast<uint64_t>(AsInt64());
  }
  bool AsBoolean() const {
    if (kind == kInt32Kind) return int_value != 0;
    if (kind == kInt64Kind) return long_value != 0;
    return false;
  }
  int8_t AsSByte() const { return static_cast<int8_t>(AsInt32()); }
  uint8_t AsByte() const { return static_cast<uint8_t>(AsInt32()); }
  int16_t AsInt16() const { return static_cast<int16_t>(AsInt32()); }
  uint16_t AsUInt16() const { return static_cast<uint16_t>(AsInt32()); }
  char16_t AsChar() const { return static_cast<char16_t>(AsInt32()); }
  double AsDouble() const {
    switch (kind) {
      case kInt32Kind:
        return int_value;
      case kInt64Kind:
        return static_cast<double>(long_value);
      case kDoubleKind:
        return double_value;
      default:
        return 0;
    }
  }
  float AsSingle() const { return static_cast<float>(AsDouble()); }

  // Sets the value from another cell by this cell's kind; the code stays. A Single location
  // holds single precision, whatever precision the arithmetic that made the value kept.
  void SetFromValue(const ScriptValue& v) {
    switch (kind) {
      case kInt32Kind:
        int_value = v.AsInt32();
        break;
      case kInt64Kind:
        long_value = v.AsInt64();
        break;
      case kDoubleKind:
        double_value = code == kSingleCode ? static_cast<float>(v.AsDouble()) : v.AsDouble();
        break;
      default:
        break;
    }
  }

  // A cell of `code` holding this value, converted between kinds without narrowing.
  ScriptValue Converted(int32_t target_code) const {
    ScriptValue c(KindOfCode(target_code), target_code);
    c.SetFromValue(*this);
    return c;
  }

  // Arithmetic in place on this cell (value 1) with value 2, by this cell's kind: `int_op` on the
  // cell's integer and value 2 read as an integer of the same width, `float_op` on doubles.
  template <typename IntOp, typename FloatOp>
  [[gnu::always_inline]] void Apply(const ScriptValue& v, IntOp int_op, FloatOp float_op) {
    switch (kind) {
      case kInt32Kind:
        int_value = int_op(int_value, v.AsInt32());
        break;
      case kInt64Kind:
        long_value = int_op(long_value, v.AsInt64());
        break;
      case kDoubleKind:
        double_value = float_op(double_value, v.AsDouble());
        break;
      default:
        break;
    }
  }
  // The same for a comparison; a cell of no numeric kind compares false.
  template <typename IntOp, typename FloatOp>
  [[gnu::always_inline]] bool Compare(const ScriptValue& v, IntOp int_op, FloatOp float_op) const {
    switch (kind) {
      case kInt32Kind:
        return int_op(int_value, v.AsInt32());
      case kInt64Kind:
        return int_op(long_value, v.AsInt64());
      case kDoubleKind:
        return float_op(double_value, v.AsDouble());
      default:
        return false;
    }
  }

  void Add(const ScriptValue& v) {
    Apply(
        v, [](auto a, auto b) { return Wrapping(a, b, std::plus<>()); }, std::plus<>());
  }
  void Sub(const ScriptValue& v) {
    Apply(
        v, [](auto a, auto b) { return Wrapping(a, b, std::minus<>()); }, std::minus<>());
  }
  void Mul(const ScriptValue& v) {
    Apply(
        v, [](auto a, auto b) { return Wrapping(a, b, std::multiplies<>()); }, std::multiplies<>());
  }
  // Integer division by zero raises DivideByZero; the smallest value divided by -1 raises
  // Overflow (its quotient does not fit).
  void Div(const ScriptValue& v) {
    Apply(
        v, [](auto a, auto d) { return CheckedDivisor(a, d) / d; }, std::divides<>());
  }
  void DivUn(const ScriptValue& v) {
    Apply(
        v, [](auto a, auto d) { return Unsigned(a, NonZero(d), std::divides<>()); },
        std::divides<>());
  }
  void Rem(const ScriptValue& v) {
    Apply(
        v, [](auto a, auto d) { return CheckedDivisor(a, d) % d; },
        [](double a, double b) { return std::fmod(a, b); });
  }
  void RemUn(const ScriptValue& v) {
    Apply(
        v, [](auto a, auto d) { return Unsigned(a, NonZero(d), std::modulus<>()); },
        [](double a, double b) { return std::fmod(a, b); });
  }
  void Neg() {
    Apply(
        *this, [](auto a, auto) { return Wrapping(decltype(a){0}, a, std::minus<>()); },
        [](double a, double) { return -a; });
  }

  // Bitwise operations; a floating cell stays unchanged.
  void And(const ScriptValue& v) { Apply(v, std::bit_and<>(), Unchanged); }
  void Or(const ScriptValue& v) { Apply(v, std::bit_or<>(), Unchanged); }
  void Xor(const ScriptValue& v) { Apply(v, std::bit_xor<>(), Unchanged); }
  void Not() {
    Apply(
        *this, [](auto a, auto) { return static_cast<decltype(a)>(~a); }, Unchanged);
  }
  // Shifts take the count modulo the width.
  void Shl(int32_t count) {
    Apply(
        Int32(count), [](auto a, auto n) { return Unsigned(a, Masked(a, n), ShiftLeft()); },
        Unchanged);
  }
  void Shr(int32_t count) {
    Apply(
        Int32(count), [](auto a, auto n) { return static_cast<decltype(a)>(a >> Masked(a, n)); },
        Unchanged);
  }
  void ShrUn(int32_t count) {
    Apply(
        Int32(count), [](auto a, auto n) { return Unsigned(a, Masked(a, n), ShiftRight()); },
        Unchanged);
  }

  // Comparisons by this cell's kind. Ordered float compares are false with NaN; the unordered
  // (".un") float forms hold when either side is NaN, as CIL defines them.
  bool Equal(const ScriptValue& v) const {
    return Compare(v, std::equal_to<>(), std::equal_to<>());
  }
  bool NotEqualUn(const ScriptValue& v) const {
    return Compare(v, std::not_equal_to<>(), [](double a, double b) { return !(a == b); });
  }
  bool Greater(const ScriptValue& v) const {
    return Compare(v, std::greater<>(), std::greater<>());
  }
  bool Less(const ScriptValue& v) const { return Compare(v, std::less<>(), std::less<>()); }
  bool GreaterOrEqual(const ScriptValue& v) const {
    return Compare(v, std::greater_equal<>(), std::greater_equal<>());
  }
  bool LessOrEqual(const ScriptValue& v) const {
    return Compare(v, std::less_equal<>(), std::less_equal<>());
  }
  bool GreaterUn(const ScriptValue& v) const {
    return Compare(
        v, [](auto a, auto b) { return Unsigned(a, b, std::greater<>()); },
        [](double a, double b) { return !(a <= b); });
  }
  bool LessUn(const ScriptValue& v) const {
    return Compare(
        v, [](auto a, auto b) { return Unsigned(a, b, std::less<>()); },
        [](double a, double b) { return !(a >= b); });
  }
  bool GreaterOrEqualUn(const ScriptValue& v) const {
    return Compare(
        v, [](auto a, auto b) { return Unsigned(a, b, std::greater_equal<>()); },
        [](double a, double b) { return !(a < b); });
  }
  bool LessOrEqualUn(const ScriptValue& v) const {
    return Compare(
        v, [](auto a, auto b) { return Unsigned(a, b, std::less_equal<>()); },
        [](double a, double b) { return !(a > b); });
  }

 private:
  // `op` on the unsigned forms of two integers of one width; an integer result comes back in the
  // signed form, a truth value as it is.
  template <typename I, typename Op>
  static auto Unsigned(I a, I b, Op op) {
    using U = std::make_unsigned_t<I>;
    auto r = op(static_cast<U>(a), static_cast<U>(b));
    if constexpr (std::is_same_v<decltype(r), bool>) {
      return r;
    } else {
      return static_cast<I>(r);
    }
  }
  // Two's-complement wrapping arithmetic.
  template <typename I, typename Op>
  static I Wrapping(I a, I b, Op op) {
    return Unsigned(a, b, op);
  }
  template <typename I>
  static I NonZero(I d) {
    if (d == 0) ThrowDivideByZero();
    return d;
  }
  template <typename I>
  static I CheckedDivisor(I a, I d) {
    NonZero(d);
    if (d == -1 && a == std::numeric_limits<I>::min()) ThrowOverflow();
    return a;
  }
  template <typename I>
  static I Masked(I, I count) {
    return count & static_cast<I>(sizeof(I) * 8 - 1);
  }
  struct ShiftLeft {
    template <typename U>
    U operator()(U a, U n) const {
      return static_cast<U>(a << n);
    }
  };
  struct ShiftRight {
    template <typename U>
    U operator()(U a, U n) const {
      return static_cast<U>(a >> n);
    }
  };
  static double Unchanged(double a, double) { return a; }
};

static_assert(sizeof(ScriptValue) == 16, "a cell is two words");

}  // namespace interp
