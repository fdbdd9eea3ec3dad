// The HTTP tunnel against the loopback tunnel peer: sessions, poll lines, the one-request-per-kind
// rule, closing, hostile replies; then the client falling back to it when its socket is refused.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "legacynet/legacy_http_tunnel.h"
#include "legacynet/tests/loopback/client_fixture.h"
#include "legacynet/tests/peer/legacy_tunnel_peer.h"

// Runs the HTTP tunnel against scripted peers, first on its own and then as the fallback of a
// client whose socket is refused. In the first part the tests send each poll by hand, four
// listeners turn tunnel events into text lines, and these are compared with the requests the peer
// recorded. Shutdown comes before the whole event log is compared, so that nothing can still be
// added to it. In the second part the client polls by itself, and what it receives shows up
// through its own event queue and handlers. The two halves share the peer type but not their
// fixtures.
extern char** environ;

namespace legacy::testing {
namespace {

namespace tt = tunnel_texts;
using std::chrono::milliseconds;
using Peer = LegacyTunnelPeer;

// A tunnel of its own (the client only writes its debug lines) whose four listeners record
// "connected <id>", "closed", "error <text>" and "data <line>".
class TunnelTest : public ::testing::Test {
 protected:
  // The listeners are in place before any test connects, so no early event is missed.
  void SetUp() override { Attach(tunnel_); }
  // The tunnel must stop before the members go. They are destroyed in reverse order, so mutex_ and
  // events_ would be gone before tunnel_, while its listeners still use both. Tests that already
  // called Shutdown call it a second time here.
  void TearDown() override { tunnel_.Shutdown(); }

