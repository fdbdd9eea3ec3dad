// The requests that search rooms and users by match expressions, invite users and buddies, and
// move the own user in an area room.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "netclient/commands.h"
#include "netclient/match_expression.h"
#include "netclient/remote_room.h"
#include "netwire/vector3_value.h"

namespace client {

class RoomSearchCommand : public CommandBase {
 public:
  // A limit of 0 or less sends none: the server's own limit holds.
  RoomSearchCommand(rt::Ref<MatchCondition> expression, std::optional<std::string> group = {},
                    int32_t limit = 0);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "RoomSearchCommand"; }

 private:
  rt::Ref<MatchCondition> expression_;
  std::optional<std::string> group_;
  int32_t limit_;
};

class UserSearchCommand : public CommandBase {
 public:
  // Where to search: everywhere, a room, a room group, or something the server cannot take (sent
  // as everywhere after a warning).
  using Target =
      std::variant<std::monostate, rt::Ref<RemoteRoom>, std::string, rt::Ref<rt::Object>>;

  UserSearchCommand(rt::Ref<MatchCondition> expression, Target target = {}, int32_t limit = 0);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "UserSearchCommand"; }

 private:
  rt::Ref<MatchCondition> expression_;
  Target target_;
  int32_t limit_;
};

class InvitationCommand : public CommandBase {
 public:
  static constexpr int32_t kMaxInvitees = 8;
  static constexpr int32_t kMinSeconds = 5;
  static constexpr int32_t kMaxSeconds = 300;

  // Invitees are users or buddies; the own user and anything else are left out.
  InvitationCommand(std::vector<rt::Ref<rt::Object>> invitees, int32_t seconds,
                    rt::Ref<wire::TypedObject> parameters = nullptr);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "InvitationCommand"; }

 private:
  std::vector<rt::Ref<rt::Object>> invitees_;
  int32_t seconds_;
  rt::Ref<wire::TypedObject> parameters_;
};

// The own user's position in an area room (or the current room).
class AreaPositionCommand : public CommandBase {
 public:
  explicit AreaPositionCommand(std::optional<wire::Vector3Value> position,
                               rt::Ref<RemoteRoom> room = nullptr);
  void Validate(GameServerClient& client) override;
  // Neither room nor current room is a NullAccessFault to the sender.
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "AreaPositionCommand"; }

 private:
  std::optional<wire::Vector3Value> position_;
  rt::Ref<RemoteRoom> room_;
};

}  // namespace client
