// Message envelope encoding, decoding and routing.
#include "netwire/message_codec.h"

#include <limits>
#include <stdexcept>

#include "netwire/byte_buffer.h"
#include "netwire/client_log.h"
#include "netwire/client_transport.h"
#include "netwire/faults.h"
#include "netwire/socket_frame_handler.h"
#include "netwire/typed_data.h"
#include "netwire/wire_message.h"

namespace wire {

// Turns messages into envelopes and envelopes back into messages. On the way out, EncodeAndSend
// picks the TCP or UDP envelope, puts it in place of the message's content and passes the message
// to the frame handler. On the way in, both decode entries end in Decode, which rebuilds the
// message and calls the controller the transport finds for its id. Ids that do not fit their field
// throw before anything is sent.
void MessageCodec::DecodeObject(const rt::Ref<TypedObject>& envelope) { Decode(*envelope); }

void MessageCodec::DecodeBytes(ByteBuffer& body) { Decode(*TypedObject::NewFromBinary(body)); }

void MessageCodec::EncodeAndSend(WireMessage& message) {
  // The dump must come before SetContent to show the bare parameters and not the envelope. Both
  // checks spare the cost of building it when the line would be dropped.
  if (transport_.DebugEnabled() && transport_.Log().Keeps(ClientLogLevel::Debug)) {
    transport_.Log().Debug({"message out:", message.Content()->ToHexDumpText()});
  }
  // From here on the content is the envelope, so sending the same message object again would wrap
  // it a second time.
  message.SetContent(message.IsUdp() ? EncodeUdp(message) : EncodeTcp(message));
  handler_.HandleOutgoing(message);
}

namespace {

uint8_t ControllerByte(int controller) {
  // Without the check the cast would wrap, and controller 256 would be sent as 0.
  if (controller < 0 || controller > 255) {
    throw OverflowFault("target controller {} does not fit a byte", controller);
  }
  return static_cast<uint8_t>(controller);
}

}  // namespace

rt::Ref<TypedObject> MessageCodec::EncodeTcp(const WireMessage& message) {
  auto envelope = TypedObject::NewInstance();
  envelope->PutByte(ControllerKey(), ControllerByte(message.TargetController()));
  // A plain cast would turn action id 40000 into -25536.
  if (message.Id() < std::numeric_limits<int16_t>::min() ||
      message.Id() > std::numeric_limits<int16_t>::max()) {
    throw OverflowFault("action id {} does not fit a short", message.Id());
  }
  envelope->PutShort(ActionKey(), static_cast<int16_t>(message.Id()));
  envelope->PutTypedObject(ParametersKey(), message.Content());
  return envelope;
}

rt::Ref<TypedObject> MessageCodec::EncodeUdp(const WireMessage& message) {
  auto envelope = TypedObject::NewInstance();
  envelope->PutByte(ControllerKey(), ControllerByte(message.TargetController()));
  IClientFacade* facade = transport_.Facade();
  std::optional<int> user = facade ? facade->OwnUserId() : std::nullopt;
  // -1 stands for no user, either without a facade or before it has an own user id. This envelope
  // carries user and packet ids where the TCP one has the action id.
  envelope->PutInt(UserKey(), user.value_or(-1));
  envelope->PutLong(PacketKey(), transport_.NextUdpPacketId());
  envelope->PutTypedObject(ParametersKey(), message.Content());
  return envelope;
}

void MessageCodec::Decode(const TypedObject& envelope) {
  WireMessage message;
  if (envelope.IsNull(ControllerKey())) throw CodecFault("envelope without a controller id");
  if (envelope.IsNull(ActionKey())) throw CodecFault("envelope without an action id");
  message.SetId(envelope.GetShort(ActionKey()));
  message.SetContent(envelope.GetTypedObject(ParametersKey()));
  // The packet id key alone tells a UDP envelope from a TCP one.
  message.SetUdp(envelope.ContainsKey(PacketKey()));
  if (message.IsUdp()) message.SetPacketId(envelope.GetLong(PacketKey()));
  int id = envelope.GetByte(ControllerKey());
  message.SetTargetController(id);
  IResponseController* controller = transport_.ControllerById(id);
  if (controller == nullptr) throw ClientFault("no response controller with id {}", id);
  controller->Handle(message);
}

}  // namespace wire
