// The client's main road against the peer on loopback: connect, handshake, login, join, the
// extension round trip, refusals, disconnection and reconnection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netclient/client_texts.h"
#include "netclient/protocol.h"
#include "netclient/tests/loopback/client_fixture.h"
#include "netwire/disconnect_reasons.h"
#include "netwire/server_error_texts.h"

namespace client::testing {
namespace {

namespace names = wire::event_names;
namespace keys = wire::event_keys;

// Follows one session from connect to extension reply. Each PumpUntil drives the client's event
// queue on the test thread until the named event has been recorded, so the checks after it see the
// state the client holds once that event is out.
TEST_F(ClientTest, ConnectLoginJoinAndExtensionRoundTrip) {
  ConnectToPeer();
  EXPECT_FALSE(client_->IsConnecting());
  EXPECT_EQ(client_->ServerSessionId(), "peer-session-token");

  LoginCommand login("alice", "secret", "cards");
  client_->Send(login);
  const SeenEvent& done = PumpUntil(names::kLoginDone);
  EXPECT_TRUE(peer_.LoginHashVerified());
  // The user carried by the event must be the one the client now holds as its own. ASSERT is used
  // because the next checks dereference it.
  auto own = done.Get<rt::Ref<RemoteUser>>(keys::kUser);
  ASSERT_TRUE(own);
  EXPECT_EQ(own, client_->OwnUser());
  EXPECT_TRUE(own->IsItMe());
  EXPECT_EQ(own->Id(), 7);
  EXPECT_EQ(own->Name(), "alice");
  EXPECT_EQ(own->Privilege(), 1);
  EXPECT_EQ(done.Get<std::string>(keys::kZone), "cards");
  EXPECT_EQ(client_->CurrentZone(), "cards");
  EXPECT_TRUE(client_->RoomById(5));
  EXPECT_TRUE(client_->RoomById(6));

  // Room 5 is one of the two rooms the login brought in, so the joined room can be compared with
  // one the client already knows by id.
  JoinRoomCommand join(int32_t{5});
  client_->Send(join);
  const SeenEvent& joined = PumpUntil(names::kRoomJoined);
  auto room = joined.Get<rt::Ref<RemoteRoom>>(keys::kRoom);
  ASSERT_TRUE(room);
  EXPECT_EQ(room, client_->CurrentRoom());
  EXPECT_EQ(room, client_->RoomById(5));
  EXPECT_TRUE(room->IsJoined());
  // The pending mark has to be cleared by the time the join is heard, or the game could not tell a
  // finished join from a running one.
  EXPECT_FALSE(client_->JoinPending());
  ASSERT_TRUE(room->GetUserById(11));
  // User 11 is found through the room and through the client's global list, and both lookups must
  // agree. A player number belongs to a room, so it is asked for with room id 5 and gives 2.
  EXPECT_EQ(room->GetUserById(11), client_->Users()->GetUserById(11));
  EXPECT_EQ(room->GetUserById(11)->PlayerIdIn(5), 2);
  EXPECT_EQ(room->GetUserById(7), own);

  // The peer echoes the parameters, so the 250 sent here must come back under the same key. The
  // room passed to the command is what the reply's source room of 5 is compared with.
  auto parameters = wire::TypedObject::NewInstance();
  parameters->PutInt("bet", 250);
  ExtensionCommand bet("placeBet", parameters, room);
  client_->Send(bet);
  const SeenEvent& reply = PumpUntil(names::kExtensionReplied);
  EXPECT_EQ(reply.Get<std::string>(keys::kCommand), "placeBet");
  EXPECT_EQ(reply.Get<rt::Ref<wire::TypedObject>>(keys::kParameters)->GetInt("bet"), 250);
  EXPECT_EQ(reply.Get<int32_t>(keys::kSourceRoom), 5);
  EXPECT_EQ(reply.Get<rt::Ref<RemoteRoom>>(keys::kRoom), room);
  EXPECT_FALSE(reply.Has(keys::kPacketId));

  // Network work runs on other threads, but handlers may only run on the thread that pumps. Each
  // recorded event kept the id of the thread it was delivered on.
  for (const SeenEvent& event : seen_) EXPECT_EQ(event.thread, std::this_thread::get_id());
}

TEST_F(ClientTest, HandshakeAnswerIsQueuedBeforeHandshakeDoneAndCarriesNoToken) {
  ConnectToPeer();
  const SeenEvent& handshake = PumpUntil(names::kHandshakeDone);
  // Positions in the list of recorded types stand for delivery order. With the connection result
  // at 0 and the handshake event at 1, 0 < 1 passes. A missing result would give the list's size
  // as its position and fail.
  std::vector<std::string> order;
  for (const SeenEvent& event : seen_) order.push_back(event.type);
  EXPECT_LT(std::find(order.begin(), order.end(), names::kConnectionResult) - order.begin(),
            std::find(order.begin(), order.end(), names::kHandshakeDone) - order.begin());
  auto message = handshake.Get<rt::Ref<wire::TypedObject>>(keys::kMessage);
  // An absent token passes here as well as a different one; only the real session token showing up
  // in the event is an error. The threshold check then shows that the rest of the handshake answer
  // is still in the message.
  EXPECT_NE(message->GetUtfString(protocol::handshake_keys::kSessionToken), "peer-session-token");
  EXPECT_EQ(message->GetInt(protocol::handshake_keys::kCompressionThreshold), 1024);
}

TEST_F(ClientTest, RefusedPortWithoutTunnelFailsAndClearsConnecting) {
  // A bound socket that does not listen refuses connections and keeps its port from reuse.
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one and getsockname reads it back. It comes in
  // network byte order, hence the ntohs at each use.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);

  // With the tunnel off, a refusal must end in a failed result at once. The fallback count after
  // the loop confirms that no other road was tried.
  client_->SetUseHttpTunnel(false);
  // Each attempt starts the moment the last one's failure is heard: the release of the failed
  // socket must be over by then, or it would stop the next attempt's threads.
  constexpr size_t kRefused = 5;
  for (size_t attempt = 1; attempt <= kRefused; ++attempt) {
    // The refusal may be in before Connect returns, so `connecting` is only checked after it.
    client_->Connect("127.0.0.1", ntohs(address.sin_port));
    // Recorded events are kept across attempts, so pass n has to wait for the nth result. Waiting
    // for the first would be met at once by the old failure from pass 2 on.
    const SeenEvent& result = PumpUntil(names::kConnectionResult, attempt);
    EXPECT_FALSE(result.Get<bool>(keys::kSuccess));
    EXPECT_FALSE(result.Get<std::string>(keys::kErrorMessage).empty());
    EXPECT_FALSE(client_->IsConnecting());
  }
  EXPECT_EQ(Count(names::kTunnelFallback), 0u);

  // The same client must still be usable after five refusals, so the sixth result, kRefused + 1,
  // is the successful one.
  client_->Connect("127.0.0.1", peer_.Port());
  EXPECT_TRUE(PumpUntil(names::kConnectionResult, kRefused + 1).Get<bool>(keys::kSuccess));
  ::close(blocker);
}

TEST_F(ClientTest, HandshakeRefusalGivesTheErrorTextAndCodeAndClosesTheSocket) {
  // Script() gives a copy to alter. It must be handed to the peer before Connect, because the
  // handshake is answered from it.
  PeerScript script = Script();
  script.handshake_error = 3;
  script.handshake_error_arguments = {"cards"};
  peer_.SetScript(script);
  client_->Connect("127.0.0.1", peer_.Port());
  const SeenEvent& result = PumpUntil(names::kConnectionResult);
  EXPECT_FALSE(result.Get<bool>(keys::kSuccess));
  EXPECT_EQ(result.Get<int16_t>(keys::kErrorCode), 3);
  // The expected text is built with the same code and argument list the peer sends, so the test
  // checks that both reach the text lookup and does not depend on its wording.
  std::vector<std::string> arguments = {"cards"};
  EXPECT_EQ(result.Get<std::string>(keys::kErrorMessage),
            wire::ServerErrorTexts::GetText(3, client_->Log(), arguments));
  EXPECT_FALSE(client_->IsConnecting());
  EXPECT_TRUE(peer_.WaitClientClosed());
  EXPECT_FALSE(client_->ServerSessionId());
}

TEST_F(ClientTest, UnusableHandshakeLimitsFailTheConnection) {
  struct Case {
    int32_t threshold;
    int32_t max_size;
  };
  // Both pairs must be turned down by the client itself with the same text, although the peer
  // reports no handshake error. The trace names the pair, such as 100/5000, when a check fails.
  for (Case limits : {Case{100, 5000}, Case{2000, 0}}) {
    SCOPED_TRACE(std::to_string(limits.threshold) + "/" + std::to_string(limits.max_size));
    // The lambda is called on the spot to alter a copy of the script before the peer is built from
    // it. A new peer and client per case keep one case's events out of the next.
    GameServerPeer peer([&] {
      PeerScript script = Script();
      script.compression_threshold = limits.threshold;
      script.max_message_size = limits.max_size;
      return script;
    }());
    auto client = rt::MakeRef<GameServerClient>();
    std::vector<std::string> errors;
    client->Subscribe(names::kConnectionResult, [&](wire::ClientEventBase& event) {
      EXPECT_FALSE(wire::EventArgument<bool>(event, keys::kSuccess));
      errors.push_back(wire::EventArgument<std::string>(event, keys::kErrorMessage));
    });
    client->Connect("127.0.0.1", peer.Port());
    // Handlers run inside PumpEvents, so the loop has to keep calling it for the list to fill. The
    // deadline turns a missing event into a failed size check instead of a hang.
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (errors.empty() && std::chrono::steady_clock::now() < deadline) {
      client->PumpEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], texts::kBadHandshakeLimits);
    EXPECT_FALSE(client->IsConnecting());
    EXPECT_TRUE(peer.WaitClientClosed());
  }
}

TEST_F(ClientTest, DisconnectRaisesOneManualLossAndTellsTheServerOnlyWithAWindow) {
  // Window 0 means the server grants no reconnection, 5 means it does. The client's behaviour
  // towards the game must be the same in both; only the notice to the server differs.
  for (int16_t window : {0, 5}) {
    SCOPED_TRACE(window);
    GameServerPeer peer([&] {
      PeerScript script = Script();
      script.reconnection_seconds = window;
      return script;
    }());
    auto client = rt::MakeRef<GameServerClient>();
    std::vector<std::string> reasons;
    bool connected = false;
    bool logged_in = false;
    client->Subscribe(names::kConnectionResult, [&](wire::ClientEventBase&) { connected = true; });
    client->Subscribe(names::kLoginDone, [&](wire::ClientEventBase&) { logged_in = true; });
    client->Subscribe(names::kConnectionLost, [&](wire::ClientEventBase& event) {
      reasons.push_back(wire::EventArgument<std::string>(event, keys::kReason));
    });
    // The flag is taken by reference because the handlers change it during PumpEvents. A copy
    // would stay false and the loop would run to its deadline.
    auto pump = [&](const bool& flag) {
      auto deadline = std::chrono::steady_clock::now() + kWait;
      while (!flag && std::chrono::steady_clock::now() < deadline) {
        client->PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(flag);
    };
    client->Connect("127.0.0.1", peer.Port());
    pump(connected);
    LoginCommand login("alice", "secret", "cards");
    client->Send(login);
    pump(logged_in);
    EXPECT_EQ(client->ReconnectionSeconds(), window);

    client->Disconnect();
    EXPECT_TRUE(peer.WaitClientClosed());
    // Once the peer has seen the close, a single pump must be enough to hear the loss, and exactly
    // one may have arrived.
    client->PumpEvents();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], wire::DisconnectReasons::Requested());
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->OwnUser());
    bool told = false;
    // The peer keeps the requests it received, and one manual disconnect among them is enough to
    // set the mark. For window 0 it must stay false, for window 5 it must be true.
    for (const PeerRequest& request : peer.Requests()) {
      told = told || request.id == protocol::ids::kManualDisconnect;
    }
    EXPECT_EQ(told, window > 0);
  }
}

