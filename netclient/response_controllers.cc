// The system and extension response controllers and the session handlers.
#include "netclient/response_controllers.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "netclient/buddy_registry.h"
#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/invitation_entry.h"
#include "netclient/model_checks.h"
#include "netclient/model_texts.h"
#include "netclient/protocol.h"
#include "netclient/room_commands.h"
#include "netwire/disconnect_reasons.h"
#include "netwire/faults.h"
#include "netwire/secret_keys.h"
#include "netwire/server_error_texts.h"

namespace client {

namespace ids = protocol::ids;
namespace names = wire::event_names;
namespace keys = wire::event_keys;
namespace login = protocol::login_keys;
namespace room = protocol::room_keys;
namespace chat = protocol::chat_keys;

namespace {

// Gives the controllers the concrete client behind the transport interface. dynamic_cast yields
// null both for a null facade and for one of another type, so either case ends in the same
// ClientFault. It runs in ControllerBase's initializer list, so a controller cannot come into
// being without a client to work on.
GameServerClient& FacadeOf(wire::IClientTransport& transport) {
  auto* client = dynamic_cast<GameServerClient*>(transport.Facade());
  if (client == nullptr) throw wire::ClientFault("the transport has no game-server client");
  return *client;
}

// An array the reply must carry; absent is the client's fault, not a null dereference.
rt::Ref<wire::TypedArray> RequiredArray(const wire::TypedObject& content, std::string_view key) {
  rt::Ref<wire::TypedArray> array = content.GetTypedArray(key);
  if (!array) throw wire::ClientFault("The message lacks a required entry: {}", key);
  return array;
}

// Only an absent entry is a fault; an empty string passes through. Handlers that can live without
// the text read it with value_or("") instead of calling this.
std::string RequiredText(const wire::TypedObject& content, std::string_view key) {
  std::optional<std::string> text = content.GetUtfString(key);
  if (!text) throw wire::ClientFault("The message lacks a required entry: {}", key);
  return std::move(*text);
}

// Gives handlers a plain reference so they need not test for null again. The content stays owned
// by the message, so the reference must not be kept beyond the handling of that message.
const wire::TypedObject& ContentOf(const wire::WireMessage& message) {
  if (!message.Content()) throw wire::ClientFault("The message has no content");
  return *message.Content();
}

// A handler's fault leaves as one of the client's own kinds, whatever failed inside it.
template <typename Run>
void Guarded(Run run) {
  // Catch clauses are tried in order, so the two known kinds come before the general one. Their
  // bare throw passes on the original object with its type and text unchanged.
  try {
    run();
  } catch (const wire::ClientFault&) {
    throw;
  } catch (const wire::CodecFault&) {
    throw;
  } catch (const std::exception& fault) {
    // throw_with_nested keeps the original exception attached to the new ClientFault, so a caller
    // can still unwrap the cause. Something thrown that does not derive from std::exception passes
    // through Guarded untouched.
    std::throw_with_nested(wire::ClientFault("A response handler failed: {}", fault.what()));
  }
}

// The type is copied into a std::string, so the view passed in only has to live for the call. The
// arguments are shared with the event, which lets a handler go on editing them through the event
// before it is raised, as OnHandshake does.
rt::Ref<wire::ClientEvent> MakeEvent(std::string_view type,
                                     std::shared_ptr<wire::EventArguments> arguments = nullptr) {
  return rt::MakeRef<wire::ClientEvent>(std::string(type), std::move(arguments));
}

// Buddy notifications need the BuddyEvent type, so buddy handlers call this instead of MakeEvent.
// RaiseError knows only an event name and picks between the two with IsBuddyEvent.
rt::Ref<wire::BuddyEvent> MakeBuddyEvent(std::string_view type,
                                         std::shared_ptr<wire::EventArguments> arguments) {
  return rt::MakeRef<wire::BuddyEvent>(std::string(type), std::move(arguments));
}

// Membership in kBuddyEventNames decides the event class for errors. A new buddy failure event has
// to be in that list, or RaiseError would send it out as a plain ClientEvent.
bool IsBuddyEvent(std::string_view type) {
  return std::find(wire::kBuddyEventNames.begin(), wire::kBuddyEventNames.end(), type) !=
         wire::kBuddyEventNames.end();
}

}  // namespace

ControllerBase::ControllerBase(wire::IClientTransport& transport)
    : client_(FacadeOf(transport)), log_(transport.Log()) {}

// Filling the table during construction means Handle can rely on it from the first message on.
SystemResponseController::SystemResponseController(wire::IClientTransport& transport)
    : ControllerBase(transport) {
  RegisterHandlers();
}

void SystemResponseController::RegisterHandlers() {
  using C = SystemResponseController;
  // Each row binds a message id to a member function. Supporting another reply takes a row here
  // and a member with the ResponseHandler signature; an id without a row is logged and dropped by
  // Handle.
  const std::pair<int, ResponseHandler> table[] = {
      {ids::kHandshake, &C::OnHandshake},
      {ids::kLogin, &C::OnLogin},
      {ids::kLogout, &C::OnLogout},
      {ids::kJoinRoom, &C::OnJoinRoom},
      {ids::kCreateRoom, &C::OnCreateRoom},
      {ids::kChatMessage, &C::OnMessage},
      {ids::kJoinError, &C::OnJoinError},
      {ids::kSetRoomVariables, &C::OnRoomVariables},
      {ids::kSetRoomCapacity, &C::OnRoomCapacity},
      {ids::kSetUserVariables, &C::OnUserVariables},
      {ids::kSubscribeGroup, &C::OnGroupSubscribe},
      {ids::kUnsubscribeGroup, &C::OnGroupUnsubscribe},
      {ids::kRenameRoom, &C::OnRoomRename},
      {ids::kSetRoomPassword, &C::OnRoomPasswordState},
      {ids::kBecomePlayer, &C::OnBecomePlayer},
      {ids::kBuddyList, &C::OnBuddyList},
      {ids::kBuddyAdd, &C::OnBuddyAdd},
      {ids::kBuddyBlock, &C::OnBuddyBlock},
      {ids::kBuddyRemove, &C::OnBuddyRemove},
      {ids::kBuddyVariables, &C::OnBuddyVariables},
      {ids::kBuddyOnline, &C::OnBuddyOnline},
      {ids::kRoomSearch, &C::OnRoomSearch},
      {ids::kUserSearch, &C::OnUserSearch},
      {ids::kInvitation, &C::OnInvitation},
      {ids::kInvitationReply, &C::OnInvitationReply},
      {ids::kAreaItemVariables, &C::OnAreaItemVariables},
      {ids::kLatency, &C::OnLatency},
      {ids::kBecomeSpectator, &C::OnBecomeSpectator},
      {ids::kUserEnterRoom, &C::OnUserEnterRoom},
      {ids::kUserExitRoom, &C::OnUserExitRoom},
      {ids::kUserCountChange, &C::OnUserCountChange},
      {ids::kUserLost, &C::OnUserLost},
      {ids::kRoomRemoved, &C::OnRoomRemoved},
      {ids::kServerDisconnection, &C::OnServerDisconnection},
      {ids::kReconnectionOff, &C::OnReconnectionOff},
      {ids::kProximity, &C::OnProximity},
  };

  for (const auto& [id, handler] : table) {
    // emplace leaves the first entry in place and reports false for a repeated id. Throwing makes
    // construction fail at once, where otherwise the second handler would silently never run.
    if (!handlers_.emplace(id, handler).second) {
      throw std::logic_error("two handlers for message id " + std::to_string(id));
    }
    // Keeps the registered ids in table order, next to the lookup map.
    handler_ids_.push_back(id);
  }
}

// Looks up the handler by message id and runs it under Guarded, so whatever standard exception it
// throws reaches the caller as a ClientFault or CodecFault. The trace and the lookup happen
// outside that guard.
void SystemResponseController::Handle(wire::WireMessage& message) {
  // The message text is built only inside this test, so normal traffic does not pay for
  // formatting.
  if (Client().DiagnosticsEnabled()) {
    Log().Info({texts::kMessageTrace, std::to_string(message.Id()), texts::kTraceSeparator,
                message.ToString()});
  }
  auto it = handlers_.find(message.Id());
  // An unknown id is not an error: it leaves a warning and the message is dropped, so a server
  // that sends more kinds of message does not break the client.
  if (it == handlers_.end()) {
    Log().Warn({texts::kUnknownMessageId, std::to_string(message.Id())});
    return;
  }
  Guarded([&] { (this->*(it->second))(message); });
}

// Turns an error reply into the failure event the caller names. Handlers call it once they have
// seen an error code and return straight after, so a failed reply raises no success event and
// applies none of its data.
void SystemResponseController::RaiseError(const wire::TypedObject& content,
                                          std::string_view event) {
  int16_t code = content.GetShort(protocol::error_keys::kCode);
  // A missing argument list becomes an empty one, so errors without arguments still get their
  // text.
  std::vector<std::string> arguments = content.GetUtfStringArray(protocol::error_keys::kArguments)
                                           .value_or(std::vector<std::string>{});
  std::string text = wire::ServerErrorTexts::GetText(code, Log(), arguments);
  auto parameters =
      wire::MakeEventArguments({{keys::kErrorMessage, text}, {keys::kErrorCode, code}});
  // The event class follows from the name, which lets buddy and other handlers share this one
  // method.
  if (IsBuddyEvent(event)) {
    Client().RaiseEvent(MakeBuddyEvent(event, std::move(parameters)));
  } else {
    Client().RaiseEvent(MakeEvent(event, std::move(parameters)));
  }
}

void SystemResponseController::OnHandshake(wire::WireMessage& message) {
  // Takes the counted reference rather than going through ContentOf, because the content object
  // itself is placed in the event.
  const rt::Ref<wire::TypedObject>& content = message.Content();
  if (!content) throw wire::ClientFault("The message has no content");
  auto handshake =
      MakeEvent(names::kHandshakeDone, wire::MakeEventArguments({{keys::kMessage, content}}));
  // The client must see the event first, while it still holds the full reply. Masking before this
  // call would hide the session token from the client as well.
  Client().OnHandshakeReply(*handshake);
  // The event leaves the client: it carries the reply without its session token.
  if (rt::Ref<wire::TypedObject> masked = wire::SecretKeys::Mask(*content)) {
    (*handshake->GetArguments())[std::string(keys::kMessage)] = masked;
  }
  // When Mask returns an object, it has replaced the content in this same event's arguments; when
  // it returns null, the event still carries the original content.
  Client().RaiseEvent(handshake);
}

// A non-null error code marks the reply as a failed login, and nothing is stored. On success the
// room list, the own user and the session settings are all in place before the event is raised, so
// a listener can use them at once.
void SystemResponseController::OnLogin(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kLoginFailed);
    return;
  }
  PopulateRoomList(*RequiredArray(content, login::kRoomList));
  // The own user is built here from separate entries rather than from an array. The flag passed as
  // true is const in RemoteUser, so it has to be right at construction: it is what IsItMe later
  // answers with, for example in OnUserExitRoom.
  auto own = rt::MakeRef<RemoteUser>(content.GetInt(login::kUserId),
                                     RequiredText(content, login::kUserName), true);
  std::shared_ptr<GlobalUserRegistry> users = Client().Users();
  // The user stores a bare pointer to the registry and does not keep it alive. It is attached
  // before AddUser, so the user already knows its registry when it is listed.
  own->SetUserRegistry(users.get());
  own->SetPrivilege(content.GetShort(login::kPrivilege));
  users->AddUser(own);
  Client().SetOwnUser(own);
  Client().SetReconnectionSeconds(content.GetShort(login::kReconnectionSeconds));
  // A missing zone becomes an empty string, while the kData entry below is added only when the
  // server sent parameters, so listeners must allow for its absence.
  auto arguments = wire::MakeEventArguments(
      {{keys::kZone, content.GetUtfString(login::kZone).value_or("")}, {keys::kUser, own}});
  if (rt::Ref<wire::TypedObject> data = content.GetTypedObject(login::kParameters)) {
    (*arguments)[std::string(keys::kData)] = data;
  }
  auto done = MakeEvent(names::kLoginDone, std::move(arguments));
  // The client reads the zone from the finished event, and does so before listeners run, so code
  // reacting to the login already finds it stored.
  Client().StoreLoginZone(*done);
  Client().RaiseEvent(done);
}

