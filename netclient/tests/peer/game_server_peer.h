// A loopback game server for end-to-end tests of the binary client, on the wire layer's frames
// and codec and the client's own protocol texts. It listens on 127.0.0.1 (port chosen by the
// system), serves one connection at a time (a reconnecting client simply connects again) and
// answers from a script that each test sets up:
//   handshake  -> session token, compression threshold, maximum size; or an error code
//   login      -> checks the password is lower-case hex MD5 of token + password, answers zone,
//                 name, id, privilege, the script's rooms and the reconnection window
//   join       -> the room's array and its users (plus the joining user); unknown room: error
//   leave      -> the user-exit notice for the own user
//   logout     -> the logout answer with the zone
//   extension  -> echoed back as an extension reply (command, parameters, room id)
//   message    -> a public or private message echoed back as from the own user, as the server
//                 does for the sender
// Notices (server disconnection, reconnection off, anything else) go out on command. Every
// request is recorded and can be awaited. All calls are safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "netwire/typed_data.h"

namespace client::testing {

struct PeerUser {
  int32_t id = 0;
  std::string name;
  int16_t privilege = 0;
  int16_t player_id = 0;
};

struct PeerRoom {
  int32_t id = 0;
  std::string name;
  std::string group = "default";
  bool game = false;
  int16_t max_users = 10;
  std::vector<PeerUser> users;
};

struct PeerScript {
  std::string token = "peer-session-token";
  int32_t compression_threshold = 1024;
  int32_t max_message_size = 1 << 20;
  // Refuse every handshake with this code and these arguments.
  std::optional<int16_t> handshake_error;
  std::vector<std::string> handshake_error_arguments;

  std::string password = "secret";
  std::string zone = "cards";
  int32_t user_id = 7;
  int16_t privilege = 1;
  int16_t reconnection_seconds = 0;
  // Answer every login with this error code.
  std::optional<int16_t> login_error;
  // The login answer's room list, and the rooms a join may name (by id or name).
  std::vector<PeerRoom> rooms;
  // A join of a room not in the list is answered with this code.
  int16_t unknown_room_error = 19;
  // Off: joins are recorded but not answered (the test answers with SendSystem).
  bool answer_joins = true;
};

struct PeerRequest {
  int controller = 0;
  int id = 0;
  rt::Ref<wire::TypedObject> content;
};

class GameServerPeer {
 public:
  static constexpr std::chrono::seconds kWait{10};

  explicit GameServerPeer(PeerScript script = {});
  ~GameServerPeer();
  GameServerPeer(const GameServerPeer&) = delete;
  GameServerPeer& operator=(const GameServerPeer&) = delete;

  int Port() const { return port_; }
  // Takes effect for the requests that follow.
  void SetScript(PeerScript script);

  // A message to the current connection: a system reply or notice, or an extension reply.
  void SendSystem(int id, rt::Ref<wire::TypedObject> content);
  void SendExtension(rt::Ref<wire::TypedObject> content);
  void SendServerDisconnection(uint8_t reason);
  void SendReconnectionOff();
  // Raw bytes on the connection, framed or not.
  void SendBytes(const std::vector<uint8_t>& bytes);
  // Closes the current connection; the listener stays, so the client may come back.
  void CloseConnection();

  std::vector<PeerRequest> Requests();
  // Waits until that many requests of the id (on any controller) have arrived in all.
  bool WaitRequests(int id, size_t count = 1, std::chrono::milliseconds wait = kWait);
  // True once a login arrived whose password was the expected hash.
  bool LoginHashVerified();
  bool WaitAccepted(int count, std::chrono::milliseconds wait = kWait);
  // Waits until the client has closed the current connection.
  bool WaitClientClosed(std::chrono::milliseconds wait = kWait);

  static rt::Ref<wire::TypedArray> RoomArray(const PeerRoom& room);
  static rt::Ref<wire::TypedArray> UserArray(const PeerUser& user);
  // A chat message as the server delivers it: type, room, sender id, text, parameters.
  static rt::Ref<wire::TypedObject> ChatMessage(int type, int32_t room, int32_t sender,
                                                const std::string& text,
                                                rt::Ref<wire::TypedObject> parameters = nullptr);

 private:
  void Run();
  void Accept();
  void Received(const uint8_t* data, size_t size);
  void Answer(const PeerRequest& request);
  void AnswerLogin(const wire::TypedObject& content, const PeerScript& script);
  void AnswerJoin(const wire::TypedObject& content, const PeerScript& script);
  void Write(int controller, int id, const rt::Ref<wire::TypedObject>& content);
  void DropClient();

  int port_ = 0;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::thread thread_;

  std::mutex write_mutex_;  // one frame at a time on the connection
  std::mutex mutex_;        // guards the fields below
  std::condition_variable changed_;
  PeerScript script_;
  int client_fd_ = -1;
  bool quit_ = false;
  bool client_closed_ = false;
  int accepted_ = 0;
  bool hash_verified_ = false;
  std::string user_name_;
  std::vector<uint8_t> pending_;
  std::vector<PeerRequest> requests_;
};

}  // namespace client::testing
