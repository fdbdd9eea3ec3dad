// The application launcher and its start-up routine.
#include "scripthost/app_launcher.h"

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "scripthost/content_paths.h"
#include "scripthost/content_updater.h"
#include "scripthost/script_host.h"

namespace host {

namespace {

// Brings the code module up in steps spread over frame ends. Awake registers the launcher and gets
// the update scene loading, Start hands over to the ScriptStartup coroutine, and that routine
// records in startup_ how far it came. OnDestroy lets go of the script host again.
constexpr const char* kNotLoaded = "AppLauncher: the code module was not loaded";
constexpr const char* kLoaded = "AppLauncher: the code module is loaded";

rt::Ref<engine::WaitForEndOfFrame> EndOfFrame() { return rt::MakeRef<engine::WaitForEndOfFrame>(); }

}  // namespace

void AppLauncher::Awake() {
  if (!engine::Application::IsPlaying()) return;
  engine::Application::SetTargetFrameRate(kFrameRate);
  engine::Application::SetRunInBackground(true);
  SingletonBehaviour<AppLauncher>::Awake();
  // A launcher that lost the registration stops here, so a duplicate does not load the update
  // scene a second time.
  if (Instance().get() != this) return;
  if (!engine::Object::FindObjectOfType<ContentUpdater>()) {
    engine::SceneManager::LoadSceneAsync(kUpdateSceneName);
  }
}

// The coroutine takes a counted reference, not this, so the launcher object outlives its
// suspensions.
void AppLauncher::Start() { StartCoroutine(ScriptStartup(rt::Ref<AppLauncher>(this))); }

engine::Routine AppLauncher::ScriptStartup(rt::Ref<AppLauncher> self) {
  co_yield EndOfFrame();
  for (;;) {
    rt::Ref<engine::Scene> scene = engine::SceneManager::GetActiveScene();
    // The scene is judged before the yield and the result acted on after it, which puts one more
    // frame end between seeing the main scene and loading the module.
    const bool main = scene && scene->IsLoaded() && scene->Name() == kMainSceneName;
    co_yield EndOfFrame();
    if (main) break;
  }
  ScriptHost* host = ScriptHost::Instance();
  host->Init(kModuleName);
  if (!host->IsLoaded()) {
    engine::Debug::LogError(kNotLoaded);
    self->startup_ = Startup::kModuleNotLoaded;
    co_return;
  }
  engine::Debug::Log(kLoaded);
  if (!self->entry_bridge_ && !self->entry_class_name.empty()) {
    self->entry_bridge_ = self->GetGameObject()->AddComponent<DeferredScriptBridge>();
  }
  co_yield EndOfFrame();
  if (!self->entry_bridge_) {
    self->startup_ = Startup::kStarted;
    co_return;
  }
  // A setup that throws leaves the state saying so.
  self->startup_ = Startup::kEntryFailed;
  self->entry_bridge_->SetupWithClass(self->entry_class_name);
  if (self->entry_bridge_->ScriptInstance()) self->startup_ = Startup::kStarted;
}

void AppLauncher::OnDestroy() {
  // A duplicate destroyed by the base class must not drop the registered launcher's host.
  const bool registered = IsRegistered(this);
  // Registration is read before this call because the base class may give it up here.
  SingletonBehaviour<AppLauncher>::OnDestroy();
  if (registered) ScriptHost::Instance()->ClearInstance();
}

}  // namespace host
