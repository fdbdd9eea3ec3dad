// The WebSocket connection component the loaded module may use besides the game server: it fills
// the address from host, port and path (or takes a whole address), holds one WebSocketClient,
// forwards its notifications to the module's five callbacks on the main thread from Update, sends
// the text of a JsonEventMessage, and keeps the connection alive with a ping text sent at a
// repeating interval while the connection is open.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "connection/connection_address.h"
#include "framework/singleton_behaviour.h"
#include "netwire/websocket_client.h"
#include "runtime/delegate.h"

namespace conn {

// A text message of a name and a JSON object; its text is the object's JSON once a member is
// set, the name before.
class JsonEventMessage : public rt::Object {
 public:
  JsonEventMessage() = default;
  explicit JsonEventMessage(std::string name) : name(std::move(name)) {}

  std::string name;
  std::optional<nlohmann::json> data;

  void Set(const std::string& key, nlohmann::json value);
  std::string Text() const;
};

// The connection as the callbacks hand it to the module.
class WebSocketLinkObject : public rt::Object {
 public:
  explicit WebSocketLinkObject(std::unique_ptr<wire::WebSocketClient> link)
      : link_(std::move(link)) {}
  wire::WebSocketClient& Link() { return *link_; }
  bool IsOpen() const { return link_->IsOpen(); }

 private:
  std::unique_ptr<wire::WebSocketClient> link_;
};

class WebSocketConnection : public fw::SingletonBehaviour<WebSocketConnection> {
 public:
  static constexpr const char* kDefaultPingText = "ping";
  static constexpr const char* kClientType = "WebSocketLink";
  // The warnings' format texts; {0} is the component's type name.
  static constexpr const char* kSendWhileConnecting =
      "{0}: still connecting, the message is not sent";
  static constexpr const char* kSendWhileClosed =
      "{0}: the connection is not open, the message is not sent";
  static constexpr const char* kSendWithoutMessage = "{0}: no message to send";
  static constexpr const char* kPingWithoutText = "{0}: no ping text, no ping is sent";

  WebSocketConnection() = default;
  WebSocketConnection(std::string host, std::string port, std::string path = kDefaultConnectionPath)
      : host(std::move(host)), port(std::move(port)), path(std::move(path)) {}

  rt::Ref<rt::Delegate> on_open;     // (client)
  rt::Ref<rt::Delegate> on_closed;   // (client, ushort code, string reason)
  rt::Ref<rt::Delegate> on_message;  // (client, string text)
  rt::Ref<rt::Delegate> on_binary;   // (client, byte[] bytes)
  rt::Ref<rt::Delegate> on_error;    // (client, string error)
  std::string host = kDefaultConnectionHost;
  std::string port = kDefaultConnectionPort;
  std::string path = kDefaultConnectionPath;
  std::string ping_text = kDefaultPingText;
  bool connecting = false;
  // For tests: what a new connection is opened with (the message cap, trust).
  wire::WebSocketOptions options;

  float PingInterval() const { return ping_interval_; }
  // Restarts the repeating ping: first after one second, then every `seconds`; 0 or less stops it.
  void SetPingInterval(float seconds);
  bool IsOpen() const { return client_ && client_->IsOpen(); }
  bool IsCreated() const { return client_ != nullptr; }
  const rt::Ref<WebSocketLinkObject>& Client() const { return client_; }
  void SetClient(rt::Ref<WebSocketLinkObject> client) { client_ = std::move(client); }
  const std::string& Address() const { return address_; }

  // Each connect closes the previous connection first; its notifications are no longer heard.
  void Connect() { Connect(host, port, path, ping_interval_); }
  void Connect(const std::string& new_host, const std::string& new_port) {
    Connect(new_host, new_port, path, ping_interval_);
  }
  void Connect(const std::string& new_host, const std::string& new_port,
               const std::string& new_path, float ping_seconds);
  void ConnectTo(const std::string& address, float ping_seconds);
  void Subscribe() { subscribed_ = client_ != nullptr; }
  void Unsubscribe() { subscribed_ = false; }
  void Close();
  void Shutdown() { Close(); }
  void Send(const rt::Ref<JsonEventMessage>& message);
  void Ping();

  void Update() override;
  void OnDestroy() override;

 private:
  void Open(std::string address, float ping_seconds);
  void StartPing(float first_delay);
  void StopPing() { next_ping_ = -1; }
  void Warn(const char* format);

  float ping_interval_ = 0;
  // The engine time of the next ping; negative while none is due.
  double next_ping_ = -1;
  std::string address_;
  rt::Ref<WebSocketLinkObject> client_;
  bool subscribed_ = false;
};

}  // namespace conn
