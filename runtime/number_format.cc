// Number formatting and parsing in the invariant culture. Every value is first turned into a
// decimal digit string with a scale (the platform rounds to the type's default precision first,
// 15 digits for Double and 7 for Single, which is why 0.1 + 0.2 prints "0.3"); the format is then
// applied to those digits, rounding half away from zero on the decimal digits.
#include "runtime/number_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include "runtime/exception.h"

namespace rt {
namespace {

constexpr int kDoublePrecision = 15;
constexpr int kDoubleRoundTripPrecision = 17;
constexpr int kSinglePrecision = 7;
constexpr int kSingleRoundTripPrecision = 9;
constexpr int kInt32Precision = 10;
constexpr int kInt64Precision = 19;
constexpr int kUInt64Precision = 20;

// The platform's parser keeps this many significant digits and ignores the rest.
constexpr size_t kMaxParsedDigits = 50;

constexpr std::string_view kPerMille = "\xE2\x80\xB0";    // U+2030 PER MILLE SIGN
constexpr std::string_view kCurrencySymbol = "\xC2\xA4";  // U+00A4 CURRENCY SIGN

// A decimal number: value = 0.digits * 10^scale, negated when negative. digits has no leading or
// trailing zeros and is empty for zero.
struct Number {
  std::string digits;
  int scale = 0;
  bool negative = false;
  int precision = 0;  // the significant digits "G" shows by default
};

// Reads a format string as the platform does: the text ends at its end or at a NUL.
char At(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void ThrowBadSpecifier() {
  Throw(ExceptionKind::kFormat, "Format specifier was invalid.");
}

void StripTrailingZeros(Number& n) {
  while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
  if (n.digits.empty()) {
    n.scale = 0;
    n.negative = false;
  }
}

// Keeps the first pos digits, rounding half away from zero; a number that rounds to zero loses
// its sign.
void RoundNumber(Number& n, int pos) {
  std::string& d = n.digits;
  const int length = static_cast<int>(d.size());
  int i = std::clamp(pos, 0, length);
  if (i == pos && i < length && d[i] >= '5') {
    while (i > 0 && d[i - 1] == '9') i--;
    if (i > 0) {
      d[i - 1]++;
    } else {
      n.scale++;
      d[0] = '1';
      i = 1;
    }
  } else {
    while (i > 0 && d[i - 1] == '0') i--;
  }
  d.resize(i);
  if (i == 0) {
    n.scale = 0;
    n.negative = false;
  }
}

Number IntegerNumber(uint64_t magnitude, bool negative, int precision) {
  Number n;
  n.precision = precision;
  if (magnitude == 0) return n;
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  n.digits.assign(buffer, end);
  n.scale = static_cast<int>(n.digits.size());
  n.negative = negative;
  StripTrailingZeros(n);
  return n;
}

// Splits "d.ddde+XX" into its significand digits and decimal exponent.
void ReadScientific(std::string_view text, std::string* digits, int* exponent) {
  size_t e = text.find('e');
  digits->clear();
  for (size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits->push_back(text[i]);
  }
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  *exponent);
}

// The digits of a finite double rounded half away from zero to precision significant digits.
Number DoubleToNumber(double value, int precision) {
  Number n;
  n.precision = precision;
  if (value == 0) return n;
  n.negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  // One digit more than kept, correctly rounded: unless that digit is a 5, rounding it half up
  // gives the same result as rounding the exact value.
  char buffer[40];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                           precision)
                 .ptr;
  std::string digits;
  int exponent = 0;
  ReadScientific(std::string_view(buffer, end - buffer), &digits, &exponent);
  if (digits[precision] == '5') {
    // Possibly an exact tie: decide on the exact expansion.
    std::vector<char> exact(1100);
    end = std::to_chars(exact.data(), exact.data() + exact.size(), magnitude,
                        std::chars_format::scientific, 770)
              .ptr;
    ReadScientific(std::string_view(exact.data(), end - exact.data()), &digits, &exponent);
  }
  n.digits = std::move(digits);
  n.scale = exponent + 1;
  RoundNumber(n, precision);
  return n;
}

// The double nearest to a parsed number; false when it is beyond the range of Double.
bool NumberToDouble(const Number& n, double* out) {
  if (n.digits.empty()) {
    *out = 0;
    return true;
  }
  // Plain digits and an exponent, so no locale's decimal point is involved.
  const int64_t exponent = static_cast<int64_t>(n.scale) - static_cast<int64_t>(n.digits.size());
  std::string text = n.digits + "e" + std::to_string(exponent);
  double value = std::strtod(text.c_str(), nullptr);
  if (std::isinf(value)) return false;
  // The platform's parser never yields a negative zero, not even for "-1e-400".
  *out = (n.negative && value != 0) ? -value : value;
  return true;
}

struct Specifier {
  char letter;  // 0 for a custom format
  int digits;   // -1 when no precision is given
};

// A standard format is one ASCII letter and at most two precision digits.
Specifier ParseSpecifier(std::string_view f) {
  if (At(f, 0) == 0) return {'G', -1};
  const char ch = f[0];
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
    size_t i = 1;
    int n = -1;
    if (IsDigit(At(f, i))) {
      n = At(f, i++) - '0';
      while (IsDigit(At(f, i))) {
        n = n * 10 + At(f, i++) - '0';
        if (n >= 10) break;
      }
    }
    if (At(f, i) == 0) return {ch, n};
  }
  return {0, -1};
}

