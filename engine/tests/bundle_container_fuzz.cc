// Fuzz target: the bundle container and manifest readers never crash on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "engine/bundle_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  try {
    engine::ReadBundle(bytes);
  } catch (const engine::BundleFormatError&) {
  }
  try {
    engine::ReadManifest(bytes);
  } catch (const engine::BundleFormatError&) {
  }
  return 0;
}
