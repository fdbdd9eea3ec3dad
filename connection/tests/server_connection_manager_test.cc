// The connection manager over a fake transport made by the injected factory: mode switches,
// the tick's pumping, request forwarding, defaults without a transport, debug lines.
#include "connection/server_connection_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection/binary_server_transport.h"
#include "connection/legacy_server_transport.h"
#include "connection/tests/fake_transport.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"

namespace conn {
namespace {

using engine::GameObject;
using engine::Handle;

using Lines = std::vector<std::string>;

// Runs the manager over fake transports that write each call they get as a text line into one
// shared record; Take hands over the lines gathered since the last Take. The member order matters:
// the fake factory is in place before the player and the manager exist, and it outlives them.
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = ServerConnectionManager::Instance();
    // Subscribed after Instance has already made the first transport, so the counter starts at 0
    // and counts only later initialisations.
    manager_->on_initialised.Add([this](ServerConnectionManager& m) {
      EXPECT_EQ(&m, manager_.get());
      ++initialised_;
    });
  }
  engine::MemoryLogSink log_;
  FakeTransportScope fakes_;
  Calls* calls_ = &fakes_.calls();
  engine::TestPlayer world_;
  Handle<ServerConnectionManager> manager_;
  int initialised_ = 0;
};

TEST_F(ManagerTest, AwakeMakesTheTransportOfTheDefaultMode) {
  EXPECT_EQ(manager_->Mode(), ServerTransportMode::kLegacy);
  // The transport is told the debug state right after Init, even when it is off.
  EXPECT_EQ(calls_->Take(), (Lines{"legacy Init", "legacy SetDebug off"}));
  EXPECT_EQ(manager_->Host(), wire::ClientSettings::kDefaultHost);
  EXPECT_EQ(manager_->Port(), 9339);
  EXPECT_FALSE(manager_->IsBusy());
  EXPECT_TRUE(engine::Application::RunInBackground());
}

TEST_F(ManagerTest, SetModeSwitchesTheTransportOnlyForAnotherMode) {
  calls_->Take();
  manager_->SetDebug(true);
  calls_->Take();
  // Debug is on here, so the unchanged line count shows that asking for the current mode returns
  // before anything is logged.
  size_t lines_before = log_.Entries().size();
  manager_->SetMode(ServerTransportMode::kLegacy);
  EXPECT_TRUE(calls_->Take().empty());
  EXPECT_EQ(initialised_, 0);
  EXPECT_EQ(log_.Entries().size(), lines_before);

  manager_->SetMode(ServerTransportMode::kBinary);
  // The old transport is closed before the new one starts, and the debug flag set earlier is
  // carried over to it.
  EXPECT_EQ(calls_->Take(), (Lines{"legacy Close", "binary Init", "binary SetDebug on"}));
  EXPECT_EQ(initialised_, 1);
  EXPECT_EQ(manager_->Mode(), ServerTransportMode::kBinary);
}

TEST_F(ManagerTest, ModePropertyTakesEffectAtTheNextInit) {
  calls_->Take();
  // Only stores the mode; the running transport is untouched until Init compares the two and
  // switches.
  manager_->SetModeValue(ServerTransportMode::kBinary);
  EXPECT_TRUE(calls_->Take().empty());
  manager_->Init();
  EXPECT_EQ(calls_->Take(), (Lines{"legacy Close", "binary Init", "binary SetDebug off"}));
  EXPECT_EQ(initialised_, 1);
}

TEST_F(ManagerTest, InitWithAModeOutsideTheEnumerationKeepsTheTransport) {
  calls_->Take();
  // No transport belongs to the value 5, so Init starts the present one again, without closing it
  // first, and still raises the event.
  manager_->SetModeValue(static_cast<ServerTransportMode>(5));
  manager_->Init();
  EXPECT_EQ(calls_->Take(), (Lines{"legacy Init", "legacy SetDebug off"}));
  EXPECT_EQ(initialised_, 1);
}

