// Fuzz target: the video decoder on outside bytes opens or refuses them, and decodes what it
// opened, without crashing and within its frame sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/media_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto clip = engine::VideoDecoder::OpenBytes(std::vector<uint8_t>(data, data + size));
    engine::VideoFrame frame;
    for (int i = 0; i < 16 && clip->Next(&frame); ++i) {
      if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height * 4) {
        __builtin_trap();
      }
    }
  } catch (const engine::MediaError&) {
  }
  return 0;
}
