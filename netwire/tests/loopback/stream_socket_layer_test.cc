// The TCP socket channel against the loopback peer: which callbacks come, how often, on which
// thread, and that a connection we closed ourselves reports nothing.
#include "netwire/stream_socket_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netwire/client_log.h"
#include "netwire/socket_errors.h"
#include "netwire/tests/frame_peer.h"
#include "netwire/transfer_threads.h"

namespace wire {
namespace {

using namespace std::chrono_literals;
using testing::FramePeer;

// Records every callback of a layer with the thread it came on.
class Recorder {
 public:
  struct Call {
    std::string what;
    // Stays 0 for connect and disconnect; only an error brings a code.
    int code = 0;
    std::thread::id thread;
  };

  // The handlers capture this, so the recorder must stay in place for as long as the layer can
  // call them.
  explicit Recorder(StreamSocketLayer& layer) {
    layer.OnConnect().Add([this] { Record({"connect", 0, std::this_thread::get_id()}); });
    layer.OnDisconnect().Add([this] { Record({"disconnect", 0, std::this_thread::get_id()}); });
    layer.OnError().Add([this](const std::string&, int code) {
      Record({"error", code, std::this_thread::get_id()});
    });
    // Data is joined into one buffer and not listed as a call, because TCP may deliver the same
    // bytes in any number of pieces. WaitCalls therefore counts only connects, disconnects and
    // errors.
    layer.OnData().Add([this](const std::vector<uint8_t>& bytes) {
      std::lock_guard<std::mutex> lock(mutex_);
      data_.insert(data_.end(), bytes.begin(), bytes.end());
      data_thread_ = std::this_thread::get_id();
      changed_.notify_all();
    });
  }

  bool WaitCalls(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before sleeping, so calls that came earlier count, and false means
    // that ten seconds passed without enough of them.
    return changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
  }
  bool WaitData(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return data_.size() >= count; });
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, since the layer's threads may add calls while the test looks at the list.
    return calls_;
  }
  std::vector<uint8_t> Data() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  std::thread::id DataThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_thread_;
  }

 private:
  void Record(Call call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  std::vector<uint8_t> data_;
  std::thread::id data_thread_;
};

