// The room and user update handlers fed messages directly: the handler table, users entering,
// leaving and lost from several rooms, room removal, renames, password and capacity changes that
// keep both registries current, variables notices, player and spectator switches, and searches.
#include <gtest/gtest.h>

#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netclient/response_controllers.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netwire/faults.h"

namespace client {
namespace {

namespace ids = protocol::ids;
namespace names = wire::event_names;
namespace keys = wire::event_keys;
namespace notice = protocol::notice_keys;
using testing::GameServerPeer;
using testing::PeerRoom;
using testing::PeerUser;

// The tests work without a network: Handle wraps an object in a message, gives it to the
// controller and pumps the client, so the resulting events have reached the subscribers when it
// returns. The subscribers fill events_ and warnings_, which the tests read directly or through
// Types and Arg. LoginAndJoin first fills the registries and then clears events_, so indexes count
// from a test's own first message. Warnings are not cleared there, and a test that provokes them
// in several steps clears them itself or compares the accumulated list.
class UpdateHandlersTest : public ::testing::Test {
 protected:
  UpdateHandlersTest() {
    for (std::string_view type : wire::kClientEventNames) {
      client_->Subscribe(type, [this](wire::ClientEventBase& event) {
        // The event arrives by reference, so a counted reference is kept to read its arguments
        // after the pump has finished with it.
        events_.push_back(rt::Ref<wire::ClientEventBase>(&event));
      });
    }
    // Warnings reach the test as log events of their own type, and only their text is kept.
    client_->Subscribe(
        wire::ClientLogEvent::TypeForLevel(wire::ClientLogLevel::Warn),
        [this](wire::ClientEventBase& event) {
          warnings_.push_back(wire::EventArgument<std::string>(event, keys::kMessage));
        });
  }

  // If the handler throws, the pump is skipped and the fault reaches the caller; events raised
  // before it then wait for the next pump.
  void Handle(int id, rt::Ref<wire::TypedObject> content) {
    wire::WireMessage message(id, std::move(content), protocol::kSystemController);
    system_.Handle(message);
    client_->PumpEvents();
  }

  // Logs in as alice (id 7) and joins each room, with its users, in turn.
  void LoginAndJoin(const std::vector<PeerRoom>& rooms) {
    auto login = wire::TypedObject::NewInstance();
    login->PutUtfString(protocol::login_keys::kUserName, std::string("alice"));
    login->PutInt(protocol::login_keys::kUserId, 7);
    // The list is empty, so each room below becomes known through its join reply alone.
    login->PutTypedArray(protocol::login_keys::kRoomList, wire::TypedArray::NewInstance());
    Handle(ids::kLogin, login);
    for (const PeerRoom& room : rooms) {
      auto reply = wire::TypedObject::NewInstance();
      auto users = wire::TypedArray::NewInstance();
      for (const PeerUser& user : room.users) {
        users->AddTypedArray(GameServerPeer::UserArray(user));
      }
      reply->PutTypedArray(protocol::room_keys::kRoomData, GameServerPeer::RoomArray(room));
      reply->PutTypedArray(protocol::room_keys::kUserList, users);
      Handle(ids::kJoinRoom, reply);
    }
    // Drops the login and join events, which are not what the tests look at.
    events_.clear();
  }

  // The part shared by notices about a room; each test adds the fields its message needs.
  static rt::Ref<wire::TypedObject> RoomNotice(int32_t room) {
    auto content = wire::TypedObject::NewInstance();
    content->PutInt(notice::kRoomId, room);
    return content;
  }

  // In order of delivery, so comparing the result checks the number and the sequence of events at
  // once.
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (const auto& event : events_) types.push_back(event->Type());
    return types;
  }

  // The index is checked by at(), which throws when too few events were raised. Tests ask for
  // counts and player ids as int32_t although the messages carry them as shorts, and for error
  // codes as int16_t.
  template <typename T>
  T Arg(size_t index, std::string_view key) const {
    return wire::EventArgument<T>(*events_.at(index), key);
  }

