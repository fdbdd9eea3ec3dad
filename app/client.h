// The client program: boots the headless engine on the real-time clock with the launcher, which
// loads the update scene (content updater, updater panel, terminal mirror) and, once the content
// update has brought the main scene up, the game module and its entry class; then runs the frame
// loop at the target frame rate until the app quits, the frame limit is reached or an interrupt
// arrives. Shutdown sends the application-quit messages, destroys
// every object (joining the download threads) and saves the preferences.
#pragma once

#include <atomic>

#include "app/client_options.h"
#include "app/terminal.h"

namespace app {

// The installed app's version, compared with the content document's app record; the content
// of this version lives below <base address>/1.2/.
inline constexpr char kAppVersion[] = "1.2";

// The process exit codes, listed in the README.
inline constexpr int kExitGameStarted = 0;  // also: the app quit to have itself updated
inline constexpr int kExitUpdateFailed = 1;
inline constexpr int kExitBadCommandLine = 2;
inline constexpr int kExitUpdateUnfinished = 3;
inline constexpr int kExitGameNotStarted = 4;

// Runs the client to its end; returns the process exit code: 0 when the game started (or the app
// quit to open its update's address), 1 when the content update failed and was not retried, 3
// when the run ended before the update finished, 4 when the code module did not load or its
// entry class could not be started.
int RunClient(const ClientOptions& options, Terminal& terminal,
              const std::atomic<bool>& interrupted);

}  // namespace app
