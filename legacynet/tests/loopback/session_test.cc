// Connection lifecycle, receiving, the queue and the session's failure paths on loopback.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "legacynet/tests/loopback/client_fixture.h"

namespace legacy::testing {
namespace {

using std::chrono::milliseconds;

// Drives a real client over a loopback socket and checks how a session starts, receives, queues
// its events and ends. The peer records what arrives on the wire, while the fixture records the
// client's events as text lines that the tests count. Events raised on the reader thread wait in a
// queue until the test thread pumps it, through PumpUntil or ProcessEventQueue. A check that
// something happens exactly once therefore pumps again before counting.
TEST_F(LegacyLoopbackTest, TheVersionCheckIsTheFirstMessage) {
  ConnectAndWait();
  std::vector<std::string> messages = peer_->WaitForMessages(1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0],
            "<msg t='sys'><body action='versionCheck' r='0'><ver v='160' /></body></msg>");
  EXPECT_FALSE(client_->IsConnecting());
  EXPECT_EQ(client_->GetConnectionMode(), texts::kModeSocket);
}

TEST_F(LegacyLoopbackTest, ARefusedConnectionGivesOneFailedResult) {
  MakeClient();
  client_->Connect("127.0.0.1", RefusedPort());
  // Waits for both signs, because the result line and the cleared connecting flag need not show at
  // the same moment.
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("result") > 0 && !client_->IsConnecting(); }));
  // Gives a second result or a lost event time to arrive. Without the pause and the extra pump the
  // counts below would only hold for the moment the wait ended.
  std::this_thread::sleep_for(milliseconds(50));
  client_->ProcessEventQueue();
  EXPECT_EQ(CountEvents("result 0 "), 1u);
  EXPECT_EQ(CountEvents("result"), 1u);
  EXPECT_EQ(CountEvents("lost"), 0u);
  EXPECT_FALSE(client_->IsConnected());

  // A host that does not resolve takes the same path.
  client_->Connect("no-such-host.invalid", 9339);
  // The event record is not cleared between the two attempts, so the second failure brings the
  // count to 2. Names under .invalid are reserved and never resolve.
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("result 0 ") == 2; }));
  EXPECT_FALSE(client_->IsConnecting());
}

TEST_F(LegacyLoopbackTest, QueuedEventsRunOnlyInTheQueuePump) {
  ConnectAndWait();
  // Connecting has already recorded events, so the later checks count from this baseline.
  const size_t before = Events().size();
  // The handler runs on the reader thread and raises there; nothing is dispatched until the
  // owner pumps.
  struct Raiser : ILegacyMessageHandler {
    LegacyServerClient* client;
    void HandleMessage(const LegacyMessage& message, std::string_view) override {
      // The message text is copied into a string because the queued event outlives this call,
      // while a string_view owns nothing.
      client->RaiseEvent(LegacyServerEvent(
          std::string(legacy_events::kServerMessage),
          std::make_shared<const LegacyServerEvent::Params>(
              LegacyServerEvent::Params{{std::string(texts::keys::kMessage),
                                         std::string(std::get<std::string_view>(message))}})));
    }
  };
  auto raiser = std::make_shared<Raiser>();
  // Set before the handler is registered, since the reader thread may call it from then on.
  raiser->client = client_.get();
  client_->RegisterHandler("queued", raiser);
  for (int i = 0; i < 3; ++i) peer_->Send("%queued%m" + std::to_string(i) + "%");
  const auto deadline = std::chrono::steady_clock::now() + LegacyServerPeer::kWait;
  // Watches the counter without pumping. PumpUntil would dispatch the events and hide whether they
  // had waited in the queue.
  while (client_->GetQueuedEventCount() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  ASSERT_EQ(client_->GetQueuedEventCount(), 3);
  EXPECT_EQ(Events().size(), before);
  client_->ProcessEventQueue();
  std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), before + 3);
  EXPECT_EQ(events[before], "server m0");
  EXPECT_EQ(events[before + 2], "server m2");
  // Entry i of event_threads_ belongs to event i, so this shows that the pumping thread ran the
  // listeners, not the reader thread that raised the events.
  for (size_t i = before; i < events.size(); ++i) {
    EXPECT_EQ(event_threads_[i], std::this_thread::get_id());
  }
}

