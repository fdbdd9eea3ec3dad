// The contract between the connection manager and a protocol transport. A transport holds its
// owner (the manager) and one client; it raises the manager's events from inside PumpEvents, on
// the thread that calls it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "runtime/object.h"

namespace conn {

// The faults both transports raise with the same texts.
inline constexpr const char* kNoOwnerText = "A transport needs a connection manager that exists.";
inline constexpr const char* kNoMessageText = "The extension message is missing.";
inline constexpr const char* kNoParametersText = "The extension message has no parameters.";
inline std::string WrongMessageText(const std::string& expected, const std::string& given) {
  return "Expected a " + expected + ", got " + given + ".";
}

// A room named by id or by name.
using RoomKey = std::variant<int32_t, std::string>;

class IServerTransport {
 public:
  virtual ~IServerTransport() = default;

  // Called once, right after the transport is made and before any other operation.
  virtual void Init() = 0;
  // Called before the transport is dropped.
  virtual void Close() = 0;
  virtual void Connect() = 0;
  // The client is replaced by a fresh, unconnected one; the transport stays usable.
  virtual void Disconnect() = 0;
  virtual void SendExtension(const rt::Ref<rt::Object>& message) = 0;
  virtual void PumpEvents() = 0;

  virtual void SendPrivateMessage(const std::string& text, int32_t recipient_id) = 0;
  // The binary transport ignores the room.
  virtual void SendPrivateMessage(const std::string& text, int32_t recipient_id,
                                  int32_t room_id) = 0;
  virtual void SendPublicMessage(const std::string& text) = 0;
  virtual void SendPublicMessage(const std::string& text, int32_t room_id) = 0;

  // Logs in to the owner's zone.
  virtual void Login(const std::string& user, const std::string& password) = 0;
  // No zone means the owner's zone.
  virtual void Login(const std::string& user, const std::string& password,
                     const std::optional<std::string>& zone,
                     const rt::Ref<rt::Object>& parameters) = 0;
  virtual void Logout() = 0;

  // The shorter forms are this one with password empty, as player, leaving the current room
  // (room to leave -1).
  virtual void JoinRoom(const RoomKey& room, const std::string& password, bool as_spectator,
                        bool keep_current_room, int32_t room_to_leave) = 0;
  void JoinRoom(const RoomKey& room) { JoinRoom(room, "", false, false, -1); }
  void JoinRoom(const RoomKey& room, const std::string& password) {
    JoinRoom(room, password, false, false, -1);
  }
  void JoinRoom(const RoomKey& room, const std::string& password, bool as_spectator) {
    JoinRoom(room, password, as_spectator, false, -1);
  }
  void JoinRoom(const RoomKey& room, const std::string& password, bool as_spectator,
                bool keep_current_room) {
    JoinRoom(room, password, as_spectator, keep_current_room, -1);
  }
  // A room id the client does not know is ignored: the current room is never left instead.
  virtual void LeaveRoom(int32_t room_id) = 0;

  // A client is present and the owner still exists.
  virtual bool IsReady() const = 0;
  virtual bool IsConnected() const = 0;
  virtual bool IsConnecting() const = 0;
  virtual bool JoinPending() const = 0;
  // Set only once a login request was handed to the wire.
  virtual bool LoginPending() const = 0;
  // Connected, no login pending, and the own user known.
  virtual bool IsLoggedIn() const = 0;
  // -1 when not in a room.
  virtual int32_t RoomId() const = 0;
  virtual std::string RoomName() const = 0;
  virtual std::string UserName() const = 0;
  // Empty until the server has sent it.
  virtual std::string SessionToken() const = 0;
  virtual std::string Version() const = 0;
  virtual void SetDebug(bool debug) = 0;
};

}  // namespace conn