  // Must stay ahead of system_, which is built from this client's transport.
  rt::Ref<GameServerClient> client_ = rt::MakeRef<GameServerClient>();
  SystemResponseController system_{client_->Transport()};
  std::vector<rt::Ref<wire::ClientEventBase>> events_;
  std::vector<std::string> warnings_;
};

TEST_F(UpdateHandlersTest, TheHandlerTableHoldsAllItsIdsInRegistrationOrder) {
  // Compared as a sequence, not as a set: 19 stands between 9 and 11, and 203 before 202. Adding
  // or moving a registration means changing this list.
  const std::vector<int> expected = {
      0,   1,   2,   4,  6,  7,   8,   9,   19, 11, 12,   15,   16,   17,   18,   200,  201,  203,
      202, 205, 204, 27, 28, 300, 301, 303, 29, 30, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
  EXPECT_EQ(system_.HandlerIds(), expected);
  // Every id of the table is taken: none of them gives the unknown-id warning.
  for (int id : system_.HandlerIds()) {
    SCOPED_TRACE(id);
    // Cleared for each id, so a warning is reported under the id that SCOPED_TRACE names.
    warnings_.clear();
    try {
      // The object is empty, so a handler that needs a field may throw. Only a client fault is
      // accepted; another exception fails the test.
      Handle(id, wire::TypedObject::NewInstance());
    } catch (const wire::ClientFault&) {
      // A reply that lacks its records; the handler was found.
    }
    // Handle does not reach its own pump when the handler throws, so warnings still queued are
    // delivered here before the check.
    client_->PumpEvents();
    // Other warnings are allowed, since an empty message may well cause some; only the unknown-id
    // text would mean that no handler was found.
    for (const std::string& warning : warnings_) {
      EXPECT_EQ(warning.find(texts::kUnknownMessageId), std::string::npos) << warning;
    }
  }
  warnings_.clear();
  // The counterpart: 13 is not in the table and gives exactly the warning that the loop rules out.
  Handle(13, wire::TypedObject::NewInstance());
  EXPECT_EQ(warnings_, std::vector<std::string>{std::string(texts::kUnknownMessageId) + " 13"});
}

TEST_F(UpdateHandlersTest, AUserEntersAndCountsChangeWithAndWithoutSpectators) {
  LoginAndJoin({{5, "lobby", "default", false, 20, {{11, "bob", 0, 2}}}});
  rt::Ref<RemoteRoom> lobby = client_->RoomById(5);
  auto entered = RoomNotice(5);
  // The last number is carol's player id in the room, read back below as PlayerIdIn(5).
  entered->PutTypedArray(notice::kUser, GameServerPeer::UserArray({12, "carol", 0, 3}));
  Handle(ids::kUserEnterRoom, entered);
  // The client does not know room 99, so dave is neither announced nor registered, which the
  // single event and the lookup of id 13 confirm.
  auto elsewhere = RoomNotice(99);
  elsewhere->PutTypedArray(notice::kUser, GameServerPeer::UserArray({13, "dave", 0, 0}));
  Handle(ids::kUserEnterRoom, elsewhere);

  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kUserEntered)});
  rt::Ref<RemoteUser> carol = Arg<rt::Ref<RemoteUser>>(0, keys::kUser);
  EXPECT_EQ(carol->Name(), "carol");
  EXPECT_EQ(Arg<rt::Ref<RemoteRoom>>(0, keys::kRoom), lobby);
  // The room and the client's user registry must hold the same object as the event, not copies
  // that could drift apart.
  EXPECT_EQ(lobby->GetUserById(12), carol);
  EXPECT_EQ(client_->Users()->GetUserById(12), carol);
  EXPECT_EQ(carol->PlayerIdIn(5), 3);
  EXPECT_FALSE(client_->Users()->GetUserById(13));

  events_.clear();
  auto counts = RoomNotice(5);
  counts->PutShort(notice::kUserCount, 4);
  counts->PutShort(notice::kSpectatorCount, 2);
  Handle(ids::kUserCountChange, counts);
  // No spectator count in this one. It reads as 0 rather than as unchanged: the room goes from 2
  // spectators to 0.
  auto users_only = RoomNotice(5);
  users_only->PutShort(notice::kUserCount, 3);
  Handle(ids::kUserCountChange, users_only);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(Arg<int32_t>(0, keys::kUserCount), 4);
  EXPECT_EQ(Arg<int32_t>(0, keys::kSpectatorCount), 2);
  EXPECT_EQ(Arg<int32_t>(1, keys::kUserCount), 3);
  EXPECT_EQ(Arg<int32_t>(1, keys::kSpectatorCount), 0);
  EXPECT_EQ(lobby->UserCount(), 3);
  EXPECT_EQ(lobby->SpectatorCount(), 0);
}

