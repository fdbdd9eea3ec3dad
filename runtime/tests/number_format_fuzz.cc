// Fuzzes number formatting with arbitrary format strings and number parsing with arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/exception.h"
#include "runtime/number_format.h"

// Splits the input into the bytes of a double and a remainder that serves first as format string,
// then as number text; results are ignored, so a run fails by crashing, hanging or letting an
// exception out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  const std::string_view text(reinterpret_cast<const char*>(data) + sizeof value,
                              size - sizeof value);
  // A rejected format ends the block early and skips the calls after it; parsing still runs.
  try {
    rt::FormatNumber(value, text);
    rt::FormatNumber(static_cast<float>(value), text);
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    rt::FormatNumber(bits, text);
    rt::FormatNumber(static_cast<int16_t>(bits), text);
  } catch (const rt::ManagedException&) {
  }
  double d;
  float f;
  int32_t i;
  uint64_t u;
  rt::ParseNumber(text, &d);
  rt::ParseNumber(text, &f);
  rt::ParseNumber(text, &i);
  rt::ParseNumber(text, &u);
  return 0;
}
