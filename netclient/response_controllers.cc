// The system and extension response controllers and the session handlers.
#include "netclient/response_controllers.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/model_checks.h"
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

std::string RequiredText(const wire::TypedObject& content, std::string_view key) {
  std::optional<std::string> text = content.GetUtfString(key);
  if (!text) throw wire::ClientFault("The message lacks a required entry: {}", key);
  return std::move(*text);
}

const wire::TypedObject& ContentOf(const wire::WireMessage& message) {
  if (!message.Content()) throw wire::ClientFault("The message has no content");
  return *message.Content();
}

// A handler's fault leaves as one of the client's own kinds, whatever failed inside it.
template <typename Run>
void Guarded(Run run) {
  try {
    run();
  } catch (const wire::ClientFault&) {
    throw;
  } catch (const wire::CodecFault&) {
    throw;
  } catch (const std::exception& fault) {
    std::throw_with_nested(wire::ClientFault("A response handler failed: {}", fault.what()));
  }
}

rt::Ref<wire::ClientEvent> MakeEvent(std::string_view type,
                                     std::shared_ptr<wire::EventArguments> arguments = nullptr) {
  return rt::MakeRef<wire::ClientEvent>(std::string(type), std::move(arguments));
}

}  // namespace

ControllerBase::ControllerBase(wire::IClientTransport& transport)
    : client_(FacadeOf(transport)), log_(transport.Log()) {}

SystemResponseController::SystemResponseController(wire::IClientTransport& transport)
    : ControllerBase(transport) {
  RegisterHandlers();
}

void SystemResponseController::RegisterHandlers() {
  const std::pair<int, ResponseHandler> table[] = {
      {ids::kHandshake, &SystemResponseController::OnHandshake},
      {ids::kLogin, &SystemResponseController::OnLogin},
      {ids::kLogout, &SystemResponseController::OnLogout},
      {ids::kJoinRoom, &SystemResponseController::OnJoinRoom},
      {ids::kChatMessage, &SystemResponseController::OnMessage},
      {ids::kCreateRoom, &SystemResponseController::OnCreateRoom},
      {ids::kJoinError, &SystemResponseController::OnJoinError},
      {ids::kUserExitRoom, &SystemResponseController::OnUserExitRoom},
      {ids::kLatency, &SystemResponseController::OnLatency},
      {ids::kServerDisconnection, &SystemResponseController::OnServerDisconnection},
      {ids::kReconnectionOff, &SystemResponseController::OnReconnectionOff},
  };
  for (const auto& [id, handler] : table) {
    if (!handlers_.emplace(id, handler).second) {
      throw std::logic_error("two handlers for message id " + std::to_string(id));
    }
  }
}

void SystemResponseController::Handle(wire::WireMessage& message) {
  if (Client().DiagnosticsEnabled()) {
    Log().Info({texts::kMessageTrace, std::to_string(message.Id()), texts::kTraceSeparator,
                message.ToString()});
  }
  auto it = handlers_.find(message.Id());
  if (it == handlers_.end()) {
    Log().Warn({texts::kUnknownMessageId, std::to_string(message.Id())});
    return;
  }
  Guarded([&] { (this->*(it->second))(message); });
}

void SystemResponseController::RaiseError(const wire::TypedObject& content,
                                          std::string_view event) {
  int16_t code = content.GetShort(protocol::error_keys::kCode);
  std::vector<std::string> arguments = content.GetUtfStringArray(protocol::error_keys::kArguments)
                                           .value_or(std::vector<std::string>{});
  std::string text = wire::ServerErrorTexts::GetText(code, Log(), arguments);
  Client().RaiseEvent(MakeEvent(
      event, wire::MakeEventArguments({{keys::kErrorMessage, text}, {keys::kErrorCode, code}})));
}

