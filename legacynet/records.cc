// The legacy records: locked tables and the room's user counting.
#include "legacynet/records.h"

namespace legacy {

// Keeps rooms, users and buddies in mutex-guarded maps that are shared through pointers. A room
// changes its user table and its two counts under its own mutex, and the table then takes a second
// one inside it, so the order is room first, table second. Lookups on a room or buddy copy the
// table pointer under the owner's mutex, release it, then search under the table's. Table pointers
// are never null, because constructors create them and setters ignore null.
std::optional<LegacyValue> LegacyVariableTable::Get(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

LegacyVariables LegacyVariableTable::Snapshot() const {
  std::lock_guard lock(mutex_);
  return LegacyVariables(entries_.begin(), entries_.end());
}

// Stores an empty value like any other; only LegacyServerUser::SetVariables turns one into a
// removal.
void LegacyVariableTable::Set(std::string name, LegacyValue value) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::move(name), std::move(value));
}

bool LegacyVariableTable::Remove(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void LegacyVariableTable::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

size_t LegacyVariableTable::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

LegacyServerUser::LegacyServerUser(int32_t id, std::string name)
    : id_(id), name_(std::move(name)), variables_(std::make_shared<LegacyVariableTable>()) {}

std::optional<LegacyValue> LegacyServerUser::GetVariable(std::string_view name) const {
  return variables_->Get(name);
}

// Applies entries in order as changes on top of the existing table, so names not listed keep their
// values. With a repeated name the last entry wins: "a" = 1 followed by "a" = none leaves no "a".
// Each entry takes the table's lock separately, so a concurrent reader can see part of the update.
void LegacyServerUser::SetVariables(const LegacyVariables& table) {
  for (const auto& [name, value] : table) {
    if (std::holds_alternative<std::monostate>(value)) {
      variables_->Remove(name);
    } else {
      variables_->Set(name, value);
    }
  }
}

rt::Ref<LegacyServerUser> LegacyUserTable::Get(int32_t id) const {
  std::lock_guard lock(mutex_);
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : it->second;
}

rt::Ref<LegacyServerUser> LegacyUserTable::FindByName(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, user] : users_) {
    // Put stores whatever reference it is given, null included, so an entry is tested before its
    // name is read.
    if (user && user->Name() == name) return user;
  }
  return nullptr;
}

rt::Ref<LegacyServerUser> LegacyUserTable::Put(int32_t id, rt::Ref<LegacyServerUser> user) {
  std::lock_guard lock(mutex_);
  // For a new id, operator[] inserts an empty reference, which makes the returned old user null;
  // AddUser relies on that to tell an insertion from a replacement.
  rt::Ref<LegacyServerUser>& slot = users_[id];
  rt::Ref<LegacyServerUser> old = std::move(slot);
  slot = std::move(user);
  return old;
}

rt::Ref<LegacyServerUser> LegacyUserTable::Remove(int32_t id) {
  std::lock_guard lock(mutex_);
  auto it = users_.find(id);
  if (it == users_.end()) return nullptr;
  rt::Ref<LegacyServerUser> old = std::move(it->second);
  users_.erase(it);
  return old;
}

std::vector<rt::Ref<LegacyServerUser>> LegacyUserTable::Snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<rt::Ref<LegacyServerUser>> users;
  users.reserve(users_.size());
  for (const auto& [id, user] : users_) users.push_back(user);
  return users;
}

void LegacyUserTable::Clear() {
  std::lock_guard lock(mutex_);
  users_.clear();
}

size_t LegacyUserTable::Size() const {
  std::lock_guard lock(mutex_);
  return users_.size();
}

// The counts are taken as given while the user table starts empty, so UserCount() can be 12 when
// GetUsers()->Size() is 0.
LegacyServerRoom::LegacyServerRoom(int32_t id, std::string name, int32_t max_users,
                                   int32_t max_spectators, bool first_flag, bool is_game,
                                   bool third_flag, bool fourth_flag, int32_t user_count,
                                   int32_t spectator_count)
    : id_(id),
      name_(std::move(name)),
      max_users_(max_users),
      max_spectators_(max_spectators),
      first_flag_(first_flag),
      is_game_(is_game),
      third_flag_(third_flag),
      fourth_flag_(fourth_flag),
      user_count_(user_count),
      spectator_count_(spectator_count),
      users_(std::make_shared<LegacyUserTable>()),
      variables_(std::make_shared<LegacyVariableTable>()) {}

