// Fuzzes the String algorithms that take module-supplied text: composite formats, splitting,
// comparison, trimming and case mapping.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/corelib_text.h"
#include "runtime/exception.h"

// Reads the fuzz input as UTF-16 text and runs the string routines on it, whole or in halves, with
// pieces of one half serving as separators, trim set or search text. Results are dropped, so only
// a crash or an escaping exception counts.
static std::u16string_view Piece(std::u16string_view s, size_t at, size_t length) {
  return at <= s.size() ? s.substr(at, length) : std::u16string_view();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An odd last byte is left out.
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  try {
    // Malformed formats may raise a managed exception, which is an expected outcome.
    rt::FormatComposite(text, 3, [](size_t index, std::u16string_view item) {
      return std::u16string(index + 1, u'x') + std::u16string(item);
    });
  } catch (const rt::ManagedException&) {
  }
  const std::u16string_view view(text);
  const std::u16string_view half = view.substr(0, view.size() / 2);
  const std::u16string_view rest = view.substr(view.size() / 2);
  // The input size picks the flag, so both settings get tried.
  rt::Split(rest, {Piece(half, 0, 2), Piece(half, 2, 1)}, 4, size % 2 == 1);
  rt::Split(view, {}, INT32_MAX, false);
  rt::CompareInvariant(half, rest, size % 3 == 0);
  rt::ToUpperInvariant(view);
  rt::Trim(view, half.substr(0, 3));
  rt::LastIndexOf(rest, half.substr(0, 2), half.size());
  return 0;
}