void AppendDecimal(std::string& out, uint64_t magnitude, int min_digits) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  const int length = static_cast<int>(end - buffer);
  if (length < min_digits) out.append(min_digits - length, '0');
  out.append(buffer, end);
}

void FormatExponent(std::string& out, int value, char exp_char, int min_digits,
                    bool positive_sign) {
  out += exp_char;
  if (value < 0) {
    out += '-';
  } else if (positive_sign) {
    out += '+';
  }
  AppendDecimal(out, static_cast<uint64_t>(std::abs(static_cast<int64_t>(value))), min_digits);
}

// Reads digits in order, giving '0' once they run out.
class DigitReader {
 public:
  explicit DigitReader(const std::string& digits) : digits_(digits) {}
  bool More() const { return next_ < digits_.size(); }
  char Next() { return More() ? digits_[next_++] : '0'; }

 private:
  const std::string& digits_;
  size_t next_ = 0;
};

void FormatFixed(std::string& out, const Number& n, int decimals, bool group) {
  DigitReader dig(n.digits);
  int dig_pos = n.scale;
  if (dig_pos > 0) {
    std::string integral;
    for (int i = 0; i < dig_pos; ++i) integral += dig.Next();
    if (group) {
      size_t lead = integral.size() % 3;
      if (lead == 0) lead = 3;
      out.append(integral, 0, lead);
      for (size_t i = lead; i < integral.size(); i += 3) {
        out += ',';
        out.append(integral, i, 3);
      }
    } else {
      out += integral;
    }
  } else {
    out += '0';
  }
  if (decimals > 0) {
    out += '.';
    if (dig_pos < 0) {
      const int zeros = std::min(-dig_pos, decimals);
      out.append(zeros, '0');
      decimals -= zeros;
    }
    while (decimals-- > 0) out += dig.Next();
  }
}

void FormatScientific(std::string& out, const Number& n, int digits, char exp_char) {
  DigitReader dig(n.digits);
  out += dig.Next();
  if (digits != 1) out += '.';
  while (--digits > 0) out += dig.Next();
  FormatExponent(out, n.digits.empty() ? 0 : n.scale - 1, exp_char, 3, true);
}

