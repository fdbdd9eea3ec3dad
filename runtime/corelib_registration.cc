// The core library's registration: each core-library file adds its types from here.
#include "runtime/core_library.h"
#include "runtime/nullable.h"

namespace rt {

void RegisterCoreLibrary(TypeRegistry& registry) {
  RegisterPrimitiveMembers(registry);
  RegisterStringMembers(registry);
  RegisterTextBuilding(registry);
  RegisterCollections(registry);
  RegisterNullable(registry);
  RegisterRandom(registry);
  RegisterTuple(registry);
  RegisterTime(registry);
  RegisterGuid(registry);
  RegisterBitConverter(registry);
  RegisterLinq(registry);
  RegisterSortedCollections(registry);
}

}  // namespace rt
