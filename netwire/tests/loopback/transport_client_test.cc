// The TCP transport on loopback against the frame peer: events and their order and threads,
// byte-exact frames (checked by an independent decoder), size limits, reconnection, and no
// growth of descriptors or threads over many connections.
#include "netwire/transport_client.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "netwire/disconnect_reasons.h"
#include "netwire/socket_channel.h"
#include "netwire/socket_frame_handler.h"
#include "netwire/stream_socket_layer.h"
#include "netwire/tests/transport_test_support.h"

namespace wire {
namespace {

using namespace std::chrono_literals;

using testing::EnvelopeBytes;
using testing::EventRecord;
using testing::FramePeer;
using ::testing::HasSubstr;
using testing::MessageRecord;
using ::testing::StartsWith;
using testing::TextContent;

class TransportClientTest : public ::testing::Test {
 protected:
  TransportClientTest() {
    // The handler goes in before Init, because once the transport is initialised SetFrameHandler
    // throws ClientFault.
    transport_.SetFrameHandler(std::make_unique<SocketFrameHandler>(transport_));
    transport_.Init(testing::RecordingControllers(record_));
    events_ = std::make_unique<EventRecord>(transport_.EventDispatcher());
  }

  // The count is of connect events since the fixture was built, not since this call: the second
  // connection of a test passes 2. A failed assertion here leaves just this helper, and the test
  // body carries on.
  void ConnectAndWait(size_t connects = 1) {
    transport_.Connect("127.0.0.1", peer_.Port());
    ASSERT_TRUE(events_->WaitFor(TransportEventNames::kConnect, connects));
  }
  void Send(int action, size_t text, int controller = 1) {
    WireMessage message(action, TextContent(text), controller);
    transport_.Send(message);
  }
  // Runs an item on the inbound thread and blocks until it has reported its id. As the queue is
  // served in order by one thread, returning also means that whatever was queued earlier has
  // finished. There is no time limit, so the transfer threads must be running.
  std::thread::id InboundThread() {
    std::promise<std::thread::id> id;
    transport_.Transfer().EnqueueIn([&] { id.set_value(std::this_thread::get_id()); });
    return id.get_future().get();
  }
  // Lets the inbound thread finish what is queued before it.
  void DrainInbound() { InboundThread(); }

