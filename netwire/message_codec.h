// The message envelope: builds the typed object that carries controller id, action id and
// parameters of an outgoing message, and decodes a received envelope and routes the message to
// the response controller its controller id names.
#pragma once

#include <array>
#include <memory>
#include <string>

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
  static const std::array<std::string, 5> kEnvelopeKeys;
  static const std::string& ControllerKey() { return kEnvelopeKeys[0]; }
  static const std::string& ActionKey() { return kEnvelopeKeys[1]; }
  static const std::string& ParametersKey() { return kEnvelopeKeys[2]; }
  static const std::string& UserKey() { return kEnvelopeKeys[3]; }
  static const std::string& PacketKey() { return kEnvelopeKeys[4]; }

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
