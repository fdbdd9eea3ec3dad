// The frame reader fed by hand: splits at every byte, several frames per chunk, corrupt and
// oversized frames, compressed and enciphered bodies, and the envelope's routing faults.
#include "netwire/socket_frame_handler.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "netwire/packet_cipher.h"
#include "netwire/tests/transport_test_support.h"
#include "netwire/transport_client.h"

namespace wire {
namespace {

using namespace std::chrono_literals;

using testing::Envelope;
using testing::EnvelopeBytes;
using testing::FramePeer;
using testing::MessageRecord;
using testing::TextContent;

// Feeds hand-built frames to a SocketFrameHandler and checks which messages reach the controllers.
// The handler belongs to a TransportClient whose controllers write into record_, so a test feeds
// bytes through OnData and then reads the record, with no socket involved. Reader state carries
// over from one Feed to the next, which is what the split tests rely on. The last test skips the
// framing and calls the handler's codec directly with envelopes.
class SocketFrameHandlerTest : public ::testing::Test {
 protected:
  SocketFrameHandlerTest() {
    auto handler = std::make_unique<SocketFrameHandler>(transport_);
    // The plain pointer is taken before the move, which leaves the unique_ptr empty. The transport
    // owns the handler from then on.
    handler_ = handler.get();
    transport_.SetFrameHandler(std::move(handler));
    transport_.Init(testing::RecordingControllers(record_));
  }

  void Feed(const std::vector<uint8_t>& bytes) {
    ByteBuffer chunk(bytes);
    handler_->OnData(chunk);
  }
  // Feeds the half-open range from `from` up to but not including `to`, so two calls that share a
  // split point cover a frame exactly once.
  void Feed(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    Feed(std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + to));
  }
  std::string TextOf(size_t index) {
    return record_->Messages().at(index).content->GetUtfString("t").value();
  }