void SystemResponseController::OnHandshake(wire::WireMessage& message) {
  const rt::Ref<wire::TypedObject>& content = message.Content();
  if (!content) throw wire::ClientFault("The message has no content");
  auto handshake =
      MakeEvent(names::kHandshakeDone, wire::MakeEventArguments({{keys::kMessage, content}}));
  Client().OnHandshakeReply(*handshake);
  // The event leaves the client: it carries the reply without its session token.
  if (rt::Ref<wire::TypedObject> masked = wire::SecretKeys::Mask(*content)) {
    (*handshake->GetArguments())[std::string(keys::kMessage)] = masked;
  }
  Client().RaiseEvent(handshake);
}

void SystemResponseController::OnLogin(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kLoginFailed);
    return;
  }
  PopulateRoomList(*RequiredArray(content, login::kRoomList));
  auto own = rt::MakeRef<RemoteUser>(content.GetInt(login::kUserId),
                                     RequiredText(content, login::kUserName), true);
  std::shared_ptr<GlobalUserRegistry> users = Client().Users();
  own->SetUserRegistry(users.get());
  own->SetPrivilege(content.GetShort(login::kPrivilege));
  users->AddUser(own);
  Client().SetOwnUser(own);
  Client().SetReconnectionSeconds(content.GetShort(login::kReconnectionSeconds));
  auto arguments = wire::MakeEventArguments(
      {{keys::kZone, content.GetUtfString(login::kZone).value_or("")}, {keys::kUser, own}});
  if (rt::Ref<wire::TypedObject> data = content.GetTypedObject(login::kParameters)) {
    (*arguments)[std::string(keys::kData)] = data;
  }
  auto done = MakeEvent(names::kLoginDone, std::move(arguments));
  Client().StoreLoginZone(*done);
  Client().RaiseEvent(done);
}

void SystemResponseController::OnLogout(wire::WireMessage& message) {
  Client().ResetAfterLogout();
  const wire::TypedObject& content = ContentOf(message);
  Client().RaiseEvent(MakeEvent(
      names::kLogoutDone,
      wire::MakeEventArguments(
          {{keys::kLogoutZone, content.GetUtfString(protocol::logout_keys::kZone).value_or("")}})));
}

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
  Client().SetJoinPending(false);
  const wire::TypedObject& content = ContentOf(message);
  if (!content.IsNull(protocol::error_keys::kCode)) {
    RaiseError(content, names::kRoomJoinFailed);
    return;
  }
  rt::Ref<wire::TypedArray> room_array = RequiredArray(content, room::kRoomData);
  rt::Ref<wire::TypedArray> user_list = RequiredArray(content, room::kUserList);
  rt::Ref<RemoteRoom> joined = RemoteRoom::FromArray(*room_array);
  std::shared_ptr<RoomRegistry> rooms = Client().Rooms();
  joined->SetRegistry(rooms.get());
  joined = rooms->ReplaceRoom(joined, rooms->ContainsGroup(joined->GroupId()));
  for (int32_t i = 0; i < user_list->Size(); ++i) {
    rt::Ref<wire::TypedArray> element = detail::RequiredArray(*user_list, i);
    rt::Ref<RemoteUser> user = GetOrCreateUser(*element, true, joined);
    user->SetPlayerId(element->GetShort(3), *joined);
    joined->AddUser(user);
  }
  joined->SetJoined(true);
  Client().SetCurrentRoom(joined);
  Client().RaiseEvent(
      MakeEvent(names::kRoomJoined, wire::MakeEventArguments({{keys::kRoom, joined}})));
}

void SystemResponseController::OnJoinError(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  if (content.ContainsKey(protocol::error_keys::kCode)) RaiseError(content, names::kRoomJoinFailed);
}

void SystemResponseController::OnUserExitRoom(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  rt::Ref<RemoteRoom> left = Client().RoomById(content.GetInt(room::kRoomId));
  std::shared_ptr<GlobalUserRegistry> users = Client().Users();
  rt::Ref<RemoteUser> user = users->GetUserById(content.GetInt(room::kUserId));
  if (!left || !user) {
    Log().Debug({texts::kUserExitUnknown, left ? left->ToText() : "", texts::kUserExitUser,
                 user ? user->ToText() : ""});
    return;
  }
  left->RemoveUser(*user);
  users->RemoveUser(*user);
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
  if (index < static_cast<int>(wire::DisconnectReasons::kServerReasons.size())) {
    reason = wire::DisconnectReasons::ByIndex(index);
  }
  Client().HandleClientDisconnection(reason);
}

