// The stream frame handler: turns outgoing messages into frames (header byte, length, body) for
// the outbound transfer thread, and cuts the received byte stream into frames with a five-state
// reader whose complete bodies go to the message codec.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "netwire/byte_buffer.h"
#include "netwire/faults.h"
#include "netwire/frame_handler.h"
#include "netwire/frame_header.h"
#include "netwire/message_codec.h"
#include "netwire/packet_cipher.h"
#include "netwire/state_machine.h"

namespace wire {

class ClientLog;
class IClientTransport;
class TransportClient;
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
  explicit SocketFrameHandler(IClientTransport& transport);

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
  FrameReadState State() const { return static_cast<FrameReadState>(states_.CurrentState()); }

 private:
  using Input = std::span<const uint8_t>;

  void InitStates();
  Input ReadHeader(Input input);
  Input ReadSize(Input input);
  Input ReadSizeFragment(Input input);
  Input ReadData(Input input);
  Input SkipInvalid(Input input);
  int DecodeLength(const uint8_t* bytes);
  void Transition(FrameReadTransition transition) { states_.ApplyTransition(transition); }

  IClientTransport& transport_;
  TransportClient* tcp_;
  ClientLog& log_;
  std::optional<PartialPacket> packet_;
  MessageCodec codec_;
  PacketCipher cipher_;
  int skip_count_ = 0;
  // The length field's bytes while it arrives split across chunks.
  std::array<uint8_t, 4> length_bytes_{};
  int length_held_ = 0;
  StateMachine states_;
};

}  // namespace wire