TEST_F(LegacyLoopbackTest, MalformedMessagesAreDroppedAndTheSessionGoesOn) {
  ConnectAndWait();
  std::string stream;
  // The last entry is empty and becomes a bare zero byte, which is a message of length zero.
  for (std::string bad :
       {"<msg t='sys'><body", "%", "{\"t\":", "[1]", "{\"t\":5}", "<a>&#0;</a", "\xFF\xFE", ""}) {
    stream += bad;
    stream.push_back('\0');
  }
  // Messages are read in order, so once this good one reaches the handler all the bad ones before
  // it have been dealt with.
  stream += std::string("%rec%still here%") + '\0';
  peer_->SendRaw(stream);
  ASSERT_TRUE(PumpUntil([&] {
    auto seen = handler_->Seen();
    return !seen.empty() && seen.back() == "str:still here";
  }));
  EXPECT_TRUE(client_->IsConnected());
  EXPECT_EQ(CountEvents("lost"), 0u);
}

TEST_F(LegacyLoopbackTest, ByteByByteReadsGiveTheSameMessages) {
  ConnectAndWait();
  // The zero bytes are added one by one because a literal would end at the first of them. Two in a
  // row put an empty message between real ones, and the tail stays without its end until the loop
  // is over.
  const std::string stream =
      std::string("%rec%a%b%") + '\0' + '\0' + "{\"t\":\"rec\",\"b\":{\"o\":[1,2]}}" + '\0' +
      "<msg t='rec'><body action='serverMessage' r='1'><txt>x</txt></body></msg>" + '\0' +
      "%rec%tail%";
  for (char byte : stream) {
    peer_->SendRaw(std::string(1, byte));
    // The pause makes separate reads likely, though TCP may still join neighbouring bytes.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  peer_->SendRaw(std::string(1, '\0'));
  ASSERT_TRUE(PumpUntil([&] { return handler_->Seen().size() >= 4; }));
  // The first field picks the handler and the rest keeps its inner separator: "%rec%a%b%" arrives
  // as "a%b". The empty message leaves no entry, so four remain.
  EXPECT_EQ(handler_->Seen(), (std::vector<std::string>{"str:a%b", "json:{\"o\":[1,2]}",
                                                        "xml:serverMessage", "str:tail"}));
}

TEST_F(LegacyLoopbackTest, AnOversizedMessageClosesTheSessionOnce) {
  MakeClient(true);
  client_->SetMaxMessageBytes(1000);
  ConnectAndWait();
  // Neither part holds a zero byte and each is below the limit of 1000. Only their sum of 1200
  // passes it, so the limit must count an unfinished message across reads.
  peer_->SendRaw(std::string(600, 'x'));
  peer_->SendRaw(std::string(600, 'y'));
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("lost") > 0; }));
  EXPECT_TRUE(peer_->WaitForClientClose());
  client_->ProcessEventQueue();
  EXPECT_EQ(CountEvents("lost"), 1u);
  EXPECT_FALSE(client_->IsConnected());
  bool told = false;
  for (const auto& event : Events()) told |= event.find("longer than 1000") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(LegacyLoopbackTest, APeerCloseEndsTheSessionWithOneLostEvent) {
  ConnectAndWait();
  // Gives the client an active room, so the -1 checked below proves a reset and not just a
  // starting value.
  EnterRoom(3);
  peer_->CloseConnection();
  // Requests racing the close fail to write or find the client disconnected; either way the
  // session ends once.
  for (int i = 0; i < 5; ++i) {
    client_->SendPublicMessage("hello");
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("lost") > 0; }));
  std::this_thread::sleep_for(milliseconds(50));
  client_->ProcessEventQueue();
  EXPECT_EQ(CountEvents("lost"), 1u);
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_EQ(client_->GetActiveRoomId(), -1);

  // The client connects again after a lost session.
  ConnectAndWait();
  EXPECT_TRUE(peer_->WaitForConnections(2));
}

