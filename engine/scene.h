// Scenes: a scene is a named set of root game objects, built by a builder registered under its
// name (or by an asset bundle's scene entry, which registers a builder the same way).
//
//   SceneManager::RegisterBuilder("Main", [](Scene& s) { GameObject::Create("Root"); ... });
//   SceneManager::LoadScene("Main")                  single: unloads every loaded scene, keeping
//                                                    objects marked DontDestroyOnLoad
//   SceneManager::LoadScene("Hud", LoadSceneMode::kAdditive)
//   auto op = SceneManager::LoadSceneAsync("Main");  done at the end of the frame it was asked in
//   SceneManager::UnloadSceneAsync("Hud")            destroys that scene's objects
//   SceneManager::GetActiveScene(), SetActiveScene(s)   new game objects go to the active scene
//   int token = SceneManager::AddSceneLoadedHandler([](Scene& s, LoadSceneMode m) { ... });
//   SceneManager::RemoveSceneLoadedHandler(token)
//
// A scene's build index is the place of its builder in registration order (from 0); registering
// a name again keeps its index. The scene-loaded handlers run after the new scene's objects woke
// (Awake, OnEnable) and before their Start, in the order they were added.
//
// A load asked for during a frame happens at that frame's end; outside a frame it happens at
// once. While a builder runs, new objects go to the scene being built, and their Awake and
// OnEnable run after the builder returns, in tree order. Unknown scene names are logged as errors
// and load nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/coroutine.h"
#include "engine/object.h"

namespace engine {

class GameObject;

enum class LoadSceneMode { kSingle, kAdditive };

class Scene : public rt::Object {
 public:
  explicit Scene(std::string name, int build_index = -1);
  ~Scene() override;
  const std::string& Name() const { return name_; }
  bool IsLoaded() const { return loaded_; }
  int RootCount() const { return static_cast<int>(roots_.size()); }
  int BuildIndex() const { return build_index_; }
  std::vector<Handle<GameObject>> GetRootGameObjects() const;

 private:
  friend class Player;
  friend class GameObject;
  friend class Transform;
  std::string name_;
  int build_index_;
  bool loaded_ = true;
  std::vector<rt::Ref<GameObject>> roots_;
};

using SceneBuilder = std::function<void(Scene&)>;
using SceneLoadedHandler = std::function<void(Scene&, LoadSceneMode)>;

class SceneManager {
 public:
  static void RegisterBuilder(const std::string& name, SceneBuilder builder);
  static bool HasBuilder(const std::string& name);
  static void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::kSingle);
  // None when the scene is unknown.
  static rt::Ref<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                LoadSceneMode mode = LoadSceneMode::kSingle);
  // None when no loaded scene has the name.
  static rt::Ref<AsyncOperation> UnloadSceneAsync(const std::string& name);
  static rt::Ref<Scene> GetActiveScene();
  // False when the scene is not loaded.
  static bool SetActiveScene(const rt::Ref<Scene>& scene);
  // Loaded scenes, not counting the one of the objects kept across loads.
  static int SceneCount();
  static rt::Ref<Scene> GetSceneAt(int index);
  static rt::Ref<Scene> GetSceneByName(const std::string& name);
  // Returns the token that removes the handler; a handler removed while others run is not called.
  static int AddSceneLoadedHandler(SceneLoadedHandler handler);
  // False when the token is unknown (already removed).
  static bool RemoveSceneLoadedHandler(int token);
};

}  // namespace engine
