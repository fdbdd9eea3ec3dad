// Cuts the received byte stream into messages at each 0 byte. Each byte is looked at once, so a
// message spread over many reads costs no more than one read in one piece; the unfinished tail
// is capped, so a peer that never sends a 0 byte cannot make the client hold unbounded memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace legacy {

class LegacyMessageSplitter {
 public:
  static constexpr size_t kDefaultMaxMessageBytes = 1 << 20;

  explicit LegacyMessageSplitter(size_t max_message_bytes = kDefaultMaxMessageBytes)
      : max_message_bytes_(max_message_bytes) {}

  // Appends the messages the bytes complete, in order and without their 0 byte, to messages;
  // empty messages (two 0 bytes in a row) are skipped. A message longer than the cap is a
  // CodecFault, however the bytes were split into reads; the splitter is then cleared.
  void Feed(const char* data, size_t size, std::vector<std::string>& messages);
  // Bytes received since the last 0 byte.
  size_t Pending() const { return pending_.size(); }
  void Clear();
  void SetMaxMessageBytes(size_t max_message_bytes) { max_message_bytes_ = max_message_bytes; }
  size_t MaxMessageBytes() const { return max_message_bytes_; }

 private:
  void Complete(std::string message, std::vector<std::string>& messages);

  size_t max_message_bytes_;
  std::string pending_;
};

}  // namespace legacy
