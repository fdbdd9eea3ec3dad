// The WebSocket transport against the `ws` package's echo server on loopback: every mode's
// scheme and framing, the exact frames and texts on the wire, faults in received messages,
// connection failures, the server's close, the received-size cap, and that everything reaches
// the controllers and listeners on the thread that pumps.
#include "netwire/websocket_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "netwire/byte_buffer.h"
#include "netwire/disconnect_reasons.h"
#include "netwire/faults.h"
#include "netwire/tests/node_peer.h"
#include "netwire/tests/test_certificates.h"
#include "netwire/tests/transport_test_support.h"
#include "netwire/websocket_channel.h"
#include "netwire/websocket_frame_handler.h"

namespace wire {
namespace {

using namespace std::chrono_literals;
using testing::EventRecord;
using ::testing::HasSubstr;
using testing::MessageRecord;

// Arguments that start the echo server without its greeting, so the first message a client
// receives is its own echo.
std::vector<std::string> QuietPeer(std::vector<std::string> more = {}) {
  // Made once per process by the initialiser of the static, however many peers are started. The
  // process id in the name keeps test processes that run side by side apart.
  static const std::filesystem::path empty = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("ws_quiet_" + std::to_string(getpid()) + ".txt");
    std::ofstream(path).close();
    return path;
  }();
  std::vector<std::string> args = {"--say", empty.string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class WebSocketTransportTest : public ::testing::Test {
 protected:
  // Replaces the transport and its event record, so event counts start again at zero. The message
  // record is shared by successive transports and keeps its contents; a test that counts messages
  // per transport clears it first. The frame handler is set before Init because it is refused
  // afterwards.
  void Make(int mode) {
    transport_ = std::make_unique<WebSocketTransport>(
        &facade_, WebSocketTransport::ModeIsBinary(mode), WebSocketTransport::ModeIsSecure(mode));
    transport_->SetFrameHandler(std::make_unique<WebSocketFrameHandler>(*transport_));
    transport_->Init(testing::RecordingControllers(record_));
    events_ = std::make_unique<EventRecord>(transport_->EventDispatcher());
  }

  // Has the channel process what arrived, as the client's pump does each frame, until the
  // condition holds; the deadline only guards against a hang.
  bool PumpUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The condition is looked at before the clock and before pumping, so one that already holds
    // returns true without processing anything more.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The channel is asked for anew on each turn and may be null, in which case the turn only
      // sleeps.
      if (auto channel = transport_->Channel()) channel->ProcessIncoming();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Counts since the last Make, not since this call, so waiting for a second event of a type means
  // passing 2.
  bool PumpUntilEvent(const char* type, size_t count = 1) {
    return PumpUntil([&] { return events_->Count(type) >= count; });
  }
  bool PumpUntilMessages(size_t count) {
    return PumpUntil([&] { return record_->Messages().size() >= count; });
  }
  void ConnectTo(int port) {
    transport_->Connect("127.0.0.1", port);
    ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kConnect));
  }
  void Send(int controller, int action, rt::Ref<TypedObject> content) {
    WireMessage message(action, std::move(content), controller);
    transport_->Send(message);
  }
  // Goes through all events and keeps the latest data error; the result is empty if there has been
  // none.
  std::string LastDataError() {
    std::string text;
    for (const testing::SeenEvent& event : events_->Events()) {
      if (event.type == TransportEventNames::kDataError) {
        text = event.Argument<std::string>(TransportEventKeys::kMessage);
      }
    }
    return text;
  }

