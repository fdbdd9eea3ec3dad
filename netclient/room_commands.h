// The commands that move a session between rooms, talk in them and drive the server-side game:
// join and leave a room, public and private messages, and the extension request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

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

// The message request; only its public and private forms are built by this client.
class ChatMessageCommand : public CommandBase {
 public:
  static constexpr int kPublic = 0;
  static constexpr int kPrivate = 1;

  int Type() const { return type_; }

 protected:
  ChatMessageCommand(int type, std::string text, rt::Ref<wire::TypedObject> parameters);

  // The type, the text and the parameters; the forms add their addressing.
  void WriteCommon();
  const std::string& Text() const { return text_; }

 private:
  int type_;
  std::string text_;
  rt::Ref<wire::TypedObject> parameters_;
};

class PublicMessageCommand : public ChatMessageCommand {
 public:
  // Without a room the message goes to the facade's current room.
  explicit PublicMessageCommand(std::string text, rt::Ref<wire::TypedObject> parameters = nullptr,
                                rt::Ref<RemoteRoom> room = nullptr);

  void Validate(GameServerClient& client) override;
  // No room and no current room, or no own user: a ClientFault to the sender.
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "PublicMessageCommand"; }
  const rt::Ref<RemoteRoom>& Room() const { return room_; }

 private:
  rt::Ref<RemoteRoom> room_;
};

class PrivateMessageCommand : public ChatMessageCommand {
 public:
  PrivateMessageCommand(std::string text, int32_t recipient_id,
                        rt::Ref<wire::TypedObject> parameters = nullptr);

  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "PrivateMessageCommand"; }

 private:
  int32_t recipient_id_;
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
