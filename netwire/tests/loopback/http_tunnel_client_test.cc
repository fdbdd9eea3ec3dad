// The HTTP tunnel against a loopback HTTP peer: the session id from the connect reply, the poll
// loop, frames in and out as Base64, the server's disconnect reply, the poll interval rule, and
// debug lines that keep the session id and frames out.
#include "netwire/http_tunnel_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "netwire/http_post_client.h"
#include "netwire/secret_keys.h"
#include "netwire/socket_frame_handler.h"
#include "netwire/tests/http_peer.h"
#include "netwire/tests/transport_test_support.h"
#include "netwire/transport_client.h"

namespace wire {
namespace {

using namespace std::chrono_literals;

using testing::EnvelopeBytes;
using testing::EventRecord;
using testing::FramePeer;
using ::testing::HasSubstr;
using testing::HttpPeer;
using testing::MessageRecord;
using testing::TextContent;

// Drives the HTTP tunnel and its post client against scripted loopback peers. A request reads
// session|command|payload, and the peer's responder picks its reply from the command, counting
// polls to move from an empty poll to a frame to a disconnect. The client side is a full transport
// with a frame handler and recording controllers, so a frame sent in a poll reply is followed
// until it arrives as a message. The tests wait on recorded events and messages, then inspect the
// requests the peer kept.
std::string Command(const std::string& request) {
  // For "S1|poll|null" the separators are at 2 and 7, so four characters from index 3 are taken:
  // "poll".
  size_t first = request.find('|');
  return request.substr(first + 1, request.find('|', first + 1) - first - 1);
}

TEST(HttpTunnelClientTest, ConnectPollDataAndTheServersDisconnect) {
  std::vector<uint8_t> frame = FramePeer::Frame(EnvelopeBytes(1, 42, TextContent(30)));
  // Atomic because the responder runs on a separate thread for each connection while the test
  // reads the count.
  std::atomic<int> polls{0};
  HttpPeer peer([&](const std::string& request) -> std::string {
    std::string command = Command(request);
    if (command == HttpTunnelClient::kConnectCommand) return "connect|S1";
    if (command == HttpTunnelClient::kDataCommand) return "data|ok";
    // The increment gives each poll its own number: the first finds nothing, the second brings the
    // frame, and later ones end the session.
    switch (polls++) {
      case 0:
        return "poll|null";
      case 1:
        return "poll|" + HttpTunnelClient::EncodeBase64(frame);
      default:
        return "disconnect|";
    }
  });
  testing::TestFacade facade;
  auto record = std::make_shared<MessageRecord>();
  TransportClient transport(&facade);
  transport.SetFrameHandler(std::make_unique<SocketFrameHandler>(transport));
  transport.Init(testing::RecordingControllers(record));
  // Listening starts before Connect, so the connect event cannot fire unrecorded.
  EventRecord events(transport.EventDispatcher());
  transport.SetUseTunnel(true);
  transport.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(events.WaitFor(TransportEventNames::kConnect));
  EXPECT_EQ(transport.ConnectionMode(), ConnectionModeNames::kHttpTunnel);
  EXPECT_EQ(transport.Tunnel()->SessionId(), "S1");
  EXPECT_TRUE(transport.IsConnected());

  WireMessage message(7, TextContent(5), 1);
  transport.Send(message);
  ASSERT_TRUE(record->WaitFor(1));
  EXPECT_EQ(record->Messages()[0].id, 42);
  // The disconnect reply reaches the transport's listeners as an I/O error event.
  ASSERT_TRUE(events.WaitFor(TransportEventNames::kIoError));
  EXPECT_FALSE(transport.Tunnel()->IsConnected());
  EXPECT_GE(polls.load(), 3);  // the null-marker poll armed the next one

  auto requests = peer.Requests();
  // No session id exists before the connect reply, so its place holds the word null; the next
  // request already carries S1.
  EXPECT_EQ(requests[0], "null|connect|null");
  EXPECT_EQ(requests[1], "S1|poll|null");
  bool data_seen = false;
  for (const std::string& request : requests) {
    if (Command(request) != HttpTunnelClient::kDataCommand) continue;
    data_seen = true;
    // The payload follows the last separator, and Base64 has no such character, so rfind cuts at
    // the right place.
    auto sent = HttpTunnelClient::DecodeBase64(request.substr(request.rfind('|') + 1));
    EXPECT_EQ(sent->Bytes()[0], 0x90);  // binary and tunnelled
  }
  EXPECT_TRUE(data_seen);
}

TEST(HttpTunnelClientTest, PollIntervalOutsideTheRangeIsStoredAs300) {
  testing::TestFacade facade;
  TransportClient transport(&facade);
  HttpTunnelClient tunnel(transport);
  // Both ends of the range, 50 and 5000, are kept. A value just outside is not clamped to the
  // nearer end but becomes 300.
  for (auto [given, stored] : std::vector<std::pair<int, int>>{
           {49, 300}, {50, 50}, {5000, 5000}, {5001, 300}, {750, 750}}) {
    tunnel.SetPollInterval(given);
    EXPECT_EQ(tunnel.PollInterval(), stored) << given;
  }
  EXPECT_EQ(tunnel.RequestText("poll", nullptr), "null|poll|null");
  // "AAEC" decodes to 0, 1, 2, and "/w==" to the single byte 255. The question mark below is
  // outside the Base64 alphabet.
  EXPECT_EQ(HttpTunnelClient::DecodeBase64("AAEC/w==")->Bytes(),
            (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_THROW(HttpTunnelClient::DecodeBase64("A?=="), CodecFault);
}

TEST(HttpPostClientTest, TheCallbackRunsExactlyOnceAlsoOnFailure) {
  // The padding and line end around the reply must be trimmed, and the two-byte é must come
  // through unchanged.
  HttpPeer peer([](const std::string& value) { return "  caf\xC3\xA9 " + value + " \r\n"; });
  std::vector<std::pair<bool, std::string>> replies;
  HttpPostClient post;
  post.SetCallback([&](bool error, const std::string& text) { replies.emplace_back(error, text); });
  post.Post("http://127.0.0.1:" + std::to_string(peer.Port()) + "/x", "k", "v");
  // The count is checked right after Post without waiting, so the callback must have run before
  // Post returns.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].first);
  EXPECT_EQ(replies[0].second, "caf\xC3\xA9 v");

  // The body is 12 bytes as sent and 7 once trimmed, so a cap of 10 refuses it only if it is
  // measured before trimming.
  post.SetReplyCap(10);
  post.Post("http://127.0.0.1:" + std::to_string(peer.Port()) + "/x", "k", "v");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[1].first);

  std::promise<void> release;
  // A std::function needs a copyable callable. A shared future can be copied into the responder, a
  // plain one cannot.
  std::shared_future<void> released = release.get_future().share();
  HttpPeer silent([released](const std::string&) {
    released.wait();  // holds the reply until the client has given up
    return std::string("late");
  });
  post.SetTimeout(200ms);
  // The default cap is put back so that the timeout is the only possible cause of the third error.
  post.SetReplyCap(HttpPostClient::kDefaultReplyCap);
  post.Post("http://127.0.0.1:" + std::to_string(silent.Port()) + "/x", "k", "v");
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_TRUE(replies[2].first);
  EXPECT_THAT(replies[2].second, HasSubstr("timed out"));
  // The peer's destructor joins the thread still waiting for this, so the release must come before
  // the end of the scope.
  release.set_value();
}

// With diagnostics on, nothing logged carries the session id (the session's token) or a frame's
// bytes, where passwords travel: the tunnel's debug lines name commands and lengths only.
TEST(HttpTunnelClientTest, DebugLinesCarryNoSessionIdAndNoFrame) {
  const std::string session = "S-secret-session-token";
  const std::vector<uint8_t> frame = FramePeer::Frame(EnvelopeBytes(1, 42, TextContent(30, 's')));
  std::atomic<int> polls{0};
  HttpPeer peer([&](const std::string& request) -> std::string {
    std::string command = Command(request);
    if (command == HttpTunnelClient::kConnectCommand) return "connect|" + session;
    if (command == HttpTunnelClient::kDataCommand) return "data|ok";
    return polls++ == 0 ? "poll|" + HttpTunnelClient::EncodeBase64(frame) : "disconnect|";
  });
  // Turns diagnostics on for the transport that is given this facade.
  class DiagnosticFacade : public testing::TestFacade {
   public:
    bool DiagnosticsEnabled() const override { return true; }
  } facade;
  auto record = std::make_shared<MessageRecord>();
  ::testing::internal::CaptureStdout();
  {
    // The transport lives in an inner block, so whatever it prints while shutting down is captured
    // before the log is read.
    TransportClient transport(&facade);
    transport.SetFrameHandler(std::make_unique<SocketFrameHandler>(transport));
    transport.Init(testing::RecordingControllers(record));
    EventRecord events(transport.EventDispatcher());
    transport.SetUseTunnel(true);
    transport.Connect("127.0.0.1", peer.Port());
    // EXPECT is used in this block because a failing ASSERT would return from the test with stdout
    // still captured.
    EXPECT_TRUE(events.WaitFor(TransportEventNames::kConnect));
    WireMessage message(7, TextContent(40, 'p'), 1);
    transport.Send(message);
    EXPECT_TRUE(record->WaitFor(1));
    EXPECT_TRUE(events.WaitFor(TransportEventNames::kIoError));
  }
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find(session), std::string::npos) << log;
  // The first 24 Base64 characters stand for 18 bytes of the frame, so a log line that shows only
  // its beginning is caught too.
  EXPECT_EQ(log.find(HttpTunnelClient::EncodeBase64(frame).substr(0, 24)), std::string::npos)
      << log;
  // The unencoded message text is looked for as well; the loop below covers the Base64 form that
  // was sent.
  EXPECT_EQ(log.find(std::string(40, 'p')), std::string::npos) << log;
  for (const auto& request : peer.Requests()) {
    if (Command(request) != HttpTunnelClient::kDataCommand) continue;
    const std::string payload = request.substr(request.rfind('|') + 1);
    EXPECT_EQ(log.find(payload.substr(0, 24)), std::string::npos) << log;
  }
  // The debug line itself (below the log's threshold today) names the command and the length.
  ByteBuffer sent(frame);
  // The mask stands where the request has the session id, and the length counts the frame's raw
  // bytes, not its Base64 text.
  EXPECT_EQ(HttpTunnelClient::DebugText("data", &sent),
            std::string(SecretKeys::kMask) + "|data|" + std::to_string(frame.size()) + " bytes");
  EXPECT_EQ(HttpTunnelClient::DebugText("poll", nullptr),
            std::string(SecretKeys::kMask) + "|poll|null");
}

}  // namespace
}  // namespace wire