  testing::TestFacade facade_;
  std::shared_ptr<MessageRecord> record_ = std::make_shared<MessageRecord>();
  std::unique_ptr<WebSocketTransport> transport_;
  std::unique_ptr<EventRecord> events_;
};

rt::Ref<TypedObject> Content(int value) {
  auto content = TypedObject::NewInstance();
  content->PutInt("n", value);
  // The string is "été" in UTF-8: three characters in five bytes, so a mix-up of characters and
  // bytes would show in the round trip.
  content->PutUtfString("s", "\xc3\xa9t\xc3\xa9");
  return content;
}

TEST_F(WebSocketTransportTest, EachModeConnectsWithItsSchemeAndRoundTripsOnThePumpingThread) {
  testing::Certificates certs("DNS:localhost,IP:127.0.0.1");
  ASSERT_TRUE(certs.ok);
  testing::NodePeer plain("ws_peer.js", QuietPeer());
  testing::NodePeer secure("ws_peer.js",
                           QuietPeer({"--tls", certs.cert.string(), certs.key.string()}));
  // Modes 1 and 3 are secure and modes 2 and 3 are binary; the expected name and scheme follow
  // from these two properties.
  struct Case {
    int mode;
    const char* name;
    const char* scheme;
    bool binary;
  } cases[] = {{0, "websocket", "ws://", false},
               {1, "websocket-secure", "wss://", false},
               {2, "websocket-binary", "ws://", true},
               {3, "websocket-binary-secure", "wss://", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The record outlives each Make, so without this the message of the previous mode would
    // satisfy the wait and be read as index 0.
    record_->Clear();
    Make(c.mode);
    EXPECT_EQ(transport_->ConnectionMode(), c.name);
    EXPECT_EQ(transport_->UsesBinaryFrames(), c.binary);
    EXPECT_FALSE(transport_->IsConnected());
    // Set before connecting and in every mode; a secure connection needs it, as the authority was
    // made by the test itself.
    transport_->SetTrustFile(certs.ca.string());
    ConnectTo(WebSocketTransport::ModeIsSecure(c.mode) ? secure.Port() : plain.Port());
    EXPECT_TRUE(transport_->IsConnected());
    EXPECT_THAT(transport_->Channel()->CurrentUrl(), ::testing::StartsWith(c.scheme));
    EXPECT_THAT(transport_->Channel()->CurrentUrl(), HasSubstr("/websocket"));

    // The server echoes the message, so the client receives its own envelope and routes it to
    // controller 1 as if the server had sent it.
    Send(1, 13, Content(42));
    ASSERT_TRUE(PumpUntilMessages(1));
    testing::Received got = record_->Messages()[0];
    EXPECT_EQ(got.controller, 1);
    EXPECT_EQ(got.id, 13);
    EXPECT_EQ(got.content->GetInt("n"), 42);
    EXPECT_EQ(got.content->GetUtfString("s"), "\xc3\xa9t\xc3\xa9");
    // The test thread does the pumping, so the controller must have been called on it, not on a
    // network thread.
    EXPECT_EQ(got.thread, std::this_thread::get_id());
    EXPECT_EQ(events_->Count(TransportEventNames::kDataError), 0u);

    transport_->Disconnect(DisconnectReasons::Requested());
    EXPECT_FALSE(transport_->IsConnected());
    // A disconnect that was asked for takes effect at once and raises no event.
    EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 0u);
    for (const testing::SeenEvent& event : events_->Events()) {
      EXPECT_EQ(event.thread, std::this_thread::get_id()) << event.type;
    }
  }
}

TEST_F(WebSocketTransportTest, FramesAndTextsOnTheWireAreExact) {
  testing::NodePeer peer("ws_peer.js", QuietPeer());
  auto content = TypedObject::NewInstance();
  content->PutInt("bet", 250);

  Make(0);
  ConnectTo(peer.Port());
  std::vector<std::string> texts;
  // Taps the incoming side of the channel. As the server echoes, the text seen here is exactly
  // what the client put on the wire.
  Subscription text_tap =
      transport_->Channel()->OnText().Subscribe([&](const std::string& t) { texts.push_back(t); });
  Send(1, 13, content);
  ASSERT_TRUE(PumpUntilMessages(1));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], R"({"c":1,"a":13,"p":{"bet":250}})");
  // Ended before the disconnect, so that the tap sees nothing but this one exchange.
  text_tap.Cancel();
  transport_->Disconnect(DisconnectReasons::Requested());

  // The header is 0x80 plus 0x20 for a compressed body and 0x08 for the long length field. A text
  // size of 0 picks the small bet message. A threshold of 2,000,000 keeps even the
  // 70,000-character text plain, while 101 compresses both long texts.
  struct Case {
    const char* name;
    int threshold;
    size_t text;
    uint8_t header;
  } cases[] = {{"short", 2'000'000, 0, 0x80},
               {"compressed", 101, 500, 0xA0},
               {"big", 2'000'000, 70'000, 0x88},
               // Big is measured before compression: the long length field stays.
               {"big compressed", 101, 70'000, 0xA8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_->Clear();
    Make(2);
    // 1 << 20 is 1,048,576 bytes, enough for the 70,000-character message, and is set again each
    // round because Make builds a new transport.
    transport_->SetMaxMessageSize(1 << 20);
    transport_->SetCompressionThreshold(c.threshold);
    ConnectTo(peer.Port());
    std::vector<std::vector<uint8_t>> frames;
    Subscription tap = transport_->Channel()->OnData().Subscribe(
        [&](const std::vector<uint8_t>& bytes) { frames.push_back(bytes); });
    rt::Ref<TypedObject> sent = c.text ? testing::TextContent(c.text) : content;
    Send(1, 13, sent);
    ASSERT_TRUE(PumpUntilMessages(1));
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<uint8_t>& frame = frames[0];
    EXPECT_EQ(frame[0], c.header);
    size_t width = (frame[0] & 0x08) ? 4 : 2;
    size_t length = 0;
    // The length is big-endian: the bytes 00 01 11 8C give 0x0001118C = 70028.
    for (size_t i = 0; i < width; ++i) length = (length << 8) | frame[1 + i];
    // The field counts the bytes that follow it as sent, so for a compressed frame it is the
    // compressed size, not that of the envelope.
    EXPECT_EQ(length, frame.size() - 1 - width);
    ByteBuffer body(
        std::vector<uint8_t>(frame.begin() + 1 + static_cast<long>(width), frame.end()));
    if (frame[0] & 0x20) {
      // The buffer is built from raw bytes and has to be marked as compressed before it can be
      // expanded.
      body.SetCompressed(true);
      body.Uncompress();
    }
    // Compared with an envelope encoded separately, so an error that sending and receiving had in
    // common would still be found.
    EXPECT_EQ(body.Bytes(), testing::EnvelopeBytes(1, 13, sent));
    EXPECT_EQ(record_->Messages()[0].content->ToJson(), sent->ToJson());
    tap.Cancel();
    transport_->Disconnect(DisconnectReasons::Requested());
  }
}

TEST_F(WebSocketTransportTest, BadBinaryMessagesAreDataErrorsAndTheConnectionGoesOn) {
  testing::NodePeer peer("ws_peer.js", QuietPeer());
  Make(2);
  ConnectTo(peer.Port());
  const std::vector<uint8_t> good = testing::EnvelopeBytes(1, 13, Content(1));
  // Joins header, length bytes and body without checking them against each other, which lets a
  // test write lengths that do not match the body.
  const auto frame = [](uint8_t header, std::vector<uint8_t> length, std::vector<uint8_t> body) {
    std::vector<uint8_t> out = {header};
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  // Has a valid controller id and parameters, so the action id is the one thing it lacks.
  auto no_action = TypedObject::NewInstance();
  no_action->PutByte(MessageCodec::ControllerKey(), 1);
  no_action->PutTypedObject(MessageCodec::ParametersKey(), Content(1));
  // The bytes are cut at different points: 0x80 promises two length bytes and gets none, 0x88
  // promises four and gets two. An empty fault text matches any message, so those cases check only
  // that an error is reported.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fault;
  } cases[] = {
      {"empty", {}, "empty"},
      {"header only", {0x80}, "length field"},
      {"short length field of a big frame", {0x88, 0, 0}, "length field"},
      {"not a typed object", frame(0x80, {0, 3}, {1, 2, 3}), ""},
      {"compressed but not zlib", frame(0xA0, {0, 3}, {1, 2, 3}), ""},
      {"no controller for the id", frame(0x80, {0, 0}, testing::EnvelopeBytes(7, 13, Content(1))),
       "7"},
      {"no action id", frame(0x80, {0, 0}, no_action->ToBinary()->Bytes()), "action"},
  };
  size_t faults = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes past the frame handler, straight to the channel. The echo then brings the bad bytes
    // back as an incoming message.
    transport_->Channel()->Write(c.bytes);
    // The event record is not reset between the cases, so the count to wait for rises by one each
    // time.
    ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kDataError, ++faults));
    EXPECT_THAT(LastDataError(), HasSubstr(c.fault));
  }
  // The length field is skipped, not believed: a wrong one still decodes.
  transport_->Channel()->Write(frame(0x80, {0xFF, 0xFF}, good));
  ASSERT_TRUE(PumpUntilMessages(1));
  EXPECT_EQ(record_->Messages()[0].id, 13);
  // A text message in binary mode is not read, and no fault.
  transport_->Channel()->WriteText("a text");
  transport_->Channel()->Write(frame(0x80, {0, 0}, good));
  // Messages stay in order, so once the second good frame is here the text before it has been
  // dealt with. An unchanged fault count then shows that it was ignored.
  ASSERT_TRUE(PumpUntilMessages(2));
  EXPECT_EQ(events_->Count(TransportEventNames::kDataError), faults);
  EXPECT_TRUE(transport_->IsConnected());
  EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 0u);
}

