// The commands' validation and content, and the facade's checks that need no connection.
#include "netclient/commands.h"

#include <gtest/gtest.h>

#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netclient/room_commands.h"
#include "netwire/faults.h"
#include "netwire/password_hasher.h"

namespace client {
namespace {

namespace keys = wire::event_keys;
namespace names = wire::event_names;

// The facade after a handshake answer that gave this token.
rt::Ref<GameServerClient> ClientWithToken(const std::string& token) {
  auto client = rt::MakeRef<GameServerClient>();
  // The reply is handed to OnHandshakeReply as an event, with the content under kMessage, so the
  // client gets its token without any connection.
  auto reply = wire::TypedObject::NewInstance();
  reply->PutUtfString(protocol::handshake_keys::kSessionToken, token);
  reply->PutInt(protocol::handshake_keys::kCompressionThreshold, 500);
  reply->PutInt(protocol::handshake_keys::kMaxMessageSize, 5000);
  wire::ClientEvent handshake(std::string(names::kHandshakeDone),
                              wire::MakeEventArguments({{keys::kMessage, reply}}));
  client->OnHandshakeReply(handshake);
  return client;
}

// An empty result means that the command was accepted. Only a ValidationFault is turned into a
// list; any other fault reaches the test.
std::vector<std::string> ValidationErrors(ICommand& command, GameServerClient& client) {
  try {
    command.Validate(client);
  } catch (const wire::ValidationFault& fault) {
    return fault.Errors();
  }
  return {};
}

// The password sent is the hash of the token followed by the password: "t0k3n" and "secret" are
// hashed as "t0k3nsecret".
TEST(SessionCommandTest, LoginHashesTokenAndPasswordAndRefusesWithoutAToken) {
  auto client = ClientWithToken("t0k3n");
  LoginCommand login("alice", "secret", "cards");
  login.Validate(*client);
  login.Execute(*client);
  EXPECT_EQ(login.Content()->GetUtfString(protocol::login_keys::kPassword),
            wire::PasswordHasher::Hash("t0k3nsecret"));
  EXPECT_EQ(login.Content()->GetUtfString(protocol::login_keys::kZone), "cards");
  EXPECT_EQ(login.Content()->GetUtfString(protocol::login_keys::kUserName), "alice");

  // Without a handshake there is no token to mix in, so a login with a password is refused.
  auto fresh = rt::MakeRef<GameServerClient>();
  LoginCommand replayable("alice", "secret", "cards");
  EXPECT_EQ(ValidationErrors(replayable, *fresh),
            std::vector<std::string>{std::string(texts::kNoSessionToken)});
  // A guest has no password to hash, so the missing token does not matter and an empty password is
  // sent.
  LoginCommand guest("guest", std::nullopt, "cards");
  guest.Validate(*fresh);
  guest.Execute(*fresh);
  EXPECT_EQ(guest.Content()->GetUtfString(protocol::login_keys::kPassword), "");
}

// The whole error list is compared each time, so a case also fails if a second rule reports
// something.
TEST(SessionCommandTest, LoginAndLogoutRulesAgainstTheSession) {
  auto client = ClientWithToken("t");
  LoginCommand no_zone("alice", "secret");
  EXPECT_EQ(ValidationErrors(no_zone, *client),
            std::vector<std::string>{std::string(texts::kMissingZone)});
  LogoutCommand logout;
  EXPECT_EQ(ValidationErrors(logout, *client),
            std::vector<std::string>{std::string(texts::kNotLoggedIn)});
  // The own user is what marks the session as logged in. Setting it turns both answers round:
  // login is now refused, and the same logout object that failed before passes, since validation
  // reads the client at the time of the call.
  client->SetOwnUser(rt::MakeRef<RemoteUser>(1, "alice", true));
  LoginCommand again("alice", "secret", "cards");
  EXPECT_EQ(ValidationErrors(again, *client),
            std::vector<std::string>{std::string(texts::kAlreadyLoggedIn)});
  EXPECT_TRUE(ValidationErrors(logout, *client).empty());
}

// The content is complete after construction; neither Validate nor Execute is called here. The
// reconnection token accounts for the third entry, and without one its key is left out instead of
// being sent empty.
TEST(SessionCommandTest, HandshakeCarriesTheTokenOnlyOnReconnection) {
  HandshakeCommand first("1.7.5", std::nullopt, "C");
  HandshakeCommand again("1.7.5", "tok", "C");
  EXPECT_EQ(first.Content()->Size(), 2);
  EXPECT_EQ(again.Content()->Size(), 3);
  EXPECT_EQ(again.Content()->GetUtfString(protocol::handshake_keys::kReconnectionToken), "tok");
  wire::WireMessage message = again.GetMessage();
  EXPECT_EQ(message.Id(), protocol::ids::kHandshake);
  EXPECT_EQ(message.TargetController(), protocol::kSystemController);
  EXPECT_FALSE(message.IsEncrypted());
}

// Comparing the full key list catches a key written for an option that was not given, which
// reading single values would miss.
TEST(RoomCommandTest, JoinWritesOnlyWhatItWasGiven) {
  auto client = rt::MakeRef<GameServerClient>();
  namespace room = protocol::room_keys;
  struct Case {
    JoinRoomCommand::RoomChoice room;
    std::optional<std::string> password;
    bool spectator;
    std::vector<std::string> keys;
  };
  // An empty name and id 0 count as given rooms and are written. A room object is written under
  // the same key as a numeric id.
  const Case cases[] = {
      {std::string(""), std::nullopt, false, {std::string(room::kRoomName)}},
      {int32_t{0}, std::nullopt, false, {std::string(room::kRoomToJoin)}},
      {rt::MakeRef<RemoteRoom>(9, "r", "g"),
       "pw",
       true,
       {std::string(room::kRoomToJoin), std::string(room::kPassword),
        std::string(room::kAsSpectator)}},
  };
  for (const Case& c : cases) {
    JoinRoomCommand join(c.room, c.password, std::nullopt, c.spectator);
    join.Validate(*client);
    join.Execute(*client);
    EXPECT_EQ(join.Content()->GetKeys(), c.keys);
  }
  // Only the empty alternative of the variant counts as no room at all.
  JoinRoomCommand nothing(std::monostate{});
  EXPECT_EQ(ValidationErrors(nothing, *client),
            std::vector<std::string>{std::string(texts::kMissingRoom)});
}

// Both defaults are written out: the room id as -1 and the parameters as an empty object, so
// neither key is absent.
TEST(RoomCommandTest, ExtensionWithoutRoomCarriesMinusOneAndEmptyParameters) {
  auto client = rt::MakeRef<GameServerClient>();
  ExtensionCommand request("fold");
  request.Validate(*client);
  request.Execute(*client);
  EXPECT_EQ(request.Content()->GetInt(protocol::extension_keys::kRoomId), -1);
  EXPECT_EQ(request.Content()->GetTypedObject(protocol::extension_keys::kParameters)->Size(), 0);
  wire::WireMessage message = request.GetMessage();
  EXPECT_EQ(message.TargetController(), protocol::kExtensionController);
  EXPECT_EQ(message.Id(), protocol::ids::kExtension);
  ExtensionCommand unnamed("");
  EXPECT_EQ(ValidationErrors(unnamed, *client),
            std::vector<std::string>{std::string(texts::kMissingCommand)});
}

// Validation does not stop at the first error: the text error comes first and the room or
// recipient error after it. Execute then needs a room and an own user, which the test supplies one
// at a time.
TEST(RoomCommandTest, MessagesCollectEveryErrorAndNeedARoomAndAnOwnUser) {
  auto client = rt::MakeRef<GameServerClient>();
  auto elsewhere = rt::MakeRef<RemoteRoom>(3, "elsewhere", "g");
  PublicMessageCommand empty("", nullptr, elsewhere);
  EXPECT_EQ(ValidationErrors(empty, *client),
            (std::vector<std::string>{std::string(texts::kMissingText),
                                      std::string(texts::kRoomNotJoined) + elsewhere->ToText()}));
  // The refused recipient is appended to the text, so the error ends in "-1".
  PrivateMessageCommand nobody("", -1);
  EXPECT_EQ(ValidationErrors(nobody, *client),
            (std::vector<std::string>{std::string(texts::kMissingText),
                                      std::string(texts::kInvalidRecipient) + "-1"}));

  // Validation accepts a message without a room. The current room is looked up only in Execute,
  // which throws when there is none.
  PublicMessageCommand roomless("hi");
  roomless.Validate(*client);
  EXPECT_THROW(roomless.Execute(*client), wire::ClientFault);
  auto room = rt::MakeRef<RemoteRoom>(4, "lobby", "g");
  client->SetCurrentRoom(room);
  // A current room is now set, so what is still missing for Execute is the own user.
  PublicMessageCommand ownerless("hi");
  EXPECT_THROW(ownerless.Execute(*client), wire::ClientFault);

  client->SetOwnUser(rt::MakeRef<RemoteUser>(7, "alice", true));
  PublicMessageCommand hello("hi");
  hello.Execute(*client);
  // The command was built without a room; Execute has filled in the current one, and the content
  // takes room 4 and sender 7 from the client.
  EXPECT_EQ(hello.Room(), room);
  EXPECT_EQ(hello.Content()->GetInt(protocol::chat_keys::kRoomId), 4);
  EXPECT_EQ(hello.Content()->GetInt(protocol::chat_keys::kSenderId), 7);
  EXPECT_EQ(hello.Content()->GetByte(protocol::chat_keys::kType), ChatMessageCommand::kPublic);
  PrivateMessageCommand whisper("psst", 11);
  whisper.Execute(*client);
  EXPECT_EQ(whisper.Content()->GetInt(protocol::chat_keys::kRecipient), 11);
  EXPECT_EQ(whisper.Content()->GetUtfString(protocol::chat_keys::kText), "psst");
}

// The room argument does not help here: the client has joined no room, and that is the single
// error reported.
TEST(RoomCommandTest, LeaveNeedsAJoinedRoomEvenWhenGivenOne) {
  auto client = rt::MakeRef<GameServerClient>();
  auto room = rt::MakeRef<RemoteRoom>(4, "lobby", "g");
  LeaveRoomCommand leave(room);
  EXPECT_EQ(ValidationErrors(leave, *client),
            std::vector<std::string>{std::string(texts::kNotInARoom)});
  // Execute is called without Validate, to show that leaving the current room sends no room id:
  // the content stays empty.
  LeaveRoomCommand current;
  current.Execute(*client);
  EXPECT_EQ(current.Content()->Size(), 0);
}

TEST(FacadeTest, SendingWhileDisconnectedOnlyWarns) {
  auto client = rt::MakeRef<GameServerClient>();
  std::vector<std::string> warnings;
  client->Subscribe(wire::ClientLogEvent::TypeForLevel(wire::ClientLogLevel::Warn),
                    [&](wire::ClientEventBase& event) {
                      warnings.push_back(wire::EventArgument<std::string>(event, keys::kMessage));
                    });
  JoinRoomCommand join(int32_t{1});
  client->Send(join);
  // The flag must stay clear, because a join that was not sent will get no reply to reset it.
  EXPECT_FALSE(client->JoinPending());
  // Log events pass through the same queue as other events, so the warning reaches its listener
  // only with this pump.
  client->PumpEvents();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], std::string(texts::kCannotSend) + " JoinRoomCommand");
}

