// The WebSocket transport of the binary game-server client: the same messages as over TCP,
// carried as one protocol frame per binary WebSocket message, or as the envelope's JSON per text
// message. It has no transfer threads: the client's event pump has the channel process what
// arrived (ProcessIncoming), so decoding, routing and every transport event run on the pumping
// thread. It neither reconnects nor tunnels.
//
//   WebSocketTransport transport(&facade, /*binary=*/true, /*secure=*/true);
//   transport.SetFrameHandler(std::make_unique<WebSocketFrameHandler>(transport));
//   transport.Init(make_controllers);
//   transport.Connect("games.example.org", 443);
//   ... each frame: transport.Channel()->ProcessIncoming();
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "netwire/client_transport.h"
#include "netwire/listener_registry.h"
#include "netwire/socket_channel.h"
#include "netwire/websocket_client.h"

namespace wire {

class WebSocketChannel;

class WebSocketTransport : public rt::Object, public IClientTransport {
 public:
  static constexpr int kDefaultCompressionThreshold = 2'000'000;
  static constexpr int kDefaultMaxMessageSize = 10'000;
  // The least cap on a received message, unless the maximum message size is larger.
  static constexpr int kMinFrameLengthCap = 16 << 20;

  // The client's WebSocket mode 0 to 3: binary frames for 2 and 3, TLS for 1 and 3.
  static bool ModeIsBinary(int mode) { return mode == 2 || mode == 3; }
  static bool ModeIsSecure(int mode) { return mode == 1 || mode == 3; }

  // The facade may be none; then the transport keeps a log of its own.
  WebSocketTransport(IClientFacade* facade, bool binary, bool secure);
  ~WebSocketTransport() override;
  WebSocketTransport(const WebSocketTransport&) = delete;
  WebSocketTransport& operator=(const WebSocketTransport&) = delete;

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
  bool IsReconnecting() const override { return false; }
  void SetReconnecting(bool reconnecting) override;
  int ReconnectionSeconds() const override { return 0; }
  void SetReconnectionSeconds(int seconds) override;
  ListenerRegistry& EventDispatcher() override;
  ClientLog& Log() override;
  void SetUseTunnel(bool use_tunnel) override;
  void Init(const ControllerFactory& make_controllers) override;
  // Unsubscribes from the channel, disconnects it when connected and forgets it.
  void DropSocket() override;
  IResponseController* ControllerById(int id) const override;
  void Connect(const std::string& host, int port) override;
  void Send(WireMessage& message) override;
  void Disconnect(const std::string& reason) override;
  // Closes the connection at once; the disconnection event follows, as after a loss.
  void ForceClose() override;
  int64_t NextUdpPacketId() override { return 0; }
  bool UsesBinaryFrames() const override { return binary_; }
  // Sends are handed to the WebSocket client at once, and its close writes them first.
  bool FlushOutbound(std::chrono::milliseconds) override { return true; }
  void Shutdown() override { DropSocket(); }

  void AddController(int id, std::shared_ptr<IResponseController> controller);
  // The debug line for an operation this transport does not have.
  void LogUnsupported(std::string_view operation);
  std::shared_ptr<WebSocketChannel> Channel() const;
  IFrameHandler* FrameHandler() const { return frame_handler_.get(); }
  bool IsSecure() const { return secure_; }
  std::string LastHost() const;
  int LastPort() const;

  // The largest received message (and inflated frame body); 0, the default, means the larger
  // of 16 MiB and the maximum message size. A larger message closes the connection.
  void SetFrameLengthCap(int bytes) { frame_length_cap_.store(bytes); }
  int FrameLengthCap() const;
  // A PEM file of certificate authorities trusted besides the system's, for the next connect.
  void SetTrustFile(std::string path);
  void SetConnectTimeout(std::chrono::milliseconds timeout);
  // What the next connection is opened with.
  WebSocketOptions LinkOptions() const;

 private:
  // The channel's five handlers, each removed when its subscription goes.
  struct ChannelSubscriptions {
    Subscription connect;
    Subscription disconnect;
    Subscription data;
    Subscription text;
    Subscription error;
  };

  void Raise(const char* type, std::shared_ptr<EventArguments> arguments = nullptr);
  void OnChannelConnect();
  void OnChannelDisconnect();
  void OnChannelData(const std::vector<uint8_t>& bytes);
  void OnChannelText(const std::string& text);
  void OnChannelError(const std::string& message, int code);
  void RaiseDataError(const std::exception& fault);

  IClientFacade* facade_;
  const bool binary_;
  const bool secure_;
  std::unique_ptr<ClientLog> own_log_;

  // Set up once by SetFrameHandler and Init before the first connect; not changed after.
  std::unique_ptr<IFrameHandler> frame_handler_;
  std::map<int, std::shared_ptr<IResponseController>> controllers_;
  bool controllers_initialised_ = false;
  std::unique_ptr<ListenerRegistry> dispatcher_;

  std::atomic<int> compression_threshold_{kDefaultCompressionThreshold};
  std::atomic<int> max_message_size_{kDefaultMaxMessageSize};
  std::atomic<int> frame_length_cap_{0};

  mutable std::mutex mutex_;  // guards the fields below
  std::shared_ptr<WebSocketChannel> channel_;
  ChannelSubscriptions subscriptions_;
  std::string last_host_;
  int last_port_ = 0;
  std::string trust_file_;
  std::chrono::milliseconds connect_timeout_{WebSocketOptions{}.connect_timeout};
};

}  // namespace wire