TEST_F(ManagerTest, TickPumpsOnlyWhileTheTransportIsReady) {
  calls_->Take();
  world_.Frames(3);
  Lines pumped = calls_->Take();
  ASSERT_FALSE(pumped.empty());
  // How many pumps three frames give is left open; what counts is that there is at least one and
  // nothing else. The direct Tick below gives exactly one.
  EXPECT_EQ(pumped, Lines(pumped.size(), "legacy PumpEvents"));
  calls_->ready = false;
  world_.Frames(3);
  EXPECT_TRUE(calls_->Take().empty());
  calls_->ready = true;
  manager_->Tick();
  EXPECT_EQ(calls_->Take(), (Lines{"legacy PumpEvents"}));
}

TEST_F(ManagerTest, ShutdownClosesAReadyTransportAndStopsRoutines) {
  calls_->Take();
  int steps = 0;
  // The counter comes in as a parameter because parameters are copied into the coroutine's frame,
  // while captures stay in the lambda object and are gone if it dies before the routine ends.
  auto routine = [](int* steps) -> engine::Routine {
    for (;;) {
      ++*steps;
      co_yield nullptr;
    }
  };
  calls_->ready = false;
  manager_->StartCoroutine(routine(&steps));
  // With the transport not ready, Shutdown does nothing at all: no Close, and the routine goes on
  // stepping in the next frame.
  manager_->Shutdown();
  EXPECT_TRUE(calls_->Take().empty());
  world_.Frame();
  int after_first = steps;
  EXPECT_GT(after_first, 1);

  calls_->ready = true;
  manager_->Shutdown();
  EXPECT_EQ(calls_->Take(), (Lines{"legacy Close"}));
  world_.Frames(2);
  // The count stands still over two more frames, so the second Shutdown stopped the routine as
  // well as closing the transport.
  EXPECT_EQ(steps, after_first);
}

TEST_F(ManagerTest, OperationsForwardWithTheirArguments) {
  calls_->Take();
  auto params = rt::MakeRef<rt::Object>();
  manager_->SetZone("Cards");
  manager_->Connect();
  manager_->Disconnect();
  manager_->Login("ann", "pw");
  // Without a zone of its own, this form takes the manager's zone, here Cards, while the next
  // call's zone wins over it. The two-argument form above hands on neither zone nor parameters.
  manager_->Login("ann", "pw", std::nullopt, params);
  manager_->Login("ann", "pw", "Other", nullptr);
  manager_->Logout();
  manager_->JoinRoom(3);
  manager_->JoinRoom(std::string("hall"), "secret");
  // After the password come the spectator flag, the flag that keeps the current room, and the id
  // of the room to leave, which is -1 when not given. The expected lines show them in that order.
  manager_->JoinRoom(3, "", true);
  manager_->JoinRoom(3, "", false, true);
  manager_->JoinRoom(3, "x", true, true, 9);
  manager_->LeaveRoom(4);
  manager_->SendExtension(params);
  manager_->SendPublicMessage("hi");
  // Of the four message calls only the plain public one leaves a line in the record; naming a room
  // or a recipient leaves none.
  manager_->SendPublicMessage("hi", 3);
  manager_->SendPrivateMessage("psst", 2);
  manager_->SendPrivateMessage("psst", 2, 3);
  EXPECT_EQ(calls_->Take(), (Lines{
                                "legacy Connect",
                                "legacy Disconnect",
                                "legacy Login ann pw",
                                "legacy Login ann pw zone=Cards params",
                                "legacy Login ann pw zone=Other no-params",
                                "legacy Logout",
                                "legacy JoinRoom #3 '' player leave -1",
                                "legacy JoinRoom hall 'secret' player leave -1",
                                "legacy JoinRoom #3 '' spectator leave -1",
                                "legacy JoinRoom #3 '' player keep -1",
                                "legacy JoinRoom #3 'x' spectator keep 9",
                                "legacy LeaveRoom 4",
                                "legacy SendExtension object",
                                "legacy SendPublicMessage hi",
                            }));

  manager_->SetMode(ServerTransportMode::kBinary);
  calls_->Take();
  // In binary mode even the plain public message leaves no line, while extension requests still go
  // through.
  manager_->SendPublicMessage("hi");
  manager_->SendExtension(params);
  EXPECT_EQ(calls_->Take(), (Lines{"binary SendExtension object"}));
}

