// The one engine component through which the loaded module talks to a game server: it holds
// the address, zone and protocol mode, owns one transport for that mode, forwards requests to
// it, pumps its queued events once per fixed step, and hands the answers out through its events
// on the main thread: the eighteen server events, and those of reconnection and data errors.
//
//   ServerConnectionManager::SetTransportFactory(factory);   // how Init makes a transport
//   auto manager = ServerConnectionManager::Instance();
//   manager->SetMode(ServerTransportMode::kBinary);
//   manager->on_login.Add(handler);
//   manager->StartCoroutine(manager->BeginConnect(mode, host, port, zone, user, password, {}));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connection/server_events.h"
#include "connection/server_transport.h"
#include "framework/singleton_behaviour.h"
#include "netwire/client_settings.h"

namespace conn {

enum class ServerTransportMode : int32_t { kLegacy = 0, kBinary = 1 };

class ConnectRoutine;

class ServerConnectionManager : public fw::SingletonBehaviour<ServerConnectionManager> {
 public:
  static constexpr int32_t kDefaultPort = 9339;
  static constexpr const char* kDefaultZone = "GameZone";
  static constexpr const char* kNoTransportVersion = "no transport";

  // Makes the transport for a mode, owned by the given manager; none when that kind of
  // transport is not available.
  using TransportFactory = std::function<std::unique_ptr<IServerTransport>(
      ServerTransportMode, ServerConnectionManager&)>;

  ~ServerConnectionManager() override;

  void Awake() override;
  // The fixed-step tick.
  void FixedUpdate() override { Tick(); }
  void OnApplicationQuit() override { Shutdown(); }
  // Drops every handler: a module handler usually holds the manager, and the pair would
  // otherwise keep each other alive.
  void OnDestroy() override;
  void Tick();
  void Shutdown();

  // Class-wide, so that it serves the Init inside Awake; none restores the built-in one, which
  // makes the legacy transport for Legacy and the binary transport for Binary.
  static void SetTransportFactory(TransportFactory factory);

  // Closes the current transport, makes one for Mode(), initialises it with this manager's debug
  // setting and raises on_initialised. A mode without a transport kind keeps the current one.
  virtual void Init();
  virtual void SetMode(ServerTransportMode mode);
  // A missing port keeps Port(); a missing zone keeps Zone().
  virtual void SetServer(ServerTransportMode mode, const std::string& host,
                         std::optional<int32_t> port, const std::optional<std::string>& zone);

  // A new connect-and-login routine over this manager; the caller runs it as a coroutine.
  // Making it changes nothing.
  rt::Ref<ConnectRoutine> BeginConnect(ServerTransportMode mode, const std::string& host,
                                       std::optional<int32_t> port,
                                       const std::optional<std::string>& zone,
                                       const std::string& user, const std::string& password,
                                       const rt::Ref<rt::Object>& parameters);
  void Connect();
  void Disconnect();

  ServerTransportMode Mode() const { return mode_; }
  // Takes effect at the next Init.
  void SetModeValue(ServerTransportMode mode) { mode_ = mode; }
  bool Debug() const { return debug_; }
  void SetDebug(bool debug);
  bool IsBusy() const { return busy_; }
  void SetBusy(bool busy) { busy_ = busy; }
  void ClearBusy() { busy_ = false; }
  float Deadline() const { return deadline_; }
  void SetDeadline(float deadline) { deadline_ = deadline; }
  const std::string& Host() const { return host_; }
  void SetHost(std::string host) { host_ = std::move(host); }
  int32_t Port() const { return port_; }
  void SetPort(int32_t port) { port_ = port; }
  const std::string& Zone() const { return zone_; }
  void SetZone(std::string zone) { zone_ = std::move(zone); }
  IServerTransport* Transport() const { return transport_.get(); }

  // The script delegates subscribed to the events.
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

  void Login(const std::string& user, const std::string& password);
  // No zone means Zone().
  void Login(const std::string& user, const std::string& password,
             const std::optional<std::string>& zone, const rt::Ref<rt::Object>& parameters);
  void Logout();
  void JoinRoom(const RoomKey& room);
  void JoinRoom(const RoomKey& room, const std::string& password);
  void JoinRoom(const RoomKey& room, const std::string& password, bool as_spectator);
  void JoinRoom(const RoomKey& room, const std::string& password, bool as_spectator,
                bool keep_current_room);
  void JoinRoom(const RoomKey& room, const std::string& password, bool as_spectator,
                bool keep_current_room, int32_t room_to_leave);
  void LeaveRoom(int32_t room_id);
  void SendExtension(const rt::Ref<rt::Object>& message);
  // Reaches the transport only in Legacy mode.
  void SendPublicMessage(const std::string& text);
  // The manager carries these three nowhere.
  void SendPublicMessage(const std::string& text, int32_t room_id);
  void SendPrivateMessage(const std::string& text, int32_t recipient_id);
  void SendPrivateMessage(const std::string& text, int32_t recipient_id, int32_t room_id);

  bool IsReady() const;
  bool IsConnected() const;
  bool IsConnecting() const;
  bool JoinPending() const;
  bool LoginPending() const;
  bool IsLoggedIn() const;
  int32_t RoomId() const;
  std::string RoomName() const;
  std::string UserName() const;
  std::string SessionToken() const;
  std::string Version() const;

  ServerEvent<ServerConnectionManager&> on_initialised;
  ServerEvent<const ServerPayload&> on_extension_xml;
  ServerEvent<const ServerPayload&> on_extension_json;
  ServerEvent<const std::string&> on_extension_string;
  ServerEvent<const std::string&, const ServerPayload&, const rt::Ref<wire::TypedObject>&, int64_t>
      on_extension_response;
  ServerEvent<bool, const std::string&> on_connection;
  ServerEvent<const std::string&> on_connection_lost;
  ServerEvent<bool, const std::string&, const ServerPayload&, const std::string&> on_login;
  ServerEvent<> on_logout;
  ServerEvent<bool, const std::string&, int32_t, int32_t> on_join_room;
  ServerEvent<int32_t, const std::string&, bool> on_user_enter_room;
  ServerEvent<int32_t, const std::string&, bool> on_user_exit_room;
  ServerEvent<int32_t, int32_t, int32_t> on_user_count;
  ServerEvent<bool, int32_t, const std::string&> on_spectator_switch;
  ServerEvent<bool, int32_t, const std::string&> on_player_switch;
  ServerEvent<const std::string&, const std::string&, int32_t, const ServerPayload&>
      on_public_message;
  ServerEvent<const std::string&, const std::string&, const ServerPayload&> on_private_message;
  ServerEvent<const std::string&> on_session_key;
  // The connection dropped and the client is trying to get it back; it is back (the session
  // goes on); received bytes could not be handled (the error's text).
  ServerEvent<> on_reconnecting;
  ServerEvent<> on_reconnected;
  ServerEvent<const std::string&> on_data_error;

 private:
  void DebugLine(const std::string& text) const;

  ServerTransportMode mode_ = ServerTransportMode::kLegacy;
  std::string host_{wire::ClientSettings::kDefaultHost};
  int32_t port_ = kDefaultPort;
  std::string zone_ = kDefaultZone;
  bool busy_ = false;
  float deadline_ = 0;
  bool debug_ = false;
  std::unique_ptr<IServerTransport> transport_;
};

}  // namespace conn