void SystemResponseController::OnLogout(wire::WireMessage& message) {
  // The reset comes before the content is read, so the client leaves its logged-in state even when
  // the message turns out to have no content and the next line throws.
  Client().ResetAfterLogout();
  const wire::TypedObject& content = ContentOf(message);
  Client().RaiseEvent(MakeEvent(
      names::kLogoutDone,
      wire::MakeEventArguments(
          {{keys::kLogoutZone, content.GetUtfString(protocol::logout_keys::kZone).value_or("")}})));
}

// The room is given its registry before it is added, so it is never listed without one. The event
// carries the same object that was added, so listeners and the registry share it.
void SystemResponseController::OnCreateRoom(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kRoomCreateFailed);
    return;
  }
  rt::Ref<RemoteRoom> created = RemoteRoom::FromArray(*RequiredArray(content, room::kRoomData));
  std::shared_ptr<RoomRegistry> rooms = Client().Rooms();
  created->SetRegistry(rooms.get());
  rooms->AddRoom(created);
  Client().RaiseEvent(
      MakeEvent(names::kRoomAdded, wire::MakeEventArguments({{keys::kRoom, created}})));
}

void SystemResponseController::OnJoinRoom(wire::WireMessage& message) {
  // Cleared before anything else, because a successful join, a refused one and a malformed reply
  // all end the wait for an answer.
  Client().SetJoinPending(false);
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kRoomJoinFailed);
    return;
  }
  // Both arrays are fetched before the registry is touched, so a reply lacking either one faults
  // without having changed the known rooms.
  rt::Ref<wire::TypedArray> room_array = RequiredArray(content, room::kRoomData);
  rt::Ref<wire::TypedArray> user_list = RequiredArray(content, room::kUserList);
  rt::Ref<RemoteRoom> joined = RemoteRoom::FromArray(*room_array);
  std::shared_ptr<RoomRegistry> rooms = Client().Rooms();
  joined->SetRegistry(rooms.get());
  // The result is assigned back because the registry decides which object stands for the room;
  // users, the joined flag and the event must all go to that one. The second argument says whether
  // the room's group was already known before this call.
  joined = rooms->ReplaceRoom(joined, rooms->ContainsGroup(joined->GroupId()));
  for (int32_t i = 0; i < user_list->Size(); ++i) {
    rt::Ref<wire::TypedArray> element = detail::RequiredArray(*user_list, i);
    // Users go through the global registry, so someone already known from another room is the same
    // object here and not a second copy.
    rt::Ref<RemoteUser> user = GetOrCreateUser(*element, true, joined);
    // Element 3 is the player id as a Short. It is recorded for this room, since a user can hold a
    // different id in each room.
    user->SetPlayerId(element->GetShort(3), *joined);
    joined->AddUser(user);
  }
  // The joined flag and the current room are set before the event, so a listener that asks the
  // client for its current room gets this one.
  joined->SetJoined(true);
  Client().SetCurrentRoom(joined);
  Client().RaiseEvent(
      MakeEvent(names::kRoomJoined, wire::MakeEventArguments({{keys::kRoom, joined}})));
}

