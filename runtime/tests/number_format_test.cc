// The numeric text forms against the reference platform's output for the same values and formats.
#include "runtime/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/exception.h"

namespace rt {
namespace {

using std::string_view_literals::operator""sv;

// Checks FormatNumber and ParseNumber, mostly through tables of input and expected result.
// CheckFormats runs the formatting tables and sends rows marked kBadFormat to ExpectFormatFault.
// For parsing, ParsedText and ExpectParsed turn a ParseStatus and its output value into something
// that can be compared. The last two tests use malformed or very long input, and a generated
// stream of bit patterns that must survive formatting with "R" and parsing back.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kSingleNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kSingleInf = std::numeric_limits<float>::infinity();
// Marks a format the platform rejects with "Format specifier was invalid."
constexpr const char* kBadFormat = nullptr;

// Requires both the format kind and the exact message. An exception of another type is not caught
// here and is reported by gtest.
template <typename F>
void ExpectFormatFault(F format) {
  try {
    format();
    ADD_FAILURE() << "accepted";
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is(ExceptionKind::kFormat));
    EXPECT_EQ(e.Object()->MessageUtf8(), "Format specifier was invalid.");
  }
}

template <typename T>
struct FormatCase {
  T value;
  const char* format;
  // Null (kBadFormat) means the format must be refused; the empty string is a real result, as for
  // 0.0 with "#".
  const char* expected;
};

template <typename T>
void CheckFormats(const std::vector<FormatCase<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("format \"") + c.format + "\" of " + std::to_string(c.value));
    // Compares pointers, not text: no string literal is null, so a marked row cannot be mistaken
    // for an expected string, and the null never reaches the text comparison below.
    if (c.expected == kBadFormat) {
      ExpectFormatFault([&] { FormatNumber(c.value, c.format); });
    } else {
      EXPECT_EQ(FormatNumber(c.value, c.format), c.expected);
    }
  }
}

