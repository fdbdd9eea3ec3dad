// The response controllers fed messages directly, without a connection: the handler table, the
// join and login model updates, the latency handler, chat messages, and absent or mistyped
// records.
#include <gtest/gtest.h>

#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/latency_monitor.h"
#include "netclient/protocol.h"
#include "netclient/response_controllers.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netwire/faults.h"

namespace client {
namespace {

namespace ids = protocol::ids;
namespace names = wire::event_names;
namespace keys = wire::event_keys;
using testing::GameServerPeer;
using testing::PeerRoom;
using testing::PeerUser;

// Passes server messages to the response controllers by hand and checks the events raised and the
// state of the client's model. LoginReply and JoinReply build the records of a successful answer,
// and tests spoil or replace parts of them to get the failing ones. Handle runs a message through
// the system controller and then pumps the queue, so results are in events_ on return. Login has
// to come before the other steps where a test needs a known own user, and rooms and users persist
// from one Handle call to the next within a test.
class ControllersTest : public ::testing::Test {
 protected:
  ControllersTest() {
    for (std::string_view type : wire::kClientEventNames) {
      client_->Subscribe(type, [this](wire::ClientEventBase& event) {
        events_.push_back(rt::Ref<wire::ClientEventBase>(&event));
      });
    }
  }

  // Content may be null, which stands for a message without a body. A fault from the controller
  // leaves this method before the pump.
  void Handle(int id, rt::Ref<wire::TypedObject> content) {
    wire::WireMessage message(id, std::move(content), protocol::kSystemController);
    system_.Handle(message);
    client_->PumpEvents();
  }

  rt::Ref<wire::TypedObject> LoginReply(std::vector<PeerRoom> rooms) {
    auto reply = wire::TypedObject::NewInstance();
    reply->PutUtfString(protocol::login_keys::kZone, std::string("cards"));
    reply->PutUtfString(protocol::login_keys::kUserName, std::string("alice"));
    reply->PutInt(protocol::login_keys::kUserId, 7);
    auto list = wire::TypedArray::NewInstance();
    for (const PeerRoom& room : rooms) list->AddTypedArray(GameServerPeer::RoomArray(room));
    // The list is written even when there are no rooms, so an empty list stays distinct from an
    // absent one, which is a fault.
    reply->PutTypedArray(protocol::login_keys::kRoomList, list);
    return reply;
  }

  // The users travel in a list of their own beside the room record, and both records are needed
  // for a join to succeed.
  rt::Ref<wire::TypedObject> JoinReply(const PeerRoom& room) {
    auto reply = wire::TypedObject::NewInstance();
    auto users = wire::TypedArray::NewInstance();
    for (const PeerUser& user : room.users) users->AddTypedArray(GameServerPeer::UserArray(user));
    reply->PutTypedArray(protocol::room_keys::kRoomData, GameServerPeer::RoomArray(room));
    reply->PutTypedArray(protocol::room_keys::kUserList, users);
    return reply;
  }

  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (const auto& event : events_) types.push_back(event->Type());
    return types;
  }

