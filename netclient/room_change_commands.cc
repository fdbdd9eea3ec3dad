// Room creation and changes, player and spectator switches, variables and group subscriptions.
#include "netclient/room_change_commands.h"

#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netwire/faults.h"

namespace client {

namespace {

namespace create = protocol::create_room_keys;
namespace change = protocol::room_change_keys;

// Serves room and user variables alike: a type only needs a ToTypedArray method. The order of the
// vector is kept, and an empty vector gives an empty array rather than a null one, so a caller
// that wants the key left out must test for that itself.
template <typename Variable>
rt::Ref<wire::TypedArray> VariableArrays(const std::vector<Variable>& variables) {
  auto arrays = wire::TypedArray::NewInstance();
  for (const Variable& variable : variables) arrays->AddTypedArray(variable.ToTypedArray());
  return arrays;
}

// The caller picks the form, not the value's own kind. This lets the default size of an area room
// decide how its two bounds are written as well, so that all three go out alike.
void PutVector(wire::TypedObject& content, std::string_view key, const wire::Vector3Value& value,
               bool as_floats) {
  if (as_floats) {
    content.PutFloatArray(key, value.ToFloatArray());
  } else {
    content.PutIntArray(key, value.ToIntArray());
  }
}

// Copies the fixed array into the vector form passed to PutBoolArray; the result has exactly N
// entries, in the same order.
template <size_t N>
std::vector<bool> Flags(const std::array<bool, N>& flags) {
  return std::vector<bool>(flags.begin(), flags.end());
}

// Takes the room by reference and writes the fallback back into it, so a command built without a
// room is bound to the room that was current at its first Execute; a later run uses that same room
// even if the current one has changed. Throws when there is neither a given nor a current room, so
// the result can be dereferenced at once.
rt::Ref<RemoteRoom> RoomOrCurrent(rt::Ref<RemoteRoom>& room, GameServerClient& client) {
  if (!room) room = client.CurrentRoom();
  if (!room) throw wire::NullAccessFault("{}", texts::kAreaNoRoom);
  return room;
}

}  // namespace

// Accepts null settings and a null room to leave. Missing settings are reported by Validate and
// Execute; a missing room to leave only means that its key is not written.
CreateRoomCommand::CreateRoomCommand(rt::Ref<RoomCreateSpec> settings, bool auto_join,
                                     rt::Ref<RemoteRoom> room_to_leave)
    : CommandBase(protocol::ids::kCreateRoom),
      settings_(std::move(settings)),
      auto_join_(auto_join),
      room_to_leave_(std::move(room_to_leave)) {}

// Missing settings end the check at once, since nothing else can be read. Other problems are
// collected and raised together at the end: a spec with no name and max_users of 0 yields both
// messages, not just the first.
void CreateRoomCommand::Validate(GameServerClient& /*client*/) {
  if (!settings_) throw wire::ArgumentNullFault("{}", texts::kMissingRoomSettings);
  const RoomCreateSpec& s = *settings_;
  std::vector<std::string> errors;
  if (!s.name || s.name->empty()) errors.emplace_back(texts::kMissingRoomName);
  if (s.max_users < 1) errors.emplace_back(texts::kBadMaxUsers);
  // The handler as a whole is optional, but once present it needs both its first and second
  // strings. The third may stay empty, and Execute then leaves it out.
  if (s.handler) {
    if (!s.handler->second || s.handler->second->empty()) {
      errors.emplace_back(texts::kMissingHandlerSecond);
    }
    if (!s.handler->first || s.handler->first->empty()) {
      errors.emplace_back(texts::kMissingHandlerFirst);
    }
  }
  // These values are narrowed to 16 bits in Execute, so their range has to be dealt with here,
  // while they are still wide.
  CheckShort(errors, "maximum users", s.max_users);
  CheckShort(errors, "second limit", s.second_limit);
  CheckShort(errors, "third limit", s.third_limit);
  // The cast gives null for a plain room spec, which skips the area checks; Execute uses the same
  // test to decide whether to write the area keys.
  if (const auto* area = dynamic_cast<const AreaRoomCreateSpec*>(&s)) {
    if (!area->default_area_size) errors.emplace_back(texts::kMissingAreaSize);
    // Bounds are optional but come as a pair. The kinds are compared only when the size exists,
    // because a missing size has already been reported above and must not be dereferenced. For
    // example, a float size with an integer lower bound is refused.
    if (area->bounds) {
      if (!area->bounds->lower || !area->bounds->upper) {
        errors.emplace_back(texts::kMissingAreaBound);
      } else if (area->default_area_size &&
                 (area->bounds->lower->IsFloat() != area->default_area_size->IsFloat() ||
                  area->bounds->upper->IsFloat() != area->default_area_size->IsFloat())) {
        // The bounds go out in the size's form, so a bound of the other kind would be lost.
        errors.emplace_back(texts::kMixedAreaKinds);
      }
    }
    CheckShort(errors, "first area value", area->first_value);
    CheckShort(errors, "second area value", area->second_value);
  }
  RaiseIfAny(texts::kCreateRoomFault, std::move(errors));
}

void CreateRoomCommand::Execute(GameServerClient& /*client*/) {
  // Tested again because Execute dereferences the settings and does not rely on Validate having
  // run.
  if (!settings_) throw wire::ArgumentNullFault("{}", texts::kMissingRoomSettings);
  const RoomCreateSpec& s = *settings_;
  wire::TypedObject& content = MutableContent();
  content.PutUtfString(create::kName, s.name);
  content.PutUtfString(create::kGroup, s.group_id);
  content.PutUtfString(create::kPassword, s.password);
  content.PutBool(create::kIsGame, s.is_game);
  // The cast keeps only the low 16 bits: 40000 would go out as -25536.
  content.PutShort(create::kMaxUsers, static_cast<int16_t>(s.max_users));
  content.PutShort(create::kSecondLimit, static_cast<int16_t>(s.second_limit));
  content.PutShort(create::kThirdLimit, static_cast<int16_t>(s.third_limit));
  content.PutBool(create::kFurtherFlag, s.further_flag);
  // Optional parts are left out entirely when not set, rather than sent as empty values.
  if (!s.variables.empty()) content.PutTypedArray(create::kVariables, VariableArrays(s.variables));
  if (s.flags_a) content.PutBoolArray(create::kFlagsA, Flags(s.flags_a->flags));
  if (s.flags_b) content.PutBoolArray(create::kFlagsB, Flags(s.flags_b->flags));
  if (s.handler) {
    content.PutUtfString(create::kHandlerFirst, s.handler->first);
    content.PutUtfString(create::kHandlerSecond, s.handler->second);
    if (!s.handler->third.empty()) content.PutUtfString(create::kHandlerThird, s.handler->third);
  }
  if (const auto* area = dynamic_cast<const AreaRoomCreateSpec*>(&s)) {
    // The size is required here because its kind selects the encoding of the bounds below.
    if (!area->default_area_size) throw wire::NullAccessFault("{}", texts::kMissingAreaSize);
    bool floats = area->default_area_size->IsFloat();
    PutVector(content, create::kDefaultAreaSize, *area->default_area_size, floats);
    // Written as a pair or not at all; a single bound is never sent.
    if (area->bounds && area->bounds->lower && area->bounds->upper) {
      PutVector(content, create::kLowerAreaBound, *area->bounds->lower, floats);
      PutVector(content, create::kUpperAreaBound, *area->bounds->upper, floats);
    }
    content.PutShort(create::kFirstAreaValue, static_cast<int16_t>(area->first_value));
    content.PutShort(create::kSecondAreaValue, static_cast<int16_t>(area->second_value));
    content.PutBool(create::kAreaFlag, area->area_flag);
  }
  content.PutBool(create::kAutoJoin, auto_join_);
  if (room_to_leave_) content.PutInt(create::kRoomToLeave, room_to_leave_->Id());
}

RoomCapacityCommand::RoomCapacityCommand(rt::Ref<RemoteRoom> room, int32_t max_users,
                                         int32_t max_spectators)
    : CommandBase(protocol::ids::kSetRoomCapacity),
      room_(std::move(room)),
      max_users_(max_users),
      max_spectators_(max_spectators) {}

// Passes a list with one entry, so that a missing room is reported through the same path as the
// collected errors of the other commands.
void RoomCapacityCommand::Validate(GameServerClient& /*client*/) {
  if (!room_) RaiseIfAny(texts::kRoomCapacityFault, {std::string(texts::kChangeNoRoom)});
}

void RoomCapacityCommand::Execute(GameServerClient& /*client*/) {
  if (!room_) throw wire::NullAccessFault("{}", texts::kChangeNoRoom);
  MutableContent().PutInt(change::kRoomId, room_->Id());
  // Both limits go out as full ints, unlike at room creation, where the limits are written as
  // shorts.
  MutableContent().PutInt(change::kMaxUsers, max_users_);
  MutableContent().PutInt(change::kMaxSpectators, max_spectators_);
}

RoomRenameCommand::RoomRenameCommand(rt::Ref<RemoteRoom> room, std::optional<std::string> new_name)
    : CommandBase(protocol::ids::kRenameRoom),
      room_(std::move(room)),
      new_name_(std::move(new_name)) {}

// Both checks always run, so a call with neither a room nor a name reports two errors.
void RoomRenameCommand::Validate(GameServerClient& /*client*/) {
  std::vector<std::string> errors;
  if (!room_) errors.emplace_back(texts::kChangeNoRoom);
  if (!new_name_ || new_name_->empty()) errors.emplace_back(texts::kMissingNewName);
  RaiseIfAny(texts::kRoomRenameFault, std::move(errors));
}

void RoomRenameCommand::Execute(GameServerClient& /*client*/) {
  if (!room_) throw wire::NullAccessFault("{}", texts::kChangeNoRoom);
  MutableContent().PutInt(change::kRoomId, room_->Id());
  MutableContent().PutUtfString(change::kNewName, new_name_);
}

RoomPasswordCommand::RoomPasswordCommand(rt::Ref<RemoteRoom> room,
                                         std::optional<std::string> new_password)
    : CommandBase(protocol::ids::kSetRoomPassword),
      room_(std::move(room)),
      new_password_(std::move(new_password)) {}

void RoomPasswordCommand::Validate(GameServerClient& /*client*/) {
  std::vector<std::string> errors;
  if (!room_) errors.emplace_back(texts::kChangeNoRoom);
  // Only an absent password is refused. An empty string passes and is sent as it is, unlike the
  // new name in a rename, which must not be empty.
  if (!new_password_) errors.emplace_back(texts::kMissingNewPassword);
  RaiseIfAny(texts::kRoomPasswordFault, std::move(errors));
}

void RoomPasswordCommand::Execute(GameServerClient& /*client*/) {
  if (!room_) throw wire::NullAccessFault("{}", texts::kChangeNoRoom);
  MutableContent().PutInt(change::kRoomId, room_->Id());
  MutableContent().PutUtfString(change::kNewPassword, new_password_);
}

// Delegates to the constructor that takes an id, which lets the spectator switch reuse the whole
// command under another id.
PlayerSwitchCommand::PlayerSwitchCommand(rt::Ref<RemoteRoom> room)
    : PlayerSwitchCommand(protocol::ids::kBecomePlayer, std::move(room)) {}

PlayerSwitchCommand::PlayerSwitchCommand(int id, rt::Ref<RemoteRoom> room)
    : CommandBase(id), room_(std::move(room)) {}

void PlayerSwitchCommand::Validate(GameServerClient& client) {
  // Requires only that some room is joined; the target room itself is settled in Execute, which
  // has its own fault for when none can be found.
  if (client.JoinedRooms().empty())
    RaiseIfAny(texts::kLeaveFault, {std::string(texts::kNotInARoom)});
}

void PlayerSwitchCommand::Execute(GameServerClient& client) {
  MutableContent().PutInt(protocol::switch_keys::kRoomId, RoomOrCurrent(room_, client)->Id());
}

// Differs from the player switch only in the message id; Validate and Execute are inherited.
SpectatorSwitchCommand::SpectatorSwitchCommand(rt::Ref<RemoteRoom> room)
    : PlayerSwitchCommand(protocol::ids::kBecomeSpectator, std::move(room)) {}

RoomVariablesCommand::RoomVariablesCommand(std::vector<RoomVar> variables, rt::Ref<RemoteRoom> room)
    : CommandBase(protocol::ids::kSetRoomVariables),
      variables_(std::move(variables)),
      room_(std::move(room)) {}

void RoomVariablesCommand::Validate(GameServerClient& client) {
  std::vector<std::string> errors;
  // A named room must contain the own user, and the test for a null own user comes first because
  // the user is dereferenced right after it. Without a named room, having a current room is
  // enough, as Execute will fall back to it.
  if (room_) {
    rt::Ref<RemoteUser> own = client.OwnUser();
    if (!own || !room_->ContainsUser(*own)) errors.emplace_back(texts::kOwnUserNotInRoom);
  } else if (!client.CurrentRoom()) {
    errors.emplace_back(texts::kNotInARoom);
  }
  if (variables_.empty()) errors.emplace_back(texts::kEmptyVariables);
  RaiseIfAny(texts::kRoomVariablesFault, std::move(errors));
}

void RoomVariablesCommand::Execute(GameServerClient& client) {
  MutableContent().PutTypedArray(protocol::variable_keys::kVariables, VariableArrays(variables_));
  // Resolving the room may store the current room in room_, after which Validate would take its
  // named-room branch.
  MutableContent().PutInt(protocol::variable_keys::kRoomId, RoomOrCurrent(room_, client)->Id());
}

UserVariablesCommand::UserVariablesCommand(std::vector<UserVar> variables)
    : CommandBase(protocol::ids::kSetUserVariables), variables_(std::move(variables)) {}

void UserVariablesCommand::Validate(GameServerClient& /*client*/) {
  if (variables_.empty()) {
    RaiseIfAny(texts::kUserVariablesFault, {std::string(texts::kEmptyVariables)});
  }
}

// Sends just the variables: no room is looked up, so this command also works outside a room.
void UserVariablesCommand::Execute(GameServerClient& /*client*/) {
  MutableContent().PutTypedArray(protocol::variable_keys::kVariables, VariableArrays(variables_));
}

GroupSubscribeCommand::GroupSubscribeCommand(std::optional<std::string> group)
    : GroupSubscribeCommand(protocol::ids::kSubscribeGroup, std::move(group),
                            texts::kGroupSubscribeFault) {}

// The fault text travels with the id, so the shared Validate reports a subscribe and an
// unsubscribe each under its own heading.
GroupSubscribeCommand::GroupSubscribeCommand(int id, std::optional<std::string> group,
                                             std::string_view fault)
    : CommandBase(id), group_(std::move(group)), fault_(fault) {}

void GroupSubscribeCommand::Validate(GameServerClient& /*client*/) {
  // An absent and an empty group name are treated alike, with the same message.
  if (!group_ || group_->empty()) RaiseIfAny(fault_, {std::string(texts::kMissingGroup)});
}

void GroupSubscribeCommand::Execute(GameServerClient& /*client*/) {
  MutableContent().PutUtfString(protocol::group_keys::kGroup, group_);
}

// Supplies only its own id and fault text; the group check and the message content come from the
// subscribe command.
GroupUnsubscribeCommand::GroupUnsubscribeCommand(std::optional<std::string> group)
    : GroupSubscribeCommand(protocol::ids::kUnsubscribeGroup, std::move(group),
                            texts::kGroupUnsubscribeFault) {}

}  // namespace client
