// The binary client's model as the module sees it in the connection manager's events: the
// room and user classes, registered as Netclient.RemoteRoom and Netclient.RemoteUser in the
// assembly "Netclient". The module reads them; the client alone changes them.
//
//   client::RegisterNetclientTypes(rt::TypeRegistry::Instance());   after the wire types
#pragma once

#include "runtime/type_registry.h"

namespace client {

void RegisterNetclientTypes(rt::TypeRegistry& registry);

}  // namespace client
