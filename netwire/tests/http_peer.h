// A loopback HTTP peer for the tunnel tests: accepts POST requests on 127.0.0.1 (port chosen by
// the system), hands each form value (percent-decoded) to a responder on the connection's own
// thread, and writes the responder's text back as the reply body.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wire::testing {

class HttpPeer {
 public:
  // Gets the decoded form value; returns the reply body. May block (a held poll).
  using Responder = std::function<std::string(const std::string& value)>;

  explicit HttpPeer(Responder responder);
  ~HttpPeer();

  int Port() const { return port_; }
  std::vector<std::string> Requests();

  static std::string PercentDecode(const std::string& text);

 private:
  void AcceptLoop();
  void Serve(int fd);

  Responder responder_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread accept_thread_;
};

}  // namespace wire::testing