// Reports the failure through the same event as a refused reply in OnJoinRoom. Without an error
// code the message has no effect.
void SystemResponseController::OnJoinError(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (content.ContainsKey(protocol::error_keys::kCode)) RaiseError(content, names::kRoomJoinFailed);
}

void SystemResponseController::OnUserExitRoom(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<RemoteRoom> left = Client().RoomById(content.GetInt(room::kRoomId));
  std::shared_ptr<GlobalUserRegistry> users = Client().Users();
  rt::Ref<RemoteUser> user = users->GetUserById(content.GetInt(room::kUserId));
  // Either side may already be gone, for instance when the room was removed first. That is logged
  // at debug level only, and the text shows an empty string for whichever of the two was not
  // found.
  if (!left || !user) {
    Log().Debug({texts::kUserExitUnknown, left ? left->ToText() : "", texts::kUserExitUser,
                 user ? user->ToText() : ""});
    return;
  }
  // The local references keep both objects usable after the removals, so the event can still carry
  // them.
  left->RemoveUser(*user);
  users->RemoveUser(*user);
  // Applies only when the client's own user leaves a room it had joined. The joined flag is
  // cleared before the client is told, and a room that is not managed is then dropped from the
  // registry, while a managed one stays listed although the user is out.
  if (user->IsItMe() && left->IsJoined()) {
    left->SetJoined(false);
    Client().OnOwnUserLeft(*left);
    if (!left->IsManaged()) Client().Rooms()->RemoveRoom(*left);
  }
  Client().RaiseEvent(MakeEvent(
      names::kUserLeft, wire::MakeEventArguments({{keys::kUser, user}, {keys::kRoom, left}})));
}

void SystemResponseController::OnServerDisconnection(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  std::string reason(texts::kUnknownReason);
  int index = content.GetByte(protocol::disconnection_keys::kReason);
  // ByIndex is called only for positions inside the reason table. With a table of four reasons,
  // index 3 gives the last text and index 4 keeps the unknown-reason text set above.
  if (index < static_cast<int>(wire::DisconnectReasons::kServerReasons.size())) {
    reason = wire::DisconnectReasons::ByIndex(index);
  }
  Client().HandleClientDisconnection(reason);
}

// The arrival of the message is the whole signal; its content is not looked at.
void SystemResponseController::OnReconnectionOff(wire::WireMessage& /*message*/) {
  Client().DropConnection();
}

void SystemResponseController::OnLatency(wire::WireMessage& /*message*/) {
  // Holding the shared pointer keeps the monitor alive until its average has been read. With no
  // monitor there is nothing to report, so no event goes out.
  std::shared_ptr<ILatencyMonitor> monitor = Client().LatencyMonitor();
  if (!monitor) return;
  Client().RaiseEvent(
      MakeEvent(names::kLatencyReport,
                wire::MakeEventArguments({{keys::kLatency, monitor->AverageLatency()}})));
}

namespace notice = protocol::notice_keys;

void SystemResponseController::OnUserEnterRoom(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<RemoteRoom> in_room = Client().RoomById(content.GetInt(notice::kRoomId));
  // A notice for a room the client does not know is dropped silently, before the user entry is
  // read, so such a notice cannot add a user to the global registry.
  if (!in_room) return;
  // The user is registered globally and given its player id for this room first, and then listed
  // in the room. For a known user this also refreshes the variables.
  rt::Ref<RemoteUser> user = GetOrCreateUser(*RequiredArray(content, notice::kUser), true, in_room);
  in_room->AddUser(user);
  Client().RaiseEvent(
      MakeEvent(names::kUserEntered,
                wire::MakeEventArguments({{keys::kUser, user}, {keys::kRoom, in_room}})));
}

void SystemResponseController::OnUserCountChange(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<RemoteRoom> in_room = Client().RoomById(content.GetInt(notice::kRoomId));
  if (!in_room) return;
  int32_t users = content.GetShort(notice::kUserCount);
  // The spectator count is optional and counts as 0 when absent, which overwrites the earlier
  // value. A notice with 12 users and no spectator entry sets the room to 12 and 0, even if it had
  // 3 spectators before.
  int32_t spectators =
      content.ContainsKey(notice::kSpectatorCount) ? content.GetShort(notice::kSpectatorCount) : 0;
  in_room->SetUserCount(users);
  in_room->SetSpectatorCount(spectators);
  Client().RaiseEvent(MakeEvent(names::kUserCountChanged,
                                wire::MakeEventArguments({{keys::kRoom, in_room},
                                                          {keys::kUserCount, users},
                                                          {keys::kSpectatorCount, spectators}})));
}

// Handles a user who is gone from the server altogether, unlike OnUserExitRoom, which takes the
// user out of one room. An unknown user is ignored.
void SystemResponseController::OnUserLost(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  std::shared_ptr<GlobalUserRegistry> users = Client().Users();
  rt::Ref<RemoteUser> user = users->GetUserById(content.GetInt(notice::kUser));
  if (!user) return;
  std::shared_ptr<RoomRegistry> rooms = Client().Rooms();
  // The rooms must be collected before the user is removed from them, because afterwards the
  // registry could no longer tell which rooms to report.
  std::vector<rt::Ref<RemoteRoom>> held = rooms->GetUserRooms(*user);
  rooms->RemoveUserFromAllRooms(*user);
  users->ReleaseUser(*user, true);
  // Listeners get one event per room, after all removals are complete. A user held in three rooms
  // causes three events; a user held in none is released without an event.
  for (const rt::Ref<RemoteRoom>& left : held) {
    Client().RaiseEvent(MakeEvent(
        names::kUserLeft, wire::MakeEventArguments({{keys::kUser, user}, {keys::kRoom, left}})));
  }
}

void SystemResponseController::OnRoomRemoved(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<RemoteRoom> removed = Client().RoomById(content.GetInt(notice::kRoomId));
  if (!removed) return;
  // The room leaves the registry first, but the local reference keeps it and its user list
  // readable. Each of its users is then handed to the global registry for removal, and the event
  // still carries the room.
  Client().Rooms()->RemoveRoom(*removed);
  std::shared_ptr<GlobalUserRegistry> users = Client().Users();
  for (const rt::Ref<RemoteUser>& user : removed->GetUsers()) users->RemoveUser(*user);
  Client().RaiseEvent(
      MakeEvent(names::kRoomRemoved, wire::MakeEventArguments({{keys::kRoom, removed}})));
}