TEST_F(UpdateHandlersTest, AUserLostFromThreeRoomsLeavesEachAndTheRegistry) {
  // One user with the same id in three join replies, so the registry's single entry is shared by
  // three rooms.
  PeerUser bob{11, "bob", 0, 1};
  LoginAndJoin({{5, "lobby", "default", false, 20, {bob}},
                {6, "table", "default", true, 4, {bob}},
                {8, "bar", "default", false, 9, {bob}}});
  rt::Ref<RemoteUser> known = client_->Users()->GetUserById(11);
  ASSERT_TRUE(known);
  auto lost = wire::TypedObject::NewInstance();
  // Here the key holds the bare id, while the notice of a user entering puts a whole user array
  // under it.
  lost->PutInt(notice::kUser, 11);
  Handle(ids::kUserLost, lost);

  // A loss is reported as one user-left event per room; no event of another kind is raised.
  ASSERT_EQ(Types(), std::vector<std::string>(3, std::string(names::kUserLeft)));
  std::vector<int32_t> rooms;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Arg<rt::Ref<RemoteUser>>(i, keys::kUser), known);
    rooms.push_back(Arg<rt::Ref<RemoteRoom>>(i, keys::kRoom)->Id());
    // The room itself stays known and has only dropped the user.
    EXPECT_FALSE(client_->RoomById(rooms.back())->GetUserById(11));
  }
  // Sorted first, so the test does not depend on the order in which the rooms are visited.
  std::sort(rooms.begin(), rooms.end());
  EXPECT_EQ(rooms, (std::vector<int32_t>{5, 6, 8}));
  // With no room left that holds him, the client's registry has let him go too.
  EXPECT_FALSE(client_->Users()->GetUserById(11));

  // Lost again: nobody to lose, nothing raised.
  events_.clear();
  Handle(ids::kUserLost, lost);
  EXPECT_TRUE(events_.empty());
}

