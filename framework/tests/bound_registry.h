// The type registry with the engine's and the framework's surfaces registered, once per test
// program (a second registration of a type is refused).
#pragma once

#include "engine/bindings.h"
#include "framework/bindings.h"
#include "runtime/type_registry.h"

namespace fw::testing {

inline rt::TypeRegistry& BoundRegistry() {
  static bool bound = [] {
    engine::RegisterBindings(rt::TypeRegistry::Instance());
    RegisterBindings(rt::TypeRegistry::Instance());
    return true;
  }();
  (void)bound;
  return rt::TypeRegistry::Instance();
}

}  // namespace fw::testing
