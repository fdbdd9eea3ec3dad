// Searches, invitations and the area position.
#include "netclient/search_commands.h"

#include "netclient/buddy_registry.h"
#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netwire/faults.h"
#include "runtime/string.h"

namespace client {

namespace {

namespace search = protocol::search_keys;
namespace invitation = protocol::invitation_keys;
namespace area = protocol::area_keys;

// Writes the content of room and user searches, invitations and area positions. Each Validate
// gathers its failed rules in a list and hands it to RaiseIfAny with the text for that request.
// Each Execute then writes the keys, repeating the checks it needs before following a pointer or
// reading an optional. Optional parts such as a group, a limit or parameters are left out of the
// content when not given.
void CheckLimit(std::vector<std::string>& errors, int32_t limit) {
  // Zero and negative limits pass unchecked because both searches then leave the limit key out.
  if (limit > 0) CheckShort(errors, "limit", limit);
}

}  // namespace

RoomSearchCommand::RoomSearchCommand(rt::Ref<MatchCondition> expression,
                                     std::optional<std::string> group, int32_t limit)
    : CommandBase(protocol::ids::kRoomSearch),
      expression_(std::move(expression)),
      group_(std::move(group)),
      limit_(limit) {}

void RoomSearchCommand::Validate(GameServerClient& /*client*/) {
  std::vector<std::string> errors;
  if (!expression_) errors.emplace_back(texts::kMissingExpression);
  CheckLimit(errors, limit_);
  RaiseIfAny(texts::kRoomSearchFault, std::move(errors));
}

void RoomSearchCommand::Execute(GameServerClient& /*client*/) {
  // The expression is dereferenced on the next line, so a null one must fault here even when
  // Validate was not called.
  if (!expression_) throw wire::NullAccessFault("{}", texts::kMissingExpression);
  MutableContent().PutTypedArray(search::kExpression, expression_->ChainToTypedArray());
  if (group_) MutableContent().PutUtfString(search::kGroup, *group_);
  // The cast itself checks nothing: 40000 would become -25536, so the limit has to be validated
  // beforehand.
  if (limit_ > 0) MutableContent().PutShort(search::kLimit, static_cast<int16_t>(limit_));
}

UserSearchCommand::UserSearchCommand(rt::Ref<MatchCondition> expression, Target target,
                                     int32_t limit)
    : CommandBase(protocol::ids::kUserSearch),
      expression_(std::move(expression)),
      target_(std::move(target)),
      limit_(limit) {}

void UserSearchCommand::Validate(GameServerClient& /*client*/) {
  std::vector<std::string> errors;
  if (!expression_) errors.emplace_back(texts::kMissingExpression);
  CheckLimit(errors, limit_);
  RaiseIfAny(texts::kUserSearchFault, std::move(errors));
}

void UserSearchCommand::Execute(GameServerClient& client) {
  if (!expression_) throw wire::NullAccessFault("{}", texts::kMissingExpression);
  MutableContent().PutTypedArray(search::kExpression, expression_->ChainToTypedArray());
  // At most one target key is written. An empty target or a null room matches no branch and leaves
  // the search without one. An object of another kind is only logged as a warning, and the search
  // still goes out, also without a target.
  if (const auto* room = std::get_if<rt::Ref<RemoteRoom>>(&target_); room && *room) {
    MutableContent().PutInt(search::kRoomId, (*room)->Id());
  } else if (const auto* group = std::get_if<std::string>(&target_)) {
    MutableContent().PutUtfString(search::kGroup, *group);
  } else if (const auto* other = std::get_if<rt::Ref<rt::Object>>(&target_); other && *other) {
    client.Log().Warn({texts::kUnsupportedSearchTarget, (*other)->ToString()->ToUtf8()});
  }
  if (limit_ > 0) MutableContent().PutShort(search::kLimit, static_cast<int16_t>(limit_));
}

InvitationCommand::InvitationCommand(std::vector<rt::Ref<rt::Object>> invitees, int32_t seconds,
                                     rt::Ref<wire::TypedObject> parameters)
    : CommandBase(protocol::ids::kInvitation),
      invitees_(std::move(invitees)),
      seconds_(seconds),
      parameters_(std::move(parameters)) {}

void InvitationCommand::Validate(GameServerClient& /*client*/) {
  std::vector<std::string> errors;
  if (invitees_.empty()) errors.emplace_back(texts::kNoInvitees);
  // Counts the list as given, including entries that Execute later skips.
  if (invitees_.size() > static_cast<size_t>(kMaxInvitees)) {
    errors.push_back(std::string(texts::kTooManyInvitees) + std::to_string(kMaxInvitees));
  }
  // Both bounds are allowed values; the error text names them.
  if (seconds_ < kMinSeconds || seconds_ > kMaxSeconds) {
    errors.push_back(std::string(texts::kBadInvitationSeconds) + std::to_string(kMinSeconds) +
                     std::string(texts::kRangeSeparator) + std::to_string(kMaxSeconds) +
                     std::string(texts::kRangeClose));
  }
  RaiseIfAny(texts::kInvitationFault, std::move(errors));
}

void InvitationCommand::Execute(GameServerClient& client) {
  rt::Ref<RemoteUser> own = client.OwnUser();
  std::vector<int32_t> ids;
  // Reduces the mixed list to ids. Users and buddy entries are recognised by their runtime type,
  // while nulls and objects of other kinds drop out silently.
  for (const rt::Ref<rt::Object>& invitee : invitees_) {
    if (auto* user = dynamic_cast<RemoteUser*>(invitee.get())) {
      // The own user is recognised by object identity, not by id. Without an own user the
      // comparison never matches, and every user is kept.
      if (user != own.get()) ids.push_back(user->Id());
    } else if (auto* buddy = dynamic_cast<BuddyEntry*>(invitee.get())) {
      ids.push_back(buddy->Id());
    }
  }
  // The array is written even when nothing is left in it, for example when the own user was the
  // sole invitee.
  MutableContent().PutIntArray(invitation::kInviteeIds, std::move(ids));
  // Guards the narrowing to 16 bits independently of Validate: 40000 seconds fault here instead of
  // wrapping to a negative number. The ids are already in the content by then.
  if (seconds_ < INT16_MIN || seconds_ > INT16_MAX) {
    throw wire::OverflowFault("{}{}", texts::kOutOfShortRange, seconds_);
  }
  MutableContent().PutShort(invitation::kSeconds, static_cast<int16_t>(seconds_));
  if (parameters_) MutableContent().PutTypedObject(invitation::kParameters, parameters_);
}

AreaPositionCommand::AreaPositionCommand(std::optional<wire::Vector3Value> position,
                                         rt::Ref<RemoteRoom> room)
    : CommandBase(protocol::ids::kSetAreaPosition), position_(position), room_(std::move(room)) {}

// Settles the room as well as checking it: the current room is stored in the member, so Execute
// uses that room even if the client has moved to another in between.
void AreaPositionCommand::Validate(GameServerClient& client) {
  std::vector<std::string> errors;
  if (!position_) errors.emplace_back(texts::kMissingPosition);
  if (!room_) room_ = client.CurrentRoom();
  // With no room at all both messages are reported, since a missing room is not an area room
  // either.
  if (!room_) {
    errors.emplace_back(texts::kAreaNoRoom);
    errors.emplace_back(texts::kNotAnAreaRoom);
  } else if (dynamic_cast<const AreaRoom*>(room_.get()) == nullptr) {
    errors.emplace_back(texts::kNotAnAreaRoom);
  }
  RaiseIfAny(texts::kUserVariablesFault, std::move(errors));
}

// Falls back to the current room only if none is stored yet. The kind of room is not tested again
// here, only that a room and a position exist.
void AreaPositionCommand::Execute(GameServerClient& client) {
  if (!room_) room_ = client.CurrentRoom();
  if (!room_) throw wire::NullAccessFault("{}", texts::kAreaNoRoom);
  if (!position_) throw wire::NullAccessFault("{}", texts::kMissingPosition);
  MutableContent().PutInt(area::kRoomId, room_->Id());
  // One key serves both forms, so the array's element type shows whether the coordinates are
  // floats or integers.
  if (position_->IsFloat()) {
    MutableContent().PutFloatArray(area::kPosition, position_->ToFloatArray());
  } else {
    MutableContent().PutIntArray(area::kPosition, position_->ToIntArray());
  }
}

}  // namespace client
