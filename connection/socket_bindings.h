// Registration of the socket.io and WebSocket connection components for the loaded module.
#pragma once

#include "runtime/type_registry.h"

namespace conn {

void RegisterSocketBindings(rt::TypeRegistry& registry);

}  // namespace conn
