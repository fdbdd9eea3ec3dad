// The interface through which the client facade drives its transport, the response controllers
// the transport routes received messages to, and the transport's event and mode names.
#pragma once

#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "netwire/client_event.h"
#include "netwire/client_event_texts.h"
#include "netwire/frame_handler.h"

namespace wire {

class ClientLog;
class ClientSettings;
class ISocketChannel;
class ListenerRegistry;
class WireMessage;

// Parameter keys of the transport's and the tunnel's events: the client's keys of the same
// roles, and one the client's table does not have.
struct TransportEventKeys {
  static constexpr std::string_view kSuccess = event_keys::kSuccess;
  static constexpr std::string_view kIsReconnection = "isReconnection";
  static constexpr std::string_view kReason = event_keys::kReason;
  static constexpr std::string_view kMessage = event_keys::kMessage;
  static constexpr std::string_view kData = event_keys::kData;
};

using EventArguments = ClientEventBase::Arguments;

inline std::shared_ptr<EventArguments> MakeEventArguments(
    std::initializer_list<std::pair<std::string_view, std::any>> entries) {
  auto arguments = std::make_shared<EventArguments>();
  for (const auto& [key, value] : entries) (*arguments)[std::string(key)] = value;
  return arguments;
}

// The argument under the key as T; absent or of another kind is a std::bad_any_cast or
// std::out_of_range.
template <typename T>
T EventArgument(const ClientEventBase& event, std::string_view key) {
  return std::any_cast<T>(event.GetArguments()->at(std::string(key)));
}

// What a transport needs of the client facade that owns it.
class IClientFacade {
 public:
  virtual ~IClientFacade() = default;
  virtual ClientLog& Log() = 0;
  // None until the facade's first connect.
  virtual const ClientSettings* Settings() const = 0;
  // Switches the hex dumps of sent and received data on.
  virtual bool DiagnosticsEnabled() const = 0;
  // The own user's id once the login response has set the user.
  virtual std::optional<int> OwnUserId() const = 0;
};

// Handles the messages routed to one controller id, on the thread that decodes them.
class IResponseController {
 public:
  virtual ~IResponseController() = default;
  virtual void Handle(WireMessage& message) = 0;
};

class IClientTransport;

// The system (id 0) and extension (id 1) response controllers of a transport.
struct ResponseControllers {
  std::shared_ptr<IResponseController> system;
  std::shared_ptr<IResponseController> extension;
};
using ControllerFactory = std::function<ResponseControllers(IClientTransport& transport)>;

struct TransportEventNames {
  static constexpr const char* kConnect = "connection";
  static constexpr const char* kDisconnect = "connectionLost";
  static constexpr const char* kReconnectionTry = "connectionRetry";
  static constexpr const char* kIoError = "ioError";
  static constexpr const char* kSecurityError = "securityError";
  static constexpr const char* kDataError = "dataError";
  static const std::array<const char*, 6> kAll;
};

struct ConnectionModeNames {
  static constexpr const char* kSocket = "socket";
  static constexpr const char* kHttpTunnel = "http";
  static const std::array<const char*, 6> kAll;
};

class IClientTransport {
 public:
  virtual ~IClientTransport() = default;

  virtual std::string ConnectionMode() const = 0;
  virtual bool DebugEnabled() const = 0;
  virtual IClientFacade* Facade() const = 0;
  virtual bool IsConnected() const = 0;
  virtual void SetFrameHandler(std::unique_ptr<IFrameHandler> handler) = 0;
  virtual int CompressionThreshold() const = 0;
  virtual void SetCompressionThreshold(int bytes) = 0;
  virtual int MaxMessageSize() const = 0;
  virtual void SetMaxMessageSize(int bytes) = 0;
  virtual std::shared_ptr<ISocketChannel> SocketChannel() const = 0;
  virtual bool IsReconnecting() const = 0;
  virtual void SetReconnecting(bool reconnecting) = 0;
  virtual int ReconnectionSeconds() const = 0;
  virtual void SetReconnectionSeconds(int seconds) = 0;
  virtual ListenerRegistry& EventDispatcher() = 0;
  virtual ClientLog& Log() = 0;
  virtual void SetUseTunnel(bool use_tunnel) = 0;
  virtual void Init(const ControllerFactory& make_controllers) = 0;
  virtual void DropSocket() = 0;
  virtual IResponseController* ControllerById(int id) const = 0;
  virtual void Connect(const std::string& host, int port) = 0;
  virtual void Send(WireMessage& message) = 0;
  virtual void Disconnect(const std::string& reason) = 0;
  virtual void ForceClose() = 0;
  virtual int64_t NextUdpPacketId() = 0;
  virtual bool UsesBinaryFrames() const = 0;
  // Waits until everything sent before the call has been written out; false when the wait ran
  // out first.
  virtual bool FlushOutbound(std::chrono::milliseconds wait) = 0;
  // Closes the transport and joins its threads; nothing calls back after it returns. The owner
  // calls it before it lets go of its pointer to the transport, which those threads read.
  virtual void Shutdown() = 0;

  // The names the client API knows these operations by.
  void SetIoHandler(std::unique_ptr<IFrameHandler> handler) { SetFrameHandler(std::move(handler)); }
  ListenerRegistry& Listeners() { return EventDispatcher(); }
  void Kill() { ForceClose(); }
  void Release() { DropSocket(); }
};

}  // namespace wire