  // The client comes first because the initializer of system_ calls it for the transport.
  rt::Ref<GameServerClient> client_ = rt::MakeRef<GameServerClient>();
  SystemResponseController system_{client_->Transport()};
  std::vector<rt::Ref<wire::ClientEventBase>> events_;
};

// Rooms keep their identity: a login reply for room 5 updates the object already in the model, so
// references held elsewhere stay current.
TEST_F(ControllersTest, LoginMergesKnownRoomsAndJoinCountsTheOwnUserAgain) {
  PeerRoom lobby{5, "lobby", "default", false, 20, {{11, "bob", 0, 2}, {7, "alice", 0, 1}}};
  Handle(ids::kLogin, LoginReply({lobby}));
  rt::Ref<RemoteRoom> known = client_->RoomById(5);
  ASSERT_TRUE(known);
  // A second login reply on the same model, as after a logout and a new login.
  client_->SetOwnUser(nullptr);
  Handle(ids::kLogin, LoginReply({lobby}));
  EXPECT_EQ(client_->RoomById(5), known);

  // No join is sent here, so the pending flag is set by hand to let the reply clear it.
  client_->SetJoinPending(true);
  Handle(ids::kJoinRoom, JoinReply(lobby));
  EXPECT_FALSE(client_->JoinPending());
  EXPECT_EQ(client_->CurrentRoom(), known);
  rt::Ref<RemoteUser> own = client_->OwnUser();
  ASSERT_TRUE(own);
  // The join lists id 7 among the room's users. The room must hold the own user object itself, not
  // a second object with the same id.
  EXPECT_EQ(known->GetUserById(7), own);
  // The own user is known from the login and listed by the room: releasing one reference
  // keeps it.
  client_->Users()->ReleaseUser(*own, false);
  EXPECT_EQ(client_->Users()->GetUserById(7), own);
}

// A refused join clears the pending flag just as a successful one does. Three messages are handled
// but two events result, because the join error notice without a code raises nothing.
TEST_F(ControllersTest, FailuresClearJoinPendingAndTheJoinErrorNoticeNeedsACode) {
  client_->SetJoinPending(true);
  auto refused = wire::TypedObject::NewInstance();
  refused->PutShort(protocol::error_keys::kCode, 19);
  Handle(ids::kJoinRoom, refused);
  EXPECT_FALSE(client_->JoinPending());
  Handle(ids::kJoinError, wire::TypedObject::NewInstance());
  Handle(ids::kJoinError, refused);
  EXPECT_EQ(Types(), (std::vector<std::string>{std::string(names::kRoomJoinFailed),
                                               std::string(names::kRoomJoinFailed)}));
  // The code is stored as a short, so it is read back as int16_t. Index 1 is the event from the
  // notice that did carry a code.
  EXPECT_EQ(wire::EventArgument<int16_t>(*events_[1], keys::kErrorCode), 19);
}

TEST_F(ControllersTest, AbsentOrMistypedRecordsAreClientFaultsWithoutEvents) {
  auto no_rooms = LoginReply({});
  // Writing null over the entry keeps the key but takes away the record.
  no_rooms->PutTypedArray(protocol::login_keys::kRoomList, nullptr);
  auto mistyped = LoginReply({});
  // The id is now text instead of an integer, while the rest of the login stays valid.
  mistyped->PutUtfString(protocol::login_keys::kUserId, std::string("seven"));
  auto no_users = JoinReply({5, "lobby", "default", false, 10, {}});
  no_users->PutTypedArray(protocol::room_keys::kUserList, nullptr);
  struct Case {
    int id;
    rt::Ref<wire::TypedObject> content;
  };
  // The last two cases go further: a login with no content at all, and a room creation answer with
  // neither a room nor an error code.
  for (const Case& c :
       {Case{ids::kLogin, no_rooms}, Case{ids::kLogin, mistyped}, Case{ids::kJoinRoom, no_users},
        Case{ids::kLogin, nullptr}, Case{ids::kCreateRoom, wire::TypedObject::NewInstance()}}) {
    EXPECT_THROW(Handle(c.id, c.content), wire::ClientFault);
  }
  EXPECT_TRUE(events_.empty());
  // Failed logins must not leave a half-made session behind, so the own user is still unset after
  // all the cases.
  EXPECT_FALSE(client_->OwnUser());
}

// Id 3 has no handler and is ignored. A latency answer is also ignored while no monitor is set, as
// there is nothing to take an average from.
TEST_F(ControllersTest, UnknownIdsAndLatencyWithoutMonitorRaiseNothing) {
  Handle(3, wire::TypedObject::NewInstance());
  Handle(ids::kLatency, wire::TypedObject::NewInstance());
  EXPECT_TRUE(events_.empty());

  // The constant average shows where the reported value comes from: the message is empty, so 42
  // can only be the monitor's.
  class FixedMonitor : public ILatencyMonitor {
   public:
    void Stop() override {}
    void Release() override {}
    bool IsRunning() const override { return true; }
    int32_t AverageLatency() override { return 42; }
  };
  client_->SetLatencyMonitor(std::make_shared<FixedMonitor>());
  Handle(ids::kLatency, wire::TypedObject::NewInstance());
  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kLatencyReport)});
  EXPECT_EQ(wire::EventArgument<int32_t>(*events_[0], keys::kLatency), 42);
}

TEST_F(ControllersTest, ExtensionRepliesNameTheirRoomAndUdpPacket) {
  // This controller shares the client's transport, so its events arrive in the same events_ list.
  ExtensionResponseController extension(client_->Transport());
  auto reply = wire::TypedObject::NewInstance();
  reply->PutInt(protocol::extension_keys::kRoomId, 77);
  wire::WireMessage message(99, reply, protocol::kExtensionController);
  // The UDP mark makes the controller add a packet id. The content holds none, so the value is 0.
  message.SetUdp(true);
  extension.Handle(message);
  wire::WireMessage bare(13, wire::TypedObject::NewInstance(), protocol::kExtensionController);
  extension.Handle(bare);
  client_->PumpEvents();
  ASSERT_EQ(events_.size(), 2u);
  // The argument map is read directly because the test must tell an absent key from a null value.
  // Room 77 is unknown, so its id is given while the room entry is present but null.
  const auto& named = *events_[0]->GetArguments();
  EXPECT_EQ(std::any_cast<int32_t>(named.at(std::string(keys::kSourceRoom))), 77);
  EXPECT_FALSE(std::any_cast<rt::Ref<RemoteRoom>>(named.at(std::string(keys::kRoom))));
  EXPECT_EQ(std::any_cast<int64_t>(named.at(std::string(keys::kPacketId))), 0);
  // A message with empty content still names a command, the empty string, and has neither the
  // source room nor the packet id key.
  const auto& plain = *events_[1]->GetArguments();
  EXPECT_EQ(std::any_cast<std::string>(plain.at(std::string(keys::kCommand))), "");
  EXPECT_EQ(plain.count(std::string(keys::kSourceRoom)), 0u);
  EXPECT_EQ(plain.count(std::string(keys::kPacketId)), 0u);
}

