// TCP transport: connection, sending, transport events and reconnection.
#include "netwire/transport_client.h"

#include <condition_variable>
#include <stdexcept>

#include "netwire/byte_buffer.h"
#include "netwire/client_log.h"
#include "netwire/client_settings.h"
#include "netwire/disconnect_reasons.h"
#include "netwire/faults.h"
#include "netwire/http_tunnel_client.h"
#include "netwire/one_shot_timer.h"
#include "netwire/socket_errors.h"
#include "netwire/socket_frame_handler.h"
#include "netwire/stream_socket_layer.h"

namespace wire {

// Runs one client connection over either a TCP socket or an HTTP tunnel and turns what happens on
// it into transport events. A small state machine, NextState, decides which mode is in force and
// whether a reconnection is under way; its state, the channel and the reconnection data are shared
// between threads under mutex_. Init must come before Connect, since it builds the dispatcher, the
// controllers, the channel and the tunnel. Received bytes go from the channel to the frame
// handler, and frames leave through WriteFrame. A lost socket passes through OnSocketLost,
// TryReconnect and the timer until a session resumes or the time runs out.
const std::array<const char*, 6> TransportEventNames::kAll = {
    kConnect, kDisconnect, kReconnectionTry, kIoError, kSecurityError, kDataError};
// [2] to [5]: the WebSocket modes, text then binary frames, plain then over TLS.
const std::array<const char*, 6> ConnectionModeNames::kAll = {kSocket,
                                                              kHttpTunnel,
                                                              "websocket",
                                                              "websocket-binary",
                                                              "websocket-secure",
                                                              "websocket-binary-secure"};

// Pure transition table: it returns the next state, or nullopt when the event has no meaning in
// the given state. Callers use that refusal to ignore late or repeated events, so a new transition
// here can bring stale timers or callbacks back to life.
std::optional<TransportClient::State> TransportClient::NextState(State state, Event event) {
  switch (event) {
    case Event::kChooseTunnel:
      if (state == State::kClosed || state == State::kTunnelConnected) break;
      return State::kTunnel;
    case Event::kChooseSocket:
      if (state == State::kTunnel) return State::kSocket;
      break;
    case Event::kTunnelOpened:
      if (state == State::kTunnel) return State::kTunnelConnected;
      break;
    case Event::kTunnelClosed:
      if (state == State::kTunnel || state == State::kTunnelConnected) return State::kSocket;
      break;
    case Event::kLost:
      if (state == State::kSocket || state == State::kReconnectAttempt) {
        return State::kReconnectAttempt;
      }
      // A loss reported while an attempt is already waiting is accepted without a change of state,
      // so OnSocketLost goes on to TryReconnect and does not announce a disconnection.
      if (state == State::kReconnectWaiting) return State::kReconnectWaiting;
      break;
    case Event::kMarkReconnecting:
      if (state == State::kSocket) return State::kReconnectAttempt;
      break;
    case Event::kAttemptArmed:
      if (IsReconnectingState(state)) return State::kReconnectWaiting;
      break;
    case Event::kAttemptStarted:
      if (state == State::kReconnectWaiting) return State::kReconnectAttempt;
      break;
    case Event::kGivenUp:
    case Event::kSessionResumed:
    case Event::kForceClosed:
      if (IsReconnectingState(state)) return State::kSocket;
      break;
    case Event::kClose:
      // Closing is accepted from every state.
      return State::kClosed;
  }
  return std::nullopt;
}

TransportClient::TransportClient(IClientFacade* facade) : facade_(facade) {
  // Without a facade the transport keeps a log of its own, so Log() has something to return in
  // either case.
  if (!facade_) own_log_ = std::make_unique<ClientLog>(nullptr);
  transfer_.SetFaultHandler([this](bool inbound, const std::string& message) {
    Log().Error({"transfer thread item failed:", message});
    // A fault that escapes an inbound item is reported as a data error, one from an outbound item
    // as an I/O error.
    Raise(inbound ? TransportEventNames::kDataError : TransportEventNames::kIoError,
          MakeEventArguments({{TransportEventKeys::kMessage, message}}));
  });
}

TransportClient::~TransportClient() { Shutdown(); }

void TransportClient::Shutdown() {
  std::shared_ptr<StreamSocketLayer> channel;
  std::shared_ptr<StreamSocketLayer> dropped;
  std::unique_ptr<OneShotTimer> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Closed first and under the lock: from here ArmReconnectTimer refuses to build a new timer,
    // so the one moved out below is the last.
    Apply(Event::kClose);
    channel = std::move(channel_);
    dropped = std::move(dropped_channel_);
    timer = std::move(reconnect_timer_);
  }
  DetachChannel();
  // Destroyed outside the lock, because the timer's callback takes mutex_ itself.
  timer.reset();
  // Joined here, whoever else still holds them: a send on a channel's own thread (the handshake
  // from the connect handler) holds its channel for the call.
  if (channel) channel->Shutdown();
  if (dropped) dropped->Shutdown();
  transfer_.Stop();
  channel.reset();
  dropped.reset();
  tunnel_.reset();
}