  // Declared before transport_, which takes its address: members are built in this order and
  // destroyed in reverse, so the facade outlives the client.
  testing::TestFacade facade_;
  TransportClient transport_{&facade_};
  SocketFrameHandler* handler_;
  std::shared_ptr<MessageRecord> record_ = std::make_shared<MessageRecord>();
};

struct FrameCase {
  const char* name;
  std::vector<uint8_t> frame;
  // Length of the text inside the message, not of the frame; it shows that the body came through
  // whole, also after inflation.
  size_t text_size;
  size_t stride;  // every byte offset is a split point in the first and last 8 bytes; between,
                  // every stride-th (1: all of them)
};

std::vector<FrameCase> FrameSet() {
  return {
      {"small", FramePeer::Frame(EnvelopeBytes(1, 13, TextContent(20))), 20, 1},
      {"two-byte length above 32767",
       FramePeer::Frame(EnvelopeBytes(1, 13, TextContent(32760, 'y'))), 32760, 61},
      {"big-sized header on a small body",
       FramePeer::Frame(EnvelopeBytes(1, 13, TextContent(40)), false, true), 40, 1},
      {"big-sized", FramePeer::Frame(EnvelopeBytes(1, 13, TextContent(70000, 'z')), false, true),
       70000, 997},
      {"compressed", FramePeer::Frame(EnvelopeBytes(1, 13, TextContent(3000, 'c')), true), 3000, 1},
  };
}

TEST_F(SocketFrameHandlerTest, EveryFrameSplitAtAnyByteGivesTheSameMessage) {
  // Kept outside the loops because the record is cleared after every split; the fields of the
  // final message are checked at the end.
  testing::Received last{};
  for (const FrameCase& c : FrameSet()) {
    const auto& frame = c.frame;
    if (std::string(c.name) == "two-byte length above 32767") {
      // The length is big-endian in the two bytes after the header byte: 0x80 0x10 is 32784. Above
      // 32767 the top bit is set, so reading it as a signed 16-bit number would turn it negative.
      uint32_t length = (frame[1] << 8) | frame[2];
      ASSERT_GT(length, 32767u);
      ASSERT_LE(length, 65535u);
    }
    // Runs from 1 to size - 1 so that neither part is empty, because an empty chunk is a fault of
    // its own.
    for (size_t split = 1; split < frame.size(); ++split) {
      // In a 100-byte frame, splits 1 to 8 and 92 to 99 are always tried. These cover the header
      // and length bytes and the end of the body, and the stride thins out only the long middle.
      bool edge = split <= 8 || split + 8 >= frame.size();
      if (!edge && split % c.stride != 0) continue;
      Feed(frame, 0, split);
      Feed(frame, split, frame.size());
      ASSERT_EQ(record_->Messages().size(), 1u) << c.name << " split at " << split;
      ASSERT_EQ(TextOf(0).size(), c.text_size) << c.name << " split at " << split;
      last = record_->Messages()[0];
      // Without this the check for exactly one message would fail at the next split.
      record_->Clear();
    }
    // Back at the header state, the reader holds no leftover bytes that could shift the next
    // frame.
    ASSERT_EQ(handler_->State(), FrameReadState::kExpectHeader) << c.name;
  }
  EXPECT_EQ(last.controller, 1);
  EXPECT_EQ(last.id, 13);
  EXPECT_FALSE(last.udp);
}

TEST_F(SocketFrameHandlerTest, SeveralFramesInOneChunkArriveInOrderAndACorruptOneIsSkipped) {
  std::vector<uint8_t> chunk;
  auto append = [&](const std::vector<uint8_t>& frame) {
    chunk.insert(chunk.end(), frame.begin(), frame.end());
  };
  append(FramePeer::Frame(EnvelopeBytes(1, 1, TextContent(5))));
  std::vector<uint8_t> corrupt = EnvelopeBytes(1, 2, TextContent(5));
  corrupt[0] = 0x11;  // not an object
  // Only the body is damaged. The header and length still fit, so the reader can tell where the
  // bad body ends and the next frame begins.
  append(FramePeer::Frame(corrupt));
  append(FramePeer::Frame({}));  // empty body: fails to decode, skipped
  append(FramePeer::Frame(EnvelopeBytes(1, 3, TextContent(5)), true));
  append(FramePeer::Frame(EnvelopeBytes(0, 4, TextContent(5)), false, true));
  Feed(chunk);
  auto messages = record_->Messages();
  // Five frames went in, and the corrupt and the empty one yield no message. The later ones
  // arriving shows that a bad body does not stop the rest of the chunk.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].id, 1);
  EXPECT_EQ(messages[1].id, 3);
  EXPECT_EQ(messages[2].id, 4);
  EXPECT_EQ(messages[2].controller, 0);
  EXPECT_EQ(handler_->State(), FrameReadState::kExpectHeader);
}

TEST_F(SocketFrameHandlerTest, HeaderBitsSevenAndLowAreIgnored) {
  for (uint8_t extra : {0x00, 0x07}) {
    std::vector<uint8_t> frame = FramePeer::Frame(EnvelopeBytes(1, 5, TextContent(3)));
    // The whole byte can be replaced because this frame is uncompressed with a two-byte length and
    // so needs no flag. 0x00 clears the top bit, and 0x07 sets the three lowest as well.
    frame[0] = extra;
    Feed(frame);
  }
  EXPECT_EQ(record_->Messages().size(), 2u);
}

TEST_F(SocketFrameHandlerTest, BadLengthsAndOversizedInflationNeverBufferWithoutEnd) {
  transport_.SetFrameLengthCap(1000);
  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // First byte 0x88 announces a four-byte length and 0x80 a two-byte one. 0xFFFFFFF0 is -16 as a
  // signed number, and 0x03E9 is 1001, one more than the cap.
  std::vector<Bad> cases = {
      {"negative 4-byte length", {0x88, 0xFF, 0xFF, 0xFF, 0xF0, 1, 2, 3}},
      {"4-byte length over the cap", {0x88, 0x00, 0x00, 0x03, 0xE9}},
      {"2-byte length over the cap", {0x80, 0x03, 0xE9}},
  };
  for (const Bad& bad : cases) {
    for (size_t split : {size_t{0}, size_t{2}}) {
      if (split == 0) {
        EXPECT_THROW(Feed(bad.bytes), FrameLengthFault) << bad.name;
      } else {
        // Two bytes end in the middle of the length, so this first part must be accepted quietly;
        // the fault is due only when the rest of the length arrives.
        Feed(bad.bytes, 0, split);
        EXPECT_THROW(Feed(bad.bytes, split, bad.bytes.size()), FrameLengthFault) << bad.name;
      }
      // The reader starts afresh: a good frame afterwards is read.
      Feed(FramePeer::Frame(EnvelopeBytes(1, 7, TextContent(3))));
    }
  }
  // Three bad lengths, each fed whole and split, with one good frame after each.
  EXPECT_EQ(record_->Messages().size(), 6u);

  // Inflating beyond the cap fails the frame, which is skipped like any bad body.
  std::vector<uint8_t> bomb = FramePeer::Frame(EnvelopeBytes(1, 8, TextContent(5000)), true);
  // The compressed frame has to fit under the cap, or the length check would refuse it before any
  // inflating took place.
  ASSERT_LT(bomb.size(), 1000u);
  // An empty frame directly behind the oversized one in the same chunk; its body cannot be
  // decoded, so it adds no message either.
  bomb.insert(bomb.end(), {0x80, 0, 0});
  Feed(bomb);
  Feed(FramePeer::Frame(EnvelopeBytes(1, 9, TextContent(3))));
  auto messages = record_->Messages();
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages.back().id, 9);
  // An empty chunk is refused outright and is not treated as "nothing to do".
  EXPECT_THROW(Feed({}), ClientFault);
}

