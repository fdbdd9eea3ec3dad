// memchr finds each 0 byte; the bytes between go out in one copy.
#include "legacynet/message_splitter.h"

#include <cstring>

#include "netwire/faults.h"

namespace legacy {

// Walks the bytes from one 0 byte to the next and joins them to the unfinished tail in pending_,
// so a message may span calls. With "ab" pending, the bytes "c", 0, "d" yield "abc" and leave "d"
// pending. Messages completed before an overlong one stay in the caller's vector.
void LegacyMessageSplitter::Feed(const char* data, size_t size,
                                 std::vector<std::string>& messages) {
  const char* end = data + size;
  while (data < end) {
    const auto* zero = static_cast<const char*>(std::memchr(data, 0, end - data));
    const char* stop = zero ? zero : end;
    // Tested before the append, so no append takes pending_ past the cap; a length equal to the
    // cap still passes.
    if (pending_.size() + static_cast<size_t>(stop - data) > max_message_bytes_) {
      Clear();
      throw wire::CodecFault("A message is longer than {} bytes.", max_message_bytes_);
    }
    pending_.append(data, stop);
    if (!zero) return;
    Complete(std::move(pending_), messages);
    pending_.clear();
    data = zero + 1;
  }
}

void LegacyMessageSplitter::Complete(std::string message, std::vector<std::string>& messages) {
  if (!message.empty()) messages.push_back(std::move(message));
}

void LegacyMessageSplitter::Clear() {
  pending_.clear();
  // clear() alone may keep the capacity; this asks for the memory back.
  pending_.shrink_to_fit();
}

}  // namespace legacy
