// Invitations and area rooms fed to the system controller directly: the inviter known or not,
// the answer, proximity updates that add and remove users and items, and item variables.
#include <gtest/gtest.h>

#include "netclient/game_server_client.h"
#include "netclient/invitation_entry.h"
#include "netclient/protocol.h"
#include "netclient/response_controllers.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netwire/faults.h"

namespace client {
namespace {

namespace ids = protocol::ids;
namespace names = wire::event_names;
namespace keys = wire::event_keys;
namespace invite = protocol::invitation_keys;
namespace area = protocol::area_keys;
using testing::GameServerPeer;

// Feeds invitation, reply, proximity and item-variable notices straight to a system controller and
// checks both the events raised and the model changed. The constructor sets up an own user, an
// area room and a plain room, and records the subscribed events in order. Each test builds
// content, passes it to Handle, then reads the recorded events through Arg and the rooms through
// park_. Because events_ grows with every Handle call, a test must clear it before a new phase, or
// its counts and indexes take in the earlier events.
class AreaAndInvitationsTest : public ::testing::Test {
 protected:
  AreaAndInvitationsTest() {
    for (std::string_view type : wire::kClientEventNames) {
      // The recorder takes its own reference, so an event can still be examined after its delivery
      // has ended.
      client_->Subscribe(type, [this](wire::ClientEventBase& event) {
        events_.push_back(rt::Ref<wire::ClientEventBase>(&event));
      });
    }
    client_->SetOwnUser(own_);
    // Registering the user as well as setting it lets a notice that carries only id 7 lead back to
    // this same object.
    client_->Users()->AddUser(own_);
    park_->SetJoined(true);
    // Both rooms are found by id, but only 40 is an AreaRoom. A notice for 41 therefore tests the
    // room's kind, not a missing room.
    client_->Rooms()->AddRoom(park_);
    client_->Rooms()->AddRoom(plain_);
  }

  // Events raised by the controller wait in the client's queue until PumpEvents, so a test can
  // look at events_ as soon as this returns. A fault thrown by the controller passes through
  // before the pump.
  void Handle(int id, rt::Ref<wire::TypedObject> content) {
    wire::WireMessage message(id, std::move(content), protocol::kSystemController);
    system_.Handle(message);
    client_->PumpEvents();
  }

  // The checked at() turns a missing event into std::out_of_range instead of a read past the end.
  template <typename T>
  T Arg(size_t index, std::string_view key) const {
    return wire::EventArgument<T>(*events_.at(index), key);
  }

  // The order of elements is the wire layout: id first, then the list of variables, then the
  // position if there is one.
  static rt::Ref<wire::TypedArray> Item(int32_t id, std::vector<int32_t> position) {
    auto array = wire::TypedArray::NewInstance();
    array->AddInt(id);
    auto variables = wire::TypedArray::NewInstance();
    variables->AddTypedArray(AreaItemVar("kind", std::string("tree")).ToTypedArray());
    array->AddTypedArray(variables);
    // An empty position leaves the third element out altogether, so Item(2, {}) has two elements
    // and the item ends up with no position.
    if (!position.empty()) {
      auto vector = wire::TypedArray::NewInstance();
      for (int32_t value : position) vector->AddInt(value);
      array->AddTypedArray(vector);
    }
    return array;
  }

