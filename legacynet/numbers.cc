// Invariant-culture number texts over std::to_chars / std::from_chars, which never look at the
// process locale.
#include "legacynet/numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "runtime/box.h"
#include "runtime/string.h"

namespace legacy {

namespace {

// Turns floating-point values into locale-free text and reads doubles and 32-bit integers back.
// Both parsers trim this white space first and then demand that the whole remainder is consumed,
// so trailing characters make the result nullopt. The number check rests on the double parser for
// values that are not boxed numbers, so the texts that parser accepts also decide what counts as a
// number.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(kWhiteSpace);
  // An empty or all-blank text has no first character to keep; substr with npos would throw.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  // Without a format argument to_chars picks the shorter of fixed and scientific notation, so
  // 100000.0 becomes "1e+05"; readers must accept exponents. The longest double text has 24
  // characters and fits the buffer.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string FormatNumber(float value) {
  if (std::isnan(value) || std::isinf(value)) return FormatNumber(static_cast<double>(value));
  char buffer[32];
  // Formatted as a float on purpose: 0.1f gives "0.1", while widening it to double first would
  // give "0.10000000149011612".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    // The sign is taken off here and put back at the end: "-2.5e3" is read as 2500 and returned as
    // -2500.
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (digits == "Infinity") {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  // from_chars takes neither a sign of its own before the digits nor the names.
  if (digits.empty() ||
      !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.')) {
    // Stops a second sign, as in "--5", and names such as "inf", which from_chars itself would
    // accept.
    return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::general);
  // Refuses a partly read text: "1,000" stops at the comma and "0x10" at the x.
  if (end != digits.data() + digits.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Beyond the double range: the platform reads an infinity, below it a zero.
    bool tiny = std::abs(value) < 1;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  text = Trim(text);
  // from_chars accepts a leading minus but no plus, so the plus is cut off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value outside the 32-bit range sets error: "2147483648" gives nullopt, not a wrapped number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool LegacyServerNumberCheck::IsNumber(const rt::Ref<rt::Object>& value) {
  if (!value) return false;
  const rt::Object* object = value.get();
  // Booleans are settled before the fallback below can judge them by their text.
  if (dynamic_cast<const rt::Boxed<bool>*>(object)) return false;
  if (dynamic_cast<const rt::Boxed<int8_t>*>(object) ||
      dynamic_cast<const rt::Boxed<uint8_t>*>(object) ||
      dynamic_cast<const rt::Boxed<int16_t>*>(object) ||
      dynamic_cast<const rt::Boxed<uint16_t>*>(object) ||
      dynamic_cast<const rt::Boxed<int32_t>*>(object) ||
      dynamic_cast<const rt::Boxed<uint32_t>*>(object) ||
      dynamic_cast<const rt::Boxed<int64_t>*>(object) ||
      dynamic_cast<const rt::Boxed<uint64_t>*>(object) ||
      dynamic_cast<const rt::Boxed<float>*>(object) ||
      dynamic_cast<const rt::Boxed<double>*>(object)) {
    return true;
  }
  if (const auto* text = dynamic_cast<const rt::String*>(object)) {
    // The names count too: the texts "NaN" and "Infinity" are numbers here.
    return ParseNumber(text->ToUtf8()).has_value();
  }
  return ParseNumber(rt::ToStringOrEmpty(object)->ToUtf8()).has_value();
}

}  // namespace legacy