// The record is overwritten in place, so the fake transport already made answers with the new
// values. Each one differs from the manager's default without a transport, so an answer that did
// not come from the transport would show.
TEST_F(ManagerTest, QueriesComeFromTheTransport) {
  *calls_ = Calls{.ready = true,
                  .connected = true,
                  .connecting = true,
                  .join_pending = true,
                  .login_pending = true,
                  .logged_in = true,
                  .room_id = 7,
                  .room_name = "lobby",
                  .user_name = "ann",
                  .session_token = "token"};
  EXPECT_TRUE(manager_->IsReady());
  EXPECT_TRUE(manager_->IsConnected());
  EXPECT_TRUE(manager_->IsConnecting());
  EXPECT_TRUE(manager_->JoinPending());
  EXPECT_TRUE(manager_->LoginPending());
  EXPECT_TRUE(manager_->IsLoggedIn());
  EXPECT_EQ(manager_->RoomId(), 7);
  EXPECT_EQ(manager_->RoomName(), "lobby");
  EXPECT_EQ(manager_->UserName(), "ann");
  EXPECT_EQ(manager_->SessionToken(), "token");
  EXPECT_EQ(manager_->Version(), "fake 1");
}

TEST_F(ManagerTest, SetServerSwitchesModeAndKeepsWhatIsNotGiven) {
  manager_->SetServer(ServerTransportMode::kBinary, "game.example", 4000, "Cards");
  EXPECT_EQ(manager_->Mode(), ServerTransportMode::kBinary);
  EXPECT_EQ(initialised_, 1);
  EXPECT_EQ(manager_->Host(), "game.example");
  EXPECT_EQ(manager_->Port(), 4000);
  EXPECT_EQ(manager_->Zone(), "Cards");
  // An empty host is a value and is taken, whereas an absent port or zone keeps the old one. The
  // mode is unchanged, so the event is not raised again.
  manager_->SetServer(ServerTransportMode::kBinary, "", std::nullopt, std::nullopt);
  EXPECT_EQ(initialised_, 1);
  EXPECT_EQ(manager_->Host(), "");
  EXPECT_EQ(manager_->Port(), 4000);
  EXPECT_EQ(manager_->Zone(), "Cards");
  // An empty zone that is given clears the zone, unlike an absent one.
  manager_->SetServer(ServerTransportMode::kBinary, "h", std::nullopt, std::string());
  EXPECT_EQ(manager_->Zone(), "");
}

TEST_F(ManagerTest, DebugReachesTheTransportAndNoLineCarriesThePassword) {
  calls_->Take();
  manager_->SetDebug(true);
  EXPECT_EQ(calls_->Take(), (Lines{"legacy SetDebug on"}));
  manager_->Connect();
  manager_->Login("ann", "hunter2");
  // The longer login form is tried too, so both ways of logging in are covered by the search for
  // the start the two passwords share.
  manager_->Login("bob", "hunter3", std::nullopt, nullptr);
  EXPECT_TRUE(log_.Contains("127.0.0.1"));
  EXPECT_TRUE(log_.Contains("ann"));
  EXPECT_TRUE(log_.Contains("bob"));
  EXPECT_FALSE(log_.Contains("hunter"));
  manager_->SetDebug(false);
  // Counted after debug is off, so whatever the switch itself may log does not matter; the connect
  // must then add nothing.
  size_t lines = log_.Entries().size();
  manager_->Connect();
  EXPECT_EQ(log_.Entries().size(), lines);
}