// Each call has one bad argument: an empty host with a usable port, then ports just above 65535
// and below zero with a usable host. The fault must come before the client starts connecting.
TEST(FacadeTest, ConnectRefusesBadHostsAndPortsWithoutChangingState) {
  auto client = rt::MakeRef<GameServerClient>();
  EXPECT_THROW(client->Connect("", 9933), wire::ArgumentFault);
  EXPECT_THROW(client->Connect("127.0.0.1", 65536), wire::ArgumentFault);
  EXPECT_THROW(client->Connect("127.0.0.1", -2), wire::ArgumentFault);
  EXPECT_FALSE(client->IsConnecting());
  EXPECT_EQ(client->GetVersion(), "1.7.5");
}

// A throwing listener must cost only its own event. The second event was queued behind the faulty
// one and still arrives in the same pump.
TEST(FacadeTest, AListenerFaultIsLoggedAndTheBatchGoesOn) {
  auto client = rt::MakeRef<GameServerClient>();
  std::vector<std::string> delivered;
  client->Subscribe("first", [](wire::ClientEventBase&) { throw std::runtime_error("boom"); });
  client->Subscribe("second",
                    [&](wire::ClientEventBase& event) { delivered.push_back(event.Type()); });
  std::vector<std::string> errors;
  client->Subscribe(wire::ClientLogEvent::TypeForLevel(wire::ClientLogLevel::Error),
                    [&](wire::ClientEventBase& event) {
                      errors.push_back(wire::EventArgument<std::string>(event, keys::kMessage));
                    });
  client->RaiseEvent(rt::MakeRef<wire::ClientEvent>("first"));
  client->RaiseEvent(rt::MakeRef<wire::ClientEvent>("second"));
  client->PumpEvents();
  EXPECT_EQ(delivered, std::vector<std::string>{"second"});
  // The fault is logged while the first batch is being delivered, so the test pumps once more
  // before it looks for the error event.
  client->PumpEvents();
  ASSERT_EQ(errors.size(), 1u);
  // Only the listener's own text is searched for, which leaves the log free to put other words
  // around it.
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

}  // namespace
}  // namespace client