TEST_F(ClientTest, ReconnectionSendsTheTokenAndEndsInReconnectionDone) {
  PeerScript script = Script();
  script.reconnection_seconds = 10;
  peer_.SetScript(script);
  ConnectAndLogin();
  // Held from before the drop and compared at the end: a session that was resumed keeps its user,
  // while a new one would have to log in again.
  rt::Ref<RemoteUser> own = client_->OwnUser();

  peer_.CloseConnection();
  PumpUntil(names::kReconnectionTry);
  PumpUntil(names::kReconnectionDone);
  ASSERT_TRUE(peer_.WaitRequests(protocol::ids::kHandshake, 2));
  // Optional strings, since the first handshake must carry no token at all and the second must
  // carry the one the server issued in the first.
  std::vector<std::optional<std::string>> tokens;
  for (const PeerRequest& request : peer_.Requests()) {
    if (request.id == protocol::ids::kHandshake) {
      tokens.push_back(request.content->GetUtfString(protocol::handshake_keys::kReconnectionToken));
    }
  }
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_FALSE(tokens[0]);
  EXPECT_EQ(tokens[1], "peer-session-token");
  // A resumed session is neither a new connection nor a loss to the game: the only connection
  // result is the one from the first connect.
  EXPECT_EQ(Count(names::kConnectionResult), 1u);
  EXPECT_EQ(Count(names::kConnectionLost), 0u);
  EXPECT_EQ(client_->OwnUser(), own);
}

