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

// Runs the client to its end; returns the process exit code: 1 when the content update failed
// and was not retried, else 0.
int RunClient(const ClientOptions& options, Terminal& terminal,
              const std::atomic<bool>& interrupted);

}  // namespace app
