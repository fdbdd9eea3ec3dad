// The socket.io client against the socket.io package's server on loopback: the handshake and
// its pings, events both ways with their arguments and packet ids, the server's disconnect, and
// reconnection after the server restarts or stays away.
#include "connection/socket_io_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "netwire/tests/node_peer.h"

namespace conn {
namespace {

using Kind = SocketIoNotice::Kind;
using nlohmann::json;
using namespace std::chrono_literals;
using wire::testing::NodePeer;

std::string Address(int port) { return "ws://127.0.0.1:" + std::to_string(port) + "/socket.io/"; }

// Polls until `done` says so about what arrived, or until `limit` passes.
std::vector<SocketIoNotice> PollUntil(
    SocketIoClient& io, const std::function<bool(const std::vector<SocketIoNotice>&)>& done,
    std::chrono::milliseconds limit = 5000ms) {
  std::vector<SocketIoNotice> seen;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline && !done(seen)) {
    for (SocketIoNotice& n : io.Poll()) seen.push_back(std::move(n));
    std::this_thread::sleep_for(5ms);
  }
  return seen;
}

auto Count(Kind kind, size_t n) {
  return [kind, n](const std::vector<SocketIoNotice>& seen) {
    size_t count = 0;
    for (const SocketIoNotice& s : seen) count += s.kind == kind;
    return count >= n;
  };
}

const SocketIoNotice* Find(const std::vector<SocketIoNotice>& seen, Kind kind,
                           const std::string& name = {}) {
  for (const SocketIoNotice& s : seen) {
    if (s.kind == kind && (name.empty() || s.name == name)) return &s;
  }
  return nullptr;
}

TEST(SocketIoClientTest, ConnectsAndCarriesEventsBothWays) {
  NodePeer peer("socket_io_peer.js");
  SocketIoClient io(Address(peer.Port()), {});
  // Emitted before the connection: sent once connected.
  io.Emit("early", json::array({1}));
  io.Open();
  auto seen = PollUntil(io, [](const auto& s) { return Find(s, Kind::kEvent, "echo") != nullptr; });
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, Kind::kConnect);
  EXPECT_TRUE(io.IsConnected());
  EXPECT_FALSE(io.Id().empty());
  const SocketIoNotice* welcome = Find(seen, Kind::kEvent, "welcome");
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->arguments, json::parse(R"(["hi", 42, 2.5, true, null, {"a": [1, "b"]}])"));
  EXPECT_EQ(welcome->id, -1);
  EXPECT_EQ(Find(seen, Kind::kEvent, "echo")->arguments, json::parse(R"(["early", [1]])"));

  // An emit without arguments arrives as an empty list; a question asks for an acknowledgement.
  io.Emit("nothing", json::array());
  io.Emit("ask", json::array());
  seen = PollUntil(io, [](const auto& s) {
    return Find(s, Kind::kEvent, "echo") && Find(s, Kind::kEvent, "question");
  });
  ASSERT_NE(Find(seen, Kind::kEvent, "echo"), nullptr);
  EXPECT_EQ(Find(seen, Kind::kEvent, "echo")->arguments, json::parse(R"(["nothing", []])"));
  ASSERT_NE(Find(seen, Kind::kEvent, "question"), nullptr);
  EXPECT_EQ(Find(seen, Kind::kEvent, "question")->arguments, json::parse(R"(["ready?"])"));
  EXPECT_GE(Find(seen, Kind::kEvent, "question")->id, 0);

  // The server pings every 300 ms and drops a client that does not answer within 400 ms.
  seen = PollUntil(
      io, [](const auto&) { return false; }, 1500ms);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(io.IsConnected());

  // The server's own disconnect ends the session without reconnection.
  io.Emit("bye", json::array());
  seen = PollUntil(io, Count(Kind::kDisconnect, 1));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "io server disconnect");
  EXPECT_TRUE(PollUntil(
                  io, [](const auto&) { return false; }, 300ms)
                  .empty());
  EXPECT_FALSE(io.IsConnected());
}