  // Takes the tunnel as a parameter so that the hostile reply test can attach the same recorder to
  // a fresh tunnel for each case.
  void Attach(LegacyServerHttpTunnel& tunnel) {
    tunnel.AddListener(tt::kConnectedEvent, [this](const LegacyServerTunnelEvent& e) {
      // The parameters are tested first, so a connected event without any fails the check instead
      // of being dereferenced. The any_cast throws if the success value is not stored as a bool.
      EXPECT_TRUE(e.Parameters() &&
                  std::any_cast<bool>(e.Parameters()->at(std::string(tt::kSuccessKey))));
      Record("connected " + e.GetText(tt::kSessionIdKey));
    });
    tunnel.AddListener(tt::kClosedEvent, [this](const LegacyServerTunnelEvent& e) {
      EXPECT_FALSE(e.Parameters());
      Record("closed");
    });
    tunnel.AddListener(tt::kErrorEvent, [this](const LegacyServerTunnelEvent& e) {
      Record("error " + e.GetText(tt::kErrorKey));
    });
    tunnel.AddListener(tt::kDataEvent, [this](const LegacyServerTunnelEvent& e) {
      Record("data " + e.GetText(tt::kDataKey));
    });
  }
  void Record(std::string event) {
    // Listeners may run on a tunnel thread while the test thread reads the log.
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // Returns a copy made under the lock, so callers can walk it while new events are being
  // recorded.
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Matches by prefix, so "data" counts every data line whatever its text.
  size_t Count(std::string_view prefix) const {
    size_t count = 0;
    for (const std::string& event : Events()) count += event.starts_with(prefix);
    return count;
  }
  // Waits for at least this many events, not exactly this many. Tests that need an exact number
  // count again after Shutdown.
  bool WaitFor(std::string_view prefix, size_t count = 1) {
    return Peer::WaitUntil([&] { return Count(prefix) >= count; }, Peer::kWait);
  }
  void ConnectTo(Peer& peer) {
    tunnel_.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(WaitFor("connected"));
    ASSERT_TRUE(tunnel_.IsConnected());
  }

  LegacyServerClient client_;
  // Built from client_, so it has to be declared after it: the client then exists first and is
  // destroyed last.
  LegacyServerHttpTunnel tunnel_{client_};
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST_F(TunnelTest, TheConnectAnswerOpensASessionAndPollLinesBecomeDataEvents) {
  Peer peer;
  ConnectTo(peer);
  EXPECT_EQ(Events()[0], "connected " + std::string(Peer::kSessionId));
  EXPECT_EQ(tunnel_.GetSessionId(), std::string(Peer::kSessionId));
  EXPECT_EQ(tunnel_.GetUrl(), "http://127.0.0.1:" + std::to_string(peer.Port()) + "/tunnel");

  // Three lines, one of them empty.
  peer.Push("<msg t='sys'/>");
  // The empty line gives no data event, which is why the wait below expects two events for three
  // pushed lines.
  peer.Push("");
  peer.Push("%xt%ping%");
  tunnel_.Send(std::string(tt::kPollCommand));
  ASSERT_TRUE(WaitFor("data", 2));
  tunnel_.Send("<hello/>");
  ASSERT_TRUE(peer.WaitUntil([&] { return peer.Messages().size() == 1; }));

  // A disconnect line closes the session; the lines after it are not data.
  peer.Push("%xt%last%");
  // Text after the marker does not stop it from being recognised. The line before it is still
  // delivered, and the one after it is dropped although it was queued with them.
  peer.Push(std::string(tt::kDisconnectMarker) + " server shutting down");
  peer.Push("%xt%after%");
  tunnel_.Send(std::string(tt::kPollCommand));
  ASSERT_TRUE(WaitFor("closed"));
  tunnel_.Shutdown();
  EXPECT_EQ(Events(), (std::vector<std::string>{"connected " + std::string(Peer::kSessionId),
                                                "data <msg t='sys'/>", "data %xt%ping%",
                                                "data %xt%last%", "closed"}));
  EXPECT_FALSE(tunnel_.IsConnected());
  EXPECT_FALSE(tunnel_.GetSessionId());

  // On the wire: the request line, a matching length, the trailing 0 byte, and the session id
  // in front of every message after the connect answer.
  const std::vector<Peer::Request> requests = peer.Requests();
  // At least the connect, the first poll, the message and the second poll.
  ASSERT_GE(requests.size(), 4u);
  for (const Peer::Request& request : requests) {
    SCOPED_TRACE(request.head);
    EXPECT_TRUE(request.head.starts_with("POST /tunnel HTTP/1.0\r\n"));
    EXPECT_TRUE(request.content_length_matches);
    EXPECT_TRUE(request.trailing_nul);
    EXPECT_TRUE(request.body.starts_with(tt::kBodyPrefix));
  }
  // The connect request comes before any id is known, so its id is empty. The loop below therefore
  // starts at index 1.
  EXPECT_EQ(requests[0].message, tt::kConnectCommand);
  EXPECT_EQ(requests[0].session_id, "");
  EXPECT_EQ(peer.Messages(), std::vector<std::string>{"<hello/>"});
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].session_id, Peer::kSessionId) << requests[i].message;
  }
}

TEST_F(TunnelTest, TheRequestTextIsTheLineHeadersLengthBodyAndAZeroByte) {
  // Builds the text without a connection. The length counts bytes, not characters: "msg=" is 4,
  // "S" is 1 and "<ü/>" is 5, because ü takes two bytes in UTF-8. That makes 10, and the closing
  // zero byte is left out of it.
  const std::string text = tunnel_.RequestText("S", "<ü/>");
  EXPECT_EQ(text, std::string("POST /tunnel HTTP/1.0\r\n"
                              "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
                              "Connection: close\r\n"
                              "Content-Length: 10\r\n\r\n"
                              "msg=S<ü/>") +
                      std::string(1, '\0'));
}

TEST_F(TunnelTest, BeforeTheConnectAnswerOnlyConnectAndPollAreSent) {
  // Each request gets a valid but empty reply, so the connect answer never comes and the session
  // stays unopened.
  Peer peer([](const Peer::Request&) { return Peer::Ok(""); });
  tunnel_.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(peer.WaitUntil([&] { return peer.CountCommand(tt::kConnectCommand) == 1; }));
  // Dropped, not kept for later: the peer's message list is still empty at the end.
  tunnel_.Send("<msg/>");
  tunnel_.Send(std::string(tt::kPollCommand));
  ASSERT_TRUE(peer.WaitUntil([&] { return peer.CountCommand(tt::kPollCommand) == 1; }));
  // Close before the connect answer sends nothing and ends the session: no poll after it.
  tunnel_.Close();
  tunnel_.Send(std::string(tt::kPollCommand));
  tunnel_.Shutdown();
  // The connect and the one poll sent before Close. The empty replies raise no event either, not
  // even an error.
  EXPECT_EQ(peer.Requests().size(), 2u);
  EXPECT_TRUE(peer.Messages().empty());
  EXPECT_EQ(peer.CountCommand(tt::kDisconnectCommand), 0u);
  EXPECT_FALSE(tunnel_.IsConnected());
  EXPECT_TRUE(Events().empty());
}

TEST_F(TunnelTest, AHostThatIsNotAnAddressIsAnErrorWithoutARequest) {
  // The one-argument Connect takes port 8080; the host is refused before anything is sent.
  tunnel_.Connect("localhost");
  ASSERT_TRUE(WaitFor("error"));
  EXPECT_EQ(tunnel_.GetUrl(), "http://localhost:8080/tunnel");
  // Stopping first makes sure that the single error is final and no retry follows it.
  tunnel_.Shutdown();
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_NE(Events()[0].find("localhost"), std::string::npos);
  EXPECT_FALSE(tunnel_.IsConnected());
}

TEST_F(TunnelTest, CloseSendsTheDisconnectCommandAndEndsTheSessionAtOnce) {
  Peer peer;
  ConnectTo(peer);
  tunnel_.Close();
  // The session ends on the caller's side at once, without waiting for the disconnect request to
  // reach the peer.
  EXPECT_FALSE(tunnel_.IsConnected());
  EXPECT_FALSE(tunnel_.GetSessionId());
  ASSERT_TRUE(peer.WaitUntil([&] { return peer.CountCommand(tt::kDisconnectCommand) == 1; }));
  // Whatever the old session still gets is not reported, and it sends nothing more.
  peer.Push("%xt%late%");
  tunnel_.Send("<after/>");
  tunnel_.Close();
  tunnel_.Shutdown();
  // Only the connected event is there. A session closed by its owner reports no closed event,
  // unlike one ended by the server.
  EXPECT_EQ(Events().size(), 1u);
  EXPECT_TRUE(peer.Messages().empty());
  EXPECT_EQ(peer.CountCommand(tt::kDisconnectCommand), 1u);
  // The disconnect request still carries the old id, although the tunnel cleared its own copy as
  // soon as Close was called.
  EXPECT_EQ(peer.Requests().back().session_id, Peer::kSessionId);
}

TEST_F(TunnelTest, ASecondConnectAnswerChangesNothing) {
  // The ignored answer raises no tunnel event, so a debug line is the only sign the test can wait
  // for.
  client_.debug = true;
  std::vector<std::string> lines;
  std::mutex lines_mutex;
  auto id = LegacyServerEvent::debug_message.Add([&](const std::string& line) {
    std::lock_guard lock(lines_mutex);
    lines.push_back(line);
  });
  Peer peer;
  ConnectTo(peer);
  // A second connect request does go out while the session is open, as the count of 2 below shows.
  // Only its answer is ignored.
  tunnel_.Connect("127.0.0.1", peer.Port());
  auto ignored = [&] {
    std::lock_guard lock(lines_mutex);
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("connect answer ignored") != std::string::npos;
    });
  };
  ASSERT_TRUE(Peer::WaitUntil([&] { return ignored() == 1; }));
  tunnel_.Shutdown();
  // The listener refers to local variables, so it is removed before they go out of scope. After
  // this the lines can be read without the lock.
  LegacyServerEvent::debug_message.Remove(id);
  EXPECT_EQ(Count("connected"), 1u);
  EXPECT_EQ(Events().size(), 1u);
  EXPECT_TRUE(tunnel_.IsConnected());
  EXPECT_EQ(peer.CountCommand(tt::kConnectCommand), 2u);
  // The session id is never written out.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(Peer::kSessionId), std::string::npos) << line;
  }
}