  // The client must be declared before system_, whose initializer takes its transport; members are
  // built in declaration order.
  rt::Ref<GameServerClient> client_ = rt::MakeRef<GameServerClient>();
  SystemResponseController system_{client_->Transport()};
  rt::Ref<RemoteUser> own_ = rt::MakeRef<RemoteUser>(7, "alice", true);
  rt::Ref<AreaRoom> park_ = rt::MakeRef<AreaRoom>(40, "park", "area");
  rt::Ref<RemoteRoom> plain_ = rt::MakeRef<RemoteRoom>(41, "hall", "area");
  std::vector<rt::Ref<wire::ClientEventBase>> events_;
};

// An inviter can come as a full user array or as a bare id. Id 55 belongs to no registered user,
// and the invitation is still raised, with a null inviter.
TEST_F(AreaAndInvitationsTest, InvitationsNameTheirInviterKnownOrFromTheArray) {
  auto parameters = wire::TypedObject::NewInstance();
  parameters->PutInt("table", 3);
  auto from_array = wire::TypedObject::NewInstance();
  from_array->PutTypedArray(invite::kUser, GameServerPeer::UserArray({12, "carol", 0, 0}));
  from_array->PutShort(invite::kSeconds, 30);
  from_array->PutInt(invite::kInvitationId, 99);
  from_array->PutTypedObject(invite::kParameters, parameters);
  Handle(ids::kInvitation, from_array);
  auto unknown_id = wire::TypedObject::NewInstance();
  unknown_id->PutInt(invite::kUserId, 55);
  Handle(ids::kInvitation, unknown_id);
  ASSERT_EQ(events_.size(), 2u);
  auto first = Arg<rt::Ref<InvitationEntry>>(0, keys::kInvitation);
  EXPECT_EQ(first->Inviter()->Name(), "carol");
  EXPECT_EQ(first->Invitee(), own_);
  EXPECT_EQ(first->SecondsForReply(), 30);
  EXPECT_EQ(first->Id(), 99);
  EXPECT_EQ(first->Parameters(), parameters);
  EXPECT_FALSE(Arg<rt::Ref<InvitationEntry>>(1, keys::kInvitation)->Inviter());

  events_.clear();
  auto answered = wire::TypedObject::NewInstance();
  answered->PutInt(invite::kUserId, 7);
  answered->PutByte(invite::kReply, 1);
  Handle(ids::kInvitationReply, answered);
  // An error code in place of a reply turns the same message id into the failure event.
  auto refused = wire::TypedObject::NewInstance();
  refused->PutShort(protocol::error_keys::kCode, 12);
  Handle(ids::kInvitationReply, refused);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(Arg<rt::Ref<RemoteUser>>(0, keys::kInvitee), own_);
  EXPECT_EQ(Arg<int32_t>(0, keys::kReply), 1);
  EXPECT_EQ(events_[1]->Type(), names::kInvitationAnswerFailed);
}

// One notice yields one event that lists all its changes, however many users and items it touches.
TEST_F(AreaAndInvitationsTest, ProximityAddsAndRemovesUsersAndItems) {
  auto first = wire::TypedObject::NewInstance();
  first->PutInt(area::kRoomId, 40);
  auto users = wire::TypedArray::NewInstance();
  rt::Ref<wire::TypedArray> bob = GameServerPeer::UserArray({11, "bob", 0, 0});
  // The position follows the user's own fields as an extra element. Two numbers are enough: 3 and
  // 4 are read back as {3, 4, 0}.
  auto at = wire::TypedArray::NewInstance();
  at->AddInt(3);
  at->AddInt(4);
  bob->AddTypedArray(at);
  users->AddTypedArray(bob);
  users->AddTypedArray(GameServerPeer::UserArray({12, "carol", 0, 0}));
  first->PutTypedArray(area::kAddedUsers, users);
  auto items = wire::TypedArray::NewInstance();
  items->AddTypedArray(Item(1, {5, 5, 1}));
  items->AddTypedArray(Item(2, {}));
  first->PutTypedArray(area::kAddedItems, items);
  Handle(ids::kProximity, first);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(Arg<std::vector<rt::Ref<RemoteUser>>>(0, keys::kAddedUsers).size(), 2u);
  EXPECT_EQ(park_->GetUserById(11)->Position()->ToIntArray(), (std::vector<int32_t>{3, 4, 0}));
  EXPECT_FALSE(park_->GetUserById(12)->Position());
  EXPECT_EQ(park_->GetItem(1)->Position()->ToIntArray(), (std::vector<int32_t>{5, 5, 1}));
  EXPECT_FALSE(park_->GetItem(2)->Position());
  EXPECT_EQ(park_->GetItem(2)->GetVariable("kind")->GetString(), "tree");

  events_.clear();
  auto second = wire::TypedObject::NewInstance();
  second->PutInt(area::kRoomId, 40);
  // Ids 99 and 98 are not in the room. They are skipped without a fault, so one user and one item
  // are reported as removed.
  second->PutIntArray(area::kRemovedUserIds, {12, 99});
  second->PutIntArray(area::kRemovedItemIds, {1, 98});
  second->PutTypedArray(area::kAddedUsers, wire::TypedArray::NewInstance());
  second->PutTypedArray(area::kAddedItems, wire::TypedArray::NewInstance());
  Handle(ids::kProximity, second);
  ASSERT_EQ(events_.size(), 1u);
  auto removed_users = Arg<std::vector<rt::Ref<RemoteUser>>>(0, keys::kRemovedUsers);
  ASSERT_EQ(removed_users.size(), 1u);
  EXPECT_EQ(removed_users[0]->Name(), "carol");
  EXPECT_EQ(Arg<std::vector<rt::Ref<AreaItem>>>(0, keys::kRemovedItems).size(), 1u);
  EXPECT_FALSE(park_->GetItem(1));
  EXPECT_FALSE(park_->GetUserById(12));
  // The global registry keeps the user: only the area's view changed.
  EXPECT_TRUE(client_->Users()->GetUserById(12));

  // Items in a plain room are the notice's fault.
  events_.clear();
  // The first notice is used again with its room id overwritten, so it still carries the added
  // users and items.
  first->PutInt(area::kRoomId, 41);
  EXPECT_THROW(Handle(ids::kProximity, first), wire::ClientFault);
  EXPECT_TRUE(events_.empty());
}

// Of three notices one raises an event. Item 4 is unknown in room 40 and room 41 is not an area;
// both are passed over silently, whereas added items for a plain room throw.
TEST_F(AreaAndInvitationsTest, ItemVariablesReachKnownItemsOfAreaRoomsOnly) {
  park_->AddItem(rt::MakeRef<AreaItem>(3));
  namespace item_keys = protocol::area_item_keys;
  auto notice = [](int32_t room, int32_t item) {
    auto content = wire::TypedObject::NewInstance();
    content->PutInt(item_keys::kRoomId, room);
    content->PutInt(item_keys::kItemId, item);
    auto list = wire::TypedArray::NewInstance();
    list->AddTypedArray(AreaItemVar("lit", true).ToTypedArray());
    content->PutTypedArray(item_keys::kVariables, list);
    return content;
  };
  Handle(ids::kAreaItemVariables, notice(40, 3));
  Handle(ids::kAreaItemVariables, notice(40, 4));
  Handle(ids::kAreaItemVariables, notice(41, 3));
  ASSERT_EQ(events_.size(), 1u);
  // The event gives only the names of the changed variables; their values are read from the item.
  EXPECT_EQ(Arg<std::vector<std::string>>(0, keys::kChangedVariables),
            std::vector<std::string>{"lit"});
  EXPECT_TRUE(park_->GetItem(3)->GetVariable("lit")->GetBool());
  EXPECT_EQ(Arg<rt::Ref<AreaItem>>(0, keys::kItem), park_->GetItem(3));
}

}  // namespace
}  // namespace client
