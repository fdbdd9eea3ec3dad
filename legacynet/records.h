// The legacy client's view of the server: rooms, their users, buddies, room-creation descriptors
// with room variables, and the locked list. The client changes rooms, users and buddies on its
// reader thread while events carrying them are read on the main thread, so every table a record
// holds takes its own lock and hands out snapshots, never a live view.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/object.h"

namespace legacy {

// A variable's value: none, a flag, a number or a text. Received variables are flags, doubles
// and texts; requests also send 32- and 64-bit integers.
using LegacyValue = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string>;
using LegacyVariables = std::vector<std::pair<std::string, LegacyValue>>;

// Name to value, ordered by name.
class LegacyVariableTable {
 public:
  std::optional<LegacyValue> Get(std::string_view name) const;
  LegacyVariables Snapshot() const;
  // Replaces a value already there.
  void Set(std::string name, LegacyValue value);
  bool Remove(std::string_view name);
  void Clear();
  size_t Size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, LegacyValue, std::less<>> entries_;
};

class LegacyServerUser : public rt::Object {
 public:
  LegacyServerUser(int32_t id, std::string name);

  int32_t GetId() const { return id_; }
  const std::string& Name() const { return name_; }
  std::optional<LegacyValue> GetVariable(std::string_view name) const;
  const std::shared_ptr<LegacyVariableTable>& GetVariables() const { return variables_; }
  // A value stores (replacing), none removes the name.
  void SetVariables(const LegacyVariables& table);
  void ClearVariables() { variables_->Clear(); }
  void SetSpectator(bool spectator) { spectator_ = spectator; }
  bool IsSpectator() const { return spectator_; }
  void SetSecondFlag(bool flag) { second_flag_ = flag; }
  bool GetSecondFlag() const { return second_flag_; }
  int32_t GetPlayerId() const { return player_id_; }
  void SetPlayerId(int32_t id) { player_id_ = id; }

 private:
  const int32_t id_;
  const std::string name_;
  const std::shared_ptr<LegacyVariableTable> variables_;
  std::atomic<bool> spectator_{false};
  std::atomic<bool> second_flag_{false};
  std::atomic<int32_t> player_id_{0};
};

// User id to user.
class LegacyUserTable {
 public:
  rt::Ref<LegacyServerUser> Get(int32_t id) const;
  // The first user, in id order, whose name equals name exactly.
  rt::Ref<LegacyServerUser> FindByName(std::string_view name) const;
  // Returns the user it replaced.
  rt::Ref<LegacyServerUser> Put(int32_t id, rt::Ref<LegacyServerUser> user);
  // Returns the user it removed.
  rt::Ref<LegacyServerUser> Remove(int32_t id);
  std::vector<rt::Ref<LegacyServerUser>> Snapshot() const;
  void Clear();
  size_t Size() const;

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, rt::Ref<LegacyServerUser>> users_;
};

class LegacyServerRoom : public rt::Object {
 public:
  LegacyServerRoom(int32_t id, std::string name, int32_t max_users, int32_t max_spectators,
                   bool first_flag, bool is_game, bool third_flag, bool fourth_flag,
                   int32_t user_count = 0, int32_t spectator_count = 0);

  // Counts follow the users really there: replacing a user with the same id counts it once, and
  // removing an id that is not there changes no count.
  void AddUser(rt::Ref<LegacyServerUser> user, int32_t id);
  void RemoveUser(int32_t id);
  std::shared_ptr<LegacyUserTable> GetUsers() const;
  void SetUsers(std::shared_ptr<LegacyUserTable> users);
  rt::Ref<LegacyServerUser> GetUser(int32_t id) const;
  // Exact, case-sensitive name match.
  rt::Ref<LegacyServerUser> GetUser(std::string_view name) const;
  void ClearUsers();

  std::optional<LegacyValue> GetVariable(std::string_view name) const;
  std::shared_ptr<LegacyVariableTable> GetVariables() const;
  void SetVariables(std::shared_ptr<LegacyVariableTable> variables);
  void ClearVariables();

  const std::string& Name() const { return name_; }
  int32_t Id() const { return id_; }
  bool FirstFlag() const { return first_flag_; }
  bool IsGame() const { return is_game_; }
  bool ThirdFlag() const { return third_flag_; }
  int32_t UserCount() const { return user_count_; }
  int32_t SpectatorCount() const { return spectator_count_; }
  int32_t GetMaxUsers() const { return max_users_; }
  int32_t GetMaxSpectators() const { return max_spectators_; }
  void SetOwnPlayerIndex(int32_t index) { own_player_index_ = index; }
  int32_t GetOwnPlayerIndex() const { return own_player_index_; }
  void SetFourthFlag(bool flag) { fourth_flag_ = flag; }
  bool FourthFlag() const { return fourth_flag_; }
  void SetUserCount(int32_t count) { user_count_ = count; }
  void SetSpectatorCount(int32_t count) { spectator_count_ = count; }

 private:
  const int32_t id_;
  const std::string name_;
  const int32_t max_users_;
  const int32_t max_spectators_;
  const bool first_flag_;
  const bool is_game_;
  const bool third_flag_;
  std::atomic<bool> fourth_flag_;
  std::atomic<int32_t> user_count_;
  std::atomic<int32_t> spectator_count_;
  std::atomic<int32_t> own_player_index_{0};
  // Guards the two table pointers and keeps a count change together with its table change.
  mutable std::mutex mutex_;
  std::shared_ptr<LegacyUserTable> users_;
  std::shared_ptr<LegacyVariableTable> variables_;
};

class LegacyServerBuddy : public rt::Object {
 public:
  LegacyServerBuddy(int32_t id, std::string name, bool online, bool blocked,
                    std::shared_ptr<LegacyVariableTable> variables = nullptr);

