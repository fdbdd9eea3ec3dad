// Stream frame writer and five-state frame reader.
#include "netwire/socket_frame_handler.h"

#include <algorithm>
#include <limits>

#include "netwire/client_log.h"
#include "netwire/client_transport.h"
#include "netwire/socket_channel.h"
#include "netwire/typed_data.h"
#include "netwire/wire_message.h"

namespace wire {

namespace {

// Turns outgoing messages into frames of one header byte, a 2- or 4-byte big-endian length and a
// body, and cuts the received byte stream back into such frames. WriteMessage encodes and picks
// the header, then queues WriteRaw, which transforms the body and builds the frame. Received
// chunks enter through OnData, which runs one reader step per state until the chunk is used up;
// each step returns the unread remainder. An unfinished frame lives on between chunks in state_,
// packet_, length_held_ and skip_count_.
constexpr int kShortLengthLimit = 65535;

}  // namespace

std::optional<FrameReadState> NextFrameReadState(FrameReadState state,
                                                 FrameReadTransition transition) {
  using S = FrameReadState;
  using T = FrameReadTransition;
  switch (state) {
    case S::kExpectHeader:
      if (transition == T::kHeaderRead) return S::kExpectLength;
      break;
    case S::kExpectLength:
      if (transition == T::kLengthRead) return S::kExpectBody;
      if (transition == T::kLengthSplit) return S::kExpectLengthRest;
      break;
    case S::kExpectLengthRest:
      if (transition == T::kLengthCompleted) return S::kExpectBody;
      break;
    case S::kExpectBody:
      if (transition == T::kBodyCompleted) return S::kExpectHeader;
      // A failed body cannot go straight to kExpectHeader: its unread bytes would be taken for a
      // header.
      if (transition == T::kBodyFailed) return S::kSkipBody;
      break;
    case S::kSkipBody:
      if (transition == T::kSkipDone) return S::kExpectHeader;
      break;
  }
  return std::nullopt;
}

SocketFrameHandler::SocketFrameHandler(IClientTransport& transport, IFrameTransport& frames)
    : transport_(transport),
      frames_(frames),
      log_(transport.Log()),
      codec_(*this, transport),
      cipher_([&frames] { return frames.KeyHolder(); }) {}

void SocketFrameHandler::Transition(FrameReadTransition transition) {
  if (auto next = NextFrameReadState(State(), transition)) {
    state_.store(*next, std::memory_order_relaxed);
  }
}

void SocketFrameHandler::Reset() {
  // All four fields go back together, so the next byte is read as a header and no count left from
  // the old stream is applied to it.
  state_.store(FrameReadState::kExpectHeader, std::memory_order_relaxed);
  packet_.reset();
  skip_count_ = 0;
  length_held_ = 0;
}

ByteBuffer SocketFrameHandler::SubArray(const ByteBuffer& buffer, size_t offset, size_t count) {
  const auto& bytes = buffer.Bytes();
  // Copies the range; the caller keeps offset + count within the buffer's length.
  return ByteBuffer(std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + count));
}

void SocketFrameHandler::WriteMessage(WireMessage& message) {
  rt::Ref<ByteBuffer> body = message.Content()->ToBinary();
  int64_t n = body->Length();
  // The limit applies to the encoded size, before compression and encryption.
  if (n > transport_.MaxMessageSize()) {
    throw CodecFault("message of {} bytes is longer than the maximum of {} bytes", n,
                     transport_.MaxMessageSize());
  }
  FrameHeader header(frames_.KeyHolder() != nullptr, n > transport_.CompressionThreshold(),
                     frames_.UseTunnel(), n > kShortLengthLimit);
  if (transport_.Facade() == nullptr || transport_.Facade()->DiagnosticsEnabled()) {
    log_.Info({"frame out:", message.Content()->ToHexDumpText()});
  }
  // Taken when the frame is queued, so one that waits across a reconnect still carries the old
  // number, and StreamSocketLayer::Write drops it.
  auto channel = transport_.SocketChannel();
  uint64_t generation = channel ? channel->Generation() : 0;
  frames_.EnqueueOut(
      [this, header, body = std::move(body), generation] { WriteRaw(header, *body, generation); });
}