void FormatGeneral(std::string& out, const Number& n, int max_digits, char exp_char) {
  DigitReader dig(n.digits);
  int dig_pos = n.scale;
  bool scientific = false;
  if (dig_pos > max_digits || dig_pos < -3) {
    dig_pos = 1;
    scientific = true;
  }
  if (dig_pos > 0) {
    do {
      out += dig.Next();
    } while (--dig_pos > 0);
  } else {
    out += '0';
  }
  if (dig.More() || dig_pos < 0) {
    out += '.';
    out.append(-dig_pos, '0');
    while (dig.More()) out += dig.Next();
  }
  if (scientific) FormatExponent(out, n.scale - 1, exp_char, 2, true);
}

// A standard format applied to the digits.
std::string NumberToString(Number& n, char letter, int digits) {
  std::string out;
  switch (letter) {
    case 'C':
    case 'c':
      if (digits < 0) digits = 2;
      RoundNumber(n, n.scale + digits);
      if (n.negative) out += '(';
      out += kCurrencySymbol;
      FormatFixed(out, n, digits, true);
      if (n.negative) out += ')';
      return out;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      if (digits < 0) digits = 2;
      RoundNumber(n, n.scale + digits);
      if (n.negative) out += '-';
      FormatFixed(out, n, digits, letter == 'N' || letter == 'n');
      return out;
    case 'E':
    case 'e':
      if (digits < 0) digits = 6;
      digits++;
      RoundNumber(n, digits);
      if (n.negative) out += '-';
      FormatScientific(out, n, digits, letter);
      return out;
    case 'G':
    case 'g':
      if (digits < 1) digits = n.precision;
      RoundNumber(n, digits);
      if (n.negative) out += '-';
      FormatGeneral(out, n, digits, letter == 'G' ? 'E' : 'e');
      return out;
    case 'P':
    case 'p':
      if (digits < 0) digits = 2;
      n.scale += 2;
      RoundNumber(n, n.scale + digits);
      if (n.negative) out += '-';
      FormatFixed(out, n, digits, true);
      out += " %";
      return out;
    default:
      ThrowBadSpecifier();
  }
}

// Where section 0 (positive), 1 (negative) or 2 (zero) of a custom format starts; a missing or
// empty section falls back to the first.
size_t FindSection(std::string_view f, int section) {
  if (section == 0) return 0;
  size_t src = 0;
  for (;;) {
    const char ch = At(f, src++);
    switch (ch) {
      case '\'':
      case '"':
        while (At(f, src) != 0 && At(f, src++) != ch) {
        }
        break;
      case '\\':
        if (At(f, src) != 0) src++;
        break;
      case ';':
        if (--section != 0) break;
        if (At(f, src) != 0 && At(f, src) != ';') return src;
        return 0;
      case 0:
        return 0;
      default:
        break;
    }
  }
}

bool IsPerMille(std::string_view f, size_t at) { return f.substr(at, 3) == kPerMille; }

