// The manager's transport over the binary game-server client: turns the manager's requests into
// the client's commands, keeps whether a login awaits its answer, and turns seventeen of the
// client's events into the manager's events. The client is replaced by a fresh one on every
// reset (close, disconnect) and before every connect, so nothing a discarded client still had
// queued is ever delivered. Beyond those seventeen it passes on the client's reconnection and
// data-error events, which the module would otherwise never hear of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "connection/server_transport.h"
#include "netclient/game_server_client.h"
#include "netwire/client_event.h"

namespace conn {

class ServerConnectionManager;

class BinaryServerTransport : public IServerTransport {
 public:
  // A missing owner, or one destroyed as an engine object, is an ArgumentNull fault.
  explicit BinaryServerTransport(ServerConnectionManager* owner);

  void Init() override;
  void Close() override { Reset(); }
  void Connect() override;
  void Disconnect() override { Reset(); }
  // A missing message or parameters is an ArgumentNull fault, a record other than an
  // ExtensionMessage an Argument fault. A room id the client does not know drops the request
  // with a warning.
  void SendExtension(const rt::Ref<rt::Object>& message) override;
  void PumpEvents() override;

  void SendPrivateMessage(const std::string& text, int32_t recipient_id) override;
  void SendPrivateMessage(const std::string& text, int32_t recipient_id, int32_t room_id) override;
  void SendPublicMessage(const std::string& text) override;
  void SendPublicMessage(const std::string& text, int32_t room_id) override;

  void Login(const std::string& user, const std::string& password) override;
  void Login(const std::string& user, const std::string& password,
             const std::optional<std::string>& zone,
             const rt::Ref<rt::Object>& parameters) override;
  void Logout() override;
  void JoinRoom(const RoomKey& room, const std::string& password, bool as_spectator,
                bool keep_current_room, int32_t room_to_leave) override;
  void LeaveRoom(int32_t room_id) override;

  bool IsReady() const override;
  bool IsConnected() const override;
  bool IsConnecting() const override;
  bool JoinPending() const override;
  bool LoginPending() const override;
  bool IsLoggedIn() const override;
  int32_t RoomId() const override;
  std::string RoomName() const override;
  std::string UserName() const override;
  std::string SessionToken() const override;
  std::string Version() const override;
  // Also applies to the clients that later resets make.
  void SetDebug(bool debug) override;

  // The current client; none only when making one failed.
  client::GameServerClient* Client() const { return client_.get(); }

 private:
  void Reset();
  void Subscribe();

  void OnConnection(wire::ClientEventBase& event);
  void OnConnectionLost(wire::ClientEventBase& event);
  void OnExtensionResponse(wire::ClientEventBase& event);
  void OnLogin(wire::ClientEventBase& event);
  void OnLoginError(wire::ClientEventBase& event);
  void OnLogout(wire::ClientEventBase& event);
  void OnJoinRoom(wire::ClientEventBase& event);
  void OnJoinRoomError(wire::ClientEventBase& event);
  void OnPlayerSwitch(wire::ClientEventBase& event);
  void OnPlayerSwitchError(wire::ClientEventBase& event);
  void OnSpectatorSwitch(wire::ClientEventBase& event);
  void OnSpectatorSwitchError(wire::ClientEventBase& event);
  void OnUserCount(wire::ClientEventBase& event);
  void OnUserEnterRoom(wire::ClientEventBase& event);
  void OnUserExitRoom(wire::ClientEventBase& event);
  void OnPublicMessage(wire::ClientEventBase& event);
  void OnPrivateMessage(wire::ClientEventBase& event);
  void OnReconnecting(wire::ClientEventBase& event);
  void OnReconnected(wire::ClientEventBase& event);
  void OnDataError(wire::ClientEventBase& event);

  // Owns this transport, so it outlives it.
  ServerConnectionManager* owner_;
  rt::Ref<client::GameServerClient> client_;
  bool pending_login_ = false;
  bool debug_ = false;
};

}  // namespace conn
