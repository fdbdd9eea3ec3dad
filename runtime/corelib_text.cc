// The invariant culture's text algorithms over UTF-16 code units. Case mapping and letter
// classification come from the C library's UTF-8 locale; comparison is a small multi-level
// collation that orders like the platform's for the Latin text a game shows.
#include "runtime/corelib_text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <stdexcept>

#include "runtime/exception.h"

namespace rt {
namespace {

constexpr size_t npos = std::u16string_view::npos;

// The locale is created on first use, under the thread-safe initialization of local statics, and
// kept for the life of the process. Passing it to the _l functions leaves the process's own locale
// alone. If creation throws, the next call tries again.
locale_t UnicodeLocale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) {
      throw std::runtime_error("the C.UTF-8 locale is not available");
    }
    return l;
  }();
  return locale;
}

// Half of a surrogate pair is not a character by itself, so the case and class functions treat it
// as a non-letter that has no case.
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Keeps a mapping only where the platform's invariant culture has it too.
char16_t MapCase(char16_t c, wint_t mapped) {
  // A mapping above U+FFFF would need two code units, and the callers replace exactly one.
  if (mapped > 0xFFFF || IsSurrogate(c)) return c;
  if (c >= 0x80 && mapped < 0x80) return c;  // dotless i, long s, Kelvin sign
  if (c == 0xB5) return c;                   // micro sign
  return static_cast<char16_t>(mapped);
}

bool Contains(std::u16string_view chars, char16_t c) {
  return chars.find(c) != std::u16string_view::npos;
}

bool IsTrimmed(std::u16string_view chars, char16_t c) {
  return chars.empty() ? IsWhiteSpace(c) : Contains(chars, c);
}

// Collation of one code unit: primary weight (class, then letter without case or accent),
// secondary (the accented form) and tertiary (upper case).
struct Collation {
  uint32_t primary;
  uint32_t secondary;
  uint32_t tertiary;
};

// The base letters of U+00C0..U+00FF; '*' marks the two symbols among them.
constexpr char16_t kLatin1Base[] =
    u"aaaaaaaceeeeiiiidnooooo*ouuuuytsaaaaaaaceeeeiiiidnooooo*ouuuuyty";

bool IsIgnorable(char16_t c) { return c == 0 || c == u'-' || c == u'\'' || c == 0xAD; }

// Classes sit above bit 16, so any symbol sorts before any digit and any digit before any letter.
// For example, e gives (e, 0, 0), é gives (e, é, 0) and É gives (e, é, 1): the three share a
// primary weight and are told apart only by the later ones.
Collation Collate(char16_t c) {
  enum : uint32_t { kSymbol = 1u << 16, kDigit = 2u << 16, kLetter = 3u << 16 };
  if (c >= u'0' && c <= u'9') return {kDigit | c, 0, 0};
  const char16_t lower = ToLowerInvariant(c);
  const uint32_t tertiary = lower != c ? 1 : 0;
  // This must come before the general letter test, which would give é a primary weight of its own
  // and sort it after z.
  if (c >= 0xC0 && c <= 0xFF && kLatin1Base[c - 0xC0] != u'*') {
    return {kLetter | kLatin1Base[c - 0xC0], lower, tertiary};
  }
  if (!IsSurrogate(c) && iswalpha_l(c, UnicodeLocale())) return {kLetter | lower, 0, tertiary};
  // Surrogate halves end up here too and are ordered by their code unit value.
  return {kSymbol | c, 0, 0};
}

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

// A fixed list, independent of the C locale. It includes the no-break spaces U+00A0 and U+202F;
// the range that ends at U+200A leaves out the zero-width space U+200B.
bool IsWhiteSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool IsLetter(char16_t c) { return !IsSurrogate(c) && iswalpha_l(c, UnicodeLocale()); }

bool IsDigit(char16_t c) {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  return !IsSurrogate(c) && iswalnum_l(c, UnicodeLocale()) && !iswalpha_l(c, UnicodeLocale());
}

