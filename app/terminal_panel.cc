// The update scene's terminal mirror and retry prompt, and the run's frame limit and interrupt.
#include "app/terminal_panel.h"

#include <cctype>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/time.h"

namespace app {

namespace {

// Holds the update dialogue with the user and ends the run, all from per-frame callbacks that
// never wait. TerminalPanel copies the panel's texts to the progress line until the retry button
// is active, then asks and polls for an answer; a yes that clicks the button returns it to
// mirroring, anything else quits. RunControl looks for opened addresses, the launcher's state, an
// interrupt and the frame limit, and repeats the first two on quitting. Both record what they find
// in the shared RunOutcome.
bool IsYes(const std::string& answer) {
  std::string word;
  for (char c : answer) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return word == "y" || word == "yes";
}

}  // namespace

std::string TerminalPanel::TextOf(const engine::Handle<engine::Text>& text) {
  return text ? text->GetText() : std::string();
}

void TerminalPanel::LateUpdate() {
  if (!panel || !terminal || !outcome || gave_up_) return;
  // Tested before the button: while the question is open the button can still be active, and Ask
  // would then prompt again in each frame.
  if (asking_) {
    AwaitAnswer();
    return;
  }
  if (panel->retry_button && panel->retry_button->GetGameObject()->ActiveSelf()) {
    Ask();
    return;
  }
  Mirror();
}

void TerminalPanel::Mirror() {
  const std::string status = TextOf(panel->status_text);
  std::string line = "Content: " + TextOf(panel->progress_text);
  if (!status.empty()) line += " - " + status;
  if (line == shown_) return;
  shown_ = line;
  const float now = engine::Time::UnscaledTime();
  // Into a pipe, a line printed at 5.0 s holds back a change at 5.4 s, while one at 6.0 s goes
  // out. The held line stays in shown_, and Flush writes it when the update fails or the scene
  // ends. An empty printed_ lets the first line through at once.
  if (terminal->OutputIsInteractive() || printed_.empty() || status != printed_status_ ||
      now - last_print_ >= kPrintIntervalSeconds) {
    printed_status_ = status;
    Flush();
  }
}

void TerminalPanel::Flush() {
  if (shown_ != printed_) {
    terminal->ShowProgress(shown_);
    printed_ = shown_;
    last_print_ = engine::Time::UnscaledTime();
  }
}

void TerminalPanel::Ask() {
  Flush();
  terminal->EndProgress();
  terminal->WriteLine("Content update failed: " + TextOf(panel->progress_text));
  terminal->Prompt("Retry? [y/N] ");
  asking_ = true;
  // Set while the question is still open, so a run that ends during the wait counts as failed.
  // Only an accepted retry takes it back.
  outcome->update_failed = true;
  answer_deadline_ = engine::Time::UnscaledTime() + kAnswerWaitSeconds;
}

void TerminalPanel::AwaitAnswer() {
  Terminal::Input input = terminal->PollInput();
  if (input.kind == Terminal::Input::Kind::kPending) {
    // Past the deadline the kind is still kPending, so the test for a yes below fails and the run
    // quits.
    if (terminal->InputIsInteractive() || engine::Time::UnscaledTime() < answer_deadline_) return;
    terminal->WriteLine("No answer.");
  }
  if (input.kind == Terminal::Input::Kind::kLine && IsYes(input.line) &&
      panel->retry_button->Click()) {
    terminal->WriteLine("Retrying.");
    asking_ = false;
    outcome->update_failed = false;
    // Forgetting both lines makes the next Mirror print, even if the texts are the same as before
    // the failure.
    shown_.clear();
    printed_.clear();
    return;
  }
  terminal->WriteLine("Quitting: the content is not up to date.");
  gave_up_ = true;
  engine::Application::Quit();
}

void TerminalPanel::OnDestroy() {
  if (!terminal) return;
  Flush();
  terminal->EndProgress();
  // Outside the shutdown the update scene goes only when the main scene replaces it.
  if (!engine::Application::IsQuitting()) terminal->WriteLine("Content is up to date.");
}

void RunControl::ShowOpenedUrls() {
  const auto urls = engine::Application::OpenedUrls();
  // The index lives on between calls, so each address is shown once; this relies on the list only
  // growing at its end.
  for (; urls_shown_ < urls.size(); ++urls_shown_) {
    terminal->WriteLine("Open this address to go on: " + engine::EscapeControls(urls[urls_shown_]));
    if (outcome) outcome->update_offered = true;
  }
}

void RunControl::WatchStartup() {
  // Once the state has left kWaiting it is final here, so a failure is reported a single time.
  if (!outcome || outcome->startup != host::AppLauncher::Startup::kWaiting) return;
  engine::Handle<host::AppLauncher> launcher = host::AppLauncher::Instance();
  if (!launcher) return;
  outcome->startup = launcher->StartupState();
  // On the way out the state is still recorded above, but no message or second quit follows.
  if (engine::Application::IsQuitting()) return;
  if (outcome->startup == host::AppLauncher::Startup::kModuleNotLoaded ||
      outcome->startup == host::AppLauncher::Startup::kEntryFailed) {
    terminal->WriteLine(outcome->startup == host::AppLauncher::Startup::kModuleNotLoaded
                            ? "Error: the game module did not load: quitting."
                            : "Error: the game could not be started: quitting.");
    engine::Application::Quit();
  }
}

void RunControl::OnApplicationQuit() {
  if (!terminal) return;
  ShowOpenedUrls();
  WatchStartup();
}

void RunControl::Update() {
  if (!terminal) return;
  ShowOpenedUrls();
  WatchStartup();
  if (interrupted && interrupted->load()) {
    terminal->WriteLine("Interrupted: quitting.");
    engine::Application::Quit();
  } else if (frame_limit > 0 && engine::Time::FrameCount() >= frame_limit) {
    engine::Application::Quit();
  }
}

}  // namespace app