void LegacyServerRoom::AddUser(rt::Ref<LegacyServerUser> user, int32_t id) {
  if (!user) return;
  std::lock_guard lock(mutex_);
  // Read before user is moved into the table, since the reference can't be used afterwards.
  // Outside game rooms everyone counts as a user, whatever their spectator flag.
  const bool spectator = is_game_ && user->IsSpectator();
  rt::Ref<LegacyServerUser> replaced = users_->Put(id, std::move(user));
  // The replaced user leaves its own count, which may differ from the newcomer's. In a game room
  // with 3 users and 1 spectator, putting a spectator over a player's id gives 2 and 2.
  if (replaced) {
    (is_game_ && replaced->IsSpectator() ? spectator_count_ : user_count_)--;
  }
  (spectator ? spectator_count_ : user_count_)++;
}

void LegacyServerRoom::RemoveUser(int32_t id) {
  std::lock_guard lock(mutex_);
  rt::Ref<LegacyServerUser> removed = users_->Remove(id);
  if (!removed) return;
  (is_game_ && removed->IsSpectator() ? spectator_count_ : user_count_)--;
}

// Shares the live table, so adding or removing through this pointer bypasses the room's counts.
std::shared_ptr<LegacyUserTable> LegacyServerRoom::GetUsers() const {
  std::lock_guard lock(mutex_);
  return users_;
}

// Leaves both counts as they are; they are set separately through SetUserCount and
// SetSpectatorCount.
void LegacyServerRoom::SetUsers(std::shared_ptr<LegacyUserTable> users) {
  if (!users) return;
  std::lock_guard lock(mutex_);
  users_ = std::move(users);
}

rt::Ref<LegacyServerUser> LegacyServerRoom::GetUser(int32_t id) const {
  // The copied pointer keeps the table alive during the search even if SetUsers swaps it
  // meanwhile.
  return GetUsers()->Get(id);
}

rt::Ref<LegacyServerUser> LegacyServerRoom::GetUser(std::string_view name) const {
  return GetUsers()->FindByName(name);
}

void LegacyServerRoom::ClearUsers() {
  std::lock_guard lock(mutex_);
  // Empties the table in place, so everyone holding its pointer sees it empty too.
  users_->Clear();
  user_count_ = 0;
  spectator_count_ = 0;
}

std::optional<LegacyValue> LegacyServerRoom::GetVariable(std::string_view name) const {
  return GetVariables()->Get(name);
}

std::shared_ptr<LegacyVariableTable> LegacyServerRoom::GetVariables() const {
  std::lock_guard lock(mutex_);
  return variables_;
}

void LegacyServerRoom::SetVariables(std::shared_ptr<LegacyVariableTable> variables) {
  if (!variables) return;
  std::lock_guard lock(mutex_);
  variables_ = std::move(variables);
}

void LegacyServerRoom::ClearVariables() { GetVariables()->Clear(); }

LegacyServerBuddy::LegacyServerBuddy(int32_t id, std::string name, bool online, bool blocked,
                                     std::shared_ptr<LegacyVariableTable> variables)
    : id_(id),
      name_(std::move(name)),
      online_(online),
      blocked_(blocked),
      variables_(variables ? std::move(variables) : std::make_shared<LegacyVariableTable>()) {}

std::shared_ptr<LegacyVariableTable> LegacyServerBuddy::GetVariables() const {
  std::lock_guard lock(mutex_);
  return variables_;
}

std::optional<std::string> LegacyServerBuddy::GetVariable(std::string_view name) const {
  std::optional<LegacyValue> value = GetVariables()->Get(name);
  if (!value) return std::nullopt;
  // A flag or number gives none, just as a missing name does; only text is returned, as a copy.
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  return std::nullopt;
}

void LegacyServerBuddy::SetVariable(std::string name, std::string value) {
  GetVariables()->Set(std::move(name), std::move(value));
}

void LegacyServerBuddy::SetVariables(std::shared_ptr<LegacyVariableTable> variables) {
  if (!variables) return;
  std::lock_guard lock(mutex_);
  variables_ = std::move(variables);
}

}  // namespace legacy
