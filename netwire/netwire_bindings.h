// Registers the wire layer's types the loaded module builds and reads: TypedObject, TypedArray
// (and their JSON variants) and the ISerializableClass marker interface.
#pragma once

#include "runtime/type_registry.h"

namespace wire {

// Call once, before the module runs; registering twice is an InvalidOperation fault.
void RegisterNetwireTypes(rt::TypeRegistry& registry);

}  // namespace wire
