// The client's table of known rooms, by id and by name, and the room groups it subscribes to.
// Each table and the group list has its own lock, held only for one operation on it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "netclient/remote_room.h"
#include "netclient/user_registry.h"
#include "netwire/client_log.h"

namespace client {

class GameServerClient;

class RoomRegistry {
 public:
  // The global registry (or none) takes the releases of users that a merge drops; the client,
  // when given, is the one whose session the registry belongs to.
  RoomRegistry(const wire::ClientLog* log, GlobalUserRegistry* global_users,
               GameServerClient* client = nullptr)
      : log_(log), global_users_(global_users), client_(client) {}
  RoomRegistry(const RoomRegistry&) = delete;
  RoomRegistry& operator=(const RoomRegistry&) = delete;

  // Stores the room under its id and name. Without group subscription the room becomes
  // unmanaged; with it, an unsubscribed group is subscribed.
  void AddRoom(const rt::Ref<RemoteRoom>& room, bool add_group = true);
  // A room of a known id is merged into the known one, which is returned; otherwise added.
  rt::Ref<RemoteRoom> ReplaceRoom(const rt::Ref<RemoteRoom>& room, bool add_group = true);

  void AddGroup(std::string group_id);
  // Unsubscribes the group and forgets its rooms, except joined ones, which become unmanaged.
  void RemoveGroup(std::string_view group_id);
  bool ContainsGroup(std::string_view group_id) const;

  void ChangeRoomName(RemoteRoom& room, std::string new_name);
  void ChangePasswordState(RemoteRoom& room, bool password_protected) {
    room.SetPasswordProtected(password_protected);
  }
  void ChangeCapacity(RemoteRoom& room, int32_t max_users, int32_t max_spectators) {
    room.SetMaxUsers(max_users);
    room.SetMaxSpectators(max_spectators);
  }

  rt::Ref<RemoteRoom> GetRoomById(int32_t id) const;
  rt::Ref<RemoteRoom> GetRoomByName(const std::string& name) const;
  std::vector<rt::Ref<RemoteRoom>> GetRoomsInGroup(std::string_view group_id) const;
  std::vector<rt::Ref<RemoteRoom>> GetJoinedRooms() const;
  std::vector<rt::Ref<RemoteRoom>> GetUserRooms(const RemoteUser& user) const;

  void RemoveRoom(const RemoteRoom& room) { RemoveRoom(room.Id(), room.Name()); }
  // Removes the room of that id, and the name entry only while it still maps to that room.
  void RemoveRoom(int32_t id, const std::string& name);
  void RemoveUserFromAllRooms(const RemoteUser& user);

  const wire::ClientLog* Log() const { return log_; }
  // The owning client; none for a registry made without one.
  GameServerClient* Client() const { return client_; }

 private:
  std::vector<rt::Ref<RemoteRoom>> AllRooms() const;

  const wire::ClientLog* const log_;
  GlobalUserRegistry* const global_users_;
  GameServerClient* const client_;
  mutable std::mutex groups_mutex_;
  std::vector<std::string> groups_;
  mutable std::mutex by_id_mutex_;
  std::unordered_map<int32_t, rt::Ref<RemoteRoom>> by_id_;
  mutable std::mutex by_name_mutex_;
  std::unordered_map<std::string, rt::Ref<RemoteRoom>> by_name_;
};

}  // namespace client
