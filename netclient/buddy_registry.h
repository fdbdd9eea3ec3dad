// The own user's buddy list: the buddies by name, the own buddy variables (which hold the own
// online state), the state texts the server lists, and whether the list has been received.
// Each table has its own lock, held only for one operation on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "netclient/typed_variable.h"
#include "netwire/typed_data.h"
#include "runtime/object.h"

namespace client {

class BuddyEntry : public rt::Object {
 public:
  BuddyEntry(int32_t id, std::string name, bool blocked = false, bool temporary = false)
      : name_(std::move(name)), id_(id), blocked_(blocked), temporary_(temporary) {}

  // Elements: id, name, blocked, variables, and temporary when there is a fifth.
  static rt::Ref<BuddyEntry> FromArray(const wire::TypedArray& array);

  int32_t Id() const { return id_.load(); }
  void SetId(int32_t id) { id_.store(id); }
  const std::string& Name() const { return name_; }
  bool IsBlocked() const { return blocked_.load(); }
  void SetBlocked(bool blocked) { blocked_.store(blocked); }
  bool IsTemporary() const { return temporary_; }

  // A null-typed buddy variable is stored like any other.
  void SetVariable(const BuddyVar& variable);
  void SetVariables(const std::vector<BuddyVar>& variables);
  void RemoveVariable(const std::string& name);
  std::optional<BuddyVar> GetVariable(const std::string& name) const;
  std::vector<BuddyVar> GetVariables() const;
  // Drops every variable whose name does not start with the persistent prefix.
  void ClearVolatileVariables();

  std::string ToText() const;

 private:
  const std::string name_;
  std::atomic<int32_t> id_;
  std::atomic<bool> blocked_;
  mutable std::mutex variables_mutex_;
  std::unordered_map<std::string, BuddyVar> variables_;
  const bool temporary_;
};

class BuddyRegistry {
 public:
  BuddyRegistry() = default;
  BuddyRegistry(const BuddyRegistry&) = delete;
  BuddyRegistry& operator=(const BuddyRegistry&) = delete;

  bool IsInitialised() const { return initialised_.load(); }
  void SetInitialised(bool value) { initialised_.store(value); }

  // Replaces a buddy of the same name.
  void AddBuddy(const rt::Ref<BuddyEntry>& buddy);
  rt::Ref<BuddyEntry> RemoveBuddyByName(const std::string& name);
  bool ContainsBuddy(const std::string& name) const;
  // None for a negative id.
  rt::Ref<BuddyEntry> GetBuddyById(int32_t id) const;
  rt::Ref<BuddyEntry> GetBuddyByName(const std::string& name) const;
  std::vector<rt::Ref<BuddyEntry>> GetBuddies() const;

  void SetBuddyStates(std::vector<std::string> states);
  std::optional<std::vector<std::string>> BuddyStates() const;

  std::vector<BuddyVar> GetMyVariables() const;
  std::optional<BuddyVar> GetMyVariable(const std::string& name) const;
  void SetMyVariable(const BuddyVar& variable);
  void SetMyVariables(const std::vector<BuddyVar>& variables);
  // False until the list is received; then the own online variable, true without one.
  bool MyOnlineState() const;
  void SetMyOnlineState(bool online);

  // Forgets the buddies; the own variables, the states and the initialised flag stay.
  void ClearAll();

 private:
  mutable std::mutex buddies_mutex_;
  std::unordered_map<std::string, rt::Ref<BuddyEntry>> buddies_;
  mutable std::mutex variables_mutex_;
  std::unordered_map<std::string, BuddyVar> my_variables_;
  std::atomic<bool> initialised_{false};
  mutable std::mutex states_mutex_;
  std::optional<std::vector<std::string>> states_;
};

}  // namespace client
