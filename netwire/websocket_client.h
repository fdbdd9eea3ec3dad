// One WebSocket connection (RFC 6455) on an I/O thread of its own: Boost.Beast over Boost.Asio,
// TLS through OpenSSL with the peer's certificate and host name verified. What the connection
// reports (open, a text or binary message, an error, closed) is queued under a lock; its owner
// takes the queue with Poll on its own thread, so no notification runs on the I/O thread.
//
//   wire::WebSocketClient ws(wire::WebSocketUrl::Parse("wss://example.org/live"));
//   ws.Open();
//   ... each frame: for (auto& e : ws.Poll()) ...;  ws.SendText("hello");
//
// A message larger than the configured cap, a connect that outlasts its timeout or any transport
// error is reported as an error followed by closed; closed is reported exactly once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wire {

// A ws:// or wss:// address taken apart. Parse raises the managed format fault for anything
// else: another scheme, no host, a bad port, white space or control characters.
struct WebSocketUrl {
  bool secure = false;
  std::string host;    // without brackets for an IPv6 literal
  uint16_t port = 0;   // the scheme's default when the address names none
  std::string target;  // path and query, "/" at the least

  static WebSocketUrl Parse(const std::string& text);
  // Host and port as the Host header gives them.
  std::string HostHeader() const;
};

struct WebSocketOptions {
  // The largest message accepted; a larger one closes the connection with an error.
  size_t max_message_bytes = size_t{16} << 20;
  std::chrono::milliseconds connect_timeout{15000};
  // A PEM file of certificates trusted besides the system's (for a test's own authority).
  std::string ca_file;
  // Reading pauses while the messages not yet polled hold more than this, so a server that
  // floods an owner who polls slowly backs up in the socket instead of in memory.
  size_t max_queued_bytes = size_t{64} << 20;
};

struct WebSocketEvent {
  enum class Kind { kOpen, kText, kBinary, kError, kClosed };
  Kind kind = Kind::kOpen;
  std::string text;            // a text message, the error's text or the close reason
  std::vector<uint8_t> bytes;  // a binary message
  uint16_t code = 0;           // the close code (1006 when the connection ended without one)
  int system_error = 0;        // of an error: the errno behind it, 0 when it has none
};

class WebSocketClient {
 public:
  // The close code reported when the connection ends without a close frame.
  static constexpr uint16_t kAbnormalClosure = 1006;
  static constexpr uint16_t kMessageTooBig = 1009;

  explicit WebSocketClient(WebSocketUrl url, WebSocketOptions options = {});
  // Closes the connection at once and joins the I/O thread.
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Starts connecting (resolve, TCP, TLS, the WebSocket handshake); once only.
  void Open();
  // Queued for sending as one message; dropped unless the connection is open.
  void SendText(std::string text);
  void SendBinary(std::vector<uint8_t> bytes);
  // Starts the close handshake once the messages queued before it are written (or abandons a
  // connect in progress); closed follows.
  void Close(uint16_t code = 1000, std::string reason = {});

  bool IsOpen() const;
  const WebSocketUrl& Url() const { return url_; }

  // Takes every queued notification, oldest first.
  std::vector<WebSocketEvent> Poll();
  // Waits until a notification is queued or the time passes; for callers without a frame loop.
  bool WaitForEvent(std::chrono::milliseconds timeout);

  class Session;

 private:
  friend class Session;
  void Push(WebSocketEvent event);
  // True (and reading is paused until the next Poll) when the queue is over its limit.
  bool PauseIfFull();

  WebSocketUrl url_;
  WebSocketOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<WebSocketEvent> events_;
  bool open_ = false;
  bool closed_ = false;
  size_t queued_bytes_ = 0;
  bool read_paused_ = false;
  std::unique_ptr<Session> session_;
  std::thread thread_;
};

}  // namespace wire
