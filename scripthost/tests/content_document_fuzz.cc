// Fuzz target: any text either parses into a checked content document or raises ContentError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scripthost/content_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    host::ParseContentDocument(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const host::ContentError&) {
  }
  return 0;
}