bool IsUpper(char16_t c) { return !IsSurrogate(c) && iswupper_l(c, UnicodeLocale()); }
bool IsLower(char16_t c) { return !IsSurrogate(c) && iswlower_l(c, UnicodeLocale()); }

bool IsPunctuation(char16_t c) {
  if (c < 0x80) {
    // ASCII symbols that the platform counts as symbols, not punctuation.
    return iswpunct_l(c, UnicodeLocale()) && !Contains(u"$+<=>^`|~", c);
  }
  return !IsSurrogate(c) && iswpunct_l(c, UnicodeLocale());
}

// Maps one code unit to one code unit, so a string keeps its length. ASCII is handled by
// arithmetic and never touches the locale.
char16_t ToUpperInvariant(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
  return MapCase(c, towupper_l(c, UnicodeLocale()));
}

char16_t ToLowerInvariant(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
  return MapCase(c, towlower_l(c, UnicodeLocale()));
}

std::u16string ToUpperInvariant(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToUpperInvariant(c);
  return out;
}

std::u16string ToLowerInvariant(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToLowerInvariant(c);
  return out;
}

// Returns a view into s, so the caller must keep the underlying text alive. The end scan stops at
// begin, so a string made up only of trimmed characters gives an empty view.
std::u16string_view Trim(std::u16string_view s, std::u16string_view chars, TrimSide side) {
  size_t begin = 0, end = s.size();
  if (side != TrimSide::kEnd) {
    while (begin < end && IsTrimmed(chars, s[begin])) begin++;
  }
  if (side != TrimSide::kStart) {
    while (end > begin && IsTrimmed(chars, s[end - 1])) end--;
  }
  return s.substr(begin, end - begin);
}

// A start equal to the length is allowed: an empty value is found there, anything else is not.
size_t IndexOf(std::u16string_view s, std::u16string_view value, size_t start) {
  if (start > s.size()) return npos;
  return s.find(value, start);
}

// Searches backwards, with start as the last position a match may cover. In "abcabc", looking for
// "bc" from 4 calls rfind with 4 + 1 - 2 = 3 and finds 1, because the later match would reach
// position 5.
size_t LastIndexOf(std::u16string_view s, std::u16string_view value, size_t start) {
  // Handled first because size() - 1 below would wrap on an empty string.
  if (s.empty()) return value.empty() ? 0 : npos;
  if (start >= s.size()) start = s.size() - 1;
  if (value.empty()) return start;
  // The match must lie within [0, start].
  if (value.size() > start + 1) return npos;
  return s.rfind(value, start + 1 - value.size());
}

// old_value must not be empty, or the loop never advances. The search runs over the source and not
// the output, so replaced text is not matched again: "aaa" with "aa" replaced by "b" gives "ba".
std::u16string ReplaceAll(std::u16string_view s, std::u16string_view old_value,
                          std::u16string_view new_value) {
  std::u16string out;
  size_t from = 0;
  for (size_t at; (at = s.find(old_value, from)) != npos; from = at + old_value.size()) {
    out.append(s.substr(from, at - from));
    out.append(new_value);
  }
  out.append(s.substr(from));
  return out;
}

