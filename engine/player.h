// The player: owns the engine world (scenes, objects, routines, resources, preferences, time)
// and runs the frame loop on the main thread. One player exists at a time.
//
//   engine::ManualClock clock;
//   engine::PlayerOptions options;
//   options.clock = &clock;  options.persistent_data_path = dir;
//   engine::Player player(options);
//   clock.Advance(0.1); player.Tick();      // one frame
//   player.Run();                           // real time at the target frame rate until Quit
//
// One Tick: fixed updates (as many fixed steps as scaled time has passed, each followed by the
// routines waiting for a fixed step), pending starts,
// updates, coroutine steps, late updates, end-of-frame waits, then scene loads and unloads and
// the destroys requested during the frame. Shutdown (also run by the destructor) sends
// OnApplicationQuit, destroys every object and saves the preferences.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/application.h"
#include "engine/clock.h"
#include "engine/coroutine.h"
#include "engine/player_prefs.h"
#include "engine/scene.h"

namespace engine {

class Behaviour;
class Component;
class GameObject;
class MonoBehaviour;
class Object;
class Transform;

// An engine-wide kit that advances once a frame, right after the updates (the tween kit). The
// player makes it on first use and drops it at shutdown, before the objects are destroyed.
class FrameService {
 public:
  virtual ~FrameService() = default;
  virtual void FrameUpdate() = 0;
  // Shutdown has begun: release what holds objects or managed callbacks.
  virtual void Clear() {}
};

struct PlayerOptions {
  Clock* clock = nullptr;  // required; must outlive the player
  std::string persistent_data_path;
  RuntimePlatform platform = RuntimePlatform::kIPhonePlayer;
  float fixed_delta_time = 0.02f;
  // The app's read-only data folder; "<persistent data path>/StreamingAssets" when empty.
  std::string streaming_assets_path = {};
};

class Player {
 public:
  // Throws std::invalid_argument without a clock, std::logic_error when a player exists.
  explicit Player(PlayerOptions options);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  static Player* Current();
  // Throws std::logic_error when no player is running.
  static Player& Require();

  void Tick();
  void Run();
  void Shutdown();

  PrefsStore& Prefs() { return prefs_; }
  // Tells players apart over the process's life (a new player may take an old one's address),
  // for state that belongs to one engine world.
  uint64_t Serial() const { return serial_; }
  // The player's one service of type S (a FrameService with a default constructor).
  template <typename S>
  S& Service() {
    for (auto& [type, service] : services_) {
      if (type == std::type_index(typeid(S))) return static_cast<S&>(*service);
    }
    auto& added = services_.emplace_back(std::type_index(typeid(S)), std::make_unique<S>());
    return static_cast<S&>(*added.second);
  }
  const std::string& PersistentDataPath() const { return persistent_data_path_; }

 private:
  friend class Application;
  friend class Behaviour;
  friend class Component;
  friend class GameObject;
  friend class Input;
  friend class MonoBehaviour;
  friend class Object;
  friend class Resources;
  friend class SceneManager;
  friend class Time;
  friend class Transform;

  enum class Phase { kIdle, kFixed, kStart, kUpdate, kCoroutines, kLate, kEndOfFrame, kFrameEnd };
  struct RoutineRecord;
  struct SceneOp {
    bool load;
    std::string name;
    LoadSceneMode mode;
    rt::Ref<AsyncOperation> operation;
  };

  // Objects and behaviours.
  Scene* CreationScene();
  void AddRoot(GameObject* object, Scene* scene);
  void RemoveRoot(GameObject* object);
  void RefreshBehaviour(Behaviour* behaviour);
  void RefreshTree(GameObject* object);
  void UpdateActiveInHierarchy(GameObject* object);
  void DestroyGameObjectNow(GameObject* object);
  void DestroyComponentNow(Component* component);
  void MoveToScene(GameObject* root, Scene* scene);
  void KeepAcrossLoads(GameObject* object);
  rt::Ref<Object> Instantiate(const rt::Ref<Object>& original);
  rt::Ref<GameObject> CopyTree(GameObject* source, Transform* parent, std::string name);
  std::vector<rt::Ref<Component>> ActiveComponents();
  void RemoveSlot(Behaviour* behaviour);
  void DispatchStarted(void (Behaviour::*message)());
  void RunPendingStarts();
  void ProcessDestroys();

  // Routines.
  rt::Ref<Coroutine> StartRoutine(MonoBehaviour* host, rt::Ref<rt::Object> routine);
  void StepRoutine(RoutineRecord& record);
  // Where in the frame routines are stepped; each wait resumes in one of them.
  enum class RoutineSlot { kFixed, kUpdate, kEndOfFrame };
  bool RoutineReady(RoutineRecord& record, RoutineSlot slot);
  void StepRoutines(RoutineSlot slot);
  void StopRoutine(MonoBehaviour* host, const Coroutine* handle);
  void StopRoutinesOf(const Behaviour* host);
  void FinishRoutine(RoutineRecord& record);

  // Scenes.
  void RequestSceneOp(SceneOp op);
  void PerformSceneOp(SceneOp& op);
  void LoadSceneNow(const std::string& name, LoadSceneMode mode);
  void UnloadSceneNow(Scene* scene);
  void ProcessSceneOps();

  Clock* clock_;
  std::string persistent_data_path_;
  std::string streaming_assets_path_;
  RuntimePlatform platform_;

  // Time, in doubles; the static face hands out floats.
  double last_clock_ = 0;
  double time_ = 0, unscaled_time_ = 0, delta_ = 0, unscaled_delta_ = 0;
  double fixed_time_ = 0, fixed_delta_;
  double time_scale_ = 1;
  double start_clock_ = 0;
  int32_t frame_count_ = 0;
  Phase phase_ = Phase::kIdle;
  bool in_tick_ = false;

  // Application.
  int target_frame_rate_ = -1;
  bool run_in_background_ = false;
  bool quit_requested_ = false;
  bool quitting_ = false;
  bool shut_down_ = false;
  std::vector<std::string> opened_urls_;

  // World.
  std::vector<rt::Ref<Scene>> scenes_;
  rt::Ref<Scene> active_scene_;
  rt::Ref<Scene> kept_scene_;
  Scene* building_scene_ = nullptr;
  int building_depth_ = 0;
  std::map<std::string, SceneBuilder> builders_;
  std::map<std::string, int> build_indexes_;
  std::vector<std::pair<int, SceneLoadedHandler>> scene_loaded_handlers_;
  int last_scene_handler_ = 0;
  // Injected key presses: key code and the frame during which the key is down.
  std::vector<std::pair<int32_t, int32_t>> key_presses_;
  std::vector<SceneOp> scene_ops_;
  std::map<std::string, rt::Ref<Object>> resources_;

  std::vector<Behaviour*> behaviours_;
  size_t behaviour_holes_ = 0;
  std::vector<rt::Ref<Behaviour>> pending_starts_;
  std::vector<std::unique_ptr<RoutineRecord>> routines_;
  std::vector<rt::Ref<Object>> destroy_queue_;
  // Components destroyed during the frame; released once the frame is over.
  std::vector<rt::Ref<Component>> graveyard_;

  PrefsStore prefs_;
  std::vector<std::pair<std::type_index, std::unique_ptr<FrameService>>> services_;

  uint64_t serial_;

  static Player* current_;
};

}  // namespace engine
