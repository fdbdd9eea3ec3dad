// Fuzz target: texture decoding of outside bytes (PNG and JPEG) never crashes and keeps its
// limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Texture2D texture(1, 1);
  if (texture.LoadImage(std::span<const uint8_t>(data, size))) {
    if (static_cast<int64_t>(texture.Width()) * texture.Height() > engine::Texture2D::kMaxPixels) {
      __builtin_trap();
    }
  }
  return 0;
}
