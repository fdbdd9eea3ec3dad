// The key and initialisation vector of the packet cipher for one session. The server hands them
// over; the client never makes one up.
#pragma once

#include <cstdint>
#include <vector>

namespace wire {

class SessionKeyHolder {
 public:
  SessionKeyHolder(std::vector<uint8_t> key, std::vector<uint8_t> iv)
      : key_(std::move(key)), iv_(std::move(iv)) {}
  const std::vector<uint8_t>& Key() const { return key_; }
  const std::vector<uint8_t>& Iv() const { return iv_; }

 private:
  std::vector<uint8_t> key_;
  std::vector<uint8_t> iv_;
};

}  // namespace wire
