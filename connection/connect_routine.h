// The connect-and-login routine: brings the manager to being connected to a server and logged in
// as a user, doing only the steps that are needed, each wait bounded on the fixed-step clock. The
// module makes it with ServerConnectionManager::BeginConnect and runs it as a coroutine; the
// outcome reaches it through the manager's events and queries, never through the routine.
//
//   manager->StartCoroutine(manager->BeginConnect(mode, host, port, zone, user, password, {}));
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "connection/server_connection_manager.h"
#include "engine/coroutine.h"
#include "runtime/interfaces.h"

namespace conn {

class ConnectRoutine : public engine::Enumerator, public rt::IDisposable {
 public:
  // The limit of each of the routine's waits.
  static constexpr float kTimeoutSeconds = 15;

  struct Request {
    ServerTransportMode mode = ServerTransportMode::kLegacy;
    std::string host = {};
    std::optional<int32_t> port = {};      // none keeps the manager's port
    std::optional<std::string> zone = {};  // none keeps the manager's zone
    std::string user = {};
    std::string password = {};
    rt::Ref<rt::Object> parameters = {};
  };

  // Makes the routine; nothing runs before the first MoveNext.
  ConnectRoutine(rt::Ref<ServerConnectionManager> manager, Request request);

  // A fault of a step ends the routine with Busy cleared and reaches the caller.
  bool MoveNext() override;
  rt::Ref<rt::Object> Current() override { return current_; }
  // Ends the routine; no further step runs.
  void Dispose() override;

  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 private:
  engine::Routine Run();
  void Note(const std::string& line) const;
  std::string Address() const;
  void ArmDeadline();
  bool TimedOut() const;
  // Clears Busy; the routine then ends.
  void Finish();
  void TimeOut();

  rt::Ref<ServerConnectionManager> manager_;
  Request request_;
  rt::Ref<engine::Enumerator> body_;
  rt::Ref<rt::Object> current_;
};

}  // namespace conn
