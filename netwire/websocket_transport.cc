// WebSocket transport: set-up, connection, sending and the transport events.
#include "netwire/websocket_transport.h"

#include <exception>

#include "netwire/byte_buffer.h"
#include "netwire/client_log.h"
#include "netwire/disconnect_reasons.h"
#include "netwire/faults.h"
#include "netwire/message_codec.h"
#include "netwire/socket_errors.h"
#include "netwire/transport_client.h"
#include "netwire/websocket_channel.h"
#include "netwire/wire_message.h"

namespace wire {

// Carries the client's messages over one WebSocket channel and turns what the channel reports into
// transport events. Init creates the dispatcher, the controllers and a subscribed channel; it and
// SetFrameHandler must both come before Connect. Sends go through the frame handler's codec, which
// fetches the channel back from here, while received data goes to the frame handler and on to a
// controller. The mutex guards the channel, its subscriptions and the connect settings, and is
// released before the channel is called. DropSocket detaches the channel, after which Init can
// make a new one.
WebSocketTransport::WebSocketTransport(IClientFacade* facade, bool binary, bool secure)
    : facade_(facade), binary_(binary), secure_(secure) {
  if (!facade_) own_log_ = std::make_unique<ClientLog>(nullptr);
}

// The channel's handlers capture this object, so they must be unsubscribed before its members are
// destroyed.
WebSocketTransport::~WebSocketTransport() { DropSocket(); }

std::string WebSocketTransport::ConnectionMode() const {
  // The table index is 2 for plain text, 3 for plain binary, 4 for secure text and 5 for secure
  // binary, so the order of kAll matters here.
  return ConnectionModeNames::kAll[2 + (binary_ ? 1 : 0) + (secure_ ? 2 : 0)];
}

// Without a facade there is nobody to ask, and diagnostics count as enabled.
bool WebSocketTransport::DebugEnabled() const { return !facade_ || facade_->DiagnosticsEnabled(); }

ClientLog& WebSocketTransport::Log() { return facade_ ? facade_->Log() : *own_log_; }

void WebSocketTransport::LogUnsupported(std::string_view operation) {
  Log().Debug({"WebSocket transport:", "not supported in mode", ConnectionMode(), "-", operation,
               "ignored"});
}

bool WebSocketTransport::IsConnected() const {
  std::shared_ptr<WebSocketChannel> channel = Channel();
  return channel && channel->IsConnected();
}

void WebSocketTransport::SetFrameHandler(std::unique_ptr<IFrameHandler> handler) {
  if (frame_handler_) throw ClientFault("the frame handler is already set");
  frame_handler_ = std::move(handler);
}

void WebSocketTransport::SetCompressionThreshold(int bytes) {
  // 100 is rejected and 101 is the smallest value accepted.
  if (bytes <= 100) throw ArgumentFault("compression threshold must be above 100 bytes");
  compression_threshold_.store(bytes);
}

// Returns a shared copy, so a caller can go on using the channel while another thread drops it. It
// is null before Init and after DropSocket, and callers must check for that.
std::shared_ptr<WebSocketChannel> WebSocketTransport::Channel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel_;
}

std::shared_ptr<ISocketChannel> WebSocketTransport::SocketChannel() const { return Channel(); }

void WebSocketTransport::SetReconnecting(bool /*reconnecting*/) {
  LogUnsupported("set reconnecting");
}

void WebSocketTransport::SetReconnectionSeconds(int seconds) {
  // Zero is what ReconnectionSeconds reports anyway, so asking for it is not logged.
  if (seconds > 0) LogUnsupported("set reconnection seconds");
}

void WebSocketTransport::SetUseTunnel(bool /*use_tunnel*/) { LogUnsupported("set use tunnel"); }

ListenerRegistry& WebSocketTransport::EventDispatcher() {
  if (!dispatcher_) throw ClientFault("the transport has no event dispatcher before Init");
  return *dispatcher_;
}

int WebSocketTransport::FrameLengthCap() const {
  int cap = frame_length_cap_.load();
  // An explicit cap wins even when it is below the minimum. With none set, a maximum message size
  // of 10000 gives 16777216, and one of 20000000 gives 20000000.
  return cap > 0 ? cap : std::max(kMinFrameLengthCap, MaxMessageSize());
}

void WebSocketTransport::SetTrustFile(std::string path) {
  std::lock_guard<std::mutex> lock(mutex_);
  trust_file_ = std::move(path);
}

void WebSocketTransport::SetConnectTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  connect_timeout_ = timeout;
}

WebSocketOptions WebSocketTransport::LinkOptions() const {
  WebSocketOptions options;
  // Read before the lock is taken, as it needs only atomics. The queue limit is not set here and
  // keeps its default.
  options.max_message_bytes = static_cast<size_t>(FrameLengthCap());
  std::lock_guard<std::mutex> lock(mutex_);
  options.ca_file = trust_file_;
  options.connect_timeout = connect_timeout_;
  return options;
}

void WebSocketTransport::AddController(int id, std::shared_ptr<IResponseController> controller) {
  if (!controller) throw ArgumentNullFault("a response controller is required");
  // Checked first because the assignment below would silently replace a registered controller.
  if (controllers_.count(id) != 0) {
    throw ArgumentFault("a response controller with id {} is already registered: {}", id,
                        static_cast<const void*>(controller.get()));
  }
  controllers_[id] = std::move(controller);
}

// The raw pointer stays owned by the map. Entries are neither removed nor replaced, so it is valid
// as long as the transport is.
IResponseController* WebSocketTransport::ControllerById(int id) const {
  auto it = controllers_.find(id);
  return it == controllers_.end() ? nullptr : it->second.get();
}

