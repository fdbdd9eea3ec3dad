// Loading the bundled language source and registering it once.
#include "ui/localization_hook.h"

#include "engine/game_object.h"
#include "scripthost/bundle_manager.h"

namespace ui {

engine::Routine LoadBundleLanguageSource(std::string bundle, std::string asset) {
  rt::Ref<host::BundleLoadOperation> operation;
  try {
    operation = host::BundleManager::LoadAssetAsync(bundle, asset, "GameObject");
  } catch (const engine::MissingReferenceError&) {
    // No manifest yet: nothing can load, and the kit goes on with the sources it has.
  }
  if (!operation) co_return;
  while (!operation->IsDone()) co_yield nullptr;
  auto prefab = operation->GetAsset<engine::GameObject>();
  if (!engine::IsAlive(prefab.get())) co_return;
  auto source = prefab->GetComponent<engine::LanguageSource>();
  if (!source || engine::LocalizationManager::HasSource(source)) co_return;
  source->is_global = true;
  engine::LocalizationManager::AddSource(source);
}

void InstallLanguageSourceHook() {
  engine::LocalizationManager::SetGlobalSourceLoader([](const std::string&) -> rt::Ref<rt::Object> {
    return LoadBundleLanguageSource(kLanguageBundle, kLanguageAsset).ToEnumerator();
  });
}

}  // namespace ui
