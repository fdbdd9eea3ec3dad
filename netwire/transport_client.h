// The TCP transport of the binary game-server client: owns the socket channel, the transfer
// threads, the frame handler, the response controllers, the size limits, the HTTP tunnel and
// the transport's event dispatcher, turns socket and tunnel notices into transport events, and
// reconnects after an unexpected loss within the window the server grants.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "netwire/client_settings.h"
#include "netwire/client_transport.h"
#include "netwire/listener_registry.h"
#include "netwire/transfer_threads.h"

namespace wire {

class ClientEventBase;
class HttpTunnelClient;
class OneShotTimer;
class StreamSocketLayer;

// An event of the transport; its type is one of TransportEventNames.
class TransportEvent : public ClientEventBase {
 public:
  using ClientEventBase::ClientEventBase;
};

class TransportClient : public rt::Object, public IClientTransport {
 public:
  static constexpr int kDefaultCompressionThreshold = 2'000'000;
  static constexpr int kDefaultMaxMessageSize = 10'000;
  // The reader's default cap on a received frame length, unless the maximum message size is
  // larger.
  static constexpr int kMinFrameLengthCap = 16 << 20;
  static constexpr std::chrono::milliseconds kReconnectionInterval{1000};

  // The facade may be none (a transport on its own, as in tests); then the transport keeps a
  // log of its own.
  explicit TransportClient(IClientFacade* facade);
  ~TransportClient() override;
  TransportClient(const TransportClient&) = delete;
  TransportClient& operator=(const TransportClient&) = delete;

  std::string ConnectionMode() const override;
  bool DebugEnabled() const override;
  IClientFacade* Facade() const override { return facade_; }
  bool IsConnected() const override;
  void SetFrameHandler(std::unique_ptr<IFrameHandler> handler) override;
  int CompressionThreshold() const override { return compression_threshold_.load(); }
  void SetCompressionThreshold(int bytes) override;
  int MaxMessageSize() const override { return max_message_size_.load(); }
  void SetMaxMessageSize(int bytes) override { max_message_size_.store(bytes); }
  std::shared_ptr<ISocketChannel> SocketChannel() const override;
  bool IsReconnecting() const override { return reconnecting_.load(); }
  void SetReconnecting(bool reconnecting) override { reconnecting_.store(reconnecting); }
  int ReconnectionSeconds() const override { return reconnection_seconds_.load(); }
  void SetReconnectionSeconds(int seconds) override;
  ListenerRegistry& EventDispatcher() override;
  ClientLog& Log() override;
  void SetUseTunnel(bool use_tunnel) override;
  void Init(const ControllerFactory& make_controllers) override;
  void DropSocket() override;
  IResponseController* ControllerById(int id) const override;
  void Connect(const std::string& host, int port) override;
  void Send(WireMessage& message) override;
  void Disconnect(const std::string& reason) override;
  void ForceClose() override;
  int64_t NextUdpPacketId() override;
  bool UsesBinaryFrames() const override { return true; }

  void RegisterController(int id, std::shared_ptr<IResponseController> controller);
  IFrameHandler* FrameHandler() const { return frame_handler_.get(); }
  TransferThreads& Transfer() { return transfer_; }
  bool UseTunnel() const { return use_tunnel_.load(); }
  HttpTunnelClient* Tunnel() const { return tunnel_.get(); }
  std::shared_ptr<const SessionKeyHolder> KeyHolder() const;
  // The session's cipher key; none (the default) sends every frame in the clear.
  void SetKeyHolder(std::shared_ptr<const SessionKeyHolder> holder);
  // The largest received frame length accepted; 0 (the default) means the larger of 16 MiB
  // and the maximum message size.
  int FrameLengthCap() const;
  void SetFrameLengthCap(int bytes) { frame_length_cap_.store(bytes); }

  void StopWorkers();
  void RaiseDisconnection();
  void OnSocketLost();
  void TryReconnect();

 private:
  void Raise(const char* type, std::shared_ptr<EventArguments> arguments = nullptr);
  void AttachChannel();
  void DetachChannel(StreamSocketLayer& channel);
  void ArmReconnectTimer();
  void OnReconnectTimer();
  void OnChannelOpen();
  void OnChannelData(const std::vector<uint8_t>& bytes);
  void OnChannelError(const std::string& message, int code);
  void OnTunnelOpen();
  void OnTunnelData(ClientEventBase& event);
  void OnTunnelClosed();
  void OnTunnelError(ClientEventBase& event);

  IClientFacade* facade_;
  std::unique_ptr<ClientLog> own_log_;
  TransferThreads transfer_;
  std::unique_ptr<IFrameHandler> frame_handler_;
  std::map<int, std::shared_ptr<IResponseController>> controllers_;
  bool controllers_initialised_ = false;
  std::atomic<int> compression_threshold_{kDefaultCompressionThreshold};
  std::atomic<int> max_message_size_{kDefaultMaxMessageSize};
  std::atomic<int> frame_length_cap_{0};
  std::unique_ptr<ListenerRegistry> dispatcher_;
  std::unique_ptr<HttpTunnelClient> tunnel_;
  std::atomic<bool> use_tunnel_{false};
  std::atomic<bool> tunnel_connected_{false};
  std::shared_ptr<const SessionKeyHolder> key_holder_;
  std::atomic<bool> closing_{false};

  mutable std::mutex mutex_;  // guards the fields below
  std::shared_ptr<StreamSocketLayer> channel_;
  // A dropped channel waits here for the next drop or the transport's end, so that it is never
  // destroyed on one of its own threads.
  std::shared_ptr<StreamSocketLayer> dropped_channel_;
  std::vector<int> channel_handlers_;
  std::string connection_mode_ = ConnectionModeNames::kSocket;
  std::string last_host_;
  int last_port_ = 0;
  std::atomic<int> reconnection_seconds_{0};
  std::atomic<bool> reconnecting_{false};
  std::optional<std::chrono::steady_clock::time_point> first_attempt_;
  int attempt_ = 1;
  std::unique_ptr<OneShotTimer> reconnect_timer_;
};

}  // namespace wire