ClientLog& TransportClient::Log() { return facade_ ? facade_->Log() : *own_log_; }

bool TransportClient::DebugEnabled() const { return !facade_ || facade_->DiagnosticsEnabled(); }

std::string TransportClient::ConnectionMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connection_mode_;
}

// The caller must hold mutex_. A false result means the event was refused and state_ is unchanged.
bool TransportClient::Apply(Event event) {
  std::optional<State> next = NextState(state_, event);
  if (!next) return false;
  state_ = *next;
  return true;
}

TransportClient::State TransportClient::CurrentState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

bool TransportClient::IsConnected() const {
  std::shared_ptr<StreamSocketLayer> channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // In tunnel mode the state alone gives the answer. Otherwise the channel is copied out and
    // asked after the lock is released.
    if (state_ == State::kTunnel || state_ == State::kTunnelConnected) {
      return state_ == State::kTunnelConnected;
    }
    channel = channel_;
  }
  return channel && channel->IsConnected();
}

bool TransportClient::UseTunnel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kTunnel || state_ == State::kTunnelConnected;
}

bool TransportClient::IsReconnecting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return IsReconnectingState(state_);
}

void TransportClient::SetReconnecting(bool reconnecting) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!reconnecting) {
    Apply(Event::kSessionResumed);
  } else if (Apply(Event::kMarkReconnecting)) {
    first_attempt_ = std::chrono::steady_clock::now();
    attempt_ = 1;
  }
}

void TransportClient::SetFrameHandler(std::unique_ptr<IFrameHandler> handler) {
  if (frame_handler_) throw ClientFault("the frame handler is already set");
  frame_handler_ = std::move(handler);
}

void TransportClient::SetCompressionThreshold(int bytes) {
  // 100 itself is refused; 101 is the smallest threshold accepted.
  if (bytes <= 100) throw ArgumentFault("compression threshold must be above 100 bytes");
  compression_threshold_.store(bytes);
}

std::shared_ptr<ISocketChannel> TransportClient::SocketChannel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel_;
}

void TransportClient::SetReconnectionSeconds(int seconds) {
  // Negative values become 0, which OnSocketLost takes as no reconnection at all.
  reconnection_seconds_.store(seconds < 0 ? 0 : seconds);
}

ListenerRegistry& TransportClient::EventDispatcher() {
  if (!dispatcher_) throw ClientFault("the transport has no event dispatcher before Init");
  return *dispatcher_;
}

void TransportClient::SetUseTunnel(bool use_tunnel) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kTunnelConnected) {
    throw InvalidOperationFault("the tunnel mode cannot change while the tunnel is connected");
  }
  // The result is ignored on purpose: choosing the socket when it is already in use is refused by
  // the table and changes nothing.
  Apply(use_tunnel ? Event::kChooseTunnel : Event::kChooseSocket);
}

std::shared_ptr<const SessionKeyHolder> TransportClient::KeyHolder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Callers get a shared reference, so a holder in use stays alive when SetKeyHolder replaces it.
  return key_holder_;
}

void TransportClient::SetKeyHolder(std::shared_ptr<const SessionKeyHolder> holder) {
  std::lock_guard<std::mutex> lock(mutex_);
  key_holder_ = std::move(holder);
}

void TransportClient::WriteFrame(std::vector<uint8_t> frame, uint64_t generation) {
  if (UseTunnel()) {
    tunnel_->SendData(ByteBuffer(std::move(frame)));
    return;
  }
  auto channel = SocketChannel();
  // A frame that finds no connected channel is dropped without a fault or an event.
  if (!channel || !channel->IsConnected()) return;
  channel->Write(frame, generation);
}

