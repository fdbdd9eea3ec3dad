// A room the server has told the client about, and its spatial kind. Flags, counters and the
// name are written by the inbound thread and read by the main thread, each as one whole value.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "netclient/remote_user.h"
#include "netclient/typed_variable.h"
#include "netclient/user_registry.h"
#include "netwire/typed_data.h"
#include "netwire/vector3_value.h"
#include "runtime/object.h"

namespace client {

class RoomRegistry;

class RemoteRoom : public rt::Object {
 public:
  RemoteRoom(int32_t id, std::string name, std::string group_id);

  // Builds an AreaRoom from an array of exactly 14 elements, a plain room otherwise. Does not
  // attach a registry nor add the room anywhere.
  static rt::Ref<RemoteRoom> FromArray(const wire::TypedArray& array);

  int32_t Id() const { return id_; }
  std::string Name() const;
  void SetName(std::string name);
  const std::string& GroupId() const { return group_id_; }

  bool IsJoined() const { return joined_.load(); }
  void SetJoined(bool value) { joined_.store(value); }
  bool IsGame() const { return game_.load(); }
  void SetGame(bool value) { game_.store(value); }
  bool ExtraFlag() const { return extra_flag_.load(); }
  void SetExtraFlag(bool value) { extra_flag_.store(value); }
  bool IsPasswordProtected() const { return password_protected_.load(); }
  void SetPasswordProtected(bool value) { password_protected_.store(value); }
  bool IsManaged() const { return managed_.load(); }
  void SetManaged(bool value) { managed_.store(value); }

  int32_t UserCount() const { return user_count_.load(); }
  void SetUserCount(int32_t value) { user_count_.store(value); }
  int32_t MaxUsers() const { return max_users_.load(); }
  void SetMaxUsers(int32_t value) { max_users_.store(value); }
  int32_t SpectatorCount() const { return spectator_count_.load(); }
  void SetSpectatorCount(int32_t value) { spectator_count_.store(value); }
  int32_t MaxSpectators() const { return max_spectators_.load(); }
  void SetMaxSpectators(int32_t value) { max_spectators_.store(value); }
  // The room's capacity: the two maxima.
  int32_t TotalCount() const { return MaxUsers() + MaxSpectators(); }

  void AddUser(const rt::Ref<RemoteUser>& user) { users_.AddUser(user); }
  void RemoveUser(const RemoteUser& user) { users_.RemoveUser(user); }
  bool ContainsUser(const RemoteUser& user) const { return users_.ContainsUser(user); }
  rt::Ref<RemoteUser> GetUserById(int32_t id) const { return users_.GetUserById(id); }
  std::vector<rt::Ref<RemoteUser>> GetUsers() const { return users_.GetUsers(); }

  std::vector<RoomVar> GetVariables() const;
  std::optional<RoomVar> GetVariable(const std::string& name) const;
  // A null-typed variable removes the entry of its name; any other replaces or adds it.
  void SetVariable(const RoomVar& variable);
  void SetVariables(const std::vector<RoomVar>& variables);

  RoomRegistry* Registry() const { return registry_.load(); }
  // Attaches once; a second registry is a ClientFault and the first stays.
  void SetRegistry(RoomRegistry* registry);

  // Takes the other room's variables and users in place of this room's. Each user this room
  // listed is released once from the global registry, if given: the room no longer references
  // it.
  void Merge(const RemoteRoom& other, GlobalUserRegistry* global_users);

  std::string ToText() const;

 private:
  const int32_t id_;
  mutable std::mutex name_mutex_;
  std::string name_;
  const std::string group_id_;
  std::atomic<bool> joined_{false};
  std::atomic<bool> game_{false};
  std::atomic<bool> extra_flag_{false};
  std::atomic<bool> password_protected_{false};
  std::atomic<bool> managed_{true};
  mutable std::mutex variables_mutex_;
  std::unordered_map<std::string, RoomVar> variables_;
  UserRegistry users_{this};
  std::atomic<int32_t> user_count_{0};
  std::atomic<int32_t> spectator_count_{0};
  std::atomic<int32_t> max_users_{0};
  std::atomic<int32_t> max_spectators_{0};
  std::atomic<RoomRegistry*> registry_{nullptr};
};

// An item placed in an area room.
class AreaItem : public rt::Object {
 public:
  explicit AreaItem(int32_t id) : id_(id) {}
  // Elements: id, then the item's variable arrays; a position is read only by the proximity
  // update.
  static rt::Ref<AreaItem> FromArray(const wire::TypedArray& array);

  int32_t Id() const { return id_; }
  // A null-typed variable removes the entry of its name; any other replaces or adds it.
  void SetVariable(const AreaItemVar& variable);
  std::optional<AreaItemVar> GetVariable(const std::string& name) const;
  void SetPosition(wire::Vector3Value position);
  std::optional<wire::Vector3Value> Position() const;

 private:
  const int32_t id_;
  mutable std::mutex mutex_;
  std::optional<wire::Vector3Value> position_;
  std::unordered_map<std::string, AreaItemVar> variables_;
};

class AreaRoom : public RemoteRoom {
 public:
  using RemoteRoom::RemoteRoom;

  rt::Ref<AreaItem> GetItem(int32_t id) const;
  // Replaces an item of the same id.
  void AddItem(const rt::Ref<AreaItem>& item);
  void RemoveItem(int32_t id);

  std::optional<wire::Vector3Value> DefaultAreaSize() const;
  void SetDefaultAreaSize(wire::Vector3Value value);
  std::optional<wire::Vector3Value> LowerAreaBound() const;
  void SetLowerAreaBound(wire::Vector3Value value);
  std::optional<wire::Vector3Value> UpperAreaBound() const;
  void SetUpperAreaBound(wire::Vector3Value value);

 private:
  mutable std::mutex area_mutex_;
  std::optional<wire::Vector3Value> default_area_size_;
  std::optional<wire::Vector3Value> lower_area_bound_;
  std::optional<wire::Vector3Value> upper_area_bound_;
  mutable std::mutex items_mutex_;
  std::unordered_map<int32_t, rt::Ref<AreaItem>> items_;
};

}  // namespace client
