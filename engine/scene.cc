// Scenes and the scene manager's static face over the player.
#include "engine/scene.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player.h"

namespace engine {

// Gives scenes their basic state and turns scene manager calls into reads and changes of the
// current player's lists. Loads and unloads are not carried out here: they are checked where
// needed and handed to the player as a request. An asynchronous call puts the operation it returns
// into that request, which ties the two together.
Scene::Scene(std::string name, int build_index)
    : name_(std::move(name)), build_index_(build_index) {}
Scene::~Scene() = default;

std::vector<Handle<GameObject>> Scene::GetRootGameObjects() const {
  return {roots_.begin(), roots_.end()};
}

void SceneManager::RegisterBuilder(const std::string& name, SceneBuilder builder) {
  if (!builder) throw std::invalid_argument("RegisterBuilder: the builder is none");
  Player& player = Player::Require();
  // The size is read before the insertion, so the first name gets 0 and the next 1. For a known
  // name try_emplace changes nothing, while the line below still replaces its builder.
  player.build_indexes_.try_emplace(name, static_cast<int>(player.build_indexes_.size()));
  player.builders_[name] = std::move(builder);
}

bool SceneManager::HasBuilder(const std::string& name) {
  return Player::Require().builders_.contains(name);
}

void SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  // The leading true asks for a load; the null operation means that nobody waits for it.
  Player::Require().RequestSceneOp({true, name, mode, nullptr});
}

rt::Ref<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  Player& player = Player::Require();
  // Checked before an operation exists, so the caller gets none instead of one for a load that
  // cannot happen.
  if (!player.builders_.contains(name)) {
    Debug::LogError("scene '" + name + "' cannot be loaded: no builder is registered for it");
    return nullptr;
  }
  auto operation = rt::MakeRef<AsyncOperation>();
  player.RequestSceneOp({true, name, mode, operation});
  return operation;
}

rt::Ref<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
  Player& player = Player::Require();
  auto scene = GetSceneByName(name);
  if (!scene) {
    Debug::LogError("scene '" + name + "' cannot be unloaded: it is not loaded");
    return nullptr;
  }
  // The last loaded scene must stay, so a single load is the way to replace it.
  if (player.scenes_.size() == 1) {
    Debug::LogError("scene '" + name + "' cannot be unloaded: it is the only loaded scene");
    return nullptr;
  }
  auto operation = rt::MakeRef<AsyncOperation>();
  player.RequestSceneOp({false, name, LoadSceneMode::kAdditive, operation});
  return operation;
}

int SceneManager::AddSceneLoadedHandler(SceneLoadedHandler handler) {
  if (!handler) throw std::invalid_argument("AddSceneLoadedHandler: the handler is none");
  Player& player = Player::Require();
  // Counting up, rather than using the list's size, keeps a removed handler's token from being
  // handed out again.
  int token = ++player.last_scene_handler_;
  player.scene_loaded_handlers_.push_back({token, std::move(handler)});
  return token;
}

bool SceneManager::RemoveSceneLoadedHandler(int token) {
  auto& handlers = Player::Require().scene_loaded_handlers_;
  return std::erase_if(handlers, [token](auto& h) { return h.first == token; }) > 0;
}

rt::Ref<Scene> SceneManager::GetActiveScene() { return Player::Require().active_scene_; }

bool SceneManager::SetActiveScene(const rt::Ref<Scene>& scene) {
  if (!scene || !scene->IsLoaded()) return false;
  Player& player = Player::Require();
  // The scene holding the objects kept across loads cannot become active, even though it may
  // report itself loaded.
  if (scene == player.kept_scene_) return false;
  player.active_scene_ = scene;
  return true;
}

int SceneManager::SceneCount() { return static_cast<int>(Player::Require().scenes_.size()); }

rt::Ref<Scene> SceneManager::GetSceneAt(int index) {
  auto& scenes = Player::Require().scenes_;
  // The negative test must come before the cast to size_t, which would turn -1 into a huge index.
  if (index < 0 || index >= static_cast<int>(scenes.size())) {
    throw std::out_of_range("SceneManager::GetSceneAt");
  }
  return scenes[static_cast<size_t>(index)];
}

rt::Ref<Scene> SceneManager::GetSceneByName(const std::string& name) {
  // When several loaded scenes share a name, the first in list order wins.
  for (auto& scene : Player::Require().scenes_) {
    if (scene->Name() == name) return scene;
  }
  return nullptr;
}

}  // namespace engine
