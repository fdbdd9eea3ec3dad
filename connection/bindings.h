// The connection manager's surface for the loaded module: ServerConnectionManager with every
// operation, property and event, its ConnectRoutine (an IEnumerator to run as a coroutine), the
// ServerTransportMode enum and the eighteen server event
// delegate types ServerEvent01Handler .. ServerEvent18Handler, registered under their own names
// (no namespace) in the assembly "Connection". A module handler subscribed to an event runs on
// the main thread when the event is raised; an equal delegate unsubscribes it.
//
//   conn::RegisterBindings(rt::TypeRegistry::Instance());   after the engine's and the wire
//                                                          layer's registrations
//
// ExtensionMessage is the record the module sends binary extension requests in,
// LegacyExtensionMessage the legacy one (its Params a Dictionary<string, object>, or a List for
// the delimited form). Arguments the module may
// leave out are objects: SetServer's and BeginConnect's port and ExtensionMessage's RoomId are
// none or an integer, Login's and BeginConnect's zone none or a text.
#pragma once

#include "runtime/type_registry.h"

namespace conn {

void RegisterBindings(rt::TypeRegistry& registry);

}  // namespace conn