TEST_F(ClientTest, ARefusedReconnectionLosesTheSessionOnce) {
  PeerScript script = Script();
  script.reconnection_seconds = 10;
  peer_.SetScript(script);
  ConnectAndLogin();
  // Changed only after the login, so the first handshake succeeds and the second, made by the
  // reconnection, is refused.
  script.handshake_error = 4;
  peer_.SetScript(script);
  peer_.CloseConnection();
  const SeenEvent& lost = PumpUntil(names::kConnectionLost);
  EXPECT_EQ(lost.Get<std::string>(keys::kReason), wire::DisconnectReasons::Lost());
  // Two handshakes prove that the loss came after a reconnection attempt and not straight from the
  // drop. The further pump gives a second loss event, if one were queued, the chance to be
  // counted.
  EXPECT_TRUE(peer_.WaitRequests(protocol::ids::kHandshake, 2));
  client_->PumpEvents();
  EXPECT_EQ(Count(names::kConnectionLost), 1u);
  EXPECT_EQ(Count(names::kReconnectionDone), 0u);
  EXPECT_EQ(Count(names::kConnectionResult), 1u);
  EXPECT_FALSE(client_->OwnUser());
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_FALSE(client_->Transport().IsReconnecting());
}

}  // namespace
// A server flooding the client while the game does not pump: the inbound thread waits for room
// in the bounded queue (the flood then backs up in the socket), says so once, and every frame
// still arrives, in order, once the game pumps again.
TEST_F(ClientTest, AFloodWaitsForRoomInTheBoundedQueueAndLosesNothing) {
  // 3000 frames are sixty times the bound of 50, so the queue has to fill while nobody pumps.
  constexpr int kFrames = 3000;
  constexpr size_t kBound = 50;
  client_->SetMaxQueuedEvents(kBound);
  const std::string warnings = wire::ClientLogEvent::TypeForLevel(wire::ClientLogLevel::Warn);
  // Must be set up before the flood, or the one warning about the full queue would not be among
  // the recorded events.
  Record(warnings);
  ConnectAndLogin();
  // Sending runs on its own thread because it can block once the socket backs up, and this thread
  // has to stay free to hold off pumping and start it later.
  std::thread flood([this] {
    for (int i = 0; i < kFrames; ++i) {
      auto content = wire::TypedObject::NewInstance();
      content->PutUtfString(protocol::extension_keys::kCommand, "chat");
      auto parameters = wire::TypedObject::NewInstance();
      parameters->PutInt("n", i);
      content->PutTypedObject(protocol::extension_keys::kParameters, parameters);
      peer_.SendExtension(content);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (client_->QueuedEvents() < kBound && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The queue has reached its bound by now. The pause gives a reader that ignored the bound time
  // to push it further, which the next check would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The bound, plus the one log line that says the queue is full.
  EXPECT_LE(client_->QueuedEvents(), kBound + 1);
  PumpUntil(names::kExtensionReplied, kFrames);
  // Joined only after pumping: the sender may be stuck on a full socket until the queue drains, so
  // joining earlier could wait forever.
  flood.join();
  int expected = 0;
  size_t full_lines = 0;
  for (const SeenEvent& event : seen_) {
    if (event.type == names::kExtensionReplied) {
      // Each reply must carry the next number, so a lost, doubled or swapped frame shows as a
      // mismatch at the place where it happened.
      EXPECT_EQ(event.Get<rt::Ref<wire::TypedObject>>(keys::kParameters)->GetInt("n"), expected++);
    }
  }
  for (const SeenEvent& event : seen_) {
    // Other warnings may be recorded too, so only those with the queue text count. Waiting for
    // room many times must still give a single line.
    if (event.type == warnings &&
        event.Get<std::string>(wire::event_keys::kMessage).find("event queue is full") !=
            std::string::npos) {
      ++full_lines;
    }
  }
  EXPECT_EQ(expected, kFrames);
  EXPECT_EQ(full_lines, 1u);
}

}  // namespace client::testing
