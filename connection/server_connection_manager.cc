// The connection manager's life cycle, mode switching and request forwarding.
#include "connection/server_connection_manager.h"

#include "connection/binary_server_transport.h"
#include "connection/connect_routine.h"
#include "connection/legacy_server_transport.h"
#include "engine/application.h"
#include "engine/log.h"

namespace conn {
namespace {

// Keeps one protocol transport behind a stable front, so callers and event handlers stay in place
// while the protocol underneath is swapped. Init is the single place where a transport is made: it
// takes it from a factory shared by the whole class, and Awake and SetMode both go through it.
// Requests then pass straight to the transport, and answers come back when Tick pumps it, which
// raises the manager's events inside that call. Without a transport, requests are dropped silently
// and queries give neutral values such as false, -1 or empty text.
std::unique_ptr<IServerTransport> BuiltInTransport(ServerTransportMode mode,
                                                   ServerConnectionManager& owner) {
  switch (mode) {
    case ServerTransportMode::kLegacy:
      return std::make_unique<LegacyServerTransport>(&owner);
    case ServerTransportMode::kBinary:
      return std::make_unique<BinaryServerTransport>(&owner);
  }
  // Reached only by a value outside the enum, such as a cast from 2; Init then finds no transport
  // to start.
  return nullptr;
}

// The static inside the function is built on first use, so a factory can be set during static
// initialisation too. The result is a reference because SetTransportFactory assigns through it.
ServerConnectionManager::TransportFactory& Factory() {
  static ServerConnectionManager::TransportFactory factory = BuiltInTransport;
  return factory;
}

std::string ModeText(ServerTransportMode mode) {
  return std::to_string(static_cast<int32_t>(mode));
}

}  // namespace

ServerConnectionManager::~ServerConnectionManager() = default;

void ServerConnectionManager::OnDestroy() {
  SingletonBehaviour::OnDestroy();
  // The events are different template instances and cannot share an array, so a fold over the
  // comma operator calls Clear on each in turn.
  auto each = [](auto&... events) { (events.Clear(), ...); };
  // VisitReferences repeats this list. A new event belongs in both: left out here, its handlers
  // outlive OnDestroy; left out there, its script delegates go unreported.
  each(on_initialised, on_extension_xml, on_extension_json, on_extension_string,
       on_extension_response, on_connection, on_connection_lost, on_login, on_logout, on_join_room,
       on_user_enter_room, on_user_exit_room, on_user_count, on_spectator_switch, on_player_switch,
       on_public_message, on_private_message, on_session_key, on_reconnecting, on_reconnected,
       on_data_error);
}

// Reports only handlers added with a key; a native handler added without one has no delegate to
// show and is passed over.
void ServerConnectionManager::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  auto each = [&](const auto&... events) { (events.VisitKeys(visit), ...); };
  each(on_initialised, on_extension_xml, on_extension_json, on_extension_string,
       on_extension_response, on_connection, on_connection_lost, on_login, on_logout, on_join_room,
       on_user_enter_room, on_user_exit_room, on_user_count, on_spectator_switch, on_player_switch,
       on_public_message, on_private_message, on_session_key, on_reconnecting, on_reconnected,
       on_data_error);
}

void ServerConnectionManager::SetTransportFactory(TransportFactory factory) {
  // A transport already made is untouched; the new factory first counts at the next Init.
  Factory() = factory ? std::move(factory) : BuiltInTransport;
}

// The flag is tested here, after the caller has already built the text, so the joining is paid for
// even with debug off.
void ServerConnectionManager::DebugLine(const std::string& text) const {
  if (debug_) engine::Debug::Log("ServerConnectionManager: " + text);
}

void ServerConnectionManager::Awake() {
  SingletonBehaviour::Awake();
  // A second component of this class stops here, so it makes no transport and raises no
  // on_initialised.
  if (Instance().get() != this) return;
  // Reset before Init, because Init raises on_initialised and its handlers may read or set these
  // two.
  busy_ = false;
  deadline_ = 0;
  Init();
  engine::Application::SetRunInBackground(true);
}

