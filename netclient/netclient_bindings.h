// The binary client as the loaded module reaches it, in the assembly "Netclient": the client
// itself with its events and listeners, the room, user and buddy model, area items, invitations
// and variables, every request and the match expressions of searches. The module reads the
// model; the client alone changes it.
//
//   client::RegisterNetclientTypes(rt::TypeRegistry::Instance());   after the wire types
#pragma once

#include <any>

#include "runtime/object.h"
#include "runtime/type_registry.h"

namespace client {

void RegisterNetclientTypes(rt::TypeRegistry& registry);

// An argument of one of the client's events in the form the module reads it (the types must be
// registered); a kind no event carries is a NotSupported fault.
rt::Ref<rt::Object> ManagedEventArgument(const std::any& value);

}  // namespace client
