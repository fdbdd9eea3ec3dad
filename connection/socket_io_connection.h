// The socket.io connection component the loaded module may use besides the game server: it
// fills the server address from host, port and path, connects through SocketIoClient (three
// reconnection attempts, one second apart), calls the module's four callbacks on the main thread
// from its Update, and emits named events with the arguments of a SocketIoOutMessage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connection/connection_address.h"
#include "connection/socket_io_client.h"
#include "framework/singleton_behaviour.h"
#include "runtime/delegate.h"

namespace conn {

// An event to emit: its name and its arguments in the order added.
class SocketIoOutMessage : public rt::Object {
 public:
  SocketIoOutMessage() = default;
  explicit SocketIoOutMessage(std::string name) : name_(std::move(name)) {}
  SocketIoOutMessage(std::string name, std::vector<rt::Ref<rt::Object>> arguments)
      : name_(std::move(name)), arguments_(std::move(arguments)) {}

  void Add(rt::Ref<rt::Object> value) { arguments_.push_back(std::move(value)); }
  const std::string& Name() const { return name_; }
  // A new object[] of the arguments.
  rt::Ref<rt::Object> ToArray() const;
  const std::vector<rt::Ref<rt::Object>>& Arguments() const { return arguments_; }
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 private:
  std::string name_;
  std::vector<rt::Ref<rt::Object>> arguments_;
};

// The connection's socket as the callbacks hand it to the module.
class SocketIoSocket : public rt::Object {
 public:
  explicit SocketIoSocket(SocketIoClient* client) : client_(client) {}
  std::string Id() const { return client_ ? client_->Id() : std::string(); }
  bool IsConnected() const { return client_ && client_->IsConnected(); }
  void Detach() { client_ = nullptr; }

 private:
  SocketIoClient* client_;
};

class SocketIoConnection : public fw::SingletonBehaviour<SocketIoConnection> {
 public:
  // (bool success, object socket, string text)
  static constexpr const char* kCallbackType =
      "System.Action`3[[System.Boolean],[System.Object],[System.String]]";
  // (string name, object[] arguments, long packet id)
  static constexpr const char* kEventCallbackType =
      "System.Action`3[[System.String],[System.Object[]],[System.Int64]]";

  SocketIoConnection() = default;
  SocketIoConnection(std::string host, std::string port, std::string path = kDefaultConnectionPath)
      : host(std::move(host)), port(std::move(port)), path(std::move(path)) {}
  ~SocketIoConnection() override;

  std::string host = kDefaultConnectionHost;
  std::string port = kDefaultConnectionPort;
  std::string path = kDefaultConnectionPath;
  rt::Ref<rt::Delegate> on_connect;
  rt::Ref<rt::Delegate> on_disconnect;
  rt::Ref<rt::Delegate> on_error;
  rt::Ref<rt::Delegate> on_event;

  // A connect closes the previous connection first; the new one reports from then on.
  void Connect() { Connect(host, port, path); }
  void Connect(const std::string& new_host, const std::string& new_port) {
    Connect(new_host, new_port, path);
  }
  void Connect(const std::string& new_host, const std::string& new_port,
               const std::string& new_path);
  void Emit(const rt::Ref<SocketIoOutMessage>& message);
  void Close();
  bool HasSocket() const { return client_ != nullptr; }
  const std::string& ServerAddress() const { return address_; }

  void Update() override;
  void OnDestroy() override;

  // For tests: the options a connect uses.
  SocketIoOptions options;

 private:
  void Drop();

  std::string address_;
  std::unique_ptr<SocketIoClient> client_;
  rt::Ref<SocketIoSocket> socket_;
};

}  // namespace conn
