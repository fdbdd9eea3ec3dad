// Scene flow routines over the scene manager and the bundle manager's level loads.
#include "scripthost/scene_flow.h"

#include <string>
#include <vector>

#include "engine/log.h"

namespace host {

namespace {

bool IsLoaded(const std::string& name) {
  auto scene = engine::SceneManager::GetSceneByName(name);
  return scene && scene->IsLoaded();
}

// The load starts when the routine first runs, not when it is made.
engine::Routine LoadAndWait(std::string name, engine::LoadSceneMode mode) {
  rt::Ref<engine::AsyncOperation> operation = engine::SceneManager::LoadSceneAsync(name, mode);
  if (operation) co_yield operation;
}

engine::Routine UnloadAfterAFrame(std::string name) {
  co_yield nullptr;
  engine::SceneManager::UnloadSceneAsync(name);
}

}  // namespace

void SceneFlow::LoadScene(const std::string& name) { Instance()->LoadSceneFromBundle(name); }

rt::Ref<engine::Coroutine> SceneFlow::LoadSceneFromBundle(const std::string& name) {
  if (IsLoaded(name)) {
    engine::Debug::Log(name + " is already loaded");
    return nullptr;
  }
  return StartCoroutine(BundleLoad(rt::Ref<SceneFlow>(this), name, false));
}

engine::Routine SceneFlow::BundleLoad(rt::Ref<SceneFlow> self, std::string name, bool additive) {
  if (!self->loading_) {
    self->loading_ = BundleManager::LoadLevelAsync(kBundlePrefix + name, name, additive);
  }
  co_yield rt::Ref<engine::Enumerator>(self->loading_);
  self->loading_ = nullptr;
}

rt::Ref<engine::AsyncOperation> SceneFlow::LoadSceneAsync(const std::string& name) {
  return engine::SceneManager::LoadSceneAsync(name, engine::LoadSceneMode::kSingle);
}

rt::Ref<fw::ServiceRoutine> SceneFlow::LoadSceneRoutine(const std::string& name,
                                                        engine::LoadSceneMode mode) {
  return fw::ServiceRoutine::From(LoadAndWait(name, mode));
}

rt::Ref<engine::Coroutine> SceneFlow::UnloadScene(const std::string& name) {
  if (!IsLoaded(name)) {
    engine::Debug::Log(name + " is not loaded");
    return nullptr;
  }
  auto active = engine::SceneManager::GetActiveScene();
  if (active && active->Name() == name) {
    engine::Debug::Log("The active scene is not unloaded");
    return nullptr;
  }
  return StartCoroutine(UnloadAfterAFrame(name));
}

void SceneFlow::ActivateScene(const std::string& name) {
  auto scene = engine::SceneManager::GetSceneByName(name);
  if (!scene || !engine::SceneManager::SetActiveScene(scene)) {
    engine::Debug::Log(name + " is not a valid scene");
    return;
  }
  UnloadOtherScenes();
}

void SceneFlow::UnloadOtherScenes() {
  // The names are taken first: an unload that takes effect at once would shift the indices
  // under a walk over the live list and leave every second scene loaded.
  auto active = engine::SceneManager::GetActiveScene();
  std::vector<std::string> others;
  for (int i = 0; i < engine::SceneManager::SceneCount(); ++i) {
    auto scene = engine::SceneManager::GetSceneAt(i);
    if (scene && scene != active) others.push_back(scene->Name());
  }
  for (const auto& name : others) engine::SceneManager::UnloadSceneAsync(name);
}

}  // namespace host
