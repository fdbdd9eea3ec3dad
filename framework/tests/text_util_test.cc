// The text utility: amounts abbreviated by magnitude with their sign and the unit chosen after
// rounding, the fixed number formats, parsing decorated numbers, hashing and capitals.
#include "framework/text_util.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/exception.h"
#include "runtime/string.h"

namespace fw {
namespace {

// Checks the text helpers mostly with tables of input and expected output. Inputs go through S(),
// because the helpers take runtime strings and these may also be null. Failing calls go through
// FaultKind(), which turns the kind of exception into a small number, so one comparison covers
// both that a call failed and why.
rt::Ref<rt::String> S(const char* text) { return rt::String::FromUtf8(text); }

// Gives 0 for no fault, 1 for a null argument, 2 for a bad format, 3 for overflow and 4 for
// another managed exception. Exceptions that are not managed pass through and fail the test.
int FaultKind(const std::function<void()>& call) {
  try {
    call();
  } catch (const rt::ManagedException& e) {
    if (e.Is(rt::ExceptionKind::kArgumentNull)) return 1;
    if (e.Is(rt::ExceptionKind::kFormat)) return 2;
    if (e.Is(rt::ExceptionKind::kOverflow)) return 3;
    return 4;
  }
  return 0;
}

TEST(TextUtilTest, AmountsAreAbbreviatedByMagnitude) {
  // k, m and b are the formats for thousands, millions and billions. Amounts below a thousand use
  // none of them.
  struct Case {
    double amount;
    const char* k;
    const char* m;
    const char* b;
    const char* expected;
  };
  // 999500 with "{0:0}K" is 999.5, which rounds to 1000 and so moves up to "1M", while 999499
  // rounds to 999 and stays "999K". 999999999 with one decimal becomes 1000.0 million, then
  // "1.0B", and loses its ".0". Nothing lies above billions, so 5e12 gives "5000B". Negative
  // amounts choose their unit by magnitude and keep the sign.
  const Case cases[] = {
      {999, "{0}K", "{0}M", "{0}B", "999"},
      {999.5, "{0}K", "{0}M", "{0}B", "999.5"},
      {1000, "{0}K", "{0}M", "{0}B", "1K"},
      {1500, "{0}K", "{0}M", "{0}B", "1.5K"},
      {999999, "{0}K", "{0}M", "{0}B", "999.999K"},
      {1000000, "{0}K", "{0}M", "{0}B", "1M"},
      {2500000000, "{0}K", "{0}M", "{0}B", "2.5B"},
      {-5000, "{0}K", "{0}M", "{0}B", "-5K"},
      {-999, "{0}K", "{0}M", "{0}B", "-999"},
      {-2500000, "{0}K", "{0}M", "{0}B", "-2.5M"},
      // The unit is chosen after the format has rounded.
      {999999, "{0:0}K", "{0:0}M", "{0:0}B", "1M"},
      {999499, "{0:0}K", "{0:0}M", "{0:0}B", "999K"},
      {999500, "{0:0}K", "{0:0}M", "{0:0}B", "1M"},
      {-999999, "{0:0.#}K", "{0:0.#}M", "{0:0.#}B", "-1M"},
      {999999999, "{0:0.0}K", "{0:0.0}M", "{0:0.0}B", "1B"},
      {1000, "{0:0.0}K", "{0:0.0}M", "{0:0.0}B", "1K"},  // ".0" is taken out
      {1050, "{0:0.00}K", "{0:0.00}M", "{0:0.00}B", "1.05K"},
      {5e12, "{0}K", "{0}M", "{0}B", "5000B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextUtil::FormatAmount(c.amount, S(c.k), S(c.m), S(c.b)), c.expected) << c.amount;
  }
  EXPECT_EQ(TextUtil::FormatAmount(int64_t{1500}, S("{0}K"), S("{0}M"), S("{0}B")), "1.5K");
  EXPECT_EQ(TextUtil::FormatAmount(int64_t{-999}, S("{0}K"), S("{0}M"), S("{0}B")), "-999");
  // A float is written with about seven significant digits: 1234.5678 / 1000 becomes 1.234568.
  // Widening to double first would bring out extra digits, also for 0.1.
  EXPECT_EQ(TextUtil::FormatAmountSingle(1234.5678f, S("{0}K"), S("{0}M"), S("{0}B")), "1.234568K");
  EXPECT_EQ(TextUtil::FormatAmountSingle(0.1f, S("{0}K"), S("{0}M"), S("{0}B")), "0.1");

  // A format is needed only where it is used.
  EXPECT_EQ(TextUtil::FormatAmount(5.0, nullptr, nullptr, nullptr), "5");
  EXPECT_EQ(FaultKind([] { TextUtil::FormatAmount(5000.0, nullptr, S("x"), S("x")); }), 1);
  // "{1}" asks for a second argument but only the amount is passed, so this is a format fault. The
  // "x" formats are not reached, since 5000 stays in thousands.
  EXPECT_EQ(FaultKind([] { TextUtil::FormatAmount(5000.0, S("{1}K"), S("x"), S("x")); }), 2);
}

TEST(TextUtilTest, NumbersAreFormattedAndParsed) {
  EXPECT_EQ(TextUtil::FormatDoubleA(1234.567), "1,234.57");
  EXPECT_EQ(TextUtil::FormatDoubleB(2.5), "2.5");
  EXPECT_EQ(TextUtil::FormatDoubleB(3.0), "3");
  // The currency sign, the spaces, the group comma and the trailing word are dropped before
  // parsing.
  EXPECT_DOUBLE_EQ(TextUtil::ParseNumber(S("$ 1,234.50 chips")), 1234.5);
  EXPECT_DOUBLE_EQ(TextUtil::ParseNumber(S("-12e2")), -1200);
  EXPECT_DOUBLE_EQ(TextUtil::ParseNumber(S("  +7  ")), 7);
  // With no number left in the text, the result is the same format fault as for empty text, not
  // zero.
  EXPECT_EQ(FaultKind([] { TextUtil::ParseNumber(S("chips")); }), 2);
  EXPECT_EQ(FaultKind([] { TextUtil::ParseNumber(S("")); }), 2);
  // The value lies beyond the range of a double and is reported as overflow instead of becoming
  // infinity.
  EXPECT_EQ(FaultKind([] { TextUtil::ParseNumber(S("1e999")); }), 3);
  EXPECT_EQ(FaultKind([] { TextUtil::ParseNumber(nullptr); }), 1);
}

TEST(TextUtilTest, HashesAndCapitals) {
  // The digest is expected as 32 lowercase hexadecimal digits; a change of algorithm or letter
  // case fails here.
  EXPECT_EQ(TextUtil::HashText(S("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(FaultKind([] { TextUtil::HashText(nullptr); }), 1);
  // Only the first character changes and the rest keeps its case. The last row starts with a
  // two-byte UTF-8 letter, so working on the first byte alone would break it.
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"a", "A"},
                                                       {"hELLO", "HELLO"},
                                                       {"9 lives", "9 lives"},
                                                       {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(TextUtil::CapitalizeFirst(S(in))->ToUtf8(), out) << in;
    EXPECT_EQ(TextUtil::UpperFirstChar(S(in))->ToUtf8(), out) << in;
  }
  // Null gives an empty string here, unlike the hash and the number parser, which fault.
  EXPECT_EQ(TextUtil::CapitalizeFirst(nullptr)->ToUtf8(), "");
}

}  // namespace
}  // namespace fw