TEST_F(TunnelTest, OneRequestOfEachKindIsUnderWayAtATime) {
  Peer peer;
  ConnectTo(peer);
  // Set after connecting, so that the polls in the loop meet a peer that keeps each one open for a
  // while.
  peer.SetPollHold(milliseconds(150));
  // Twenty rounds with 5 ms pauses take about 100 ms, less than one poll is held. Many poll
  // requests therefore fall while another is open, and the messages have to get through beside it.
  for (int i = 0; i < 20; ++i) {
    tunnel_.Send(std::string(tt::kPollCommand));
    tunnel_.Send("<m" + std::to_string(i) + "/>");
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(peer.WaitUntil([&] { return peer.Messages().size() == 20; }));
  tunnel_.Shutdown();
  EXPECT_EQ(peer.MaxOpen(tt::kPollCommand), 1);
  EXPECT_EQ(peer.MaxOpen(""), 1);
  // Polls asked for while one was held were not sent again.
  EXPECT_LT(peer.CountCommand(tt::kPollCommand), 20u);
  // Messages keep their order.
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back("<m" + std::to_string(i) + "/>");
  EXPECT_EQ(peer.Messages(), expected);
}

TEST_F(TunnelTest, ShutdownEndsARequestThatNeverGetsAnAnswer) {
  Peer peer([](const Peer::Request&) {
    Peer::Reply reply;
    reply.hang = true;
    return reply;
  });
  // Far longer than the test may run, so it can only be Shutdown that ends the request and not the
  // deadline.
  tunnel_.SetTimeout(std::chrono::minutes(5));
  tunnel_.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(peer.WaitUntil([&] { return peer.Requests().size() == 1; }));
  tunnel_.Shutdown();
  // A request cut off by the owner is not reported as an error.
  EXPECT_TRUE(Events().empty());
}

TEST_F(TunnelTest, MessagesPastTheWaitingLimitEndTheSession) {
  // The first message never gets its answer; the ones behind it wait until the limit is passed.
  Peer peer([](const Peer::Request& request) {
    if (request.message == tt::kConnectCommand) {
      return Peer::Ok(std::string(tt::kConnectMarker) + std::string(Peer::kSessionId));
    }
    Peer::Reply hang;
    hang.hang = true;
    return hang;
  });
  // Rules out a timeout as the reason for the closed event, which leaves the waiting limit.
  tunnel_.SetTimeout(std::chrono::minutes(5));
  ConnectTo(peer);
  const std::string big(1 << 20, 'x');
  // Each message is a little over 1 MiB. One more than the limit holds makes up for the message
  // already being sent, and another passes the limit. A limit of 8 MiB, for example, would give 10
  // messages.
  const size_t count = LegacyServerHttpTunnel::kMaxPendingBytes / big.size() + 2;
  for (size_t i = 0; i < count; ++i) tunnel_.Send("<m>" + big + "</m>");
  ASSERT_TRUE(WaitFor("closed"));
  EXPECT_FALSE(tunnel_.IsConnected());
  tunnel_.Send("<after/>");
  tunnel_.Shutdown();
  EXPECT_EQ(Count("closed"), 1u);
  // The connect and the one message that hangs. Those waiting behind it are discarded when the
  // session ends.
  EXPECT_LE(peer.Requests().size(), 2u);
}

// Hostile replies, to the connect request (an error event, never connected) and to a poll in an
// open session (one closed event, the session cleared). Each ends within the tunnel's deadline.
TEST_F(TunnelTest, HostileRepliesEndInOneErrorOrOneClosedEvent) {
  const std::string id(Peer::kSessionId);
  // Sends the text exactly as written, so a case can break the status line, the headers or the
  // length.
  auto raw = [](std::string text) {
    Peer::Reply reply;
    reply.raw = std::move(text);
    return reply;
  };
  struct Case {
    const char* name;
    Peer::Reply reply;
    const char* reason;  // a part of the error text
  };
  // The body alone is 33 bytes, the marker and a 32-character id. At 40 ms each that is over 1.3
  // seconds, well past the 400 ms deadline, yet no single wait is long. Only a deadline on the
  // whole reply catches it.
  Peer::Reply drip = Peer::Ok("#" + id);
  drip.drip = milliseconds(40);
  Peer::Reply hang;
  hang.hang = true;
  Peer::Reply reset;
  reset.reset = true;
  // Several replies carry the full marker and id behind one fault in their framing, so skipping
  // that check would open a session. The cut one promises 400 bytes and delivers 33. The garbage
  // text has an explicit length of 16 because it begins with a zero byte, where a plain literal
  // would end.
  const std::vector<Case> cases = {
      {"no header/body separator", raw("HTTP/1.0 200 OK\r\nContent-Length: 33\r\n#" + id),
       "no body"},
      {"nothing at all", raw(""), "no body"},
      {"garbage", raw(std::string("\x00\xff\xfe garbage\r\n\r\n#", 16) + id), "not an HTTP"},
      {"a server error", raw("HTTP/1.0 500 Oops\r\n\r\n#" + id), "status 500"},
      {"a status that is no number", raw("HTTP/1.0 2x0 OK\r\n\r\n#" + id), "no status"},
      {"cut short of its length", raw("HTTP/1.0 200 OK\r\nContent-Length: 400\r\n\r\n#" + id),
       "ended after"},
      {"a length that is no number", raw("HTTP/1.0 200 OK\r\nContent-length: -3\r\n\r\n#" + id),
       "length"},
      {"a chunked body", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n21\r\n#" + id),
       "transfer coding"},
      {"a short session id", Peer::Ok("#0123456789"), "session id"},
      {"a session id with control characters", Peer::Ok("#" + id.substr(0, 31) + "\x01"),
       "session id"},
      {"longer than the cap", Peer::Ok("#" + id + std::string(300 * 1024, 'x')), "longer than"},
      {"one byte at a time past the deadline", drip, "timed out"},
      {"never answered", hang, "timed out"},
      {"reset", reset, "recv"},
  };
  for (bool in_session : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (in_session ? " (in a session)" : " (connect)"));
      Peer peer([&](const Peer::Request& request) {
        // For the session half the connect is answered properly, so the hostile reply meets the
        // poll instead.
        if (in_session && request.message == tt::kConnectCommand) return Peer::Ok("#" + id);
        return c.reply;
      });
      LegacyServerClient client;
      LegacyServerHttpTunnel tunnel(client);
      {
        // The log belongs to the fixture and is shared by all cases, so it is emptied before the
        // new tunnel can record anything.
        std::lock_guard lock(mutex_);
        events_.clear();
      }
      Attach(tunnel);
      // Short only for the request meant to run out of time: a loaded machine may take longer
      // than that to serve any other, which then ended as a timeout instead of its own fault.
      const bool times_out = std::string(c.reason) == "timed out";
      const milliseconds short_deadline(400);
      const milliseconds long_deadline(10000);
      // In the session half the connect itself must succeed, so it gets the long deadline even in
      // a timeout case. The short one is set once the session is open.
      tunnel.SetTimeout(times_out && !in_session ? short_deadline : long_deadline);
      // The oversized case sends over 300 KiB, well past this cap, while the other replies stay
      // far below it.
      tunnel.SetReplyCap(64 * 1024);
      tunnel.Connect("127.0.0.1", peer.Port());
      if (in_session) {
        ASSERT_TRUE(WaitFor("connected"));
        tunnel.SetTimeout(times_out ? short_deadline : long_deadline);
        tunnel.Send(std::string(tt::kPollCommand));
        ASSERT_TRUE(WaitFor("closed"));
      } else {
        ASSERT_TRUE(WaitFor("error"));
      }
      // After its end the session sends and reports nothing more.
      tunnel.Send(std::string(tt::kPollCommand));
      tunnel.Send("<late/>");
      tunnel.Shutdown();
      // In a session only the poll that met the hostile reply was sent. After a failed connect
      // even that first poll sends nothing.
      EXPECT_EQ(peer.CountCommand(tt::kPollCommand), in_session ? 1u : 0u);
      EXPECT_TRUE(peer.Messages().empty());
      const std::vector<std::string> events = Events();
      // In a session the fault shows as connected and then closed, with no error event. The reason
      // text can therefore only be checked in the connect half.
      ASSERT_EQ(events.size(), in_session ? 2u : 1u);
      if (in_session) {
        EXPECT_EQ(events[1], "closed");
      } else {
        EXPECT_NE(events[0].find(c.reason), std::string::npos) << events[0];
      }
      EXPECT_FALSE(tunnel.IsConnected());
      EXPECT_FALSE(tunnel.GetSessionId());
    }
  }
}

