// The WebSocket client against the `ws` package's server on loopback, plain and over TLS with a
// certificate authority the test makes with openssl.
#include "netwire/websocket_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "netwire/tests/node_peer.h"
#include "netwire/tests/test_certificates.h"
#include "runtime/exception.h"

namespace wire {
namespace {

using Kind = WebSocketEvent::Kind;
using namespace std::chrono_literals;

// Everything the client reports until closed (or five seconds).
std::vector<WebSocketEvent> UntilClosed(WebSocketClient& ws) {
  // Collects events until kClosed and returns at once, so anything behind it in the same batch is
  // not looked at. On a timeout the list simply lacks kClosed, and callers have to check for that.
  // Events already moved to a caller's pending list are not seen here.
  std::vector<WebSocketEvent> seen;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    // A bounded wait, so the deadline is looked at again about every 50 ms even if nothing
    // arrives.
    ws.WaitForEvent(50ms);
    for (WebSocketEvent& e : ws.Poll()) {
      seen.push_back(std::move(e));
      if (seen.back().kind == Kind::kClosed) return seen;
    }
  }
  return seen;
}

// The next notification, or an error event saying none came.
WebSocketEvent Next(WebSocketClient& ws, std::vector<WebSocketEvent>& pending) {
  // One Poll can return several events, for example the open and the first text together. The
  // surplus stays in pending for the next call, so a test must pass the same vector each time.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (pending.empty() && std::chrono::steady_clock::now() < deadline) {
    ws.WaitForEvent(50ms);
    for (WebSocketEvent& e : ws.Poll()) pending.push_back(std::move(e));
  }
  // Returned in place of an event on a timeout, so that the caller's check of the kind fails with
  // a readable text.
  if (pending.empty()) return {Kind::kError, "nothing arrived", {}, 0};
  WebSocketEvent e = std::move(pending.front());
  pending.erase(pending.begin());
  return e;
}

std::string Url(int port, const std::string& path = "/live?room=1") {
  return "ws://127.0.0.1:" + std::to_string(port) + path;
}

TEST(WebSocketClientTest, EchoesTextAndBinaryAndReportsTheServersClose) {
  testing::NodePeer peer("ws_peer.js");
  WebSocketClient ws(WebSocketUrl::Parse(Url(peer.Port())));
  EXPECT_FALSE(ws.IsOpen());
  ws.Open();
  std::vector<WebSocketEvent> pending;
  EXPECT_EQ(Next(ws, pending).kind, Kind::kOpen);
  EXPECT_TRUE(ws.IsOpen());
  // The peer's first message repeats the request path. That it comes back with the query shows the
  // URL was sent whole, not cut at the question mark.
  WebSocketEvent path = Next(ws, pending);
  EXPECT_EQ(path.kind, Kind::kText);
  EXPECT_EQ(path.text, "path /live?room=1");

  ws.SendText("hello");
  // The bytes include 0 and 255: the first would end a C string, and the second never occurs in
  // UTF-8, so an echo handled as text would not match.
  ws.SendBinary({0, 1, 2, 255});
  WebSocketEvent text = Next(ws, pending);
  EXPECT_EQ(text.kind, Kind::kText);
  EXPECT_EQ(text.text, "hello");
  WebSocketEvent binary = Next(ws, pending);
  EXPECT_EQ(binary.kind, Kind::kBinary);
  EXPECT_EQ(binary.bytes, (std::vector<uint8_t>{0, 1, 2, 255}));

  // A command to the peer: close with this code and reason. An orderly close gives the closed
  // event alone, with no error before it.
  ws.SendText("close:4001:going away");
  std::vector<WebSocketEvent> rest = UntilClosed(ws);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].code, 4001);
  EXPECT_EQ(rest[0].text, "going away");
  EXPECT_FALSE(ws.IsOpen());
  // Nothing is sent or reported once closed.
  ws.SendText("late");
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(ws.Poll().empty());
}