// A custom format ("#,##0.00;(#,##0.00);zero") applied to the digits.
std::string NumberToStringFormat(Number& n, std::string_view f) {
  int digit_count, decimal_pos, first_digit, last_digit;
  bool scientific;
  int thousand_pos, thousand_count;
  bool thousand_seps;
  int scale_adjust;
  size_t section = FindSection(f, n.digits.empty() ? 2 : n.negative ? 1 : 0);
  size_t src;
  char ch;
  for (;;) {
    digit_count = 0;
    decimal_pos = -1;
    first_digit = INT_MAX;
    last_digit = 0;
    scientific = false;
    thousand_pos = -1;
    thousand_count = 0;
    thousand_seps = false;
    scale_adjust = 0;
    src = section;
    while ((ch = At(f, src++)) != 0 && ch != ';') {
      switch (ch) {
        case '#':
          digit_count++;
          break;
        case '0':
          if (first_digit == INT_MAX) first_digit = digit_count;
          digit_count++;
          last_digit = digit_count;
          break;
        case '.':
          if (decimal_pos < 0) decimal_pos = digit_count;
          break;
        case ',':
          if (digit_count > 0 && decimal_pos < 0) {
            if (thousand_pos >= 0) {
              if (thousand_pos == digit_count) {
                thousand_count++;
                break;
              }
              thousand_seps = true;
            }
            thousand_pos = digit_count;
            thousand_count = 1;
          }
          break;
        case '%':
          scale_adjust += 2;
          break;
        case '\'':
        case '"':
          while (At(f, src) != 0 && At(f, src++) != ch) {
          }
          break;
        case '\\':
          if (At(f, src) != 0) src++;
          break;
        case 'E':
        case 'e':
          if (At(f, src) == '0' ||
              ((At(f, src) == '+' || At(f, src) == '-') && At(f, src + 1) == '0')) {
            while (At(f, ++src) == '0') {
            }
            scientific = true;
          }
          break;
        default:
          if (IsPerMille(f, src - 1)) {
            scale_adjust += 3;
            src += 2;
          }
          break;
      }
    }
    if (decimal_pos < 0) decimal_pos = digit_count;
    if (thousand_pos >= 0) {
      if (thousand_pos == decimal_pos) {
        scale_adjust -= thousand_count * 3;
      } else {
        thousand_seps = true;
      }
    }
    if (!n.digits.empty()) {
      n.scale += scale_adjust;
      RoundNumber(n, scientific ? digit_count : n.scale + digit_count - decimal_pos);
      if (n.digits.empty()) {
        src = FindSection(f, 2);
        if (src != section) {
          section = src;
          continue;
        }
      }
    } else {
      n.scale = 0;
    }
    break;
  }

  first_digit = first_digit < decimal_pos ? decimal_pos - first_digit : 0;
  last_digit = last_digit > decimal_pos ? decimal_pos - last_digit : 0;
  int dig_pos, adjust;
  if (scientific) {
    dig_pos = decimal_pos;
    adjust = 0;
  } else {
    dig_pos = std::max(n.scale, decimal_pos);
    adjust = n.scale - decimal_pos;
  }

  // Integer-digit counts after which a group separator follows, the leftmost last, so the
  // forward pass over the format can place them.
  std::vector<int> separators;
  if (thousand_seps) {
    const int total_digits = dig_pos + (adjust < 0 ? adjust : 0);
    const int num_digits = std::max(first_digit, total_digits);
    for (int group_end = 3; num_digits > group_end; group_end += 3) {
      separators.push_back(group_end);
    }
  }

  std::string out;
  if (n.negative && section == 0) out += '-';
  bool decimal_written = false;
  DigitReader dig(n.digits);
  auto emit_separator = [&] {
    if (dig_pos > 1 && !separators.empty() && dig_pos == separators.back() + 1) {
      out += ',';
      separators.pop_back();
    }
  };
  src = section;
  while ((ch = At(f, src++)) != 0 && ch != ';') {
    // More integer digits than the format has places: the first place takes them all.
    if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
      while (adjust > 0) {
        out += dig.Next();
        emit_separator();
        dig_pos--;
        adjust--;
      }
    }
    switch (ch) {
      case '#':
      case '0': {
        char c;
        if (adjust < 0) {
          adjust++;
          c = dig_pos <= first_digit ? '0' : 0;
        } else {
          c = dig.More() ? dig.Next() : dig_pos > last_digit ? '0' : 0;
        }
        if (c != 0) {
          out += c;
          emit_separator();
        }
        dig_pos--;
        break;
      }
      case '.':
        if (dig_pos != 0 || decimal_written) break;
        if (last_digit < 0 || (decimal_pos < digit_count && dig.More())) {
          out += '.';
          decimal_written = true;
        }
        break;
      case '%':
        out += '%';
        break;
      case ',':
        break;
      case '\'':
      case '"':
        while (At(f, src) != 0 && At(f, src) != ch) out += f[src++];
        if (At(f, src) != 0) src++;
        break;
      case '\\':
        if (At(f, src) != 0) out += f[src++];
        break;
      case 'E':
      case 'e': {
        bool positive_sign = false;
        int min_digits = 0;
        if (scientific) {
          if (At(f, src) == '0') {
            min_digits++;
          } else if (At(f, src) == '+' && At(f, src + 1) == '0') {
            positive_sign = true;
          } else if (!(At(f, src) == '-' && At(f, src + 1) == '0')) {
            out += ch;
            break;
          }
          while (At(f, ++src) == '0') min_digits++;
          min_digits = std::min(min_digits, 10);
          const int exponent = n.digits.empty() ? 0 : n.scale - decimal_pos;
          FormatExponent(out, exponent, ch, min_digits, positive_sign);
          scientific = false;
        } else {
          out += ch;
          if (At(f, src) == '+' || At(f, src) == '-') out += f[src++];
          while (At(f, src) == '0') out += f[src++];
        }
        break;
      }
      default:
        if (IsPerMille(f, src - 1)) {
          out += kPerMille;
          src += 2;
        } else {
          out += ch;
        }
        break;
    }
  }
  return out;
}