TEST_F(WebSocketTransportTest, BadTextMessagesAreDataErrorsLikeBadFrames) {
  testing::NodePeer peer("ws_peer.js", QuietPeer());
  Make(0);
  ConnectTo(peer.Port());
  // Builds an object nested 200 levels deep. It is well-formed JSON, so what is refused is the
  // depth and not the syntax.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += R"({"x":)";
  deep += "1";
  for (int i = 0; i < 200; ++i) deep += "}";
  struct Case {
    const char* name;
    std::string text;
    const char* fault;
  } cases[] = {
      {"not JSON", "not json at all", "JSON"},
      {"not an object", "[1,2,3]", "object"},
      {"no controller id", R"({"a":13,"p":{}})", "controller"},
      {"no action id", R"({"c":1,"p":{}})", "action"},
      {"no controller for the id", R"({"c":7,"a":13,"p":{}})", "7"},
      {"nested too deep", deep, ""},
  };
  size_t faults = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent as raw text and echoed, so each bad text arrives as if the server had written it.
    transport_->Channel()->WriteText(c.text);
    ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kDataError, ++faults));
    EXPECT_THAT(LastDataError(), HasSubstr(c.fault));
  }
  // An empty text is refused before it is parsed.
  EXPECT_THROW(transport_->FrameHandler()->HandleIncomingText(""), ClientFault);
  // The same connection still delivers a correct message after all the faults, which shows that a
  // bad text costs just that text.
  transport_->Channel()->WriteText(R"({"c":1,"a":13,"p":{"n":5}})");
  ASSERT_TRUE(PumpUntilMessages(1));
  EXPECT_EQ(record_->Messages()[0].content->GetInt("n"), 5);
  EXPECT_TRUE(transport_->IsConnected());
  EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 0u);
}

