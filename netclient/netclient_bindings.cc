// Registration of the room and user model under their managed names.
#include "netclient/netclient_bindings.h"

#include "netclient/remote_room.h"
#include "netclient/remote_user.h"
#include "runtime/binding.h"
#include "runtime/exception.h"

namespace client {

namespace {

constexpr const char* kAssembly = "Netclient";

const RemoteRoom& RoomArgument(const rt::Ref<RemoteRoom>& room) {
  if (!room) rt::Throw(rt::ExceptionKind::kArgumentNull, "The room is missing.");
  return *room;
}

const RemoteUser& UserArgument(const rt::Ref<RemoteUser>& user) {
  if (!user) rt::Throw(rt::ExceptionKind::kArgumentNull, "The user is missing.");
  return *user;
}

}  // namespace

void RegisterNetclientTypes(rt::TypeRegistry& registry) {
  using U = RemoteUser;
  rt::ClassBinder<U>(registry, {.full_name = "Netclient.RemoteUser", .assembly = kAssembly})
      .Property("Id", &U::Id)
      .Property("Name", [](U& u) { return u.Name(); })
      .Property("IsItMe", &U::IsItMe)
      .Property("Privilege", &U::Privilege)
      // -1 when the user has no player id in that room.
      .Method("GetPlayerId",
              [](U& u, const rt::Ref<RemoteRoom>& room) {
                return u.PlayerIdIn(RoomArgument(room).Id()).value_or(-1);
              })
      .Method("IsInRoom",
              [](U& u, const rt::Ref<RemoteRoom>& room) { return u.IsInRoom(RoomArgument(room)); })
      .Method("ToText", &U::ToText);

  using R = RemoteRoom;
  rt::ClassBinder<R>(registry, {.full_name = "Netclient.RemoteRoom", .assembly = kAssembly})
      .Property("Id", &R::Id)
      .Property("Name", &R::Name)
      .Property("GroupId", [](R& r) { return r.GroupId(); })
      .Property("IsJoined", &R::IsJoined)
      .Property("IsGame", &R::IsGame)
      .Property("IsPasswordProtected", &R::IsPasswordProtected)
      .Property("IsManaged", &R::IsManaged)
      .Property("UserCount", &R::UserCount)
      .Property("MaxUsers", &R::MaxUsers)
      .Property("SpectatorCount", &R::SpectatorCount)
      .Property("MaxSpectators", &R::MaxSpectators)
      .Method("GetUserById", &R::GetUserById)
      .Method("GetUsers", &R::GetUsers)
      .Method(
          "ContainsUser",
          [](R& r, const rt::Ref<RemoteUser>& user) { return r.ContainsUser(UserArgument(user)); })
      .Method("ToText", &R::ToText);
}

}  // namespace client