// Without a format a double shows at most 15 significant digits, so 0.1 + 0.2 prints 0.3. "R" goes
// to 17 digits when 15 do not give the value back: 1.0 / 3 needs them, 0.5 does not. Ties round
// away from zero on the decimal digits: 2.5 with F0 gives 3, and 1.005 with F2 gives 1.01 although
// the stored double lies slightly below 1.005.
TEST(NumberFormatTest, DoubleDefaultStandardAndCustomFormats) {
  // Custom sections mean positive, negative and zero, and a value that rounds to zero leaves the
  // negative section: -0.01 with "0.0;(0.0)" prints 0.0. Commas just left of the decimal point
  // divide by 1000 each, so 1234567 with "0,.0" gives 1234.6. "F100" has too many precision digits
  // for a standard format; F and 1 become literals before two zero placeholders, and 5 prints as
  // F105.
  CheckFormats<double>({
      {0.1 + 0.2, "", "0.3"},
      {1e21, "", "1E+21"},
      {1e15, "", "1E+15"},
      {1e14, "", "100000000000000"},
      {-0.0, "", "0"},
      {kNaN, "", "NaN"},
      {kInf, "", "Infinity"},
      {-kInf, "", "-Infinity"},
      {kNaN, "0.00", "NaN"},
      {0.0001, "", "0.0001"},
      {0.00001, "", "1E-05"},
      {123456789012345678.0, "", "1.23456789012346E+17"},
      {1.7976931348623157e308, "", "1.79769313486232E+308"},
      {4.9406564584124654e-324, "", "4.94065645841247E-324"},
      {100000000000000.5, "", "100000000000001"},
      {1.0 / 3, "", "0.333333333333333"},
      {0.1 + 0.2, "R", "0.30000000000000004"},
      {1.0 / 3, "R", "0.33333333333333331"},
      {0.5, "R", "0.5"},
      {1e23, "R", "1E+23"},
      {1.7976931348623157e308, "r", "1.7976931348623157E+308"},
      {2.5, "F0", "3"},
      {1.5, "F0", "2"},
      {0.125, "F2", "0.13"},
      {1.005, "F2", "1.01"},
      {-0.001, "F2", "0.00"},
      {1e20, "F2", "100000000000000000000.00"},
      {5.0, "F", "5.00"},
      {0.1, "F20", "0.10000000000000000000"},
      {1234567.891, "N2", "1,234,567.89"},
      {-1234567.891, "N", "-1,234,567.89"},
      {999999.5, "N0", "1,000,000"},
      {1e16, "N0", "10,000,000,000,000,000"},
      {0.5, "N0", "1"},
      {1234.5678, "E", "1.234568E+003"},
      {1234.5678, "e2", "1.23e+003"},
      {1234.5678, "E0", "1E+003"},
      {-0.0, "E2", "0.00E+000"},
      {3.141592653589793, "E16", "3.1415926535897931E+000"},
      {0.0001234, "E3", "1.234E-004"},
      {1234.5678, "G3", "1.23E+03"},
      {1234.5678, "g3", "1.23e+03"},
      {3.141592653589793, "G17", "3.1415926535897931"},
      {0.000012345, "G", "1.2345E-05"},
      {123456.0, "G5", "1.2346E+05"},
      {0.1234, "P1", "12.3 %"},
      {-0.5, "P0", "-50 %"},
      {0.001, "P", "0.10 %"},
      {1.5, "C",
       "\xC2\xA4"
       "1.50"},
      {-1.5, "C",
       "(\xC2\xA4"
       "1.50)"},
      {1.5, "D", kBadFormat},
      {1.5, "X", kBadFormat},
      {1.5, "Z", kBadFormat},
      {1234.5678, "#,##0.00", "1,234.57"},
      {-0.4, "0", "0"},
      {3.0, "0.###", "3"},
      {3.14159, "0.###", "3.142"},
      {-3.5, "0.0;(0.0);zero", "(3.5)"},
      {0.0, "0.0;(0.0);zero", "zero"},
      {-0.01, "0.0;(0.0)", "0.0"},
      {-1e-10, "0.###;minus;zero", "zero"},
      {-5.0, "0;;zero", "-5"},
      {-5.0, ";", "-"},
      {0.5, "'x'0%", "x50%"},
      {0.001, "0.00%", "0.10%"},
      {5.0, "0\xE2\x80\xB0", "5000\xE2\x80\xB0"},
      {5.0, "00\\#", "05#"},
      {5.0, "\"a;b\"0", "a;b5"},
      {5.0, "'abc", "abc"},
      {12345.678, "#,#.##,", "12,345.68"},
      {1234567.0, "#,##0,,", "1"},
      {1234567.0, "0,.0", "1234.6"},
      {123.456, "#,0000000", "0,000,123"},
      {0.5, "#", "1"},
      {0.0, "#", ""},
      {0.25, "#.0", ".3"},
      {12.0, "#.#", "12"},
      {0.75, "0..", "1"},
      {5.0, "0.0E+00", "5.0E+00"},
      {12345.0, "00.00E+00", "12.35E+03"},
      {12345.0, "##0.0E0", "123.5E2"},
      {0.00012, "0.##E-0", "1.2E-4"},
      {150.0, "0e", "150e"},
      {1.5, "e-0", "e0"},
      {123.456, "000000.0000", "000123.4560"},
      {5.0, "F100", "F105"},
  });
}

// Seven digits serve by default; "R" goes further when they do not parse back. 16777217 has no
// exact float and is stored as 16777216, which seven digits would turn into 16777220, so "R"
// prints all eight.
TEST(NumberFormatTest, SingleUsesSevenDigitsAndNineToRoundTrip) {
  CheckFormats<float>({
      {123456789.125f, "", "1.234568E+08"},
      {0.1f, "", "0.1"},
      {1.0f / 3, "", "0.3333333"},
      {3.4028235e38f, "", "3.402823E+38"},
      {1234.5678f, "", "1234.568"},
      {16777205.0f, "", "1.677721E+07"},
      {1.1f, "R", "1.1"},
      {0.1f, "R", "0.1"},
      {16777217.0f, "R", "16777216"},
      {1.1f, "G9", "1.10000002"},
      {1.1f, "E7", "1.1000000E+000"},
      {0.45f, "F1", "0.5"},
      {-0.0f, "", "0"},
      {1.401298464e-45f, "R", "1.401298E-45"},
  });
}