TEST_F(UpdateHandlersTest, RoomChangesKeepBothRegistriesCurrent) {
  LoginAndJoin({{5, "lobby", "default", false, 20, {{11, "bob", 0, 2}}}});
  std::shared_ptr<RoomRegistry> rooms = client_->Rooms();
  rt::Ref<RemoteRoom> lobby = client_->RoomById(5);
  namespace change = protocol::room_change_keys;

  auto rename = RoomNotice(5);
  rename->PutUtfString(change::kNewName, std::string("hall"));
  Handle(ids::kRenameRoom, rename);
  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kRoomRenamed)});
  EXPECT_EQ(Arg<std::string>(0, keys::kOldName), "lobby");
  EXPECT_EQ(Arg<rt::Ref<RemoteRoom>>(0, keys::kRoom)->Name(), "hall");
  // The lookup by name must follow the rename: the new name finds the same room object and the old
  // one finds nothing.
  EXPECT_EQ(rooms->GetRoomByName("hall"), lobby);
  EXPECT_FALSE(rooms->GetRoomByName("lobby"));

  auto password = RoomNotice(5);
  password->PutBool(change::kNewPassword, true);
  Handle(ids::kSetRoomPassword, password);
  EXPECT_TRUE(lobby->IsPasswordProtected());
  auto capacity = RoomNotice(5);
  capacity->PutInt(change::kMaxUsers, 12);
  capacity->PutInt(change::kMaxSpectators, 3);
  Handle(ids::kSetRoomCapacity, capacity);
  EXPECT_EQ(lobby->MaxUsers(), 12);
  EXPECT_EQ(lobby->MaxSpectators(), 3);

  // A refused change, and changes of a room the client does not know, touch nothing.
  auto refused = RoomNotice(5);
  // The error code makes this a refusal. The new name is sent along to show that it is not
  // applied.
  refused->PutShort(protocol::error_keys::kCode, 4);
  refused->PutUtfString(change::kNewName, std::string("never"));
  Handle(ids::kRenameRoom, refused);
  auto unknown = RoomNotice(99);
  unknown->PutInt(change::kMaxUsers, 1);
  Handle(ids::kSetRoomCapacity, unknown);
  // Four events for five messages: the refusal raises the failed form of the rename, and the
  // change of unknown room 99 raises none and leaves a warning instead.
  EXPECT_EQ(lobby->Name(), "hall");
  EXPECT_EQ(Types(), (std::vector<std::string>{
                         std::string(names::kRoomRenamed),
                         std::string(names::kRoomPasswordStateChanged),
                         std::string(names::kRoomCapacityChanged),
                         std::string(names::kRoomRenameFailed),
                     }));
  EXPECT_EQ(warnings_, std::vector<std::string>{std::string(texts::kChangeRoomUnknown) + " 99 " +
                                                std::string(texts::kCapacityIgnored)});

  // Removal forgets the room by id and by its new name, and its users' references.
  events_.clear();
  Handle(ids::kRoomRemoved, RoomNotice(5));
  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kRoomRemoved)});
  EXPECT_FALSE(client_->RoomById(5));
  EXPECT_FALSE(rooms->GetRoomByName("hall"));
  // Bob was in this room only, so its removal takes him out of the client's registry as well.
  EXPECT_FALSE(client_->Users()->GetUserById(11));
  events_.clear();
  // A second removal finds no room and raises nothing.
  Handle(ids::kRoomRemoved, RoomNotice(5));
  EXPECT_TRUE(events_.empty());
}

