// Fuzzes the tunnel's reading of a reply: the whole bytes a server sent are parsed into a connect
// answer or lines, and the lines are told apart as the tunnel does. Nothing may crash, hang or
// grow past the input.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "legacynet/legacy_http_tunnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const legacy::LegacyServerTunnelCodec codec;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  try {
    legacy::LegacyTunnelReply reply = legacy::LegacyTunnelReply::Parse(raw, codec);
    size_t total = 0;
    for (const std::string& line : reply.lines) {
      total += line.size();
      legacy::LegacyTunnelReply::IsDisconnectLine(line);
    }
    if (total > size || reply.body.size() > size) __builtin_trap();
    if (reply.session_id && reply.session_id->size() != legacy::tunnel_texts::kSessionIdLength) {
      __builtin_trap();
    }
  } catch (const std::exception&) {
  }
  codec.Decode(raw);
  return 0;
}