// May be called again: the dispatcher and controllers are made once and kept, and a new channel is
// made only when there is none, as after DropSocket.
void WebSocketTransport::Init(const ControllerFactory& make_controllers) {
  // Comes before the factory call, so controllers can already use EventDispatcher while they are
  // being built.
  if (!dispatcher_) dispatcher_ = std::make_unique<ListenerRegistry>(this);
  if (!controllers_initialised_) {
    ResponseControllers made = make_controllers(*this);
    AddController(0, std::move(made.system));
    AddController(1, std::move(made.extension));
    controllers_initialised_ = true;
  }
  if (Channel()) return;
  auto channel = std::make_shared<WebSocketChannel>(*this, secure_);
  ChannelSubscriptions subscriptions{
      .connect = channel->OnConnect().Subscribe([this] { OnChannelConnect(); }),
      .disconnect = channel->OnDisconnect().Subscribe([this] { OnChannelDisconnect(); }),
      .data = channel->OnData().Subscribe(
          [this](const std::vector<uint8_t>& bytes) { OnChannelData(bytes); }),
      .text = channel->OnText().Subscribe([this](const std::string& text) { OnChannelText(text); }),
      .error = channel->OnError().Subscribe(
          [this](const std::string& message, int code) { OnChannelError(message, code); })};
  // The channel is published only once all its handlers are attached, so whoever gets it from
  // Channel finds it fully subscribed.
  std::lock_guard<std::mutex> lock(mutex_);
  channel_ = std::move(channel);
  subscriptions_ = std::move(subscriptions);
}

void WebSocketTransport::DropSocket() {
  std::shared_ptr<WebSocketChannel> channel;
  ChannelSubscriptions subscriptions;
  {
    // Both members are moved out under the lock and dealt with after it is released, because the
    // mutex is not recursive and Channel takes it too. A second call finds no channel and returns,
    // so Shutdown followed by the destructor is fine.
    std::lock_guard<std::mutex> lock(mutex_);
    channel = std::move(channel_);
    subscriptions = std::move(subscriptions_);
  }
  if (!channel) return;
  // The subscriptions go first, so the channel's disconnection reaches nobody.
  subscriptions = {};
  if (channel->IsConnected()) channel->Disconnect();
}

void WebSocketTransport::Connect(const std::string& host, int port) {
  std::shared_ptr<WebSocketChannel> channel;
  {
    // Host and port are recorded even if the call then throws for want of a channel. The lock ends
    // before the channel connects, since LinkOptions needs the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    last_host_ = host;
    last_port_ = port;
    channel = channel_;
  }
  if (!channel) throw ClientFault("the transport has no socket channel: Init first");
  channel->Connect(host, port);
}

std::string WebSocketTransport::LastHost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_host_;
}

int WebSocketTransport::LastPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_port_;
}

void WebSocketTransport::Send(WireMessage& message) {
  if (!frame_handler_) throw ClientFault("the transport has no frame handler");
  frame_handler_->Codec().EncodeAndSend(message);
}

void WebSocketTransport::Disconnect(const std::string& reason) {
  // Does nothing without a channel. No event is raised here; one follows only if the channel
  // reports a disconnection.
  if (std::shared_ptr<WebSocketChannel> channel = Channel()) channel->Disconnect(reason);
}

void WebSocketTransport::ForceClose() {
  // Without a reason the channel reports the disconnection, which is what a hard close owes
  // the client: the session it ends must not look alive.
  std::shared_ptr<WebSocketChannel> channel = Channel();
  if (channel && channel->IsConnected()) channel->Disconnect();
}

void WebSocketTransport::Raise(const char* type, std::shared_ptr<EventArguments> arguments) {
  EventDispatcher().Dispatch(rt::MakeRef<TransportEvent>(type, std::move(arguments)));
}

void WebSocketTransport::OnChannelConnect() {
  Raise(TransportEventNames::kConnect,
        MakeEventArguments(
            {{TransportEventKeys::kSuccess, true}, {TransportEventKeys::kIsReconnection, false}}));
}

void WebSocketTransport::OnChannelDisconnect() {
  // The channel's notification carries no reason, so every disconnection it reports is raised as
  // lost.
  Raise(TransportEventNames::kDisconnect,
        MakeEventArguments({{TransportEventKeys::kReason, DisconnectReasons::Lost()}}));
}

void WebSocketTransport::RaiseDataError(const std::exception& fault) {
  Log().Error({"received WebSocket message failed:", fault.what()});
  Raise(TransportEventNames::kDataError,
        MakeEventArguments({{TransportEventKeys::kMessage, std::string(fault.what())}}));
}

// The catch covers more than bad frames: decoding calls the controller directly, so a standard
// exception from its Handle also becomes a data error. The frame handler is used unchecked and
// must be set before data arrives.
void WebSocketTransport::OnChannelData(const std::vector<uint8_t>& bytes) {
  try {
    ByteBuffer buffer(bytes);
    frame_handler_->HandleIncoming(buffer);
  } catch (const std::exception& fault) {
    RaiseDataError(fault);
  }
}

void WebSocketTransport::OnChannelText(const std::string& text) {
  // A bad text message is a data error like a bad frame: the connection and the messages after
  // it go on.
  try {
    frame_handler_->HandleIncomingText(text);
  } catch (const std::exception& fault) {
    RaiseDataError(fault);
  }
}

// Connection faults get an event type separate from data errors. The text joins the channel's
// message and the name of the error code with " ; ".
void WebSocketTransport::OnChannelError(const std::string& message, int code) {
  Raise(TransportEventNames::kIoError,
        MakeEventArguments(
            {{TransportEventKeys::kMessage, message + " ; " + SocketErrorName(code)}}));
}

}  // namespace wire
