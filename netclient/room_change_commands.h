// The requests that create and change rooms, switch between playing and watching, set room and
// user variables and subscribe to room groups. Each checks itself against the client, collecting
// every failed rule, and writes its content in the order the server reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netclient/commands.h"
#include "netclient/remote_room.h"
#include "netclient/room_create_spec.h"
#include "netclient/typed_variable.h"

namespace client {

class CreateRoomCommand : public CommandBase {
 public:
  // Settings of an AreaRoomCreateSpec make an area room.
  explicit CreateRoomCommand(rt::Ref<RoomCreateSpec> settings, bool auto_join = false,
                             rt::Ref<RemoteRoom> room_to_leave = nullptr);

  // Without settings an ArgumentNullFault.
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "CreateRoomCommand"; }

 private:
  rt::Ref<RoomCreateSpec> settings_;
  bool auto_join_;
  rt::Ref<RemoteRoom> room_to_leave_;
};

class RoomCapacityCommand : public CommandBase {
 public:
  RoomCapacityCommand(rt::Ref<RemoteRoom> room, int32_t max_users, int32_t max_spectators);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "RoomCapacityCommand"; }

 private:
  rt::Ref<RemoteRoom> room_;
  int32_t max_users_;
  int32_t max_spectators_;
};

class RoomRenameCommand : public CommandBase {
 public:
  RoomRenameCommand(rt::Ref<RemoteRoom> room, std::optional<std::string> new_name);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "RoomRenameCommand"; }

 private:
  rt::Ref<RemoteRoom> room_;
  std::optional<std::string> new_name_;
};

// An empty password takes the room's password away.
class RoomPasswordCommand : public CommandBase {
 public:
  RoomPasswordCommand(rt::Ref<RemoteRoom> room, std::optional<std::string> new_password);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "RoomPasswordCommand"; }

 private:
  rt::Ref<RemoteRoom> room_;
  std::optional<std::string> new_password_;
};

// Becoming a player, or a spectator, in the room or the current room; needs some room joined.
class PlayerSwitchCommand : public CommandBase {
 public:
  explicit PlayerSwitchCommand(rt::Ref<RemoteRoom> room = nullptr);
  void Validate(GameServerClient& client) override;
  // Neither room nor current room is a NullAccessFault to the sender.
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "PlayerSwitchCommand"; }

 protected:
  PlayerSwitchCommand(int id, rt::Ref<RemoteRoom> room);

 private:
  rt::Ref<RemoteRoom> room_;
};

class SpectatorSwitchCommand : public PlayerSwitchCommand {
 public:
  explicit SpectatorSwitchCommand(rt::Ref<RemoteRoom> room = nullptr);
  std::string_view TypeName() const override { return "SpectatorSwitchCommand"; }
};

class RoomVariablesCommand : public CommandBase {
 public:
  explicit RoomVariablesCommand(std::vector<RoomVar> variables, rt::Ref<RemoteRoom> room = nullptr);
  void Validate(GameServerClient& client) override;
  // Neither room nor current room is a NullAccessFault to the sender.
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "RoomVariablesCommand"; }

 private:
  std::vector<RoomVar> variables_;
  rt::Ref<RemoteRoom> room_;
};

class UserVariablesCommand : public CommandBase {
 public:
  explicit UserVariablesCommand(std::vector<UserVar> variables);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "UserVariablesCommand"; }

 private:
  std::vector<UserVar> variables_;
};

class GroupSubscribeCommand : public CommandBase {
 public:
  explicit GroupSubscribeCommand(std::optional<std::string> group);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "GroupSubscribeCommand"; }

 protected:
  GroupSubscribeCommand(int id, std::optional<std::string> group, std::string_view fault);

 private:
  std::optional<std::string> group_;
  std::string_view fault_;
};

class GroupUnsubscribeCommand : public GroupSubscribeCommand {
 public:
  explicit GroupUnsubscribeCommand(std::optional<std::string> group);
  std::string_view TypeName() const override { return "GroupUnsubscribeCommand"; }
};

}  // namespace client
