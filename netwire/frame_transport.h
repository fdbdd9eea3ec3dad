// What the stream frame handler needs of its transport beyond the client-transport surface: the
// session key that seals frames, the cap on a received length, and the way out for a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace wire {

class SessionKeyHolder;

class IFrameTransport {
 public:
  virtual ~IFrameTransport() = default;
  // None sends every frame in the clear.
  virtual std::shared_ptr<const SessionKeyHolder> KeyHolder() const = 0;
  virtual bool UseTunnel() const = 0;
  // The largest received frame length accepted.
  virtual int FrameLengthCap() const = 0;
  // Runs the item on the transport's outbound thread.
  virtual void EnqueueOut(std::function<void()> item) = 0;
  // Outbound thread: a finished frame to the tunnel in tunnel mode, else to the socket channel
  // when it is still in that generation and connected.
  virtual void WriteFrame(std::vector<uint8_t> frame, uint64_t generation) = 0;
};

}  // namespace wire