TEST(WebSocketClientTest, OurCloseEndsWithClosedOnce) {
  testing::NodePeer peer("ws_peer.js");
  WebSocketClient ws(WebSocketUrl::Parse(Url(peer.Port())));
  ws.Open();
  std::vector<WebSocketEvent> pending;
  ASSERT_EQ(Next(ws, pending).kind, Kind::kOpen);
  ws.Close(1000, "done");
  // The second close must neither replace the first code nor produce another closed event.
  ws.Close(1000, "again");
  std::vector<WebSocketEvent> seen = UntilClosed(ws);
  // The peer's path line may still be unread at this point, so the test looks at the last event
  // and does not fix the number of events.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().kind, Kind::kClosed);
  EXPECT_EQ(seen.back().code, 1000);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(ws.Poll().empty());
}

TEST(WebSocketClientTest, FaultsEndTheConnectionWithAnErrorThenClosed) {
  testing::NodePeer peer("ws_peer.js");
  struct Case {
    const char* command;
    uint16_t code;
    const char* error_part;
  } cases[] = {
      {"drop", WebSocketClient::kAbnormalClosure, "reading"},
      {"big:5000", WebSocketClient::kMessageTooBig, "exceeds the limit of 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    WebSocketOptions options;
    options.max_message_bytes = 4096;
    WebSocketClient ws(WebSocketUrl::Parse(Url(peer.Port())), options);
    ws.Open();
    std::vector<WebSocketEvent> pending;
    ASSERT_EQ(Next(ws, pending).kind, Kind::kOpen);
    // Takes the path line out of the way, so that the events collected after the command are just
    // the error and the close.
    ASSERT_EQ(Next(ws, pending).kind, Kind::kText);
    ws.SendText(c.command);
    std::vector<WebSocketEvent> seen = UntilClosed(ws);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, Kind::kError);
    EXPECT_NE(seen[0].text.find(c.error_part), std::string::npos) << seen[0].text;
    EXPECT_EQ(seen[1].kind, Kind::kClosed);
    EXPECT_EQ(seen[1].code, c.code);
  }
}

TEST(WebSocketClientTest, ARefusedConnectReportsAnErrorAndClosed) {
  int port = 0;
  {
    // Started only to learn a port that can be listened on. Leaving the block stops the peer, and
    // the connect then finds nobody there.
    testing::NodePeer peer("ws_peer.js");
    port = peer.Port();
  }
  WebSocketClient ws(WebSocketUrl::Parse(Url(port)));
  ws.Open();
  std::vector<WebSocketEvent> seen = UntilClosed(ws);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, Kind::kError);
  EXPECT_NE(seen[0].text.find("connecting to 127.0.0.1:"), std::string::npos) << seen[0].text;
  EXPECT_EQ(seen[1].code, WebSocketClient::kAbnormalClosure);
}

TEST(WebSocketClientTest, DestroyingAnOpenClientEndsItsThread) {
  // The peer is declared first and so outlives the client: at the end of the scope the client is
  // destroyed with its connection still open and no Close called. The test passes if that
  // destructor returns.
  testing::NodePeer peer("ws_peer.js");
  WebSocketClient ws(WebSocketUrl::Parse(Url(peer.Port())));
  ws.Open();
  std::vector<WebSocketEvent> pending;
  EXPECT_EQ(Next(ws, pending).kind, Kind::kOpen);
}

