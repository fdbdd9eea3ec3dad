// The client's main road over the WebSocket transport, in both of its forms (the envelope as
// JSON text, and one frame per binary message), against the scripted server behind a WebSocket
// front: connect, handshake, login, join, the extension round trip, a compressed reply,
// refusals, the ends of a connection and faults in received messages.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "netclient/protocol.h"
#include "netclient/tests/loopback/client_fixture.h"
#include "netclient/tests/peer/websocket_bridge.h"
#include "netwire/byte_buffer.h"
#include "netwire/disconnect_reasons.h"
#include "netwire/faults.h"
#include "netwire/message_codec.h"
#include "netwire/server_error_texts.h"
#include "netwire/websocket_transport.h"

namespace client::testing {
namespace {

namespace names = wire::event_names;
namespace keys = wire::event_keys;
namespace ext = protocol::extension_keys;

// Runs the client over WebSocket against the same scripted peer as the TCP tests, with a bridge
// between them. The test parameter is the client's WebSocket mode, and it also picks the form the
// bridge speaks, so both ends agree. The helpers count the events already recorded before they act
// and wait for one more, which lets a test call them again after a lost session.
class WebSocketSessionTest : public ClientTest, public ::testing::WithParamInterface<int> {
 protected:
  WebSocketSessionTest()
      : bridge_(peer_.Port(), wire::WebSocketTransport::ModeIsBinary(GetParam())
                                  ? WebSocketBridge::Form::kFrames
                                  : WebSocketBridge::Form::kJson) {
    // The fixture's own client speaks TCP: this one takes its place.
    client_->UnsubscribeAll();
    // The recordings made on the old client do not carry over, so each event name has to be
    // recorded again on the new one.
    client_ = rt::MakeRef<GameServerClient>(GetParam());
    for (std::string_view type : wire::kClientEventNames) Record(type);
  }

  wire::WebSocketTransport& Transport() {
    // A cast to a reference throws if the client were on another transport, so a wrong setup fails
    // here and not later in a test.
    return dynamic_cast<wire::WebSocketTransport&>(client_->Transport());
  }
  void ConnectToBridge() {
    // On a second connect in the same test the count is 1, so the wait is for result 2. Without it
    // the first, old result would be taken for the new one.
    size_t results = Count(names::kConnectionResult);
    client_->Connect("127.0.0.1", bridge_.Port());
    ASSERT_TRUE(PumpUntil(names::kConnectionResult, results + 1).Get<bool>(keys::kSuccess));
  }
  void Login() {
    size_t logins = Count(names::kLoginDone);
    LoginCommand login("alice", "secret", "cards");
    client_->Send(login);
    PumpUntil(names::kLoginDone, logins + 1);
  }
  // An extension round trip through the server's echo: the session works.
  void RoundTrip(int value) {
    size_t replies = Count(names::kExtensionReplied);
    auto parameters = wire::TypedObject::NewInstance();
    parameters->PutInt("bet", value);
    // The current room is passed as it stands, because tests that only logged in call this too.
    ExtensionCommand bet("placeBet", parameters, client_->CurrentRoom());
    client_->Send(bet);
    const SeenEvent& reply = PumpUntil(names::kExtensionReplied, replies + 1);
    EXPECT_EQ(reply.Get<std::string>(keys::kCommand), "placeBet");
    EXPECT_EQ(reply.Get<rt::Ref<wire::TypedObject>>(keys::kParameters)->GetInt("bet"), value);
  }