void SocketFrameHandler::WriteRaw(FrameHeader header, ByteBuffer& body, uint64_t generation) {
  // Compression comes first because enciphered bytes hardly compress; ReadData undoes the two in
  // the reverse order.
  if (header.IsCompressed()) body.Compress();
  if (header.IsEncrypted()) cipher_.Encrypt(body);
  // The length field must hold the body as sent, which compression or encryption may enlarge.
  size_t n = body.Length();
  // DecodeLength reads a 4-byte length as signed, so a larger value would arrive as a negative
  // one.
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw CodecFault("frame body of {} bytes cannot be framed", n);
  }
  // The flag is only ever raised here. A 70000-byte message that compresses to 20000 keeps its
  // 4-byte length, 00 00 4E 20, which the reader accepts as well.
  if (n > static_cast<size_t>(kShortLengthLimit)) header.SetBigSized(true);
  std::vector<uint8_t> frame;
  frame.reserve(n + 5);
  frame.push_back(header.ToByte());
  if (header.IsBigSized()) {
    // Highest byte first: 70000 is sent as 00 01 11 70.
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(n >> shift));
  } else {
    // 300 is sent as 01 2C.
    frame.push_back(static_cast<uint8_t>(n >> 8));
    frame.push_back(static_cast<uint8_t>(n));
  }
  frame.insert(frame.end(), body.Bytes().begin(), body.Bytes().end());
  frames_.WriteFrame(std::move(frame), generation);
}

void SocketFrameHandler::OnData(ByteBuffer& input) {
  if (input.Length() == 0) throw ClientFault("received an empty chunk");
  // Only the size: the raw bytes would show secrets (the session token of the handshake answer)
  // that the controllers' dumps of the decoded messages mask.
  if (transport_.Facade() != nullptr && transport_.Facade()->DiagnosticsEnabled()) {
    log_.Info({"frame data in:", std::to_string(input.Length()), "bytes"});
  }
  input.SetPosition(0);
  Input rest(input.Bytes().data(), input.Length());
  // A chunk may hold part of a frame or several frames. The loop ends because each step either
  // consumes bytes or changes the state.
  while (!rest.empty()) {
    switch (State()) {
      case FrameReadState::kExpectHeader:
        rest = ReadHeader(rest);
        break;
      case FrameReadState::kExpectLength:
        rest = ReadSize(rest);
        break;
      case FrameReadState::kExpectLengthRest:
        rest = ReadSizeFragment(rest);
        break;
      case FrameReadState::kExpectBody:
        rest = ReadData(rest);
        break;
      case FrameReadState::kSkipBody:
        rest = SkipInvalid(rest);
        break;
    }
  }
}

SocketFrameHandler::Input SocketFrameHandler::ReadHeader(Input input) {
  // Replaces the previous frame's packet, so the body buffer starts empty. input[0] exists because
  // OnData calls the steps only with bytes left.
  packet_.emplace(FrameHeader::FromByte(input[0]));
  length_held_ = 0;
  log_.Debug({"frame header read"});
  Transition(FrameReadTransition::kHeaderRead);
  return input.subspan(1);
}

int SocketFrameHandler::DecodeLength(const uint8_t* bytes) {
  int width = packet_->header.LengthWidth();
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  // Only the 4-byte form can turn negative: FF FF FF FF becomes -1, while two bytes reach at most
  // 65535.
  int length = width == 4 ? static_cast<int32_t>(value) : static_cast<int>(value);
  int cap = frames_.FrameLengthCap();
  if (length < 0 || length > cap) {
    int bad = length;
    // The reader is put back to its start before the throw, which leaves OnData and abandons the
    // rest of the chunk.
    Reset();
    throw FrameLengthFault("received frame length {} is outside 0..{}", bad, cap);
  }
  return length;
}

