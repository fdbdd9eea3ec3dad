// A 16-bit PCM WAV file in memory, for tests of clips decoded from content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine::testing {

// Appends little-endian fields through three small lambdas: the RIFF header, a 16-byte format
// chunk, then a data chunk of generated samples. The payload size is worked out first because both
// size fields precede the samples.
inline std::vector<uint8_t> WavBytes(int32_t frames, int16_t channels = 1, int32_t rate = 8000) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  uint32_t data = static_cast<uint32_t>(frames) * static_cast<uint32_t>(channels) * 2;
  tag("RIFF");
  // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the data chunk's tag and size (8).
  u32(36 + data);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2);
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  tag("data");
  u32(data);
  // The mask keeps samples within 0 to 16383, so none is negative as int16_t.
  for (uint32_t i = 0; i < data / 2; ++i) u16(static_cast<uint16_t>((i * 97) & 0x3fff));
  return out;
}

}  // namespace engine::testing