  int32_t GetId() const { return id_; }
  const std::string& GetName() const { return name_; }
  bool IsOnline() const { return online_; }
  bool IsBlocked() const { return blocked_; }
  void SetBlocked(bool blocked) { blocked_ = blocked; }
  std::shared_ptr<LegacyVariableTable> GetVariables() const;
  std::optional<std::string> GetVariable(std::string_view name) const;
  void SetVariable(std::string name, std::string value);
  void SetVariables(std::shared_ptr<LegacyVariableTable> variables);

 private:
  const int32_t id_;
  const std::string name_;
  const bool online_;
  std::atomic<bool> blocked_;
  mutable std::mutex mutex_;
  std::shared_ptr<LegacyVariableTable> variables_;
};

class LegacyServerNameValuePair {
 public:
  LegacyServerNameValuePair(std::string name, std::string value)
      : name_(std::move(name)), value_(std::move(value)) {}
  const std::string& Name() const { return name_; }
  const std::string& Value() const { return value_; }

 private:
  std::string name_;
  std::string value_;
};

class LegacyServerRoomVariable {
 public:
  LegacyServerRoomVariable(std::string name, LegacyValue value, bool first_flag = false,
                           bool second_flag = false)
      : name_(std::move(name)),
        value_(std::move(value)),
        first_flag_(first_flag),
        second_flag_(second_flag) {}
  const std::string& Name() const { return name_; }
  const LegacyValue& Value() const { return value_; }
  bool FirstFlag() const { return first_flag_; }
  bool SecondFlag() const { return second_flag_; }

 private:
  std::string name_;
  LegacyValue value_;
  bool first_flag_;
  bool second_flag_;
};

class LegacyServerRoomSpec {
 public:
  LegacyServerRoomSpec(std::string name, int32_t max_users, bool is_game = false,
                       int32_t max_spectators = 0,
                       std::vector<LegacyServerRoomVariable> variables = {},
                       std::optional<LegacyServerNameValuePair> pair = std::nullopt,
                       std::string password = "", bool second_flag = true, bool third_flag = false)
      : name_(std::move(name)),
        password_(std::move(password)),
        max_users_(max_users),
        max_spectators_(max_spectators),
        is_game_(is_game),
        second_flag_(second_flag),
        third_flag_(third_flag),
        variables_(std::move(variables)),
        pair_(std::move(pair)) {}

  const std::string& Name() const { return name_; }
  const std::string& Password() const { return password_; }
  int32_t MaxUsers() const { return max_users_; }
  int32_t MaxSpectators() const { return max_spectators_; }
  bool IsGame() const { return is_game_; }
  bool SecondFlag() const { return second_flag_; }
  bool ThirdFlag() const { return third_flag_; }
  const std::vector<LegacyServerRoomVariable>& Variables() const { return variables_; }
  const std::optional<LegacyServerNameValuePair>& Pair() const { return pair_; }

 private:
  std::string name_;
  std::string password_;
  int32_t max_users_;
  int32_t max_spectators_;
  bool is_game_;
  bool second_flag_;
  bool third_flag_;
  std::vector<LegacyServerRoomVariable> variables_;
  std::optional<LegacyServerNameValuePair> pair_;
};

// A list whose every operation holds its lock; enumeration goes over a snapshot, so a reader
// never sees the list change under it.
template <typename T>
class LegacyServerSyncList {
 public:
  void Add(T item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  // An index outside the list gives none.
  std::optional<T> GetAt(size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= items_.size()) return std::nullopt;
    return items_[index];
  }
  void AddRange(const std::vector<T>& items) {
    std::lock_guard lock(mutex_);
    items_.insert(items_.end(), items.begin(), items.end());
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  int32_t Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(items_.size());
  }
  // Removes the first element match accepts; returns it.
  template <typename Match>
  std::optional<T> RemoveFirst(Match match) {
    std::lock_guard lock(mutex_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (match(*it)) {
        T item = std::move(*it);
        items_.erase(it);
        return item;
      }
    }
    return std::nullopt;
  }
  template <typename Match>
  std::optional<T> FindFirst(Match match) const {
    std::lock_guard lock(mutex_);
    for (const T& item : items_) {
      if (match(item)) return item;
    }
    return std::nullopt;
  }
  // Replaces the first element match accepts by removing it and appending item; false (and
  // nothing changed) when none matches.
  template <typename Match>
  bool MoveToEndReplacing(Match match, T item) {
    std::lock_guard lock(mutex_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (match(*it)) {
        items_.erase(it);
        items_.push_back(std::move(item));
        return true;
      }
    }
    return false;
  }
  std::vector<T> Snapshot() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

// A list of rooms under a name. Every operation goes through the locked list.
class LegacyServerNamedRoomList {
 public:
  explicit LegacyServerNamedRoomList(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  LegacyServerSyncList<rt::Ref<LegacyServerRoom>>& Rooms() { return rooms_; }
  const LegacyServerSyncList<rt::Ref<LegacyServerRoom>>& Rooms() const { return rooms_; }
  // None when the position is outside the list.
  rt::Ref<LegacyServerRoom> RoomAt(size_t index) const {
    return rooms_.GetAt(index).value_or(nullptr);
  }
  // The first room, in list order, whose name equals name exactly.
  rt::Ref<LegacyServerRoom> RoomByName(std::string_view name) const {
    return rooms_
        .FindFirst(
            [&](const rt::Ref<LegacyServerRoom>& room) { return room && room->Name() == name; })
        .value_or(nullptr);
  }

 private:
  std::string name_;
  LegacyServerSyncList<rt::Ref<LegacyServerRoom>> rooms_;
};

}  // namespace legacy
