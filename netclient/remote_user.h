// A user the server has told the client about: shared, as the same object, by the global user
// registry and every room that lists it.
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
#include "netwire/vector3_value.h"
#include "runtime/object.h"

namespace client {

class RemoteRoom;
class UserRegistry;

class RemoteUser : public rt::Object {
 public:
  RemoteUser(int32_t id, std::string name, bool is_me = false);

  // Elements: id, name, privilege (Short), player id in the room (Short, read only with a room),
  // variables. Does not attach a registry.
  static rt::Ref<RemoteUser> FromArray(const wire::TypedArray& array,
                                       const RemoteRoom* room = nullptr);

  int32_t Id() const { return id_; }
  const std::string& Name() const { return name_; }
  bool IsItMe() const { return is_me_; }

  void SetPlayerId(int32_t player_id, const RemoteRoom& room);
  std::optional<int32_t> PlayerIdIn(int32_t room_id) const;
  int32_t Privilege() const { return privilege_.load(); }
  void SetPrivilege(int32_t privilege) { privilege_.store(privilege); }

  UserRegistry* GetUserRegistry() const { return registry_.load(); }
  // Attaches once; a second registry is a ClientFault and the first stays.
  void SetUserRegistry(UserRegistry* registry);
  bool IsInRoom(const RemoteRoom& room) const;

  // A null-typed variable removes the entry of its name; any other replaces or adds it.
  void SetVariable(const UserVar& variable);
  std::optional<UserVar> GetVariable(const std::string& name) const;
  std::vector<UserVar> GetVariables() const;

  void SetPosition(wire::Vector3Value position);
  std::optional<wire::Vector3Value> Position() const;

  std::string ToText() const;

 private:
  const int32_t id_;
  const std::string name_;
  const bool is_me_;
  std::atomic<int32_t> privilege_{0};
  std::atomic<UserRegistry*> registry_{nullptr};

  mutable std::mutex variables_mutex_;
  std::unordered_map<std::string, UserVar> variables_;
  mutable std::mutex player_ids_mutex_;
  std::unordered_map<int32_t, int32_t> player_ids_;
  mutable std::mutex position_mutex_;
  std::optional<wire::Vector3Value> position_;
};

}  // namespace client
