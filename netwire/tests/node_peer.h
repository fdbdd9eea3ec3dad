// Test peer: one of the Node.js servers in netwire/tests/peers (ws, socket.io) run as a child
// process on 127.0.0.1. It prints "port N" once listening; it ends when its standard input closes
// (the destructor), and by itself after a minute, so a crashed test leaves nothing running.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace wire::testing {

class NodePeer {
 public:
  // `script` is a file name in netwire/tests/peers; `args` follow it.
  NodePeer(const std::string& script, std::vector<std::string> args = {}) {
    const char* source = std::getenv("HOST_SOURCE_DIR");
    if (!source) throw std::runtime_error("HOST_SOURCE_DIR is not set");
    std::string path = std::string(source) + "/netwire/tests/peers/" + script;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argv_text = {"node", path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (rc != 0) {
      close(out[0]);
      close(stdin_);
      throw std::runtime_error("cannot start node");
    }
    std::string line;
    pollfd pfd{out[0], POLLIN, 0};
    char c = 0;
    while (line.find('\n') == std::string::npos && poll(&pfd, 1, 30000) > 0 &&
           read(out[0], &c, 1) == 1) {
      line += c;
    }
    close(out[0]);
    if (line.rfind("port ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    if (port_ <= 0) {
      Stop();
      throw std::runtime_error("the node peer " + script + " did not report its port");
    }
  }
  ~NodePeer() { Stop(); }
  NodePeer(const NodePeer&) = delete;
  NodePeer& operator=(const NodePeer&) = delete;

  int Port() const { return port_; }

  // Ends the server (as a crash or restart of the server would look to its clients).
  void Stop() {
    if (pid_ <= 0) return;
    close(stdin_);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace wire::testing
