// The client against the loopback peer: a fixture that records the client's events (with the
// thread they ran on) and the messages its handlers get, and pumps the queue until a
// condition holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "legacynet/legacy_server_client.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/tests/peer/legacy_server_peer.h"

namespace legacy::testing {

// The type name the recording handler serves; the client's own handlers keep theirs.
inline constexpr std::string_view kRecordType = "rec";

// Records what reaches it as "kind:text"; XML messages as their body's action.
class RecordingHandler : public ILegacyMessageHandler {
 public:
  explicit RecordingHandler(LegacyServerClient* client = nullptr) : client_(client) {}
  void HandleMessage(const LegacyMessage& message, std::string_view type) override;
  std::vector<std::string> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  LegacyServerClient* client_;
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

class LegacyLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the client: queued mode on, tunnel fallback off, the recording handler under
  // kRecordType.
  void MakeClient(bool debug = false);
  // Connects and pumps until the version answer's connection result arrived.
  void ConnectAndWait();
  // Pumps the client's queue on this thread until done() holds; false on time-out.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = LegacyServerPeer::kWait);
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  size_t CountEvents(std::string_view prefix) const;
  // Sets a room list and an active room, as the system handler would after a join.
  void EnterRoom(int32_t room_id, std::string name = "lobby");

  std::unique_ptr<LegacyServerPeer> peer_;
  std::unique_ptr<LegacyServerClient> client_;
  std::shared_ptr<RecordingHandler> handler_;
  std::vector<std::thread::id> event_threads_;

 private:
  void Record(std::string event);

  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::function<void()>> unsubscribe_;
};

}  // namespace legacy::testing