// First records every separator, then cuts between them into at most count pieces. The pieces are
// views into s and are valid only as long as its text. An empty separator list means white space.
std::vector<std::u16string_view> Split(std::u16string_view s,
                                       const std::vector<std::u16string_view>& separators,
                                       int count, bool remove_empty) {
  std::vector<std::u16string_view> pieces;
  if (count <= 0 || (remove_empty && s.empty())) return pieces;
  // Where each separator occurrence starts and how long it is.
  std::vector<std::pair<size_t, size_t>> found;
  for (size_t i = 0; i < s.size(); ++i) {
    if (separators.empty()) {
      if (IsWhiteSpace(s[i])) found.emplace_back(i, 1);
      continue;
    }
    for (auto sep : separators) {
      // At each position the first matching separator in list order wins, even if a later one is
      // longer. Empty separators never match.
      if (!sep.empty() && s.substr(i, sep.size()) == sep) {
        found.emplace_back(i, sep.size());
        // The loop's own increment adds the last step, so the scan resumes right after the
        // separator and matches cannot overlap.
        i += sep.size() - 1;
        break;
      }
    }
  }
  if (found.empty() || count == 1) {
    pieces.push_back(s);
    return pieces;
  }
  size_t current = 0;
  if (!remove_empty) {
    // At most count - 1 cuts leave room for the rest as the last piece: "a,b,c" with count 2 gives
    // "a" and "b,c".
    const size_t replaces = std::min(found.size(), static_cast<size_t>(count - 1));
    for (size_t i = 0; i < replaces && current < s.size(); ++i) {
      pieces.push_back(s.substr(current, found[i].first - current));
      current = found[i].first + found[i].second;
    }
    // The rest, or the empty piece after a final separator.
    if (current < s.size() || pieces.size() == replaces) pieces.push_back(s.substr(current));
    return pieces;
  }
  for (size_t i = 0; i < found.size() && current < s.size(); ++i) {
    if (found[i].first > current) pieces.push_back(s.substr(current, found[i].first - current));
    current = found[i].first + found[i].second;
    // One slot is left and it goes to the rest. For "a,,b,,c" with count 2, "a" is stored, the
    // second comma is skipped, and the rest is "b,,c" with its inner separators kept.
    if (pieces.size() == static_cast<size_t>(count - 1)) {
      // Separators straight after the last full piece do not start the rest.
      while (i < found.size() - 1 && current == found[i + 1].first) {
        current += found[++i].second;
      }
      break;
    }
  }
  if (current < s.size()) pieces.push_back(s.substr(current));
  return pieces;
}

// Compares raw code unit values, so "a" sorts after "B" here, while CompareInvariant puts it
// before.
int CompareOrdinal(std::u16string_view a, std::u16string_view b) { return Sign(a.compare(b)); }

// Each level is compared over the whole string before the next one counts, so "éa" sorts before
// "eb": the later letter outweighs the accent. A result of 0 does not mean equal contents, since
// NULs are skipped entirely.
int CompareInvariant(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  std::vector<Collation> ka, kb;
  size_t ignorable_a = 0, ignorable_b = 0;
  for (char16_t c : a) {
    if (IsIgnorable(c)) {
      // Adds 1 for a hyphen, apostrophe or soft hyphen and 0 for NUL.
      ignorable_a += c != 0;
    } else {
      ka.push_back(Collate(c));
    }
  }
  for (char16_t c : b) {
    if (IsIgnorable(c)) {
      ignorable_b += c != 0;
    } else {
      kb.push_back(Collate(c));
    }
  }
  auto level = [&](uint32_t Collation::*weight) {
    const size_t n = std::min(ka.size(), kb.size());
    for (size_t i = 0; i < n; ++i) {
      if (ka[i].*weight != kb[i].*weight) return ka[i].*weight < kb[i].*weight ? -1 : 1;
    }
    // A string that is a prefix of the other sorts first. This can only decide at the primary
    // level, as later levels are reached only with equal key counts.
    return Sign(static_cast<int64_t>(ka.size()) - static_cast<int64_t>(kb.size()));
  };
  if (int r = level(&Collation::primary)) return r;
  if (int r = level(&Collation::secondary)) return r;
  if (!ignore_case) {
    if (int r = level(&Collation::tertiary)) return r;
  }
  // The last tie-break: "coop" and "co-op" have the same keys, and the one with fewer ignorable
  // characters sorts first.
  return Sign(static_cast<int64_t>(ignorable_a) - static_cast<int64_t>(ignorable_b));
}

