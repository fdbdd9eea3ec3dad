// Join, leave, message and extension commands.
#include "netclient/room_commands.h"

#include <algorithm>

#include "netclient/buddy_registry.h"
#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netwire/faults.h"

namespace client {

namespace room = protocol::room_keys;
namespace chat = protocol::chat_keys;
namespace extension = protocol::extension_keys;

// Turns each request into keyed content in two separate steps: Validate refuses bad arguments with
// a ValidationFault, and Execute writes the keys through MutableContent. Execute does not call
// Validate; it repeats only some of the checks, with faults of other types. The message command
// branches on its type in both steps, so a change to one type's rules usually touches a Validate
// helper and an Execute helper. A public or object message without a room takes the client's
// current room in Execute, not earlier.
JoinRoomCommand::JoinRoomCommand(RoomChoice room, std::optional<std::string> password,
                                 std::optional<int32_t> room_to_leave, bool as_spectator)
    : CommandBase(protocol::ids::kJoinRoom),
      password_(std::move(password)),
      room_to_leave_(room_to_leave),
      as_spectator_(as_spectator) {
  // Exactly one alternative is taken over. An empty choice or a null room leaves the id at -1 and
  // the name unset, the state Validate refuses.
  if (auto* name = std::get_if<std::string>(&room)) {
    room_name_ = std::move(*name);
  } else if (auto* id = std::get_if<int32_t>(&room)) {
    room_id_ = *id;
  } else if (auto* known = std::get_if<rt::Ref<RemoteRoom>>(&room); known && *known) {
    room_id_ = (*known)->Id();
  }
}

void JoinRoomCommand::Validate(GameServerClient& /*client*/) {
  // A negative id counts as no id, so -5 is refused unless a name is set as well.
  if (room_id_ < 0 && !room_name_) {
    throw wire::ValidationFault(std::string(texts::kJoinFault), {std::string(texts::kMissingRoom)});
  }
}

void JoinRoomCommand::Execute(GameServerClient& /*client*/) {
  // The id wins over the name: with id 12 and a name given through SetRoomName, only 12 is
  // written.
  if (room_id_ < 0) {
    if (room_name_) MutableContent().PutUtfString(room::kRoomName, *room_name_);
  } else {
    MutableContent().PutInt(room::kRoomToJoin, room_id_);
  }
  // An empty password that was given is still written; only an absent one leaves the key out.
  if (password_) MutableContent().PutUtfString(room::kPassword, *password_);
  if (room_to_leave_) MutableContent().PutInt(room::kRoomToLeave, *room_to_leave_);
  if (as_spectator_) MutableContent().PutBool(room::kAsSpectator, true);
}

LeaveRoomCommand::LeaveRoomCommand(rt::Ref<RemoteRoom> room)
    : CommandBase(protocol::ids::kLeaveRoom), room_(std::move(room)) {}

// Asks only that some room is joined. Whether the given room is among the joined ones is not
// checked here.
void LeaveRoomCommand::Validate(GameServerClient& client) {
  if (client.JoinedRooms().empty()) {
    throw wire::ValidationFault(std::string(texts::kLeaveFault), {std::string(texts::kNotInARoom)});
  }
}

void LeaveRoomCommand::Execute(GameServerClient& /*client*/) {
  // Without a room the content stays empty, with no placeholder id.
  if (room_) MutableContent().PutInt(room::kRoomId, room_->Id());
}

ChatMessageCommand::ChatMessageCommand(int type, std::optional<std::string> text,
                                       rt::Ref<wire::TypedObject> parameters,
                                       rt::Ref<RemoteRoom> room, Recipient recipient,
                                       int32_t recipient_mode)
    : CommandBase(protocol::ids::kChatMessage),
      type_(type),
      room_(std::move(room)),
      text_(std::move(text)),
      parameters_(std::move(parameters)),
      recipient_(std::move(recipient)),
      recipient_mode_(recipient_mode) {}

// Reads the recipient as a user id. Any other alternative, the empty one included, throws at once,
// and from a Validate helper that replaces the errors gathered so far.
int32_t ChatMessageCommand::RecipientId() const {
  const int32_t* id = std::get_if<int32_t>(&recipient_);
  if (id == nullptr) throw wire::InvalidCastFault("The message recipient is not a user id");
  return *id;
}

// A negative type is refused on its own before any other rule, since no rule set belongs to it.
// Otherwise the helper for the type fills the list, and one fault carries all its entries.
void ChatMessageCommand::Validate(GameServerClient& client) {
  if (type_ < 0) {
    throw wire::ValidationFault(std::string(texts::kInvalidMessageFault),
                                {std::string(texts::kInvalidMessageType) + std::to_string(type_)});
  }
  std::vector<std::string> errors;
  switch (type_) {
    case kPublic:
      ValidatePublic(client, errors);
      break;
    case kPrivate:
      ValidatePrivate(errors);
      break;
    case kObject:
      ValidateObject(errors);
      break;
    case kBuddy:
      ValidateBuddy(client, errors);
      break;
    // Types 2, 3 and everything above 5 share these rules, matching the default branch in Execute.
    default:
      ValidateOther(errors);
      break;
  }
  if (!errors.empty()) throw wire::ValidationFault(std::string(texts::kMessageFault), errors);
}

void ChatMessageCommand::ValidatePublic(GameServerClient& client,
                                        std::vector<std::string>& errors) const {
  if (!HasText()) errors.emplace_back(texts::kMissingText);
  // A missing room is no error here, because ExecutePublic falls back to the current room; a given
  // one must be joined.
  if (room_) {
    std::vector<rt::Ref<RemoteRoom>> joined = client.JoinedRooms();
    if (std::find(joined.begin(), joined.end(), room_) == joined.end()) {
      errors.push_back(std::string(texts::kRoomNotJoined) + room_->ToText());
    }
  }
}

void ChatMessageCommand::ValidatePrivate(std::vector<std::string>& errors) const {
  if (!HasText()) errors.emplace_back(texts::kMissingText);
  int32_t recipient = RecipientId();
  if (recipient < 0)
    errors.push_back(std::string(texts::kInvalidRecipient) + std::to_string(recipient));
}

void ChatMessageCommand::ValidateObject(std::vector<std::string>& errors) const {
  // Only the parameters are checked at this point. The room and the number of recipients are left
  // to ExecuteObject.
  if (!parameters_) errors.emplace_back(texts::kMissingObject);
}

void ChatMessageCommand::ValidateBuddy(GameServerClient& client,
                                       std::vector<std::string>& errors) const {
  // All four rules are tested without stopping at the first failure. The recipient comes last
  // because RecipientId may throw.
  std::shared_ptr<BuddyRegistry> buddies = client.Buddies();
  if (!buddies->IsInitialised()) errors.emplace_back(texts::kBuddyListNotLoaded);
  if (!buddies->MyOnlineState()) errors.emplace_back(texts::kBuddyMessageOffline);
  if (!HasText()) errors.emplace_back(texts::kMissingBuddyText);
  if (RecipientId() < 0) errors.emplace_back(texts::kInvalidBuddy);
}

void ChatMessageCommand::ValidateOther(std::vector<std::string>& errors) const {
  if (!HasText()) errors.emplace_back(texts::kMissingOtherText);
  // The recipient must hold the alternative its mode names, and a null user or room counts as
  // missing. Modes outside 0 to 2, such as the default -1, need no recipient.
  switch (recipient_mode_) {
    case static_cast<int32_t>(RecipientMode::kUser):
      if (!std::holds_alternative<rt::Ref<RemoteUser>>(recipient_) ||
          !std::get<rt::Ref<RemoteUser>>(recipient_)) {
        errors.emplace_back(texts::kRecipientNotAUser);
      }
      break;
    case static_cast<int32_t>(RecipientMode::kRoom):
      if (!std::holds_alternative<rt::Ref<RemoteRoom>>(recipient_) ||
          !std::get<rt::Ref<RemoteRoom>>(recipient_)) {
        errors.emplace_back(texts::kRecipientNotARoom);
      }
      break;
    case static_cast<int32_t>(RecipientMode::kGroup):
      if (!std::holds_alternative<std::string>(recipient_)) {
        errors.emplace_back(texts::kRecipientNotAGroup);
      }
      break;
    default:
      break;
  }
}

void ChatMessageCommand::Execute(GameServerClient& client) {
  // The type travels as one byte, so the range is checked before the cast: 300 would otherwise be
  // sent as 44, and 256 as 0, the public type.
  if (type_ < 0 || type_ > 255) throw wire::OverflowFault("Message type out of range: {}", type_);
  MutableContent().PutByte(chat::kType, static_cast<uint8_t>(type_));
  switch (type_) {
    case kPublic:
      ExecutePublic(client);
      return;
    // Buddy messages have the same content as private ones; just the type byte and the validation
    // differ.
    case kPrivate:
    case kBuddy:
      ExecutePrivate();
      return;
    case kObject:
      ExecuteObject(client);
      return;
    default:
      ExecuteOther();
      return;
  }
}

// Shared by all types except the object message, which writes its parameters itself and has no
// text.
void ChatMessageCommand::WriteTextAndParameters() {
  MutableContent().PutUtfString(chat::kText, text_);
  if (parameters_) MutableContent().PutTypedObject(chat::kParameters, parameters_);
}

void ChatMessageCommand::ExecutePublic(GameServerClient& client) {
  // The fallback is stored in the member, so Room() returns the room actually used from here on.
  if (!room_) room_ = client.CurrentRoom();
  if (!room_) throw wire::ClientFault("No room given and no current room");
  // The sender id comes from the client's own user, so this needs a logged-in session. Both checks
  // precede the writes of the two ids.
  rt::Ref<RemoteUser> own = client.OwnUser();
  if (!own) throw wire::ClientFault("No own user: not logged in");
  MutableContent().PutInt(chat::kRoomId, room_->Id());
  MutableContent().PutInt(chat::kSenderId, own->Id());
  WriteTextAndParameters();
}

void ChatMessageCommand::ExecutePrivate() {
  MutableContent().PutInt(chat::kRecipient, RecipientId());
  WriteTextAndParameters();
}

void ChatMessageCommand::ExecuteObject(GameServerClient& client) {
  if (!room_) room_ = client.CurrentRoom();
  if (!room_) throw wire::ClientFault("No room given and no current room");
  std::vector<int32_t> ids;
  if (const auto* users = std::get_if<std::vector<rt::Ref<RemoteUser>>>(&recipient_)) {
    // The raw list length is compared, before nulls and duplicates drop out. For a room total of
    // 2, a list of three entries faults even if two of them are the same user.
    if (static_cast<int64_t>(users->size()) > room_->TotalCount()) {
      throw wire::ArgumentFault("{}{}", texts::kTooManyRecipients, users->size());
    }
    for (const rt::Ref<RemoteUser>& user : *users) {
      if (!user) continue;
      // Keeps the first occurrence and the order: users 7, 9, 7 give the ids 7, 9.
      if (std::find(ids.begin(), ids.end(), user->Id()) == ids.end()) ids.push_back(user->Id());
    }
  }
  MutableContent().PutInt(chat::kRoomId, room_->Id());
  MutableContent().PutTypedObject(chat::kParameters, parameters_);
  // Without ids the recipient key is left out. A list holding only nulls therefore sends the same
  // content as no list at all.
  if (!ids.empty()) MutableContent().PutIntArray(chat::kRecipient, ids);
}

// Text, parameters and mode are written before the recipient is looked at, so a fault for a
// misfitting recipient leaves content already partly filled.
void ChatMessageCommand::ExecuteOther() {
  WriteTextAndParameters();
  MutableContent().PutInt(chat::kRecipientMode, recipient_mode_);
  auto missing = [] { return wire::ClientFault("The message recipient does not fit its mode"); };
  switch (recipient_mode_) {
    // The same key carries a string for a group and an integer for a room or user; the mode
    // written above tells the two integer cases apart.
    case static_cast<int32_t>(RecipientMode::kGroup): {
      const auto* group = std::get_if<std::string>(&recipient_);
      if (group == nullptr) throw missing();
      MutableContent().PutUtfString(chat::kRecipient, *group);
      break;
    }
    case static_cast<int32_t>(RecipientMode::kRoom): {
      const auto* room = std::get_if<rt::Ref<RemoteRoom>>(&recipient_);
      if (room == nullptr || !*room) throw missing();
      MutableContent().PutInt(chat::kRecipient, (*room)->Id());
      break;
    }
    case static_cast<int32_t>(RecipientMode::kUser): {
      const auto* user = std::get_if<rt::Ref<RemoteUser>>(&recipient_);
      if (user == nullptr || !*user) throw missing();
      MutableContent().PutInt(chat::kRecipient, (*user)->Id());
      break;
    }
    default:
      break;
  }
}

// Null parameters are replaced by a new empty object here, so Execute can write the member without
// a check.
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
  // The room key is written in every case, with -1 for no room, unlike the leave request, which
  // omits it.
  MutableContent().PutInt(extension::kRoomId, room_ ? room_->Id() : -1);
  MutableContent().PutTypedObject(extension::kParameters, parameters_);
}

// The transport choice is not part of the content: it is set on the message that the base class
// builds.
wire::WireMessage ExtensionCommand::GetMessage() const {
  wire::WireMessage message = CommandBase::GetMessage();
  message.SetUdp(udp_);
  return message;
}

}  // namespace client
