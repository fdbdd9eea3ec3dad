// Scene flow: the single-instance component through which the game loads scenes from their
// asset bundles (bundle "scene_" + scene name), loads built-in scenes, unloads scenes and keeps
// one scene alone. At most one bundle scene load runs at a time; a request made meanwhile waits
// for it and loads nothing of its own. Refusals are log lines, never faults. Main thread only.
#pragma once

#include <string>

#include "engine/coroutine.h"
#include "engine/scene.h"
#include "framework/service_routine.h"
#include "framework/singleton_behaviour.h"
#include "scripthost/bundle_manager.h"

namespace host {

class SceneFlow : public fw::SingletonBehaviour<SceneFlow> {
 public:
  static constexpr const char* kBundlePrefix = "scene_";

  static void LoadScene(const std::string& name);
  rt::Ref<engine::Coroutine> LoadSceneFromBundle(const std::string& name);
  static rt::Ref<engine::AsyncOperation> LoadSceneAsync(const std::string& name);
  static rt::Ref<fw::ServiceRoutine> LoadSceneRoutine(const std::string& name,
                                                      engine::LoadSceneMode mode);
  rt::Ref<engine::Coroutine> UnloadScene(const std::string& name);
  static void ActivateScene(const std::string& name);
  static void UnloadOtherScenes();

  const rt::Ref<BundleLevelOperation>& Loading() const { return loading_; }

 private:
  static engine::Routine BundleLoad(rt::Ref<SceneFlow> self, std::string name, bool additive);

  rt::Ref<BundleLevelOperation> loading_;
};

}  // namespace host
