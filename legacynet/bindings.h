// Registration of what the game module reads and builds of the legacy protocol: data objects
// (extension parameters and XML extension responses) and JSON values (JSON extension
// responses).
#pragma once

#include "runtime/type_registry.h"

namespace legacy {

void RegisterBindings(rt::TypeRegistry& registry);

}  // namespace legacy
