// Text algorithms of the core library's String over UTF-16, as the platform's invariant culture
// does them: case mapping, white space, trimming, searching, splitting, comparison and composite
// formatting ("{0,-8:F2}"). The managed String and StringBuilder bindings are thin layers on these.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Char.IsWhiteSpace, IsLetter, IsDigit, IsUpper, IsLower, IsPunctuation (surrogates are none).
bool IsWhiteSpace(char16_t c);
bool IsLetter(char16_t c);
bool IsDigit(char16_t c);
bool IsUpper(char16_t c);
bool IsLower(char16_t c);
bool IsPunctuation(char16_t c);

// Char.ToUpperInvariant / ToLowerInvariant: simple one-to-one mappings; like the platform, the
// invariant culture does not map letters outside ASCII onto ASCII ones (dotless i, long s).
char16_t ToUpperInvariant(char16_t c);
char16_t ToLowerInvariant(char16_t c);
std::u16string ToUpperInvariant(std::u16string_view s);
std::u16string ToLowerInvariant(std::u16string_view s);

// String.Trim / TrimStart / TrimEnd; an empty set trims white space.
enum class TrimSide { kStart, kEnd, kBoth };
std::u16string_view Trim(std::u16string_view s, std::u16string_view chars = {},
                         TrimSide side = TrimSide::kBoth);

// Ordinal searches, returning npos when not found. An empty value is found at the start index
// (IndexOf) or at the last position searched (LastIndexOf), as the platform reports it.
size_t IndexOf(std::u16string_view s, std::u16string_view value, size_t start = 0);
size_t LastIndexOf(std::u16string_view s, std::u16string_view value,
                   size_t start = std::u16string_view::npos);

// String.Replace(string, string) with a non-empty old value.
std::u16string ReplaceAll(std::u16string_view s, std::u16string_view old_value,
                          std::u16string_view new_value);

// String.Split: at most count pieces, the last holding the rest. Separators are tried in order at
// each position; empty separators are skipped; no separators at all split at white space.
std::vector<std::u16string_view> Split(std::u16string_view s,
                                       const std::vector<std::u16string_view>& separators,
                                       int count, bool remove_empty);

// String.CompareOrdinal: by UTF-16 code unit, as a sign.
int CompareOrdinal(std::u16string_view a, std::u16string_view b);

// String.Compare in the invariant culture, as a sign: letters and digits first without case and
// accents, then accents, then lower case before upper case; hyphens, apostrophes and NULs count
// only when all else is equal.
int CompareInvariant(std::u16string_view a, std::u16string_view b, bool ignore_case = false);

// String.Format / StringBuilder.AppendFormat: copies format, replacing each item "{index[,width]
// [:format]}" by format_argument(index, item_format), padded to width; "{{" and "}}" are braces.
// A malformed format or an index beyond the arguments raises the managed FormatException.
std::u16string FormatComposite(
    std::u16string_view format, size_t argument_count,
    const std::function<std::u16string(size_t index, std::u16string_view item_format)>&
        format_argument);

}  // namespace rt