TEST_F(SocketFrameHandlerTest, AResetDropsTheHalfFrameOfAnEarlierConnection) {
  std::vector<uint8_t> frame = FramePeer::Frame(EnvelopeBytes(1, 1, TextContent(50)));
  // 20 bytes stop inside the body. Without the reset, the reader would take the start of the next
  // frame as the remainder of this one.
  Feed(frame, 0, 20);
  handler_->Reset();
  Feed(FramePeer::Frame(EnvelopeBytes(1, 2, TextContent(5))));
  auto messages = record_->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 2);
}

TEST_F(SocketFrameHandlerTest, EncipheredBodiesNeedTheSessionKey) {
  SessionKeyHolder holder(std::vector<uint8_t>(16, 7), std::vector<uint8_t>(16, 9));
  std::vector<uint8_t> sealed =
      PacketCipher::Encipher(holder, EnvelopeBytes(1, 21, TextContent(30)));
  std::vector<uint8_t> frame = FramePeer::Frame(sealed);
  // The body was framed like any other, so the flag that tells the reader to decipher it is set by
  // hand.
  frame[0] |= FrameHeader::kEncrypted;
  Feed(frame);  // no key: dropped
  EXPECT_TRUE(record_->Messages().empty());
  transport_.SetKeyHolder(std::make_shared<SessionKeyHolder>(holder));
  // The same bytes as before: the key holder set on the transport makes the only difference.
  Feed(frame);
  ASSERT_EQ(record_->Messages().size(), 1u);
  EXPECT_EQ(record_->Messages()[0].id, 21);
}

TEST_F(SocketFrameHandlerTest, EnvelopeRoutingFaults) {
  // A static_cast is not checked at run time, so this holds only while the handler's codec is a
  // MessageCodec.
  MessageCodec& codec = static_cast<MessageCodec&>(handler_->Codec());
  EXPECT_THROW(codec.Decode(*Envelope(2, 1, TextContent(1))), ClientFault);
  try {
    codec.Decode(*Envelope(2, 1, TextContent(1)));
  } catch (const ClientFault& fault) {
    EXPECT_NE(std::string(fault.what()).find('2'), std::string::npos);
  }
  auto no_action = TypedObject::NewInstance();
  // Controller 2 is the one refused above with a ClientFault. A CodecFault here means the missing
  // action is reported ahead of the unknown controller.
  no_action->PutByte(MessageCodec::ControllerKey(), 2);
  EXPECT_THROW(codec.Decode(*no_action), CodecFault);
  auto no_controller = TypedObject::NewInstance();
  no_controller->PutShort(MessageCodec::ActionKey(), 1);
  EXPECT_THROW(codec.Decode(*no_controller), CodecFault);

  auto udp = Envelope(1, 3, TextContent(1));
  // The packet key is what marks a message as UDP; its value comes out as the packet id.
  udp->PutLong(MessageCodec::PacketKey(), 77);
  codec.Decode(*udp);
  auto messages = record_->Messages();
  // Just this one message: the decodes that threw above recorded nothing.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].udp);
  EXPECT_EQ(messages[0].packet_id, 77);

  WireMessage message(13, TextContent(2), 1);
  auto envelope = codec.EncodeTcp(message);
  // Controller, action and parameters; a TCP envelope carries no packet key.
  EXPECT_EQ(envelope->Size(), 3);
  EXPECT_EQ(envelope->GetByte(MessageCodec::ControllerKey()), 1);
  EXPECT_EQ(envelope->GetShort(MessageCodec::ActionKey()), 13);
  EXPECT_EQ(envelope->GetTypedObject(MessageCodec::ParametersKey()), message.Content());
  // Values that do not fit must throw, not wrap: 256 is one past the largest byte and would become
  // controller 0, and 40000 is beyond the 32767 of a signed short.
  EXPECT_THROW(codec.EncodeTcp(WireMessage(13, TextContent(1), 256)), std::overflow_error);
  EXPECT_THROW(codec.EncodeTcp(WireMessage(40000, TextContent(1), 1)), std::overflow_error);
}

}  // namespace
}  // namespace wire
