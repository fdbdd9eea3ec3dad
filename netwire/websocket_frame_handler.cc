// WebSocket frames and JSON texts of the binary protocol's envelope, both ways.
#include "netwire/websocket_frame_handler.h"

#include <limits>

#include "netwire/byte_buffer.h"
#include "netwire/client_log.h"
#include "netwire/faults.h"
#include "netwire/frame_header.h"
#include "netwire/websocket_channel.h"
#include "netwire/websocket_transport.h"
#include "netwire/wire_message.h"

namespace wire {

namespace {

// Turns messages into WebSocket frames or JSON texts and received ones back into messages.
// Outgoing, the codec wraps a message in an envelope of controller id, action id and parameters,
// and the frame handler serialises it, checks its size and writes it to the transport's channel.
// Incoming, the frame handler strips the header and length field, inflates the body if flagged,
// and the codec parses the envelope and calls the controller it names. Faults are thrown to the
// caller, and no state is kept between messages.
constexpr size_t kShortLengthLimit = 65535;

}  // namespace

// Both ids are range-checked before the narrowing casts, which would otherwise wrap silently:
// controller 256 would become 0, and action 40000 would become -25536.
rt::Ref<TypedObject> WebSocketMessageCodec::BuildEnvelope(const WireMessage& message) {
  int controller = message.TargetController();
  if (controller < 0 || controller > 255) {
    throw OverflowFault("target controller {} does not fit a byte", controller);
  }
  if (message.Id() < std::numeric_limits<int16_t>::min() ||
      message.Id() > std::numeric_limits<int16_t>::max()) {
    throw OverflowFault("action id {} does not fit a short", message.Id());
  }
  auto envelope = TypedObject::NewInstance();
  envelope->PutByte(MessageCodec::ControllerKey(), static_cast<uint8_t>(controller));
  envelope->PutShort(MessageCodec::ActionKey(), static_cast<int16_t>(message.Id()));
  envelope->PutTypedObject(MessageCodec::ParametersKey(), message.Content());
  return envelope;
}

void WebSocketMessageCodec::EncodeAndSend(WireMessage& message) {
  // The message is changed in place and keeps the envelope as its content afterwards, even if
  // sending throws. Encoding it again would put that envelope inside a second one, so build a
  // fresh message for each send.
  message.SetContent(BuildEnvelope(message));
  handler_.HandleOutgoing(message);
}

void WebSocketMessageCodec::DecodeBytes(ByteBuffer& body) {
  DecodeObject(TypedObject::NewFromBinary(body));
}

void WebSocketMessageCodec::DecodeObject(const rt::Ref<TypedObject>& envelope) {
  if (!envelope) throw CodecFault("no envelope");
  if (envelope->IsNull(MessageCodec::ControllerKey())) {
    throw CodecFault("envelope without a controller id");
  }
  if (envelope->IsNull(MessageCodec::ActionKey())) {
    throw CodecFault("envelope without an action id");
  }
  // The message lives on this stack frame and the controller runs before the function returns, so
  // a controller must not keep a reference to it.
  WireMessage message;
  message.SetId(envelope->GetShort(MessageCodec::ActionKey()));
  message.SetContent(envelope->GetTypedObject(MessageCodec::ParametersKey()));
  int id = envelope->GetByte(MessageCodec::ControllerKey());
  message.SetTargetController(id);
  IResponseController* controller = transport_.ControllerById(id);
  if (controller == nullptr) throw ClientFault("no response controller with id {}", id);
  controller->Handle(message);
}

// The codec receives a reference to a handler still under construction, which works because its
// constructor only stores it. That reference also ties the codec to this object's address.
WebSocketFrameHandler::WebSocketFrameHandler(WebSocketTransport& transport)
    : transport_(transport), log_(transport.Log()), codec_(*this, transport) {}

void WebSocketFrameHandler::CheckSize(size_t size) const {
  // A negative maximum counts as 0, since casting it to size_t directly would give a huge limit.
  // The bound is inclusive: with a maximum of 10000, 10000 bytes pass and 10001 throw.
  if (size > static_cast<size_t>(std::max(transport_.MaxMessageSize(), 0))) {
    throw CodecFault("message of {} bytes is longer than the maximum of {} bytes", size,
                     transport_.MaxMessageSize());
  }
}

void WebSocketFrameHandler::HandleOutgoing(WireMessage& message) {
  const rt::Ref<TypedObject>& content = message.Content();
  if (!content) throw ArgumentNullFault("the message has no content");
  if (transport_.UsesBinaryFrames()) {
    rt::Ref<ByteBuffer> body = content->ToBinary();
    size_t size = body->Length();
    // The limit applies to the serialised size before compression, so compressing cannot bring an
    // oversized message under it.
    CheckSize(size);
    bool compressed = static_cast<int64_t>(size) > transport_.CompressionThreshold();
    if (transport_.DebugEnabled()) log_.Info({"WebSocket frame out:", content->ToHexDumpText()});
    // The field width is first chosen from the uncompressed size: 65535 bytes still fit the short
    // field, 65536 ask for the long one. A 70000-byte body keeps the long field even if it
    // compresses to 900 bytes.
    WriteFrame(*body, compressed, size > kShortLengthLimit);
    return;
  }
  std::string json = content->ToJson();
  CheckSize(json.size());
  if (transport_.DebugEnabled()) {
    log_.Info({"WebSocket text out:", std::to_string(json.size()), "bytes:", json});
  }
  std::shared_ptr<WebSocketChannel> channel = transport_.Channel();
  if (!channel) throw ClientFault("the transport has no socket channel");
  channel->WriteText(json);
}

void WebSocketFrameHandler::WriteFrame(ByteBuffer& body, bool compressed, bool big_sized) {
  if (compressed) body.Compress();
  size_t n = body.Length();
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw CodecFault("frame body of {} bytes cannot be framed", n);
  }
  // Compression may enlarge a body past the short length field: the long one holds it.
  if (n > kShortLengthLimit) big_sized = true;
  FrameHeader header(false, compressed, false, big_sized);
  std::vector<uint8_t> frame;
  // Room for the header byte and the widest length field, four bytes.
  frame.reserve(n + 5);
  frame.push_back(header.ToByte());
  // Writes the length most significant byte first. With a two-byte field, n = 300 gives 1 at shift
  // 8 and 44 at shift 0.
  for (int shift = (header.LengthWidth() - 1) * 8; shift >= 0; shift -= 8) {
    frame.push_back(static_cast<uint8_t>(n >> shift));
  }
  frame.insert(frame.end(), body.Bytes().begin(), body.Bytes().end());
  std::shared_ptr<WebSocketChannel> channel = transport_.Channel();
  if (!channel) throw ClientFault("the transport has no socket channel");
  channel->Write(frame);
}

