// The WebSocket transport's frame handler and envelope codec: in binary mode each WebSocket
// message holds one protocol frame (header byte, length, body), in text mode the envelope as
// JSON. Received messages are whole, so the frame's length field is not needed to cut them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "netwire/frame_handler.h"
#include "netwire/message_codec.h"
#include "netwire/typed_data.h"

namespace wire {

class ByteBuffer;
class ClientLog;
class WebSocketFrameHandler;
class WebSocketTransport;
class WireMessage;

class WebSocketMessageCodec : public IMessageCodec {
 public:
  WebSocketMessageCodec(WebSocketFrameHandler& handler, WebSocketTransport& transport)
      : handler_(handler), transport_(transport) {}

  void DecodeObject(const rt::Ref<TypedObject>& envelope) override;
  void DecodeBytes(ByteBuffer& body) override;
  // Replaces the message's content by its envelope and hands it to the frame handler.
  void EncodeAndSend(WireMessage& message) override;

  static rt::Ref<TypedObject> BuildEnvelope(const WireMessage& message);

 private:
  WebSocketFrameHandler& handler_;
  WebSocketTransport& transport_;
};

class WebSocketFrameHandler : public IFrameHandler {
 public:
  static constexpr std::array<int, 2> kLengthWidths = {2, 4};

  explicit WebSocketFrameHandler(WebSocketTransport& transport);

  // One received binary message: a whole frame.
  void HandleIncoming(ByteBuffer& data) override;
  // One received text message: the envelope as JSON.
  void HandleIncomingText(const std::string& text) override;
  void HandleOutgoing(WireMessage& message) override;
  IMessageCodec& Codec() override { return codec_; }
  // Messages are whole: nothing is carried from one connection to the next.
  void Reset() override {}

 private:
  void CheckSize(size_t size) const;
  void WriteFrame(ByteBuffer& body, bool compressed, bool big_sized);

  WebSocketTransport& transport_;
  ClientLog& log_;
  WebSocketMessageCodec codec_;
};

}  // namespace wire
