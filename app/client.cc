// The client's boot order, update scene and run.
#include "app/client.h"

#include <filesystem>
#include <system_error>

#include "app/terminal_panel.h"
#include "engine/game_object.h"
#include "engine/player.h"
#include "engine/scene.h"
#include "engine/ui_widgets.h"
#include "scripthost/app_launcher.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_paths.h"
#include "scripthost/content_updater.h"
#include "scripthost/script_host.h"
#include "scripthost/updater_panel.h"
#include "ui/bindings.h"

namespace app {

namespace {

// The first scene: the launcher, which loads the update scene and, once the content update has
// brought the main scene up, the game module.
constexpr const char* kBootSceneName = "Boot";

// The script host's levels for the client's: errors only, also warnings, also info lines.
int ScriptHostLogLevel(engine::LogType level) {
  switch (level) {
    case engine::LogType::kInfo:
      return 3;
    case engine::LogType::kWarning:
      return 2;
    default:
      return 1;
  }
}

// The terminal's log sink, installed for the run and removed also when the run throws.
class InstalledSink {
 public:
  explicit InstalledSink(engine::LogSink* sink) : previous_(engine::Debug::SetSink(sink)) {}
  ~InstalledSink() { engine::Debug::SetSink(previous_); }
  InstalledSink(const InstalledSink&) = delete;
  InstalledSink& operator=(const InstalledSink&) = delete;

 private:
  engine::LogSink* previous_;
};

template <typename T>
engine::Handle<T> Widget(const char* name) {
  return engine::GameObject::Create(name)->AddComponent<T>();
}

// The update scene: the updater with the content settings, its panel with the widgets the panel
// writes to, and the terminal mirror of that panel.
void BuildUpdateScene(const rt::Ref<host::ContentSettings>& settings, Terminal& terminal,
                      RunOutcome& outcome) {
  auto updater = engine::GameObject::Create("ContentUpdater")->AddComponent<host::ContentUpdater>();
  updater->SetSettings(settings);

  auto panel = engine::GameObject::Create("UpdaterPanel")->AddComponent<host::UpdaterPanel>();
  panel->progress_text = Widget<engine::Text>("ProgressText");
  panel->status_text = Widget<engine::Text>("StatusText");
  panel->progress_bar = Widget<engine::Slider>("ProgressBar");
  panel->retry_button = Widget<engine::Button>("RetryButton");
  panel->install_button = Widget<engine::Button>("InstallButton");

  auto mirror = engine::GameObject::Create("TerminalPanel")->AddComponent<TerminalPanel>();
  mirror->panel = panel;
  mirror->terminal = &terminal;
  mirror->outcome = &outcome;
}

}  // namespace

int RunClient(const ClientOptions& options, Terminal& terminal,
              const std::atomic<bool>& interrupted) {
  TerminalLogSink sink(terminal, options.log_level);
  InstalledSink installed(&sink);
  std::error_code error;
  std::filesystem::create_directories(options.data_dir, error);
  if (error) {
    terminal.WriteLine("Error: cannot create the data folder " + options.data_dir + ": " +
                       error.message());
    return 1;
  }

  host::ScriptHost::log_level = ScriptHostLogLevel(options.log_level);
  ui::AddNativeSurface();
  RunOutcome outcome;
  {
    engine::SteadyClock clock;
    engine::Player player(
        {.clock = &clock, .persistent_data_path = options.data_dir, .platform = options.platform});
    auto settings = rt::MakeRef<host::ContentSettings>(kAppVersion, options.content_url);
    engine::SceneManager::RegisterBuilder(host::kUpdateSceneName, [&](engine::Scene&) {
      BuildUpdateScene(settings, terminal, outcome);
    });

    auto control_object = engine::GameObject::Create("RunControl");
    auto control = control_object->AddComponent<RunControl>();
    control->frame_limit = options.frames;
    control->interrupted = &interrupted;
    control->terminal = &terminal;
    control->outcome = &outcome;
    engine::Object::DontDestroyOnLoad(control_object);

    engine::SceneManager::RegisterBuilder(kBootSceneName, [&options](engine::Scene&) {
      auto launcher = engine::GameObject::Create("AppLauncher")->AddComponent<host::AppLauncher>();
      launcher->entry_class_name = options.entry_class;
      launcher->persist = true;
    });
    engine::SceneManager::LoadScene(kBootSceneName);
    player.Run();
  }
  // The bundle tables outlive scenes; dropping them ends their downloads before the process does.
  host::BundleManager::Reset();
  if (outcome.update_failed) return kExitUpdateFailed;
  switch (outcome.startup) {
    case host::AppLauncher::Startup::kStarted:
      return kExitGameStarted;
    case host::AppLauncher::Startup::kModuleNotLoaded:
    case host::AppLauncher::Startup::kEntryFailed:
      return kExitGameNotStarted;
    case host::AppLauncher::Startup::kWaiting:
      break;
  }
  return outcome.update_offered ? kExitGameStarted : kExitUpdateUnfinished;
}

}  // namespace app