// Puts a marker behind the items already in the outbound queue and waits for it to run; since
// items run in order, the earlier ones are then done. Returns false when the wait ends first,
// which is also the outcome while the transfer threads are stopped or when called on the outbound
// thread itself.
bool TransportClient::FlushOutbound(std::chrono::milliseconds wait) {
  struct Flag {
    std::mutex mutex;
    std::condition_variable done;
    bool written = false;
  };
  // Shared with the queued item, which may run long after a timed-out caller has left.
  auto flag = std::make_shared<Flag>();
  transfer_.EnqueueOut([flag] {
    std::lock_guard<std::mutex> lock(flag->mutex);
    flag->written = true;
    flag->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(flag->mutex);
  // The marker may have run before the wait begins; the flag, not the signal, decides.
  return flag->done.wait_for(lock, wait, [&] { return flag->written; });
}

int TransportClient::FrameLengthCap() const {
  int cap = frame_length_cap_.load();
  // An explicit cap above 0 wins. Otherwise the cap follows the maximum message size but never
  // falls below the fixed minimum.
  return cap > 0 ? cap : std::max(kMinFrameLengthCap, MaxMessageSize());
}

// May be called again. After DropSocket a further call attaches a fresh channel, while the
// dispatcher, controllers and tunnel of the first call are kept.
void TransportClient::Init(const ControllerFactory& make_controllers) {
  if (!dispatcher_) dispatcher_ = std::make_unique<ListenerRegistry>(this);
  // The factory must not run twice: RegisterController faults on an id that is taken, and 0 and 1
  // are taken after the first pass.
  if (!controllers_initialised_) {
    ResponseControllers made = make_controllers(*this);
    RegisterController(0, std::move(made.system));
    RegisterController(1, std::move(made.extension));
    controllers_initialised_ = true;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel_) return;
  }
  AttachChannel();
  if (!tunnel_) {
    tunnel_ = std::make_unique<HttpTunnelClient>(*this);
    tunnel_->AddListener(HttpTunnelEventNames::kConnect,
                         [this](ClientEventBase&) { OnTunnelOpen(); });
    tunnel_->AddListener(HttpTunnelEventNames::kData,
                         [this](ClientEventBase& event) { OnTunnelData(event); });
    tunnel_->AddListener(HttpTunnelEventNames::kDisconnect,
                         [this](ClientEventBase&) { OnTunnelClosed(); });
    tunnel_->AddListener(HttpTunnelEventNames::kError,
                         [this](ClientEventBase& event) { OnTunnelError(event); });
    tunnel_->AddListener(HttpTunnelEventNames::kSecurityError,
                         [this](ClientEventBase& event) { OnTunnelError(event); });
  }
}

void TransportClient::AttachChannel() {
  // The no-delay setting is passed as a function, so the settings are read when the layer asks. No
  // facade or no settings gives false.
  auto channel = std::make_shared<StreamSocketLayer>(Log(), transfer_, [this] {
    const ClientSettings* settings = facade_ ? facade_->Settings() : nullptr;
    return settings != nullptr && settings->TcpNoDelay();
  });
  // The handlers hold a bare pointer to this transport, so the subscriptions have to end before it
  // does; Shutdown sees to that through DetachChannel.
  ChannelSubscriptions subscriptions{
      .connect = channel->OnConnect().Subscribe([this] { OnChannelOpen(); }),
      .disconnect = channel->OnDisconnect().Subscribe([this] { OnSocketLost(); }),
      .data = channel->OnData().Subscribe(
          [this](const std::vector<uint8_t>& bytes) { OnChannelData(bytes); }),
      .error = channel->OnError().Subscribe(
          [this](const std::string& message, int code) { OnChannelError(message, code); })};
  std::lock_guard<std::mutex> lock(mutex_);
  channel_ = std::move(channel);
  channel_subscriptions_ = std::move(subscriptions);
}

void TransportClient::DetachChannel() {
  // Declared outside the locked block, so the subscriptions are released only after mutex_ is
  // free.
  ChannelSubscriptions subscriptions;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    subscriptions = std::move(channel_subscriptions_);
  }
}

void TransportClient::RegisterController(int id, std::shared_ptr<IResponseController> controller) {
  if (!controller) throw ArgumentNullFault("a response controller is required");
  if (controllers_.count(id) != 0) {
    throw ArgumentFault("a response controller with id {} is already registered", id);
  }
  controllers_[id] = std::move(controller);
}

IResponseController* TransportClient::ControllerById(int id) const {
  auto it = controllers_.find(id);
  // The map keeps ownership; an unknown id gives null.
  return it == controllers_.end() ? nullptr : it->second.get();
}

