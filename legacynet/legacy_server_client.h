// The client of the legacy text protocol: one TCP connection carrying NUL-terminated UTF-8
// messages, routed by their first character (XML, delimited string, JSON) to the handler
// registered under their type name, and requests sent as system messages. What the client
// learns is raised as events (legacy_event.h), at once or, in queued mode, from
// ProcessEventQueue on the owner's thread.
//
// Threads: the owner's (requests, Connect, Disconnect, the pump), a connect thread and a reader
// thread per connection. The owner's Disconnect, Connect and Dispose join the threads of the
// last connection; a disconnection that starts on the client's own threads only shuts the
// socket down. Handlers run on the reader thread and must only queue their events.
//
//   LegacyServerClient client;
//   client.queued_mode = true;
//   client.tunnel_fallback = false;
//   client.Connect("127.0.0.1", port);
//   ... every frame: client.ProcessEventQueue();
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "legacynet/data_object.h"
#include "legacynet/legacy_event.h"
#include "legacynet/message_splitter.h"
#include "legacynet/records.h"
#include "runtime/object.h"

namespace legacy {

// What a handler gets: the parsed XML document, the fields of a delimited string after the type
// field (joined again with the delimiter), or the payload member of a JSON message.
using LegacyMessage =
    std::variant<const pugi::xml_document*, std::string_view, const nlohmann::ordered_json*>;

class ILegacyMessageHandler {
 public:
  virtual ~ILegacyMessageHandler() = default;
  // payload_type is texts::kXmlType, kStringType or kJsonType. A failure drops the message.
  virtual void HandleMessage(const LegacyMessage& message, std::string_view payload_type) = 0;
};

// The HTTP tunnel the client falls back to when tunnel fallback is on and the socket cannot be
// opened. It reports through the client's OnTunnel* operations.
class ILegacyTunnel {
 public:
  virtual ~ILegacyTunnel() = default;
  virtual void Connect(const std::string& host, int32_t port) = 0;
  virtual void Send(const std::string& text) = 0;
  virtual void Close() = 0;
  // Ends what is under way and joins the tunnel's threads; the client calls it before it joins
  // its own, so no listener runs after.
  virtual void Shutdown() {}
};

// The header of a system message, written in its own order.
using LegacyHeader = std::vector<std::pair<std::string, std::string>>;

// A room's settings by the keys of texts::room_keys: flags are bools, counts int32_t, int64_t or
// texts of digits, the name and password texts, the pair a nested table with a name and a value
// text, the variables a std::vector<LegacyServerRoomVariable>.
using LegacyRoomProperties = std::unordered_map<std::string, std::any>;

class LegacyServerClient {
 public:
  static constexpr int32_t kDefaultPort = 9339;
  static constexpr int32_t kDefaultHttpPort = 8080;
  static constexpr int32_t kDefaultPollInterval = 750;
  static constexpr size_t kReadBufferSize = 4096;

  explicit LegacyServerClient(bool debug = false);
  // Cancels a connect in progress and joins every thread.
  ~LegacyServerClient();
  LegacyServerClient(const LegacyServerClient&) = delete;
  LegacyServerClient& operator=(const LegacyServerClient&) = delete;

  // Once: cancels a connect in progress, disconnects when connected and joins the threads.
  void Dispose();

  // --- Connection ---
  void Connect(const std::string& host, int32_t port = kDefaultPort);
  // A numeric address, no name lookup.
  void ConnectAddress(const std::string& address, int32_t port = kDefaultPort);
  void Disconnect();
  bool IsConnected() const { return connected_; }
  void SetConnected(bool connected) { connected_ = connected; }
  bool IsConnecting() const { return connecting_; }
  std::string_view GetConnectionMode() const;
  int32_t GetPollInterval() const { return poll_interval_; }
  // A value outside 0..10000 leaves the old one.
  void SetPollInterval(int32_t milliseconds);
  void SetReadDelay(int32_t milliseconds) { read_delay_ = milliseconds; }
  // The longest message the client takes; a longer one closes the session.
  void SetMaxMessageBytes(size_t bytes) { max_message_bytes_ = bytes; }
  size_t GetMaxMessageBytes() const { return max_message_bytes_; }
  static char GetMessageDelimiter();
  // Refused (false) for the XML or JSON marker and for anything but one character.
  static bool SetMessageDelimiter(std::string_view delimiter);
  void Reset() { ResetState(false); }
  void ResetKeepConnection() { ResetState(true); }
  void HandleSocketError(const std::string& error) { OnSocketError(error); }

