// Escaping and entity decoding; decoding walks the text once and never reads past its end.
#include "legacynet/entities.h"

namespace legacy {

namespace {

// Shared by decoding and by IsSendable, so both directions accept the same characters. Surrogates
// (0xD800 to 0xDFFF) are refused because they are halves of UTF-16 pairs, not characters.
bool IsAllowedCodePoint(uint32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// The longest reference worth looking at: "&#x10FFFF;" and "&#1114111;" are 10 characters.
constexpr size_t kMaxReferenceLength = 12;

}  // namespace

// Writes one to four bytes, six bits in each continuation byte: U+20AC becomes E2 82 AC. The value
// is not checked here, so the caller must pass a valid code point, as Unescape does.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Works in one pass over the input, so the ampersands of inserted entities are not escaped again:
// "a<b" becomes "a&lt;b". Bytes of multi-byte UTF-8 characters are 0x80 or above and match no
// special character.
std::string LegacyServerEntities::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    std::string_view entity;
    for (const auto& [special, escaped] : kEscapes) {
      if (c == special) entity = escaped;
    }
    if (entity.empty()) {
      out.push_back(c);
    } else {
      out.append(entity);
    }
  }
  return out;
}

std::optional<uint32_t> LegacyServerEntities::DecodeNumericReference(std::string_view reference) {
  if (reference.size() < 4 || reference.substr(0, 2) != "&#" || reference.back() != ';') {
    return std::nullopt;
  }
  // Drops the two leading characters and the semicolon: "&#65;" has 5 characters and leaves the 2
  // digits "65".
  std::string_view digits = reference.substr(2, reference.size() - 3);
  int base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // Catches "&#x;", which passes the length test above but has no digits once the x is gone.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Testing after every digit keeps the value from overflowing: at most 0x10FFFF enters the next
    // multiplication, and times 16 plus 15 still fits in 32 bits.
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value == 0 || !IsAllowedCodePoint(value)) return std::nullopt;
  return value;
}

// Decoded output is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
std::string LegacyServerEntities::Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    size_t semicolon = text.find(';', i + 1);
    // The length counts both the ampersand and the semicolon. When the next semicolon is too far
    // away or missing, the ampersand is plain text and scanning goes on right after it.
    if (semicolon == std::string_view::npos || semicolon - i + 1 > kMaxReferenceLength) {
      out.push_back(text[i++]);
      continue;
    }
    std::string_view reference = text.substr(i, semicolon - i + 1);
    std::optional<char> named;
    for (const auto& [special, escaped] : kEscapes) {
      if (reference == escaped) named = special;
    }
    if (named) {
      out.push_back(*named);
    } else if (std::optional<uint32_t> code = DecodeNumericReference(reference)) {
      AppendUtf8(*code, out);
    } else {
      // Kept literally: only the ampersand is consumed here, so a reference inside the
      // unknown one still resolves.
      out.push_back(text[i++]);
      continue;
    }
    i = semicolon + 1;
  }
  return out;
}

// Decodes each character strictly and stops at the first bad one; an empty text passes.
bool LegacyServerEntities::IsSendable(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    uint32_t c;
    size_t length;
    if (byte < 0x80) {
      c = byte;
      length = 1;
    } else if ((byte & 0xE0) == 0xC0) {
      c = byte & 0x1F;
      length = 2;
    } else if ((byte & 0xF0) == 0xE0) {
      c = byte & 0x0F;
      length = 3;
    } else if ((byte & 0xF8) == 0xF0) {
      c = byte & 0x07;
      length = 4;
    } else {
      // Reached by a continuation byte with no lead byte before it and by bytes from 0xF8 up.
      return false;
    }
    // This must precede the loop below, which would otherwise read past the end on a cut-off
    // character.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms are refused as the decoder would read them differently.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by byte length: C0 80 decodes to 0 in two bytes, below the least value
    // 0x80, and is refused.
    if (c < kLeast[length]) return false;
    if (!IsAllowedCodePoint(c)) return false;
    i += length;
  }
  return true;
}

}  // namespace legacy
