// Test peer: Python's http.server serving one folder on 127.0.0.1 at a port the OS picks. It logs
// every requested path to a file the test reads, and holds a request for NAME while a file
// NAME.hold exists, so a test can catch a download in the middle (or see a server that accepts
// and never answers). While NAME.stall exists, NAME is answered with its full length but only
// half its body, and then nothing more for 30 s: a server that stalls in the middle of a body.
// While NAME.reason exists, NAME is answered 404 with that file's text as the reason phrase.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/web_download.h"

extern char** environ;

namespace engine::testing {

// Download limits for a test of them, put back afterwards.
class ScopedDownloadTimeouts {
 public:
  ScopedDownloadTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall)
      : saved_(WebDownload::CurrentTimeouts()) {
    WebDownload::SetTimeouts({connect, stall});
  }
  ~ScopedDownloadTimeouts() { WebDownload::SetTimeouts(saved_); }
  ScopedDownloadTimeouts(const ScopedDownloadTimeouts&) = delete;
  ScopedDownloadTimeouts& operator=(const ScopedDownloadTimeouts&) = delete;

 private:
  WebDownload::Timeouts saved_;
};

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::filesystem::path root) : root_(std::move(root)) {
    log_ = root_.parent_path() / (root_.filename().string() + ".requests");
    std::ofstream(log_, std::ios::trunc).close();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string root_text = root_.string(), log_text = log_.string();
    const char* argv[] = {"python3", "-c", kScript, root_text.c_str(), log_text.c_str(), nullptr};
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start python3");
    }
    std::string line;
    pollfd pfd{out[0], POLLIN, 0};
    char c = 0;
    while (line.find('\n') == std::string::npos && poll(&pfd, 1, 30000) > 0 &&
           read(out[0], &c, 1) == 1) {
      line += c;
    }
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      Stop();
      throw std::runtime_error("http.server did not report its port");
    }
  }
  ~LoopbackHttpServer() { Stop(); }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& Root() const { return root_; }

  // The paths requested so far, in arrival order.
  std::vector<std::string> Requests() const { return LogColumn(0); }
  // The User-Agent header of each request, in the same order.
  std::vector<std::string> UserAgents() const { return LogColumn(1); }
  void ClearRequests() const { std::ofstream(log_, std::ios::trunc).close(); }

  // Waits (bounded) until a request for a path ending in `suffix` has arrived.
  bool AwaitRequest(const std::string& suffix) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& p : Requests()) {
        if (p.size() >= suffix.size() &&
            p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::vector<std::string> LogColumn(int column) const {
    std::vector<std::string> values;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;  // a line still being written
      values.push_back(column == 0 ? line.substr(0, tab) : line.substr(tab + 1));
    }
    return values;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  static constexpr const char* kScript = R"PY(
import functools, http.server, os, sys, threading, time, urllib.parse
root, log = sys.argv[1], sys.argv[2]
lock = threading.Lock()
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def handle(self):
        # A client that gave up on a held or stalled answer is no fault of the server's.
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass
    def do_GET(self):
        with lock:
            with open(log, "a") as f:
                f.write(self.path + "\t" + self.headers.get("User-Agent", "") + "\n")
        hold = os.path.join(root, self.path.lstrip("/") + ".hold")
        deadline = time.time() + 30
        while os.path.exists(hold) and time.time() < deadline:
            time.sleep(0.01)
        target = os.path.join(root, urllib.parse.unquote(self.path.lstrip("/")))
        if os.path.exists(target + ".reason"):
            with open(target + ".reason", "rb") as f:
                reason = f.read().decode("latin-1")
            self.send_response(404, reason)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.exists(target + ".stall"):
            with open(target, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(30)
            return
        super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                         functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

  std::filesystem::path root_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace engine::testing