// Python's http.server as the tunnel server: its own parser reads the requests, and the tunnel
// reads its ordinary replies (a Server and a Date header, CRLF line ends).
TEST_F(TunnelTest, AStandardHttpServerReadsTheRequestsAndItsRepliesAreRead) {
  // The process id keeps runs side by side from sharing a log, and an old file of the same name is
  // removed first.
  const std::string log =
      ::testing::TempDir() + "legacy_tunnel_python_" + std::to_string(getpid()) + ".log";
  std::filesystem::remove(log);
  const std::string script =
      std::string(std::getenv("HOST_SOURCE_DIR")) + "/legacynet/tests/tunnel_python_peer.py";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child writes its port to standard output, which becomes the write end of the pipe.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string id(Peer::kSessionId);
  const char* argv[] = {"python3", script.c_str(), log.c_str(), id.c_str(), nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end. Otherwise the read loop would see no end of file if
  // the child exited before printing a port.
  close(out[1]);
  ASSERT_EQ(spawned, 0);
  // Stops the child and collects its exit status on every way out of the test, including a failed
  // assertion.
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stop{pid};
  std::string port;
  pollfd ready{out[0], POLLIN, 0};
  char c = 0;
  // Reads byte by byte up to the line end, waiting at most 30 seconds for each byte. A timeout, an
  // end of file or a read error also ends the loop. An empty text then converts to 0 and fails the
  // check below.
  while (port.find('\n') == std::string::npos && poll(&ready, 1, 30000) > 0 &&
         read(out[0], &c, 1) == 1) {
    port += c;
  }
  close(out[0]);
  ASSERT_GT(std::atoi(port.c_str()), 0);

  tunnel_.Connect("127.0.0.1", std::atoi(port.c_str()));
  ASSERT_TRUE(WaitFor("connected"));
  tunnel_.Send(std::string(tt::kPollCommand));
  ASSERT_TRUE(WaitFor("data", 2));
  tunnel_.Send(std::string(tt::kPollCommand));
  ASSERT_TRUE(WaitFor("closed"));
  tunnel_.Shutdown();
  EXPECT_EQ(Events(), (std::vector<std::string>{"connected " + id, "data <msg t='sys'/>",
                                                "data %xt%py%", "closed"}));
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One line per request as the Python side parsed it: path, body and the trailing zero byte. The
  // id stands directly before the command with no separator, and the connect has none.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"/tunnel|msg=connect|nul", "/tunnel|msg=" + id + "poll|nul",
                                      "/tunnel|msg=" + id + "poll|nul"}));
}