void SystemResponseController::OnRoomVariables(wire::WireMessage& message) {
  namespace vars = protocol::variable_keys;
  const wire::TypedObject& content = ContentOf(message);
  int32_t room_id = content.GetInt(vars::kRoomId);
  rt::Ref<RemoteRoom> owner = Client().RoomById(room_id);
  if (!owner) {
    Log().Warn({texts::kVariablesRoomUnknown, std::to_string(room_id)});
    return;
  }
  rt::Ref<wire::TypedArray> list = RequiredArray(content, vars::kVariables);
  std::vector<std::string> changed;
  for (int32_t i = 0; i < list->Size(); ++i) {
    // Entries are decoded and applied one at a time, in message order. If one cannot be decoded,
    // those before it are already set and no event is raised.
    RoomVar variable = RoomVar::FromArray(*detail::RequiredArray(*list, i));
    owner->SetVariable(variable);
    // Names are collected as they come, so a name that occurs twice in the message is listed
    // twice.
    changed.push_back(variable.Name());
  }
  Client().RaiseEvent(MakeEvent(
      names::kRoomVariablesChanged,
      wire::MakeEventArguments({{keys::kChangedVariables, changed}, {keys::kRoom, owner}})));
}

// Follows OnRoomVariables, with the owner looked up in the global registry. As the user object is
// shared, the change shows in every room that lists the user.
void SystemResponseController::OnUserVariables(wire::WireMessage& message) {
  namespace vars = protocol::variable_keys;
  const wire::TypedObject& content = ContentOf(message);
  int32_t user_id = content.GetInt(vars::kUserId);
  rt::Ref<RemoteUser> owner = Client().Users()->GetUserById(user_id);
  if (!owner) {
    Log().Warn({texts::kVariablesUserUnknown, std::to_string(user_id)});
    return;
  }
  rt::Ref<wire::TypedArray> list = RequiredArray(content, vars::kVariables);
  std::vector<std::string> changed;
  for (int32_t i = 0; i < list->Size(); ++i) {
    UserVar variable = UserVar::FromArray(*detail::RequiredArray(*list, i));
    // A null-typed variable deletes the stored entry, yet its name still goes into the changed
    // list. A listener that finds no variable under a listed name can take it as removed.
    owner->SetVariable(variable);
    changed.push_back(variable.Name());
  }
  Client().RaiseEvent(MakeEvent(
      names::kUserVariablesChanged,
      wire::MakeEventArguments({{keys::kChangedVariables, changed}, {keys::kUser, owner}})));
}

void SystemResponseController::OnGroupSubscribe(wire::WireMessage& message) {
  namespace group = protocol::group_keys;
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kGroupSubscribeFailed);
    return;
  }
  std::string group_id = RequiredText(content, group::kGroup);
  rt::Ref<wire::TypedArray> listed = RequiredArray(content, group::kRoomList);
  std::shared_ptr<RoomRegistry> rooms = Client().Rooms();
  // A repeated subscription is only worth a warning: the list is still applied, so the rooms
  // already held are refreshed from the reply.
  if (rooms->ContainsGroup(group_id)) {
    Log().Warn({texts::kGroupAlreadySubscribed, group_id, texts::kGroupSubscribeGoesOn});
  }
  PopulateRoomList(*listed);
  // The room list in the event is read back from the registry after it was filled, so it holds
  // registered objects and not the raw records of the reply.
  Client().RaiseEvent(
      MakeEvent(names::kGroupSubscribed,
                wire::MakeEventArguments({{keys::kGroup, group_id},
                                          {keys::kRoomList, rooms->GetRoomsInGroup(group_id)}})));
}

void SystemResponseController::OnGroupUnsubscribe(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kGroupUnsubscribeFailed);
    return;
  }
  std::string group_id = RequiredText(content, protocol::group_keys::kGroup);
  std::shared_ptr<RoomRegistry> rooms = Client().Rooms();
  // A group that was not subscribed gets a warning, but the removal and the event still follow, so
  // whoever waits for the answer is not left without one.
  if (!rooms->ContainsGroup(group_id)) {
    Log().Warn({texts::kGroupNotSubscribed, group_id, texts::kGroupUnsubscribeGoesOn});
  }
  rooms->RemoveGroup(group_id);
  Client().RaiseEvent(
      MakeEvent(names::kGroupUnsubscribed, wire::MakeEventArguments({{keys::kGroup, group_id}})));
}

// Shared lookup for the rename, password and capacity replies. The closing text completes the
// warning by saying which change was ignored, and a null result tells the caller to return without
// raising an event.
rt::Ref<RemoteRoom> SystemResponseController::ChangedRoom(const wire::TypedObject& content,
                                                          std::string_view closing) {
  int32_t room_id = content.GetInt(protocol::room_change_keys::kRoomId);
  rt::Ref<RemoteRoom> changed = Client().RoomById(room_id);
  if (!changed) Log().Warn({texts::kChangeRoomUnknown, std::to_string(room_id), closing});
  return changed;
}

void SystemResponseController::OnRoomRename(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kRoomRenameFailed);
    return;
  }
  rt::Ref<RemoteRoom> renamed = ChangedRoom(content, texts::kRenameIgnored);
  if (!renamed) return;
  // The old name has to be copied now, because the next step overwrites it in the same room
  // object. Renaming "Lobby" to "Arena" reports "Lobby" as the old name and a room that already
  // answers with "Arena".
  std::string old_name = renamed->Name();
  // The change is made through the registry and not on the room directly, as are the password and
  // capacity changes below.
  Client().Rooms()->ChangeRoomName(*renamed,
                                   RequiredText(content, protocol::room_change_keys::kNewName));
  Client().RaiseEvent(
      MakeEvent(names::kRoomRenamed,
                wire::MakeEventArguments({{keys::kOldName, old_name}, {keys::kRoom, renamed}})));
}

void SystemResponseController::OnRoomPasswordState(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kRoomPasswordStateFailed);
    return;
  }
  rt::Ref<RemoteRoom> changed = ChangedRoom(content, texts::kPasswordStateIgnored);
  if (!changed) return;
  // Only a yes-or-no state arrives here; the message does not bring the password itself to the
  // room.
  Client().Rooms()->ChangePasswordState(*changed,
                                        content.GetBool(protocol::room_change_keys::kNewPassword));
  Client().RaiseEvent(MakeEvent(names::kRoomPasswordStateChanged,
                                wire::MakeEventArguments({{keys::kRoom, changed}})));
}

void SystemResponseController::OnRoomCapacity(wire::WireMessage& message) {
  namespace change = protocol::room_change_keys;
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kRoomCapacityChangeFailed);
    return;
  }
  rt::Ref<RemoteRoom> changed = ChangedRoom(content, texts::kCapacityIgnored);
  if (!changed) return;
  // Both limits are read before ChangeCapacity runs, as they are its arguments, so a failing read
  // leaves the room's capacity as it was.
  Client().Rooms()->ChangeCapacity(*changed, content.GetInt(change::kMaxUsers),
                                   content.GetInt(change::kMaxSpectators));
  Client().RaiseEvent(
      MakeEvent(names::kRoomCapacityChanged, wire::MakeEventArguments({{keys::kRoom, changed}})));
}

