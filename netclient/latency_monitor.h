// The average round-trip time the server reports through its latency notices. This client
// installs none unless its user sets one.
#pragma once

#include <cstdint>

namespace client {

class ILatencyMonitor {
 public:
  virtual ~ILatencyMonitor() = default;
  virtual void Stop() = 0;
  virtual void Release() = 0;
  virtual bool IsRunning() const = 0;
  virtual int32_t AverageLatency() = 0;
};

}  // namespace client
