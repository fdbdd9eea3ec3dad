// What the script host registers before the module's first call: the native surface the module
// compiles against (engine, framework, the typed protocol data, the connection manager and the
// host's own classes, with the delegate types the host names; the reference-assembly generator
// registers the same), and the host's table of 10 native types whose interpreter wrappers are
// made ahead and 55 delegate types that get a ready adapter factory (one type twice; the later
// registration replaces the earlier).
//
//   host::RegisterNativeSurface();        // once per process; later calls do nothing
//   host::AddNativeSurface(&ui::RegisterBindings);   // a library above the host adds its part
//   for (const host::HostBinding& row : host::HostBindings()) { ... }
#pragma once

#include <span>

namespace rt {
class TypeRegistry;
}

namespace host {

struct HostBinding {
  enum Kind { kHostType, kDelegate };
  Kind kind;
  // The managed type's name in the runtime's type registry.
  const char* type_name;
};

// The 65 registrations in their fixed order.
std::span<const HostBinding> HostBindings();

void RegisterNativeSurface();

// Libraries that build on the script host (and so cannot be called from it) add their surface
// here before the first module loads: RegisterNativeSurface runs every added registration once,
// after the host's own; one added after that runs at once. Adding the same function again does
// nothing.
using SurfaceRegistration = void (*)(rt::TypeRegistry& registry);
void AddNativeSurface(SurfaceRegistration registration);

}  // namespace host