// The client and its own tunnel.
class TunnelFallbackTest : public LegacyLoopbackTest {
 protected:
  void SetUp() override {
    LegacyLoopbackTest::SetUp();
    tunnel_peer_ = std::make_unique<Peer>();
    // Plays the server's part of the handshake: the version check is answered with an acceptance
    // and any other message with nothing.
    tunnel_peer_->SetAnswer([](const std::string& message) -> std::vector<std::string> {
      if (message.find(std::string(texts::actions::kVersionCheck)) == std::string::npos) return {};
      return {LegacyServerPeer::SystemMessage(texts::actions::kVersionAccepted, 0, "")};
    });
  }
  // The base fixture is torn down first, so the peer is still there while the client stops.
  void TearDown() override {
    LegacyLoopbackTest::TearDown();
    tunnel_peer_.reset();
  }
  // Compares whole entries, so "str:hello%1" does not match a longer text that contains it.
  size_t Seen(const std::string& entry) const {
    size_t count = 0;
    for (const std::string& seen : handler_->Seen()) count += seen == entry;
    return count;
  }
  // The client's system handler takes the version answer: its success result.
  size_t Accepted() const { return CountEvents("result 1"); }
  std::unique_ptr<Peer> tunnel_peer_;
};

TEST_F(TunnelFallbackTest, ARefusedSocketOpensTheTunnelOnTheHttpPort) {
  MakeClient(true);
  // The fallback and its port are set before Connect, so they are in place when the socket is
  // refused.
  client_->tunnel_fallback = true;
  client_->SetHttpPort(tunnel_peer_->Port());
  client_->SetPollInterval(20);
  client_->Connect("127.0.0.1", RefusedPort());
  // A success result needs the version check to go out and its answer to come back, so it proves
  // that the tunnel works in both directions.
  ASSERT_TRUE(PumpUntil([&] { return Accepted() == 1; }));
  EXPECT_TRUE(client_->IsConnected());
  EXPECT_EQ(client_->GetConnectionMode(), texts::kModeTunnel);
  // The refused socket is not reported as a failure, because the tunnel took over the same connect
  // attempt.
  EXPECT_EQ(CountEvents("result 0"), 0u);

  // The version check went through the tunnel in the session; the poll thread keeps polling.
  std::vector<std::string> messages = tunnel_peer_->Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find(std::string(texts::actions::kVersionCheck)), std::string::npos);
  ASSERT_TRUE(
      tunnel_peer_->WaitUntil([&] { return tunnel_peer_->CountCommand(tt::kPollCommand) >= 3; }));

  // Lines of a poll reach the handlers; a secret sent never reaches a debug line.
  tunnel_peer_->Push("%rec%hello%1%");
  tunnel_peer_->Push("%rec%again%2%");
  // Waiting for the second line is enough: lines are handled in order, so the first has been seen
  // by then.
  ASSERT_TRUE(PumpUntil([&] { return Seen("str:again%2") == 1; }));
  EXPECT_EQ(Seen("str:hello%1"), 1u);
  client_->Login("cards", "ann", "tunnel-pa55");
  // Makes sure the password really reached the peer before the log is searched. Otherwise the
  // search could pass because nothing had been sent yet.
  ASSERT_TRUE(tunnel_peer_->WaitUntil([&] {
    for (const std::string& m : tunnel_peer_->Messages()) {
      if (m.find("tunnel-pa55") != std::string::npos) return true;
    }
    return false;
  }));
  client_->ProcessEventQueue();
  for (const std::string& event : Events()) {
    EXPECT_EQ(event.find("tunnel-pa55"), std::string::npos) << event;
    EXPECT_EQ(event.find(Peer::kSessionId), std::string::npos) << event;
  }

  // The server's disconnect line ends the session once.
  tunnel_peer_->Push(std::string(tt::kDisconnectMarker));
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("lost") == 1; }));
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_EQ(client_->GetConnectionMode(), texts::kModeNotConnected);
  const size_t polls = tunnel_peer_->CountCommand(tt::kPollCommand);
  std::this_thread::sleep_for(milliseconds(100));
  client_->ProcessEventQueue();
  EXPECT_EQ(CountEvents("lost"), 1u);
  // One more poll is allowed, since a request could already be on its way when the count was
  // taken.
  EXPECT_LE(tunnel_peer_->CountCommand(tt::kPollCommand), polls + 1);
}

