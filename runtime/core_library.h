// The core library's registration entry: the collections, text, number and console members that
// a module compiled against mscorlib uses. RegisterCoreLibrary is declared in type_registry.h
// (the registry calls it on first use); this header names the pieces it is made of.
#pragma once

#include "runtime/type_registry.h"

namespace rt {

// The generic collections (corelib_collection_bindings.cc).
void RegisterCollections(TypeRegistry& registry);

}  // namespace rt
