// The stream frame handler: turns outgoing messages into frames (header byte, length, body) for
// the outbound transfer thread, and cuts the received byte stream into frames with a five-state
// reader whose complete bodies go to the message codec.
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "netwire/byte_buffer.h"
#include "netwire/faults.h"
#include "netwire/frame_handler.h"
#include "netwire/frame_header.h"
#include "netwire/frame_transport.h"
#include "netwire/message_codec.h"
#include "netwire/packet_cipher.h"

namespace wire {

class ClientLog;
class IClientTransport;
class WireMessage;

// A received length field that is negative or above the reader's cap. The stream cannot be
// resynchronised after it, so the transport closes the connection.
class FrameLengthFault : public ClientFault {
 public:
  using ClientFault::ClientFault;
};

enum class FrameReadState {
  kExpectHeader = 0,
  kExpectLength = 1,
  kExpectLengthRest = 2,
  kExpectBody = 3,
  kSkipBody = 4
};
enum class FrameReadTransition {
  kHeaderRead = 0,
  kLengthRead = 1,
  kLengthSplit = 2,
  kLengthCompleted = 3,
  kBodyCompleted = 4,
  kBodyFailed = 5,
  kSkipDone = 6
};

// The reader's state table: the state a transition leads to, none where the state does not take
// it.
std::optional<FrameReadState> NextFrameReadState(FrameReadState state,
                                                 FrameReadTransition transition);

// The frame being assembled.
struct PartialPacket {
  explicit PartialPacket(const FrameHeader& frame_header) : header(frame_header) {
    if (header.IsCompressed()) buffer.SetCompressed(true);
  }
  FrameHeader header;
  ByteBuffer buffer;
};

class SocketFrameHandler : public IFrameHandler {
 public:
  SocketFrameHandler(IClientTransport& transport, IFrameTransport& frames);
  // A transport that is both, as the TCP transport is.
  template <typename T>
  requires std::derived_from<T, IClientTransport> && std::derived_from<T, IFrameTransport>
  explicit SocketFrameHandler(T& transport) : SocketFrameHandler(transport, transport) {}

  void HandleIncoming(ByteBuffer& data) override { OnData(data); }
  void HandleIncomingText(const std::string&) override {}
  void HandleOutgoing(WireMessage& message) override { WriteMessage(message); }
  IMessageCodec& Codec() override { return codec_; }
  void Reset() override;

  // Sender's thread: encodes, checks the size, decides the header and queues the frame.
  void WriteMessage(WireMessage& message);
  // Outbound thread: compresses, enciphers, writes the frame to the socket or the tunnel.
  void WriteRaw(FrameHeader header, ByteBuffer& body, uint64_t generation);
  // Inbound thread: every received chunk.
  void OnData(ByteBuffer& input);

  static ByteBuffer SubArray(const ByteBuffer& buffer, size_t offset, size_t count);
  FrameReadState State() const { return state_.load(std::memory_order_relaxed); }

 private:
  using Input = std::span<const uint8_t>;

  Input ReadHeader(Input input);
  Input ReadSize(Input input);
  Input ReadSizeFragment(Input input);
  Input ReadData(Input input);
  Input SkipInvalid(Input input);
  int DecodeLength(const uint8_t* bytes);
  // A transition the current state does not take leaves it as it is.
  void Transition(FrameReadTransition transition);

  IClientTransport& transport_;
  IFrameTransport& frames_;
  ClientLog& log_;
  std::optional<PartialPacket> packet_;
  MessageCodec codec_;
  PacketCipher cipher_;
  int skip_count_ = 0;
  // The length field's bytes while it arrives split across chunks.
  std::array<uint8_t, 4> length_bytes_{};
  int length_held_ = 0;
  // Written on the reading thread; atomic so that others may look at it.
  std::atomic<FrameReadState> state_{FrameReadState::kExpectHeader};
};

}  // namespace wire
