// Decodes arbitrary bytes as UTF-8 and checks the round trip of the result is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string once = rt::Utf8ToUtf16(bytes);
  std::string utf8 = rt::Utf16ToUtf8(once);
  // Decoding yields well-formed text, so encoding and decoding it again changes nothing.
  if (rt::Utf8ToUtf16(utf8) != once) std::abort();
  return 0;
}