// A server that floods an owner who does not poll fills the queue only to its limit (the rest
// waits in the socket), and every message still arrives, in order, once the owner polls.
TEST(WebSocketClientTest, AFloodPausesReadingAtTheQueueLimitAndLosesNothing) {
  testing::NodePeer peer("ws_peer.js");
  WebSocketOptions options;
  options.max_queued_bytes = 50'000;
  WebSocketClient ws(WebSocketUrl::Parse(Url(peer.Port())), options);
  ws.Open();
  std::vector<WebSocketEvent> pending;
  ASSERT_EQ(Next(ws, pending).kind, Kind::kOpen);
  ASSERT_EQ(Next(ws, pending).kind, Kind::kText);  // the path line
  constexpr int kMessages = 3000;
  constexpr size_t kSize = 1000;
  ws.SendText("flood:" + std::to_string(kMessages) + ":" + std::to_string(kSize));
  // Gives the flood time to reach the limit while nobody polls. In all 3000 * 1000 = 3,000,000
  // bytes are on their way against a queue of 50,000.
  std::this_thread::sleep_for(500ms);
  std::vector<WebSocketEvent> first = ws.Poll();
  EXPECT_GT(first.size(), 0u);
  // The limit, plus the message that crossed it.
  EXPECT_LE(first.size(), options.max_queued_bytes / kSize + 1);
  int expected = 0;
  // Each message begins with its number and a colon. The expected number carries on from batch to
  // batch, so a lost, repeated or swapped message shows up as a mismatch. The assertion leaves
  // just this lambda.
  const auto check = [&](const std::vector<WebSocketEvent>& events) {
    for (const WebSocketEvent& e : events) {
      ASSERT_EQ(e.kind, Kind::kText);
      EXPECT_EQ(e.text.size(), kSize);
      EXPECT_EQ(e.text.substr(0, e.text.find(':')), std::to_string(expected++));
    }
  };
  check(first);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (expected < kMessages && std::chrono::steady_clock::now() < deadline) {
    ws.WaitForEvent(50ms);
    check(ws.Poll());
  }
  EXPECT_EQ(expected, kMessages);
  EXPECT_TRUE(ws.IsOpen());
}

TEST(WebSocketClientTest, TlsIsAcceptedOnlyWithTrustAndTheRightName) {
  testing::Certificates certs("DNS:localhost,IP:127.0.0.1");
  ASSERT_TRUE(certs.ok);
  testing::NodePeer peer("ws_peer.js", {"--tls", certs.cert.string(), certs.key.string()});
  const std::string port = std::to_string(peer.Port());
  struct Case {
    std::string url;
    bool trusted;
    bool opens;
  } cases[] = {
      {"wss://localhost:" + port + "/", true, true},
      {"wss://127.0.0.1:" + port + "/", true, true},
      {"wss://localhost:" + port + "/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + (c.trusted ? " trusted" : " untrusted"));
    WebSocketOptions options;
    if (c.trusted) options.ca_file = certs.ca.string();
    WebSocketClient ws(WebSocketUrl::Parse(c.url), options);
    ws.Open();
    std::vector<WebSocketEvent> pending;
    WebSocketEvent first = Next(ws, pending);
    if (c.opens) {
      EXPECT_EQ(first.kind, Kind::kOpen) << first.text;
      ws.SendText("over tls");
      // The path line was sent on connecting and therefore comes before the echo.
      ASSERT_EQ(Next(ws, pending).kind, Kind::kText);  // the path line
      EXPECT_EQ(Next(ws, pending).text, "over tls");
    } else {
      EXPECT_EQ(first.kind, Kind::kError);
      EXPECT_NE(first.text.find("TLS handshake"), std::string::npos) << first.text;
    }
  }

  // A trusted certificate for another name is refused.
  testing::Certificates other("DNS:other.example");
  ASSERT_TRUE(other.ok);
  testing::NodePeer other_peer("ws_peer.js", {"--tls", other.cert.string(), other.key.string()});
  WebSocketOptions options;
  // The authority is trusted here, so the name is all that can be wrong: the certificate is for
  // other.example while the URL asks for localhost.
  options.ca_file = other.ca.string();
  WebSocketClient ws(
      WebSocketUrl::Parse("wss://localhost:" + std::to_string(other_peer.Port()) + "/"), options);
  ws.Open();
  std::vector<WebSocketEvent> seen = UntilClosed(ws);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].kind, Kind::kError);
  EXPECT_EQ(seen.back().kind, Kind::kClosed);
}

}  // namespace
}  // namespace wire
