// The connect-and-login routine on the hand-driven clock, against a fake transport whose server
// answers inside the manager's tick: which requests each situation makes, the time-outs, and
// what the routine leaves behind.
#include "connection/connect_routine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "connection/tests/fake_transport.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/time.h"
#include "netwire/client_settings.h"
#include "runtime/exception.h"

namespace conn {
namespace {

using Lines = std::vector<std::string>;
// Cases that ask for this host with port 9339 and GameZone name the address a new manager already
// has, so they expect no reconnect.
const std::string kHost(wire::ClientSettings::kDefaultHost);

// How the fake server answers, played from the transport's calls and the manager's tick.
struct Server {
  bool gives_token = true;
  bool answers_login = true;
  // Pump() tests this before answers_login, so a drop wins even though both are true in that case.
  bool drops_on_login = false;
  // False keeps connected and logged_in set after a Disconnect, so the manager goes on reporting
  // the old login.
  bool closes_on_disconnect = true;
  float disconnected_at = -1;

  std::string login_user = {};

  // The hook holds a plain pointer to this server and a reference to the record, so both must be
  // alive whenever a transport makes a call.
  void Attach(Calls& calls) {
    calls.on_call = [this, &calls](const std::string& call) {
      if (call == "Connect") {
        // Connecting finishes at the next PumpEvents, not here, so the routine has a real wait to
        // go through.
        calls.connecting = true;
      } else if (call == "Disconnect") {
        disconnected_at = engine::Time::FixedTime();
        if (!closes_on_disconnect) return;
        calls.connected = calls.logged_in = calls.login_pending = false;
        calls.session_token.clear();
        calls.user_name.clear();
      } else if (call.starts_with("Login ")) {
        calls.login_pending = true;
        // The user is the word after the six characters of "Login ": in "Login ann pw-secret" the
        // next space is at 9, so three characters from 6 give ann. A name with a space in it would
        // be cut short.
        login_user = call.substr(6, call.find(' ', 6) - 6);
      } else if (call == "PumpEvents") {
        Pump(calls);
      }
    };
  }

  // One pump takes one step: either a connection opens or a login ends, so a login sent right
  // after Connect still needs a later pump.
  void Pump(Calls& calls) {
    if (calls.connecting) {
      calls.connecting = false;
      calls.connected = true;
      if (gives_token) calls.session_token = "tok-secret";
    } else if (calls.login_pending && drops_on_login) {
      // login_pending stays set, so the routine has to notice the lost connection itself and
      // cannot wait for the flag to fall.
      calls.connected = false;
      calls.session_token.clear();
    } else if (calls.login_pending && answers_login) {
      calls.login_pending = false;
      calls.logged_in = true;
      calls.user_name = login_user;
    }
  }
};

Calls LoggedIn(const char* user) {
  return Calls{.connected = true, .logged_in = true, .user_name = user, .session_token = "tok"};
}

class ConnectRoutineTest : public ::testing::Test {
 protected:
  // Calls noted during this set-up stay in the record, so tests that compare requests empty it
  // with Take() first.
  void SetUp() override {
    manager_ = ServerConnectionManager::Instance();
    world_.Frame();
  }
  // Starts a routine on the manager; true while it has not finished.
  bool Start(ConnectRoutine::Request request) {
    auto routine = rt::MakeRef<ConnectRoutine>(rt::Ref<ServerConnectionManager>(manager_.get()),
                                               std::move(request));
    // StartCoroutine runs the routine up to its first wait before returning. Current() then holds
    // what it waits on, or null when it ended at once.
    manager_->StartCoroutine(routine);
    return routine->Current() != nullptr;
  }
  // The pump lines that pile up as frames pass are left out. Take() empties the record, so a
  // second call returns just what came in between.
  Lines Requests() {
    Lines out;
    for (auto& line : calls_.Take()) {
      if (!line.ends_with("PumpEvents")) out.push_back(line);
    }
    return out;
  }

