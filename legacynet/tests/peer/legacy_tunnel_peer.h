// A loopback HTTP server for the legacy tunnel's tests. It listens on 127.0.0.1 (the system picks
// the port), serves every connection on a thread of its own, reads one request (head,
// Content-Length bytes and, for a POST, the trailing 0 byte), records it, and answers what the
// script returns: a whole reply, one byte at a time, nothing at all, or a reset.
//
// Without a script it is a legacy server behind the tunnel: the connect command opens a session
// (kSessionId), a poll takes the lines waiting for the client (Push, or what the answer
// function returned for an earlier message), and the disconnect command ends the session.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace legacy::testing {

class LegacyTunnelPeer {
 public:
  static constexpr std::chrono::seconds kWait{10};
  static constexpr std::string_view kSessionId = "0123456789abcdefghijABCDEFGHIJ-_";

  struct Request {
    std::string head;  // request line and header lines
    std::string method;
    std::string body;  // the Content-Length bytes
    bool content_length_matches = false;
    bool trailing_nul = false;
    // The body after the tunnel's body prefix, the session id taken off its front.
    std::string session_id;
    std::string message;
  };
  struct Reply {
    std::string raw;
    std::chrono::milliseconds drip{0};  // a pause before every byte
    bool hang = false;                  // never answers; held until the peer stops
    bool reset = false;                 // closes with a reset instead of answering
  };
  using Script = std::function<Reply(const Request&)>;
  using Answer = std::function<std::vector<std::string>(const std::string& message)>;

  // A 200 response with a Content-Length.
  static Reply Ok(std::string_view body);

  explicit LegacyTunnelPeer(Script script = nullptr);
  ~LegacyTunnelPeer();
  LegacyTunnelPeer(const LegacyTunnelPeer&) = delete;
  LegacyTunnelPeer& operator=(const LegacyTunnelPeer&) = delete;

  int Port() const { return port_; }
  // A line for the next poll.
  void Push(std::string line);
  // Lines queued for the client whenever a message arrives.
  void SetAnswer(Answer answer);
  // Polls are answered only after this long.
  void SetPollHold(std::chrono::milliseconds hold);

  std::vector<Request> Requests() const;
  // The messages that were not commands, in arrival order.
  std::vector<std::string> Messages() const;
  size_t CountCommand(std::string_view command) const;
  // The most requests of one command (or of messages, under "") that were ever open at once.
  int MaxOpen(std::string_view command) const;
  static bool WaitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = kWait);

 private:
  void Accept();
  void Serve(int connection);
  Reply SessionScript(const Request& request);
  std::string Kind(const Request& request) const;

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::vector<std::thread> connections_;
  std::vector<Request> requests_;
  std::vector<std::string> pending_lines_;
  Answer answer_;
  std::chrono::milliseconds poll_hold_{0};
  std::map<std::string, int> open_;
  std::map<std::string, int> max_open_;
};

}  // namespace legacy::testing
