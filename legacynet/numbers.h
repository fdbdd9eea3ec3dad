// Numbers as the legacy protocol writes and reads them: one fixed culture (the invariant one: a
// dot before the fraction, no grouping), doubles in their shortest round-trip form, and the test
// of whether a value is a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/object.h"

namespace legacy {

// Shortest text that reads back as the same double; NaN and the infinities by their names.
std::string FormatNumber(double value);
// The same for a float: the shortest text that reads back as the same float.
std::string FormatNumber(float value);
// Leading and trailing white space, a sign, a fraction and an exponent are allowed; anything
// else (grouping, trailing text, an empty text) is nullopt.
std::optional<double> ParseNumber(std::string_view text);
// Decimal digits with an optional sign and surrounding white space, within the 32-bit range.
std::optional<int32_t> ParseInt32(std::string_view text);

class LegacyServerNumberCheck {
 public:
  // None and booleans are not numbers; a boxed number is; anything else is when its text
  // parses as a double.
  static bool IsNumber(const rt::Ref<rt::Object>& value);
};

}  // namespace legacy