// Alternates between copying literal text and parsing one item of the form {index,width:format}.
// Arguments are formatted as their items are reached, so an error late in the string surfaces
// after earlier callbacks have run. As an example, "{0,-5}|" with "ab" gives "ab", three spaces
// and "|".
std::u16string FormatComposite(
    std::u16string_view format, size_t argument_count,
    const std::function<std::u16string(size_t index, std::u16string_view item_format)>&
        format_argument) {
  static constexpr char kBadFormat[] = "Input string was not in a correct format.";
  static constexpr char kBadIndex[] =
      "Index (zero based) must be greater than or equal to zero and less than the size of the "
      "argument list.";
  // The parser reads format[pos] straight after its end checks, so it relies on this call not
  // returning.
  auto fail = [](const char* message) { Throw(ExceptionKind::kFormat, message); };
  // Widths and indexes stop growing here; a longer number is a malformed item.
  constexpr size_t kNumberLimit = 1000000;
  std::u16string out;
  const size_t len = format.size();
  size_t pos = 0;
  char16_t ch = 0;
  for (;;) {
    while (pos < len) {
      ch = format[pos++];
      if (ch == u'}') {
        if (pos < len && format[pos] == u'}') {
          pos++;
        } else {
          fail(kBadFormat);
        }
      }
      if (ch == u'{') {
        if (pos < len && format[pos] == u'{') {
          pos++;
        } else {
          // Stepping back onto the brace keeps pos below len, so the test after the loop can tell
          // an item from the end of the text. A lone brace at the very end therefore still fails
          // as malformed.
          pos--;
          break;
        }
      }
      out += ch;
    }
    if (pos == len) break;
    pos++;
    // The index must follow the brace directly: "{ 0}" is malformed, while spaces after the index
    // are accepted.
    if (pos == len || (ch = format[pos]) < u'0' || ch > u'9') fail(kBadFormat);
    size_t index = 0;
    do {
      index = index * 10 + (ch - u'0');
      if (++pos == len) fail(kBadFormat);
      ch = format[pos];
    } while (ch >= u'0' && ch <= u'9' && index < kNumberLimit);
    if (index >= argument_count) fail(kBadIndex);
    while (pos < len && (ch = format[pos]) == u' ') pos++;
    bool left_justify = false;
    size_t width = 0;
    if (ch == u',') {
      pos++;
      while (pos < len && format[pos] == u' ') pos++;
      if (pos == len) fail(kBadFormat);
      ch = format[pos];
      if (ch == u'-') {
        left_justify = true;
        if (++pos == len) fail(kBadFormat);
        ch = format[pos];
      }
      if (ch < u'0' || ch > u'9') fail(kBadFormat);
      do {
        width = width * 10 + (ch - u'0');
        if (++pos == len) fail(kBadFormat);
        ch = format[pos];
      } while (ch >= u'0' && ch <= u'9' && width < kNumberLimit);
    }
    while (pos < len && (ch = format[pos]) == u' ') pos++;
    std::u16string item_format;
    if (ch == u':') {
      pos++;
      for (;;) {
        if (pos == len) fail(kBadFormat);
        ch = format[pos++];
        if (ch == u'{') {
          if (pos < len && format[pos] == u'{') {
            pos++;
          } else {
            fail(kBadFormat);
          }
        } else if (ch == u'}') {
          if (pos < len && format[pos] == u'}') {
            pos++;
          } else {
            // Leaves the closing brace unread, so items with and without a format finish through
            // the same check below. In "{0:x}}}" the doubled brace belongs to the format, which
            // becomes "x}".
            pos--;
            break;
          }
        }
        item_format += ch;
      }
    }
    // Also catches text that ends inside an item: after "{0 " the last character read is still a
    // space.
    if (ch != u'}') fail(kBadFormat);
    pos++;
    const std::u16string text = format_argument(index, item_format);
    // The width is a minimum, so longer text is never cut; the comparison also keeps the unsigned
    // subtraction from wrapping.
    const size_t pad = width > text.size() ? width - text.size() : 0;
    if (!left_justify) out.append(pad, u' ');
    out += text;
    if (left_justify) out.append(pad, u' ');
  }
  return out;
}

}  // namespace rt
