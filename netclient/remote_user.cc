// Users: the array builder, player ids, variables and the text form.
#include "netclient/remote_user.h"

#include "netclient/model_checks.h"
#include "netclient/model_texts.h"
#include "netclient/remote_room.h"
#include "netwire/faults.h"

namespace client {

RemoteUser::RemoteUser(int32_t id, std::string name, bool is_me)
    : id_(id), name_(std::move(name)), is_me_(is_me) {}

// The user built here is never marked as the client's own. For example, elements 7, "u7", 1, 2 and
// a variable list, read with a room of id 5, give privilege 1 and PlayerIdIn(5) == 2.
rt::Ref<RemoteUser> RemoteUser::FromArray(const wire::TypedArray& array, const RemoteRoom* room) {
  int32_t id = array.GetInt(0);
  auto user = rt::MakeRef<RemoteUser>(id, detail::RequiredText(array, 1), false);
  user->SetPrivilege(array.GetShort(2));
  // Without a room there is nothing to file the player id under, so element 3 is skipped; the
  // variables are still expected at index 4.
  if (room) user->SetPlayerId(array.GetShort(3), *room);
  rt::Ref<wire::TypedArray> variables = detail::RequiredArray(array, 4);
  for (int32_t i = 0; i < variables->Size(); ++i) {
    user->SetVariable(UserVar::FromArray(*detail::RequiredArray(*variables, i)));
  }
  return user;
}

// Filed by room id, not by room object, so one user can hold a different player id in each room. A
// second call for the same room replaces the first.
void RemoteUser::SetPlayerId(int32_t player_id, const RemoteRoom& room) {
  std::lock_guard lock(player_ids_mutex_);
  player_ids_[room.Id()] = player_id;
}

// Empty means no player id was recorded for that room, which differs from a recorded 0.
std::optional<int32_t> RemoteUser::PlayerIdIn(int32_t room_id) const {
  std::lock_guard lock(player_ids_mutex_);
  auto it = player_ids_.find(room_id);
  if (it == player_ids_.end()) return std::nullopt;
  return it->second;
}

void RemoteUser::SetUserRegistry(UserRegistry* registry) {
  UserRegistry* expected = nullptr;
  // Only a null pointer can be replaced, so a second attach faults even with the same registry,
  // and the first stays in place.
  if (!registry_.compare_exchange_strong(expected, registry)) {
    throw wire::ClientFault("The user already belongs to a registry: {}", ToText());
  }
}

// The room's own user list decides; the recorded player ids play no part.
bool RemoteUser::IsInRoom(const RemoteRoom& room) const { return room.ContainsUser(*this); }

// A null-typed variable is a removal and is never stored, so GetVariables returns no null entries.
void RemoteUser::SetVariable(const UserVar& variable) {
  std::lock_guard lock(variables_mutex_);
  if (variable.IsNull()) {
    variables_.erase(variable.Name());
  } else {
    variables_.insert_or_assign(variable.Name(), variable);
  }
}

std::optional<UserVar> RemoteUser::GetVariable(const std::string& name) const {
  std::lock_guard lock(variables_mutex_);
  auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

std::vector<UserVar> RemoteUser::GetVariables() const {
  std::lock_guard lock(variables_mutex_);
  std::vector<UserVar> result;
  result.reserve(variables_.size());
  for (const auto& [name, variable] : variables_) result.push_back(variable);
  return result;
}

void RemoteUser::SetPosition(wire::Vector3Value position) {
  std::lock_guard lock(position_mutex_);
  position_ = position;
}

// Empty until SetPosition has been called; FromArray does not set it.
std::optional<wire::Vector3Value> RemoteUser::Position() const {
  std::lock_guard lock(position_mutex_);
  return position_;
}

std::string RemoteUser::ToText() const {
  return std::string(texts::kUserOpen) + name_ + std::string(texts::kNameToId) +
         std::to_string(id_) + std::string(texts::kUserIsMe) +
         std::string(texts::BoolText(is_me_)) + std::string(texts::kClose);
}

}  // namespace client