  FramePeer peer_;
  testing::TestFacade facade_;
  std::shared_ptr<MessageRecord> record_ = std::make_shared<MessageRecord>();
  // Declared after the facade it points to, so it is destroyed before it.
  TransportClient transport_{&facade_};
  std::unique_ptr<EventRecord> events_;
};

// Writes the captured bytes to a temporary file named after the process, runs the Python decoder
// on it and returns its output line by line, one line per frame. HOST_SOURCE_DIR must be set in
// the environment, since a null pointer cannot be made into a string.
std::vector<std::string> DecodeWithPython(const std::vector<uint8_t>& captured) {
  std::string path =
      ::testing::TempDir() + "transport_capture_" + std::to_string(::getpid()) + ".bin";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the script opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(captured.data()),
             static_cast<std::streamsize>(captured.size()));
  std::string script =
      std::string(std::getenv("HOST_SOURCE_DIR")) + "/netwire/tests/frame_decode.py";
  FILE* pipe = ::popen(("python3 " + script + " " + path).c_str(), "r");
  std::string output;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The output is read to its end first; closing the pipe earlier could cut the script off in
  // mid-write. A nonzero exit status fails the test, yet the lines read so far are still returned
  // for the later checks.
  EXPECT_EQ(::pclose(pipe), 0);
  std::remove(path.c_str());
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Builds the tail of a decoder line, from the body up to the closing brace, with the keys in the
// order c, a, p. Callers leave fill at its default, so it has to be the character that TextContent
// repeats.
std::string BodyJson(int controller, int action, size_t text, char fill = 'x') {
  return "\"body\":[18,[[\"c\",[2," + std::to_string(controller) + "]],[\"a\",[3," +
         std::to_string(action) + "]],[\"p\",[18,[[\"t\",[20,\"" + std::string(text, fill) +
         "\"]]]]]]]}";
}

TEST_F(TransportClientTest, FramesReachThePeerByteExactWithTheirHeaderFlags) {
  ConnectAndWait();
  auto connect = events_->Events()[0];
  EXPECT_TRUE(connect.Argument<bool>(TransportEventKeys::kSuccess));
  EXPECT_FALSE(connect.Argument<bool>(TransportEventKeys::kIsReconnection));
  // Leaves room for the largest message below, whose envelope is 99973 + 28 = 100001 bytes.
  transport_.SetMaxMessageSize(200000);
  transport_.SetCompressionThreshold(100000);
  // Encoded envelope = text + 28 bytes: 65507 gives 65535 bytes, 65508 gives 65536.
  struct Sent {
    size_t text;
    int header;
  };
  // A body of 65535 bytes still fits a two-byte length, hence 0x80; one more byte needs the long
  // length field and adds 0x08. The last two straddle the compression threshold: 99972 + 28 =
  // 100000 equals it and goes plain, while 100001 exceeds it and adds 0x20, giving 0xA8.
  std::vector<Sent> sent = {{10, 0x80},    {40000, 0x80}, {65507, 0x80},
                            {65508, 0x88}, {99972, 0x88}, {99973, 0xA8}};
  for (size_t i = 0; i < sent.size(); ++i) Send(static_cast<int>(i), sent[i].text);
  ASSERT_TRUE(peer_.WaitFrames(sent.size()));
  EXPECT_EQ(peer_.Bodies()[2].size(), 65535u);
  EXPECT_EQ(peer_.Bodies()[3].size(), 65536u);
  EXPECT_EQ(peer_.Bodies()[4].size(), 100000u);
  std::vector<std::string> lines = DecodeWithPython(peer_.Captured());
  ASSERT_EQ(lines.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    // The decoder prints the header in decimal, so 0x88 is looked for as 136. The action id equals
    // the index, so matching line i with message i also proves the sending order.
    EXPECT_THAT(lines[i], StartsWith("{\"header\":" + std::to_string(sent[i].header) + ","));
    EXPECT_THAT(lines[i], HasSubstr(BodyJson(1, static_cast<int>(i), sent[i].text)));
  }
}

TEST_F(TransportClientTest, SizeLimitsAreCheckedOnTheEncodedBody) {
  ConnectAndWait();
  transport_.SetMaxMessageSize(1028);  // text + 28
  EXPECT_NO_THROW(Send(1, 1000));
  // 1001 + 28 = 1029 is one byte over the limit, while the send before it sat exactly on 1028. The
  // throw comes before anything is written, which the frame count further down relies on.
  EXPECT_THROW(Send(2, 1001), CodecFault);
  EXPECT_THROW(transport_.SetCompressionThreshold(100), std::invalid_argument);
  // The refused value must leave the old threshold in place. 100 is refused and 101 accepted, so
  // 101 is the smallest threshold allowed.
  EXPECT_EQ(transport_.CompressionThreshold(), TransportClient::kDefaultCompressionThreshold);
  transport_.SetCompressionThreshold(101);
  transport_.SetCompressionThreshold(1000);
  Send(3, 972);  // exactly the threshold: sent plain
  Send(4, 973);  // one more: compressed
  // Four sends give three frames, as the oversized one threw. The first and the 972 + 28 = 1000
  // byte body are plain, and the 1001 byte body carries the compression bit.
  ASSERT_TRUE(peer_.WaitFrames(3));
  EXPECT_EQ(peer_.Headers(), (std::vector<uint8_t>{0x80, 0x80, 0xA0}));
  // A negative window is taken without a fault and reads back as zero.
  transport_.SetReconnectionSeconds(-5);
  EXPECT_EQ(transport_.ReconnectionSeconds(), 0);
}

TEST_F(TransportClientTest, PeerFramesReachTheControllerInOrderOnTheInboundThread) {
  ConnectAndWait();
  ASSERT_TRUE(peer_.WaitAccepted(1));
  std::vector<uint8_t> stream;
  // Controller, and the two framing flags, change with periods 2, 3 and 5, so every combination
  // occurs within the first 30 frames. The texts grow from empty to 39 * 300 = 11700 characters,
  // which puts frames both shorter and longer than one 777-byte piece in the stream.
  for (int i = 0; i < 40; ++i) {
    auto frame = FramePeer::Frame(
        EnvelopeBytes(i % 2, i, TextContent(static_cast<size_t>(i * 300))), i % 3 == 0, i % 5 == 0);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  peer_.Send(stream, 777);  // split and coalesced at odd places
  ASSERT_TRUE(record_->WaitFor(40));
  // Asks the inbound queue for its thread id, to compare with the thread on which each controller
  // call was recorded.
  std::thread::id inbound = InboundThread();
  auto messages = record_->Messages();
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(messages[i].id, i);
    EXPECT_EQ(messages[i].controller, i % 2);
    EXPECT_EQ(messages[i].thread, inbound);
  }
}

TEST_F(TransportClientTest, PeerCloseGivesOneIoErrorThenOneDisconnection) {
  ConnectAndWait();
  // The connect event can come before the peer has accepted: the kernel completes a TCP connection
  // while it is still in the listen backlog. The peer needs the accepted socket before it can
  // send.
  ASSERT_TRUE(peer_.WaitAccepted(1));
  peer_.Send(FramePeer::Frame(EnvelopeBytes(1, 1, TextContent(100)), false, false), 0);
  std::vector<uint8_t> half = FramePeer::Frame(EnvelopeBytes(1, 2, TextContent(100)));
  half.resize(half.size() / 2);
  peer_.Send(half);  // and then close in mid-frame
  // Waits until the whole first message has been delivered, so that the close that follows cannot
  // overtake it. The half frame must not count as a message.
  ASSERT_TRUE(record_->WaitFor(1));
  peer_.CloseConnection();
  ASSERT_TRUE(events_->WaitFor(TransportEventNames::kDisconnect));
  auto events = events_->Events();
  // The exact list matters: one I/O error, then one disconnection, and nothing for the unfinished
  // frame. It is an assertion because the lines below index into the events.
  ASSERT_EQ(events_->Types(),
            (std::vector<std::string>{TransportEventNames::kConnect, TransportEventNames::kIoError,
                                      TransportEventNames::kDisconnect}));
  EXPECT_THAT(events[1].Argument<std::string>(TransportEventKeys::kMessage),
              HasSubstr("NotSocket"));
  EXPECT_EQ(events[2].Argument<std::string>(TransportEventKeys::kReason),
            DisconnectReasons::Lost());
  EXPECT_FALSE(transport_.IsConnected());

  // The next connection starts with a fresh reader: the half frame is gone.
  ConnectAndWait(2);
  ASSERT_TRUE(peer_.WaitAccepted(2));
  peer_.Send(FramePeer::Frame(EnvelopeBytes(1, 3, TextContent(10))));
  ASSERT_TRUE(record_->WaitFor(2));
  // Message 3 comes directly after message 1. Had the leftover half of message 2 been kept, the
  // new bytes would have been read as its remainder.
  EXPECT_EQ(record_->Messages()[1].id, 3);
}

TEST_F(TransportClientTest, OwnDisconnectRaisesNothingAndForceCloseRaisesOneDisconnection) {
  ConnectAndWait();
  transport_.Disconnect(DisconnectReasons::Requested());
  ASSERT_TRUE(peer_.WaitClientClosed());
  ConnectAndWait(2);  // restarts the transfer threads: stale reports of the first run are dropped
  // Lets reports already queued on the inbound thread run first, so that an unwanted event would
  // be in the list when it is checked.
  DrainInbound();
  EXPECT_EQ(events_->Types(), (std::vector<std::string>{TransportEventNames::kConnect,
                                                        TransportEventNames::kConnect}));
  transport_.ForceClose();
  ASSERT_TRUE(peer_.WaitClientClosed());
  ConnectAndWait(3);
  DrainInbound();
  // Counted over all three connections: the requested disconnect added none and ForceClose added
  // one. Neither shows up as an I/O error.
  EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 1u);
  EXPECT_EQ(events_->Count(TransportEventNames::kIoError), 0u);
}

TEST_F(TransportClientTest, RefusedConnectGivesAnIoError) {
  // Takes the listener away but keeps using its port number, so the connect meets a port where
  // nobody listens.
  peer_.GoAway();
  transport_.Connect("127.0.0.1", peer_.Port());
  ASSERT_TRUE(events_->WaitFor(TransportEventNames::kIoError));
  EXPECT_THAT(events_->Events()[0].Argument<std::string>(TransportEventKeys::kMessage),
              HasSubstr("ConnectionRefused"));
  EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 0u);
}

