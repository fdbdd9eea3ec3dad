// Entity escaping of the texts the client sends and decoding of entity references in the texts
// it receives, and the check that an outgoing text can travel in XML at all. The tables are
// constants shared by every client.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace legacy {

class LegacyServerEntities {
 public:
  // Character to entity text, in the order 62, 60, 38, 39, 34; the same pairs decode.
  static constexpr std::array<std::pair<char, std::string_view>, 5> kEscapes = {{
      {'>', "&gt;"},
      {'<', "&lt;"},
      {'&', "&amp;"},
      {'\'', "&apos;"},
      {'"', "&quot;"},
  }};
  // The hexadecimal digits; the texts of 0 and 1 are the false and true texts.
  static constexpr std::array<std::string_view, 16> kDigits = {
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"};

  // Each of the five special characters becomes its entity text; every other character stays.
  static std::string Escape(std::string_view text);
  // Resolves the five entity texts and decimal (&#65;) and hexadecimal (&#x41;) references;
  // anything else, a reference to a surrogate, to U+0000 or beyond U+10FFFF, and an ampersand
  // without a closing semicolon, stays as it is.
  static std::string Unescape(std::string_view text);
  // The code point of a numeric reference ("&#65;", "&#x41;"), or nullopt when it is not one or
  // names no character that may stand in a text.
  static std::optional<uint32_t> DecodeNumericReference(std::string_view reference);
  // Whether text is well-formed UTF-8 holding only characters XML 1.0 allows (no U+0000, no
  // other control characters but tab, line feed and carriage return, no U+FFFE or U+FFFF).
  static bool IsSendable(std::string_view text);
};

// Appends code point as UTF-8.
void AppendUtf8(uint32_t code_point, std::string& out);

}  // namespace legacy
