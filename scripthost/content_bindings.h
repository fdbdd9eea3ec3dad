// The content side of the module's surface: scene flow, the asset-bundle manager with its
// operations and loaded bundles, the content updater with its events and content document, and
// the file-list sync, registered under their own names in the assembly "ScriptHost".
//
//   host::RegisterContentBindings(rt::TypeRegistry::Instance());   after engine and framework
#pragma once

#include "runtime/type_registry.h"

namespace host {

void RegisterContentBindings(rt::TypeRegistry& registry);

}  // namespace host