TEST_F(TransportClientTest, ABadLengthClosesTheConnectionWithADataError) {
  ConnectAndWait();
  ASSERT_TRUE(peer_.WaitAccepted(1));
  // 0x88 announces a four-byte length, and four bytes of 0xFF are 4294967295 unsigned or -1
  // signed. The connection has to end on the length alone, since no body ever follows.
  peer_.Send({0x88, 0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(events_->WaitFor(TransportEventNames::kDisconnect));
  // A bad length is reported as a data error in the place where a lost connection would have an
  // I/O error; the disconnection still comes last.
  EXPECT_EQ(events_->Types(), (std::vector<std::string>{TransportEventNames::kConnect,
                                                        TransportEventNames::kDataError,
                                                        TransportEventNames::kDisconnect}));
  EXPECT_TRUE(peer_.WaitClientClosed());
}

TEST_F(TransportClientTest, ReconnectsWhenThePeerComesBackWithinTheWindow) {
  transport_.SetReconnectionSeconds(3);
  ConnectAndWait();
  ASSERT_TRUE(peer_.WaitAccepted(1));
  peer_.GoAway();
  // The peer returns only after the client has announced its retry, which makes the next connect
  // event certain to belong to a reconnection.
  ASSERT_TRUE(events_->WaitFor(TransportEventNames::kReconnectionTry));
  peer_.ComeBack();
  ASSERT_TRUE(events_->WaitFor(TransportEventNames::kConnect, 2));
  auto events = events_->Events();
  EXPECT_TRUE(events.back().Argument<bool>(TransportEventKeys::kIsReconnection));
  EXPECT_EQ(events_->Count(TransportEventNames::kReconnectionTry), 1u);
  // A loss that is mended within the window is not reported as a disconnection.
  EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 0u);
  EXPECT_TRUE(transport_.IsReconnecting());  // the client API clears it after the handshake
}

TEST_F(TransportClientTest, GivesUpWhenThePeerStaysAwayForTheWindow) {
  transport_.SetReconnectionSeconds(3);
  ConnectAndWait();
  ASSERT_TRUE(peer_.WaitAccepted(1));
  // Taken after the first connection is up, so each rise above this number is a reconnection
  // attempt that has started a connect thread.
  int before = StreamSocketLayer::ConnectThreadCount();
  auto lost = std::chrono::steady_clock::now();
  peer_.GoAway();
  // Watch the attempts as they start; the disconnection event ends the watch.
  std::vector<double> attempts;
  while (events_->Count(TransportEventNames::kDisconnect) == 0) {
    int count = StreamSocketLayer::ConnectThreadCount();
    // Catches up with the counter: attempts that began since the last look all get the present
    // time. With a look about every 20 ms, the error is small beside the half second allowed in
    // the spacing check.
    while (before + static_cast<int>(attempts.size()) < count) {
      attempts.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count());
    }
    ASSERT_LT(std::chrono::steady_clock::now() - lost, 15s);
    // Serves as the pause between looks and ends early on the disconnection. Its result is ignored
    // because the loop condition counts the events itself.
    events_->WaitFor(TransportEventNames::kDisconnect, 1, 20ms);
  }
  double gave_up = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
  EXPECT_GE(gave_up, 3.0);
  // At least two attempts are needed for the loop below to have a gap to measure; with fewer it
  // would pass without checking anything.
  ASSERT_GE(attempts.size(), 2u);
  for (size_t i = 1; i < attempts.size(); ++i) {
    EXPECT_NEAR(attempts[i] - attempts[i - 1], 1.0, 0.5) << i;
  }
  // The event marks the start of the whole series, not each attempt: two or more attempts were
  // seen, but one event.
  EXPECT_EQ(events_->Count(TransportEventNames::kReconnectionTry), 1u);
  EXPECT_EQ(events_->Count(TransportEventNames::kDisconnect), 1u);
  EXPECT_FALSE(transport_.IsReconnecting());
}

