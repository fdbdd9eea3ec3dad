// The client executable: reads the command line, routes Ctrl-C to a clean quit and runs the
// client.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/client.h"
#include "app/client_options.h"
#include "app/terminal.h"

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) { interrupted.store(true); }

void RouteInterrupts() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // A second interrupt ends the process at once, should the clean quit hang.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  app::ClientOptions options;
  try {
    options = app::ParseClientOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv,
                                      HOST_SAMPLE_CONTENT_DIR);
  } catch (const app::OptionError& e) {
    std::fprintf(stderr, "client: %s\n", e.what());
    return app::kExitBadCommandLine;
  }
  if (options.help) {
    std::fputs(app::ClientUsage().c_str(), stdout);
    return 0;
  }
  RouteInterrupts();
  app::Terminal terminal(stdout, STDIN_FILENO);
  return app::RunClient(options, terminal, interrupted);
}