// Stands outside the fixture because it needs a factory that makes nothing. Every request must
// then be harmless and every query must give its default, such as room id -1 or an empty name.
TEST(ManagerWithoutTransportTest, DefaultsHoldAndRequestsDoNothing) {
  ServerConnectionManager::SetTransportFactory(
      [](ServerTransportMode, ServerConnectionManager&) { return nullptr; });
  engine::TestPlayer world;
  auto manager = ServerConnectionManager::Instance();
  ASSERT_TRUE(manager);
  int initialised = 0;
  manager->on_initialised.Add([&](ServerConnectionManager&) { ++initialised; });
  // Neither Init nor a mode switch may raise the event when no transport came of it.
  manager->Init();
  manager->SetMode(ServerTransportMode::kBinary);
  EXPECT_EQ(manager->Transport(), nullptr);
  EXPECT_EQ(initialised, 0);
  manager->Connect();
  manager->Login("ann", "pw");
  manager->JoinRoom(1);
  manager->SetDebug(true);
  // Runs the manager's tick with no transport to pump.
  world.Frame();
  manager->Shutdown();
  EXPECT_FALSE(manager->IsReady());
  EXPECT_FALSE(manager->IsConnected());
  EXPECT_FALSE(manager->IsConnecting());
  EXPECT_FALSE(manager->JoinPending());
  EXPECT_FALSE(manager->LoginPending());
  EXPECT_FALSE(manager->IsLoggedIn());
  EXPECT_EQ(manager->RoomId(), -1);
  EXPECT_EQ(manager->RoomName(), "");
  EXPECT_EQ(manager->UserName(), "");
  EXPECT_EQ(manager->SessionToken(), "");
  EXPECT_EQ(manager->Version(), ServerConnectionManager::kNoTransportVersion);
  // The factory is static and would reach later tests; null brings back the built-in transports,
  // which the next test relies on.
  ServerConnectionManager::SetTransportFactory(nullptr);
}

TEST(ManagerBuiltInTransportTest, EachModeMakesItsOwnTransport) {
  engine::TestPlayer world;
  // A fresh manager speaks the legacy protocol: its client queues its events and never falls
  // back to the HTTP tunnel.
  auto manager = ServerConnectionManager::Instance();
  // The cast tells which transport class was made, since the manager hands out only the common
  // interface.
  auto* legacy = dynamic_cast<LegacyServerTransport*>(manager->Transport());
  ASSERT_NE(legacy, nullptr);
  EXPECT_TRUE(legacy->Client()->queued_mode);
  EXPECT_FALSE(legacy->Client()->tunnel_fallback);
  EXPECT_FALSE(legacy->Client()->debug);
  EXPECT_EQ(manager->Version(), "1.6.0");

  // Set while the legacy transport is in use and never repeated, so both clients made below can
  // only have it from the manager.
  manager->SetDebug(true);
  manager->SetMode(ServerTransportMode::kBinary);
  auto* binary = dynamic_cast<BinaryServerTransport*>(manager->Transport());
  ASSERT_NE(binary, nullptr);
  EXPECT_TRUE(binary->Client()->DiagnosticsEnabled());
  EXPECT_EQ(manager->Version(), "1.7.5");
  manager->SetMode(ServerTransportMode::kLegacy);
  ASSERT_NE(dynamic_cast<LegacyServerTransport*>(manager->Transport()), nullptr);
  // The cast needs no check of its own, as the assertion above has just proved the type.
  EXPECT_TRUE(static_cast<LegacyServerTransport*>(manager->Transport())->Client()->debug);
}

// Covers the event type the manager's notices use: order of calls, removal by id, and removal from
// inside a handler.
TEST(ServerEventTest, HandlersRunInOrderAndCanBeRemoved) {
  ServerEvent<int32_t, const std::string&> event;
  event.Raise(1, "nobody listens");
  std::vector<std::string> seen;
  auto first = event.Add(
      [&](int32_t n, const std::string& s) { seen.push_back("a" + std::to_string(n) + s); });
  // Declared before Add so the handler can capture it by reference; the id is known only once Add
  // has returned, and the handler reads it when it runs.
  ServerEvent<int32_t, const std::string&>::Id second = 0;
  second = event.Add([&](int32_t n, const std::string& s) {
    seen.push_back("b" + std::to_string(n) + s);
    // The handler removes itself while the event is being raised, so Raise must cope with its list
    // changing under it. It still finishes this call and is left out of the next.
    event.Remove(second);
  });
  // An empty handler is not added and gets id 0.
  EXPECT_EQ(event.Add(nullptr), 0u);
  event.Raise(1, "x");
  event.Raise(2, "y");
  event.Remove(first);
  // Removing an id that was never given out is ignored.
  event.Remove(12345);
  event.Raise(3, "z");
  // The first raise reaches both handlers in the order they were added, the second only the first
  // handler, and the third nobody.
  EXPECT_EQ(seen, (std::vector<std::string>{"a1x", "b1x", "a2y"}));
  EXPECT_EQ(event.Count(), 0u);
}

}  // namespace
}  // namespace conn