// Integer types: magnitude and sign, and the bits "X" prints.
std::string FormatInteger(uint64_t magnitude, bool negative, uint64_t hex_bits, int precision,
                          std::string_view format) {
  const Specifier decl = ParseSpecifier(format);
  switch (decl.letter & 0xDF) {
    case 'G':
      if (decl.digits > 0) break;
      [[fallthrough]];
    case 'D': {
      std::string out;
      if (negative) out += '-';
      AppendDecimal(out, magnitude, std::max(decl.digits, 1));
      return out;
    }
    case 'X': {
      char buffer[24];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, hex_bits, 16).ptr;
      if (decl.letter == 'X')
        std::transform(buffer, end, buffer,
                       [](char c) { return static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c); });
      std::string out;
      const int length = static_cast<int>(end - buffer);
      if (length < decl.digits) out.append(decl.digits - length, '0');
      out.append(buffer, end);
      return out;
    }
    default:
      break;
  }
  Number n = IntegerNumber(magnitude, negative, precision);
  if (decl.letter != 0) return NumberToString(n, decl.letter, decl.digits);
  return NumberToStringFormat(n, format);
}

std::string FormatSigned(int64_t value, int precision, uint64_t hex_bits, std::string_view format) {
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return FormatInteger(magnitude, value < 0, hex_bits, precision, format);
}