  engine::MemoryLogSink log_;
  // Must exist before SetUp() asks for the manager, whose transport comes from the factory this
  // sets.
  FakeTransportScope fakes_;
  Calls& calls_ = fakes_.calls();
  engine::TestPlayer world_;
  engine::Handle<ServerConnectionManager> manager_;
};

TEST(ConnectRoutineScenarioTest, DoesOnlyTheStepsTheSituationNeeds) {
  struct Case {
    std::string name;
    Calls start;
    Server server;
    ConnectRoutine::Request request;
    Lines requests;
    bool logged_in;
    std::string host;
    float disconnected_at;  // fixed time of the last disconnect; -1 for none
  };
  auto ask = [](std::string host, std::optional<int32_t> port, std::optional<std::string> zone,
                ServerTransportMode mode = ServerTransportMode::kLegacy) {
    return ConnectRoutine::Request{.mode = mode,
                                   .host = std::move(host),
                                   .port = port,
                                   .zone = std::move(zone),
                                   .user = "ann",
                                   .password = "pw-secret",
                                   .parameters = rt::MakeRef<rt::Object>()};
  };
  const std::string login = "Login ann pw-secret zone=GameZone params";
  // The first case asks for the binary mode but expects no calls: with address and user unchanged,
  // a different mode alone causes no switch. An empty host is stored and ends the routine after
  // the disconnect, with no Connect tried. In the last case the old connection never closes, so
  // the first Disconnect is followed by another at the time-out, 15.2; the recorded login stays
  // and the manager keeps its old host.
  std::vector<Case> cases = {
      {"same address and user in another case: no requests",
       LoggedIn("ANN"),
       {},
       ask(kHost, 9339, "GameZone", ServerTransportMode::kBinary),
       {},
       true,
       kHost,
       -1},
      {"same address, another user: login only",
       LoggedIn("bob"),
       {},
       ask(kHost, 9339, "GameZone"),
       {"legacy " + login},
       true,
       kHost,
       -1},
      {"no port and no zone at the same host: no change",
       LoggedIn("ann"),
       {},
       ask(kHost, std::nullopt, std::nullopt),
       {},
       true,
       kHost,
       -1},
      {"no port at another host: reconnect on the old port, in the requested mode",
       LoggedIn("ann"),
       {},
       ask("other.example", std::nullopt, std::nullopt, ServerTransportMode::kBinary),
       {"legacy Disconnect", "legacy Close", "binary Init", "binary SetDebug on", "binary Connect",
        "binary " + login},
       true,
       "other.example",
       0.1f},
      {"empty host: switch, then finish",
       LoggedIn("ann"),
       {},
       ask("", 9339, "GameZone"),
       {"legacy Disconnect"},
       false,
       "",
       0.1f},
      {"not connected: connect and log in",
       Calls{},
       {},
       ask(kHost, 9339, "GameZone"),
       {"legacy Connect", "legacy " + login},
       true,
       kHost,
       -1},
      {"a token that never comes: time-out, then disconnect",
       Calls{},
       Server{.gives_token = false},
       ask(kHost, 9339, "GameZone"),
       {"legacy Connect", "legacy Disconnect"},
       false,
       kHost,
       15.2f},
      {"connection lost while the login is pending: no disconnect",
       Calls{},
       Server{.drops_on_login = true},
       ask(kHost, 9339, "GameZone"),
       {"legacy Connect", "legacy " + login},
       false,
       kHost,
       -1},
      {"a login never answered: time-out, then disconnect",
       Calls{},
       Server{.answers_login = false},
       ask(kHost, 9339, "GameZone"),
       {"legacy Connect", "legacy " + login, "legacy Disconnect"},
       false,
       kHost,
       15.2f},
      {"an old connection that never closes: time-out",
       LoggedIn("ann"),
       Server{.closes_on_disconnect = false},
       ask("other.example", 9339, "GameZone"),
       {"legacy Disconnect", "legacy Disconnect"},
       true,
       kHost,
       15.2f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::MemoryLogSink log;
    engine::TestPlayer world;
    FakeTransportScope fakes;
    Calls& calls = fakes.calls();
    auto manager = ServerConnectionManager::Instance();
    // The case that changes to the binary mode expects SetDebug on for the new transport: the
    // setting must follow a change of mode.
    manager->SetDebug(true);
    world.Frame();
    // This replaces the whole record, noted lines and hook included, so the server is attached
    // after it. The transport already made shares the same record and sees the new state.
    calls = c.start;
    c.server.Attach(calls);
    manager->StartCoroutine(manager->BeginConnect(c.request.mode, c.request.host, c.request.port,
                                                  c.request.zone, c.request.user,
                                                  c.request.password, c.request.parameters));
    // Busy is set inside StartCoroutine, even for the case that turns out to need no request.
    EXPECT_TRUE(manager->IsBusy());
    world.Frames(200);
    Lines requests;
    for (auto& line : calls.Take()) {
      if (!line.ends_with("PumpEvents")) requests.push_back(line);
    }
    EXPECT_EQ(requests, c.requests);
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(manager->IsLoggedIn(), c.logged_in);
    EXPECT_EQ(manager->Host(), c.host);
    EXPECT_EQ(manager->Port(), 9339);
    EXPECT_EQ(manager->Zone(), "GameZone");
    EXPECT_NEAR(c.server.disconnected_at, c.disconnected_at, 0.05);
    EXPECT_TRUE(log.Contains("ConnectRoutine"));
    EXPECT_FALSE(log.Contains("pw-secret"));
    // Covers both tokens in use, tok and tok-secret, and would also fail on a log line with the
    // word token.
    EXPECT_FALSE(log.Contains("tok"));
  }
}

TEST_F(ConnectRoutineTest, SecondRoutineWhileOneRunsHasNoEffect) {
  Server server{.gives_token = false};
  server.Attach(calls_);
  calls_.Take();
  EXPECT_TRUE(Start({.host = kHost, .port = 9339, .zone = "GameZone", .user = "ann"}));
  world_.Frames(3);
  EXPECT_EQ(Requests(), (Lines{"legacy Connect"}));
  // The second ends without a wait. It must leave the address and the busy flag alone, since both
  // belong to the routine still running.
  EXPECT_FALSE(Start({.host = "other.example", .port = 1, .zone = "Z", .user = "bob"}));
  world_.Frames(3);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(manager_->Host(), kHost);
  EXPECT_TRUE(manager_->IsBusy());
}

TEST_F(ConnectRoutineTest, StartsNothingWithoutAReadyTransport) {
  calls_.ready = false;
  calls_.Take();
  EXPECT_FALSE(Start({.host = "other.example", .user = "ann"}));
  EXPECT_FALSE(manager_->IsBusy());
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ConnectRoutineTest, StoppedFromOutsideLeavesBusyUntilCleared) {
  Server server{.gives_token = false};
  server.Attach(calls_);
  Start({.host = kHost, .port = 9339, .zone = "GameZone", .user = "ann"});
  world_.Frames(2);
  // Stopping drops the routine between two steps, so none of its own ending runs: no time-out
  // disconnect in the 200 frames, and the busy flag stays up.
  manager_->StopAllCoroutines();
  world_.Frames(200);
  EXPECT_TRUE(manager_->IsBusy());
  EXPECT_LT(server.disconnected_at, 0);
  manager_->ClearBusy();
  EXPECT_TRUE(Start({.host = kHost, .port = 9339, .zone = "GameZone", .user = "ann"}));
}

TEST_F(ConnectRoutineTest, AFaultingStepEndsTheRoutineWithBusyCleared) {
  // The fake throws at any Connect, whatever the port; the fault surfaces inside the routine's
  // step, which has to log it and still clear the busy flag.
  calls_.on_call = [](const std::string& call) {
    if (call == "Connect") throw std::invalid_argument("port out of range");
  };
  engine::MemoryLogSink log;
  Start({.host = kHost, .port = 70000, .zone = "GameZone", .user = "ann"});
  world_.Frames(3);
  EXPECT_TRUE(log.Contains("port out of range"));
  EXPECT_FALSE(manager_->IsBusy());
  // With no hook Connect succeeds but nobody answers, so the new routine is left waiting, which
  // shows it was accepted.
  calls_.on_call = nullptr;
  EXPECT_TRUE(Start({.host = kHost, .port = 9339, .zone = "GameZone", .user = "ann"}));
}

TEST(ConnectRoutineEnumeratorTest, DisposeEndsItAndResetIsRefused) {
  engine::TestPlayer world;
  FakeTransportScope fakes;
  auto manager = ServerConnectionManager::Instance();
  auto routine =
      manager->BeginConnect(ServerTransportMode::kLegacy, "h", 1, "z", "ann", "pw", nullptr);
  EXPECT_FALSE(manager->IsBusy());
  EXPECT_TRUE(routine->MoveNext());
  EXPECT_TRUE(manager->IsBusy());
  routine->Dispose();
  EXPECT_FALSE(routine->MoveNext());
  EXPECT_THROW(routine->Reset(), rt::ManagedException);
}

TEST(ConnectRoutineNoTransportTest, EndsAtOnceWithAWarningNamingTheMode) {
  engine::TestPlayer world;
  engine::MemoryLogSink log;
  // A factory that has no transport for the legacy mode.
  ServerConnectionManager::SetTransportFactory(
      [](ServerTransportMode, ServerConnectionManager&) { return nullptr; });
  auto manager = ServerConnectionManager::Instance();
  // Taken back before the assertion, which leaves the test on failure and would otherwise hand the
  // empty factory to later tests.
  ServerConnectionManager::SetTransportFactory(nullptr);
  ASSERT_EQ(manager->Transport(), nullptr);
  auto routine =
      manager->BeginConnect(ServerTransportMode::kLegacy, "h", 1, "z", "ann", "pw", nullptr);
  EXPECT_FALSE(routine->MoveNext());
  EXPECT_FALSE(manager->IsBusy());
  EXPECT_EQ(log.Count(engine::LogType::kWarning), 1u);
  EXPECT_TRUE(log.Contains("the Legacy mode has no transport"));
}

}  // namespace
}  // namespace conn