TEST_F(LegacyLoopbackTest, DisconnectWhileIdleResetsAndReportsOnce) {
  MakeClient();
  EnterRoom(2);
  client_->Disconnect();
  // The second call finds nothing left to end and must not add another lost event.
  client_->Disconnect();
  client_->ProcessEventQueue();
  EXPECT_EQ(CountEvents("lost"), 1u);
  EXPECT_EQ(client_->GetActiveRoomId(), -1);
  EXPECT_TRUE(client_->GetRoomTable().empty());
}

TEST_F(LegacyLoopbackTest, OwnerDisconnectJoinsTheReaderAndReportsOnce) {
  ConnectAndWait();
  client_->Disconnect();
  EXPECT_TRUE(peer_->WaitForClientClose());
  client_->ProcessEventQueue();
  EXPECT_EQ(CountEvents("lost"), 1u);
  // Nothing is sent once disconnected.
  const size_t sent = peer_->Messages().size();
  client_->SendRoundTrip();
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(peer_->Messages().size(), sent);
}

// A listener whose accept queue is full never completes a connect: the client's connect stays
// in progress until it is cancelled.
class StalledListener {
 public:
  StalledListener() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 0);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Several connects are started to use up the small accept queue. They are non-blocking, since
    // one that cannot complete would otherwise hold up this constructor.
    for (int i = 0; i < 4; ++i) {
      int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(filler);
    }
  }
  ~StalledListener() {
    for (int filler : fillers_) close(filler);
    close(listener_);
  }
  int Port() const { return port_; }

 private:
  int listener_;
  int port_;
  std::vector<int> fillers_;
};

TEST_F(LegacyLoopbackTest, DisposeCancelsAConnectInProgress) {
  StalledListener stalled;
  MakeClient(true);
  client_->Connect("127.0.0.1", stalled.Port());
  std::this_thread::sleep_for(milliseconds(100));
  // Whether the queue really stalls a connect depends on the system, and without a pending connect
  // there is nothing to cancel.
  if (!client_->IsConnecting()) GTEST_SKIP() << "the system completed the stalled connect";
  client_->Connect("127.0.0.1", stalled.Port());
  client_->ProcessEventQueue();
  bool refused = false;
  for (const auto& event : Events())
    refused |= event.find("ALREADY CONNECTED") != std::string::npos;
  EXPECT_TRUE(refused);
  const auto start = std::chrono::steady_clock::now();
  client_->Dispose();
  // Left alone, a stalled connect lasts until the system's own timeout, so a quick return shows
  // that Dispose cancelled it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(client_->IsConnecting());
  EXPECT_FALSE(client_->IsConnected());
}

TEST_F(LegacyLoopbackTest, LogLinesNeverCarryThePasswordOrSessionKey) {
  MakeClient(true);
  ConnectAndWait();
  // The password holds & and ', which are escaped on the wire. The search below uses "s3cr", the
  // part that reads the same in both forms.
  client_->Login("cards", "ann", "s3cr&t'pw");
  peer_->Send(
      LegacyServerPeer::SystemMessage(texts::actions::kInitialAnswer, -1, "<k>key-4242</k>"));
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("session key") > 0; }));
  std::vector<std::string> messages = peer_->WaitForMessages(2);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_NE(messages[1].find("<pword>s3cr&amp;t&apos;pw</pword>"), std::string::npos);
  bool saw_login_line = false;
  for (const std::string& event : Events()) {
    EXPECT_EQ(event.find("s3cr"), std::string::npos) << event;
    EXPECT_EQ(event.find("key-4242"), std::string::npos) << event;
    // Proves that the login request was logged at all. Without it the two checks above would also
    // pass on an empty log.
    saw_login_line |= event.find("<nick>ann</nick>") != std::string::npos;
  }
  EXPECT_TRUE(saw_login_line);
}

}  // namespace
}  // namespace legacy::testing
