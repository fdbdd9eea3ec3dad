// Amount abbreviation, number formats and parsing, hashing and capitalisation.
#include "framework/text_util.h"

#include <cmath>
#include <string_view>

#include "framework/hash_helpers.h"
#include "runtime/box.h"
#include "runtime/corelib_format.h"
#include "runtime/corelib_text.h"
#include "runtime/exception.h"
#include "runtime/number_format.h"

namespace fw {
namespace {

// The value rounded to a number of significant digits, as a conversion to decimal keeps them.
double Significant(double value, int digits) {
  // Infinities, NaN and zero have no digits to round, so they skip the trip through text.
  if (!std::isfinite(value) || value == 0) return value;
  double parsed = value;
  // Formats to the given digits and parses the text back. With 7 digits, the float 0.1 widened to
  // 0.100000001490116 becomes "0.1" and then the double nearest to 0.1.
  std::string text = rt::FormatNumber(value, "G" + std::to_string(digits));
  if (rt::ParseNumber(text, &parsed) != rt::ParseStatus::kOk) return value;
  return parsed;
}

std::string Format(const rt::Ref<rt::String>& format, double value) {
  // Checked when a format is used, not on entry: a null billions format does not matter while
  // amounts stay in the lower units.
  if (!format)
    rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: format");
  rt::Ref<rt::Object> args[] = {rt::Box(value)};
  return rt::FormatWithArguments(format, args)->ToUtf8();
}

// Removes the removal text wherever no digit follows it.
std::string Trim(std::string text) {
  const std::string removal = TextUtil::kRemovalText;
  size_t at = 0;
  while ((at = text.find(removal, at)) != std::string::npos) {
    size_t end = at + removal.size();
    if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      // Steps past an occurrence that is kept because a digit follows. Without this the search
      // would find the same one again without end.
      at = end;
      continue;
    }
    // The position stays where it is, so an occurrence that moves up into the gap is found next.
    text.erase(at, removal.size());
  }
  return text;
}

// Writes no exponent and no trailing zeros: 950.50 becomes 950.5, and 0.5 keeps its leading zero.
std::string PlainText(double amount) { return rt::FormatNumber(amount, "0.###############"); }

std::string Abbreviate(double amount, const std::string& plain, const rt::Ref<rt::String>& k,
                       const rt::Ref<rt::String>& m, const rt::Ref<rt::String>& b) {
  double magnitude = std::fabs(amount);
  // The negated comparison also catches NaN, for which >= is false. Below 1000 the formats are not
  // used at all, and the plain text is returned without trimming.
  if (!(magnitude >= 1000) || std::isnan(amount)) return plain;
  const double units[] = {1e3, 1e6, 1e9};
  const rt::Ref<rt::String>* formats[] = {&k, &m, &b};
  // The unit depends on the size without the sign, while the signed amount is divided: -1500 takes
  // the first unit and gives -1.5.
  int unit = magnitude >= 1e9 ? 2 : magnitude >= 1e6 ? 1 : 0;
  std::string text = Format(*formats[unit], amount / units[unit]);
  // A quotient that the format rounds up to 1000 belongs to the next unit.
  while (unit < 2 && text == Format(*formats[unit], std::copysign(1000.0, amount))) {
    // With a format of one decimal, 999999 / 1000 = 999.999 is written as 1000.0, the same text as
    // for 1000 itself, so it moves up and 0.999999 is written as 1.0. Comparing texts works for
    // whatever precision a format has, and copysign lets negative amounts match. Billions are the
    // last unit, so 1e12 stays there as 1000.
    ++unit;
    text = Format(*formats[unit], amount / units[unit]);
  }
  return Trim(text);
}

rt::Ref<rt::String> Capitalized(const rt::Ref<rt::String>& text) {
  // Null and empty both give the empty string, so callers get a string back in either case.
  if (!text || text->Length() == 0) return rt::String::Empty();
  std::u16string s(text->View());
  s[0] = rt::ToUpperInvariant(s[0]);
  return rt::String::FromUtf16(std::move(s));
}

}  // namespace

std::string TextUtil::FormatAmount(double amount, const rt::Ref<rt::String>& thousands,
                                   const rt::Ref<rt::String>& millions,
                                   const rt::Ref<rt::String>& billions) {
  // Rounding comes first so that the plain text and the choice of unit see the same value: 0.1 +
  // 0.2, stored as 0.30000000000000004, is written as 0.3.
  amount = Significant(amount, 15);
  return Abbreviate(amount, PlainText(amount), thousands, millions, billions);
}

std::string TextUtil::FormatAmount(int64_t amount, const rt::Ref<rt::String>& thousands,
                                   const rt::Ref<rt::String>& millions,
                                   const rt::Ref<rt::String>& billions) {
  // The plain text is made from the integer itself. The conversion to double can round beyond
  // 2^53, but amounts of that size are abbreviated anyway.
  return Abbreviate(static_cast<double>(amount), rt::FormatNumber(amount), thousands, millions,
                    billions);
}

std::string TextUtil::FormatAmountSingle(float amount, const rt::Ref<rt::String>& thousands,
                                         const rt::Ref<rt::String>& millions,
                                         const rt::Ref<rt::String>& billions) {
  // Seven digits, not 15, because a widened float shows its conversion error after about the
  // seventh.
  double value = Significant(amount, 7);
  return Abbreviate(value, PlainText(value), thousands, millions, billions);
}

std::string TextUtil::FormatDoubleA(double value) { return rt::FormatNumber(value, kFormatA); }

std::string TextUtil::FormatDoubleB(double value) { return rt::FormatNumber(value, kFormatB); }

double TextUtil::ParseNumber(const rt::Ref<rt::String>& text) {
  if (!text)
    rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: s");
  std::string kept;
  for (char c : text->ToUtf8()) {
    // Characters outside this set are dropped, so "1,250 chips" is parsed as "1,250 ". The letter
    // e is kept for exponents, so "1250 free" leaves "1250 ee", which is not a number. The bytes
    // of a non-ASCII character match nothing here and disappear together.
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 'e' ||
        c == 'E' || c == ' ' || c == '\t') {
      kept.push_back(c);
    }
  }
  double value = 0;
  rt::ParseStatus status = rt::ParseNumber(kept, &value);
  if (status != rt::ParseStatus::kOk) rt::ThrowParseFault(status, "Double");
  return value;
}

std::string TextUtil::HashText(const rt::Ref<rt::String>& text) {
  if (!text)
    rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: s");
  // The hash is taken over the UTF-8 bytes, so a peer must encode its text the same way to get an
  // equal result.
  return Md5HexHelper::HashString(text->ToUtf8());
}

rt::Ref<rt::String> TextUtil::CapitalizeFirst(const rt::Ref<rt::String>& text) {
  return Capitalized(text);
}

rt::Ref<rt::String> TextUtil::UpperFirstChar(const rt::Ref<rt::String>& text) {
  return Capitalized(text);
}

const std::vector<std::string>& ShortNameTable::Names() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = {"Hold'em", "Omaha"};
  return names;
}

const std::vector<std::string>& LongNameTable::Names() {
  // The first two entries match the short table in the same order, so indices 0 and 1 mean the
  // same in both. Index 2 exists only here.
  static const std::vector<std::string> names = {"Hold'em", "Omaha", "Seven Card Stud"};
  return names;
}

}  // namespace fw