  // --- Messages ---
  // A name already registered keeps its handler (debug line).
  void RegisterHandler(const std::string& type_name,
                       std::shared_ptr<ILegacyMessageHandler> handler);
  // Routes one received message; a malformed one is logged and dropped.
  void HandleMessage(std::string_view text);
  // False when nothing was sent (not connected, a text XML cannot carry, a write failure).
  bool SendSystemMessage(const LegacyHeader& header, std::string_view action, int32_t room_id,
                         std::string_view body);
  bool SendStringMessage(std::string_view text);
  bool SendJsonMessage(std::string_view text);
  static std::string_view GetMessageEnd();
  // With debug on, raises the debug-message event with the text (secrets masked).
  void DebugMessage(std::string_view text);
  void RaiseEvent(LegacyServerEvent event);
  // Four lines on standard output and a debug line.
  void ErrorTrace(std::string_view text);
  // A value that never appears in a log or debug line from now on (passwords, session keys).
  void RememberSecret(std::string secret);
  // text with every remembered secret and every password or key element masked.
  std::string Redact(std::string_view text) const;

  // --- Events (queued mode) ---
  void EnqueueEvent(LegacyServerEvent event) { queue_.Enqueue(std::move(event)); }
  // Dispatches, on the calling thread, the events queued before the call.
  void ProcessEventQueue();
  void DispatchNextEvent();
  int32_t GetQueuedEventCount() const { return static_cast<int32_t>(queue_.Count()); }

  // --- Tunnel listeners ---
  void SetTunnel(std::unique_ptr<ILegacyTunnel> tunnel);
  // The HTTP tunnel made at construction, unless SetTunnel replaced it.
  ILegacyTunnel* GetTunnel() const { return tunnel_.get(); }
  void OnTunnelConnected();
  void OnTunnelClosed();
  void OnTunnelError(const std::string& error);
  void OnTunnelData(std::string_view data);

  // --- Configuration file (legacy_config.cc) ---
  static constexpr std::string_view kDefaultConfigFile = "legacy_config.xml";
  // Reads the settings from a file (a path, or a file: URL) or an http(s) address and applies
  // them in order; then connects, or raises the configuration-loaded event. A location that
  // cannot be read raises the configuration-error event; a document that is not XML, a host
  // that is not a numeric address or an integer that is not a number is a FormatFault.
  void LoadConfig(const std::string& location, bool connect_after_load);
  void LoadConfig(const std::string& location) { LoadConfig(location, true); }
  void LoadConfig() { LoadConfig(std::string(kDefaultConfigFile), true); }
  bool GetConnectAfterConfig() const { return connect_after_config_; }