// Counts raw entries, including the two dot entries and, for /proc/self/fd, the descriptor that
// opendir itself holds. These extras are the same in each call, so results are good for comparing
// with one another, not as absolute numbers. The directory must exist.
size_t Entries(const char* directory) {
  size_t count = 0;
  DIR* dir = ::opendir(directory);
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

TEST_F(TransportClientTest, FiftyConnectionsLeaveNoDescriptorsOrThreadsBehind) {
  // One full connection: connect, be accepted, send a frame, disconnect, and wait until the peer
  // sees the close. The peer and event counters are cumulative, so n must go up by one per call.
  auto cycle = [&](size_t n) {
    ConnectAndWait(n);
    ASSERT_TRUE(peer_.WaitAccepted(static_cast<int>(n)));
    Send(1, 10);
    ASSERT_TRUE(peer_.WaitFrames(n));
    transport_.Disconnect(DisconnectReasons::Requested());
    ASSERT_TRUE(peer_.WaitClientClosed());
  };
  // The first cycle runs before the baseline is taken, so that whatever is set up once on first
  // use is not mistaken for a leak. Cycles 2 to 51 are then the fifty that count.
  cycle(1);
  size_t descriptors = Entries("/proc/self/fd");
  size_t threads = Entries("/proc/self/task");
  for (size_t n = 2; n <= 51; ++n) cycle(n);
  EXPECT_LE(Entries("/proc/self/fd"), descriptors);
  // Threads of the last run end on their own; give them a moment to go.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (Entries("/proc/self/task") > threads && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_LE(Entries("/proc/self/task"), threads);
}

TEST_F(TransportClientTest, APeerThatStopsReadingDoesNotBlockSend) {
  ConnectAndWait();
  ASSERT_TRUE(peer_.WaitAccepted(1));
  peer_.SetReading(false);
  // Sending runs on a thread of its own so that the test can put a time limit on it. Send has to
  // hand each message over and return even though nothing drains the socket.
  auto sending = std::async(std::launch::async, [&] {
    for (int i = 0; i < 3000; ++i) Send(i, 8000);  // about 24 MB: far beyond the socket buffers
  });
  ASSERT_EQ(sending.wait_for(30s), std::future_status::ready);
  transport_.Disconnect(DisconnectReasons::Requested());  // wakes the blocked writer
  EXPECT_FALSE(transport_.IsConnected());
}

TEST_F(TransportClientTest, ReleaseDropsTheChannelSilentlyAndInitMakesANewOne) {
  ConnectAndWait();
  ASSERT_TRUE(peer_.WaitAccepted(1));
  // Kept so that the old channel stays alive: a new channel then cannot land at the same address,
  // which makes the comparison after Init meaningful.
  auto old = transport_.SocketChannel();
  static_cast<IClientTransport&>(transport_).Release();  // rt::Object has a Release of its own
  EXPECT_EQ(transport_.SocketChannel(), nullptr);
  ASSERT_TRUE(peer_.WaitClientClosed());
  transport_.Init(testing::RecordingControllers(record_));
  ASSERT_NE(transport_.SocketChannel(), nullptr);
  EXPECT_NE(transport_.SocketChannel(), old);
  ConnectAndWait(2);
  DrainInbound();
  // Release raised no disconnection, and the listeners registered before it still hear the second
  // connect.
  EXPECT_EQ(events_->Types(), (std::vector<std::string>{TransportEventNames::kConnect,
                                                        TransportEventNames::kConnect}));
}

// A client sends its handshake from the connect handler, on the connect thread, holding the
// channel for the call. A transport torn down meanwhile waits for that handler: otherwise the
// handler outlives the transport it runs in, and its end drops the channel's last hold, which
// destroys the channel on the very thread it would have to join.
TEST_F(TransportClientTest, ShutdownWaitsForAConnectHandlerThatHoldsTheChannel) {
  // A transport of its own rather than the fixture's, because it has to be destroyed in the middle
  // of the test.
  auto transport = std::make_unique<TransportClient>(&facade_);
  transport->SetFrameHandler(std::make_unique<SocketFrameHandler>(*transport));
  transport->Init(testing::RecordingControllers(record_));
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool gone = false;
  bool outlived = false;
  bool done = false;
  TransportClient* raw = transport.get();
  // The handler refers to the locals above by reference, so the test must not return before done
  // is set. It takes the raw pointer by value since the unique_ptr is emptied while the handler
  // may still be running.
  transport->EventDispatcher().AddListener(
      TransportEventNames::kConnect, [&, raw](ClientEventBase&) {
        std::shared_ptr<ISocketChannel> held = raw->SocketChannel();
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        // Bounded, since a teardown that waits for this handler never reports itself done; the
        // bound only gives a teardown that does not wait the time to finish.
        changed.wait_for(lock, 500ms, [&] { return gone; });
        // Records whether the teardown had already finished while this handler was still inside.
        // If the teardown waits, the 500 ms run out with gone still false.
        outlived = gone;
        done = true;
        changed.notify_all();
      });
  transport->Connect("127.0.0.1", peer_.Port());
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return entered; }));
  }
  // Called with the mutex free, as the handler must take it again to leave its wait; holding it
  // here would deadlock with a teardown that waits for the handler.
  transport.reset();
  std::unique_lock lock(mutex);
  gone = true;
  changed.notify_all();
  // The handler sets done as it ends, and just then is outlived settled. Waiting for it also keeps
  // the captured locals alive long enough.
  ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return done; }));
  EXPECT_FALSE(outlived);
}

TEST_F(TransportClientTest, InitTwiceKeepsOneChannelAndOnePairOfControllers) {
  auto channel = transport_.SocketChannel();
  transport_.Init(testing::RecordingControllers(record_));
  EXPECT_EQ(transport_.SocketChannel(), channel);
  // The second Init keeps the channel and adds no controllers: id 2 stays unknown, and id 1 is
  // still taken, so registering it again is refused.
  EXPECT_EQ(transport_.ControllerById(2), nullptr);
  EXPECT_THROW(
      transport_.RegisterController(1, std::make_shared<testing::RecordingController>(1, record_)),
      std::invalid_argument);
  EXPECT_THROW(transport_.SetFrameHandler(std::make_unique<SocketFrameHandler>(transport_)),
               ClientFault);
  // Index 2 is the last valid one; 3 is past the end and throws instead of reading beyond the
  // table.
  EXPECT_EQ(DisconnectReasons::ByIndex(2), DisconnectReasons::kTexts[2]);
  EXPECT_THROW(DisconnectReasons::ByIndex(3), std::out_of_range);
}

}  // namespace
}  // namespace wire
