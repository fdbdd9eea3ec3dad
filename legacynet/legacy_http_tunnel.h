// The legacy client's HTTP tunnel: when the game server's socket cannot be opened, every message
// travels as the body of its own POST request and the client polls for what the server has for
// it. One TCP connection per request; the reply is read until the server closes it.
//
// A request on the wire:
//   POST /tunnel HTTP/1.0\r\n<header lines>Content-Length: 9\r\n\r\nmsg=<session id><message>\0
// The connect answer's body is the connect marker and a 32-character session id; any other body
// is lines of messages, and a line that starts with the disconnect marker ends the session.
//
// Requests of one kind (connect, poll, disconnect, message) run one at a time on that kind's
// own thread: a connect, poll or disconnect asked for while one is under way is not sent again,
// and messages wait their turn in order. Every request has a deadline for the connect, the write
// and the read, and a reply cap. Listeners run on those threads, one at a time. A session ends
// once (Close, a disconnect line, or a failed request): connected and the session id are cleared
// and nothing is reported for it afterwards.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "legacynet/legacy_server_client.h"
#include "netwire/http_tunnel_client.h"

namespace legacy {

// The tunnel's texts, shared with the test peer. The connect and poll commands and the data key
// are the binary client's tunnel's.
namespace tunnel_texts {
inline constexpr std::string_view kConnectCommand = wire::HttpTunnelClient::kConnectCommand;
inline constexpr std::string_view kPollCommand = wire::HttpTunnelClient::kPollCommand;
inline constexpr std::string_view kDisconnectCommand = "disconnect";
inline constexpr std::string_view kUrlPrefix = "http://";
inline constexpr std::string_view kPortSeparator = ":";
inline constexpr std::string_view kPath = "/tunnel";
inline constexpr std::string_view kRequestLine = "POST /tunnel HTTP/1.0\r\n";
inline constexpr std::string_view kBodyPrefix = "msg=";
inline constexpr std::string_view kConnectMarker = "#";
inline constexpr std::string_view kDisconnectMarker = "!disconnect";
// Characters deleted from every reply body.
inline constexpr std::string_view kCleaned = std::string_view("\r\0", 2);
inline constexpr size_t kSessionIdLength = 32;

inline constexpr std::string_view kConnectedEvent = "tunnelConnected";
inline constexpr std::string_view kClosedEvent = "tunnelClosed";
inline constexpr std::string_view kErrorEvent = "tunnelError";
inline constexpr std::string_view kDataEvent = "tunnelData";
inline constexpr std::string_view kSessionIdKey = "sessionId";
inline constexpr std::string_view kSuccessKey = wire::event_keys::kSuccess;
inline constexpr std::string_view kErrorKey = "error";
inline constexpr std::string_view kDataKey = wire::HttpTunnelClient::kDataCommand;
}  // namespace tunnel_texts

class LegacyServerTunnelEvent {
 public:
  using Params = std::unordered_map<std::string, std::any>;

  explicit LegacyServerTunnelEvent(std::string name, std::shared_ptr<const Params> params = nullptr)
      : name_(std::move(name)), params_(std::move(params)) {}
  const std::string& GetName() const { return name_; }
  // Null without a table; the closed event has none.
  const std::shared_ptr<const Params>& Parameters() const { return params_; }
  // The text under key, or empty.
  std::string GetText(std::string_view key) const;

 private:
  std::string name_;
  std::shared_ptr<const Params> params_;
};

using LegacyServerTunnelListener = std::function<void(const LegacyServerTunnelEvent&)>;

class ILegacyTunnelCodec {
 public:
  virtual ~ILegacyTunnelCodec() = default;
  // The session id (empty when none) immediately followed by the message.
  virtual std::string Encode(const std::string& session_id, std::string_view message) const = 0;
  // The session id of a connect answer, or empty when the answer is not one or its id is not
  // 32 printable ASCII characters.
  virtual std::string Decode(std::string_view answer) const = 0;
};

class LegacyServerTunnelCodec : public ILegacyTunnelCodec {
 public:
  std::string Encode(const std::string& session_id, std::string_view message) const override;
  std::string Decode(std::string_view answer) const override;
};

// What a reply says, read from the whole bytes the server sent.
struct LegacyTunnelReply {
  // The body without the cleaned characters.
  std::string body;
  // Set for a connect answer.
  std::optional<std::string> session_id;
  // The body's non-empty lines in order, for any other answer.
  std::vector<std::string> lines;

