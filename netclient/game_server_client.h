// The binary game-server client: owns the TCP transport and its frame handler, the client log and
// settings, the listener registry and the event queue, the room and user model and the session
// (token, own user, current room, zone). It turns transport events into client events, opens
// every session with a handshake, validates and sends commands, and hands every event to the
// thread that pumps them.
//
// Threads: Connect, Send, Disconnect, PumpEvents, Subscribe and UnsubscribeAll belong to one
// thread (the engine's main thread). The transport's threads run the response handlers, which
// change the session through the call-backs below; every session field is an atomic or guarded
// by the session lock, and listeners only ever run inside PumpEvents.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "netclient/buddy_registry.h"
#include "netclient/latency_monitor.h"
#include "netclient/remote_room.h"
#include "netclient/remote_user.h"
#include "netclient/room_registry.h"
#include "netclient/user_registry.h"
#include "netwire/client_log.h"
#include "netwire/client_settings.h"
#include "netwire/client_transport.h"
#include "netwire/listener_registry.h"

namespace client {

class ICommand;

class GameServerClient : public rt::Object,
                         public wire::IClientFacade,
                         public wire::ClientEventSink {
 public:
  static constexpr int kVersionMajor = 1;
  static constexpr int kVersionMinor = 7;
  static constexpr int kVersionSub = 5;
  // The longest Disconnect waits for the manual-disconnection command to be written.
  static constexpr std::chrono::milliseconds kManualDisconnectWait{100};

  // Runs SetUp with diagnostics off.
  GameServerClient();
  // Over the WebSocket transport instead of TCP: mode 0 to 3, binary frames for 2 and 3 (else
  // the envelope as JSON text), TLS for 1 and 3. Another value is an ArgumentFault.
  explicit GameServerClient(std::optional<int> websocket_mode);
  ~GameServerClient() override;
  GameServerClient(const GameServerClient&) = delete;
  GameServerClient& operator=(const GameServerClient&) = delete;

  // One-time wiring of the transport, its controllers and its events; later calls do nothing.
  void SetUp(bool diagnostics);

  // Host none takes the settings' host, port -1 the settings' port. An empty host or a port
  // outside 0 to 65535 is an ArgumentFault; the outcome arrives as ConnectionResult.
  void Connect(std::optional<std::string> host = std::nullopt, int port = -1);
  // Ends the session at the client's request: one ConnectionLost with the manual reason.
  void Disconnect();
  // Validation and codec faults are logged and nothing is sent; other faults reach the caller.
  void Send(ICommand& command);
  // Delivers the events queued so far to their listeners on the calling thread. A listener's
  // fault is logged and the rest of the batch is still delivered. Over WebSocket it first has
  // the channel decode and route what arrived, on this thread.
  void PumpEvents();
  void Subscribe(std::string_view type, wire::EventListener listener);
  // Events still queued reach no listener.
  void UnsubscribeAll();
  // Queues the event for the next pump; safe from any thread. While the queue holds the most
  // events it may, a thread other than the one that connects and pumps (the transport's inbound
  // thread) waits for the next pump, so a flood from the server stops the reading instead of
  // growing the queue; the first wait is logged once per connection.
  void RaiseEvent(rt::Ref<wire::ClientEventBase> event) override;
  static constexpr size_t kDefaultMaxQueuedEvents = 10000;
  // At least 1.
  void SetMaxQueuedEvents(size_t count);
  size_t MaxQueuedEvents() const;
  size_t QueuedEvents();

  void SetUseHttpTunnel(bool use) { use_http_tunnel_.store(use); }
  bool UsesHttpTunnel() const { return use_http_tunnel_.load(); }
  std::optional<int> WebSocketMode() const { return websocket_mode_; }
  void SetDiagnostics(bool on) { diagnostics_.store(on); }
  bool DiagnosticsEnabled() const override { return diagnostics_.load(); }

  bool IsConnected() const;
  bool IsConnecting() const { return connecting_.load(); }
  bool JoinPending() const { return join_pending_.load(); }
  rt::Ref<RemoteUser> OwnUser() const;
  rt::Ref<RemoteRoom> CurrentRoom() const;
  std::optional<std::string> ServerSessionId() const;
  std::optional<std::string> CurrentZone() const;
  // The model of the session; a reset builds new registries, so hold these only briefly.
  std::shared_ptr<GlobalUserRegistry> Users() const;
  std::shared_ptr<RoomRegistry> Rooms() const;
  std::shared_ptr<BuddyRegistry> Buddies() const;
  // The own online state before an online-state request changed it at once, kept until the
  // server answers so that a refusal can put it back.
  void RememberOnlineStateBefore(bool online);
  std::optional<bool> TakeOnlineStateBefore();
  wire::ListenerRegistry& Listeners() { return listeners_; }
  wire::ClientLog& Log() override { return log_; }
  // None until the first Connect.
  const wire::ClientSettings* Settings() const override { return settings_.load(); }
  std::optional<int> OwnUserId() const override;
  std::vector<rt::Ref<RemoteRoom>> JoinedRooms() const;
  // None when unknown.
  rt::Ref<RemoteRoom> RoomById(int32_t id) const;
  std::string GetVersion() const;
  // None unless the user installs one.
  std::shared_ptr<ILatencyMonitor> LatencyMonitor() const;
  void SetLatencyMonitor(std::shared_ptr<ILatencyMonitor> monitor);
  int ReconnectionSeconds() const;
  // A negative window is stored as 0.
  void SetReconnectionSeconds(int seconds);
  wire::IClientTransport& Transport();

  // Call-backs of the response handlers, on the transport's inbound thread.
  void OnHandshakeReply(wire::ClientEventBase& handshake);
  void StoreLoginZone(wire::ClientEventBase& login);
  // Reconnection window 0, transport closed, model reset; ConnectionLost when a reason is given.
  void HandleClientDisconnection(const std::optional<std::string>& reason);
  void ResetAfterLogout();
  // Reconnection window 0, then the transport's hard close (its disconnection event follows).
  void DropConnection();
  void SetOwnUser(rt::Ref<RemoteUser> user);
  void SetCurrentRoom(rt::Ref<RemoteRoom> room);
  void SetJoinPending(bool pending) { join_pending_.store(pending); }
  // The own user has left the room: the current room moves to a room still joined, or none.
  void OnOwnUserLeft(const RemoteRoom& room);

 private:
  // The registries of one session, replaced together.
  struct Model {
    Model(const wire::ClientLog* log, GameServerClient* client)
        : users(log), rooms(log, &users, client) {}
    GlobalUserRegistry users;
    RoomRegistry rooms;
    BuddyRegistry buddies;
  };

  std::shared_ptr<Model> CurrentModel() const;
  void ResetModel();
  void SendHandshake(bool is_reconnection);
  void OnConnectionFailure(wire::ClientEventBase& event);
  void RefuseConnection(std::shared_ptr<wire::EventArguments> result);
  void Raise(std::string_view type, std::shared_ptr<wire::EventArguments> arguments = nullptr);
  void EnqueueEvent(rt::Ref<wire::ClientEventBase> event);
  // Lets every thread waiting for room in the queue go on (and keeps the queue unbounded until
  // the next Connect), so that closing can join the transport's threads.
  void ReleaseQueueWaiters();

  void OnTransportConnect(wire::ClientEventBase& event);
  void OnTransportDisconnection(wire::ClientEventBase& event);
  void OnTransportRetry(wire::ClientEventBase& event);
  void OnTransportIoError(wire::ClientEventBase& event);
  void OnTransportSecurityError(wire::ClientEventBase& event);
  void OnTransportDataError(wire::ClientEventBase& event);

  const std::optional<int> websocket_mode_;
  wire::ClientLog log_{this};
  wire::ListenerRegistry listeners_{this};
  std::atomic<bool> set_up_{false};
  std::atomic<bool> diagnostics_{false};
  std::atomic<bool> use_http_tunnel_{true};
  std::atomic<bool> connecting_{false};
  std::atomic<bool> join_pending_{false};
  std::unique_ptr<wire::ClientSettings> own_settings_;
  std::atomic<const wire::ClientSettings*> settings_{nullptr};

  mutable std::mutex session_mutex_;  // guards the fields below
  std::string last_host_;
  std::shared_ptr<Model> model_;
  rt::Ref<RemoteUser> own_user_;
  std::optional<bool> online_state_before_;
  rt::Ref<RemoteRoom> current_room_;
  std::optional<std::string> session_token_;
  std::optional<std::string> current_zone_;
  std::shared_ptr<ILatencyMonitor> latency_monitor_;

  mutable std::mutex event_mutex_;  // guards the queue and the fields below
  std::condition_variable event_space_;
  std::vector<rt::Ref<wire::ClientEventBase>> events_;
  size_t max_queued_events_ = kDefaultMaxQueuedEvents;
  // The thread that connects and pumps: it never waits for room, since it is the one making it.
  std::thread::id pump_thread_;
  // Set while the client closes, so that a waiting thread goes on and can be joined.
  bool queue_closing_ = false;
  bool full_logged_ = false;

  // Last: its threads call into everything above, so it goes first.
  std::unique_ptr<wire::IClientTransport> transport_;
};

}  // namespace client