TEST_F(UpdateHandlersTest, VariablesNoticesSetTheVariablesAndNameThem) {
  LoginAndJoin({{5, "lobby", "default", false, 20, {{11, "bob", 0, 2}}}});
  namespace vars = protocol::variable_keys;
  // One number and one text, so the values are checked to keep their types as well as their names.
  auto list = wire::TypedArray::NewInstance();
  list->AddTypedArray(RoomVar("pot", int32_t{250}).ToTypedArray());
  list->AddTypedArray(RoomVar("stage", std::string("river")).ToTypedArray());
  auto room_vars = RoomNotice(5);
  room_vars->PutTypedArray(vars::kVariables, list);
  Handle(ids::kSetRoomVariables, room_vars);
  auto user_list = wire::TypedArray::NewInstance();
  user_list->AddTypedArray(UserVar("seat", int32_t{4}).ToTypedArray());
  auto user_vars = wire::TypedObject::NewInstance();
  user_vars->PutInt(vars::kUserId, 11);
  user_vars->PutTypedArray(vars::kVariables, user_list);
  Handle(ids::kSetUserVariables, user_vars);

  ASSERT_EQ(Types(), (std::vector<std::string>{std::string(names::kRoomVariablesChanged),
                                               std::string(names::kUserVariablesChanged)}));
  rt::Ref<RemoteRoom> lobby = client_->RoomById(5);
  // The names come in the order of the list in the message.
  EXPECT_EQ(Arg<std::vector<std::string>>(0, keys::kChangedVariables),
            (std::vector<std::string>{"pot", "stage"}));
  EXPECT_EQ(Arg<rt::Ref<RemoteRoom>>(0, keys::kRoom), lobby);
  EXPECT_EQ(lobby->GetVariable("pot")->GetInt(), 250);
  EXPECT_EQ(lobby->GetVariable("stage")->GetString(), "river");
  // Index 1, because the room's event was delivered first.
  EXPECT_EQ(Arg<std::vector<std::string>>(1, keys::kChangedVariables),
            std::vector<std::string>{"seat"});
  rt::Ref<RemoteUser> bob = Arg<rt::Ref<RemoteUser>>(1, keys::kUser);
  EXPECT_EQ(bob->GetVariable("seat")->GetInt(), 4);

  // Owners the client does not know: a warning each and no event.
  events_.clear();
  // Putting the key again replaces the id, so the same two messages now name owners that do not
  // exist while their variables stay valid.
  room_vars->PutInt(vars::kRoomId, 99);
  user_vars->PutInt(vars::kUserId, 99);
  Handle(ids::kSetRoomVariables, room_vars);
  Handle(ids::kSetUserVariables, user_vars);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(warnings_, (std::vector<std::string>{
                           std::string(texts::kVariablesRoomUnknown) + " 99",
                           std::string(texts::kVariablesUserUnknown) + " 99",
                       }));
  // A list that is not there is the reply's fault.
  auto no_list = RoomNotice(5);
  // Room 5 is known, so the missing list alone causes the fault, which passes through Handle to
  // the assertion.
  EXPECT_THROW(Handle(ids::kSetRoomVariables, no_list), wire::ClientFault);
}

TEST_F(UpdateHandlersTest, SwitchesSetThePlayerIdOfAUserInTheRoomOnly) {
  LoginAndJoin({{6, "table", "default", true, 4, {{11, "bob", 0, 2}}}});
  rt::Ref<RemoteUser> bob = client_->Users()->GetUserById(11);
  namespace sw = protocol::switch_keys;
  // One builder serves both switches, as their messages are read with the same keys.
  auto player = [](int32_t room, int32_t user, int16_t id) {
    auto content = RoomNotice(room);
    content->PutInt(sw::kUserId, user);
    content->PutShort(sw::kPlayerId, id);
    return content;
  };
  Handle(ids::kBecomePlayer, player(6, 11, 3));
  // The message carries 0, yet the player id afterwards is -1: a spectator's id is set by the
  // switch itself, not taken from the message.
  Handle(ids::kBecomeSpectator, player(6, 11, 0));
  ASSERT_EQ(Types(), (std::vector<std::string>{std::string(names::kBecamePlayer),
                                               std::string(names::kBecameSpectator)}));
  EXPECT_EQ(Arg<int32_t>(0, keys::kPlayerId), 3);
  EXPECT_EQ(Arg<rt::Ref<RemoteUser>>(1, keys::kUser), bob);
  EXPECT_EQ(bob->PlayerIdIn(6), -1);

  // Unknown room, unknown user, a user known but not in the room, and a refusal.
  Handle(ids::kLogin, [] {
    // A second login with an empty room list. Bob must still be known after it, or the last of the
    // three switches below would report an unknown user instead of one outside the room.
    auto login = wire::TypedObject::NewInstance();
    login->PutUtfString(protocol::login_keys::kUserName, std::string("alice"));
    login->PutTypedArray(protocol::login_keys::kRoomList, wire::TypedArray::NewInstance());
    return login;
  }());
  // Added to the registry directly and without users, which gives a known room that a known user
  // is not in.
  client_->Rooms()->AddRoom(rt::MakeRef<RemoteRoom>(9, "empty", "default"));
  events_.clear();
  // The checks below count and index the warnings, so the list has to start empty.
  warnings_.clear();
  Handle(ids::kBecomePlayer, player(99, 11, 1));
  Handle(ids::kBecomePlayer, player(6, 55, 1));
  Handle(ids::kBecomeSpectator, player(9, 11, 0));
  EXPECT_TRUE(events_.empty());
  // One for each case, in the order sent: room 99 is unknown, user 55 is unknown, and bob is not
  // in room 9.
  ASSERT_EQ(warnings_.size(), 3u);
  EXPECT_EQ(warnings_[0], std::string(texts::kChangeRoomUnknown) + " 99 " +
                              std::string(texts::kPlayerSwitchIgnored));
  EXPECT_EQ(warnings_[1], std::string(texts::kSwitchUserUnknown) + " 55 " +
                              std::string(texts::kPlayerSwitchIgnored));
  // Only the characteristic part is looked for, not the whole text as in the two before.
  EXPECT_NE(warnings_[2].find(texts::kSwitchNotInRoom), std::string::npos);
  auto refused = player(6, 11, 1);
  // With an error code present the player id 1 in the message is not used, and the failure event
  // carries the code.
  refused->PutShort(protocol::error_keys::kCode, 30);
  Handle(ids::kBecomeSpectator, refused);
  EXPECT_EQ(Types(), std::vector<std::string>{std::string(names::kBecomeSpectatorFailed)});
  EXPECT_EQ(Arg<int16_t>(0, keys::kErrorCode), 30);
}

