// The client facade: set-up, connection and handshake, sending, the event queue and the session
// call-backs of the response handlers.
#include "netclient/game_server_client.h"

#include <condition_variable>
#include <exception>
#include <utility>

#include "netclient/client_texts.h"
#include "netclient/commands.h"
#include "netclient/protocol.h"
#include "netclient/response_controllers.h"
#include "netclient/room_commands.h"
#include "netwire/disconnect_reasons.h"
#include "netwire/faults.h"
#include "netwire/server_error_texts.h"
#include "netwire/socket_frame_handler.h"
#include "netwire/transport_client.h"
#include "netwire/websocket_channel.h"
#include "netwire/websocket_frame_handler.h"
#include "netwire/websocket_transport.h"

namespace client {

namespace names = wire::event_names;
namespace keys = wire::event_keys;

// Stands between the transport and the listeners: transport events become client events in a
// queue, and PumpEvents delivers them on the pumping thread. Connect starts the transport, a
// successful connect event sends the handshake, and the reply stores the token and limits before
// the result is raised; login and other commands then go through Send. One mutex guards the
// session fields and another the queue, and neither is held while listeners run. When a session
// ends, its registries are replaced as a whole rather than emptied.
GameServerClient::GameServerClient() : GameServerClient(std::nullopt) {}

namespace {

// Runs in the member initializer, so a bad mode throws before SetUp builds a transport. No mode
// passes through and selects TCP; 0 and 3 are accepted, -1 and 4 are not.
std::optional<int> CheckedWebSocketMode(std::optional<int> mode) {
  if (mode && (*mode < 0 || *mode > 3)) {
    throw wire::ArgumentFault("Invalid WebSocket mode: {} is outside 0 to 3", *mode);
  }
  return mode;
}

}  // namespace

GameServerClient::GameServerClient(std::optional<int> websocket_mode)
    : websocket_mode_(CheckedWebSocketMode(websocket_mode)) {
  protocol::RegisterSecretKeys();
  SetUp(false);
}

// Waiters are let go first: a transport thread blocked in EnqueueEvent for room in the queue would
// never end, since no pump will make room any more, and Shutdown could not join it.
GameServerClient::~GameServerClient() {
  // The transport's threads call back into this object: stop them while it is still whole.
  ReleaseQueueWaiters();
  if (transport_) {
    Transport().Release();
    // The pointer stays until the threads that read it are joined.
    transport_->Shutdown();
    transport_.reset();
  }
}

// The constructor already makes the call that counts, with diagnostics off, so a later SetUp(true)
// returns before it stores its argument. SetDiagnostics changes the flag afterwards.
void GameServerClient::SetUp(bool diagnostics) {
  if (set_up_.load()) return;
  diagnostics_.store(diagnostics);
  if (websocket_mode_) {
    auto transport = std::make_unique<wire::WebSocketTransport>(
        this, wire::WebSocketTransport::ModeIsBinary(*websocket_mode_),
        wire::WebSocketTransport::ModeIsSecure(*websocket_mode_));
    transport->SetIoHandler(std::make_unique<wire::WebSocketFrameHandler>(*transport));
    transport_ = std::move(transport);
  } else {
    auto transport = std::make_unique<wire::TransportClient>(this);
    transport->SetIoHandler(std::make_unique<wire::SocketFrameHandler>(*transport));
    transport_ = std::move(transport);
  }
  transport_->Init(MakeResponseControllers);
  wire::ListenerRegistry& events = transport_->Listeners();
  using Handler = void (GameServerClient::*)(wire::ClientEventBase&);
  // The order must match wire::TransportEventNames::kAll, because the loop pairs the two by index.
  // Moving an entry on one side alone would send events to the wrong handler.
  const std::array<Handler, 6> handlers = {
      &GameServerClient::OnTransportConnect,       &GameServerClient::OnTransportDisconnection,
      &GameServerClient::OnTransportRetry,         &GameServerClient::OnTransportIoError,
      &GameServerClient::OnTransportSecurityError, &GameServerClient::OnTransportDataError};
  for (size_t i = 0; i < handlers.size(); ++i) {
    events.AddListener(
        wire::TransportEventNames::kAll[i],
        [this, handler = handlers[i]](wire::ClientEventBase& event) { (this->*handler)(event); });
  }
  set_up_.store(true);
  // Creates the first model. Users, Rooms, Buddies and JoinedRooms use the model without a null
  // check, so one must exist from set-up on.
  ResetModel();
}

wire::IClientTransport& GameServerClient::Transport() { return *transport_; }

bool GameServerClient::IsConnected() const { return transport_ && transport_->IsConnected(); }

std::shared_ptr<GameServerClient::Model> GameServerClient::CurrentModel() const {
  std::lock_guard lock(session_mutex_);
  return model_;
}

// The aliasing constructor of shared_ptr is used: the result points at the registry but owns a
// share of the whole Model. A caller's registry, and the others it refers to, thus stay alive when
// a reset swaps in a new model meanwhile. Rooms and Buddies work the same way.
std::shared_ptr<GlobalUserRegistry> GameServerClient::Users() const {
  std::shared_ptr<Model> model = CurrentModel();
  return std::shared_ptr<GlobalUserRegistry>(model, &model->users);
}

std::shared_ptr<RoomRegistry> GameServerClient::Rooms() const {
  std::shared_ptr<Model> model = CurrentModel();
  return std::shared_ptr<RoomRegistry>(model, &model->rooms);
}

std::shared_ptr<BuddyRegistry> GameServerClient::Buddies() const {
  std::shared_ptr<Model> model = CurrentModel();
  return std::shared_ptr<BuddyRegistry>(model, &model->buddies);
}

void GameServerClient::RememberOnlineStateBefore(bool online) {
  std::lock_guard lock(session_mutex_);
  online_state_before_ = online;
}

// Reads and clears in one step under the lock, so a remembered state is handed out once; a second
// call gets none.
std::optional<bool> GameServerClient::TakeOnlineStateBefore() {
  std::lock_guard lock(session_mutex_);
  return std::exchange(online_state_before_, std::nullopt);
}

rt::Ref<RemoteUser> GameServerClient::OwnUser() const {
  std::lock_guard lock(session_mutex_);
  return own_user_;
}

// Works on its own reference to the user, so Id is read after the lock is released even if another
// thread replaces the own user.
std::optional<int> GameServerClient::OwnUserId() const {
  rt::Ref<RemoteUser> user = OwnUser();
  if (!user) return std::nullopt;
  return user->Id();
}

rt::Ref<RemoteRoom> GameServerClient::CurrentRoom() const {
  std::lock_guard lock(session_mutex_);
  return current_room_;
}

std::optional<std::string> GameServerClient::ServerSessionId() const {
  std::lock_guard lock(session_mutex_);
  return session_token_;
}

std::optional<std::string> GameServerClient::CurrentZone() const {
  std::lock_guard lock(session_mutex_);
  return current_zone_;
}

std::shared_ptr<ILatencyMonitor> GameServerClient::LatencyMonitor() const {
  std::lock_guard lock(session_mutex_);
  return latency_monitor_;
}

void GameServerClient::SetLatencyMonitor(std::shared_ptr<ILatencyMonitor> monitor) {
  std::lock_guard lock(session_mutex_);
  latency_monitor_ = std::move(monitor);
}

// The temporary shared_ptr lives until the end of the expression, which keeps the model alive
// during the call.
std::vector<rt::Ref<RemoteRoom>> GameServerClient::JoinedRooms() const {
  return CurrentModel()->rooms.GetJoinedRooms();
}

rt::Ref<RemoteRoom> GameServerClient::RoomById(int32_t id) const {
  return CurrentModel()->rooms.GetRoomById(id);
}

// This text is also the API version of the handshake: 1, 7 and 5 joined by the separator.
std::string GameServerClient::GetVersion() const {
  std::string separator(texts::kVersionSeparator);
  return std::to_string(kVersionMajor) + separator + std::to_string(kVersionMinor) + separator +
         std::to_string(kVersionSub);
}

int GameServerClient::ReconnectionSeconds() const { return transport_->ReconnectionSeconds(); }

void GameServerClient::SetReconnectionSeconds(int seconds) {
  transport_->SetReconnectionSeconds(seconds);
}

// Drops everything tied to the session, the token included, but keeps the latency monitor
// installed. The new model is built before the lock is taken, so readers see either the old
// session or the new one, not a mixture.
void GameServerClient::ResetModel() {
  auto model = std::make_shared<Model>(&log_, this);
  std::shared_ptr<ILatencyMonitor> monitor;
  {
    std::lock_guard lock(session_mutex_);
    model_ = std::move(model);
    monitor = latency_monitor_;
    current_zone_.reset();
    session_token_.reset();
    current_room_ = nullptr;
    own_user_ = nullptr;
    online_state_before_.reset();
  }
  // A join left unanswered by the old session would otherwise make Send drop later joins.
  join_pending_.store(false);
  // Called outside the lock: a monitor that asked the client for session data from here would
  // block on the non-recursive session_mutex_.
  if (monitor) monitor->Release();
}

// Unlike ResetModel this keeps session_token_: the connection is not closed here, and the next
// login needs the token to hash its password. The monitor is stopped, and only if it is running,
// rather than released.
void GameServerClient::ResetAfterLogout() {
  std::shared_ptr<ILatencyMonitor> monitor = LatencyMonitor();
  if (monitor && monitor->IsRunning()) monitor->Stop();
  auto model = std::make_shared<Model>(&log_, this);
  {
    std::lock_guard lock(session_mutex_);
    model_ = std::move(model);
    current_room_ = nullptr;
    current_zone_.reset();
    own_user_ = nullptr;
    online_state_before_.reset();
  }
  join_pending_.store(false);
}

// When already connected or connecting it logs a warning and returns without raising an event. The
// host and port checks come before connecting_ is set, so a bad argument leaves the client free
// for another Connect.
void GameServerClient::Connect(std::optional<std::string> host, int port) {
  if (IsConnected()) {
    log_.Warn({texts::kAlreadyConnected});
    return;
  }
  if (connecting_.load()) {
    log_.Warn({texts::kAlreadyConnecting});
    return;
  }
  {
    std::lock_guard lock(event_mutex_);
    // Recording the caller's id is what turns on waiting for other threads; before the first
    // Connect none of them waits. Clearing queue_closing_ puts the queue limit back in force after
    // an earlier Disconnect.
    pump_thread_ = std::this_thread::get_id();
    queue_closing_ = false;
    full_logged_ = false;
  }
  // The settings are made once and kept, since Settings hands out a raw pointer to them. The
  // tunnel and diagnostics flags are copied here, at the first Connect only.
  if (!own_settings_) {
    own_settings_ = std::make_unique<wire::ClientSettings>();
    own_settings_->SetUseHttpTunnel(use_http_tunnel_.load());
    own_settings_->SetDebug(diagnostics_.load());
    settings_.store(own_settings_.get());
  }
  if (!host) host = own_settings_->Host();
  if (port == -1) port = own_settings_->Port();
  if (host->empty()) throw wire::ArgumentFault("Invalid host: none or empty");
  if (port < 0 || port > 65535) throw wire::ArgumentFault("Invalid port: outside 0 to 65535");
  {
    // Kept for the tunnel fallback, which has to reach the same host again.
    std::lock_guard lock(session_mutex_);
    last_host_ = *host;
  }
  // Set before the transport starts, because OnTransportIoError and OnTransportSecurityError
  // ignore errors while it is false.
  connecting_.store(true);
  // A failed attempt released the socket; this gives the transport a fresh one.
  transport_->Init(MakeResponseControllers);
  transport_->Connect(*host, port);
}

void GameServerClient::OnTransportConnect(wire::ClientEventBase& event) {
  // Success means only that the transport is connected. ConnectionResult waits for the handshake
  // reply.
  if (wire::EventArgument<bool>(event, wire::TransportEventKeys::kSuccess)) {
    SendHandshake(wire::EventArgument<bool>(event, wire::TransportEventKeys::kIsReconnection));
    return;
  }
  log_.Warn({texts::kConnectionFailed});
  OnConnectionFailure(event);
}

void GameServerClient::SendHandshake(bool is_reconnection) {
  std::optional<std::string> token;
  // The token is still there because OnTransportRetry leaves the session untouched; it is cleared
  // only when the model is reset.
  if (is_reconnection) token = ServerSessionId();
  HandshakeCommand handshake(GetVersion(), token, std::string(texts::kClientType));
  Send(handshake);
}

// A failure in plain socket mode is not reported at once if tunnelling is allowed: the attempt is
// repeated through the tunnel with connecting_ still true. A failure in another mode, or with
// tunnelling off, ends the attempt and raises ConnectionResult.
void GameServerClient::OnConnectionFailure(wire::ClientEventBase& event) {
  std::string mode = transport_->ConnectionMode();
  if (mode == wire::ConnectionModeNames::kSocket && use_http_tunnel_.load()) {
    transport_->SetUseTunnel(true);
    const wire::ClientSettings* settings = Settings();
    std::string host;
    {
      std::lock_guard lock(session_mutex_);
      host = last_host_;
    }
    transport_->Connect(host, settings ? settings->HttpPort() : 8080);
    Raise(names::kTunnelFallback);
    return;
  }
  bool websocket = false;
  // Entries of kAll from index 2 on count as WebSocket modes, so the first two places must stay
  // with the other modes.
  for (size_t i = 2; i < wire::ConnectionModeNames::kAll.size(); ++i) {
    websocket = websocket || mode == wire::ConnectionModeNames::kAll[i];
  }
  // Lets the next Connect begin with the plain socket again instead of the tunnel that has just
  // failed.
  if (!websocket) transport_->SetUseTunnel(false);
  std::string message;
  // Missing arguments or a missing key leave the message empty. A message that is present must be
  // held as a std::string, since any_cast by value throws on another type.
  if (event.GetArguments()) {
    auto it = event.GetArguments()->find(std::string(wire::TransportEventKeys::kMessage));
    if (it != event.GetArguments()->end()) message = std::any_cast<std::string>(it->second);
  }
  // Released before the failure is told, so that a listener's next Connect gets a fresh socket
  // and running threads instead of the ones this release is about to drop.
  Transport().Release();
  connecting_.store(false);
  Raise(names::kConnectionResult,
        wire::MakeEventArguments({{keys::kSuccess, false}, {keys::kErrorMessage, message}}));
}

// A null error code means that the server accepted. An accepted reconnection raises
// ReconnectionDone and keeps the model, while a new connection raises ConnectionResult. With an
// error code, a reconnection ends as a lost session and a new connection is refused.
void GameServerClient::OnHandshakeReply(wire::ClientEventBase& handshake) {
  namespace hs = protocol::handshake_keys;
  auto content = wire::EventArgument<rt::Ref<wire::TypedObject>>(handshake, keys::kMessage);
  if (!content) throw wire::ClientFault("{}", texts::kBadHandshakeLimits);
  if (content->IsNull(protocol::error_keys::kCode)) {
    int threshold = content->GetInt(hs::kCompressionThreshold);
    int max_size = content->GetInt(hs::kMaxMessageSize);
    // A threshold of 100 is refused and 101 accepted; a maximum size of 0 is refused and 1
    // accepted.
    if (threshold <= 100 || max_size <= 0) {
      // Unusable limits would leave every later send failing: refuse the session instead.
      RefuseConnection(wire::MakeEventArguments(
          {{keys::kSuccess, false},
           {keys::kErrorMessage, std::string(texts::kBadHandshakeLimits)}}));
      return;
    }
    {
      std::lock_guard lock(session_mutex_);
      // Stored before the result is raised, so that a listener can log in at once: LoginCommand
      // hashes the password with this token.
      session_token_ = content->GetUtfString(hs::kSessionToken);
    }
    transport_->SetCompressionThreshold(threshold);
    transport_->SetMaxMessageSize(max_size);
    if (DiagnosticsEnabled()) {
      log_.Debug({texts::kHandshakeTrace, std::to_string(transport_->CompressionThreshold())});
    }
    if (transport_->IsReconnecting()) {
      transport_->SetReconnecting(false);
      Raise(names::kReconnectionDone);
      return;
    }
    connecting_.store(false);
    Raise(names::kConnectionResult, wire::MakeEventArguments({{keys::kSuccess, true}}));
    return;
  }
  int16_t code = content->GetShort(protocol::error_keys::kCode);
  // The server may leave the arguments out; the text lookup then gets an empty list.
  std::vector<std::string> arguments = content->GetUtfStringArray(protocol::error_keys::kArguments)
                                           .value_or(std::vector<std::string>{});
  std::string text = wire::ServerErrorTexts::GetText(code, log_, arguments);
  if (transport_->IsReconnecting()) {
    // The server will not resume the session: it is lost, and no retry would change that.
    transport_->SetReconnecting(false);
    HandleClientDisconnection(wire::DisconnectReasons::Lost());
    return;
  }
  RefuseConnection(wire::MakeEventArguments(
      {{keys::kSuccess, false}, {keys::kErrorMessage, text}, {keys::kErrorCode, code}}));
}

void GameServerClient::RefuseConnection(std::shared_ptr<wire::EventArguments> result) {
  // The refused session is unusable; closing it keeps a later Connect possible. It is closed
  // before anyone hears of the refusal: a listener that connects again at once must not have its
  // new connection's threads stopped by this close.
  transport_->Disconnect(wire::DisconnectReasons::Requested());
  connecting_.store(false);
  Raise(names::kConnectionResult, std::move(result));
}

// Nothing is returned, so a command dropped for want of a connection shows only in the log. Joins
// are limited to one at a time through join_pending_, which Send sets and an answer or a reset
// clears.
void GameServerClient::Send(ICommand& command) {
  if (!IsConnected()) {
    log_.Warn({texts::kCannotSend, command.TypeName()});
    return;
  }
  bool join = dynamic_cast<JoinRoomCommand*>(&command) != nullptr;
  // Drops a second join without a log line, before Validate and Execute have run.
  if (join && join_pending_.load()) return;
  try {
    command.Validate(*this);
    command.Execute(*this);
    wire::WireMessage message = command.GetMessage();
    // Pending only once the join is on its way; an answer clears it.
    if (join && join_pending_.exchange(true)) return;
    try {
      transport_->Send(message);
    } catch (...) {
      // Nothing was sent, so no answer will come to clear the flag, and later joins would be
      // dropped.
      if (join) join_pending_.store(false);
      throw;
    }
  } catch (const wire::ValidationFault& fault) {
    std::string line(fault.what());
    // Gathers the errors into one line after the fault's text, so a refused command logs one
    // warning however many rules it breaks.
    for (const std::string& error : fault.Errors()) {
      line.append(texts::kErrorListOpen);
      line.append(error);
      line.append(texts::kErrorListClose);
    }
    log_.Warn({line});
  } catch (const wire::CodecFault& fault) {
    log_.Warn({fault.what()});
  }
}

void GameServerClient::Subscribe(std::string_view type, wire::EventListener listener) {
  listeners_.AddListener(type, std::move(listener));
}

void GameServerClient::UnsubscribeAll() { listeners_.RemoveAll(); }

void GameServerClient::RaiseEvent(rt::Ref<wire::ClientEventBase> event) {
  EnqueueEvent(std::move(event));
}

void GameServerClient::EnqueueEvent(rt::Ref<wire::ClientEventBase> event) {
  std::unique_lock lock(event_mutex_);
  // With the default limit, a transport thread that brings an event while 10000 are queued has to
  // wait. Once queue_closing_ is set the queue never counts as full.
  const auto full = [this] { return events_.size() >= max_queued_events_ && !queue_closing_; };
  // Log lines never wait: the one saying that the queue is full is raised from here.
  const bool may_wait = pump_thread_ != std::thread::id() &&
                        std::this_thread::get_id() != pump_thread_ &&
                        !dynamic_cast<wire::ClientLogEvent*>(event.get());
  if (may_wait && full()) {
    if (!full_logged_) {
      // Set before the lock is released, so that another waiting thread does not log the same
      // warning.
      full_logged_ = true;
      // The warning comes back into EnqueueEvent as a log event, which locks event_mutex_ again;
      // holding it here would deadlock.
      lock.unlock();
      log_.Warn({texts::kEventQueueFull, std::to_string(max_queued_events_)});
      lock.lock();
    }
    // The condition is tested before the first sleep as well as after each wake, so room made
    // while the warning was logged is not missed.
    event_space_.wait(lock, [&] { return !full(); });
  }
  events_.push_back(std::move(event));
}

void GameServerClient::ReleaseQueueWaiters() {
  std::lock_guard lock(event_mutex_);
  queue_closing_ = true;
  event_space_.notify_all();
}

void GameServerClient::SetMaxQueuedEvents(size_t count) {
  std::lock_guard lock(event_mutex_);
  // A limit of 0 would count even an empty queue as full, and a waiting thread would never go on.
  max_queued_events_ = std::max<size_t>(count, 1);
  // A higher limit may already leave room, so waiting threads test the condition again without a
  // pump.
  event_space_.notify_all();
}

size_t GameServerClient::MaxQueuedEvents() const {
  std::lock_guard lock(event_mutex_);
  return max_queued_events_;
}

size_t GameServerClient::QueuedEvents() {
  std::lock_guard lock(event_mutex_);
  return events_.size();
}

void GameServerClient::Raise(std::string_view type,
                             std::shared_ptr<wire::EventArguments> arguments) {
  EnqueueEvent(rt::MakeRef<wire::ClientEvent>(std::string(type), std::move(arguments)));
}

void GameServerClient::PumpEvents() {
  if (websocket_mode_) {
    // Held for the call: a failure it reports may have the transport let go of the channel.
    if (auto channel =
            std::dynamic_pointer_cast<wire::WebSocketChannel>(transport_->SocketChannel())) {
      // A fault while decoding is logged here, so the events already queued are still delivered
      // below.
      try {
        channel->ProcessIncoming();
      } catch (const std::exception& fault) {
        log_.Error({texts::kListenerFailed, fault.what()});
      }
    }
  }
  // Called every frame, mostly with nothing queued: an empty pump allocates nothing.
  std::vector<rt::Ref<wire::ClientEventBase>> batch;
  {
    std::lock_guard lock(event_mutex_);
    if (events_.empty()) return;
    // Taking the whole queue at once lets listeners run without event_mutex_. Events they raise
    // land in the emptied queue and wait for the next pump, so a listener that keeps raising
    // events cannot hold this call forever.
    batch.swap(events_);
    event_space_.notify_all();
  }
  for (const rt::Ref<wire::ClientEventBase>& event : batch) {
    try {
      listeners_.Dispatch(event);
    } catch (const std::exception& fault) {
      log_.Error({texts::kListenerFailed, fault.what()});
    }
  }
}

void GameServerClient::Disconnect() {
  if (!IsConnected()) {
    log_.Info({texts::kNotConnected});
    return;
  }
  // With a window of 0 there is no reconnection to call off, so the command is skipped.
  if (transport_->ReconnectionSeconds() > 0) {
    ManualDisconnectCommand command;
    Send(command);
    // Gives the command up to 100 ms to be written before the connection is closed. A timeout is
    // only logged, and the disconnection goes on.
    if (!transport_->FlushOutbound(kManualDisconnectWait))
      log_.Warn({texts::kManualDisconnectNotWritten});
  }
  // The inbound thread may be waiting for room in the queue; closing joins it.
  ReleaseQueueWaiters();
  HandleClientDisconnection(wire::DisconnectReasons::Requested());
}

void GameServerClient::HandleClientDisconnection(const std::optional<std::string>& reason) {
  // Set to 0 before the close, so that no reconnection window is left when the transport
  // disconnects.
  transport_->SetReconnectionSeconds(0);
  transport_->Disconnect(reason.value_or(wire::DisconnectReasons::Requested()));
  connecting_.store(false);
  ResetModel();
  // Queued after the reset, so the session has already been cleared by the time a listener hears
  // of the loss.
  if (reason) Raise(names::kConnectionLost, wire::MakeEventArguments({{keys::kReason, *reason}}));
}

// Resets nothing itself: the transport's disconnection event leads to OnTransportDisconnection,
// which resets the model and raises ConnectionLost. Doing either here would do it twice.
void GameServerClient::DropConnection() {
  transport_->SetReconnectionSeconds(0);
  transport_->Kill();
}

void GameServerClient::OnTransportDisconnection(wire::ClientEventBase& event) {
  connecting_.store(false);
  ResetModel();
  Raise(names::kConnectionLost,
        wire::MakeEventArguments({{keys::kReason, wire::EventArgument<std::string>(
                                                      event, wire::TransportEventKeys::kReason)}}));
}

void GameServerClient::OnTransportRetry(wire::ClientEventBase& /*event*/) {
  Raise(names::kReconnectionTry);
}

void GameServerClient::OnTransportIoError(wire::ClientEventBase& event) {
  // Errors count as a failed attempt only until the handshake is accepted or the failure reported;
  // after that connecting_ is false and they are passed over here.
  if (connecting_.load()) OnConnectionFailure(event);
}

void GameServerClient::OnTransportSecurityError(wire::ClientEventBase& event) {
  if (connecting_.load()) OnConnectionFailure(event);
}

void GameServerClient::OnTransportDataError(wire::ClientEventBase& event) {
  Raise(names::kTransportDataError,
        wire::MakeEventArguments(
            {{keys::kErrorMessage,
              wire::EventArgument<std::string>(event, wire::TransportEventKeys::kMessage)}}));
}

// Expects an event with arguments. A zone that is missing or not text stores none, replacing any
// earlier zone, because any_cast on a pointer gives null instead of throwing.
void GameServerClient::StoreLoginZone(wire::ClientEventBase& login) {
  std::optional<std::string> zone;
  auto it = login.GetArguments()->find(std::string(keys::kZone));
  if (it != login.GetArguments()->end()) {
    if (const auto* text = std::any_cast<std::string>(&it->second)) zone = *text;
  }
  std::lock_guard lock(session_mutex_);
  current_zone_ = std::move(zone);
}

void GameServerClient::SetOwnUser(rt::Ref<RemoteUser> user) {
  std::lock_guard lock(session_mutex_);
  own_user_ = std::move(user);
}

void GameServerClient::SetCurrentRoom(rt::Ref<RemoteRoom> room) {
  std::lock_guard lock(session_mutex_);
  current_room_ = std::move(room);
}

// With A and B joined and B current, leaving A keeps B. Leaving B takes the first room of the
// joined list, or none when the list is empty.
void GameServerClient::OnOwnUserLeft(const RemoteRoom& room) {
  // Fetched before the lock below, because JoinedRooms locks session_mutex_ itself and a
  // std::mutex cannot be locked twice by one thread.
  std::vector<rt::Ref<RemoteRoom>> joined = JoinedRooms();
  std::lock_guard lock(session_mutex_);
  if (current_room_ && current_room_.get() != &room && current_room_->IsJoined()) return;
  current_room_ = joined.empty() ? nullptr : joined.front();
}

}  // namespace client
