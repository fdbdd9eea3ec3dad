// The socket channel of the WebSocket transport: one WebSocket connection per connect (the link),
// whose received messages, opening, errors and close are looked at only on the thread that
// calls ProcessIncoming (the client's event pump, on the engine's main thread), so every
// callback of the channel runs there.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "netwire/socket_channel.h"
#include "netwire/stream_socket_layer.h"
#include "netwire/websocket_client.h"

namespace wire {

class ClientLog;
class WebSocketTransport;

// One connection of the WebSocket client and what it has received, queued in arrival order by
// kind. The client's own threads only queue; Refresh takes what they queued so far into the
// link's state, which everything else reads under one lock.
class WebSocketLink {
 public:
  static constexpr std::string_view kPlainScheme = "ws";
  static constexpr std::string_view kSecureScheme = "wss";

  struct Error {
    std::string text;
    // The errno behind the error, 0 when it is no socket error.
    int system_error = 0;
  };
  struct Closure {
    uint16_t code = 0;
    std::string reason;
  };

  // A scheme other than ws or wss is an ArgumentFault. An address that does not parse makes a
  // link that never connects and reports the fault as its error.
  WebSocketLink(const std::string& url, ClientLog& log, WebSocketOptions options);
  ~WebSocketLink();
  WebSocketLink(const WebSocketLink&) = delete;
  WebSocketLink& operator=(const WebSocketLink&) = delete;

  const std::string& Url() const { return url_; }
  void Connect();
  // Closes the connection (the messages sent before still go out); connected false, error
  // cleared.
  void Close();
  // Handed to the client's I/O thread without waiting; dropped unless the link is open.
  void SendBinary(std::vector<uint8_t> bytes);
  void SendText(std::string text);

  // Takes the connection's notifications so far.
  void Refresh();
  bool IsConnected();
  std::optional<Error> LastError();
  // Set once the connection has ended without an error (a close by either side).
  std::optional<Closure> Closed();
  std::optional<std::vector<uint8_t>> ReceiveBinary();
  std::optional<std::string> ReceiveText();
  // Discards the queued messages of the kind the transport does not read; returns how many.
  size_t DropBinary();
  size_t DropText();

 private:
  std::string url_;
  ClientLog& log_;
  std::unique_ptr<WebSocketClient> client_;

  std::mutex mutex_;  // guards the fields below
  std::deque<std::vector<uint8_t>> binary_;
  std::deque<std::string> text_;
  bool connected_ = false;
  bool closing_ = false;
  std::optional<Error> error_;
  std::optional<Closure> closed_;
};

class WebSocketChannel : public SocketChannelBase {
 public:
  // Joined to the scheme, the host and the port of each connection's address.
  static constexpr std::string_view kSecureSuffix = "s";
  static constexpr std::string_view kSchemeSeparator = "://";
  static constexpr std::string_view kPortSeparator = ":";
  static constexpr std::string_view kPath = "/websocket";

  WebSocketChannel(WebSocketTransport& transport, bool secure);
  ~WebSocketChannel() override;
  WebSocketChannel(const WebSocketChannel&) = delete;
  WebSocketChannel& operator=(const WebSocketChannel&) = delete;

  // The address a connect to host and port uses; an IPv6 literal is bracketed.
  static std::string BuildUrl(bool secure, const std::string& host, int port);

  void Connect(const std::string& host, int port) override;
  void Disconnect(std::optional<std::string> reason = std::nullopt) override;
  uint64_t Generation() const override { return generation_.load(); }
  void Write(const std::vector<uint8_t>& bytes, uint64_t generation) override;
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes, Generation()); }
  void WriteText(const std::string& text) override;

  SocketNotifyCallback& OnConnect() override { return on_connect_; }
  SocketNotifyCallback& OnDisconnect() override { return on_disconnect_; }
  SocketBytesCallback& OnData() override { return on_data_; }
  SocketTextCallback& OnText() { return on_text_; }
  SocketFailureCallback& OnError() override { return on_error_; }

  // The pumping thread: the connection's opening, received messages, error and close, each
  // handed to the callbacks. Callbacks may disconnect or drop the channel meanwhile; the caller
  // holds the channel so it outlives the call.
  void ProcessIncoming();

  // The address of the current or last connection; empty before the first.
  std::string CurrentUrl() const;

 private:
  void HandleError(const std::shared_ptr<WebSocketLink>& link, std::string_view prefix,
                   const WebSocketLink::Error& error);
  void FinishDisconnection(const std::optional<std::string>& reason);
  // The messages of the transport's kind queued so far, while the connection lasts.
  void DeliverMessages(const std::shared_ptr<WebSocketLink>& link);
  std::shared_ptr<WebSocketLink> CurrentLink() const;

  WebSocketTransport& transport_;
  ClientLog& log_;
  const bool secure_;
  std::atomic<bool> disconnecting_{false};
  std::atomic<uint64_t> generation_{0};

  mutable std::mutex mutex_;  // guards link_; senders on other threads read it
  std::shared_ptr<WebSocketLink> link_;

  SocketNotifyCallback on_connect_;
  SocketNotifyCallback on_disconnect_;
  SocketBytesCallback on_data_;
  SocketTextCallback on_text_;
  SocketFailureCallback on_error_;
};

}  // namespace wire