TEST_F(TunnelFallbackTest, DisconnectClosesTheTunnelSessionWithOneLostEvent) {
  MakeClient();
  client_->tunnel_fallback = true;
  // Sets the port field directly, where the test above goes through SetHttpPort. Both lead the
  // fallback to the same peer.
  client_->tunnel_port = tunnel_peer_->Port();
  client_->SetPollInterval(20);
  client_->Connect("127.0.0.1", RefusedPort());
  ASSERT_TRUE(PumpUntil([&] { return Accepted() == 1; }));
  client_->Disconnect();
  EXPECT_FALSE(client_->IsConnected());
  ASSERT_TRUE(tunnel_peer_->WaitUntil(
      [&] { return tunnel_peer_->CountCommand(tt::kDisconnectCommand) == 1; }));
  // The disconnect is the last request and still names the session, so no poll followed it.
  EXPECT_EQ(tunnel_peer_->Requests().back().session_id, Peer::kSessionId);
  const size_t polls = tunnel_peer_->CountCommand(tt::kPollCommand);
  std::this_thread::sleep_for(milliseconds(100));
  client_->ProcessEventQueue();
  EXPECT_EQ(CountEvents("lost"), 1u);
  // No extra poll is allowed here: the count is taken after the peer has seen the disconnect
  // command, and the poll thread must be quiet from then on.
  EXPECT_EQ(tunnel_peer_->CountCommand(tt::kPollCommand), polls);
}

