// Rooms: the array builder, variables, merging and the text form.
#include "netclient/remote_room.h"

#include "netclient/model_checks.h"
#include "netclient/model_texts.h"
#include "netwire/faults.h"

namespace client {
namespace {

// Only an array of exactly this size describes an area room.
constexpr int32_t kAreaRoomArraySize = 14;

}  // namespace

// The id and group id never change after construction, so they are read without a lock. The name
// can be replaced later and has its own mutex.
RemoteRoom::RemoteRoom(int32_t id, std::string name, std::string group_id)
    : id_(id), name_(std::move(name)), group_id_(std::move(group_id)) {}

// Elements 0 to 8 are read for each room, 9 and 10 only for a game, and 11 to 13 only for an area
// room. A plain non-game room therefore needs nothing past its variable list at index 8.
rt::Ref<RemoteRoom> RemoteRoom::FromArray(const wire::TypedArray& array) {
  int32_t id = array.GetInt(0);
  std::string name = detail::RequiredText(array, 1);
  std::string group_id = detail::RequiredText(array, 2);
  // Both handles refer to the same object when the array describes an area room: room fills in the
  // common part and area stays null for a plain room, which the last step tests. Only one branch
  // runs, so the two texts are moved from once.
  rt::Ref<AreaRoom> area;
  rt::Ref<RemoteRoom> room;
  if (array.Size() == kAreaRoomArraySize) {
    area = rt::MakeRef<AreaRoom>(id, std::move(name), std::move(group_id));
    room = area;
  } else {
    room = rt::MakeRef<RemoteRoom>(id, std::move(name), std::move(group_id));
  }
  room->SetGame(array.GetBool(3));
  room->SetExtraFlag(array.GetBool(4));
  room->SetPasswordProtected(array.GetBool(5));
  room->SetUserCount(array.GetShort(6));
  room->SetMaxUsers(array.GetShort(7));
  rt::Ref<wire::TypedArray> variables = detail::RequiredArray(array, 8);
  if (variables->Size() > 0) {
    std::vector<RoomVar> list;
    list.reserve(variables->Size());
    for (int32_t i = 0; i < variables->Size(); ++i) {
      list.push_back(RoomVar::FromArray(*detail::RequiredArray(*variables, i)));
    }
    room->SetVariables(list);
  }
  // Relies on the game flag set above. For a room that is no game both spectator figures keep
  // their initial 0, so TotalCount equals the maximum of users.
  if (room->IsGame()) {
    room->SetSpectatorCount(array.GetShort(9));
    room->SetMaxSpectators(array.GetShort(10));
  }
  if (area) {
    area->SetDefaultAreaSize(wire::Vector3Value::FromArray(array.GetElementAt(11)));
    // Element 13 decides for both bounds: when it is null neither is set, and LowerAreaBound and
    // UpperAreaBound stay empty.
    if (!array.IsNull(13)) {
      area->SetLowerAreaBound(wire::Vector3Value::FromArray(array.GetElementAt(12)));
      area->SetUpperAreaBound(wire::Vector3Value::FromArray(array.GetElementAt(13)));
    }
  }
  return room;
}

// Returns a copy made under the lock, since a reference could be read while SetName replaces the
// text.
std::string RemoteRoom::Name() const {
  std::lock_guard lock(name_mutex_);
  return name_;
}

void RemoteRoom::SetName(std::string name) {
  std::lock_guard lock(name_mutex_);
  name_ = std::move(name);
}

// A snapshot in the hash map's unspecified order; later changes to the room do not reach it.
std::vector<RoomVar> RemoteRoom::GetVariables() const {
  std::lock_guard lock(variables_mutex_);
  std::vector<RoomVar> result;
  result.reserve(variables_.size());
  for (const auto& [name, variable] : variables_) result.push_back(variable);
  return result;
}

std::optional<RoomVar> RemoteRoom::GetVariable(const std::string& name) const {
  std::lock_guard lock(variables_mutex_);
  auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

// Keeps the map free of null-typed variables, so GetVariable answers nullopt alike for a name
// never set and one removed.
void RemoteRoom::SetVariable(const RoomVar& variable) {
  std::lock_guard lock(variables_mutex_);
  if (variable.IsNull()) {
    variables_.erase(variable.Name());
  } else {
    variables_.insert_or_assign(variable.Name(), variable);
  }
}

// Each call locks for itself, so the mutex must not be held here, and a reader may see only part
// of the list applied. Names absent from the list keep their values. Entries apply in order: x=1
// followed by a null x leaves no x.
void RemoteRoom::SetVariables(const std::vector<RoomVar>& variables) {
  for (const RoomVar& variable : variables) SetVariable(variable);
}

void RemoteRoom::SetRegistry(RoomRegistry* registry) {
  RoomRegistry* expected = nullptr;
  // The exchange succeeds only while the pointer is still null, so of two threads attaching at
  // once one wins and the other gets the fault. Attaching the same registry twice faults as well.
  if (!registry_.compare_exchange_strong(expected, registry)) {
    throw wire::ClientFault("The room already belongs to a registry: {}", ToText());
  }
}

// Only variables and users are taken over; name, flags, counters and registry stay as they were.
void RemoteRoom::Merge(const RemoteRoom& other, GlobalUserRegistry* global_users) {
  // Copied before this room's lock is taken, so the two rooms' variable locks are never held
  // together and opposite merges cannot deadlock on them.
  std::vector<RoomVar> variables = other.GetVariables();
  {
    std::lock_guard lock(variables_mutex_);
    // Unlike SetVariables, this drops names the other room lacks. Clearing and refilling under one
    // lock hides the empty state from readers.
    variables_.clear();
    for (RoomVar& variable : variables) {
      // The key is copied out first so that it does not depend on a variable already moved from.
      std::string name = variable.Name();
      variables_.insert_or_assign(std::move(name), std::move(variable));
    }
  }
  // The old users must be listed before Clear, or there would be nothing left to release.
  std::vector<rt::Ref<RemoteUser>> dropped = users_.GetUsers();
  users_.Clear();
  if (global_users) {
    for (const rt::Ref<RemoteUser>& user : dropped) global_users->ReleaseUser(*user, false);
  }
  for (const rt::Ref<RemoteUser>& user : other.GetUsers()) users_.AddUser(user);
}

std::string RemoteRoom::ToText() const {
  return std::string(texts::kRoomOpen) + Name() + std::string(texts::kNameToId) +
         std::to_string(id_) + std::string(texts::kRoomGroup) + group_id_ +
         std::string(texts::kClose);
}

std::optional<wire::Vector3Value> AreaRoom::DefaultAreaSize() const {
  std::lock_guard lock(area_mutex_);
  return default_area_size_;
}

// The size and both bounds share one mutex but are locked one call at a time, so reading a lower
// and then an upper bound may mix old and new values.
void AreaRoom::SetDefaultAreaSize(wire::Vector3Value value) {
  std::lock_guard lock(area_mutex_);
  default_area_size_ = value;
}

std::optional<wire::Vector3Value> AreaRoom::LowerAreaBound() const {
  std::lock_guard lock(area_mutex_);
  return lower_area_bound_;
}

void AreaRoom::SetLowerAreaBound(wire::Vector3Value value) {
  std::lock_guard lock(area_mutex_);
  lower_area_bound_ = value;
}

std::optional<wire::Vector3Value> AreaRoom::UpperAreaBound() const {
  std::lock_guard lock(area_mutex_);
  return upper_area_bound_;
}

void AreaRoom::SetUpperAreaBound(wire::Vector3Value value) {
  std::lock_guard lock(area_mutex_);
  upper_area_bound_ = value;
}

rt::Ref<AreaItem> AreaItem::FromArray(const wire::TypedArray& array) {
  auto item = rt::MakeRef<AreaItem>(array.GetInt(0));
  rt::Ref<wire::TypedArray> variables = detail::RequiredArray(array, 1);
  for (int32_t i = 0; i < variables->Size(); ++i) {
    item->SetVariable(AreaItemVar::FromArray(*detail::RequiredArray(*variables, i)));
  }
  return item;
}

void AreaItem::SetVariable(const AreaItemVar& variable) {
  std::lock_guard lock(mutex_);
  if (variable.IsNull()) {
    variables_.erase(variable.Name());
  } else {
    variables_.insert_or_assign(variable.Name(), variable);
  }
}

std::optional<AreaItemVar> AreaItem::GetVariable(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

void AreaItem::SetPosition(wire::Vector3Value position) {
  std::lock_guard lock(mutex_);
  position_ = position;
}

std::optional<wire::Vector3Value> AreaItem::Position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

// Gives null for an unknown id. The items have a mutex apart from the area values.
rt::Ref<AreaItem> AreaRoom::GetItem(int32_t id) const {
  std::lock_guard lock(items_mutex_);
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

void AreaRoom::AddItem(const rt::Ref<AreaItem>& item) {
  std::lock_guard lock(items_mutex_);
  items_.insert_or_assign(item->Id(), item);
}

// An unknown id is ignored.
void AreaRoom::RemoveItem(int32_t id) {
  std::lock_guard lock(items_mutex_);
  items_.erase(id);
}

}  // namespace client
