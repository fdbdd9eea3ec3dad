// The room table and group subscriptions.
#include "netclient/room_registry.h"

#include <algorithm>

#include "netwire/faults.h"

namespace client {

// Keeps the known rooms in two maps, by id and by name, beside a list of subscribed groups. The id
// map is the leading one: every listing starts from a copy of it in AllRooms and is filtered after
// the lock is released, so callers may change the registry while walking a result, which may by
// then be out of date. No method holds two of the locks at once, so the two maps can differ for a
// moment during an update.
void RoomRegistry::AddRoom(const rt::Ref<RemoteRoom>& room, bool add_group) {
  if (!room) throw wire::ClientFault("No room given");
  {
    std::lock_guard lock(by_id_mutex_);
    by_id_.insert_or_assign(room->Id(), room);
  }
  {
    std::lock_guard lock(by_name_mutex_);
    by_name_.insert_or_assign(room->Name(), room);
  }
  // An unmanaged room leaves the group list untouched. Otherwise the check keeps a group that is
  // already listed from being added again.
  if (!add_group) {
    room->SetManaged(false);
  } else if (!ContainsGroup(room->GroupId())) {
    AddGroup(room->GroupId());
  }
}

rt::Ref<RemoteRoom> RoomRegistry::ReplaceRoom(const rt::Ref<RemoteRoom>& room, bool add_group) {
  if (!room) throw wire::ClientFault("No room given");
  // The known object stays in place, so references held elsewhere see the merged state. The
  // add_group choice matters only for a room that is new.
  rt::Ref<RemoteRoom> known = GetRoomById(room->Id());
  if (known) {
    known->Merge(*room, global_users_);
    return known;
  }
  AddRoom(room, add_group);
  return room;
}

void RoomRegistry::AddGroup(std::string group_id) {
  // Appends without looking for an equal entry; AddRoom asks ContainsGroup first.
  std::lock_guard lock(groups_mutex_);
  groups_.push_back(std::move(group_id));
}

void RoomRegistry::RemoveGroup(std::string_view group_id) {
  {
    std::lock_guard lock(groups_mutex_);
    auto it = std::find(groups_.begin(), groups_.end(), group_id);
    if (it != groups_.end()) groups_.erase(it);
  }
  // The loop walks a copy, so RemoveRoom can erase from the maps without disturbing it.
  for (const rt::Ref<RemoteRoom>& room : GetRoomsInGroup(group_id)) {
    if (room->IsJoined()) {
      room->SetManaged(false);
    } else {
      RemoveRoom(*room);
    }
  }
}

bool RoomRegistry::ContainsGroup(std::string_view group_id) const {
  std::lock_guard lock(groups_mutex_);
  return std::find(groups_.begin(), groups_.end(), group_id) != groups_.end();
}

void RoomRegistry::ChangeRoomName(RemoteRoom& room, std::string new_name) {
  // The old name is copied first, because SetName changes the value the map entry is found by.
  std::string old_name = room.Name();
  room.SetName(new_name);
  std::lock_guard lock(by_name_mutex_);
  auto it = by_name_.find(old_name);
  // The entry may be absent or belong to another room of the same name; then only the room's own
  // name changes.
  if (it == by_name_.end() || it->second.get() != &room) return;
  // Erasing the entry drops the map's reference, so this one is taken beforehand to carry the room
  // to its new key.
  rt::Ref<RemoteRoom> held = it->second;
  by_name_.erase(it);
  by_name_.insert_or_assign(std::move(new_name), std::move(held));
}

rt::Ref<RemoteRoom> RoomRegistry::GetRoomById(int32_t id) const {
  std::lock_guard lock(by_id_mutex_);
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

rt::Ref<RemoteRoom> RoomRegistry::GetRoomByName(const std::string& name) const {
  std::lock_guard lock(by_name_mutex_);
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

std::vector<rt::Ref<RemoteRoom>> RoomRegistry::AllRooms() const {
  std::lock_guard lock(by_id_mutex_);
  std::vector<rt::Ref<RemoteRoom>> rooms;
  rooms.reserve(by_id_.size());
  for (const auto& [id, room] : by_id_) rooms.push_back(room);
  return rooms;
}

std::vector<rt::Ref<RemoteRoom>> RoomRegistry::GetRoomsInGroup(std::string_view group_id) const {
  std::vector<rt::Ref<RemoteRoom>> rooms = AllRooms();
  std::erase_if(rooms, [&](const rt::Ref<RemoteRoom>& r) { return r->GroupId() != group_id; });
  return rooms;
}

std::vector<rt::Ref<RemoteRoom>> RoomRegistry::GetJoinedRooms() const {
  std::vector<rt::Ref<RemoteRoom>> rooms = AllRooms();
  std::erase_if(rooms, [](const rt::Ref<RemoteRoom>& r) { return !r->IsJoined(); });
  return rooms;
}

std::vector<rt::Ref<RemoteRoom>> RoomRegistry::GetUserRooms(const RemoteUser& user) const {
  std::vector<rt::Ref<RemoteRoom>> rooms = AllRooms();
  std::erase_if(rooms, [&](const rt::Ref<RemoteRoom>& r) { return !r->ContainsUser(user); });
  return rooms;
}

// An unknown id ends the call before the name map is touched. If rooms 1 and 2 share a name that
// maps to 2, removing 1 leaves the name entry alone.
void RoomRegistry::RemoveRoom(int32_t id, const std::string& name) {
  rt::Ref<RemoteRoom> removed;
  {
    std::lock_guard lock(by_id_mutex_);
    auto it = by_id_.find(id);
    if (it == by_id_.end()) return;
    removed = it->second;
    by_id_.erase(it);
  }
  std::lock_guard lock(by_name_mutex_);
  auto it = by_name_.find(name);
  if (it != by_name_.end() && it->second == removed) by_name_.erase(it);
}

void RoomRegistry::RemoveUserFromAllRooms(const RemoteUser& user) {
  for (const rt::Ref<RemoteRoom>& room : GetUserRooms(user)) room->RemoveUser(user);
}

}  // namespace client
