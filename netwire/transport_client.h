// The TCP transport of the binary game-server client: owns the socket channel, the transfer
// threads, the frame handler, the response controllers, the size limits, the HTTP tunnel and
// the transport's event dispatcher, turns socket and tunnel notices into transport events, and
// reconnects after an unexpected loss within the window the server grants.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "netwire/client_settings.h"
#include "netwire/client_transport.h"
#include "netwire/frame_transport.h"
#include "netwire/listener_registry.h"
#include "netwire/socket_channel.h"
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

class TransportClient : public rt::Object, public IClientTransport, public IFrameTransport {
 public:
  // Where the transport stands: the mode it connects in and the progress of a reconnection.
  // Only the transitions of NextState change it, always under the transport's lock.
  enum class State {
    kSocket,            // socket mode, no reconnection under way
    kTunnel,            // tunnel mode chosen, the tunnel not connected
    kTunnelConnected,   // the mode cannot change until the tunnel closes
    kReconnectWaiting,  // lost with time left in the window: the next attempt's timer is armed
    // An attempt's connect is under way, or it succeeded and the client has not yet confirmed
    // the session (SetReconnecting(false)).
    kReconnectAttempt,
    kClosed,  // the transport is going away: nothing is armed or attempted any more
  };
  enum class Event {
    kChooseTunnel,  // SetUseTunnel(true); a reconnection under way ends
    kChooseSocket,  // SetUseTunnel(false)
    kTunnelOpened,
    kTunnelClosed,      // the tunnel mode ends with it
    kLost,              // an unexpected socket loss with a reconnection window
    kMarkReconnecting,  // SetReconnecting(true)
    kAttemptArmed,
    kAttemptStarted,
    kGivenUp,         // the window is over
    kSessionResumed,  // SetReconnecting(false)
    kForceClosed,
    kClose,
  };
  // The state table: the state an event leads to, none where the state does not take it.
  static std::optional<State> NextState(State state, Event event);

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
  bool IsReconnecting() const override;
  void SetReconnecting(bool reconnecting) override;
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
  // Waits for the outbound thread to reach an item queued behind everything sent so far.
  bool FlushOutbound(std::chrono::milliseconds wait) override;
  void Shutdown() override;

  // IFrameTransport.
  std::shared_ptr<const SessionKeyHolder> KeyHolder() const override;
  bool UseTunnel() const override;
  // 0 (the default cap) means the larger of 16 MiB and the maximum message size.
  int FrameLengthCap() const override;
  void EnqueueOut(std::function<void()> item) override { transfer_.EnqueueOut(std::move(item)); }
  void WriteFrame(std::vector<uint8_t> frame, uint64_t generation) override;

  void RegisterController(int id, std::shared_ptr<IResponseController> controller);
  IFrameHandler* FrameHandler() const { return frame_handler_.get(); }
  TransferThreads& Transfer() { return transfer_; }
  HttpTunnelClient* Tunnel() const { return tunnel_.get(); }
  State CurrentState() const;
  // The session's cipher key; none (the default) sends every frame in the clear.
  void SetKeyHolder(std::shared_ptr<const SessionKeyHolder> holder);
  void SetFrameLengthCap(int bytes) { frame_length_cap_.store(bytes); }

  void StopWorkers();
  void RaiseDisconnection();
  void OnSocketLost();
  void TryReconnect();

 private:
  // The channel's four handlers, each removed when its subscription goes.
  struct ChannelSubscriptions {
    Subscription connect;
    Subscription disconnect;
    Subscription data;
    Subscription error;
  };

  // Moves along NextState; false (and nothing changes) when the state does not take the event.
  // The caller holds mutex_.
  bool Apply(Event event);
  static bool IsReconnectingState(State state) {
    return state == State::kReconnectWaiting || state == State::kReconnectAttempt;
  }
  void Raise(const char* type, std::shared_ptr<EventArguments> arguments = nullptr);
  void AttachChannel();
  void DetachChannel();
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

  // Set up once by SetFrameHandler and Init before the first connect; not changed after.
  std::unique_ptr<IFrameHandler> frame_handler_;
  std::map<int, std::shared_ptr<IResponseController>> controllers_;
  bool controllers_initialised_ = false;
  std::unique_ptr<ListenerRegistry> dispatcher_;
  std::unique_ptr<HttpTunnelClient> tunnel_;

  // Limits and the reconnection window: set by the client (some on the inbound thread, from
  // the handshake reply) and read by senders on other threads without the lock.
  std::atomic<int> compression_threshold_{kDefaultCompressionThreshold};
  std::atomic<int> max_message_size_{kDefaultMaxMessageSize};
  std::atomic<int> frame_length_cap_{0};
  std::atomic<int> reconnection_seconds_{0};

  mutable std::mutex mutex_;  // guards every field below
  State state_ = State::kSocket;
  // Of a reconnection, valid in the reconnecting states: the first loss and the next attempt's
  // number.
  std::chrono::steady_clock::time_point first_attempt_;
  int attempt_ = 1;
  std::shared_ptr<StreamSocketLayer> channel_;
  ChannelSubscriptions channel_subscriptions_;
  // A dropped channel waits here for the next drop or the transport's end, so that it is never
  // destroyed on one of its own threads.
  std::shared_ptr<StreamSocketLayer> dropped_channel_;
  std::shared_ptr<const SessionKeyHolder> key_holder_;
  std::string connection_mode_ = ConnectionModeNames::kSocket;
  std::string last_host_;
  int last_port_ = 0;
  std::unique_ptr<OneShotTimer> reconnect_timer_;
};

}  // namespace wire