TEST(NumberFormatTest, Int32StandardAndCustomFormats) {
  // Precision for D counts digits and leaves the sign out: -5 with D3 is -005, and the minimum
  // with D12 gets twelve digits after its minus. A scaling comma rounds, so 15 with "0," becomes
  // 0.015 and prints 0.
  CheckFormats<int32_t>({
      {-5, "D3", "-005"},
      {255, "X4", "00FF"},
      {-1, "x", "ffffffff"},
      {12345, "G3", "1.23E+04"},
      {12345, "E", "1.234500E+004"},
      {1234, "N", "1,234.00"},
      {5, "", "5"},
      {5, "G0", "5"},
      {5, "R", kBadFormat},
      {5, "0.00", "5.00"},
      {1234567, "#,##0", "1,234,567"},
      {15, "0,", "0"},
      {-5, "0;(0)", "(5)"},
      {0, "0;(0);'zero'", "zero"},
      {5, "P", "500.00 %"},
      {-12, "C0",
       "(\xC2\xA4"
       "12)"},
      {std::numeric_limits<int32_t>::min(), "D12", "-002147483648"},
      {std::numeric_limits<int32_t>::min(), "", "-2147483648"},
  });
}

// Hex shows the two's complement bits of the argument's own type: int8_t -1 is FF, where the Int32
// table expects ffffffff. Extra width is filled with zeros, not sign bits, so int8_t -128 with x4
// is 0080.
TEST(NumberFormatTest, IntegerWidthsAndHexOverTheirOwnWidth) {
  EXPECT_EQ(FormatNumber(int8_t{-1}, "X"), "FF");
  EXPECT_EQ(FormatNumber(int8_t{-128}, "x4"), "0080");
  EXPECT_EQ(FormatNumber(int16_t{-1}, "X"), "FFFF");
  EXPECT_EQ(FormatNumber(int16_t{-2}, "D"), "-2");
  EXPECT_EQ(FormatNumber(uint8_t{200}, "N0"), "200");
  EXPECT_EQ(FormatNumber(uint16_t{65535}, "#,#"), "65,535");
  EXPECT_EQ(FormatNumber(std::numeric_limits<uint32_t>::max(), "N0"), "4,294,967,295");
  EXPECT_EQ(FormatNumber(std::numeric_limits<int64_t>::min(), "N"),
            "-9,223,372,036,854,775,808.00");
  EXPECT_EQ(FormatNumber(std::numeric_limits<int64_t>::min(), "X"), "8000000000000000");
  EXPECT_EQ(FormatNumber(std::numeric_limits<int64_t>::max(), "G5"), "9.2234E+18");
  // All twenty digits must survive; a detour through double, with its 53-bit significand, would
  // lose the low ones.
  EXPECT_EQ(FormatNumber(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(FormatNumber(std::numeric_limits<uint64_t>::max(), "E"), "1.844674E+019");
}

TEST(NumberFormatTest, ParseInt32AcceptsTheIntegerStyleOnly) {
  struct Case {
    // A string_view keeps the NUL bytes of the rows with the sv suffix, which a plain char pointer
    // would cut off at the first one.
    std::string_view text;
    ParseStatus status;
    int32_t value;
  };
  // White space around the number and one leading sign are accepted, and so is a run of NULs at
  // the end; "5\0 1" fails because other text follows the NUL. Leading zeros do not count towards
  // the range, so the long zero-filled text gives 12.
  const Case cases[] = {
      {"0", ParseStatus::kOk, 0},
      {"-0", ParseStatus::kOk, 0},
      {" 12 ", ParseStatus::kOk, 12},
      {"\t-7\n", ParseStatus::kOk, -7},
      {"+5", ParseStatus::kOk, 5},
      {"- 5", ParseStatus::kFormat, 0},
      {"+-5", ParseStatus::kFormat, 0},
      {"5-", ParseStatus::kFormat, 0},
      {"(5)", ParseStatus::kFormat, 0},
      {"1,000", ParseStatus::kFormat, 0},
      {"1.0", ParseStatus::kFormat, 0},
      {"1e3", ParseStatus::kFormat, 0},
      {"", ParseStatus::kFormat, 0},
      {" ", ParseStatus::kFormat, 0},
      {"5\0\0"sv, ParseStatus::kOk, 5},
      {"5\0 1"sv, ParseStatus::kFormat, 0},
      {"0x10", ParseStatus::kFormat, 0},
      {"00000000000000000000000000000000012", ParseStatus::kOk, 12},
      {"2147483647", ParseStatus::kOk, 2147483647},
      {"2147483648", ParseStatus::kOverflow, 0},
      {"-2147483648", ParseStatus::kOk, std::numeric_limits<int32_t>::min()},
      {"-2147483649", ParseStatus::kOverflow, 0},
      {"99999999999999999999999", ParseStatus::kOverflow, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // No row expects -99, so finding it afterwards shows that a failed parse leaves the caller's
    // variable untouched.
    int32_t value = -99;
    EXPECT_EQ(ParseNumber(c.text, &value), c.status);
    EXPECT_EQ(value, c.status == ParseStatus::kOk ? c.value : -99);
  }
}

// Folds status and value into one string so that results of different types fit in one vector.
// std::to_string promotes int8_t and uint8_t to int and thus prints digits, not characters.
template <typename T>
std::string ParsedText(std::string_view text) {
  T value;
  switch (ParseNumber(text, &value)) {
    case ParseStatus::kOk:
      return std::to_string(value);
    case ParseStatus::kOverflow:
      return "O";
    case ParseStatus::kFormat:
      break;
  }
  return "F";
}

TEST(NumberFormatTest, ParseIntegerRangesOfEveryWidth) {
  struct Case {
    const char* text;
    // SByte, Byte, Int16, UInt16, UInt32, Int64, UInt64; "O" is an overflow
    std::vector<std::string> expected;
  };
  // Rows sit on both sides of the type limits: 127 fits SByte and 128 does not. A negative number
  // for an unsigned type is an overflow, not a format error, so -1 gives O for Byte.
  const Case cases[] = {
      {"127", {"127", "127", "127", "127", "127", "127", "127"}},
      {"128", {"O", "128", "128", "128", "128", "128", "128"}},
      {"-128", {"-128", "O", "-128", "O", "O", "-128", "O"}},
      {"-129", {"O", "O", "-129", "O", "O", "-129", "O"}},
      {"255", {"O", "255", "255", "255", "255", "255", "255"}},
      {"256", {"O", "O", "256", "256", "256", "256", "256"}},
      {"-1", {"-1", "O", "-1", "O", "O", "-1", "O"}},
      {"32767", {"O", "O", "32767", "32767", "32767", "32767", "32767"}},
      {"32768", {"O", "O", "O", "32768", "32768", "32768", "32768"}},
      {"65535", {"O", "O", "O", "65535", "65535", "65535", "65535"}},
      {"65536", {"O", "O", "O", "O", "65536", "65536", "65536"}},
      {"4294967295", {"O", "O", "O", "O", "4294967295", "4294967295", "4294967295"}},
      {"4294967296", {"O", "O", "O", "O", "O", "4294967296", "4294967296"}},
      {"9223372036854775807",
       {"O", "O", "O", "O", "O", "9223372036854775807", "9223372036854775807"}},
      {"9223372036854775808", {"O", "O", "O", "O", "O", "O", "9223372036854775808"}},
      {"-9223372036854775808", {"O", "O", "O", "O", "O", "-9223372036854775808", "O"}},
      {"-9223372036854775809", {"O", "O", "O", "O", "O", "O", "O"}},
      {"18446744073709551615", {"O", "O", "O", "O", "O", "O", "18446744073709551615"}},
      {"18446744073709551616", {"O", "O", "O", "O", "O", "O", "O"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> got = {ParsedText<int8_t>(c.text),   ParsedText<uint8_t>(c.text),
                                    ParsedText<int16_t>(c.text),  ParsedText<uint16_t>(c.text),
                                    ParsedText<uint32_t>(c.text), ParsedText<int64_t>(c.text),
                                    ParsedText<uint64_t>(c.text)};
    EXPECT_EQ(got, c.expected);
  }
}

// On failure the output must still hold the starting -99. NaN needs its own branch because it
// compares unequal even to itself.
template <typename T>
void ExpectParsed(std::string_view text, ParseStatus status, T expected) {
  T value = T(-99);
  EXPECT_EQ(ParseNumber(text, &value), status);
  if (status != ParseStatus::kOk) {
    EXPECT_EQ(value, T(-99));
  } else if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(value));
  } else {
    EXPECT_EQ(value, expected);
    // EXPECT_EQ treats -0 and 0 as equal, so the sign bit is tested separately; the "-0.0" row
    // depends on it.
    EXPECT_FALSE(std::signbit(value) && value == 0) << "the platform never yields -0";
  }
}

// Group separators are accepted among the integer digits, even at their end as in "1,", yet not
// first or after the point. NaN and Infinity are case-sensitive, and of the signed forms just
// -Infinity is taken.
TEST(NumberFormatTest, ParseDoubleAndSingle) {
  struct Case {
    const char* text;
    ParseStatus double_status;
    double double_value;
    ParseStatus single_status;
    float single_value;
  };
  // The same text can differ by type: 1e-50 is an ordinary double, but as a float it underflows to
  // 0 with kOk. The largest float is about 3.40282347e38, so 3.4028235e38 rounds down to it, while
  // 3.40282357e38, just past the midpoint to 2^128, overflows. 9007199254740993 is 2^53 + 1,
  // halfway between two doubles, and goes to the even 9007199254740992.
  const Case cases[] = {
      {"0", ParseStatus::kOk, 0, ParseStatus::kOk, 0.0f},
      {"-0.0", ParseStatus::kOk, 0, ParseStatus::kOk, 0.0f},
      {"1.5", ParseStatus::kOk, 1.5, ParseStatus::kOk, 1.5f},
      {" -1.5e3 ", ParseStatus::kOk, -1500, ParseStatus::kOk, -1500.0f},
      {"1,000.5", ParseStatus::kOk, 1000.5, ParseStatus::kOk, 1000.5f},
      {"1,", ParseStatus::kOk, 1, ParseStatus::kOk, 1.0f},
      {",1", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"1.", ParseStatus::kOk, 1, ParseStatus::kOk, 1.0f},
      {".5", ParseStatus::kOk, 0.5, ParseStatus::kOk, 0.5f},
      {"-.5e-2", ParseStatus::kOk, -0.005, ParseStatus::kOk, -0.005f},
      {".", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"1e", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"1e+", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"1.2.3", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"1.2,3", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"1e5000000000000", ParseStatus::kOverflow, 0, ParseStatus::kOverflow, 0},
      {"1e-400", ParseStatus::kOk, 0, ParseStatus::kOk, 0.0f},
      {"0e99999", ParseStatus::kOk, 0, ParseStatus::kOk, 0.0f},
      {"1.7976931348623157e308", ParseStatus::kOk, 1.7976931348623157E+308, ParseStatus::kOverflow,
       0},
      {"1.7976931348623159e308", ParseStatus::kOverflow, 0, ParseStatus::kOverflow, 0},
      {"NaN", ParseStatus::kOk, kNaN, ParseStatus::kOk, kSingleNaN},
      {"Infinity", ParseStatus::kOk, kInf, ParseStatus::kOk, kSingleInf},
      {"-Infinity", ParseStatus::kOk, -kInf, ParseStatus::kOk, -kSingleInf},
      {" Infinity ", ParseStatus::kOk, kInf, ParseStatus::kOk, kSingleInf},
      {"\xC2\xA0NaN\xE2\x80\x83", ParseStatus::kOk, kNaN, ParseStatus::kOk, kSingleNaN},
      {"infinity", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"+Infinity", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"-NaN", ParseStatus::kFormat, 0, ParseStatus::kFormat, 0},
      {"0.1", ParseStatus::kOk, 0.1, ParseStatus::kOk, 0.1f},
      {"9007199254740993", ParseStatus::kOk, 9007199254740992, ParseStatus::kOk, 9.007199E+15f},
      {"123456789012345678901234567890", ParseStatus::kOk, 1.2345678901234568E+29, ParseStatus::kOk,
       1.23456789E+29f},
      {"4.9406564584124654E-324", ParseStatus::kOk, 4.94065645841247E-324, ParseStatus::kOk, 0.0f},
      {"2.2250738585072011e-308", ParseStatus::kOk, 2.2250738585072009E-308, ParseStatus::kOk,
       0.0f},
      {"3.4028235e38", ParseStatus::kOk, 3.4028235E+38, ParseStatus::kOk, 3.40282347E+38f},
      {"3.40282357e38", ParseStatus::kOk, 3.40282357E+38, ParseStatus::kOverflow, 0},
      {"1e-50", ParseStatus::kOk, 1E-50, ParseStatus::kOk, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectParsed<double>(c.text, c.double_status, c.double_value);
    ExpectParsed<float>(c.text, c.single_status, c.single_value);
  }
}

// Format strings and texts come from the loaded module: malformed ones give the platform's
// result or fault, never a crash or an unbounded output.
TEST(NumberFormatTest, HostileFormatsAndTexts) {
  EXPECT_EQ(FormatNumber(5.0, "'unterminated"), "unterminated");
  EXPECT_EQ(FormatNumber(5.0, "0\\"), "5");
  EXPECT_EQ(FormatNumber(5.0, "\"0"), "0");
  // The semicolons leave the sections empty, so 5.0 prints nothing; -5.0 falls back to the first
  // section and keeps its minus sign.
  EXPECT_EQ(FormatNumber(5.0, ";;;;"), "");
  EXPECT_EQ(FormatNumber(-5.0, ";;;;"), "-");
  EXPECT_EQ(FormatNumber(5.0, "E+"), "E+");
  EXPECT_EQ(FormatNumber(5, std::string("0\0garbage", 9)), "5");
  EXPECT_EQ(FormatNumber(1.0, std::string(50, '%')), std::string(50, '%'));
  // Each percent sign multiplies by 100, so fifty of them scale 1 by 10^100. The line above has no
  // digit placeholder and prints the signs alone.
  EXPECT_EQ(FormatNumber(1.0, "0" + std::string(50, '%')),
            "1" + std::string(100, '0') + std::string(50, '%'));
  // 1e308 has 309 integer digits, and (309 - 1) / 3 = 102 separators stand between their groups.
  EXPECT_EQ(FormatNumber(1e308, "#,##0").size(), 309u + 102u);
  EXPECT_EQ(FormatNumber(7, std::string(10000, '0')), std::string(9999, '0') + "7");
  EXPECT_EQ(FormatNumber(1.5, "0.0E+0000000000000000000"), "1.5E+0000000000");
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::denorm_min(), "F99").size(), 101u);
  EXPECT_EQ(FormatNumber(5.0, "\x01"), "\x01");
  // A lone letter has the shape of a standard format, so an unknown one is an error, whereas the
  // control byte above prints as a literal.
  ExpectFormatFault([] { FormatNumber(5.0, "A"); });

  double d;
  EXPECT_EQ(ParseNumber(std::string(100000, '9'), &d), ParseStatus::kOverflow);
  EXPECT_EQ(ParseNumber("0." + std::string(100000, '0') + "1", &d), ParseStatus::kOk);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(ParseNumber("1e" + std::string(1000, '9'), &d), ParseStatus::kOverflow);
  EXPECT_EQ(ParseNumber("\xFF\xFE", &d), ParseStatus::kFormat);
  EXPECT_EQ(ParseNumber("\xE2\x80", &d), ParseStatus::kFormat);
  int64_t i;
  EXPECT_EQ(ParseNumber(std::string(100000, '1'), &i), ParseStatus::kOverflow);
  EXPECT_EQ(ParseNumber(std::string(100000, ' ') + "1", &i), ParseStatus::kOk);
  EXPECT_EQ(i, 1);
}

// Formatting then parsing gives the value back for "R", whatever the value.
TEST(NumberFormatTest, RoundTripFormatParsesBack) {
  // A fixed non-zero start makes the sequence repeatable; the xorshift steps below would stay at
  // zero if they began there.
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 5000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double d;
    std::memcpy(&d, &state, sizeof d);
    if (!std::isfinite(d)) continue;
    double back;
    ASSERT_EQ(ParseNumber(FormatNumber(d, "R"), &back), ParseStatus::kOk);
    ASSERT_EQ(back, d) << FormatNumber(d, "R");
    float f = static_cast<float>(d);
    // Large doubles have no finite float, so their float half is skipped. Tiny negative ones
    // become -0.0f, whose parsed 0 still counts as equal.
    if (!std::isfinite(f)) continue;
    float fback;
    ASSERT_EQ(ParseNumber(FormatNumber(f, "R"), &fback), ParseStatus::kOk);
    ASSERT_EQ(fback, f) << FormatNumber(f, "R");
  }
}

}  // namespace
}  // namespace rt
