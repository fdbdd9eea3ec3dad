// The String algorithms against the reference platform's results.
#include "runtime/corelib_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/exception.h"

namespace rt {
namespace {

// Checks the string algorithms directly on UTF-16 views, with no boxing or lookup by name. Split
// results are joined with bars so that they compare as one string, and FormatWith supplies a
// callback that makes the item text visible. Where a joined string cannot tell no pieces from one
// empty piece, the tests check the size as well.
std::u16string Join(const std::vector<std::u16string_view>& pieces) {
  std::u16string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += u'|';
    out += pieces[i];
  }
  return out;
}

TEST(CorelibTextTest, InvariantCaseMappingKeepsScriptsApart) {
  // U+00FF maps to U+0178, outside Latin-1, so upper case is not a fixed offset from lower case.
  EXPECT_EQ(ToUpperInvariant(u"abc\u00e9\u00ff\u03c3\u0436xyz"), u"ABC\u00c9\u0178\u03a3\u0416XYZ");
  EXPECT_EQ(ToLowerInvariant(u"ABC\u00c9\u03a3\u0416"), u"abc\u00e9\u03c3\u0436");
  // Dotless i, long s and the micro sign have no invariant mapping; sharp s has no single upper.
  EXPECT_EQ(ToUpperInvariant(u"\u00b5\u00df\u0131\u0130\u017f"), u"\u00b5\u00df\u0131\u0130\u017f");
  EXPECT_EQ(ToLowerInvariant(u"\u0130\u212a"), u"\u0130\u212a");
  // A surrogate pair must pass through unchanged.
  EXPECT_EQ(ToUpperInvariant(u"\xd83d\xde00"), u"\xd83d\xde00");
}

TEST(CorelibTextTest, TrimSearchAndReplace) {
  EXPECT_EQ(Trim(u" \t\u00a0\u3000a b\r\n"), u"a b");
  EXPECT_EQ(Trim(u"xxaxbxx", u"x", TrimSide::kStart), u"axbxx");
  // The second argument is a set of characters, not a suffix: x, x, b and x are taken off the end
  // until "a" stops it.
  EXPECT_EQ(Trim(u"xxaxbxx", u"xb", TrimSide::kEnd), u"xxa");
  EXPECT_EQ(Trim(u"   "), u"");

  EXPECT_EQ(IndexOf(u"abc", u""), 0u);
  EXPECT_EQ(IndexOf(u"abc", u"", 3), 3u);
  // The explicit length keeps the NUL inside the string, and the search must go on past it.
  EXPECT_EQ(IndexOf(std::u16string(u"a\0b", 3), u"b"), 2u);
  EXPECT_EQ(IndexOf(u"abcabc", u"bc", 2), 4u);
  EXPECT_EQ(IndexOf(u"abc", u"x"), std::u16string_view::npos);
  // An empty search text is found at the last character, not at the length.
  EXPECT_EQ(LastIndexOf(u"abc", u""), 2u);
  EXPECT_EQ(LastIndexOf(u"abc", u"c", 1), std::u16string_view::npos);
  EXPECT_EQ(LastIndexOf(u"abcabc", u"bc"), 4u);
  // The search runs backward from index 3, so the match at 4 is out of reach and the one at 1 is
  // found.
  EXPECT_EQ(LastIndexOf(u"abcabc", u"bc", 3), 1u);
  EXPECT_EQ(LastIndexOf(u"", u"a"), std::u16string_view::npos);

  // Matches are taken from the left without overlap, so the first two letters become "b" and the
  // third stays.
  EXPECT_EQ(ReplaceAll(u"aaa", u"aa", u"b"), u"ba");
  EXPECT_EQ(ReplaceAll(u"a.b.c", u".", u""), u"abc");
  EXPECT_EQ(ReplaceAll(u"abc", u"x", u"y"), u"abc");
}

TEST(CorelibTextTest, SplitWithCountsAndEmptyEntries) {
  const std::vector<std::u16string_view> comma = {u","};
  EXPECT_EQ(Join(Split(u"a,,b,", comma, INT32_MAX, false)), u"a||b|");
  EXPECT_EQ(Join(Split(u"a,,b,", comma, INT32_MAX, true)), u"a|b");
  EXPECT_EQ(Join(Split(u"a,,b,c", comma, 2, false)), u"a|,b,c");
  // Skipped empties do not count toward the limit, but the last piece keeps its trailing commas
  // because it is not split further.
  EXPECT_EQ(Join(Split(u",a,,b,,c,,", comma, 3, true)), u"a|b|c,,");
  // With no separators given, the text is split at white space.
  EXPECT_EQ(Join(Split(u" a  b ", {}, INT32_MAX, false)), u"|a||b|");
  // Both separators match at index 1. Taking "::" there gives three pieces, while ":" would leave
  // an empty one.
  EXPECT_EQ(Join(Split(u"a::b:c", {u"::", u":"}, INT32_MAX, false)), u"a|b|c");
  EXPECT_EQ(Join(Split(u"a,b", {u""}, INT32_MAX, false)), u"a,b");
  EXPECT_EQ(Split(u"a,b", comma, 0, false).size(), 0u);
  EXPECT_EQ(Split(u"", comma, INT32_MAX, true).size(), 0u);
  EXPECT_EQ(Join(Split(u"", comma, INT32_MAX, false)), u"");
  EXPECT_EQ(Split(u"", comma, INT32_MAX, false).size(), 1u);
  EXPECT_EQ(Join(Split(u"a,b,c", comma, 1, false)), u"a,b,c");
  EXPECT_EQ(Join(Split(u",", comma, INT32_MAX, false)), u"|");
}

TEST(CorelibTextTest, InvariantCompareOrdersLikeThePlatform) {
  std::vector<std::u16string> words = {
      u"a",  u"B",  u"b",  u"A",  u"ab",  u"a-b",   u"a b",  u"aB",     u"Ab", u"1",
      u"10", u"2",  u"_",  u"-",  u" ",   u"z",     u"Z",    u"\u00e9", u"e",  u"f",
      u"",   u"a1", u"aa", u"A_", u"a.b", u"co-op", u"coop", u"Co",     u"co"};
  // Words that differ only in case stay together with lower case first. A hyphen hardly counts, so
  // "a-b" follows "ab" and "co-op" follows "coop", whereas space and full stop do count and put "a
  // b" and "a.b" ahead of "aa".
  std::stable_sort(words.begin(), words.end(),
                   [](const auto& x, const auto& y) { return CompareInvariant(x, y) < 0; });
  std::u16string order;
  for (const auto& w : words) order += w + u"|";
  EXPECT_EQ(
      order,
      u"|-| |_|1|10|2|a|A|a b|a.b|A_|a1|aa|ab|a-b|aB|Ab|b|B|co|Co|coop|co-op|e|\u00e9|f|z|Z|");
  // A trailing NUL has no weight in this comparison.
  EXPECT_EQ(CompareInvariant(u"a", std::u16string(u"a\0", 2)), 0);
  EXPECT_EQ(CompareInvariant(u"ABC", u"abc", true), 0);
  EXPECT_LT(CompareInvariant(u"abc", u"ABD", true), 0);
  EXPECT_LT(CompareOrdinal(u"B", u"a"), 0);
  EXPECT_GT(CompareOrdinal(u"ab", u"a"), 0);
  EXPECT_EQ(CompareOrdinal(u"x", u"x"), 0);
}

// Wraps the item's format text in angle brackets, so a test can see exactly what the parser passed
// on.
std::u16string FormatWith(std::u16string_view format, std::vector<std::u16string> args) {
  return FormatComposite(format, args.size(), [&](size_t i, std::u16string_view item) {
    return item.empty() ? args[i] : args[i] + u"<" + std::u16string(item) + u">";
  });
}

TEST(CorelibTextTest, CompositeFormatItemsAlignmentAndBraces) {
  EXPECT_EQ(FormatWith(u"{0,5}|{0,-5}|{1:F2}|{{}}|{2}", {u"12", u"3.14", u""}),
            u"   12|12   |3.14<F2>|{}|");
  // Blanks around the index and the width are skipped, but those after the colon belong to the
  // format. The result is six characters long, so width 3 adds no padding.
  EXPECT_EQ(FormatWith(u"{0 ,3 :D2 }", {u"1"}), u"1<D2 >");
  EXPECT_EQ(FormatWith(u"{0:{{}}}", {u"1"}), u"1<{}>");
  EXPECT_EQ(FormatWith(u"{1}{0}{1}", {u"a", u"b"}), u"bab");
  EXPECT_EQ(FormatWith(u"no items", {}), u"no items");
  struct Bad {
    const char16_t* format;
    const char* message;
  };
  const char* kFormat = "Input string was not in a correct format.";
  const char* kIndex =
      "Index (zero based) must be greater than or equal to zero and less than the size of the "
      "argument list.";
  // FormatWith gets one argument, so index 1 is already too large. Too many digits give the index
  // message when they stand for an index and the format message when they stand for a width.
  for (const Bad& bad : {Bad{u"{0", kFormat}, Bad{u"{1}", kIndex}, Bad{u"}", kFormat},
                         Bad{u"{ 0}", kFormat}, Bad{u"{0,}", kFormat}, Bad{u"{0,-}", kFormat},
                         Bad{u"{0:x", kFormat}, Bad{u"{0:{}", kFormat}, Bad{u"{", kFormat},
                         Bad{u"{99999999999}", kIndex}, Bad{u"{0,99999999999}", kFormat}}) {
    SCOPED_TRACE(
        std::string(bad.format, bad.format + std::char_traits<char16_t>::length(bad.format)));
    try {
      FormatWith(bad.format, {u"x"});
      ADD_FAILURE() << "accepted";
    } catch (const ManagedException& e) {
      EXPECT_TRUE(e.Is(ExceptionKind::kFormat));
      EXPECT_EQ(e.Object()->MessageUtf8(), bad.message);
    }
  }
}

}  // namespace
}  // namespace rt
