// A socket.io client (Engine.IO 4, Socket.IO 5) over one WebSocket, for the default namespace:
// the open handshake and its ping interval and timeout, the namespace connect, events in and out
// with their packet ids, and reconnection after a lost connection (a few attempts, a fixed delay).
// Its owner drives it from one thread with Poll, which answers pings, notices a silent server,
// reconnects when due and returns what happened; nothing is called back.
//
//   conn::SocketIoClient io("ws://127.0.0.1:3000/socket.io/", {});
//   io.Open();
//   ... each frame: for (auto& n : io.Poll()) ...;  io.Emit("move", nlohmann::json::array({3}));
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "netwire/websocket_client.h"

namespace conn {

struct SocketIoOptions {
  int reconnection_attempts = 3;
  std::chrono::milliseconds reconnection_delay{1000};
  // Emits made before the namespace is connected wait for it, up to this many.
  size_t max_buffered_emits = 1024;
  // JSON nested deeper than this in a packet is refused.
  int max_depth = 64;
  wire::WebSocketOptions socket;
};

struct SocketIoNotice {
  enum class Kind { kConnect, kDisconnect, kError, kEvent };
  Kind kind = Kind::kConnect;
  std::string text;                                    // a disconnect reason or an error text
  std::string name;                                    // an event's name
  nlohmann::json arguments = nlohmann::json::array();  // an event's arguments
  int64_t id = -1;                                     // an event's packet id; -1 without one
};

class SocketIoClient {
 public:
  using Clock = std::chrono::steady_clock;

  // `address` is a ws:// or wss:// address of the server's socket.io path; the Engine.IO query
  // is appended. A bad address raises the managed format fault.
  SocketIoClient(const std::string& address, SocketIoOptions options);
  ~SocketIoClient();
  SocketIoClient(const SocketIoClient&) = delete;
  SocketIoClient& operator=(const SocketIoClient&) = delete;

  void Open();
  // An event with its arguments (a JSON array); waits for the connection when there is none yet.
  void Emit(const std::string& name, const nlohmann::json& arguments);
  // Leaves the namespace and closes; no reconnection follows.
  void Disconnect();

  bool IsConnected() const { return state_ == State::kConnected; }
  // The namespace's socket id given by the server; empty while not connected.
  const std::string& Id() const { return id_; }
  const std::string& Address() const { return address_; }

  std::vector<SocketIoNotice> Poll(Clock::time_point now = Clock::now());

 private:
  enum class State { kIdle, kOpening, kHandshaking, kConnected, kWaiting, kClosed };

  void StartSocket();
  void HandleText(const std::string& text, Clock::time_point now, std::vector<SocketIoNotice>& out);
  void HandleSocketPacket(const std::string& packet, std::vector<SocketIoNotice>& out);
  // The socket ended or must end: report it and schedule a reconnection when one is due.
  void Lost(const std::string& reason, Clock::time_point now, std::vector<SocketIoNotice>& out);
  void Send(const std::string& text);
  std::optional<nlohmann::json> ParseJson(const std::string& text) const;

  std::string address_;
  wire::WebSocketUrl url_;
  SocketIoOptions options_;
  std::unique_ptr<wire::WebSocketClient> socket_;
  State state_ = State::kIdle;
  std::string id_;
  int failed_attempts_ = 0;
  Clock::time_point reconnect_at_{};
  Clock::duration ping_deadline_{};
  Clock::time_point last_ping_{};
  std::vector<std::string> buffered_;
  // The socket's last error text, for the notice when it closes.
  std::string socket_error_;
  // Notices raised outside Poll (a disconnect the owner asked for), given by the next Poll.
  std::vector<SocketIoNotice> pending_;
};

}  // namespace conn