void WebSocketFrameHandler::HandleIncoming(ByteBuffer& data) {
  log_.Debug({"WebSocket frame in:", std::to_string(data.Length()), "bytes"});
  const std::vector<uint8_t>& bytes = data.Bytes();
  // A negative position is treated as the end of the buffer, so it is reported as an empty message
  // instead of becoming a huge index.
  size_t at = data.Position() < 0 ? bytes.size() : static_cast<size_t>(data.Position());
  if (at >= bytes.size()) throw ClientFault("received an empty WebSocket message");
  FrameHeader header = FrameHeader::FromByte(bytes[at]);
  size_t width = static_cast<size_t>(header.LengthWidth());
  // Counts the length field and the body but not the header byte. A 3-byte message read from
  // position 0 has rest = 2, too short for a four-byte field.
  size_t rest = bytes.size() - at - 1;
  log_.Debug({"WebSocket frame body and length field:", std::to_string(rest), "bytes,",
              header.IsBigSized() ? "long" : "short", "length"});
  // The message itself is the frame's extent: the length field is skipped, not believed.
  if (rest < width) {
    throw ClientFault("WebSocket frame of {} bytes ends inside its length field", rest + 1);
  }
  ByteBuffer body(
      std::vector<uint8_t>(bytes.begin() + static_cast<long>(at + 1 + width), bytes.end()));
  if (header.IsCompressed()) {
    body.SetCompressed(true);
    // The cap is passed along because a small compressed frame can inflate to far more than the
    // size that arrived.
    body.Uncompress(static_cast<size_t>(transport_.FrameLengthCap()));
  }
  codec_.DecodeBytes(body);
}

void WebSocketFrameHandler::HandleIncomingText(const std::string& text) {
  if (text.empty()) throw ClientFault("received an empty WebSocket text message");
  // Only the size: the text holds what the decoded messages' dumps mask (the session token).
  if (transport_.DebugEnabled()) {
    log_.Info({"WebSocket text in:", std::to_string(text.size()), "bytes"});
  }
  codec_.DecodeObject(TypedObject::NewFromJson(text));
}

}  // namespace wire
