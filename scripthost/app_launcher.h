// The application launcher: the first component the engine wakes. It fixes the frame rate (60)
// and background running, registers itself as the one launcher, loads the update scene when it
// is not there, and once the content update has made the main scene active and loaded, has the
// script host load the code module and starts the module's entry class through an entry
// bridge. Destroying any launcher drops the script host only when it is the registered one.
//
//   auto launcher = object->AddComponent<host::AppLauncher>();   // in the first scene's builder
//   launcher->entry_class_name = "Game.Entry";
//   launcher->persist = true;
//
// Start-up on frame ends: the main scene is seen at the first frame end at which it is active
// and loaded; the module is loaded one frame end later, the entry bridge is added then and
// started one frame end after that. Main thread only.
#pragma once

#include <string>

#include "engine/coroutine.h"
#include "engine/object.h"
#include "framework/singleton_behaviour.h"
#include "scripthost/deferred_script_bridge.h"

namespace host {

class AppLauncher : public fw::SingletonBehaviour<AppLauncher> {
 public:
  static constexpr int kFrameRate = 60;

  // Full name of the module's entry class; empty: no entry bridge is attached.
  std::string entry_class_name;

  // How far the start-up came: waiting for the main scene, the code module did not load, the
  // entry class could not be started, or the game started (the module is loaded and its entry
  // object made; with no entry class named, the module is loaded).
  enum class Startup { kWaiting, kModuleNotLoaded, kEntryFailed, kStarted };

  const engine::Handle<DeferredScriptBridge>& EntryBridge() const { return entry_bridge_; }
  Startup StartupState() const { return startup_; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  static engine::Routine ScriptStartup(rt::Ref<AppLauncher> self);

  engine::Handle<DeferredScriptBridge> entry_bridge_;
  Startup startup_ = Startup::kWaiting;
};

}  // namespace host