  // --- Requests (legacy_requests.cc) ---
  // True when the request went out.
  bool Login(const std::string& zone, const std::string& user_name, const std::string& password);
  void Logout();
  void SendVersionCheck();
  void SendInitialRequest();
  void SendLoginFollowUp();
  void SendEmptyRoomRequest();
  void SendRoundTrip();
  void RequestSwitchToPlayer(int32_t room_id = -1);
  void RequestSwitchToSpectator(int32_t room_id = -1);
  // A room by id or by name.
  using RoomKey = std::variant<int32_t, std::string>;
  // True when the request went out; only then does the join wait for its answer.
  bool JoinRoom(const RoomKey& room, const std::string& password = "", bool spectator = false,
                bool keep_current = false, int32_t room_to_leave = -1);
  void LeaveRoom(int32_t room_id);
  void CreateRoom(const LegacyServerRoomSpec& settings, int32_t room_id = -1);
  // Warns on every call (the named settings are the checked form). A value of the wrong kind is
  // an InvalidCastFault and sends nothing.
  void CreateRoom(const LegacyRoomProperties& properties, int32_t room_id = -1);
  void SetRoomVariables(const std::vector<LegacyServerRoomVariable>& variables,
                        int32_t room_id = -1, bool broadcast = true);
  void SetUserVariables(const LegacyVariables& variables, int32_t room_id = -1);
  void SendPublicMessage(const std::string& text, int32_t room_id = -1);
  void SendPrivateMessage(const std::string& text, int32_t recipient_id, int32_t room_id = -1);
  void SendTargetedMessage(const std::string& text, const std::string& target_kind,
                           int32_t target_id = -1);
  void SendObject(const LegacyServerDataObject& object, int32_t room_id = -1);
  // Puts the recipients into the object (replacing an earlier list), then sends it. An empty
  // list is an ArgumentFault.
  void SendObjectToUsers(LegacyServerDataObject& object, const std::vector<int32_t>& user_ids,
                         int32_t room_id = -1);
  // parameters: a Dictionary (XML and JSON forms) or a List / array (string form); none gives
  // an empty one.
  void SendExtensionRequest(const std::string& name, const std::string& command,
                            const rt::Ref<rt::Object>& parameters, std::string_view payload_type,
                            int32_t room_id = -1);
  void AddBuddy(const std::string& name);
  void RemoveBuddy(const std::string& name);
  void ClearBuddyList();
  void LoadBuddyList();
  void SetBuddyBlocked(const std::string& name, bool blocked);
  void AnswerBuddyPermission(bool allow, const std::string& name);
  void RequestBuddyRoom(const LegacyServerBuddy& buddy);
  void SetBuddyVariables(const std::vector<std::pair<std::string, std::string>>& variables);

  // --- State ---
  std::string GetVersion() const;
  rt::Ref<LegacyServerRoom> GetActiveRoom();
  rt::Ref<LegacyServerRoom> GetRoom(int32_t room_id);
  rt::Ref<LegacyServerRoom> GetRoomByName(std::string_view name);
  LegacyRoomTable GetRoomTable() const;
  void SetRoomTable(LegacyRoomTable rooms);
  void ClearRoomTable();
  // The room table's entry, without the error trace of GetRoom.
  rt::Ref<LegacyServerRoom> FindRoom(int32_t room_id) const;
  // Stores the room under its id, replacing one already there.
  void PutRoom(rt::Ref<LegacyServerRoom> room);
  // Returns the room it removed, or none.
  rt::Ref<LegacyServerRoom> RemoveRoom(int32_t room_id);
  std::chrono::steady_clock::time_point GetRoundTripStart() const;
  bool IsBuddy(std::string_view name) const;
  rt::Ref<LegacyServerBuddy> GetBuddyByName(std::string_view name) const;
  rt::Ref<LegacyServerBuddy> GetBuddyById(int32_t id) const;
  std::shared_ptr<LegacyServerSyncList<rt::Ref<LegacyServerBuddy>>> GetBuddyList() const;
  LegacyVariableTable& GetOwnBuddyVariables() { return own_buddy_variables_; }
  // http://address:port/upload?id=7&nick=ann, the name percent-encoded.
  std::string GetUploadAddress(int32_t user_id = -1, const std::string& user_name = "",
                               int32_t port = -1) const;
  // Posts the regular file at exactly file_path (nothing else is read; no path is derived from
  // what the server says) as a multipart form to GetUploadAddress, blocking until it is done.
  // A file that cannot be read or an upload the server refuses is a GeneralFault.
  void UploadFile(const std::string& file_path, int32_t user_id = -1,
                  const std::string& user_name = "", int32_t port = -1);
  bool HasRoomList();
  bool HasActiveRoom();

  int32_t GetOwnUserId() const { return own_user_id_; }
  void SetOwnUserId(int32_t id) { own_user_id_ = id; }
  std::string GetOwnUserName() const;
  void SetOwnUserName(std::string name);
  int32_t GetOwnPlayerNumber() const { return own_player_number_; }
  void SetOwnPlayerNumber(int32_t number) { own_player_number_ = number; }
  bool GetOwnUserFlag() const { return own_user_flag_; }
  void SetOwnUserFlag(bool flag) { own_user_flag_ = flag; }
  int32_t GetActiveRoomId() const { return active_room_id_; }
  void SetActiveRoomId(int32_t id) { active_room_id_ = id; }
  bool IsJoinPending() const { return join_pending_; }
  void SetJoinPending(bool pending) { join_pending_ = pending; }
  const std::string& GetServerAddress() const { return server_address_; }
  int32_t GetPort() const { return port_; }
  int32_t GetHttpPort() const { return http_port_; }
  void SetHttpPort(int32_t port) { http_port_ = port; }
  const std::string& GetZone() const { return zone_; }
  void SetZone(std::string zone) { zone_ = std::move(zone); }

