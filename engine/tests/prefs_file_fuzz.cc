// Fuzzes the preference file parser: any bytes either parse or raise PrefsFormatError, and what
// parses serialises to a file that parses back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/player_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    auto text = engine::PrefsFile::Serialize(engine::PrefsFile::Parse(bytes));
    if (engine::PrefsFile::Serialize(engine::PrefsFile::Parse(text)) != text) std::abort();
  } catch (const engine::PrefsFormatError&) {
  }
  return 0;
}