void TransportClient::Connect(const std::string& host, int port) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Remembered before anything can fail, since OnReconnectTimer connects to this same address.
    last_host_ = host;
    last_port_ = port;
  }
  // Started before connecting, so that the connection's first items find a running thread. Does
  // nothing if the threads already run.
  transfer_.Start();
  if (UseTunnel()) {
    const ClientSettings* settings = facade_ ? facade_->Settings() : nullptr;
    int rate = settings ? settings->TunnelPollingRate() : 750;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connection_mode_ = ConnectionModeNames::kHttpTunnel;
    }
    tunnel_->SetPollInterval(rate);
    tunnel_->Connect(host, port);
    return;
  }
  auto channel = SocketChannel();
  if (!channel) throw ClientFault("the transport has no socket channel: Init first");
  channel->Connect(host, port);
  std::lock_guard<std::mutex> lock(mutex_);
  connection_mode_ = ConnectionModeNames::kSocket;
}

void TransportClient::Send(WireMessage& message) {
  if (!frame_handler_) throw ClientFault("the transport has no frame handler");
  frame_handler_->Codec().EncodeAndSend(message);
}

void TransportClient::Disconnect(const std::string& reason) {
  if (UseTunnel()) {
    if (tunnel_) tunnel_->Close(true);
  } else if (auto channel = SocketChannel()) {
    channel->Disconnect(reason);
  }
  // Only asks the threads to stop and does not wait, so a disconnect may come from a transfer
  // thread.
  StopWorkers();
}

void TransportClient::StopWorkers() { transfer_.StopAsync(); }

void TransportClient::DropSocket() {
  std::shared_ptr<StreamSocketLayer> channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channel = channel_;
  }
  if (!channel) return;
  // Detached before the disconnect, so that closing this channel does not come back as
  // OnSocketLost and start a reconnection.
  DetachChannel();
  if (channel->IsConnected()) channel->Disconnect();
  std::shared_ptr<StreamSocketLayer> older;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The dropped channel is kept until the next drop or Shutdown. The one it replaces is moved
    // out here and released after the lock is gone.
    older = std::move(dropped_channel_);
    dropped_channel_ = std::move(channel_);
  }
  transfer_.StopAsync();
}

int64_t TransportClient::NextUdpPacketId() {
  throw ClientFault("this transport has no UDP channel");
}

void TransportClient::Raise(const char* type, std::shared_ptr<EventArguments> arguments) {
  // Faults before Init, when there is no dispatcher yet.
  EventDispatcher().Dispatch(rt::MakeRef<TransportEvent>(type, std::move(arguments)));
}

void TransportClient::RaiseDisconnection() {
  // Stopped first: a listener may connect again at once, and that connect's threads must not be
  // stopped by this disconnection.
  StopWorkers();
  Raise(TransportEventNames::kDisconnect,
        MakeEventArguments({{TransportEventKeys::kReason, DisconnectReasons::Lost()}}));
}

void TransportClient::OnChannelOpen() {
  // The reset runs on the inbound thread ahead of any data of the new connection.
  transfer_.EnqueueIn([this] {
    if (frame_handler_) frame_handler_->Reset();
  });
  // The state is still a reconnecting one at this point, since only SetReconnecting(false) marks
  // the session as resumed. That is how listeners tell a reconnection from a first connect.
  Raise(TransportEventNames::kConnect,
        MakeEventArguments({{TransportEventKeys::kSuccess, true},
                            {TransportEventKeys::kIsReconnection, IsReconnecting()}}));
}

void TransportClient::OnChannelData(const std::vector<uint8_t>& bytes) {
  try {
    ByteBuffer buffer(bytes);
    frame_handler_->HandleIncoming(buffer);
  } catch (const FrameLengthFault& fault) {
    Log().Error({"received data cannot be framed:", fault.what()});
    Raise(TransportEventNames::kDataError,
          MakeEventArguments({{TransportEventKeys::kMessage, std::string(fault.what())}}));
    // Past a bad length there is no next frame to find: the connection goes.
    if (auto channel = SocketChannel()) channel->Disconnect();
  } catch (const std::exception& fault) {
    // Other faults are reported with the same event, but the connection stays open and later data
    // is still handled.
    Log().Error({"received data failed:", fault.what()});
    Raise(TransportEventNames::kDataError,
          MakeEventArguments({{TransportEventKeys::kMessage, std::string(fault.what())}}));
  }
}

void TransportClient::OnChannelError(const std::string& message, int code) {
  // A failed attempt during a reconnection leads to the next attempt instead of an I/O error
  // event.
  if (IsReconnecting()) {
    TryReconnect();
    return;
  }
  Raise(TransportEventNames::kIoError,
        MakeEventArguments(
            {{TransportEventKeys::kMessage, message + " ; " + SocketErrorName(code)}}));
}