  // Lives in the derived class, so the peer whose port it needs is built before it and destroyed
  // after it.
  WebSocketBridge bridge_;
};

std::string ModeName(const ::testing::TestParamInfo<int>& info) {
  return wire::WebSocketTransport::ModeIsBinary(info.param) ? "Frames" : "Json";
}

// Mode 0 is the JSON form and mode 2 the binary frames; each test of the suite runs once in both.
INSTANTIATE_TEST_SUITE_P(Forms, WebSocketSessionTest, ::testing::Values(0, 2), ModeName);

TEST_P(WebSocketSessionTest, ConnectLoginJoinAndExtensionRoundTrip) {
  EXPECT_EQ(client_->WebSocketMode(), GetParam());
  // The names are indexed apart from the mode number: mode 0 is expected at index 2 and mode 2 at
  // index 3.
  EXPECT_EQ(client_->Transport().ConnectionMode(),
            wire::ConnectionModeNames::kAll[GetParam() == 2 ? 3 : 2]);
  ConnectToBridge();
  EXPECT_FALSE(client_->IsConnecting());
  EXPECT_TRUE(client_->IsConnected());
  EXPECT_EQ(client_->ServerSessionId(), "peer-session-token");

  // Logs in by hand and not through Login(), because the checks need the login event itself.
  LoginCommand login("alice", "secret", "cards");
  client_->Send(login);
  const SeenEvent& done = PumpUntil(names::kLoginDone);
  EXPECT_TRUE(peer_.LoginHashVerified());
  auto own = done.Get<rt::Ref<RemoteUser>>(keys::kUser);
  ASSERT_TRUE(own);
  EXPECT_EQ(own, client_->OwnUser());
  EXPECT_EQ(own->Id(), 7);
  EXPECT_EQ(own->Name(), "alice");
  EXPECT_EQ(own->Privilege(), 1);
  EXPECT_EQ(client_->CurrentZone(), "cards");
  ASSERT_TRUE(client_->RoomById(6));
  EXPECT_TRUE(client_->RoomById(6)->IsGame());

  JoinRoomCommand join(int32_t{5});
  client_->Send(join);
  const SeenEvent& joined = PumpUntil(names::kRoomJoined);
  auto room = joined.Get<rt::Ref<RemoteRoom>>(keys::kRoom);
  ASSERT_TRUE(room);
  EXPECT_EQ(room, client_->CurrentRoom());
  EXPECT_TRUE(room->IsJoined());
  EXPECT_FALSE(client_->JoinPending());
  ASSERT_TRUE(room->GetUserById(11));
  EXPECT_EQ(room->GetUserById(11)->PlayerIdIn(5), 2);
  EXPECT_EQ(room->GetUserById(7), own);

  RoundTrip(250);
  // RoundTrip has already waited for this reply, so the call returns the recorded event, and its
  // room fields can be checked without sending anything again.
  const SeenEvent& reply = PumpUntil(names::kExtensionReplied);
  EXPECT_EQ(reply.Get<int32_t>(keys::kSourceRoom), 5);
  EXPECT_EQ(reply.Get<rt::Ref<RemoteRoom>>(keys::kRoom), room);

  for (const SeenEvent& event : seen_) EXPECT_EQ(event.thread, std::this_thread::get_id());
}

TEST_P(WebSocketSessionTest, RefusedConnectsFailAndClearConnecting) {
  // A bound socket that does not listen refuses connections and keeps its port from reuse.
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  // As the port is left at zero, the system chooses one, and getsockname fills it in for the
  // failing connects.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
  const int closed_port = ntohs(address.sin_port);
  for (size_t attempt = 1; attempt <= 3; ++attempt) {
    client_->Connect("127.0.0.1", closed_port);
    const SeenEvent& result = PumpUntil(names::kConnectionResult, attempt);
    EXPECT_FALSE(result.Get<bool>(keys::kSuccess));
    // Only the name of the socket error is looked for, so the wording around it is free to change.
    // On failure the full message is printed.
    EXPECT_NE(result.Get<std::string>(keys::kErrorMessage).find("ConnectionRefused"),
              std::string::npos)
        << result.Get<std::string>(keys::kErrorMessage);
    EXPECT_FALSE(client_->IsConnecting());
  }
  EXPECT_EQ(Count(names::kTunnelFallback), 0u);
  EXPECT_EQ(Count(names::kConnectionLost), 0u);
  // After three refusals the same client must connect. The helper then waits for the fourth
  // result, which also shows that nothing of the failed attempts was left behind.
  ConnectToBridge();
  ::close(blocker);
}

TEST_P(WebSocketSessionTest, HandshakeRefusalGivesTheErrorTextAndCodeAndClosesTheConnection) {
  PeerScript script = Script();
  script.handshake_error = 3;
  peer_.SetScript(script);
  // The client talks to the bridge, but the refusal comes from the peer behind it. The close at
  // the end therefore has to travel through the bridge to be seen by the peer.
  client_->Connect("127.0.0.1", bridge_.Port());
  const SeenEvent& result = PumpUntil(names::kConnectionResult);
  EXPECT_FALSE(result.Get<bool>(keys::kSuccess));
  EXPECT_EQ(result.Get<int16_t>(keys::kErrorCode), 3);
  // The script gives no error arguments here, so the expected text is built from an empty list.
  EXPECT_EQ(result.Get<std::string>(keys::kErrorMessage),
            wire::ServerErrorTexts::GetText(3, client_->Log(), std::vector<std::string>{}));
  EXPECT_FALSE(client_->IsConnecting());
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_TRUE(peer_.WaitClientClosed());
}

TEST_P(WebSocketSessionTest, DisconnectRaisesOneManualLossAndAConnectAfterItStartsAfresh) {
  ConnectToBridge();
  Login();
  client_->Disconnect();
  EXPECT_TRUE(peer_.WaitClientClosed());
  // One pump could leave a later event in the queue. Repeated pumps give a second loss, if there
  // were one, the chance to show before the count is taken.
  for (int i = 0; i < 20; ++i) client_->PumpEvents();
  ASSERT_EQ(Count(names::kConnectionLost), 1u);
  EXPECT_EQ(PumpUntil(names::kConnectionLost).Get<std::string>(keys::kReason),
            wire::DisconnectReasons::Requested());
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_FALSE(client_->OwnUser());

  ConnectToBridge();
  Login();
  // Two connections accepted by the bridge and by the peer prove that the second connect opened a
  // new road on both sides and did not reuse the first.
  EXPECT_EQ(bridge_.Accepted(), 2);
  EXPECT_TRUE(peer_.WaitAccepted(2));
}

TEST_P(WebSocketSessionTest, EveryEndOfTheConnectionIsOneLossAndNoReconnection) {
  PeerScript script = Script();
  // The server grants a window, but the WebSocket transport does not reconnect.
  script.reconnection_seconds = 10;
  peer_.SetScript(script);
  // Each case pairs a way of ending the connection with the reason the game must hear. Only the
  // server's own notice brings a particular reason; the others count as a plain loss.
  struct Case {
    const char* name;
    std::function<void()> end;
    std::string reason;
  } cases[] = {
      {"server closes", [&] { peer_.CloseConnection(); }, wire::DisconnectReasons::Lost()},
      {"close frame", [&] { bridge_.Close(4000, "bye"); }, wire::DisconnectReasons::Lost()},
      {"disconnection notice", [&] { peer_.SendServerDisconnection(1); },
       wire::DisconnectReasons::ByIndex(1)},
      // Reconnection off asks for a hard close, which must end the session here too.
      {"reconnection off", [&] { peer_.SendReconnectionOff(); }, wire::DisconnectReasons::Lost()},
  };
  // One client goes through the four cases in turn, so the losses add up: the third case waits for
  // the third loss. It also shows that each kind of end leaves the client able to connect and log
  // in again.
  size_t losses = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectToBridge();
    Login();
    // The script grants 10 seconds, yet the client must report none on this transport.
    EXPECT_EQ(client_->ReconnectionSeconds(), 0);
    c.end();
    EXPECT_EQ(PumpUntil(names::kConnectionLost, ++losses).Get<std::string>(keys::kReason),
              c.reason);
    for (int i = 0; i < 20; ++i) client_->PumpEvents();
    EXPECT_EQ(Count(names::kConnectionLost), losses);
    EXPECT_FALSE(client_->IsConnected());
    EXPECT_FALSE(client_->OwnUser());
  }
  EXPECT_EQ(Count(names::kReconnectionTry), 0u);
}

TEST_P(WebSocketSessionTest, BadMessagesAreDataErrorsAndTheSessionGoesOn) {
  ConnectToBridge();
  Login();
  // Both forms get two bad messages, one broken at the outermost level and one whose fault lies
  // deeper, so that each stage of reading is tried.
  if (GetParam() == 2) {
    // The two bytes after the first give a length of 3, which matches the three bytes that follow:
    // the frame is complete and its body is what cannot be read. The empty message after it does
    // not even hold a header.
    bridge_.SendBinary({0x80, 0, 3, 1, 2, 3});
    bridge_.SendBinary({});
  } else {
    bridge_.SendText("not json");
    // This one is well-formed JSON, unlike the text before it, and must still be reported as a
    // data error.
    bridge_.SendText(R"({"c":7,"a":13,"p":{}})");
  }
  // One data error is expected for each message. The round trip afterwards proves that reading
  // goes on with the next message, which the connected flag alone would not show.
  PumpUntil(names::kTransportDataError, 2);
  EXPECT_TRUE(client_->IsConnected());
  RoundTrip(9);
  EXPECT_EQ(Count(names::kConnectionLost), 0u);
}

TEST_P(WebSocketSessionTest, AMessageOverTheCapEndsTheConnection) {
  // Set before connecting, so it holds from the first message on; the handshake and login answers
  // have to fit under it for the test to reach its point.
  Transport().SetFrameLengthCap(2000);
  ConnectToBridge();
  Login();
  auto content = wire::TypedObject::NewInstance();
  // The command alone has 5000 characters against a cap of 2000. Unlike a message that cannot be
  // read, this must end the session, and no reply event may come from it.
  content->PutUtfString(ext::kCommand, std::string(5000, 'x'));
  peer_.SendExtension(content);
  EXPECT_EQ(PumpUntil(names::kConnectionLost).Get<std::string>(keys::kReason),
            wire::DisconnectReasons::Lost());
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_EQ(Count(names::kExtensionReplied), 0u);
}

// A suite of its own, so that the compression test runs with binary frames only. The inherited
// tests are not run again, as they belong to the base suite.
class WebSocketFramesTest : public WebSocketSessionTest {};
INSTANTIATE_TEST_SUITE_P(Binary, WebSocketFramesTest, ::testing::Values(2), ModeName);

TEST_P(WebSocketFramesTest, CompressedRepliesAndRequestsRoundTrip) {
  PeerScript script = Script();
  script.compression_threshold = 200;
  peer_.SetScript(script);
  ConnectToBridge();
  Login();
  // The threshold set in the peer's script has to arrive in the transport through the handshake,
  // as the outgoing request below depends on it.
  EXPECT_EQ(client_->Transport().CompressionThreshold(), 200);

  // A compressed reply straight from the front.
  auto content = wire::TypedObject::NewInstance();
  content->PutUtfString(ext::kCommand, "state");
  auto parameters = wire::TypedObject::NewInstance();
  parameters->PutUtfString("board", std::string(3000, 'b'));
  content->PutTypedObject(ext::kParameters, parameters);
  content->PutInt(ext::kRoomId, -1);
  // The envelope is built by hand because the frame skips the peer: controller, action and
  // parameters are what the client needs to route it as an extension reply.
  auto envelope = wire::TypedObject::NewInstance();
  envelope->PutByte(wire::MessageCodec::ControllerKey(), protocol::kExtensionController);
  envelope->PutShort(wire::MessageCodec::ActionKey(), protocol::ids::kExtension);
  envelope->PutTypedObject(wire::MessageCodec::ParametersKey(), content);
  rt::Ref<wire::ByteBuffer> body = envelope->ToBinary();
  // Compression comes before the header is built, as the length in the header must count the
  // compressed bytes.
  body->Compress();
  // The length takes two bytes, high byte first: a body of 300 bytes would be written as 1 and 44,
  // since 1 * 256 + 44 = 300.
  std::vector<uint8_t> frame = {0xA0, static_cast<uint8_t>(body->Length() >> 8),
                                static_cast<uint8_t>(body->Length())};
  frame.insert(frame.end(), body->Bytes().begin(), body->Bytes().end());
  // The board alone has 3000 characters, so a frame under 1000 bytes shows that the body really
  // was compressed and the test is not passing on a plain one.
  ASSERT_LT(frame.size(), 1000u);
  bridge_.SendBinary(frame);
  const SeenEvent& reply = PumpUntil(names::kExtensionReplied);
  EXPECT_EQ(reply.Get<std::string>(keys::kCommand), "state");
  EXPECT_EQ(reply.Get<rt::Ref<wire::TypedObject>>(keys::kParameters)->GetUtfString("board"),
            std::string(3000, 'b'));

  // A request over the threshold goes out compressed; the server inflates it and echoes it.
  auto big = wire::TypedObject::NewInstance();
  // 1500 characters are well over the threshold of 200. The text coming back whole shows that the
  // request survived compression, the server's inflating and the echo.
  big->PutUtfString("hand", std::string(1500, 'h'));
  ExtensionCommand play("play", big, nullptr);
  client_->Send(play);
  // The first reply is the one sent through the bridge, so the echo is the second.
  const SeenEvent& echoed = PumpUntil(names::kExtensionReplied, 2);
  EXPECT_EQ(echoed.Get<rt::Ref<wire::TypedObject>>(keys::kParameters)->GetUtfString("hand"),
            std::string(1500, 'h'));
}

TEST(WebSocketModeTest, OnlyModesZeroToThreeAreTaken) {
  // The values just outside the range at either end; the constructor must throw before any client
  // exists.
  for (int mode : {-1, 4}) {
    EXPECT_THROW(rt::MakeRef<GameServerClient>(mode), wire::ArgumentFault) << mode;
  }
  // Without a mode the client is on plain TCP, which must stay distinct from mode 0, a WebSocket
  // form.
  auto tcp = rt::MakeRef<GameServerClient>();
  EXPECT_FALSE(tcp->WebSocketMode());
  EXPECT_EQ(tcp->Transport().ConnectionMode(), wire::ConnectionModeNames::kSocket);
  // The secure mode is only constructed and asked for its properties; no connection is made.
  auto secure = rt::MakeRef<GameServerClient>(3);
  EXPECT_EQ(secure->Transport().ConnectionMode(), "websocket-binary-secure");
  EXPECT_TRUE(secure->Transport().UsesBinaryFrames());
}

}  // namespace
}  // namespace client::testing
