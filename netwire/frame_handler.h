// The interface between a transport and the frame handler that frames its messages and cuts
// its received bytes into frames.
#pragma once

#include <string>

namespace wire {

class ByteBuffer;
class IMessageCodec;
class WireMessage;

class IFrameHandler {
 public:
  virtual ~IFrameHandler() = default;
  virtual void HandleIncoming(ByteBuffer& data) = 0;
  virtual void HandleIncomingText(const std::string& text) = 0;
  virtual void HandleOutgoing(WireMessage& message) = 0;
  virtual IMessageCodec& Codec() = 0;
  // A new connection starts: no partial frame of an earlier one carries over.
  virtual void Reset() = 0;
};

}  // namespace wire
