// Diagnostic texts of typed data and raw bytes: the one-line dump of a typed object or array,
// its indented form, and the hex dump of a buffer. The texts are for people; nothing parses them.
// Keys and texts that contain the dump's own tokens are escaped, so any dump pretty-prints.
#pragma once

#include <string>
#include <string_view>

#include "netwire/byte_buffer.h"

namespace wire {

class DumpFormatter {
 public:
  static constexpr int kBytesPerLine = 16;
  static constexpr int kMaxDumpBytes = 1024;

  // Indents the one-line dump: a line break and the depth's indent at each token. Unbalanced
  // tokens are a ClientFault.
  static std::string PrettyPrint(std::string_view dump);
  static std::string Indent(int depth);
  static std::string Repeat(char c, int count);
  static std::string HexDump(const ByteBuffer& buffer, int per_line = kBytesPerLine);
  // The hex dump of a message body with secret values masked: the body is decoded, masked and
  // encoded again. A body that does not decode shows only its size.
  static std::string MaskedHexDump(const ByteBuffer& body);
};

}  // namespace wire
