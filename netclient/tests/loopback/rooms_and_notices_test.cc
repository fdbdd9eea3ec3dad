// Rooms, server notices and diagnostics against the peer on loopback: join pending and join
// failures, leaving and the current room, chat messages, the server's disconnection notices,
// unknown error codes, logout, and the absence of secrets from every log line and event.
#include "netclient/client_texts.h"
#include "netclient/protocol.h"
#include "netclient/tests/loopback/client_fixture.h"
#include "netwire/client_log.h"
#include "netwire/disconnect_reasons.h"
#include "netwire/password_hasher.h"
#include "netwire/server_error_texts.h"

namespace client::testing {
namespace {

namespace names = wire::event_names;
namespace keys = wire::event_keys;

// The peer is told to stay silent on joins, which keeps the first one pending for as long as the
// test needs. A second join sent meanwhile is dropped, not queued, and a refusal from the server
// makes the client ready to join again.
TEST_F(ClientTest, ASecondJoinWaitsForTheFirstAnswerAndAFailureClearsPending) {
  ConnectAndLogin();
  PeerScript script = Script();
  script.answer_joins = false;
  peer_.SetScript(script);
  JoinRoomCommand first(int32_t{99});
  client_->Send(first);
  // Pending is set by Send itself, before any event is pumped, so a second join right behind the
  // first is already held back.
  EXPECT_TRUE(client_->JoinPending());
  ASSERT_TRUE(peer_.WaitRequests(protocol::ids::kJoinRoom));
  JoinRoomCommand dropped(int32_t{5});
  client_->Send(dropped);

  // The refusal is composed by hand because the silent peer answers no join; it uses the join's
  // own id with an error code inside.
  auto refused = wire::TypedObject::NewInstance();
  refused->PutShort(protocol::error_keys::kCode, 19);
  peer_.SendSystem(protocol::ids::kJoinRoom, refused);
  const SeenEvent& failed = PumpUntil(names::kRoomJoinFailed);
  EXPECT_EQ(failed.Get<int16_t>(keys::kErrorCode), 19);
  EXPECT_FALSE(client_->JoinPending());
  EXPECT_FALSE(client_->CurrentRoom());

  peer_.SetScript(Script());
  JoinRoomCommand lobby(int32_t{5});
  client_->Send(lobby);
  PumpUntil(names::kRoomJoined);
  // The dropped join would have reached the peer before this one.
  ASSERT_TRUE(peer_.WaitRequests(protocol::ids::kJoinRoom, 2));
  std::vector<int32_t> joined;
  for (const PeerRequest& request : peer_.Requests()) {
    if (request.id == protocol::ids::kJoinRoom) {
      joined.push_back(request.content->GetInt(protocol::room_keys::kRoomToJoin));
    }
  }
  // Had the join to 5 sent in between gone out, the list would read 99, 5, 5.
  EXPECT_EQ(joined, (std::vector<int32_t>{99, 5}));
}

// Were pending left set by the refused request, the join by name would be dropped and the wait for
// its event would run into the deadline.
TEST_F(ClientTest, AJoinRefusedByValidationLeavesNothingPending) {
  ConnectAndLogin();
  JoinRoomCommand nothing(std::monostate{});
  client_->Send(nothing);
  EXPECT_FALSE(client_->JoinPending());
  JoinRoomCommand lobby(std::string("lobby"));
  client_->Send(lobby);
  EXPECT_EQ(PumpUntil(names::kRoomJoined).Get<rt::Ref<RemoteRoom>>(keys::kRoom)->Id(), 5);
}

TEST_F(ClientTest, LeavingTheCurrentRoomMovesToAnotherJoinedRoomThenToNone) {
  ConnectAndLogin();
  JoinRoomCommand lobby(int32_t{5});
  client_->Send(lobby);
  PumpUntil(names::kRoomJoined);
  JoinRoomCommand table(int32_t{6});
  client_->Send(table);
  // PumpUntil counts from the first recorded event, so the second join needs a count of 2; without
  // it the first join's event would satisfy the wait at once.
  PumpUntil(names::kRoomJoined, 2);
  rt::Ref<RemoteRoom> first = client_->RoomById(5);
  rt::Ref<RemoteRoom> second = client_->RoomById(6);
  ASSERT_EQ(client_->CurrentRoom(), second);

  LeaveRoomCommand leave(second);
  client_->Send(leave);
  const SeenEvent& left = PumpUntil(names::kUserLeft);
  EXPECT_EQ(left.Get<rt::Ref<RemoteRoom>>(keys::kRoom), second);
  EXPECT_EQ(left.Get<rt::Ref<RemoteUser>>(keys::kUser), client_->OwnUser());
  EXPECT_FALSE(second->IsJoined());
  // The lobby is still joined, so it becomes current again; leaving it as well makes the current
  // room null.
  EXPECT_EQ(client_->CurrentRoom(), first);

  LeaveRoomCommand leave_first(first);
  client_->Send(leave_first);
  PumpUntil(names::kUserLeft, 2);
  EXPECT_FALSE(client_->CurrentRoom());
  EXPECT_TRUE(client_->JoinedRooms().empty());

  // Nothing is joined any more: the next leave is refused before it is sent.
  LeaveRoomCommand again(first);
  client_->Send(again);
  // The two earlier leaves reached the peer, so a third request would mean that the refused one
  // was sent. The wait is expected to run out, hence the short limit of 50 ms.
  EXPECT_FALSE(peer_.WaitRequests(protocol::ids::kLeaveRoom, 3, std::chrono::milliseconds(50)));
}

TEST_F(ClientTest, ChatMessagesArriveWithTheirRoomSenderAndData) {
  ConnectAndLogin();
  JoinRoomCommand lobby(int32_t{5});
  client_->Send(lobby);
  PumpUntil(names::kRoomJoined);
  rt::Ref<RemoteRoom> room = client_->RoomById(5);

  auto data = wire::TypedObject::NewInstance();
  data->PutInt("seat", 2);
  PublicMessageCommand hello("hello table", data);
  client_->Send(hello);
  // The returned reference points into the fixture's vector of events, which may move when more
  // arrive, so its values are checked before the next pump.
  const SeenEvent& echoed = PumpUntil(names::kPublicMessageReceived);
  EXPECT_EQ(echoed.Get<rt::Ref<RemoteRoom>>(keys::kRoom), room);
  EXPECT_EQ(echoed.Get<rt::Ref<RemoteUser>>(keys::kSender), client_->OwnUser());
  EXPECT_EQ(echoed.Get<std::string>(keys::kMessage), "hello table");
  EXPECT_EQ(echoed.Get<rt::Ref<wire::TypedObject>>(keys::kData)->GetInt("seat"), 2);

  peer_.SendSystem(protocol::ids::kChatMessage, GameServerPeer::ChatMessage(0, 5, 11, "hi alice"));
  // Count 2, because the echo of the own message was the first. Bob comes from the script, where
  // he is user 11 in the lobby.
  const SeenEvent& from_bob = PumpUntil(names::kPublicMessageReceived, 2);
  EXPECT_EQ(from_bob.Get<rt::Ref<RemoteUser>>(keys::kSender), room->GetUserById(11));
  EXPECT_EQ(from_bob.Get<std::string>(keys::kMessage), "hi alice");
  // A message without data yields a null reference, not an empty object.
  EXPECT_FALSE(from_bob.Get<rt::Ref<wire::TypedObject>>(keys::kData));

  PrivateMessageCommand whisper("psst", 11);
  client_->Send(whisper);
  const SeenEvent& private_echo = PumpUntil(names::kPrivateMessageReceived);
  // The private echo names the own user as sender, although the message was addressed to bob (11).
  EXPECT_EQ(private_echo.Get<rt::Ref<RemoteUser>>(keys::kSender), client_->OwnUser());
  EXPECT_EQ(private_echo.Get<std::string>(keys::kMessage), "psst");
  // The handler noted the thread it ran on: events are delivered by the pumping thread, not by the
  // one that reads the network.
  EXPECT_EQ(private_echo.thread, std::this_thread::get_id());
}

TEST_F(ClientTest, ServerDisconnectionNoticesNameTheirReasonOrUnknown) {
  struct Case {
    uint8_t reason;
    std::string expected;
  };
  // One reason that has an entry in the table and one that falls back to the text for unknown
  // reasons.
  const Case cases[] = {{1, wire::DisconnectReasons::kServerReasons[1]},
                        {9, std::string(texts::kUnknownReason)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reason));
    // The same client goes through both cases, so the wait counts on from the losses already
    // recorded; otherwise the second round would find the first round's event.
    size_t before = Count(names::kConnectionLost);
    ConnectAndLogin();
    peer_.SendServerDisconnection(c.reason);
    const SeenEvent& lost = PumpUntil(names::kConnectionLost, before + 1);
    EXPECT_EQ(lost.Get<std::string>(keys::kReason), c.expected);
    EXPECT_FALSE(client_->OwnUser());
    EXPECT_TRUE(peer_.WaitClientClosed());
    EXPECT_FALSE(client_->IsConnected());
  }
}

TEST_F(ClientTest, ReconnectionOffDropsTheConnectionWithoutRetrying) {
  PeerScript script = Script();
  // With 10 seconds the client would have time to reconnect, so the absence of a try below is due
  // to the notice. The script is set before connecting.
  script.reconnection_seconds = 10;
  peer_.SetScript(script);
  ConnectAndLogin();
  peer_.SendReconnectionOff();
  const SeenEvent& lost = PumpUntil(names::kConnectionLost);
  EXPECT_EQ(lost.Get<std::string>(keys::kReason), wire::DisconnectReasons::Lost());
  EXPECT_EQ(client_->ReconnectionSeconds(), 0);
  EXPECT_EQ(Count(names::kReconnectionTry), 0u);
}

TEST_F(ClientTest, AnUnknownErrorCodeStillFailsTheLoginWithTheGenericText) {
  PeerScript script = Script();
  script.login_error = 999;
  peer_.SetScript(script);
  // Connects and logs in by separate steps, since ConnectAndLogin waits for a login success that
  // does not come here.
  ConnectToPeer();
  LoginCommand login("alice", "secret", "cards");
  client_->Send(login);
  const SeenEvent& failed = PumpUntil(names::kLoginFailed);
  EXPECT_EQ(failed.Get<int16_t>(keys::kErrorCode), 999);
  EXPECT_EQ(failed.Get<std::string>(keys::kErrorMessage),
            wire::ServerErrorTexts::GetText(999, client_->Log()));
  EXPECT_FALSE(client_->OwnUser());
}

TEST_F(ClientTest, LogoutResetsTheSessionButKeepsTheToken) {
  ConnectAndLogin();
  JoinRoomCommand lobby(int32_t{5});
  client_->Send(lobby);
  PumpUntil(names::kRoomJoined);
  LogoutCommand logout;
  client_->Send(logout);
  // The zone named by the event is the one the login asked for, still known although the session
  // is being reset.
  EXPECT_EQ(PumpUntil(names::kLogoutDone).Get<std::string>(keys::kLogoutZone), "cards");
  EXPECT_FALSE(client_->OwnUser());
  EXPECT_FALSE(client_->CurrentRoom());
  EXPECT_FALSE(client_->RoomById(5));
  EXPECT_EQ(client_->ServerSessionId(), "peer-session-token");
}

// Subscribes to the four log levels, turns diagnostics on and sends a login, an extension call and
// a join with a password. Afterwards the collected lines and the objects inside the events are
// searched for the secrets.
TEST_F(ClientTest, NoLogLineOrEventCarriesThePasswordItsHashOrTheToken) {
  std::vector<std::string> lines;
  for (auto level : {wire::ClientLogLevel::Debug, wire::ClientLogLevel::Info,
                     wire::ClientLogLevel::Warn, wire::ClientLogLevel::Error}) {
    client_->Subscribe(wire::ClientLogEvent::TypeForLevel(level), [&](wire::ClientEventBase& e) {
      lines.push_back(wire::EventArgument<std::string>(e, keys::kMessage));
    });
  }
  client_->SetDiagnostics(true);
  ConnectAndLogin("secret");
  auto parameters = wire::TypedObject::NewInstance();
  ExtensionCommand ping("ping", parameters);
  client_->Send(ping);
  PumpUntil(names::kExtensionReplied);
  // A room password goes under the key parameter objects use too.
  JoinRoomCommand join(int32_t{6}, std::string("room-secret"));
  client_->Send(join);
  PumpUntil(names::kRoomJoined);
  client_->Disconnect();
  // Delivers what disconnecting still queued, so the last lines are searched too.
  client_->PumpEvents();

  ASSERT_FALSE(lines.empty());
  // The hash is taken over the token followed by the password, joined without a separator.
  const std::string secrets[] = {"peer-session-token", "secret", "room-secret",
                                 wire::PasswordHasher::Hash("peer-session-tokensecret")};
  // A hex dump shows text in a column of its own on each line; joined, a secret split across
  // lines shows again.
  std::string columns;
  // Takes the text from behind a tab up to the next line break. From "x\tsec\ny\tret" it appends
  // "sec" and "ret", giving "secret"; where no break follows, substr runs to the end of the line.
  for (const std::string& line : lines) {
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', tab + 1)) {
      columns.append(line.substr(tab + 1, line.find('\n', tab) - tab - 1));
    }
  }
  // Adding the joined columns as one more line lets the loop below search them as well.
  lines.push_back(columns);
  for (const std::string& line : lines) {
    for (const std::string& secret : secrets)
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  for (const SeenEvent& event : seen_) {
    for (const auto& [key, value] : *event.arguments) {
      const auto* object = std::any_cast<rt::Ref<wire::TypedObject>>(&value);
      // The cast gives null for arguments of other types, and an object argument may itself be a
      // null reference, so both are skipped before the dump.
      if (object == nullptr || !*object) continue;
      std::string dump = (*object)->ToJson();
      for (const std::string& secret : secrets) {
        EXPECT_EQ(dump.find(secret), std::string::npos) << event.type;
      }
    }
  }
}

}  // namespace
}  // namespace client::testing
