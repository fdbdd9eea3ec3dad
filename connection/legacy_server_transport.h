// The manager's transport over the legacy text-protocol client: turns the manager's requests into
// the client's, keeps what the client does not (connecting, join and login pending, the session
// key), and turns sixteen of the client's events into the manager's, from inside PumpEvents. The
// client's event fields are class-wide, so Init subscribes and Close (or the destructor) removes
// every subscription again; a handler acts only while its own transport pumps, so no other
// client's events reach this transport's owner. The client is replaced by a fresh one on every
// Disconnect. A login answer the server's extension sends as an XML extension response becomes
// the manager's login event too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection/server_transport.h"
#include "legacynet/legacy_event.h"
#include "legacynet/legacy_server_client.h"

namespace conn {

class ServerConnectionManager;

class LegacyServerTransport : public IServerTransport {
 public:
  // The entries of an XML extension response that carry a login answer; the accepted and
  // refused texts are those of the system login answers.
  static constexpr std::string_view kLoginResultKey = "loginResult";
  static constexpr std::string_view kLoginErrorKey = "error";
  static constexpr std::string_view kDefaultJoinError = "The room could not be joined.";
  static constexpr int32_t kJoinErrorCode = 22;

  // A missing owner, or one destroyed as an engine object, is an ArgumentNull fault.
  explicit LegacyServerTransport(ServerConnectionManager* owner);
  // Removes the subscriptions and lets the client go (its threads joined).
  ~LegacyServerTransport() override;

  void Init() override;
  void Close() override;
  void Connect() override;
  void Disconnect() override;
  // A missing message or parameters is an ArgumentNull fault, a record other than a
  // LegacyExtensionMessage an Argument fault. The session key travels in a copy of the
  // parameters; the record's own table is never changed.
  void SendExtension(const rt::Ref<rt::Object>& message) override;
  void PumpEvents() override;

  void SendPrivateMessage(const std::string& text, int32_t recipient_id) override;
  void SendPrivateMessage(const std::string& text, int32_t recipient_id, int32_t room_id) override;
  void SendPublicMessage(const std::string& text) override;
  void SendPublicMessage(const std::string& text, int32_t room_id) override;

  void Login(const std::string& user, const std::string& password) override;
  // The parameters are not sent: the legacy login has no place for them.
  void Login(const std::string& user, const std::string& password,
             const std::optional<std::string>& zone,
             const rt::Ref<rt::Object>& parameters) override;
  void Logout() override;
  void JoinRoom(const RoomKey& room, const std::string& password, bool as_spectator,
                bool keep_current_room, int32_t room_to_leave) override;
  void LeaveRoom(int32_t room_id) override;

  bool IsReady() const override;
  bool IsConnected() const override;
  bool IsConnecting() const override { return client_ && pending_connect_; }
  bool JoinPending() const override { return client_ && pending_join_; }
  bool LoginPending() const override { return client_ && pending_login_; }
  bool IsLoggedIn() const override;
  int32_t RoomId() const override;
  std::string RoomName() const override;
  std::string UserName() const override;
  std::string SessionToken() const override { return session_key_; }
  std::string Version() const override;
  // Also applies to the clients that later disconnections make.
  void SetDebug(bool debug) override;

  // The current client; none only when making one failed.
  legacy::LegacyServerClient* Client() const { return client_.get(); }
  // How many of the client's event fields this transport is subscribed to (0 or 16).
  size_t Subscriptions() const { return unsubscribe_.size(); }

 private:
  void CreateClient();
  void Subscribe();
  void Unsubscribe();
  bool Pumping() const;
  void DebugLine(const std::string& text) const;
  rt::Ref<legacy::LegacyServerRoom> ActiveRoom() const;

  void OnConnection(bool success, const std::string& error);
  void OnConnectionLost();
  void OnSessionKey(const std::string& key);
  void OnExtensionResponse(const legacy::LegacyPayload& payload, const std::string& type);
  void OnLogin(bool success, const std::string& user_name, const std::string& error);
  void OnLogout();
  void OnJoinRoom(const rt::Ref<legacy::LegacyServerRoom>& room);
  void OnJoinRoomError(const std::string& error);
  void OnPlayerSwitch(bool success, int32_t player_id,
                      const rt::Ref<legacy::LegacyServerRoom>& room);
  void OnSpectatorSwitch(bool success, int32_t player_id,
                         const rt::Ref<legacy::LegacyServerRoom>& room);
  void OnUserCount(const rt::Ref<legacy::LegacyServerRoom>& room);
  void OnUserEnterRoom(int32_t room_id, const rt::Ref<legacy::LegacyServerUser>& user);
  void OnUserExitRoom(int32_t room_id, int32_t user_id, const std::string& user_name);
  void OnPublicMessage(const std::string& text, const rt::Ref<legacy::LegacyServerUser>& sender,
                       int32_t room_id);
  void OnPrivateMessage(const std::string& text, const rt::Ref<legacy::LegacyServerUser>& sender,
                        int32_t room_id, int32_t user_id);
  void OnDebugMessage(const std::string& message);

  // Owns this transport, so it outlives it.
  ServerConnectionManager* owner_;
  std::unique_ptr<legacy::LegacyServerClient> client_;
  std::string session_key_;
  bool pending_connect_ = false;
  bool pending_join_ = false;
  bool pending_login_ = false;
  std::string login_user_;
  bool debug_ = false;
  std::vector<std::function<void()>> unsubscribe_;
};

}  // namespace conn