// Single and Double share everything but their precisions and the round-trip test.
template <typename T>
std::string FormatFloating(T value, std::string_view format) {
  constexpr bool kSingle = std::is_same_v<T, float>;
  constexpr int kDefault = kSingle ? kSinglePrecision : kDoublePrecision;
  constexpr int kRoundTrip = kSingle ? kSingleRoundTripPrecision : kDoubleRoundTripPrecision;
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  const Specifier decl = ParseSpecifier(format);
  int precision = kDefault;
  switch (decl.letter) {
    case 'R':
    case 'r': {
      Number n = DoubleToNumber(value, kDefault);
      double back = 0;
      NumberToDouble(n, &back);
      if (static_cast<T>(back) != value) n = DoubleToNumber(value, kRoundTrip);
      return NumberToString(n, 'G', n.precision);
    }
    case 'E':
    case 'e':
      if (decl.digits > kDefault - 1) precision = kRoundTrip;
      break;
    case 'G':
    case 'g':
      if (decl.digits > kDefault) precision = kRoundTrip;
      break;
    default:
      break;
  }
  Number n = DoubleToNumber(value, precision);
  if (decl.letter != 0) return NumberToString(n, decl.letter, decl.digits);
  return NumberToStringFormat(n, format);
}

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a number with leading and trailing white space and a leading sign; floating also allows
// a decimal point, group separators after the first digit and an exponent. Trailing NULs are
// ignored, as the platform's parser stops at the first one.
bool ScanNumber(std::string_view s, bool floating, Number* n) {
  size_t p = 0;
  bool sign = false;
  for (;; ++p) {
    const char ch = At(s, p);
    if (IsWhite(ch) && !sign) continue;
    if (!sign && (ch == '+' || ch == '-')) {
      sign = true;
      n->negative = ch == '-';
      continue;
    }
    break;
  }
  bool digits = false, nonzero = false, decimal = false;
  int64_t scale = 0;
  for (;; ++p) {
    const char ch = At(s, p);
    if (IsDigit(ch)) {
      digits = true;
      if (ch != '0' || nonzero) {
        if (n->digits.size() < kMaxParsedDigits) n->digits += ch;
        if (!decimal) scale++;
        nonzero = true;
      } else if (decimal) {
        scale--;
      }
    } else if (floating && !decimal && ch == '.') {
      decimal = true;
    } else if (!(floating && digits && !decimal && ch == ',')) {
      break;
    }
  }
  if (!digits) return false;
  if (floating && (At(s, p) == 'e' || At(s, p) == 'E')) {
    size_t q = p + 1;
    bool negative_exponent = false;
    if (At(s, q) == '+') {
      q++;
    } else if (At(s, q) == '-') {
      negative_exponent = true;
      q++;
    }
    if (IsDigit(At(s, q))) {
      int exponent = 0;
      for (; IsDigit(At(s, q)); ++q) {
        if (exponent <= 1000) exponent = exponent * 10 + (At(s, q) - '0');
      }
      if (exponent > 1000) exponent = 9999;
      scale += negative_exponent ? -exponent : exponent;
      p = q;
    }
  }
  while (IsWhite(At(s, p))) p++;
  for (; p < s.size(); ++p) {
    if (s[p] != '\0') return false;
  }
  // Far outside every type's range either way; keeps the scale an int.
  n->scale = static_cast<int>(std::clamp<int64_t>(scale, -100000, 100000));
  StripTrailingZeros(*n);
  return true;
}

template <typename T>
ParseStatus ParseInteger(std::string_view text, T* out) {
  Number n;
  if (!ScanNumber(text, false, &n)) return ParseStatus::kFormat;
  if (n.scale > kUInt64Precision) return ParseStatus::kOverflow;
  uint64_t magnitude = 0;
  DigitReader dig(n.digits);
  for (int i = 0; i < n.scale; ++i) {
    const uint64_t d = dig.Next() - '0';
    if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) return ParseStatus::kOverflow;
    magnitude = magnitude * 10 + d;
  }
  if (n.negative) {
    if constexpr (std::is_unsigned_v<T>) {
      return ParseStatus::kOverflow;  // zero never carries a sign
    } else {
      const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1;
      if (magnitude > limit) return ParseStatus::kOverflow;
      *out = static_cast<T>(-static_cast<int64_t>(magnitude - 1) - 1);
    }
  } else {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
      return ParseStatus::kOverflow;
    }
    *out = static_cast<T>(magnitude);
  }
  return ParseStatus::kOk;
}

bool IsUnicodeWhiteSpace(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence at s[i] (a lone byte when malformed) and its length.
char32_t DecodeAt(std::string_view s, size_t i, size_t* length) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    *length = 1;
    return 0xFFFD;
  }
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) {
      *length = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  *length = n;
  return c;
}