TEST_F(WebSocketTransportTest, ConnectFailuresReportAnErrorAndNoDisconnection) {
  testing::Certificates certs("DNS:localhost,IP:127.0.0.1");
  ASSERT_TRUE(certs.ok);
  testing::NodePeer secure("ws_peer.js",
                           QuietPeer({"--tls", certs.cert.string(), certs.key.string()}));
  int refused = 0;
  {
    // Lives only long enough to give away its port number; after the block nobody listens there.
    testing::NodePeer gone("ws_peer.js", QuietPeer());
    refused = gone.Port();
  }
  struct Case {
    const char* name;
    int mode;
    std::string host;
    int port;
    const char* message;
  } cases[] = {
      {"refused", 2, "127.0.0.1", refused, "ConnectionRefused"},
      {"untrusted certificate", 3, "127.0.0.1", secure.Port(), "TLS handshake"},
      {"no such host name", 2, "bad host name", 80, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.mode);
    transport_->Connect(c.host, c.port);
    ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kIoError));
    EXPECT_THAT(events_->Events()[0].Argument<std::string>(TransportEventKeys::kMessage),
                HasSubstr(c.message));
    EXPECT_FALSE(transport_->IsConnected());
    // The whole list is compared: an attempt that never connected reports its error and neither a
    // connect nor a disconnection.
    EXPECT_EQ(events_->Types(), std::vector<std::string>{TransportEventNames::kIoError});
    // Back to disconnected: the next connect is taken.
    transport_->SetTrustFile(certs.ca.string());
    transport_->Connect("127.0.0.1", secure.Port());
    // The second connect goes to the TLS server in every case. Mode 3 now trusts its authority and
    // gets through; mode 2 speaks plain WebSocket to it and fails with a second I/O error. Either
    // outcome proves that the connect was attempted.
    if (c.mode == 3) {
      ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kConnect));
    } else {
      ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kIoError, 2));
    }
  }
}