TEST_F(UpdateHandlersTest, GroupsAndSearchesFollowTheRegistry) {
  LoginAndJoin({{5, "lobby", "default", false, 20, {}}});
  namespace group = protocol::group_keys;
  auto subscribed = wire::TypedObject::NewInstance();
  subscribed->PutUtfString(group::kGroup, std::string("poker"));
  auto listed = wire::TypedArray::NewInstance();
  listed->AddTypedArray(GameServerPeer::RoomArray({20, "holdem", "poker", true, 6, {}}));
  subscribed->PutTypedArray(group::kRoomList, listed);
  Handle(ids::kSubscribeGroup, subscribed);
  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kGroupSubscribed)});
  auto in_group = Arg<std::vector<rt::Ref<RemoteRoom>>>(0, keys::kRoomList);
  ASSERT_EQ(in_group.size(), 1u);
  // The event hands out the registry's own room object, not a separate one.
  EXPECT_EQ(in_group[0], client_->RoomById(20));
  EXPECT_TRUE(client_->Rooms()->ContainsGroup("poker"));
  // Again: a warning, and the rooms are merged rather than added twice.
  Handle(ids::kSubscribeGroup, subscribed);
  // Exactly one warning in the whole test so far, so the first subscription gave none.
  EXPECT_EQ(warnings_.size(), 1u);
  // Index 1 is the second subscription's event. Its list equals the first one, so the known room
  // was kept instead of being replaced by a new object.
  EXPECT_EQ(Arg<std::vector<rt::Ref<RemoteRoom>>>(1, keys::kRoomList), in_group);

  auto unsubscribed = wire::TypedObject::NewInstance();
  unsubscribed->PutUtfString(group::kGroup, std::string("poker"));
  Handle(ids::kUnsubscribeGroup, unsubscribed);
  EXPECT_FALSE(client_->Rooms()->ContainsGroup("poker"));
  // Room 20 was never joined and was known only through the group, so it leaves with it.
  EXPECT_FALSE(client_->RoomById(20));

  events_.clear();
  namespace search = protocol::search_keys;
  auto rooms_found = wire::TypedObject::NewInstance();
  auto found = wire::TypedArray::NewInstance();
  // Room 5 is joined and known while room 30 is new to the client, so the search is tried on both
  // kinds.
  found->AddTypedArray(GameServerPeer::RoomArray({5, "lobby", "default", false, 20, {}}));
  found->AddTypedArray(GameServerPeer::RoomArray({30, "far", "other", false, 20, {}}));
  rooms_found->PutTypedArray(search::kRoomsFound, found);
  Handle(ids::kRoomSearch, rooms_found);
  auto rooms = Arg<std::vector<rt::Ref<RemoteRoom>>>(0, keys::kRoomsFound);
  ASSERT_EQ(rooms.size(), 2u);
  // A found room is an object of its own even when the client already knows that id; only its
  // joined state agrees with the known room.
  EXPECT_NE(rooms[0], client_->RoomById(5));
  EXPECT_TRUE(rooms[0]->IsJoined());
  EXPECT_FALSE(rooms[1]->IsJoined());
  // Search results are not registered, so a search does not alter what the client knows.
  EXPECT_FALSE(client_->RoomById(30));

  auto users_found = wire::TypedObject::NewInstance();
  auto users = wire::TypedArray::NewInstance();
  // Id 7 is the id alice logged in with.
  users->AddTypedArray(GameServerPeer::UserArray({7, "alice", 0, 0}));
  users->AddTypedArray(GameServerPeer::UserArray({40, "erin", 0, 0}));
  users_found->PutTypedArray(search::kUsersFound, users);
  Handle(ids::kUserSearch, users_found);
  auto people = Arg<std::vector<rt::Ref<RemoteUser>>>(1, keys::kUsersFound);
  ASSERT_EQ(people.size(), 2u);
  // Unlike the found rooms, the client's own user comes back as the existing object.
  EXPECT_EQ(people[0], client_->OwnUser());
  EXPECT_EQ(people[1]->Name(), "erin");
  // Erin is known only to the event's list, in the same way as room 30.
  EXPECT_FALSE(client_->Users()->GetUserById(40));
}