TEST_F(TunnelFallbackTest, ATunnelThatCannotBeReachedGivesOneFailedResult) {
  MakeClient();
  client_->tunnel_fallback = true;
  // Now both ways are closed. The socket and the tunnel each fail, but the caller is told once.
  client_->SetHttpPort(RefusedPort());
  client_->Connect("127.0.0.1", RefusedPort());
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("result") == 1; }));
  std::this_thread::sleep_for(milliseconds(50));
  client_->ProcessEventQueue();
  EXPECT_EQ(CountEvents("result 0 "), 1u);
  EXPECT_EQ(CountEvents("lost"), 0u);
  EXPECT_FALSE(client_->IsConnected());
}

// The configuration file names the ports: the socket's is refused, the tunnel opens on the
// HTTP port it gives.
TEST_F(TunnelFallbackTest, AConfiguredClientFallsBackToItsHttpPort) {
  MakeClient();
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("legacy_tunnel_config_" + std::to_string(getpid()) + ".xml");
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before LoadConfig opens it.
  std::ofstream(path) << "<config><host>127.0.0.1</host><port>" << RefusedPort()
                      << "</port><zone>cards</zone><tunnelFallback>true</tunnelFallback>"
                      << "<httpPort>" << tunnel_peer_->Port()
                      << "</httpPort><pollInterval>30</pollInterval></config>";
  // No Connect call follows: with its default second argument LoadConfig also starts the
  // connection.
  client_->LoadConfig(path.string());
  // The file can go at once only because LoadConfig has read it by the time it returns. Reading it
  // later would break this test.
  std::filesystem::remove(path);
  ASSERT_TRUE(PumpUntil([&] { return Accepted() == 1; }));
  EXPECT_EQ(client_->GetConnectionMode(), texts::kModeTunnel);
  EXPECT_EQ(client_->GetZone(), "cards");
  EXPECT_EQ(tunnel_peer_->CountCommand(tt::kConnectCommand), 1u);
}

