// What the module reads of the client's events: every argument of every event the handlers raise
// has a managed form, of the type the module casts it to.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "netclient/game_server_client.h"
#include "netclient/netclient_bindings.h"
#include "netclient/protocol.h"
#include "netclient/response_controllers.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netclient/typed_variable.h"
#include "netwire/netwire_bindings.h"
#include "runtime/array.h"
#include "runtime/exception.h"
#include "runtime/type_registry.h"

namespace client {
namespace {

namespace ids = protocol::ids;
namespace keys = wire::event_keys;
using testing::GameServerPeer;

// Registers the types once per process. The registry is a shared instance, and the static local
// keeps a second call from registering everything again.
void Bind() {
  static bool bound = [] {
    wire::RegisterNetwireTypes(rt::TypeRegistry::Instance());
    RegisterNetclientTypes(rt::TypeRegistry::Instance());
    return true;
  }();
  (void)bound;
}

// Builds a message content from a list, so the table below can show each message in one
// expression. Entries are put in the order listed.
rt::Ref<wire::TypedObject> Content(
    std::initializer_list<std::pair<std::string_view, wire::TypedValue>> entries) {
  auto content = wire::TypedObject::NewInstance();
  for (const auto& [key, value] : entries) content->Put(key, value);
  return content;
}

// These helpers state the wire type next to the value. Handlers read exact types, so the choice
// between Int, Short and Byte in a message has to match what the handler expects.
wire::TypedValue Int(int32_t v) { return {wire::TypedDataType::Int, v}; }
wire::TypedValue Short(int16_t v) { return {wire::TypedDataType::Short, v}; }
wire::TypedValue Byte(uint8_t v) { return {wire::TypedDataType::Byte, v}; }
wire::TypedValue Text(std::string v) { return {wire::TypedDataType::UtfString, std::move(v)}; }
wire::TypedValue Array(rt::Ref<wire::TypedArray> v) {
  return {wire::TypedDataType::TypedArray, std::move(v)};
}
wire::TypedValue Object(rt::Ref<wire::TypedObject> v) {
  return {wire::TypedDataType::TypedObject, std::move(v)};
}

// Wraps arrays in an outer array, the form used for lists of rooms, users, buddies and variables.
// A list with one entry still needs this wrapper.
rt::Ref<wire::TypedArray> Arrays(std::initializer_list<rt::Ref<wire::TypedArray>> elements) {
  auto array = wire::TypedArray::NewInstance();
  for (const auto& element : elements) array->AddTypedArray(element);
  return array;
}

// Feeds the handlers one run of messages, converts every argument of each recorded event to its
// managed form and compares the type names. A type that changes here would break a cast in the
// module, which the C++ compiler cannot notice.
TEST(ModuleSurfaceTest, EveryEventArgumentHasTheManagedFormTheModuleCastsTo) {
  Bind();
  // No own user is set up here; the login message at the head of the table supplies it.
  auto client = rt::MakeRef<GameServerClient>();
  SystemResponseController system(client->Transport());
  std::vector<rt::Ref<wire::ClientEventBase>> events;
  // Subscribing to the whole table of names means an event cannot be overlooked: whatever the
  // messages raise is recorded and converted.
  for (std::string_view type : wire::kClientEventNames) {
    client->Subscribe(type, [&](wire::ClientEventBase& e) { events.emplace_back(&e); });
  }
  for (std::string_view type : wire::kBuddyEventNames) {
    client->Subscribe(type, [&](wire::ClientEventBase& e) { events.emplace_back(&e); });
  }
  namespace login = protocol::login_keys;
  namespace buddy = protocol::buddy_keys;
  namespace area = protocol::area_keys;
  // Room 5 with user 11 inside serves the login list, the join and the room search, so those
  // messages agree on the ids.
  auto lobby = GameServerPeer::RoomArray({5, "lobby", "default", false, 10, {{11, "bob", 0, 1}}});
  auto bob = GameServerPeer::UserArray({11, "bob", 0, 1});
  auto data = wire::TypedObject::NewInstance();
  // Id, name, a flag and the variables, with one variable so that the buddy is not empty.
  auto buddy_array = [](int32_t id, std::string name) {
    auto array = wire::TypedArray::NewInstance();
    array->AddInt(id);
    array->AddUtfString(std::move(name));
    array->AddBool(false);
    array->AddTypedArray(Arrays({BuddyVar("$nick", std::string("n")).ToTypedArray()}));
    return array;
  };
  // The order matters, as later messages rely on what earlier ones left. Login lists room 5 and
  // joining enters it, the buddy list must be loaded before buddy 21 changes state or writes, and
  // user 11 leaves last because the public message before it needs that sender. The message for
  // becoming a player carries only an error code, so it raises the failure event.
  std::vector<std::pair<int, rt::Ref<wire::TypedObject>>> messages = {
      {ids::kLogin, Content({{login::kZone, Text("cards")},
                             {login::kUserName, Text("alice")},
                             {login::kUserId, Int(7)},
                             {login::kRoomList, Array(Arrays({lobby}))},
                             {login::kParameters, Object(data)}})},
      {ids::kJoinRoom, Content({{protocol::room_keys::kRoomData, Array(lobby)},
                                {protocol::room_keys::kUserList, Array(Arrays({bob}))}})},
      {ids::kUserCountChange, Content({{protocol::notice_keys::kRoomId, Int(5)},
                                       {protocol::notice_keys::kUserCount, Short(3)}})},
      {ids::kSetRoomVariables,
       Content({{protocol::variable_keys::kRoomId, Int(5)},
                {protocol::variable_keys::kVariables,
                 Array(Arrays({RoomVar("pot", int32_t{1}).ToTypedArray()}))}})},
      {ids::kRenameRoom, Content({{protocol::room_change_keys::kRoomId, Int(5)},
                                  {protocol::room_change_keys::kNewName, Text("hall")}})},
      {ids::kRoomSearch, Content({{protocol::search_keys::kRoomsFound, Array(Arrays({lobby}))}})},
      {ids::kUserSearch, Content({{protocol::search_keys::kUsersFound, Array(Arrays({bob}))}})},
      {ids::kInvitation, Content({{protocol::invitation_keys::kUser, Array(bob)},
                                  {protocol::invitation_keys::kSeconds, Short(30)}})},
      {ids::kInvitationReply, Content({{protocol::invitation_keys::kUser, Array(bob)},
                                       {protocol::invitation_keys::kReply, Byte(1)}})},
      {ids::kBecomePlayer, Content({{protocol::error_keys::kCode, Short(4)}})},
      {ids::kBuddyList,
       Content({{buddy::kBuddyList, Array(Arrays({buddy_array(21, "carl")}))},
                {buddy::kMyVariables,
                 Array(Arrays({BuddyVar("mood", std::string("ok")).ToTypedArray()}))}})},
      {ids::kBuddyOnline, Content({{buddy::kBuddyName, Text("carl")},
                                   {buddy::kOnlineState, Byte(0)},
                                   {buddy::kBuddyId, Int(21)}})},
      {ids::kChatMessage, GameServerPeer::ChatMessage(5, -1, 21, "hey")},
      {ids::kChatMessage, GameServerPeer::ChatMessage(0, 5, 11, "hi", data)},
      {ids::kUserExitRoom, Content({{protocol::notice_keys::kRoomId, Int(5)},
                                    {protocol::notice_keys::kUser, Int(11)}})},
  };
  // Messages go straight to the handler, without a connection.
  for (auto& [id, content] : messages) {
    wire::WireMessage message(id, content, protocol::kSystemController);
    system.Handle(message);
  }
  // Events are delivered in one go after all messages were handled. Their arguments may therefore
  // refer to objects that changed since, which does no harm because only types are compared.
  client->PumpEvents();

  // Two events of the same name share their keys and the later one wins, so an entry shows the
  // last type seen.
  std::map<std::string, std::string> managed;  // "event/key" -> the managed type's full name
  for (const auto& event : events) {
    for (const auto& [key, value] : *event->GetArguments()) {
      SCOPED_TRACE(event->Type() + "/" + key);
      rt::Ref<rt::Object> argument;
      // Runs for every argument, including those not in the table below, so one without a managed
      // form fails here with its event and key in the trace.
      EXPECT_NO_THROW(argument = ManagedEventArgument(value));
      // A null argument has no type to ask for and is noted as "none", which would not match any
      // expected name.
      managed[event->Type() + "/" + key] = argument ? argument->GetType()->FullName() : "none";
    }
  }
  // The managed type need not have the width used on the wire: the reply is sent as a Byte and the
  // user count as a Short, and both become Int32, while the error code stays Int16. Lists become
  // arrays of their element type.
  const std::pair<std::string, std::string> expected[] = {
      {"loginDone/user", "Netclient.RemoteUser"},
      {"loginDone/zone", "System.String"},
      {"loginDone/data", "Netwire.TypedObject"},
      {"roomJoined/room", "Netclient.RemoteRoom"},
      {"userCountChanged/userCount", "System.Int32"},
      {"roomVariablesChanged/changedVariables", "System.String[]"},
      {"roomRenamed/oldName", "System.String"},
      {"roomSearchResult/roomsFound", "Netclient.RemoteRoom[]"},
      {"userSearchResult/usersFound", "Netclient.RemoteUser[]"},
      {"invitation/invitation", "Netclient.InvitationEntry"},
      {"invitationAnswered/reply", "System.Int32"},
      {"becomePlayerFailed/errorCode", "System.Int16"},
      {"becomePlayerFailed/errorMessage", "System.String"},
      {"buddyListLoaded/buddyList", "Netclient.BuddyEntry[]"},
      {"buddyListLoaded/ownBuddyVariables", "Netclient.BuddyVar[]"},
      {"buddyOnlineChanged/isOwn", "System.Boolean"},
      {"buddyMessageReceived/buddy", "Netclient.BuddyEntry"},
      {"publicMessageReceived/sender", "Netclient.RemoteUser"},
      {"userLeft/room", "Netclient.RemoteRoom"},
  };
  // If an event was not raised or lacks the key, the lookup yields an empty string. The comparison
  // then fails and prints the entry's name.
  for (const auto& [where, type] : expected) EXPECT_EQ(managed[where], type) << where;
  // The counterpart to the checks above: a float has no managed form here, and the conversion
  // throws instead of returning null, so an unsupported argument cannot pass as an absent one.
  EXPECT_THROW(ManagedEventArgument(std::any(3.5f)), rt::ManagedException);
}

}  // namespace
}  // namespace client
