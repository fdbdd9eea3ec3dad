// The end-to-end fixture: a client, the scripted peer, and a recorder of the client's events
// that pumps on the test's thread the way the engine's main thread does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "netclient/commands.h"
#include "netclient/game_server_client.h"
#include "netclient/room_commands.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netwire/client_event_texts.h"

namespace client::testing {

struct SeenEvent {
  std::string type;
  std::shared_ptr<wire::EventArguments> arguments;
  std::thread::id thread;

  template <typename T>
  T Get(std::string_view key) const {
    return std::any_cast<T>(arguments->at(std::string(key)));
  }
  bool Has(std::string_view key) const { return arguments->count(std::string(key)) != 0; }
};

class ClientTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::seconds kWait{10};

  // The events every test records; others are added with Record.
  ClientTest() {
    for (std::string_view type : wire::kClientEventNames) Record(type);
  }
  ~ClientTest() override {
    if (client_) {
      client_->UnsubscribeAll();
      client_ = nullptr;
    }
  }

  void Record(std::string_view type) {
    client_->Subscribe(type, [this, type = std::string(type)](wire::ClientEventBase& event) {
      seen_.push_back({type, event.GetArguments(), std::this_thread::get_id()});
    });
  }

  // Pumps, as the main thread does once per frame, until that many events of the type have
  // been delivered; the deadline only guards against a hang.
  const SeenEvent& PumpUntil(std::string_view type, size_t count = 1) {
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (true) {
      client_->PumpEvents();
      size_t found = 0;
      for (const SeenEvent& event : seen_) {
        if (event.type == type && ++found == count) return event;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no " << type << " event arrived";
    static const SeenEvent kNone{"", std::make_shared<wire::EventArguments>(), {}};
    return kNone;
  }

  size_t Count(std::string_view type) const {
    size_t found = 0;
    for (const SeenEvent& event : seen_) found += event.type == type ? 1 : 0;
    return found;
  }

  void ConnectToPeer() {
    size_t results = Count(wire::event_names::kConnectionResult);
    client_->Connect("127.0.0.1", peer_.Port());
    ASSERT_TRUE(PumpUntil(wire::event_names::kConnectionResult, results + 1)
                    .Get<bool>(wire::event_keys::kSuccess));
  }

  void ConnectAndLogin(const std::string& password = "secret");

  GameServerPeer peer_{Script()};
  rt::Ref<GameServerClient> client_ = rt::MakeRef<GameServerClient>();
  std::vector<SeenEvent> seen_;

  static PeerScript Script() {
    PeerScript script;
    script.rooms = {{5, "lobby", "default", false, 20, {{11, "bob", 0, 2}}},
                    {6, "table", "default", true, 4, {}}};
    return script;
  }
};

inline void ClientTest::ConnectAndLogin(const std::string& password) {
  ConnectToPeer();
  size_t logins = Count(wire::event_names::kLoginDone);
  LoginCommand login("alice", password, "cards");
  client_->Send(login);
  PumpUntil(wire::event_names::kLoginDone, logins + 1);
}

}  // namespace client::testing
