// Join, leave, message and extension commands.
#include "netclient/room_commands.h"

#include <algorithm>

#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netwire/faults.h"

namespace client {

namespace room = protocol::room_keys;
namespace chat = protocol::chat_keys;
namespace extension = protocol::extension_keys;

JoinRoomCommand::JoinRoomCommand(RoomChoice room, std::optional<std::string> password,
                                 std::optional<int32_t> room_to_leave, bool as_spectator)
    : CommandBase(protocol::ids::kJoinRoom),
      password_(std::move(password)),
      room_to_leave_(room_to_leave),
      as_spectator_(as_spectator) {
  if (auto* name = std::get_if<std::string>(&room)) {
    room_name_ = std::move(*name);
  } else if (auto* id = std::get_if<int32_t>(&room)) {
    room_id_ = *id;
  } else if (auto* known = std::get_if<rt::Ref<RemoteRoom>>(&room); known && *known) {
    room_id_ = (*known)->Id();
  }
}

void JoinRoomCommand::Validate(GameServerClient& /*client*/) {
  if (room_id_ < 0 && !room_name_) {
    throw wire::ValidationFault(std::string(texts::kJoinFault), {std::string(texts::kMissingRoom)});
  }
}

void JoinRoomCommand::Execute(GameServerClient& /*client*/) {
  if (room_id_ < 0) {
    if (room_name_) MutableContent().PutUtfString(room::kRoomName, *room_name_);
  } else {
    MutableContent().PutInt(room::kRoomToJoin, room_id_);
  }
  if (password_) MutableContent().PutUtfString(room::kPassword, *password_);
  if (room_to_leave_) MutableContent().PutInt(room::kRoomToLeave, *room_to_leave_);
  if (as_spectator_) MutableContent().PutBool(room::kAsSpectator, true);
}

LeaveRoomCommand::LeaveRoomCommand(rt::Ref<RemoteRoom> room)
    : CommandBase(protocol::ids::kLeaveRoom), room_(std::move(room)) {}

void LeaveRoomCommand::Validate(GameServerClient& client) {
  if (client.JoinedRooms().empty()) {
    throw wire::ValidationFault(std::string(texts::kLeaveFault), {std::string(texts::kNotInARoom)});
  }
}

void LeaveRoomCommand::Execute(GameServerClient& /*client*/) {
  if (room_) MutableContent().PutInt(room::kRoomId, room_->Id());
}

ChatMessageCommand::ChatMessageCommand(int type, std::string text,
                                       rt::Ref<wire::TypedObject> parameters)
    : CommandBase(protocol::ids::kChatMessage),
      type_(type),
      text_(std::move(text)),
      parameters_(std::move(parameters)) {}

void ChatMessageCommand::WriteCommon() {
  MutableContent().PutByte(chat::kType, static_cast<uint8_t>(type_));
  MutableContent().PutUtfString(chat::kText, text_);
  if (parameters_) MutableContent().PutTypedObject(chat::kParameters, parameters_);
}

PublicMessageCommand::PublicMessageCommand(std::string text, rt::Ref<wire::TypedObject> parameters,
                                           rt::Ref<RemoteRoom> room)
    : ChatMessageCommand(kPublic, std::move(text), std::move(parameters)), room_(std::move(room)) {}

void PublicMessageCommand::Validate(GameServerClient& client) {
  std::vector<std::string> errors;
  if (Text().empty()) errors.emplace_back(texts::kMissingText);
  if (room_) {
    std::vector<rt::Ref<RemoteRoom>> joined = client.JoinedRooms();
    if (std::find(joined.begin(), joined.end(), room_) == joined.end()) {
      errors.push_back(std::string(texts::kRoomNotJoined) + room_->ToText());
    }
  }
  if (!errors.empty()) throw wire::ValidationFault(std::string(texts::kMessageFault), errors);
}

void PublicMessageCommand::Execute(GameServerClient& client) {
  if (!room_) room_ = client.CurrentRoom();
  if (!room_) throw wire::ClientFault("No room given and no current room");
  rt::Ref<RemoteUser> own = client.OwnUser();
  if (!own) throw wire::ClientFault("No own user: not logged in");
  WriteCommon();
  MutableContent().PutInt(chat::kRoomId, room_->Id());
  MutableContent().PutInt(chat::kSenderId, own->Id());
}

PrivateMessageCommand::PrivateMessageCommand(std::string text, int32_t recipient_id,
                                             rt::Ref<wire::TypedObject> parameters)
    : ChatMessageCommand(kPrivate, std::move(text), std::move(parameters)),
      recipient_id_(recipient_id) {}

void PrivateMessageCommand::Validate(GameServerClient& /*client*/) {
  std::vector<std::string> errors;
  if (Text().empty()) errors.emplace_back(texts::kMissingText);
  if (recipient_id_ < 0) {
    errors.push_back(std::string(texts::kInvalidRecipient) + std::to_string(recipient_id_));
  }
  if (!errors.empty()) throw wire::ValidationFault(std::string(texts::kMessageFault), errors);
}

void PrivateMessageCommand::Execute(GameServerClient& /*client*/) {
  WriteCommon();
  MutableContent().PutInt(chat::kRecipient, recipient_id_);
}

ExtensionCommand::ExtensionCommand(std::string command, rt::Ref<wire::TypedObject> parameters,
                                   rt::Ref<RemoteRoom> room, bool udp)
    : CommandBase(protocol::ids::kExtension, protocol::kExtensionController),
      command_(std::move(command)),
      parameters_(parameters ? std::move(parameters) : wire::TypedObject::NewInstance()),
      room_(std::move(room)),
      udp_(udp) {}

void ExtensionCommand::Validate(GameServerClient& /*client*/) {
  if (command_.empty()) {
    throw wire::ValidationFault(std::string(texts::kExtensionFault),
                                {std::string(texts::kMissingCommand)});
  }
}

void ExtensionCommand::Execute(GameServerClient& /*client*/) {
  MutableContent().PutUtfString(extension::kCommand, command_);
  MutableContent().PutInt(extension::kRoomId, room_ ? room_->Id() : -1);
  MutableContent().PutTypedObject(extension::kParameters, parameters_);
}

wire::WireMessage ExtensionCommand::GetMessage() const {
  wire::WireMessage message = CommandBase::GetMessage();
  message.SetUdp(udp_);
  return message;
}

}  // namespace client