TEST_F(WebSocketTransportTest, TheEndOfAConnectionIsReportedOnce) {
  testing::NodePeer peer("ws_peer.js", QuietPeer());
  // Each case ends the connection in its own way and states how many I/O errors come before the
  // disconnection. An orderly close by the server and a forced close have none; a dropped
  // connection and a message of 5000 bytes over the cap of 1000 have one.
  struct Case {
    const char* name;
    std::function<void(WebSocketTransport&)> end;
    size_t io_errors;
  } cases[] = {
      {"server close with a code",
       [](WebSocketTransport& t) { t.Channel()->WriteText("close:4001:bye"); }, 0},
      {"server drops the connection", [](WebSocketTransport& t) { t.Channel()->WriteText("drop"); },
       1},
      {"message over the cap", [](WebSocketTransport& t) { t.Channel()->WriteText("big:5000"); },
       1},
      {"forced close", [](WebSocketTransport& t) { t.ForceClose(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(2);
    transport_->SetFrameLengthCap(1000);
    ConnectTo(peer.Port());
    c.end(*transport_);
    ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kDisconnect));
    EXPECT_FALSE(transport_->IsConnected());
    EXPECT_EQ(events_->Count(TransportEventNames::kIoError), c.io_errors);
    // Pumps on after the end, to give a second disconnection the chance to appear. The channel
    // itself is still there, unlike after DropSocket.
    for (int i = 0; i < 20; ++i) transport_->Channel()->ProcessIncoming();
    EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 1u);
    const auto all = events_->Events();
    // The reason is the same in all four cases; the server's own code and text do not appear in
    // it.
    EXPECT_EQ(all.back().Argument<std::string>(TransportEventKeys::kReason),
              DisconnectReasons::Lost());
    if (c.io_errors) {
      // Index 0 is the connect, so the error comes directly after it and before the disconnection.
      EXPECT_EQ(all[1].type, TransportEventNames::kIoError);
    }
    // Writes after the end send nothing and raise nothing.
    Send(1, 13, Content(1));
    EXPECT_EQ(events_->Count(TransportEventNames::kDataError), 0u);
  }
  // The cap's error names the limit.
  Make(2);
  transport_->SetFrameLengthCap(1000);
  ConnectTo(peer.Port());
  transport_->Channel()->WriteText("big:5000");
  ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kIoError));
  EXPECT_THAT(events_->Events()[1].Argument<std::string>(TransportEventKeys::kMessage),
              HasSubstr("1000"));
}