void ServerConnectionManager::Init() {
  DebugLine("init, mode " + ModeText(mode_));
  if (mode_ == ServerTransportMode::kLegacy || mode_ == ServerTransportMode::kBinary) {
    // The old transport is closed before it is dropped, so its client never outlives it
    // connected.
    if (transport_) transport_->Close();
    // Emptied before the factory runs; a plain assignment would build the new transport while the
    // old one still existed.
    transport_.reset();
    transport_ = Factory()(mode_, *this);
  }
  // A factory that returned nothing ends here, with the old transport already gone and
  // on_initialised not raised.
  if (!transport_) return;
  transport_->Init();
  transport_->SetDebug(debug_);
  // Comes last, so a handler finds the transport initialised and may use it at once.
  on_initialised.Raise(*this);
}

void ServerConnectionManager::SetMode(ServerTransportMode mode) {
  // Compares the stored value, not the transport in use. After SetModeValue(kBinary),
  // SetMode(kBinary) returns here and builds nothing; only Init applies the change.
  if (mode == mode_) return;
  DebugLine("set mode, old mode " + ModeText(mode_));
  mode_ = mode;
  Init();
}

void ServerConnectionManager::SetServer(ServerTransportMode mode, const std::string& host,
                                        std::optional<int32_t> port,
                                        const std::optional<std::string>& zone) {
  // Runs before the address is stored, so on_initialised handlers raised by it still see the old
  // host, port and zone. With port 9339 stored and 9000 passed, they read 9339.
  SetMode(mode);
  host_ = host;
  if (port) port_ = *port;
  if (zone) zone_ = *zone;
}

void ServerConnectionManager::Tick() {
  // Handlers of the server events run inside PumpEvents, so a slow handler holds up the fixed
  // step.
  if (transport_ && transport_->IsReady()) transport_->PumpEvents();
}

void ServerConnectionManager::Shutdown() {
  if (!transport_ || !transport_->IsReady()) return;
  DebugLine("shutdown, mode " + ModeText(mode_));
  transport_->Close();
  // Also ends a BeginConnect routine started on this manager. The transport object itself stays
  // held after Close.
  StopAllCoroutines();
}

void ServerConnectionManager::SetDebug(bool debug) {
  // Stored as well as forwarded, since Init hands the stored value to each transport it makes
  // later.
  debug_ = debug;
  if (transport_) transport_->SetDebug(debug);
}

rt::Ref<ConnectRoutine> ServerConnectionManager::BeginConnect(
    ServerTransportMode mode, const std::string& host, std::optional<int32_t> port,
    const std::optional<std::string>& zone, const std::string& user, const std::string& password,
    const rt::Ref<rt::Object>& parameters) {
  // The routine receives its own reference to this manager, so the manager must be owned through
  // Ref, not placed on the stack.
  return rt::MakeRef<ConnectRoutine>(rt::Ref<ServerConnectionManager>(this),
                                     ConnectRoutine::Request{.mode = mode,
                                                             .host = host,
                                                             .port = port,
                                                             .zone = zone,
                                                             .user = user,
                                                             .password = password,
                                                             .parameters = parameters});
}

void ServerConnectionManager::Connect() {
  DebugLine("connect " + host_ + ":" + std::to_string(port_) + " zone " + zone_);
  if (transport_) transport_->Connect();
}

void ServerConnectionManager::Disconnect() {
  DebugLine("disconnect " + host_ + ":" + std::to_string(port_) + " zone " + zone_);
  if (transport_) transport_->Disconnect();
}

void ServerConnectionManager::Login(const std::string& user, const std::string& password) {
  // Only the user name is written to the log; the password is left out.
  DebugLine("login " + user);
  if (transport_) transport_->Login(user, password);
}