// Decides between reconnecting and reporting the end. With 0 reconnection seconds, or in a state
// where kLost is refused, the disconnection is raised at once.
void TransportClient::OnSocketLost() {
  bool reconnect = false;
  bool first_loss = false;
  if (reconnection_seconds_.load() != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    first_loss = state_ == State::kSocket;
    reconnect = Apply(Event::kLost);
    // The time window starts at the first loss only. Later failed attempts find another state and
    // use up the same window.
    if (reconnect && first_loss) {
      first_attempt_ = std::chrono::steady_clock::now();
      attempt_ = 1;
    }
  }
  if (!reconnect) {
    RaiseDisconnection();
    return;
  }
  // Listeners hear of the reconnection once, at the first loss; later attempts appear only in the
  // log.
  if (first_loss) Raise(TransportEventNames::kReconnectionTry);
  TryReconnect();
}

// Arms the next attempt or gives up when the window has passed. With 30 seconds allowed, a failure
// 12 seconds after the first loss leaves 18 and arms the timer; one at 31 leaves -1 and ends in a
// disconnection event. The decision is made under the lock, but the event is raised outside it,
// because a listener may call methods such as IsReconnecting that take mutex_.
void TransportClient::TryReconnect() {
  std::chrono::duration<double> remaining;
  int attempt = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!IsReconnectingState(state_)) return;
    remaining = first_attempt_ + std::chrono::seconds(reconnection_seconds_.load()) -
                std::chrono::steady_clock::now();
    if (remaining.count() <= 0) {
      Apply(Event::kGivenUp);
    } else {
      Apply(Event::kAttemptArmed);
      // Counts from 1, the value set at the first loss.
      attempt = attempt_++;
    }
  }
  if (remaining.count() <= 0) {
    RaiseDisconnection();
    return;
  }
  Log().Info({"reconnection attempt", std::to_string(attempt), "with",
              std::to_string(remaining.count()), "seconds left"});
  ArmReconnectTimer();
}

void TransportClient::ArmReconnectTimer() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shutdown may have run since TryReconnect released the lock; a timer built now would outlive
  // its clean-up.
  if (state_ == State::kClosed) return;
  if (!reconnect_timer_) {
    reconnect_timer_ = std::make_unique<OneShotTimer>([this] { OnReconnectTimer(); });
  }
  reconnect_timer_->Arm(kReconnectionInterval);
}

void TransportClient::OnReconnectTimer() {
  std::string host;
  int port;
  std::shared_ptr<StreamSocketLayer> channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a waiting attempt may start. A timer that fires after ForceClose, a resumed session or
    // Shutdown is refused here and does nothing.
    if (!Apply(Event::kAttemptStarted)) return;
    host = last_host_;
    port = last_port_;
    channel = channel_;
  }
  if (channel) channel->Connect(host, port);
}

void TransportClient::ForceClose() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Leaves the reconnecting state before the timer is cancelled, so a callback already on its
    // way is refused as well.
    Apply(Event::kForceClosed);
    if (reconnect_timer_) reconnect_timer_->Cancel();
  }
  // Closed with a reason, so the channel's own loss handling stays out: one disconnection event.
  auto channel = SocketChannel();
  if (channel && channel->IsConnected()) channel->Disconnect(DisconnectReasons::Lost());
  RaiseDisconnection();
}

void TransportClient::OnTunnelOpen() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Applied before the event is raised, so a listener that asks IsConnected gets true.
    Apply(Event::kTunnelOpened);
  }
  if (frame_handler_) frame_handler_->Reset();
  Raise(TransportEventNames::kConnect,
        MakeEventArguments(
            {{TransportEventKeys::kSuccess, true}, {TransportEventKeys::kIsReconnection, false}}));
}

void TransportClient::OnTunnelData(ClientEventBase& event) {
  auto data = EventArgument<rt::Ref<ByteBuffer>>(event, TransportEventKeys::kData);
  frame_handler_->HandleIncoming(*data);
}

void TransportClient::OnTunnelClosed() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Falls back to socket mode, so the tunnel has to be chosen again through SetUseTunnel before
  // the next Connect uses it.
  Apply(Event::kTunnelClosed);
}

void TransportClient::OnTunnelError(ClientEventBase& event) {
  auto message = EventArgument<std::string>(event, TransportEventKeys::kMessage);
  Log().Error({"tunnel error:", message});
  // Reported only; the tunnel state does not change here.
  Raise(TransportEventNames::kIoError,
        MakeEventArguments({{TransportEventKeys::kMessage, message}}));
}

}  // namespace wire
