// The commands that move a session between rooms, talk in them and drive the server-side game:
// join and leave a room, public and private messages, and the extension request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "netclient/commands.h"
#include "netclient/remote_room.h"

namespace client {

class JoinRoomCommand : public CommandBase {
 public:
  // A room by name, by id or as a known room; none names no room and fails validation.
  using RoomChoice = std::variant<std::monostate, std::string, int32_t, rt::Ref<RemoteRoom>>;

  explicit JoinRoomCommand(RoomChoice room, std::optional<std::string> password = std::nullopt,
                           std::optional<int32_t> room_to_leave = std::nullopt,
                           bool as_spectator = false);

  void SetRoomName(std::string name) { room_name_ = std::move(name); }
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "JoinRoomCommand"; }

 private:
  int32_t room_id_ = -1;
  std::optional<std::string> room_name_;
  std::optional<std::string> password_;
  std::optional<int32_t> room_to_leave_;
  bool as_spectator_;
};

class LeaveRoomCommand : public CommandBase {
 public:
  // Without a room the server takes the current one.
  explicit LeaveRoomCommand(rt::Ref<RemoteRoom> room = nullptr);

  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "LeaveRoomCommand"; }

 private:
  rt::Ref<RemoteRoom> room_;
};

// Whom a message of type 2 or 3 (or above 5) goes to; any other value writes no recipient.
enum class RecipientMode : int32_t { kUser = 0, kRoom = 1, kGroup = 2 };

// The message request, of six types; only its public and private forms have constructors of
// their own.
class ChatMessageCommand : public CommandBase {
 public:
  static constexpr int kPublic = 0;
  static constexpr int kPrivate = 1;
  static constexpr int kType2 = 2;
  static constexpr int kType3 = 3;
  static constexpr int kObject = 4;
  static constexpr int kBuddy = 5;

  // A user id (private and buddy messages), the users of an object message, or the user, room
  // or group a type 2 or 3 message goes to by its recipient mode.
  using Recipient = std::variant<std::monostate, int32_t, rt::Ref<RemoteUser>, rt::Ref<RemoteRoom>,
                                 std::string, std::vector<rt::Ref<RemoteUser>>>;

  ChatMessageCommand(int type, std::optional<std::string> text,
                     rt::Ref<wire::TypedObject> parameters = nullptr,
                     rt::Ref<RemoteRoom> room = nullptr, Recipient recipient = {},
                     int32_t recipient_mode = -1);

  // Every rule of the type is checked and every failure reported.
  void Validate(GameServerClient& client) override;
  // A public or object message without room and current room, or a public one without own
  // user, is a ClientFault to the sender; more object recipients than the room holds an
  // ArgumentFault; a private or buddy recipient that is no user id an InvalidCastFault.
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "ChatMessageCommand"; }

  int Type() const { return type_; }
  const rt::Ref<RemoteRoom>& Room() const { return room_; }

 private:
  bool HasText() const { return text_ && !text_->empty(); }
  int32_t RecipientId() const;
  void ValidatePublic(GameServerClient& client, std::vector<std::string>& errors) const;
  void ValidatePrivate(std::vector<std::string>& errors) const;
  void ValidateObject(std::vector<std::string>& errors) const;
  void ValidateBuddy(GameServerClient& client, std::vector<std::string>& errors) const;
  void ValidateOther(std::vector<std::string>& errors) const;
  void ExecutePublic(GameServerClient& client);
  void ExecutePrivate();
  void ExecuteObject(GameServerClient& client);
  void ExecuteOther();
  void WriteTextAndParameters();

  int type_;
  rt::Ref<RemoteRoom> room_;
  std::optional<std::string> text_;
  rt::Ref<wire::TypedObject> parameters_;
  Recipient recipient_;
  int32_t recipient_mode_;
};

class PublicMessageCommand : public ChatMessageCommand {
 public:
  // Without a room the message goes to the facade's current room.
  explicit PublicMessageCommand(std::string text, rt::Ref<wire::TypedObject> parameters = nullptr,
                                rt::Ref<RemoteRoom> room = nullptr)
      : ChatMessageCommand(kPublic, std::move(text), std::move(parameters), std::move(room)) {}
  std::string_view TypeName() const override { return "PublicMessageCommand"; }
};

class PrivateMessageCommand : public ChatMessageCommand {
 public:
  PrivateMessageCommand(std::string text, int32_t recipient_id,
                        rt::Ref<wire::TypedObject> parameters = nullptr)
      : ChatMessageCommand(kPrivate, std::move(text), std::move(parameters), nullptr,
                           recipient_id) {}
  std::string_view TypeName() const override { return "PrivateMessageCommand"; }
};

// A game command for the server-side extension (controller 1); its answers come back as
// extension replies.
class ExtensionCommand : public CommandBase {
 public:
  // No parameters give an empty parameter object.
  explicit ExtensionCommand(std::string command, rt::Ref<wire::TypedObject> parameters = nullptr,
                            rt::Ref<RemoteRoom> room = nullptr, bool udp = false);

  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  wire::WireMessage GetMessage() const override;
  std::string_view TypeName() const override { return "ExtensionCommand"; }
  bool IsUdp() const { return udp_; }

 private:
  std::string command_;
  rt::Ref<wire::TypedObject> parameters_;
  rt::Ref<RemoteRoom> room_;
  bool udp_;
};

}  // namespace client