void ServerConnectionManager::Login(const std::string& user, const std::string& password,
                                    const std::optional<std::string>& zone,
                                    const rt::Ref<rt::Object>& parameters) {
  // The log shows an absent zone as empty text, while the call below uses the stored one: with no
  // zone given and "GameZone" stored, the login goes to GameZone. A zone given as an empty string
  // is passed on empty.
  DebugLine("login " + user + " zone " + zone.value_or(""));
  if (transport_) transport_->Login(user, password, zone ? *zone : zone_, parameters);
}

void ServerConnectionManager::Logout() {
  if (transport_) transport_->Logout();
}

// The shorter forms rely on the transport interface for the missing values: JoinRoom(5) arrives as
// room 5, empty password, player, current room left, room to leave -1.
void ServerConnectionManager::JoinRoom(const RoomKey& room) {
  if (transport_) transport_->JoinRoom(room);
}

void ServerConnectionManager::JoinRoom(const RoomKey& room, const std::string& password) {
  if (transport_) transport_->JoinRoom(room, password);
}

void ServerConnectionManager::JoinRoom(const RoomKey& room, const std::string& password,
                                       bool as_spectator) {
  if (transport_) transport_->JoinRoom(room, password, as_spectator);
}

void ServerConnectionManager::JoinRoom(const RoomKey& room, const std::string& password,
                                       bool as_spectator, bool keep_current_room) {
  if (transport_) transport_->JoinRoom(room, password, as_spectator, keep_current_room);
}

void ServerConnectionManager::JoinRoom(const RoomKey& room, const std::string& password,
                                       bool as_spectator, bool keep_current_room,
                                       int32_t room_to_leave) {
  if (transport_) {
    transport_->JoinRoom(room, password, as_spectator, keep_current_room, room_to_leave);
  }
}

void ServerConnectionManager::LeaveRoom(int32_t room_id) {
  if (transport_) transport_->LeaveRoom(room_id);
}

void ServerConnectionManager::SendExtension(const rt::Ref<rt::Object>& message) {
  if (transport_) transport_->SendExtension(message);
}

void ServerConnectionManager::SendPublicMessage(const std::string& text) {
  // Tests the stored mode, so after SetModeValue(kBinary) the text is dropped even while a legacy
  // transport is still in place.
  if (transport_ && mode_ == ServerTransportMode::kLegacy) transport_->SendPublicMessage(text);
}

void ServerConnectionManager::SendPublicMessage(const std::string&, int32_t) {}

void ServerConnectionManager::SendPrivateMessage(const std::string&, int32_t) {}

void ServerConnectionManager::SendPrivateMessage(const std::string&, int32_t, int32_t) {}

bool ServerConnectionManager::IsReady() const { return transport_ && transport_->IsReady(); }

bool ServerConnectionManager::IsConnected() const {
  return transport_ && transport_->IsConnected();
}

bool ServerConnectionManager::IsConnecting() const {
  return transport_ && transport_->IsConnecting();
}

bool ServerConnectionManager::JoinPending() const {
  return transport_ && transport_->JoinPending();
}

bool ServerConnectionManager::LoginPending() const {
  return transport_ && transport_->LoginPending();
}

bool ServerConnectionManager::IsLoggedIn() const { return transport_ && transport_->IsLoggedIn(); }

// A transport also answers -1 outside a room, so this value alone does not tell whether a
// transport exists.
int32_t ServerConnectionManager::RoomId() const { return transport_ ? transport_->RoomId() : -1; }

std::string ServerConnectionManager::RoomName() const {
  return transport_ ? transport_->RoomName() : "";
}

std::string ServerConnectionManager::UserName() const {
  return transport_ ? transport_->UserName() : "";
}

std::string ServerConnectionManager::SessionToken() const {
  return transport_ ? transport_->SessionToken() : "";
}

std::string ServerConnectionManager::Version() const {
  return transport_ ? transport_->Version() : kNoTransportVersion;
}

}  // namespace conn