TEST_F(ControllersTest, ChatMessagesNameTheirRoomAndSenderOrAreDroppedWithAWarning) {
  std::vector<std::string> warnings;
  // Warnings are collected apart from events_, so a dropped message can show a warning and still
  // leave events_ empty.
  client_->Subscribe(wire::ClientLogEvent::TypeForLevel(wire::ClientLogLevel::Warn),
                     [&](wire::ClientEventBase& event) {
                       warnings.push_back(wire::EventArgument<std::string>(event, keys::kMessage));
                     });
  // The login brings no rooms; the join alone puts room 5 and bob into the model. User 40 stays
  // unknown.
  Handle(ids::kLogin, LoginReply({}));
  Handle(ids::kJoinRoom, JoinReply({5, "lobby", "default", false, 20, {{11, "bob", 0, 2}}}));
  namespace chat = protocol::chat_keys;
  auto data = wire::TypedObject::NewInstance();
  data->PutInt("seat", 3);
  // The sender array is what the server adds for a sender the client may not know.
  auto message = [&](int type, int32_t room, int32_t sender, bool with_sender_array) {
    auto content = GameServerPeer::ChatMessage(type, room, sender, "hi", data);
    if (with_sender_array) {
      content->PutTypedArray(chat::kSender, GameServerPeer::UserArray({40, "carol", 0, 0}));
    }
    return content;
  };
  struct Case {
    const char* what;
    rt::Ref<wire::TypedObject> content;
    std::string_view event;  // empty: none
    const char* sender;      // empty: no sender
    std::string warning;     // empty: none
  };
  // Public and private messages treat the sender array differently. For user 40 a public message
  // has a null sender even with the array, while a private one takes carol from it. A private
  // message with neither a known user nor an array is dropped with a warning; the unsupported type
  // is dropped without one.
  const Case cases[] = {
      {"public from a room member", message(0, 5, 11, false), names::kPublicMessageReceived, "bob",
       ""},
      {"public from an unknown user", message(0, 5, 40, true), names::kPublicMessageReceived, "",
       ""},
      {"public in an unknown room", message(0, 99, 11, false), "", "",
       std::string(texts::kMessageRoomUnknown) + " 99"},
      {"private from a known user", message(1, -1, 11, false), names::kPrivateMessageReceived,
       "bob", ""},
      {"private from the sender array", message(1, -1, 40, true), names::kPrivateMessageReceived,
       "carol", ""},
      {"private from nobody known", message(1, -1, 40, false), "", "",
       std::string(texts::kMessageSenderUnknown)},
      {"a type this client does not take", message(6, 5, 11, true), "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both lists are emptied for each case, while the model is shared by all of them.
    events_.clear();
    warnings.clear();
    Handle(ids::kChatMessage, c.content);
    EXPECT_EQ(warnings,
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    if (c.event.empty()) {
      EXPECT_TRUE(events_.empty());
      continue;
    }
    ASSERT_EQ(Types(), std::vector<std::string>{std::string(c.event)});
    const wire::ClientEventBase& event = *events_[0];
    EXPECT_EQ(wire::EventArgument<std::string>(event, keys::kMessage), "hi");
    EXPECT_EQ(wire::EventArgument<rt::Ref<wire::TypedObject>>(event, keys::kData), data);
    auto sender = wire::EventArgument<rt::Ref<RemoteUser>>(event, keys::kSender);
    // A null sender is compared as an empty name, matching the empty entry in the table.
    EXPECT_EQ(sender ? sender->Name() : "", c.sender);
    if (c.event == names::kPublicMessageReceived) {
      EXPECT_EQ(wire::EventArgument<rt::Ref<RemoteRoom>>(event, keys::kRoom), client_->RoomById(5));
    } else {
      // A private message has no room key at all, not one with a null value.
      EXPECT_FALSE(event.GetArguments()->count(std::string(keys::kRoom)));
    }
  }
  // A sender known only from its array is not taken into the model.
  EXPECT_FALSE(client_->Users()->GetUserById(40));

  // Room and sender are both known here, so the missing text alone causes the fault. Unlike an
  // unknown room or sender, it is not reduced to a warning.
  auto textless = message(0, 5, 11, false);
  textless->PutUtfString(chat::kText, std::nullopt);
  events_.clear();
  EXPECT_THROW(Handle(ids::kChatMessage, textless), wire::ClientFault);
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace client
