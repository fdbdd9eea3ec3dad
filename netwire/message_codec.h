// The message envelope: builds the typed object that carries controller id, action id and
// parameters of an outgoing message, and decodes a received envelope and routes the message to
// the response controller its controller id names.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "netwire/typed_data.h"

namespace wire {

class ByteBuffer;
class ClientLog;
class IClientTransport;
class IFrameHandler;
class WireMessage;

class IMessageCodec {
 public:
  virtual ~IMessageCodec() = default;
  virtual void DecodeObject(const rt::Ref<TypedObject>& envelope) = 0;
  // A complete frame body.
  virtual void DecodeBytes(ByteBuffer& body) = 0;
  virtual void EncodeAndSend(WireMessage& message) = 0;
};

class MessageCodec : public IMessageCodec {
 public:
  // Controller id, action id, parameters, user id, packet id.
  static constexpr std::array<std::string_view, 5> kEnvelopeKeys = {"c", "a", "p", "u", "r"};
  static constexpr std::string_view ControllerKey() { return kEnvelopeKeys[0]; }
  static constexpr std::string_view ActionKey() { return kEnvelopeKeys[1]; }
  static constexpr std::string_view ParametersKey() { return kEnvelopeKeys[2]; }
  static constexpr std::string_view UserKey() { return kEnvelopeKeys[3]; }
  static constexpr std::string_view PacketKey() { return kEnvelopeKeys[4]; }

  MessageCodec(IFrameHandler& handler, IClientTransport& transport)
      : handler_(handler), transport_(transport) {}

  void DecodeObject(const rt::Ref<TypedObject>& envelope) override;
  void DecodeBytes(ByteBuffer& body) override;
  // Replaces the message's content by its envelope, then frames and queues it.
  void EncodeAndSend(WireMessage& message) override;

  // Rebuilds one message and hands it to its controller on this thread.
  void Decode(const TypedObject& envelope);
  rt::Ref<TypedObject> EncodeTcp(const WireMessage& message);
  rt::Ref<TypedObject> EncodeUdp(const WireMessage& message);

 private:
  IFrameHandler& handler_;
  IClientTransport& transport_;
};

}  // namespace wire