  // Throws wire::FormatFault for anything but a 2xx HTTP response with a header/body separator,
  // for a body shorter than its Content-Length (a longer one is cut there), for a chunked body,
  // and for a connect answer without a valid session id.
  static LegacyTunnelReply Parse(std::string_view raw, const ILegacyTunnelCodec& codec);
  static bool IsDisconnectLine(std::string_view line);
};

class LegacyServerHttpTunnel : public ILegacyTunnel {
 public:
  static constexpr int32_t kDefaultPort = 8080;
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
  static constexpr size_t kDefaultReplyCap = size_t{4} << 20;
  // Messages waiting for their request; more ends the session.
  static constexpr size_t kMaxPendingBytes = size_t{8} << 20;
  // The disconnect request is let finish when the tunnel shuts down, within this time.
  static constexpr std::chrono::milliseconds kCloseTimeout{2000};

  explicit LegacyServerHttpTunnel(LegacyServerClient& client);
  ~LegacyServerHttpTunnel() override;
  LegacyServerHttpTunnel(const LegacyServerHttpTunnel&) = delete;
  LegacyServerHttpTunnel& operator=(const LegacyServerHttpTunnel&) = delete;

  std::optional<std::string> GetSessionId() const;
  bool IsConnected() const { return connected_; }
  std::string GetUrl() const;

  void Connect(const std::string& host) { Connect(host, kDefaultPort); }
  // host is a numeric address; anything else gives the error event.
  void Connect(const std::string& host, int32_t port) override;
  // Before the connect answer only the connect and poll commands are sent; others are dropped,
  // and so is everything but a connect once the session has ended.
  void Send(const std::string& message) override;
  // Sends the disconnect command when connected, and ends the session.
  void Close() override;
  // Ends every request under way and joins the threads; nothing is reported afterwards.
  void Shutdown() override;

  // name selects the connected, closed, error or data listener, which is replaced; another name
  // is ignored.
  void AddListener(std::string_view name, LegacyServerTunnelListener listener);

  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  void SetReplyCap(size_t bytes) { reply_cap_ = bytes; }
  // The whole request text for one message, trailing 0 byte included.
  std::string RequestText(const std::string& session_id, std::string_view message) const;

 private:
  enum Kind { kConnect, kPoll, kDisconnect, kMessage, kKinds };
  struct Request {
    std::string message;
    std::string session_id;
    uint64_t session = 0;
  };
  struct Lane {
    std::deque<Request> pending;
    size_t pending_bytes = 0;
    bool running = false;
    std::thread thread;
  };
  enum Listener { kConnectedListener, kClosedListener, kErrorListener, kDataListener, kListeners };

  void Enqueue(Kind kind, Request request);
  void RunLane(Kind kind);
  void DoRequest(const Request& request);
  void Fail(uint64_t session, const std::string& error);
  // Ends the session when it is still the current one; true for the one caller that did.
  bool EndSession(uint64_t session);
  // Calls the listener unless the session is over or the tunnel shut down.
  void Raise(Listener which, uint64_t session, const LegacyServerTunnelEvent& event);
  void Debug(std::string_view text) const;

  LegacyServerClient& client_;
  LegacyServerTunnelCodec codec_;
  std::atomic<std::chrono::milliseconds> timeout_{kDefaultTimeout};
  std::atomic<size_t> reply_cap_{kDefaultReplyCap};

  mutable std::mutex state_mutex_;  // guards host, port, url, session id and session
  std::string host_;
  int32_t port_ = kDefaultPort;
  std::string url_;
  std::optional<std::string> session_id_;
  // A session runs from a connect request to its end; a new number starts with every end.
  uint64_t session_ = 1;
  bool open_ = false;
  std::atomic<bool> connected_{false};

  std::mutex lanes_mutex_;
  std::array<Lane, kKinds> lanes_;
  bool stopped_ = false;
  std::atomic<bool> cancel_{false};

  std::mutex listeners_mutex_;
  std::array<LegacyServerTunnelListener, kListeners> listeners_;
  // Held while a listener runs, so listeners never run at the same time.
  std::recursive_mutex dispatch_mutex_;
};

}  // namespace legacy