SocketFrameHandler::Input SocketFrameHandler::ReadSize(Input input) {
  size_t width = static_cast<size_t>(packet_->header.LengthWidth());
  if (input.size() >= width) {
    packet_->header.SetExpectedLength(DecodeLength(input.data()));
    Transition(FrameReadTransition::kLengthRead);
    return input.subspan(width);
  }
  // The chunk ends inside the length field, so its bytes are kept for ReadSizeFragment; the
  // caller's buffer is not relied on after OnData returns.
  std::copy(input.begin(), input.end(), length_bytes_.begin());
  length_held_ = static_cast<int>(input.size());
  Transition(FrameReadTransition::kLengthSplit);
  return {};
}

SocketFrameHandler::Input SocketFrameHandler::ReadSizeFragment(Input input) {
  // With a width of 4 and 1 byte held, 3 are needed. A chunk of 2 raises the held count to 3 and
  // the state stays; the next chunk supplies the last byte.
  size_t need = static_cast<size_t>(packet_->header.LengthWidth() - length_held_);
  if (input.size() < need) {
    std::copy(input.begin(), input.end(), length_bytes_.begin() + length_held_);
    length_held_ += static_cast<int>(input.size());
    return {};
  }
  std::copy(input.begin(), input.begin() + need, length_bytes_.begin() + length_held_);
  length_held_ = 0;
  packet_->header.SetExpectedLength(DecodeLength(length_bytes_.data()));
  Transition(FrameReadTransition::kLengthCompleted);
  return input.subspan(need);
}

SocketFrameHandler::Input SocketFrameHandler::ReadData(Input input) {
  // Counts what earlier chunks have already put into the buffer. A body that is still short stays
  // in kExpectBody without a transition.
  int missing = packet_->header.ExpectedLength() - static_cast<int>(packet_->buffer.Length());
  try {
    if (input.size() < static_cast<size_t>(missing)) {
      packet_->buffer.WriteBytes(input);
      return {};
    }
    packet_->buffer.WriteBytes(input.first(static_cast<size_t>(missing)));
    ByteBuffer body = std::move(packet_->buffer);
    if (packet_->header.IsEncrypted()) cipher_.Decrypt(body);
    if (packet_->header.IsCompressed()) body.Uncompress(frames_.FrameLengthCap());
    log_.Debug({"frame body complete:", std::to_string(body.Length()), "bytes"});
    // Decoding comes before the transition: if it throws, the state is still kExpectBody, the only
    // one that takes kBodyFailed.
    codec_.DecodeBytes(body);
    Transition(FrameReadTransition::kBodyCompleted);
  } catch (const std::exception& fault) {
    // The rest of this frame's body in the chunk is skipped; the next frame reads normally.
    log_.Error({"frame dropped:", fault.what()});
    // The input is handed back unconsumed, so the count is what was missing at the start of this
    // call. If 60 of 100 bytes were buffered and decoding fails once the other 40 arrive, those 40
    // are skipped and the next header follows.
    skip_count_ = missing;
    Transition(FrameReadTransition::kBodyFailed);
    return input;
  }
  return input.subspan(static_cast<size_t>(missing));
}

SocketFrameHandler::Input SocketFrameHandler::SkipInvalid(Input input) {
  // Reached on the pass after the last byte was dropped, or at once when the failed body had
  // nothing missing.
  if (skip_count_ == 0) {
    Transition(FrameReadTransition::kSkipDone);
    return input;
  }
  // The skipped body may run past this chunk; the remaining count carries over to the next one.
  size_t dropped = std::min(input.size(), static_cast<size_t>(skip_count_));
  skip_count_ -= static_cast<int>(dropped);
  log_.Debug({"frame bytes skipped:", std::to_string(dropped)});
  return input.subspan(dropped);
}

}  // namespace wire