// Finds the room and the user of a player or spectator switch. Both parts of the result are set or
// both are null, which is why the callers test only the room.
std::pair<rt::Ref<RemoteRoom>, rt::Ref<RemoteUser>> SystemResponseController::SwitchedUser(
    const wire::TypedObject& content, std::string_view closing) {
  namespace change = protocol::switch_keys;
  int32_t user_id = content.GetInt(change::kUserId);
  int32_t room_id = content.GetInt(change::kRoomId);
  rt::Ref<RemoteUser> user = Client().Users()->GetUserById(user_id);
  rt::Ref<RemoteRoom> in_room = Client().RoomById(room_id);
  // The order of the tests matters: each branch may rely on the ones above it, so ContainsUser is
  // reached only with a valid room and a valid user. Just the first failing test is logged.
  if (!in_room) {
    Log().Warn({texts::kChangeRoomUnknown, std::to_string(room_id), closing});
  } else if (!user) {
    Log().Warn({texts::kSwitchUserUnknown, std::to_string(user_id), closing});
  } else if (!in_room->ContainsUser(*user)) {
    Log().Warn({texts::kSwitchUserNotInRoom, user->ToText(), texts::kSwitchNotInRoom,
                in_room->ToText(), closing});
  } else {
    return {in_room, user};
  }
  return {};
}

void SystemResponseController::OnBecomePlayer(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kBecomePlayerFailed);
    return;
  }
  auto [in_room, user] = SwitchedUser(content, texts::kPlayerSwitchIgnored);
  if (!in_room) return;
  // Widened from Short to int32_t, the type SetPlayerId takes, and the same value is passed on in
  // the event.
  int32_t player_id = content.GetShort(protocol::switch_keys::kPlayerId);
  user->SetPlayerId(player_id, *in_room);
  Client().RaiseEvent(
      MakeEvent(names::kBecamePlayer,
                wire::MakeEventArguments(
                    {{keys::kRoom, in_room}, {keys::kUser, user}, {keys::kPlayerId, player_id}})));
}

void SystemResponseController::OnBecomeSpectator(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kBecomeSpectatorFailed);
    return;
  }
  auto [in_room, user] = SwitchedUser(content, texts::kSpectatorSwitchIgnored);
  if (!in_room) return;
  // A spectator has no player number, so -1 is recorded for this room. The id is kept per room, so
  // the user can still be a player elsewhere.
  user->SetPlayerId(-1, *in_room);
  Client().RaiseEvent(
      MakeEvent(names::kBecameSpectator,
                wire::MakeEventArguments({{keys::kRoom, in_room}, {keys::kUser, user}})));
}

void SystemResponseController::OnRoomSearch(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<wire::TypedArray> listed = RequiredArray(content, protocol::search_keys::kRoomsFound);
  std::vector<rt::Ref<RemoteRoom>> found;
  for (int32_t i = 0; i < listed->Size(); ++i) {
    // Search results are loose records: they are neither added to the registry nor given one, so a
    // search does not change the list of known rooms.
    rt::Ref<RemoteRoom> record = RemoteRoom::FromArray(*detail::RequiredArray(*listed, i));
    if (rt::Ref<RemoteRoom> known = Client().RoomById(record->Id())) {
      // The record is a separate object from the room the client already holds, so the joined flag
      // is copied over. Otherwise a room the client is in could show up as not joined.
      record->SetJoined(known->IsJoined());
    }
    found.push_back(std::move(record));
  }
  Client().RaiseEvent(
      MakeEvent(names::kRoomSearchResult, wire::MakeEventArguments({{keys::kRoomsFound, found}})));
}

void SystemResponseController::OnUserSearch(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<wire::TypedArray> listed = RequiredArray(content, protocol::search_keys::kUsersFound);
  rt::Ref<RemoteUser> own = Client().OwnUser();
  std::vector<rt::Ref<RemoteUser>> found;
  for (int32_t i = 0; i < listed->Size(); ++i) {
    rt::Ref<RemoteUser> record = RemoteUser::FromArray(*detail::RequiredArray(*listed, i));
    // The client's own user is replaced by the real object, so IsItMe holds for it in the results.
    // Every other hit is a detached record, and before a login, with no own user, so is each hit.
    found.push_back(own && own->Id() == record->Id() ? own : std::move(record));
  }
  Client().RaiseEvent(
      MakeEvent(names::kUserSearchResult, wire::MakeEventArguments({{keys::kUsersFound, found}})));
}

// Serves both directions: it gives the sender of an invitation and, in OnInvitationReply, the one
// who answered. An id in the message is looked up and may give null; without an id the message
// must carry the full user array, which becomes a user outside the registry.
rt::Ref<RemoteUser> SystemResponseController::InvitingUser(const wire::TypedObject& content) {
  namespace invite = protocol::invitation_keys;
  if (content.ContainsKey(invite::kUserId)) {
    return Client().Users()->GetUserById(content.GetInt(invite::kUserId));
  }
  return RemoteUser::FromArray(*RequiredArray(content, invite::kUser));
}

void SystemResponseController::OnInvitation(wire::WireMessage& message) {
  namespace invite = protocol::invitation_keys;
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<RemoteUser> inviter = InvitingUser(content);
  // The client's own user is the invited side. The parameters may be null, and the invitation id
  // is set separately because it is not among the constructor's arguments.
  auto invitation =
      rt::MakeRef<InvitationEntry>(inviter, Client().OwnUser(), content.GetShort(invite::kSeconds),
                                   content.GetTypedObject(invite::kParameters));
  invitation->SetId(content.GetInt(invite::kInvitationId));
  Client().RaiseEvent(MakeEvent(names::kInvitationReceived,
                                wire::MakeEventArguments({{keys::kInvitation, invitation}})));
}

void SystemResponseController::OnInvitationReply(wire::WireMessage& message) {
  namespace invite = protocol::invitation_keys;
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kInvitationAnswerFailed);
    return;
  }
  rt::Ref<RemoteUser> invitee = InvitingUser(content);
  // Widened from a byte to int32_t, so listeners receive the answer as an ordinary integer.
  int32_t reply = content.GetByte(invite::kReply);
  Client().RaiseEvent(MakeEvent(
      names::kInvitationAnswered,
      wire::MakeEventArguments({{keys::kInvitee, invitee},
                                {keys::kReply, reply},
                                {keys::kData, content.GetTypedObject(invite::kParameters)}})));
}