// String.Trim(): strips the Unicode white space at both ends.
std::string_view TrimWhiteSpace(std::string_view s) {
  size_t begin = s.size(), end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t length;
    if (!IsUnicodeWhiteSpace(DecodeAt(s, i, &length))) {
      begin = std::min(begin, i);
      end = i + length;
    }
    i += length;
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

template <typename T>
ParseStatus ParseFloating(std::string_view text, T* out) {
  Number n;
  if (ScanNumber(text, true, &n)) {
    double value;
    if (!NumberToDouble(n, &value)) return ParseStatus::kOverflow;
    if constexpr (std::is_same_v<T, float>) {
      if (std::isinf(static_cast<float>(value))) return ParseStatus::kOverflow;
    }
    *out = static_cast<T>(value);
    return ParseStatus::kOk;
  }
  const std::string_view symbol = TrimWhiteSpace(text);
  if (symbol == "Infinity") {
    *out = std::numeric_limits<T>::infinity();
  } else if (symbol == "-Infinity") {
    *out = -std::numeric_limits<T>::infinity();
  } else if (symbol == "NaN") {
    // The platform's NaN has the sign bit set (it is 0.0 / 0.0 on the hardware it came from).
    *out = std::copysign(std::numeric_limits<T>::quiet_NaN(), T(-1));
  } else {
    return ParseStatus::kFormat;
  }
  return ParseStatus::kOk;
}

// The narrow signed types print a negative value in hexadecimal over their own width: the
// platform formats it as the unsigned value when the format starts with 'X'.
template <typename Narrow>
std::string FormatNarrowSigned(Narrow value, std::string_view format) {
  if (value < 0 && (At(format, 0) == 'X' || At(format, 0) == 'x')) {
    return FormatNumber(static_cast<uint32_t>(static_cast<std::make_unsigned_t<Narrow>>(value)),
                        format);
  }
  return FormatSigned(value, kInt32Precision, static_cast<uint32_t>(value), format);
}

}  // namespace

std::string FormatNumber(int8_t value, std::string_view format) {
  return FormatNarrowSigned(value, format);
}
std::string FormatNumber(uint8_t value, std::string_view format) {
  return FormatInteger(value, false, value, kInt32Precision, format);
}
std::string FormatNumber(int16_t value, std::string_view format) {
  return FormatNarrowSigned(value, format);
}
std::string FormatNumber(uint16_t value, std::string_view format) {
  return FormatInteger(value, false, value, kInt32Precision, format);
}
std::string FormatNumber(int32_t value, std::string_view format) {
  return FormatSigned(value, kInt32Precision, static_cast<uint32_t>(value), format);
}
std::string FormatNumber(uint32_t value, std::string_view format) {
  return FormatInteger(value, false, value, kInt32Precision, format);
}
std::string FormatNumber(int64_t value, std::string_view format) {
  return FormatSigned(value, kInt64Precision, static_cast<uint64_t>(value), format);
}
std::string FormatNumber(uint64_t value, std::string_view format) {
  return FormatInteger(value, false, value, kUInt64Precision, format);
}
std::string FormatNumber(float value, std::string_view format) {
  return FormatFloating(value, format);
}
std::string FormatNumber(double value, std::string_view format) {
  return FormatFloating(value, format);
}

ParseStatus ParseNumber(std::string_view text, int8_t* out) { return ParseInteger(text, out); }
ParseStatus ParseNumber(std::string_view text, uint8_t* out) { return ParseInteger(text, out); }
ParseStatus ParseNumber(std::string_view text, int16_t* out) { return ParseInteger(text, out); }
ParseStatus ParseNumber(std::string_view text, uint16_t* out) { return ParseInteger(text, out); }
ParseStatus ParseNumber(std::string_view text, int32_t* out) { return ParseInteger(text, out); }
ParseStatus ParseNumber(std::string_view text, uint32_t* out) { return ParseInteger(text, out); }
ParseStatus ParseNumber(std::string_view text, int64_t* out) { return ParseInteger(text, out); }
ParseStatus ParseNumber(std::string_view text, uint64_t* out) { return ParseInteger(text, out); }
ParseStatus ParseNumber(std::string_view text, float* out) { return ParseFloating(text, out); }
ParseStatus ParseNumber(std::string_view text, double* out) { return ParseFloating(text, out); }

}  // namespace rt