void SystemResponseController::OnReconnectionOff(wire::WireMessage& /*message*/) {
  Client().DropConnection();
}

void SystemResponseController::OnLatency(wire::WireMessage& /*message*/) {
  std::shared_ptr<ILatencyMonitor> monitor = Client().LatencyMonitor();
  if (!monitor) return;
  Client().RaiseEvent(
      MakeEvent(names::kLatencyReport,
                wire::MakeEventArguments({{keys::kLatency, monitor->AverageLatency()}})));
}

void SystemResponseController::OnMessage(wire::WireMessage& message) {
  const wire::TypedObject& content = ContentOf(message);
  switch (content.GetByte(chat::kType)) {
    case PublicMessageCommand::kPublic:
      OnPublicMessage(content);
      return;
    case PrivateMessageCommand::kPrivate:
      OnPrivateMessage(content);
      return;
    default:
      return;
  }
}

void SystemResponseController::OnPublicMessage(const wire::TypedObject& content) {
  int32_t room_id = content.GetInt(chat::kRoomId);
  rt::Ref<RemoteRoom> in_room = Client().RoomById(room_id);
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

void SystemResponseController::PopulateRoomList(const wire::TypedArray& list) {
  std::shared_ptr<RoomRegistry> rooms = Client().Rooms();
  for (int32_t i = 0; i < list.Size(); ++i) {
    rt::Ref<RemoteRoom> listed = RemoteRoom::FromArray(*detail::RequiredArray(list, i));
    listed->SetRegistry(rooms.get());
    rooms->ReplaceRoom(listed);
  }
}

rt::Ref<RemoteUser> SystemResponseController::GetOrCreateUser(const wire::TypedArray& array,
                                                              bool add,
                                                              const rt::Ref<RemoteRoom>& in_room) {
  std::shared_ptr<GlobalUserRegistry> users = Client().Users();
  rt::Ref<RemoteUser> user = users->GetUserById(array.GetInt(0));
  if (!user) {
    user = RemoteUser::FromArray(array, in_room.get());
    user->SetUserRegistry(users.get());
  } else if (in_room) {
    user->SetPlayerId(array.GetShort(3), *in_room);
    rt::Ref<wire::TypedArray> variables = detail::RequiredArray(array, 4);
    for (int32_t i = 0; i < variables->Size(); ++i) {
      user->SetVariable(UserVar::FromArray(*detail::RequiredArray(*variables, i)));
    }
  }
  if (add) users->AddUser(user);
  return user;
}

void ExtensionResponseController::Handle(wire::WireMessage& message) {
  Guarded([&] { HandleReply(message); });
}

void ExtensionResponseController::HandleReply(wire::WireMessage& message) {
  if (Client().DiagnosticsEnabled()) Log().Info({texts::kExtensionTrace, message.ToString()});
  const wire::TypedObject& content = ContentOf(message);
  namespace ext = protocol::extension_keys;
  auto arguments =
      wire::MakeEventArguments({{keys::kCommand, content.GetUtfString(ext::kCommand).value_or("")},
                                {keys::kParameters, content.GetTypedObject(ext::kParameters)}});
  if (content.ContainsKey(ext::kRoomId)) {
    int32_t source = content.GetInt(ext::kRoomId);
    (*arguments)[std::string(keys::kSourceRoom)] = source;
    (*arguments)[std::string(keys::kRoom)] = Client().RoomById(source);
  }
  if (message.IsUdp()) (*arguments)[std::string(keys::kPacketId)] = message.PacketId();
  Client().RaiseEvent(MakeEvent(names::kExtensionReplied, std::move(arguments)));
}

wire::ResponseControllers MakeResponseControllers(wire::IClientTransport& transport) {
  return {std::make_shared<SystemResponseController>(transport),
          std::make_shared<ExtensionResponseController>(transport)};
}

}  // namespace client
