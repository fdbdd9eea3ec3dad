// The buddy list and its entries.
#include "netclient/buddy_registry.h"

#include "netclient/model_checks.h"
#include "netclient/model_texts.h"

namespace client {

rt::Ref<BuddyEntry> BuddyEntry::FromArray(const wire::TypedArray& array) {
  // The size test guards the read of index 4: an array of four elements gives false without
  // touching it, one of five gives the value of its last element.
  bool temporary = array.Size() >= 5 && array.GetBool(4);
  auto buddy = rt::MakeRef<BuddyEntry>(array.GetInt(0), detail::RequiredText(array, 1),
                                       array.GetBool(2), temporary);
  rt::Ref<wire::TypedArray> variables = detail::RequiredArray(array, 3);
  // Goes through SetVariable, so when two variables share a name the later one wins. The finished
  // entry belongs to no registry until it is passed to AddBuddy.
  for (int32_t i = 0; i < variables->Size(); ++i) {
    buddy->SetVariable(BuddyVar::FromArray(*detail::RequiredArray(*variables, i)));
  }
  return buddy;
}

void BuddyEntry::SetVariable(const BuddyVar& variable) {
  std::lock_guard lock(variables_mutex_);
  variables_.insert_or_assign(variable.Name(), variable);
}

// Must not take the lock itself: SetVariable locks the same non-recursive mutex. The lock is
// therefore taken anew for each variable, and another thread may see only part of the list
// applied.
void BuddyEntry::SetVariables(const std::vector<BuddyVar>& variables) {
  for (const BuddyVar& variable : variables) SetVariable(variable);
}

void BuddyEntry::RemoveVariable(const std::string& name) {
  std::lock_guard lock(variables_mutex_);
  // Erasing a name that is not there does nothing.
  variables_.erase(name);
}

std::optional<BuddyVar> BuddyEntry::GetVariable(const std::string& name) const {
  std::lock_guard lock(variables_mutex_);
  auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  // Returns a copy made under the lock, so the caller can use it without locking and does not see
  // later changes.
  return it->second;
}

// A snapshot in no particular order, since the map is unordered.
std::vector<BuddyVar> BuddyEntry::GetVariables() const {
  std::lock_guard lock(variables_mutex_);
  std::vector<BuddyVar> list;
  list.reserve(variables_.size());
  for (const auto& entry : variables_) list.push_back(entry.second);
  return list;
}

void BuddyEntry::ClearVolatileVariables() {
  std::lock_guard lock(variables_mutex_);
  std::erase_if(variables_, [](const auto& entry) {
    return !entry.first.starts_with(BuddyVar::PersistentPrefix);
  });
}

// Needs no lock, because the name is const and the id is atomic.
std::string BuddyEntry::ToText() const {
  return std::string(texts::kBuddyOpen) + name_ + std::string(texts::kNameToId) +
         std::to_string(Id()) + std::string(texts::kClose);
}

// The buddy must not be null, as its name is read for the key. That name is const, so the key
// cannot drift from the entry it leads to.
void BuddyRegistry::AddBuddy(const rt::Ref<BuddyEntry>& buddy) {
  std::lock_guard lock(buddies_mutex_);
  buddies_.insert_or_assign(buddy->Name(), buddy);
}

rt::Ref<BuddyEntry> BuddyRegistry::RemoveBuddyByName(const std::string& name) {
  std::lock_guard lock(buddies_mutex_);
  auto it = buddies_.find(name);
  if (it == buddies_.end()) return nullptr;
  // Taken out before the erase, which destroys the map's element and the reference in it.
  rt::Ref<BuddyEntry> removed = std::move(it->second);
  buddies_.erase(it);
  return removed;
}

bool BuddyRegistry::ContainsBuddy(const std::string& name) const {
  std::lock_guard lock(buddies_mutex_);
  return buddies_.count(name) != 0;
}

// The map is keyed by name and an id can change through SetId, so this scans the whole list. A
// negative id is turned away before locking, even if an entry carries it.
rt::Ref<BuddyEntry> BuddyRegistry::GetBuddyById(int32_t id) const {
  if (id < 0) return nullptr;
  std::lock_guard lock(buddies_mutex_);
  for (const auto& entry : buddies_) {
    if (entry.second->Id() == id) return entry.second;
  }
  return nullptr;
}

rt::Ref<BuddyEntry> BuddyRegistry::GetBuddyByName(const std::string& name) const {
  std::lock_guard lock(buddies_mutex_);
  auto it = buddies_.find(name);
  return it == buddies_.end() ? nullptr : it->second;
}

// The list is a copy but the entries are shared, so a later SetBlocked on a buddy shows through
// it.
std::vector<rt::Ref<BuddyEntry>> BuddyRegistry::GetBuddies() const {
  std::lock_guard lock(buddies_mutex_);
  std::vector<rt::Ref<BuddyEntry>> list;
  list.reserve(buddies_.size());
  for (const auto& entry : buddies_) list.push_back(entry.second);
  return list;
}

void BuddyRegistry::SetBuddyStates(std::vector<std::string> states) {
  std::lock_guard lock(states_mutex_);
  states_ = std::move(states);
}

// None means SetBuddyStates has not been called yet, which differs from an empty list that was
// set.
std::optional<std::vector<std::string>> BuddyRegistry::BuddyStates() const {
  std::lock_guard lock(states_mutex_);
  return states_;
}

std::vector<BuddyVar> BuddyRegistry::GetMyVariables() const {
  std::lock_guard lock(variables_mutex_);
  std::vector<BuddyVar> list;
  list.reserve(my_variables_.size());
  for (const auto& entry : my_variables_) list.push_back(entry.second);
  return list;
}

std::optional<BuddyVar> BuddyRegistry::GetMyVariable(const std::string& name) const {
  std::lock_guard lock(variables_mutex_);
  auto it = my_variables_.find(name);
  if (it == my_variables_.end()) return std::nullopt;
  return it->second;
}

void BuddyRegistry::SetMyVariable(const BuddyVar& variable) {
  std::lock_guard lock(variables_mutex_);
  my_variables_.insert_or_assign(variable.Name(), variable);
}

// Locks once per variable through SetMyVariable, so the update as a whole is not atomic.
void BuddyRegistry::SetMyVariables(const std::vector<BuddyVar>& variables) {
  for (const BuddyVar& variable : variables) SetMyVariable(variable);
}

// Takes no lock of its own; GetMyVariable locks and hands back a copy, and the pointer taken below
// points into that local copy.
bool BuddyRegistry::MyOnlineState() const {
  if (!IsInitialised()) return false;
  std::optional<BuddyVar> online = GetMyVariable(std::string(ReservedBuddyVarNames::OnlineState));
  if (!online) return true;
  // A variable of another kind than a boolean does not make the own user offline.
  const bool* value = std::get_if<bool>(&online->Value());
  // The pointer is null when the value is not a boolean, and that counts as online; only a stored
  // false gives offline.
  return value == nullptr || *value;
}

// Replaces any earlier online variable, whatever its kind. It leaves the initialised flag alone,
// so after storing true MyOnlineState still answers false until the list is initialised.
void BuddyRegistry::SetMyOnlineState(bool online) {
  SetMyVariable(BuddyVar(std::string(ReservedBuddyVarNames::OnlineState), online));
}

void BuddyRegistry::ClearAll() {
  std::lock_guard lock(buddies_mutex_);
  buddies_.clear();
}

}  // namespace client
