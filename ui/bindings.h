// The UI components' surface for the loaded module: the panel base and its members with their
// generic lookups, the generic forms over the game's panel class, the event forwarders, the list
// adapters, the keyed registries, the panel variants and the localisation hook's names.
//
//   ui::AddNativeSurface();   before the script host loads a module (adds RegisterBindings to
//                             the host's surface; the reference-assembly generator does the same)
#pragma once

#include "runtime/type_registry.h"

namespace ui {

// Needs the engine's and the script host's registrations (they come first in the host's surface).
void RegisterBindings(rt::TypeRegistry& registry);

// The card and domino views, their sets and reveal effects (ui/card_bindings.cc).
void RegisterCardBindings(rt::TypeRegistry& registry);
// The amount stacks, the counting label and its small helpers (ui/chip_bindings.cc).
void RegisterChipBindings(rt::TypeRegistry& registry);
// The media panels (ui/media_bindings.cc).
void RegisterMediaBindings(rt::TypeRegistry& registry);

void AddNativeSurface();

}  // namespace ui