// Applies a change in what the client can see around it. Users are handled before items and
// removals before additions, so an id that is both removed and added in one message ends up
// present.
void SystemResponseController::OnProximity(wire::WireMessage& message) {
  namespace area = protocol::area_keys;
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<RemoteRoom> in_room = Client().RoomById(content.GetInt(area::kRoomId));
  if (!in_room) return;
  std::vector<rt::Ref<RemoteUser>> added_users;
  std::vector<rt::Ref<RemoteUser>> removed_users;
  std::vector<rt::Ref<AreaItem>> added_items;
  std::vector<rt::Ref<AreaItem>> removed_items;
  for (int32_t id : content.GetIntArray(area::kRemovedUserIds).value_or(std::vector<int32_t>{})) {
    // Ids the room does not list are skipped and do not appear in the event. The user is taken out
    // of this room only; the global registry is left alone, so GetOrCreateUser can find the same
    // object when the user comes back into range.
    if (rt::Ref<RemoteUser> user = in_room->GetUserById(id)) {
      in_room->RemoveUser(*user);
      removed_users.push_back(user);
    }
  }
  // The added users are required even when there are none, in which case an empty array is
  // expected, whereas the removed ids may be missing.
  rt::Ref<wire::TypedArray> users = RequiredArray(content, area::kAddedUsers);
  for (int32_t i = 0; i < users->Size(); ++i) {
    rt::Ref<wire::TypedArray> array = detail::RequiredArray(*users, i);
    rt::Ref<RemoteUser> user = GetOrCreateUser(*array, true, in_room);
    added_users.push_back(user);
    in_room->AddUser(user);
    // Elements 0 to 4 describe the user, and a sixth one at index 5, if present, is the position.
    // With only five elements the user keeps the position it had.
    if (array->Size() >= 6)
      user->SetPosition(wire::Vector3Value::FromArray(array->GetElementAt(5)));
  }
  // Null for a room that is not an AreaRoom. Such a room may still have had users added or removed
  // above.
  rt::Ref<AreaRoom> area_room(dynamic_cast<AreaRoom*>(in_room.get()));
  std::vector<int32_t> removed_ids =
      content.GetIntArray(area::kRemovedItemIds).value_or(std::vector<int32_t>{});
  rt::Ref<wire::TypedArray> items = content.GetTypedArray(area::kAddedItems);
  // The two item loops below use area_room without testing it, and this check is what permits
  // that: with a null area_room, both lists are empty by the time the loops are reached. A plain
  // room with no removed ids and an empty item array passes.
  if (!area_room && (!removed_ids.empty() || (items && items->Size() > 0))) {
    throw wire::ClientFault("Area items for a room that is no area room: {}", in_room->Id());
  }
  for (int32_t id : removed_ids) {
    // As with users, an id that is not present is skipped, so the event lists only items that were
    // really removed.
    if (rt::Ref<AreaItem> item = area_room->GetItem(id)) {
      area_room->RemoveItem(id);
      removed_items.push_back(item);
    }
  }
  // The check above treats a missing array as holding no items, but the entry itself is still
  // required, for plain rooms too.
  if (!items) throw wire::ClientFault("The message lacks a required entry: {}", area::kAddedItems);
  for (int32_t i = 0; i < items->Size(); ++i) {
    rt::Ref<wire::TypedArray> array = detail::RequiredArray(*items, i);
    rt::Ref<AreaItem> item = AreaItem::FromArray(*array);
    added_items.push_back(item);
    area_room->AddItem(item);
    // The position is the optional third element, at index 2. The item is already in the room and
    // in the event's list at this point, and both see the position because they share the object.
    if (array->Size() >= 3)
      item->SetPosition(wire::Vector3Value::FromArray(array->GetElementAt(2)));
  }
  Client().RaiseEvent(
      MakeEvent(names::kProximityChanged,
                wire::MakeEventArguments({{keys::kAddedItems, added_items},
                                          {keys::kRemovedItems, removed_items},
                                          {keys::kRemovedUsers, removed_users},
                                          {keys::kAddedUsers, added_users},
                                          {keys::kRoom, rt::Ref<RemoteRoom>(area_room)}})));
}

void SystemResponseController::OnAreaItemVariables(wire::WireMessage& message) {
  namespace item_keys = protocol::area_item_keys;
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<RemoteRoom> in_room = Client().RoomById(content.GetInt(item_keys::kRoomId));
  // The cast gives null both for an unknown room and for one that is no area room, so one test
  // covers both. The raw pointer stays valid because in_room holds the room until the end of the
  // handler.
  auto* area_room = dynamic_cast<AreaRoom*>(in_room.get());
  if (area_room == nullptr) return;
  rt::Ref<AreaItem> item = area_room->GetItem(content.GetInt(item_keys::kItemId));
  if (!item) return;
  rt::Ref<wire::TypedArray> list = RequiredArray(content, item_keys::kVariables);
  std::vector<std::string> changed;
  for (int32_t i = 0; i < list->Size(); ++i) {
    AreaItemVar variable = AreaItemVar::FromArray(*detail::RequiredArray(*list, i));
    // Variables are applied in message order and their names gathered for the event, in the same
    // way as for rooms and users.
    item->SetVariable(variable);
    changed.push_back(variable.Name());
  }
  Client().RaiseEvent(MakeEvent(
      names::kAreaItemVariablesChanged,
      wire::MakeEventArguments(
          {{keys::kChangedVariables, changed}, {keys::kItem, item}, {keys::kRoom, in_room}})));
}

void SystemResponseController::OnMessage(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  // One message id covers all kinds of chat, and this byte selects the handler. The content has
  // been checked by now, so the handlers take it as a reference. An unknown type is dropped
  // without a log entry.
  switch (content.GetByte(chat::kType)) {
    case ChatMessageCommand::kPublic:
      OnPublicMessage(content);
      return;
    case ChatMessageCommand::kPrivate:
      OnPrivateMessage(content);
      return;
    case ChatMessageCommand::kType2:
      OnType2Message(content);
      return;
    case ChatMessageCommand::kType3:
      OnType3Message(content);
      return;
    case ChatMessageCommand::kObject:
      OnObjectMessage(content);
      return;
    case ChatMessageCommand::kBuddy:
      OnBuddyMessage(content);
      return;
    default:
      return;
  }
}

void SystemResponseController::OnPublicMessage(const wire::TypedObject& content) {
  int32_t room_id = content.GetInt(chat::kRoomId);
  rt::Ref<RemoteRoom> in_room = Client().RoomById(room_id);
  // The room must be known, but the sender need not be: the event then goes out with a null user,
  // which listeners have to expect.
  if (!in_room) {
    Log().Warn({texts::kMessageRoomUnknown, std::to_string(room_id)});
    return;
  }
  rt::Ref<RemoteUser> sender = Client().Users()->GetUserById(content.GetInt(chat::kSenderId));
  Client().RaiseEvent(MakeEvent(
      names::kPublicMessageReceived,
      wire::MakeEventArguments({{keys::kRoom, in_room},
                                {keys::kSender, sender},
                                {keys::kMessage, RequiredText(content, chat::kText)},
                                {keys::kData, content.GetTypedObject(chat::kParameters)}})));
}

void SystemResponseController::OnPrivateMessage(const wire::TypedObject& content) {
  rt::Ref<RemoteUser> sender = Client().Users()->GetUserById(content.GetInt(chat::kSenderId));
  // A private message can come from someone in none of the client's rooms. The sender is then
  // built from the array in the message and stays outside the registry. With neither a known id
  // nor an array, the message is logged and dropped.
  if (!sender) {
    rt::Ref<wire::TypedArray> array = content.GetTypedArray(chat::kSender);
    if (!array) {
      Log().Warn({texts::kMessageSenderUnknown});
      return;
    }
    sender = RemoteUser::FromArray(*array);
  }
  Client().RaiseEvent(MakeEvent(
      names::kPrivateMessageReceived,
      wire::MakeEventArguments({{keys::kSender, sender},
                                {keys::kMessage, RequiredText(content, chat::kText)},
                                {keys::kData, content.GetTypedObject(chat::kParameters)}})));
}

void SystemResponseController::OnType2Message(const wire::TypedObject& content) {
  RaiseSenderMessage(content, names::kType2MessageReceived);
}

void SystemResponseController::OnType3Message(const wire::TypedObject& content) {
  RaiseSenderMessage(content, names::kType3MessageReceived);
}

// Takes the sender from the message's own array and does not consult the registry. The user in the
// event is therefore a separate object, even when one with the same id is registered, and should
// be matched by id and not by address.
void SystemResponseController::RaiseSenderMessage(const wire::TypedObject& content,
                                                  std::string_view event) {
  rt::Ref<RemoteUser> sender = RemoteUser::FromArray(*RequiredArray(content, chat::kSender));
  Client().RaiseEvent(MakeEvent(
      event, wire::MakeEventArguments({{keys::kSender, sender},
                                       {keys::kMessage, RequiredText(content, chat::kText)},
                                       {keys::kData, content.GetTypedObject(chat::kParameters)}})));
}