TEST(SocketIoClientTest, ReconnectsWhenTheServerComesBack) {
  auto peer = std::make_unique<NodePeer>("socket_io_peer.js");
  const int port = peer->Port();
  SocketIoClient io(Address(port), {});
  io.Open();
  ASSERT_TRUE(Find(PollUntil(io, Count(Kind::kConnect, 1)), Kind::kConnect));
  peer.reset();
  auto lost = PollUntil(io, Count(Kind::kDisconnect, 1));
  const auto lost_at = std::chrono::steady_clock::now();
  ASSERT_FALSE(lost.empty());
  EXPECT_EQ(lost.back().kind, Kind::kDisconnect);
  peer = std::make_unique<NodePeer>("socket_io_peer.js",
                                    std::vector<std::string>{"--port", std::to_string(port)});
  auto back = PollUntil(
      io, [](const auto& s) { return Find(s, Kind::kEvent, "welcome") != nullptr; }, 4000ms);
  ASSERT_TRUE(Find(back, Kind::kConnect)) << "not back within three attempts";
  EXPECT_TRUE(Find(back, Kind::kEvent, "welcome"));
  // Attempts are a second apart: none came back sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - lost_at, 900ms);
  EXPECT_TRUE(io.IsConnected());
}

TEST(SocketIoClientTest, GivesUpAfterThreeAttempts) {
  int port = 0;
  { port = NodePeer("socket_io_peer.js").Port(); }
  SocketIoOptions options;
  options.reconnection_delay = 50ms;
  SocketIoClient io(Address(port), options);
  io.Open();
  auto seen = PollUntil(io, Count(Kind::kError, 5));
  ASSERT_EQ(seen.size(), 5u);
  for (const SocketIoNotice& n : seen) EXPECT_EQ(n.kind, Kind::kError);
  EXPECT_NE(seen[0].text.find("connecting to 127.0.0.1"), std::string::npos) << seen[0].text;
  EXPECT_EQ(seen[4].text, "no connection after 3 reconnection attempts");
  EXPECT_TRUE(PollUntil(
                  io, [](const auto&) { return false; }, 300ms)
                  .empty());
}

TEST(SocketIoClientTest, OurDisconnectIsReportedOnceAndEndsTheSession) {
  NodePeer peer("socket_io_peer.js");
  SocketIoClient io(Address(peer.Port()), {});
  io.Open();
  ASSERT_TRUE(Find(PollUntil(io, Count(Kind::kConnect, 1)), Kind::kConnect));
  io.Disconnect();
  io.Disconnect();
  auto seen = PollUntil(
      io, [](const auto&) { return false; }, 500ms);
  size_t disconnects = 0;
  for (const SocketIoNotice& n : seen) disconnects += n.kind == Kind::kDisconnect;
  EXPECT_EQ(disconnects, 1u);
  EXPECT_FALSE(io.IsConnected());
}

// A server that speaks the protocol badly: every malformed packet is reported or passed over, and
// the packets after it still arrive.
TEST(SocketIoClientTest, HostilePacketsAreRefusedOneByOne) {
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  const std::vector<std::string> lines = {
      R"(0{"sid":"e","pingInterval":25000,"pingTimeout":20000})",
      R"(40{"sid":"s"})",
      "42",
      "42[",
      "42[1]",
      "42{}",
      "42123456789012345678901[\"x\"]",
      "451-[\"bin\",{\"_placeholder\":true,\"num\":0}]",
      "42/other,[\"elsewhere\"]",
      "42[\"deep\"," + deep + "]",
      "9",
      "4",
      "43[]",
      "42[\"ok\",\"\\u0000\"]",
  };
  const std::string file =
      ::testing::TempDir() + "socket_io_hostile_" + std::to_string(::getpid()) + ".txt";
  {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const std::string& line : lines) std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  NodePeer peer("ws_peer.js", {"--say", file});
  SocketIoClient io(Address(peer.Port()), {});
  io.Open();
  auto seen = PollUntil(io, [](const auto& s) { return Find(s, Kind::kEvent, "ok") != nullptr; });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].kind, Kind::kConnect);
  size_t errors = 0;
  for (const SocketIoNotice& n : seen) {
    errors += n.kind == Kind::kError;
    EXPECT_NE(n.name, "elsewhere");
    EXPECT_NE(n.name, "deep");
  }
  // Empty, unclosed, nameless, not an array, a huge id, binary, too deep, an unknown type, an
  // empty message.
  EXPECT_EQ(errors, 9u);
  ASSERT_NE(Find(seen, Kind::kEvent, "ok"), nullptr);
  EXPECT_EQ(Find(seen, Kind::kEvent, "ok")->arguments, json::array({std::string(1, '\0')}));
  EXPECT_TRUE(io.IsConnected());
  std::remove(file.c_str());
}

}  // namespace
}  // namespace conn
