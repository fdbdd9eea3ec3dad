// The binary transport's requests, its client's life cycle and its event handlers.
#include "connection/binary_server_transport.h"

#include <any>
#include <exception>
#include <utility>

#include "connection/extension_message.h"
#include "connection/server_connection_manager.h"
#include "engine/log.h"
#include "netclient/commands.h"
#include "netclient/room_commands.h"
#include "netwire/client_event_texts.h"
#include "netwire/client_transport.h"
#include "netwire/faults.h"
#include "runtime/exception.h"
#include "runtime/type.h"

namespace conn {
namespace {

namespace names = wire::event_names;
namespace keys = wire::event_keys;

using client::RemoteRoom;
using client::RemoteUser;

// A parameter the client always supplies; a missing one is a fault that the client's pump logs.
template <typename T>
T Arg(const wire::ClientEventBase& event, std::string_view key) {
  return wire::EventArgument<T>(event, key);
}

// A parameter an event may leave out.
template <typename T>
std::optional<T> OptionalArg(const wire::ClientEventBase& event, std::string_view key) {
  // Gives nullopt in three cases: the event has no argument map, the key is missing, or the stored
  // value has another type. The pointer form of any_cast returns null on a mismatch instead of
  // throwing, and it needs the exact type: an int32_t stored under a key asked for as int64_t
  // counts as absent.
  const auto& arguments = event.GetArguments();
  if (!arguments) return std::nullopt;
  auto it = arguments->find(std::string(key));
  if (it == arguments->end()) return std::nullopt;
  if (const T* value = std::any_cast<T>(&it->second)) return *value;
  return std::nullopt;
}

// -1 stands for "no room" in the values and events this transport hands out, so a null room can be
// passed on without a check.
int32_t IdOf(const rt::Ref<RemoteRoom>& room) { return room ? room->Id() : -1; }
std::string NameOf(const rt::Ref<RemoteUser>& user) { return user ? user->Name() : ""; }

// Null when the event carries no data object, which the handlers pass on as an empty payload.
rt::Ref<wire::TypedObject> DataOf(const wire::ClientEventBase& event) {
  return OptionalArg<rt::Ref<wire::TypedObject>>(event, keys::kData).value_or(nullptr);
}

}  // namespace

// Refuses an owner that is null or already destroyed. No client is created here; that is left to
// Init.
BinaryServerTransport::BinaryServerTransport(ServerConnectionManager* owner) : owner_(owner) {
  if (!engine::IsAlive(owner)) {
    rt::Throw(rt::ExceptionKind::kArgumentNull, kNoOwnerText);
  }
}

// Builds a client and wires its events. A fault is logged and not passed on, so a caller has to
// look at IsReady afterwards, as Connect does.
void BinaryServerTransport::Init() {
  try {
    client_ = rt::MakeRef<client::GameServerClient>();
    client_->SetUseHttpTunnel(false);
    // Hands the remembered debug choice to each new client, so the setting survives a Reset.
    client_->SetDiagnostics(debug_);
    Subscribe();
  } catch (const std::exception& fault) {
    engine::Debug::LogException(fault);
  }
}

void BinaryServerTransport::Subscribe() {
  using Handler = void (BinaryServerTransport::*)(wire::ClientEventBase&);
  // Pairs each client event with the member that handles it. A new event needs a row here as well
  // as its handler.
  const std::pair<std::string_view, Handler> table[] = {
      {names::kConnectionResult, &BinaryServerTransport::OnConnection},
      {names::kConnectionLost, &BinaryServerTransport::OnConnectionLost},
      {names::kExtensionReplied, &BinaryServerTransport::OnExtensionResponse},
      {names::kLoginDone, &BinaryServerTransport::OnLogin},
      {names::kLoginFailed, &BinaryServerTransport::OnLoginError},
      {names::kLogoutDone, &BinaryServerTransport::OnLogout},
      {names::kRoomJoined, &BinaryServerTransport::OnJoinRoom},
      {names::kRoomJoinFailed, &BinaryServerTransport::OnJoinRoomError},
      {names::kBecamePlayer, &BinaryServerTransport::OnPlayerSwitch},
      {names::kBecomePlayerFailed, &BinaryServerTransport::OnPlayerSwitchError},
      {names::kBecameSpectator, &BinaryServerTransport::OnSpectatorSwitch},
      {names::kBecomeSpectatorFailed, &BinaryServerTransport::OnSpectatorSwitchError},
      {names::kUserCountChanged, &BinaryServerTransport::OnUserCount},
      {names::kUserEntered, &BinaryServerTransport::OnUserEnterRoom},
      {names::kUserLeft, &BinaryServerTransport::OnUserExitRoom},
      {names::kPublicMessageReceived, &BinaryServerTransport::OnPublicMessage},
      {names::kPrivateMessageReceived, &BinaryServerTransport::OnPrivateMessage},
      {names::kReconnectionTry, &BinaryServerTransport::OnReconnecting},
      {names::kReconnectionDone, &BinaryServerTransport::OnReconnected},
      {names::kTransportDataError, &BinaryServerTransport::OnDataError},
  };
  for (const auto& entry : table) {
    // Copied out of the row because the lambda outlives this local table.
    Handler handler = entry.second;
    // The lambda holds a bare this pointer and keeps nothing alive, so the subscriptions must go
    // before the transport does; Reset removes them from a client it lets go.
    client_->Subscribe(entry.first,
                       [this, handler](wire::ClientEventBase& event) { (this->*handler)(event); });
  }
}

// Replaces the client with a fresh, subscribed one. Without a client it just clears the pending
// login and does not call Init, so it cannot serve as the first set-up.
void BinaryServerTransport::Reset() {
  pending_login_ = false;
  if (!client_) return;
  client_->Disconnect();
  // Taking the handlers off before the reference is dropped keeps the old client from calling into
  // this transport, even if something else still holds it.
  client_->UnsubscribeAll();
  client_ = nullptr;
  Init();
}

// Each attempt starts on a new client, so calling this while connected drops the current
// connection and any login still waiting for an answer.
void BinaryServerTransport::Connect() {
  if (!IsReady()) return;
  Reset();
  // Asked again because Reset clears client_ and Init may have failed to make another.
  if (IsReady()) client_->Connect(owner_->Host(), owner_->Port());
}

// Checks the message before looking at the client, so a null message, a wrong type or missing
// parameters throw even when there is no client to send with.
void BinaryServerTransport::SendExtension(const rt::Ref<rt::Object>& message) {
  if (!message) rt::Throw(rt::ExceptionKind::kArgumentNull, kNoMessageText);
  auto* extension = dynamic_cast<ExtensionMessage*>(message.get());
  if (!extension) {
    rt::Throw(rt::ExceptionKind::kArgument,
              WrongMessageText("ExtensionMessage", message->GetType()->FullName()));
  }
  if (!extension->Params()) {
    rt::Throw(rt::ExceptionKind::kArgumentNull, kNoParametersText);
  }
  if (!client_) return;
  rt::Ref<RemoteRoom> room;
  // A room id given in the message must be known to the client, or the message is dropped with a
  // warning. Without an id the current room is used, and that may be null.
  if (extension->RoomId()) {
    room = client_->RoomById(*extension->RoomId());
    if (!room) {
      engine::Debug::LogWarning("BinaryServerTransport: extension " + extension->Command() +
                                " names room " + std::to_string(*extension->RoomId()) +
                                ", which the client does not know; not sent");
      return;
    }
  } else {
    room = client_->CurrentRoom();
  }
  // With a room, the command carries the room and the message's Udp choice; with no room at all,
  // it goes out with just its name and parameters.
  if (room) {
    client::ExtensionCommand command(extension->Command(), extension->Params(), room,
                                     extension->Udp());
    client_->Send(command);
  } else {
    client::ExtensionCommand command(extension->Command(), extension->Params());
    client_->Send(command);
  }
}

void BinaryServerTransport::PumpEvents() {
  if (client_) client_->PumpEvents();
}

void BinaryServerTransport::SendPrivateMessage(const std::string& text, int32_t recipient_id) {
  if (!client_) return;
  client::PrivateMessageCommand command(text, recipient_id);
  client_->Send(command);
}

// The last argument is accepted but ignored: this overload sends just what the two-argument one
// does.
void BinaryServerTransport::SendPrivateMessage(const std::string& text, int32_t recipient_id,
                                               int32_t) {
  SendPrivateMessage(text, recipient_id);
}

void BinaryServerTransport::SendPublicMessage(const std::string& text) {
  if (!client_) return;
  client::PublicMessageCommand command(text);
  client_->Send(command);
}

void BinaryServerTransport::SendPublicMessage(const std::string& text, int32_t room_id) {
  if (!client_) return;
  // The empty object fills the parameter slot that comes before the room in the command's
  // constructor.
  client::PublicMessageCommand command(text, rt::MakeRef<wire::TypedObject>(),
                                       client_->RoomById(room_id));
  client_->Send(command);
}

void BinaryServerTransport::Login(const std::string& user, const std::string& password) {
  // No zone means the owner's zone, and null parameters become an empty object in the full
  // overload.
  Login(user, password, std::nullopt, nullptr);
}

void BinaryServerTransport::Login(const std::string& user, const std::string& password,
                                  const std::optional<std::string>& zone,
                                  const rt::Ref<rt::Object>& parameters) {
  if (!client_ || !IsReady()) return;
  // The cast gives null for null parameters and for an object of another type; both are replaced
  // by an empty object below. The zone falls back to the owner's only when it is unset: a zone of
  // "" is sent as "".
  auto typed = rt::DynamicRefCast<wire::TypedObject>(parameters);
  client::LoginCommand login(user, password, zone ? *zone : owner_->Zone(),
                             typed ? typed : rt::MakeRef<wire::TypedObject>());
  // The client drops a login it cannot send (not connected, refused by validation) with a log
  // line; only one it hands to the wire awaits an answer.
  bool sendable = client_->IsConnected();
  if (sendable) {
    try {
      // Run here just to learn whether the client would refuse the command. A ValidationFault is
      // taken as "no"; any other exception goes on to the caller.
      login.Validate(*client_);
    } catch (const wire::ValidationFault&) {
      sendable = false;
    }
  }
  // Sent even when it is known to be unsendable, so that the client writes its log line. The flag
  // stays as it was in that case, since no answer would come to clear it.
  client_->Send(login);
  if (sendable) pending_login_ = true;
}

void BinaryServerTransport::Logout() {
  // Cleared at once, without waiting for the logout event, and also when there is no client.
  pending_login_ = false;
  if (!client_) return;
  client::LogoutCommand command;
  client_->Send(command);
}

void BinaryServerTransport::JoinRoom(const RoomKey& room, const std::string& password,
                                     bool as_spectator, bool keep_current_room,
                                     int32_t room_to_leave) {
  if (!IsReady()) return;
  std::optional<int32_t> leave;
  rt::Ref<RemoteRoom> current = client_->CurrentRoom();
  // Picks the room to leave. A room_to_leave the client knows wins, even with keep_current_room
  // set. Otherwise the current room is left unless it is to be kept. With current room 7:
  // room_to_leave 3, if known, leaves 3; an unknown id leaves 7, or nothing when keep_current_room
  // is true.
  if (auto named = client_->RoomById(room_to_leave)) {
    leave = named->Id();
  } else if (!keep_current_room && current) {
    leave = current->Id();
  }
  client::JoinRoomCommand::RoomChoice choice;
  // A RoomKey holds either a numeric id or a room name; the same choice is carried over into the
  // command's own variant.
  if (const auto* id = std::get_if<int32_t>(&room)) {
    choice = *id;
  } else {
    choice = std::get<std::string>(room);
  }
  client::JoinRoomCommand command(std::move(choice), password, leave, as_spectator);
  client_->Send(command);
}

void BinaryServerTransport::LeaveRoom(int32_t room_id) {
  if (!client_) return;
  // An unknown id leaves nothing: the client would otherwise take it for the current room.
  rt::Ref<RemoteRoom> room = client_->RoomById(room_id);
  if (!room) return;
  client::LeaveRoomCommand command(room);
  client_->Send(command);
}

// Both halves matter: the client can be absent before Init or after a failed one, and the owner is
// an engine object that can be destroyed while this transport still points to it.
bool BinaryServerTransport::IsReady() const { return client_ && engine::IsAlive(owner_); }

// An attempt in progress counts as not connected, whatever the client's own IsConnected says at
// that moment.
bool BinaryServerTransport::IsConnected() const {
  return client_ && !client_->IsConnecting() && client_->IsConnected();
}

bool BinaryServerTransport::IsConnecting() const { return client_ && client_->IsConnecting(); }

bool BinaryServerTransport::JoinPending() const { return client_ && client_->JoinPending(); }

// The flag is set by Login once a sendable request has gone to the client, and cleared by Logout,
// Reset, a lost connection and the login and logout events.
bool BinaryServerTransport::LoginPending() const { return client_ && pending_login_; }

// A user object alone is not enough: while a new login awaits its answer, this is false even if
// the client still has a user.
bool BinaryServerTransport::IsLoggedIn() const {
  return client_ && client_->IsConnected() && !pending_login_ && client_->OwnUser();
}

// -1 both without a client and outside a room.
int32_t BinaryServerTransport::RoomId() const {
  return client_ ? IdOf(client_->CurrentRoom()) : -1;
}

std::string BinaryServerTransport::RoomName() const {
  if (!client_) return "";
  rt::Ref<RemoteRoom> room = client_->CurrentRoom();
  return room ? room->Name() : "";
}

std::string BinaryServerTransport::UserName() const {
  return client_ ? NameOf(client_->OwnUser()) : "";
}

// Empty when there is no client or the client has no session id yet.
std::string BinaryServerTransport::SessionToken() const {
  return client_ ? client_->ServerSessionId().value_or("") : "";
}

std::string BinaryServerTransport::Version() const { return client_ ? client_->GetVersion() : ""; }

void BinaryServerTransport::SetDebug(bool debug) {
  // Stored even without a client, so that Init can apply it later.
  debug_ = debug;
  if (client_) client_->SetDiagnostics(debug);
}

void BinaryServerTransport::OnConnection(wire::ClientEventBase& event) {
  bool success = Arg<bool>(event, keys::kSuccess);
  // A failure carries the client's own text of what went wrong.
  std::string error =
      success ? "" : OptionalArg<std::string>(event, keys::kErrorMessage).value_or("");
  owner_->on_connection.Raise(success, error);
}

void BinaryServerTransport::OnConnectionLost(wire::ClientEventBase& event) {
  // No answer to a login can arrive over a lost connection, so the wait ends here, before
  // listeners are told.
  pending_login_ = false;
  owner_->on_connection_lost.Raise(Arg<std::string>(event, keys::kReason));
}

void BinaryServerTransport::OnExtensionResponse(wire::ClientEventBase& event) {
  // Room and packet id may be left out of the event; listeners then get a null payload and -1. The
  // command and parameters are required.
  ServerPayload room = OptionalArg<rt::Ref<RemoteRoom>>(event, keys::kRoom).value_or(nullptr);
  owner_->on_extension_response.Raise(Arg<std::string>(event, keys::kCommand), room,
                                      Arg<rt::Ref<wire::TypedObject>>(event, keys::kParameters),
                                      OptionalArg<int64_t>(event, keys::kPacketId).value_or(-1));
}

void BinaryServerTransport::OnLogin(wire::ClientEventBase& event) {
  // Cleared before Raise, so a listener that asks IsLoggedIn or LoginPending from inside the event
  // sees the settled state.
  pending_login_ = false;
  ServerPayload data = DataOf(event);
  owner_->on_login.Raise(true, NameOf(Arg<rt::Ref<RemoteUser>>(event, keys::kUser)), data,
                         std::string());
}

void BinaryServerTransport::OnLoginError(wire::ClientEventBase& event) {
  pending_login_ = false;
  // Failure uses the same event as success, told apart by the first argument: the name and data
  // are empty and the error text is filled in.
  owner_->on_login.Raise(false, std::string(), ServerPayload(),
                         Arg<std::string>(event, keys::kErrorMessage));
}

void BinaryServerTransport::OnLogout(wire::ClientEventBase&) {
  engine::Debug::Log("BinaryServerTransport: logged out");
  pending_login_ = false;
  owner_->on_logout.Raise();
}

void BinaryServerTransport::OnJoinRoom(wire::ClientEventBase& event) {
  // Success passes an empty error, code 0 and the joined room's id.
  owner_->on_join_room.Raise(true, std::string(), 0,
                             IdOf(Arg<rt::Ref<RemoteRoom>>(event, keys::kRoom)));
}

void BinaryServerTransport::OnJoinRoomError(wire::ClientEventBase& event) {
  // Failure passes the client's text and code, and -1 for the room. The code is read as int16_t
  // and widened for the event.
  owner_->on_join_room.Raise(false, Arg<std::string>(event, keys::kErrorMessage),
                             static_cast<int32_t>(Arg<int16_t>(event, keys::kErrorCode)), -1);
}

void BinaryServerTransport::OnPlayerSwitch(wire::ClientEventBase& event) {
  owner_->on_player_switch.Raise(true, IdOf(Arg<rt::Ref<RemoteRoom>>(event, keys::kRoom)),
                                 NameOf(Arg<rt::Ref<RemoteUser>>(event, keys::kUser)));
}

void BinaryServerTransport::OnPlayerSwitchError(wire::ClientEventBase&) {
  // The client's error details are not passed on; listeners get false, room -1 and an empty name.
  owner_->on_player_switch.Raise(false, -1, std::string());
}

void BinaryServerTransport::OnSpectatorSwitch(wire::ClientEventBase& event) {
  owner_->on_spectator_switch.Raise(true, IdOf(Arg<rt::Ref<RemoteRoom>>(event, keys::kRoom)),
                                    NameOf(Arg<rt::Ref<RemoteUser>>(event, keys::kUser)));
}

void BinaryServerTransport::OnSpectatorSwitchError(wire::ClientEventBase&) {
  owner_->on_spectator_switch.Raise(false, -1, std::string());
}

void BinaryServerTransport::OnUserCount(wire::ClientEventBase& event) {
  owner_->on_user_count.Raise(IdOf(Arg<rt::Ref<RemoteRoom>>(event, keys::kRoom)),
                              Arg<int32_t>(event, keys::kUserCount),
                              Arg<int32_t>(event, keys::kSpectatorCount));
}

void BinaryServerTransport::OnUserEnterRoom(wire::ClientEventBase& event) {
  auto user = Arg<rt::Ref<RemoteUser>>(event, keys::kUser);
  // The last value tells listeners whether the user is this client's own. The null check comes
  // first, so a null user gives false with an empty name.
  owner_->on_user_enter_room.Raise(IdOf(Arg<rt::Ref<RemoteRoom>>(event, keys::kRoom)), NameOf(user),
                                   user && user->IsItMe());
}

void BinaryServerTransport::OnUserExitRoom(wire::ClientEventBase& event) {
  auto user = Arg<rt::Ref<RemoteUser>>(event, keys::kUser);
  owner_->on_user_exit_room.Raise(IdOf(Arg<rt::Ref<RemoteRoom>>(event, keys::kRoom)), NameOf(user),
                                  user && user->IsItMe());
}

void BinaryServerTransport::OnPublicMessage(wire::ClientEventBase& event) {
  ServerPayload data = DataOf(event);
  owner_->on_public_message.Raise(Arg<std::string>(event, keys::kMessage),
                                  NameOf(Arg<rt::Ref<RemoteUser>>(event, keys::kSender)),
                                  IdOf(Arg<rt::Ref<RemoteRoom>>(event, keys::kRoom)), data);
}

void BinaryServerTransport::OnPrivateMessage(wire::ClientEventBase& event) {
  ServerPayload data = DataOf(event);
  // Unlike a public message, this carries no room.
  owner_->on_private_message.Raise(Arg<std::string>(event, keys::kMessage),
                                   NameOf(Arg<rt::Ref<RemoteUser>>(event, keys::kSender)), data);
}

void BinaryServerTransport::OnReconnecting(wire::ClientEventBase&) {
  owner_->on_reconnecting.Raise();
}

void BinaryServerTransport::OnReconnected(wire::ClientEventBase&) {
  owner_->on_reconnected.Raise();
}

void BinaryServerTransport::OnDataError(wire::ClientEventBase& event) {
  // The text is optional here, so an error without one still reaches listeners, as an empty
  // string.
  owner_->on_data_error.Raise(OptionalArg<std::string>(event, keys::kErrorMessage).value_or(""));
}

}  // namespace conn
