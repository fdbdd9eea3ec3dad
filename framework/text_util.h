// Text helpers for the module: amounts abbreviated by thousands, millions and billions, two fixed
// number formats, a number parsed out of decorated text, MD5 hex of a text, a capitalised first
// letter; and the two fixed name tables. Number rules are the invariant culture's.
//
//   TextUtil::FormatAmount(1500, "{0}K", "{0}M", "{0}B")       "1.5K"
//   TextUtil::FormatAmount(-2500000, "{0}K", "{0}M", "{0}B")   "-2.5M"
//   TextUtil::ParseNumber("$ 1,234.50 chips")                  1234.5
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/object.h"
#include "runtime/string.h"

namespace fw {

class TextUtil {
 public:
  // Taken out of every formatted amount where it ends a number ("1.0K" shows as "1K").
  static constexpr const char* kRemovalText = ".0";
  static constexpr const char* kFormatA = "N2";
  static constexpr const char* kFormatB = "0.##";
  static constexpr const char* kFixedText = "N/A";

  // Below 1,000 in magnitude the amount's plain text; otherwise the quotient by the largest unit
  // the magnitude reaches, in that unit's composite format, with the amount's sign. The unit is
  // chosen after the format has rounded: 999,999 with "{0:0}K" is "1M", not "1000K". A missing
  // format raises the managed argument-null fault, a bad one the format fault.
  static std::string FormatAmount(double amount, const rt::Ref<rt::String>& thousands,
                                  const rt::Ref<rt::String>& millions,
                                  const rt::Ref<rt::String>& billions);
  static std::string FormatAmount(int64_t amount, const rt::Ref<rt::String>& thousands,
                                  const rt::Ref<rt::String>& millions,
                                  const rt::Ref<rt::String>& billions);
  static std::string FormatAmountSingle(float amount, const rt::Ref<rt::String>& thousands,
                                        const rt::Ref<rt::String>& millions,
                                        const rt::Ref<rt::String>& billions);
  static std::string FormatDoubleA(double value);
  static std::string FormatDoubleB(double value);
  // Everything but digits, signs, points, commas, exponent letters and white space is dropped,
  // then the rest parsed as a double (format and overflow faults; argument-null for none).
  static double ParseNumber(const rt::Ref<rt::String>& text);
  static std::string HashText(const rt::Ref<rt::String>& text);
  static rt::Ref<rt::String> CapitalizeFirst(const rt::Ref<rt::String>& text);
  static rt::Ref<rt::String> UpperFirstChar(const rt::Ref<rt::String>& text);
};

// The fixed names the module reads.
struct ShortNameTable {
  static const std::vector<std::string>& Names();
  static constexpr int32_t kFirst = 0;
  static constexpr int32_t kSecond = 1;
};

struct LongNameTable {
  static const std::vector<std::string>& Names();
  static constexpr int32_t kFirst = 0;
  static constexpr int32_t kSecond = 1;
  static constexpr int32_t kThird = 2;
};

}  // namespace fw