TEST_F(WebSocketTransportTest, SettingsAndRefusedOperations) {
  Make(3);
  EXPECT_THROW(transport_->SetCompressionThreshold(100), ArgumentFault);
  // The refused 100 leaves the default in place; 101 is the smallest value that is taken.
  EXPECT_EQ(transport_->CompressionThreshold(), WebSocketTransport::kDefaultCompressionThreshold);
  transport_->SetCompressionThreshold(101);
  EXPECT_EQ(transport_->CompressionThreshold(), 101);
  EXPECT_THROW(transport_->SetFrameHandler(std::make_unique<WebSocketFrameHandler>(*transport_)),
               ClientFault);
  // Id 0 already has a controller from Init, and a null controller is refused even for a free id.
  EXPECT_THROW(
      transport_->AddController(0, std::make_shared<testing::RecordingController>(0, record_)),
      ArgumentFault);
  EXPECT_THROW(transport_->AddController(5, nullptr), ArgumentFault);
  transport_->SetReconnectionSeconds(30);
  transport_->SetReconnecting(true);
  transport_->SetUseTunnel(true);
  // The window of 30 seconds and the reconnecting flag set above have no effect: this transport
  // does not reconnect, and the setters accept the values without a fault.
  EXPECT_EQ(transport_->ReconnectionSeconds(), 0);
  EXPECT_FALSE(transport_->IsReconnecting());
  EXPECT_EQ(transport_->NextUdpPacketId(), 0);
  EXPECT_EQ(transport_->ConnectionMode(), "websocket-binary-secure");
  EXPECT_NE(transport_->ControllerById(1), nullptr);
  EXPECT_EQ(transport_->ControllerById(2), nullptr);

  // Outgoing messages over the maximum size are refused before anything is sent.
  transport_->SetMaxMessageSize(50);
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    Make(mode);
    // The limit belongs to the transport that Make has just replaced, so it is set once more.
    transport_->SetMaxMessageSize(50);
    WireMessage message(13, testing::TextContent(100), 1);
    EXPECT_THROW(transport_->Send(message), CodecFault);
    // 70000 does not fit in 16 bits, and the controller id 256 below does not fit in a byte. Both
    // are refused in text mode too, although JSON could write such numbers. None of these sends
    // has a connection, so the checks on the message come first.
    WireMessage out_of_range(70000, Content(1), 1);
    EXPECT_THROW(transport_->Send(out_of_range), OverflowFault);
    WireMessage bad_controller(13, Content(1), 256);
    EXPECT_THROW(transport_->Send(bad_controller), OverflowFault);
  }
  EXPECT_THROW(WebSocketLink("http://127.0.0.1:1/", facade_.Log(), {}), ArgumentFault);
  // An IPv6 address is put in brackets, since its own colons could not be told from the one before
  // the port.
  EXPECT_EQ(WebSocketChannel::BuildUrl(true, "::1", 8443), "wss://[::1]:8443/websocket");
  EXPECT_EQ(WebSocketChannel::BuildUrl(false, "example.org", 80), "ws://example.org:80/websocket");
}

TEST_F(WebSocketTransportTest, ConnectAndDisconnectOutOfTurnOnlyWarn) {
  testing::NodePeer peer("ws_peer.js", QuietPeer());
  Make(2);
  // Nothing is connected yet, and the second Connect below comes while the first is still under
  // way. Both calls must be ignored without a throw.
  transport_->Disconnect(DisconnectReasons::Requested());
  transport_->Connect("127.0.0.1", peer.Port());
  transport_->Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(PumpUntilEvent(TransportEventNames::kConnect));
  // Pumps on so that a second connect event, if the repeated call had started one, would be
  // counted.
  for (int i = 0; i < 20; ++i) transport_->Channel()->ProcessIncoming();
  EXPECT_EQ(events_->Count(TransportEventNames::kConnect), 1u);
  // Dropped: the channel's disconnection reaches no listener, and the transport has none.
  transport_->DropSocket();
  EXPECT_FALSE(transport_->Channel());
  EXPECT_FALSE(transport_->IsConnected());
  EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 0u);
}

}  // namespace
}  // namespace wire