  // Set directly by the owner.
  std::atomic<bool> queued_mode{false};
  std::atomic<bool> tunnel_fallback{true};
  std::atomic<bool> debug{false};
  std::optional<std::string> tunnel_host;
  int32_t tunnel_port = 0;

 private:
  void StartConnect(std::string address, int address_family, int32_t port);
  void ConnectThread(std::string address, int address_family, int32_t port);
  void ReadLoop(int socket);
  void HandleXmlMessage(std::string_view text);
  void HandleStringMessage(std::string_view text);
  void HandleJsonMessage(std::string_view text);
  std::shared_ptr<ILegacyMessageHandler> FindHandler(std::string_view type_name) const;
  bool Send(std::string_view text);
  bool SocketSend(std::string_view text);
  void OnSocketError(const std::string& error);
  void RaiseConnectionFailed(const std::string& error);
  void RaiseConnectionLost();
  void ResetState(bool keep_connection);
  bool OnClientThread() const;
  // Joins the connect and reader threads; only from outside them.
  void JoinThreads();
  void CloseSocket();
  void StopPollThread();
  void PollLoop();
  int32_t RoomOrActive(int32_t room_id) const {
    return room_id == -1 ? active_room_id_.load() : room_id;
  }
  // Sends action with the system header; the requests' common path.
  bool SendSystem(std::string_view action, int32_t room_id, std::string_view body);

  std::unordered_map<std::string, std::shared_ptr<ILegacyMessageHandler>> handlers_;
  mutable std::mutex handlers_mutex_;

  std::atomic<int> socket_{-1};
  std::mutex send_mutex_;
  std::atomic<int32_t> read_delay_{0};
  std::atomic<size_t> max_message_bytes_{LegacyMessageSplitter::kDefaultMaxMessageBytes};
  std::atomic<bool> connected_{false};
  std::atomic<bool> connecting_{false};
  std::atomic<bool> cancel_connect_{false};
  bool connect_after_config_ = false;
  // Set once the connection-lost event of the current session was raised.
  std::atomic<bool> lost_reported_{false};
  std::mutex threads_mutex_;
  std::thread connect_thread_;
  std::thread reader_thread_;
  std::thread poll_thread_;
  std::mutex poll_mutex_;
  std::condition_variable poll_wake_;
  bool poll_stop_ = false;

  LegacyEventQueue queue_;
  std::atomic<bool> tunnel_active_{false};
  std::atomic<int32_t> poll_interval_{kDefaultPollInterval};
  std::unique_ptr<ILegacyTunnel> tunnel_;

  mutable std::mutex state_mutex_;
  LegacyRoomTable rooms_;
  std::chrono::steady_clock::time_point round_trip_start_{};
  std::string own_user_name_;
  std::shared_ptr<LegacyServerSyncList<rt::Ref<LegacyServerBuddy>>> buddies_;
  mutable std::mutex secrets_mutex_;
  std::vector<std::string> secrets_;

  const int32_t version_major_ = 1;
  const int32_t version_minor_ = 6;
  const int32_t version_sub_ = 0;
  bool disposed_ = false;
  std::string server_address_;
  int32_t port_ = kDefaultPort;
  std::string zone_;
  LegacyVariableTable own_buddy_variables_;
  std::atomic<int32_t> own_user_id_{-1};
  std::atomic<int32_t> own_player_number_{-1};
  std::atomic<bool> own_user_flag_{false};
  std::atomic<int32_t> active_room_id_{-1};
  std::atomic<bool> join_pending_{false};
  int32_t http_port_ = kDefaultHttpPort;
  std::mutex disconnect_mutex_;
};

}  // namespace legacy