// The configuration document from a web address.
TEST_F(TunnelFallbackTest, AConfigurationIsReadFromAnHttpAddress) {
  const std::string document =
      "<config><host>127.0.0.1</host><port>9500</port><zone>web</zone></config>";
  Peer web([&](const Peer::Request& request) {
    // The space after the path makes the match exact, so "/c.xmlx" would get the 404 reply.
    if (request.head.starts_with("GET /c.xml ")) return Peer::Ok(document);
    Peer::Reply missing;
    missing.raw = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    return missing;
  });
  MakeClient();
  std::vector<std::string> seen;
  auto loaded = LegacyServerEvent::configuration_loaded.Add([&] { seen.push_back("loaded"); });
  auto failed = LegacyServerEvent::configuration_error.Add(
      [&](const std::string& m) { seen.push_back("error " + m); });
  const std::string base = "http://127.0.0.1:" + std::to_string(web.Port());
  // With false the document is only read and no connection is started, so nothing has to listen on
  // port 9500.
  client_->LoadConfig(base + "/c.xml", false);
  ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"loaded"});
  EXPECT_EQ(client_->GetZone(), "web");
  EXPECT_EQ(client_->GetPort(), 9500);
  client_->LoadConfig(base + "/other.xml", false);
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
  EXPECT_NE(seen[1].find("404"), std::string::npos) << seen[1];
  // A failed load leaves the settings of the last good one in place.
  EXPECT_EQ(client_->GetZone(), "web");
  // Both listeners refer to the local list, and these events are shared by the whole process, so
  // they must not stay registered after the test.
  LegacyServerEvent::configuration_loaded.Remove(loaded);
  LegacyServerEvent::configuration_error.Remove(failed);
}

}  // namespace
}  // namespace legacy::testing