void SystemResponseController::OnObjectMessage(const wire::TypedObject& content) {
  rt::Ref<RemoteUser> sender = Client().Users()->GetUserById(content.GetInt(chat::kSenderId));
  // There is no text here: the object sent as parameters is itself the message, so it is passed on
  // under the message key. Both it and the sender can be null.
  Client().RaiseEvent(MakeEvent(
      names::kObjectMessageReceived,
      wire::MakeEventArguments(
          {{keys::kSender, sender}, {keys::kMessage, content.GetTypedObject(chat::kParameters)}})));
}

void SystemResponseController::OnBuddyMessage(const wire::TypedObject& content) {
  int32_t sender_id = content.GetInt(chat::kSenderId);
  // The sender is looked up by id in the buddy list and may be null there. The client's own
  // messages arrive here too, and the kIsOwn flag tells them apart; without an own user it is
  // false.
  rt::Ref<BuddyEntry> buddy = Client().Buddies()->GetBuddyById(sender_id);
  rt::Ref<RemoteUser> own = Client().OwnUser();
  Client().RaiseEvent(MakeBuddyEvent(
      names::kBuddyMessageReceived,
      wire::MakeEventArguments({{keys::kIsOwn, own && own->Id() == sender_id},
                                {keys::kBuddy, buddy},
                                {keys::kMessage, RequiredText(content, chat::kText)},
                                {keys::kData, content.GetTypedObject(chat::kParameters)}})));
}

namespace {

// Decodes the whole list before returning, so a bad element throws before the caller has stored
// any of the variables.
std::vector<BuddyVar> BuddyVariablesOf(const wire::TypedArray& list) {
  std::vector<BuddyVar> variables;
  for (int32_t i = 0; i < list.Size(); ++i) {
    variables.push_back(BuddyVar::FromArray(*detail::RequiredArray(list, i)));
  }
  return variables;
}

}  // namespace

void SystemResponseController::OnBuddyList(wire::WireMessage& message) {
  namespace buddy = protocol::buddy_keys;
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kBuddyFailed);
    return;
  }
  std::shared_ptr<BuddyRegistry> buddies = Client().Buddies();
  // The reply is the complete list, so the old entries are dropped first; without this, buddies no
  // longer on the server's list would linger.
  buddies->ClearAll();
  rt::Ref<wire::TypedArray> list = RequiredArray(content, buddy::kBuddyList);
  for (int32_t i = 0; i < list->Size(); ++i) {
    buddies->AddBuddy(BuddyEntry::FromArray(*detail::RequiredArray(*list, i)));
  }
  // The set of states is optional, unlike the buddy list and the own variables, whose absence is a
  // fault.
  if (std::optional<std::vector<std::string>> states =
          content.GetUtfStringArray(buddy::kBuddyStates)) {
    buddies->SetBuddyStates(std::move(*states));
  }
  buddies->SetMyVariables(BuddyVariablesOf(*RequiredArray(content, buddy::kMyVariables)));
  // Set last, after the buddies, states and own variables are in, so the registry is not marked
  // initialised by a reply that failed halfway.
  buddies->SetInitialised(true);
  Client().RaiseEvent(MakeBuddyEvent(
      names::kBuddyListLoaded,
      wire::MakeEventArguments({{keys::kBuddyList, buddies->GetBuddies()},
                                {keys::kOwnBuddyVariables, buddies->GetMyVariables()}})));
}

void SystemResponseController::OnBuddyAdd(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kBuddyFailed);
    return;
  }
  // The entry under this key is an array describing the whole buddy, while OnBuddyRemove and the
  // other buddy handlers read plain text from the same key.
  rt::Ref<BuddyEntry> added =
      BuddyEntry::FromArray(*RequiredArray(content, protocol::buddy_keys::kBuddyName));
  Client().Buddies()->AddBuddy(added);
  Client().RaiseEvent(
      MakeBuddyEvent(names::kBuddyAdded, wire::MakeEventArguments({{keys::kBuddy, added}})));
}

void SystemResponseController::OnBuddyRemove(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kBuddyFailed);
    return;
  }
  std::string name = RequiredText(content, protocol::buddy_keys::kBuddyName);
  // The removed entry is returned so that the event can still show who it was. A null result means
  // no buddy had that name, and no event follows.
  rt::Ref<BuddyEntry> removed = Client().Buddies()->RemoveBuddyByName(name);
  if (!removed) {
    Log().Warn({texts::kBuddyRemoveUnknown, name});
    return;
  }
  Client().RaiseEvent(
      MakeBuddyEvent(names::kBuddyRemoved, wire::MakeEventArguments({{keys::kBuddy, removed}})));
}

void SystemResponseController::OnBuddyBlock(wire::WireMessage& message) {
  namespace buddy = protocol::buddy_keys;
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kBuddyFailed);
    return;
  }
  std::string name = RequiredText(content, buddy::kBuddyName);
  std::shared_ptr<BuddyRegistry> buddies = Client().Buddies();
  rt::Ref<BuddyEntry> blocked = buddies->GetBuddyByName(name);
  // The reply has two forms. With a full buddy array, a fresh entry is built and added, whether or
  // not the name was known. Without one, only the blocked flag of an existing entry is changed, so
  // an unknown name can just be logged.
  if (rt::Ref<wire::TypedArray> array = content.GetTypedArray(buddy::kBuddyArray)) {
    blocked = BuddyEntry::FromArray(*array);
    buddies->AddBuddy(blocked);
  } else if (!blocked) {
    Log().Warn({texts::kBuddyBlockUnknown, name, texts::kBuddyBlockIgnored});
    return;
  } else {
    blocked->SetBlocked(content.GetBool(buddy::kBlocked));
  }
  Client().RaiseEvent(MakeBuddyEvent(names::kBuddyBlockChanged,
                                     wire::MakeEventArguments({{keys::kBuddy, blocked}})));
}