// Runs an item on the inbound thread and waits, so everything queued before it has run.
void Drain(TransferThreads& transfer) {
  std::promise<void> done;
  transfer.EnqueueIn([&] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

std::thread::id InboundThread(TransferThreads& transfer) {
  std::promise<std::thread::id> id;
  // The id is taken by an item that runs on the inbound thread, for comparison with the threads of
  // recorded calls.
  transfer.EnqueueIn([&] { id.set_value(std::this_thread::get_id()); });
  return id.get_future().get();
}

class StreamSocketLayerTest : public ::testing::Test {
 protected:
  StreamSocketLayerTest()
      : layer_(std::make_shared<StreamSocketLayer>(log_, transfer_, [] { return true; })),
        recorder_(*layer_) {
    // The recorder is attached by the initialisers above, so it is listening before the transfer
    // threads start.
    transfer_.Start();
  }

  // Members are built in this order: the layer's initialiser uses the log and the transfer
  // threads, and the recorder's dereferences the layer.
  ClientLog log_;
  TransferThreads transfer_;
  FramePeer peer_;
  std::shared_ptr<StreamSocketLayer> layer_;
  Recorder recorder_;
};

TEST_F(StreamSocketLayerTest, PeerCloseGivesOneErrorThenOneDisconnectOnTheInboundThread) {
  layer_->Connect("127.0.0.1", peer_.Port());
  ASSERT_TRUE(recorder_.WaitCalls(1));
  ASSERT_TRUE(peer_.WaitAccepted(1));
  EXPECT_TRUE(layer_->IsConnected());
  FramePeer::Bytes hello(10000);
  // The values run through all 256 bytes before repeating, for example 37 * 7 = 259 gives 3. A
  // chunk of 1000 is no multiple of 256, so lost or swapped chunks change the data.
  for (size_t i = 0; i < hello.size(); ++i) hello[i] = static_cast<uint8_t>(i * 7);
  peer_.Send(hello, 1000);
  ASSERT_TRUE(recorder_.WaitData(hello.size()));
  EXPECT_EQ(recorder_.Data(), hello);
  peer_.CloseConnection();
  ASSERT_TRUE(recorder_.WaitCalls(3));
  // Waiting for three calls would not notice a fourth. Emptying the inbound queue first lets the
  // exact count below catch one that was still queued.
  Drain(transfer_);
  auto calls = recorder_.Calls();
  ASSERT_EQ(calls.size(), 3u);
  std::thread::id inbound = InboundThread(transfer_);
  EXPECT_EQ(calls[0].what, "connect");
  // The connect callback comes on another thread than the data, error and disconnect callbacks, so
  // handlers cannot rely on a single thread.
  EXPECT_NE(calls[0].thread, inbound);
  EXPECT_EQ(calls[1].what, "error");
  EXPECT_EQ(calls[1].code, kSocketErrorNotSocket);
  EXPECT_EQ(calls[1].thread, inbound);
  EXPECT_EQ(calls[2].what, "disconnect");
  EXPECT_EQ(calls[2].thread, inbound);
  EXPECT_EQ(recorder_.DataThread(), inbound);
  EXPECT_FALSE(layer_->IsConnected());
}

TEST_F(StreamSocketLayerTest, RefusedConnectGivesAnErrorAndNoDisconnect) {
  // Only the listener is closed; Port still gives the old number, where connects are now refused.
  peer_.GoAway();
  layer_->Connect("127.0.0.1", peer_.Port());
  ASSERT_TRUE(recorder_.WaitCalls(1));
  // Gives a wrongly queued disconnect the chance to run before the calls are counted.
  Drain(transfer_);
  auto calls = recorder_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "error");
  EXPECT_EQ(SocketErrorName(calls[0].code), "ConnectionRefused");
  EXPECT_FALSE(layer_->IsConnected());
}

TEST_F(StreamSocketLayerTest, DisconnectWithAReasonIsSilentWithoutOneCallsOnDisconnect) {
  for (bool with_reason : {true, false}) {
    // Calls add up over both rounds on the same layer, so each round counts from here. The first
    // goes from 0 to 1, the connect alone; the second from 1 to 3, a connect and a disconnect.
    size_t before = recorder_.Calls().size();
    layer_->Connect("127.0.0.1", peer_.Port());
    ASSERT_TRUE(recorder_.WaitCalls(before + 1));
    if (with_reason) {
      layer_->Disconnect("bye");
    } else {
      layer_->Disconnect();
    }
    // Checked at once, with no wait: the layer must count as disconnected by the time Disconnect
    // returns.
    EXPECT_FALSE(layer_->IsConnected());
    ASSERT_TRUE(peer_.WaitClientClosed());
    Drain(transfer_);  // the read thread's report of the shutdown is dropped
    auto calls = recorder_.Calls();
    ASSERT_EQ(calls.size(), before + (with_reason ? 1 : 2)) << with_reason;
    if (!with_reason) {
      EXPECT_EQ(calls.back().what, "disconnect");
    }
  }
}

TEST_F(StreamSocketLayerTest, AFaultInTheConnectHandlerClosesTheSocket) {
  // Added after the recorder's own handler, so the connect is recorded as calls[0] before this one
  // throws. The layer then reports the same error and disconnect as when the peer closes.
  layer_->OnConnect().Add([] { throw std::runtime_error("listener fault"); });
  layer_->Connect("127.0.0.1", peer_.Port());
  ASSERT_TRUE(peer_.WaitClientClosed());
  ASSERT_TRUE(recorder_.WaitCalls(3));
  auto calls = recorder_.Calls();
  EXPECT_EQ(calls[1].what, "error");
  EXPECT_EQ(calls[1].code, kSocketErrorNotSocket);
  EXPECT_EQ(calls[2].what, "disconnect");
}

TEST_F(StreamSocketLayerTest, ConnectNamesItsThreadWithTheCounter) {
  // The counter is static and shared by all layers, so the test compares with its value beforehand
  // instead of assuming zero.
  int before = StreamSocketLayer::ConnectThreadCount();
  std::promise<std::string> name;
  // The handler runs on the connecting thread, the only place where pthread_self gives the thread
  // whose name is wanted.
  layer_->OnConnect().Add([&] {
    // Linux limits thread names to 16 bytes with the terminator, so this buffer holds any of them.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name.set_value(buffer);
  });
  layer_->Connect("127.0.0.1", peer_.Port());
  // The name carries the value from before the increment, and get waits until the handler has
  // supplied it.
  EXPECT_EQ(name.get_future().get(), "netconn-" + std::to_string(before));
  EXPECT_EQ(StreamSocketLayer::ConnectThreadCount(), before + 1);
}

}  // namespace
}  // namespace wire
