// Room user tables and the reference-counted global user table.
#include "netclient/user_registry.h"

#include "netclient/model_texts.h"
#include "netclient/remote_room.h"
#include "netclient/room_registry.h"
#include "netwire/faults.h"

namespace client {

// Keeps users reachable by name and by id through two maps, each behind its own mutex. AddListed
// and RemoveListed update the name map first and the id map second without holding both locks, so
// another thread can briefly find a user in one and not the other. GlobalUserRegistry puts a count
// per user object in front: the first add lists the user, later adds raise the count. Its
// counts_mutex_ is taken before the map locks.
UserRegistry::UserRegistry(const wire::ClientLog* log) : log_(log) {}

UserRegistry::UserRegistry(const RemoteRoom* room) : room_(room) {}

bool UserRegistry::ContainsUser(const RemoteUser& user) const {
  std::lock_guard lock(by_name_mutex_);
  auto it = by_name_.find(user.Name());
  // Compares addresses: a different user object with the same name doesn't count as contained.
  return it != by_name_.end() && it->second.get() == &user;
}

bool UserRegistry::ContainsUserId(int32_t id) const {
  std::lock_guard lock(by_id_mutex_);
  return by_id_.contains(id);
}

rt::Ref<RemoteUser> UserRegistry::GetUserById(int32_t id) const {
  std::lock_guard lock(by_id_mutex_);
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

void UserRegistry::AddUser(const rt::Ref<RemoteUser>& user) { AddListed(user); }

void UserRegistry::RemoveUser(const RemoteUser& user) { RemoveListed(user); }

void UserRegistry::AddListed(const rt::Ref<RemoteUser>& user) {
  if (!user) throw wire::ClientFault("No user given");
  // ContainsUserId takes by_id_mutex_ itself, so it runs before that lock is taken here. A
  // duplicate id only warns; the newer user then takes over the id entry.
  if (ContainsUserId(user->Id())) {
    LogWarning(std::string(texts::kDuplicateUserId) + user->ToText());
  }
  {
    std::lock_guard lock(by_name_mutex_);
    by_name_.insert_or_assign(user->Name(), user);
  }
  std::lock_guard lock(by_id_mutex_);
  by_id_.insert_or_assign(user->Id(), user);
}

// Entries of the same name or id may meanwhile belong to another user object; those stay.
void UserRegistry::RemoveListed(const RemoteUser& user) {
  {
    std::lock_guard lock(by_name_mutex_);
    auto it = by_name_.find(user.Name());
    if (it != by_name_.end() && it->second.get() == &user) by_name_.erase(it);
  }
  std::lock_guard lock(by_id_mutex_);
  auto it = by_id_.find(user.Id());
  if (it != by_id_.end() && it->second.get() == &user) by_id_.erase(it);
}

// Returns a snapshot copied under the lock, so later changes to the table don't affect it.
std::vector<rt::Ref<RemoteUser>> UserRegistry::GetUsers() const {
  std::lock_guard lock(by_id_mutex_);
  std::vector<rt::Ref<RemoteUser>> users;
  users.reserve(by_id_.size());
  for (const auto& [id, user] : by_id_) users.push_back(user);
  return users;
}

void UserRegistry::Clear() {
  {
    std::lock_guard lock(by_name_mutex_);
    by_name_ = {};
  }
  std::lock_guard lock(by_id_mutex_);
  by_id_ = {};
}

void UserRegistry::LogWarning(std::string_view text) const {
  const wire::ClientLog* log = log_;
  // A room's registry looks up the log through the room on each call, and the warning is dropped
  // when the room has no registry.
  if (room_) {
    RoomRegistry* registry = room_->Registry();
    log = registry ? registry->Log() : nullptr;
  }
  if (log) log->Warn({text});
}

void GlobalUserRegistry::AddUser(const rt::Ref<RemoteUser>& user) {
  if (!user) throw wire::ClientFault("No user given");
  std::lock_guard lock(counts_mutex_);
  auto it = counts_.find(user.get());
  if (it != counts_.end()) {
    ++it->second.rooms;
    return;
  }
  AddListed(user);
  counts_.emplace(user.get(), Count{user, 1});
}

void GlobalUserRegistry::ReleaseUser(const RemoteUser& user, bool force) {
  std::lock_guard lock(counts_mutex_);
  auto it = counts_.find(&user);
  if (it == counts_.end()) {
    LogWarning(std::string(texts::kReleaseUnknown) + user.ToText());
    return;
  }
  if (it->second.rooms <= 0) {
    LogWarning(std::string(texts::kReleaseNotPositive) + user.ToText());
    return;
  }
  --it->second.rooms;
  // With two rooms, the first release goes from 2 to 1 and keeps the user listed; the second
  // removes it. With force, the first release already removes it.
  if (it->second.rooms == 0 || force) {
    RemoveListed(user);
    counts_.erase(it);
  }
}

}  // namespace client