void SystemResponseController::OnBuddyOnline(wire::WireMessage& message) {
  namespace buddy = protocol::buddy_keys;
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kBuddyFailed);
    // The own state was set when the request went out; the server did not take it.
    if (std::optional<bool> before = Client().TakeOnlineStateBefore()) {
      // Puts back the value held before the request, if one was saved, so the own state matches
      // the server's again.
      Client().Buddies()->SetMyOnlineState(*before);
    }
    return;
  }
  std::string name = RequiredText(content, buddy::kBuddyName);
  std::shared_ptr<BuddyRegistry> buddies = Client().Buddies();
  rt::Ref<BuddyEntry> found = buddies->GetBuddyByName(name);
  rt::Ref<RemoteUser> own = Client().OwnUser();
  // The own user is recognised by name, since the message identifies the buddy by name. Without an
  // own user the message counts as being about somebody else.
  bool is_own = own && own->Name() == name;
  uint8_t state = content.GetByte(buddy::kOnlineState);
  // Only state 0 means online. State 1 gives offline, and state 2 gives offline and also clears
  // the volatile variables further down.
  bool online = state == 0;
  if (is_own) {
    // The server has answered, so the value saved for a rollback is taken out and discarded; left
    // in place, it could be restored by a later, unrelated failure.
    Client().TakeOnlineStateBefore();
    // Normally the own state was already set when the request went out and nothing differs. A
    // difference means the server's view has changed, and it wins. The event below is raised in
    // both cases, possibly with a null buddy, as the own user need not be in the list.
    if (online != buddies->MyOnlineState()) {
      Log().Warn({texts::kOwnOnlineChanged, texts::BoolText(online)});
      buddies->SetMyOnlineState(online);
    }
    Client().RaiseEvent(
        MakeBuddyEvent(names::kBuddyOnlineChanged,
                       wire::MakeEventArguments({{keys::kBuddy, found}, {keys::kIsOwn, true}})));
    return;
  }
  if (!found) {
    Log().Warn({texts::kBuddyOnlineUnknown, name, texts::kBuddyOnlineIgnored});
    return;
  }
  // The id is refreshed with each state message, since GetBuddyById, used for buddy messages,
  // depends on it being current.
  found->SetId(content.GetInt(buddy::kBuddyId));
  // The online state is kept as a variable under a reserved name, next to the buddy's other
  // variables. It is set before the volatile ones are cleared for state 2.
  found->SetVariable(BuddyVar(std::string(ReservedBuddyVarNames::OnlineState), online));
  if (state == 2) found->ClearVolatileVariables();
  // While the client itself is offline to its buddies, the entry is still updated but listeners
  // are not told.
  if (!buddies->MyOnlineState()) return;
  Client().RaiseEvent(
      MakeBuddyEvent(names::kBuddyOnlineChanged,
                     wire::MakeEventArguments({{keys::kBuddy, found}, {keys::kIsOwn, false}})));
}

void SystemResponseController::OnBuddyVariables(wire::WireMessage& message) {
  namespace buddy = protocol::buddy_keys;
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kBuddyFailed);
    return;
  }
  std::string name = RequiredText(content, buddy::kBuddyName);
  std::shared_ptr<BuddyRegistry> buddies = Client().Buddies();
  rt::Ref<BuddyEntry> found = buddies->GetBuddyByName(name);
  rt::Ref<RemoteUser> own = Client().OwnUser();
  bool is_own = own && own->Name() == name;
  // The variables are decoded before the owner is known to exist, so a malformed list is a fault
  // even for an unknown buddy.
  std::vector<BuddyVar> variables = BuddyVariablesOf(*RequiredArray(content, buddy::kVariables));
  std::vector<std::string> changed;
  for (const BuddyVar& variable : variables) changed.push_back(variable.Name());
  if (is_own) {
    // The client's own variables live in the registry and not in a buddy entry, and their event
    // goes out whatever the own online state is. In that event the buddy may be null.
    buddies->SetMyVariables(variables);
  } else if (!found) {
    Log().Warn({texts::kBuddyVariablesUnknown, name});
    return;
  } else {
    found->SetVariables(variables);
    // Same rule as in OnBuddyOnline: the data is stored, but changes of others stay unannounced
    // while the client is offline.
    if (!buddies->MyOnlineState()) return;
  }
  Client().RaiseEvent(MakeBuddyEvent(
      names::kBuddyVariablesChanged,
      wire::MakeEventArguments(
          {{keys::kIsOwn, is_own}, {keys::kChangedVariables, changed}, {keys::kBuddy, found}})));
}

// Fills the registry from a list of room arrays, after a login and after a group subscription. It
// goes through ReplaceRoom so that a room already held is handled as a replacement. Rooms missing
// from the list are not removed.
void SystemResponseController::PopulateRoomList(const wire::TypedArray& list) {
  std::shared_ptr<RoomRegistry> rooms = Client().Rooms();
  for (int32_t i = 0; i < list.Size(); ++i) {
    rt::Ref<RemoteRoom> listed = RemoteRoom::FromArray(*detail::RequiredArray(list, i));
    listed->SetRegistry(rooms.get());
    rooms->ReplaceRoom(listed);
  }
}

// Keeps one object per user id across all rooms. The array is laid out as RemoteUser::FromArray
// expects: id, name, privilege, player id and variables at positions 0 to 4.
rt::Ref<RemoteUser> SystemResponseController::GetOrCreateUser(const wire::TypedArray& array,
                                                              bool add,
                                                              const rt::Ref<RemoteRoom>& in_room) {
  std::shared_ptr<GlobalUserRegistry> users = Client().Users();
  rt::Ref<RemoteUser> user = users->GetUserById(array.GetInt(0));
  if (!user) {
    // FromArray reads the player id only when it gets a room, and it attaches no registry, so that
    // is done on the next line. A user starts with none, so this first attachment cannot clash.
    user = RemoteUser::FromArray(array, in_room.get());
    user->SetUserRegistry(users.get());
  } else if (in_room) {
    // A known user gets only its player id and variables refreshed; its name and privilege stay as
    // they were. The variables are merged: with x and y stored and only y in the array, x
    // survives. Without a room, a known user is returned unchanged.
    user->SetPlayerId(array.GetShort(3), *in_room);
    rt::Ref<wire::TypedArray> variables = detail::RequiredArray(array, 4);
    for (int32_t i = 0; i < variables->Size(); ++i) {
      user->SetVariable(UserVar::FromArray(*detail::RequiredArray(*variables, i)));
    }
  }
  // Runs for known users as well as for new ones, so a user entering a further room is reported to
  // the registry again.
  if (add) users->AddUser(user);
  return user;
}

// The whole of the reply's handling, tracing included, runs under Guarded, so faults leave in the
// same form as from the system controller.
void ExtensionResponseController::Handle(wire::WireMessage& message) {
  Guarded([&] { HandleReply(message); });
}

void ExtensionResponseController::HandleReply(wire::WireMessage& message) {
  if (Client().DiagnosticsEnabled()) Log().Info({texts::kExtensionTrace, message.ToString()});
  const wire::TypedObject& content = ContentOf(message);
  namespace ext = protocol::extension_keys;
  // A missing command becomes an empty string and missing parameters a null object, so the event
  // always has both entries and no reply is rejected for lacking them.
  auto arguments =
      wire::MakeEventArguments({{keys::kCommand, content.GetUtfString(ext::kCommand).value_or("")},
                                {keys::kParameters, content.GetTypedObject(ext::kParameters)}});
  // The room entries exist only when the reply names a room. The id is given alongside the object
  // because the lookup may give null for a room the client does not hold, and the id then still
  // tells where the reply came from.
  if (content.ContainsKey(ext::kRoomId)) {
    int32_t source = content.GetInt(ext::kRoomId);
    (*arguments)[std::string(keys::kSourceRoom)] = source;
    (*arguments)[std::string(keys::kRoom)] = Client().RoomById(source);
  }
  // Only datagrams carry a packet id, which lets a listener put them in order. The absence of the
  // entry shows that the reply did not come by UDP.
  if (message.IsUdp()) (*arguments)[std::string(keys::kPacketId)] = message.PacketId();
  Client().RaiseEvent(MakeEvent(names::kExtensionReplied, std::move(arguments)));
}

// Creates the pair of controllers a transport dispatches to. Construction throws a ClientFault
// when the transport's facade is not a GameServerClient, so the client has to be reachable through
// the transport before this is called.
wire::ResponseControllers MakeResponseControllers(wire::IClientTransport& transport) {
  return {std::make_shared<SystemResponseController>(transport),
          std::make_shared<ExtensionResponseController>(transport)};
}

}  // namespace client
