// The update scene on the terminal. TerminalPanel mirrors the updater panel's progress and
// status texts as the terminal's progress line and, when the panel offers its retry button,
// reports the failure and asks whether to retry: yes presses the button, no (or the end of the
// input, or no answer within a bounded wait when the input is no terminal) quits the client with
// the update marked failed. RunControl quits after the frame limit or on an interrupt, and shows
// the addresses the app asked to open, and quits when the game module did not load or its
// entry class could not be started.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "app/terminal.h"
#include "engine/component.h"
#include "scripthost/app_launcher.h"
#include "scripthost/updater_panel.h"

namespace app {

// What the run ended with, written by the components that watch it.
struct RunOutcome {
  bool update_failed = false;
  // The app asked to open an address (its update's) on its way out.
  bool update_offered = false;
  host::AppLauncher::Startup startup = host::AppLauncher::Startup::kWaiting;
};

class TerminalPanel : public engine::MonoBehaviour {
 public:
  // How long a run whose input is no terminal waits for an answer to the retry prompt.
  static constexpr float kAnswerWaitSeconds = 10;
  // Into a pipe or file the progress line is printed at most this often (status changes always).
  static constexpr float kPrintIntervalSeconds = 1;

  // Set by the scene builder; the terminal and outcome outlive the player.
  engine::Handle<host::UpdaterPanel> panel;
  Terminal* terminal = nullptr;
  RunOutcome* outcome = nullptr;

  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Mirror();
  void Ask();
  void AwaitAnswer();
  void Flush();
  static std::string TextOf(const engine::Handle<engine::Text>& text);

  std::string shown_, printed_, printed_status_;
  float last_print_ = 0;
  bool asking_ = false;
  bool gave_up_ = false;
  float answer_deadline_ = 0;
};

class RunControl : public engine::MonoBehaviour {
 public:
  // 0: no limit.
  int frame_limit = 0;
  const std::atomic<bool>* interrupted = nullptr;
  Terminal* terminal = nullptr;
  RunOutcome* outcome = nullptr;

  void Update() override;
  // An address opened in the app's last frame (on its way out to the store) is shown too.
  void OnApplicationQuit() override;

 private:
  void ShowOpenedUrls();
  // Follows the launcher's start-up; a game that cannot start ends the run.
  void WatchStartup();

  size_t urls_shown_ = 0;
};

}  // namespace app