TEST_F(UpdateHandlersTest, ALoginListingAnAreaRoomWithTypedArrayVectorsIsDone) {
  rt::Ref<wire::TypedArray> area = GameServerPeer::RoomArray({40, "park", "area", false, 50, {}});
  // The room array of an area room: plain flags and counts, then the default size and the
  // bounds as the binary codec decodes them, typed arrays of numbers.
  area->AddTypedArray(rt::Ref<wire::TypedArray>());
  // With this second null the array has 11 elements, the nine of a plain room and these two, so
  // the three vectors land at indexes 11 to 13.
  area->AddTypedArray(rt::Ref<wire::TypedArray>());
  auto vector = [](std::initializer_list<int32_t> values) {
    auto array = wire::TypedArray::NewInstance();
    for (int32_t value : values) array->AddInt(value);
    return array;
  };
  // Two numbers only; the check at the end expects {10, 10, 0}, so the missing third becomes 0.
  // The bounds below have all three.
  area->AddTypedArray(vector({10, 10}));
  area->AddTypedArray(vector({-5, -5, 0}));
  area->AddTypedArray(vector({5, 5, 3}));
  // Guards the positions: if RoomArray ever wrote a different number of elements, the vectors
  // would shift and the rest of the test would mean something else.
  ASSERT_EQ(area->Size(), 14);
  auto login = wire::TypedObject::NewInstance();
  login->PutUtfString(protocol::login_keys::kUserName, std::string("alice"));
  auto list = wire::TypedArray::NewInstance();
  list->AddTypedArray(area);
  login->PutTypedArray(protocol::login_keys::kRoomList, list);
  Handle(ids::kLogin, login);
  // The login event shows that the whole room list was read without a fault.
  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kLoginDone)});
  // The room must be of the derived type, since only that one has the default size and the bounds.
  // The null check comes first because the following lines dereference it.
  auto* park = dynamic_cast<AreaRoom*>(client_->RoomById(40).get());
  ASSERT_NE(park, nullptr);
  EXPECT_EQ(park->DefaultAreaSize()->ToIntArray(), (std::vector<int32_t>{10, 10, 0}));
  EXPECT_EQ(park->UpperAreaBound()->ToIntArray(), (std::vector<int32_t>{5, 5, 3}));
}

}  // namespace
}  // namespace client
