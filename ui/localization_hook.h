// The localisation hook: the game's translations ship as a language source on a prefab inside a
// downloadable asset bundle. The hook loads that prefab through the bundle manager and registers
// its language source with the localisation kit as a global source, unless it is registered
// already. The kit's global-source start-up runs it once per name of its global-source list,
// always with the same bundle and asset names.
//
//   ui::InstallLanguageSourceHook();    // the kit's global-source loader becomes the hook
//   host->StartCoroutine(engine::LocalizationManager::RegisterGlobalSources());
#pragma once

#include <string>

#include "engine/coroutine.h"
#include "engine/localization.h"

namespace ui {

// The first bundle of the content update's list, and the kit's own global-source name.
inline constexpr const char* kLanguageBundle = "localization";
inline constexpr const char* kLanguageAsset = engine::LocalizationManager::kDefaultGlobalSource;

// A bundle or asset that does not load, a prefab without a language source, or a source already
// registered end the routine quietly.
engine::Routine LoadBundleLanguageSource(std::string bundle, std::string asset);

void InstallLanguageSourceHook();

}  // namespace ui
