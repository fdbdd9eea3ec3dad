// A fake transport for the manager's tests: it notes every call, prefixed with the mode of the
// transport that received it, answers the queries from a state the test sets, and runs the
// test's hook after each call so a test can play the server's side.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "connection/server_connection_manager.h"
#include "connection/server_transport.h"

namespace conn {

// One record shared by all transports of a scope. The defaults describe a ready transport that is
// not connected, with -1 for no room.
struct Calls {
  std::vector<std::string> lines = {};
  bool ready = true;
  bool connected = false;
  bool connecting = false;
  bool join_pending = false;
  bool login_pending = false;
  bool logged_in = false;
  int32_t room_id = -1;
  std::string room_name = {};
  std::string user_name = {};
  std::string session_token = {};
  std::string version = "fake 1";
  // Runs after a call was noted, with the call's line (without the mode prefix).
  std::function<void(const std::string&)> on_call = {};

  // Empties the noted lines but leaves the state and the hook as they are.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

class FakeTransport : public IServerTransport {
 public:
  FakeTransport(ServerTransportMode mode, std::shared_ptr<Calls> calls)
      : tag_(mode == ServerTransportMode::kBinary ? "binary " : "legacy "),
        calls_(std::move(calls)) {}

  void Init() override { Note("Init"); }
  void Close() override { Note("Close"); }
  void Connect() override { Note("Connect"); }
  void Disconnect() override { Note("Disconnect"); }
  // Notes whether there was a message, not what it holds.
  void SendExtension(const rt::Ref<rt::Object>& message) override {
    Note(message ? "SendExtension object" : "SendExtension none");
  }
  void PumpEvents() override { Note("PumpEvents"); }
  void SendPrivateMessage(const std::string& text, int32_t to) override {
    Note("SendPrivateMessage " + text + " " + std::to_string(to));
  }
  void SendPrivateMessage(const std::string& text, int32_t to, int32_t room) override {
    Note("SendPrivateMessage " + text + " " + std::to_string(to) + " " + std::to_string(room));
  }
  void SendPublicMessage(const std::string& text) override { Note("SendPublicMessage " + text); }
  void SendPublicMessage(const std::string& text, int32_t room) override {
    Note("SendPublicMessage " + text + " " + std::to_string(room));
  }
  // Leaves out the zone and parameter words of the longer overload, so the noted line shows which
  // of the two was called.
  void Login(const std::string& user, const std::string& password) override {
    Note("Login " + user + " " + password);
  }
  void Login(const std::string& user, const std::string& password,
             const std::optional<std::string>& zone,
             const rt::Ref<rt::Object>& parameters) override {
    // Without a zone or parameters the words no-zone and no-params stand in, so an empty zone,
    // noted as zone=, differs from a missing one.
    Note("Login " + user + " " + password + " " + (zone ? "zone=" + *zone : "no-zone") +
         (parameters ? " params" : " no-params"));
  }
  void Logout() override { Note("Logout"); }
  void JoinRoom(const RoomKey& room, const std::string& password, bool spectator, bool keep,
                int32_t leave) override {
    // Ids get a # and names do not, so room 5 and a room named 5 stay apart: id 5 with no
    // password, as a player, not keeping, with -1, gives JoinRoom #5 '' player leave -1.
    std::string key = std::holds_alternative<int32_t>(room)
                          ? "#" + std::to_string(std::get<int32_t>(room))
                          : std::get<std::string>(room);
    Note("JoinRoom " + key + " '" + password + "' " + (spectator ? "spectator" : "player") +
         (keep ? " keep " : " leave ") + std::to_string(leave));
  }
  void LeaveRoom(int32_t room) override { Note("LeaveRoom " + std::to_string(room)); }
  // The queries read the shared record at the moment of the call and note nothing, so a test or
  // its hook can change an answer at any time and polling adds no lines.
  bool IsReady() const override { return calls_->ready; }
  bool IsConnected() const override { return calls_->connected; }
  bool IsConnecting() const override { return calls_->connecting; }
  bool JoinPending() const override { return calls_->join_pending; }
  bool LoginPending() const override { return calls_->login_pending; }
  bool IsLoggedIn() const override { return calls_->logged_in; }
  int32_t RoomId() const override { return calls_->room_id; }
  std::string RoomName() const override { return calls_->room_name; }
  std::string UserName() const override { return calls_->user_name; }
  std::string SessionToken() const override { return calls_->session_token; }
  std::string Version() const override { return calls_->version; }
  void SetDebug(bool debug) override { Note(debug ? "SetDebug on" : "SetDebug off"); }

 private:
  // The line is stored before the hook runs, so a hook that throws still leaves the call noted,
  // and the exception passes on to the transport's caller. The hook gets the line without the
  // prefix and can therefore serve both modes.
  void Note(const std::string& line) {
    calls_->lines.push_back(tag_ + line);
    if (calls_->on_call) calls_->on_call(line);
  }
  std::string tag_;
  std::shared_ptr<Calls> calls_;
};

// Makes the manager's transports fakes over one shared record while it lives.
class FakeTransportScope {
 public:
  // The factory copies the shared pointer, so transports that outlive this scope still have a
  // record to write to. Both modes write to the same one, which keeps the order of calls across a
  // mode switch.
  FakeTransportScope() {
    ServerConnectionManager::SetTransportFactory(
        [calls = calls_](ServerTransportMode mode, ServerConnectionManager&) {
          return std::make_unique<FakeTransport>(mode, calls);
        });
  }
  ~FakeTransportScope() { ServerConnectionManager::SetTransportFactory(nullptr); }
  // A copy's destructor would take the factory away while the original still needs it.
  FakeTransportScope(const FakeTransportScope&) = delete;
  FakeTransportScope& operator=(const FakeTransportScope&) = delete;

  Calls& calls() { return *calls_; }

 private:
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

}  // namespace conn
