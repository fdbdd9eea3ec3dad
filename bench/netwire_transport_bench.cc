// The TCP transport against a plain blocking TCP echo of the same frame bytes, both through the
// loopback echo peer in the same run: the median round trip of a 1 KB message and the
// throughput of a stream of 8 KB messages. The transport's trip ends when the message reaches its
// response controller on the inbound thread, as the plain echo's ends when recv returns; the
// benchmark thread's own wake-up after that is not the transport's. Prints the ratios at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netwire/client_transport.h"
#include "netwire/message_codec.h"
#include "netwire/socket_frame_handler.h"
#include "netwire/tests/frame_peer.h"
#include "netwire/tests/transport_test_support.h"
#include "netwire/transport_client.h"
#include "netwire/typed_data.h"
#include "netwire/wire_message.h"

namespace {

using wire::testing::CountingController;
using wire::testing::FramePeer;
using Clock = std::chrono::steady_clock;

std::map<std::string, double> g_results;

rt::Ref<wire::TypedObject> Content(size_t text_bytes) {
  auto content = wire::TypedObject::NewInstance();
  content->PutUtfString("t", std::string(text_bytes, 'x'));
  return content;
}

// The frame the transport sends for that content to controller 1, action 13.
std::vector<uint8_t> FrameOf(size_t text_bytes) {
  auto envelope = wire::TypedObject::NewInstance();
  envelope->PutByte(wire::MessageCodec::ControllerKey(), 1);
  envelope->PutShort(wire::MessageCodec::ActionKey(), 13);
  envelope->PutTypedObject(wire::MessageCodec::ParametersKey(), Content(text_bytes));
  return FramePeer::Frame(envelope->ToBinary()->Bytes());
}

struct Connected {
  FramePeer peer;
  wire::testing::TestFacade facade;  // diagnostics off: no hex dump per message
  wire::TransportClient transport{&facade};
  std::shared_ptr<CountingController> controller = std::make_shared<CountingController>();

  Connected() {
    peer.SetEcho(true);
    transport.SetFrameHandler(std::make_unique<wire::SocketFrameHandler>(transport));
    transport.Init([this](wire::IClientTransport&) {
      return wire::ResponseControllers{std::make_shared<CountingController>(), controller};
    });
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    transport.EventDispatcher().AddListener(wire::TransportEventNames::kConnect,
                                            [&](wire::ClientEventBase&) {
                                              std::lock_guard<std::mutex> lock(mutex);
                                              open = true;
                                              changed.notify_all();
                                            });
    transport.Connect("127.0.0.1", peer.Port());
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return open; });
  }
  ~Connected() { transport.Disconnect("done"); }

  void Send(size_t text_bytes) {
    wire::WireMessage message(13, Content(text_bytes), 1);
    transport.Send(message);
  }
};

int PlainConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

void ReadExactly(int fd, size_t size) {
  std::vector<uint8_t> buffer(65536);
  while (size > 0) {
    ssize_t n = ::recv(fd, buffer.data(), std::min(size, buffer.size()), 0);
    if (n <= 0) return;
    size -= static_cast<size_t>(n);
  }
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

constexpr size_t kSmall = 1000;  // a text of 1000 bytes: a frame of about 1 KB
constexpr size_t kLarge = 8000;  // about 8 KB

// The two round trips alternate, so that both see the same load of a shared machine.
void BM_RoundTrip1K(benchmark::State& state) {
  Connected client;
  FramePeer peer;
  peer.SetEcho(true);
  int fd = PlainConnect(peer.Port());
  std::vector<uint8_t> frame = FrameOf(kSmall);
  std::vector<double> transport_micros;
  std::vector<double> plain_micros;
  uint64_t expected = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    client.Send(kSmall);
    auto received = client.controller->WaitFor(++expected);
    transport_micros.push_back(std::chrono::duration<double, std::micro>(received - start).count());
    start = Clock::now();
    WriteAll(fd, frame);
    ReadExactly(fd, frame.size());
    plain_micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ::close(fd);
  g_results["transport_rtt_us"] = Median(transport_micros);
  g_results["plain_rtt_us"] = Median(plain_micros);
  state.counters["transport_median_us"] = g_results["transport_rtt_us"];
  state.counters["plain_median_us"] = g_results["plain_rtt_us"];
}
BENCHMARK(BM_RoundTrip1K)->Iterations(5000);

constexpr int kStream = 2000;

// Bursts of the transport and of the plain echo alternate, as above.
void BM_Stream8K(benchmark::State& state) {
  Connected client;
  FramePeer peer;
  peer.SetEcho(true);
  int fd = PlainConnect(peer.Port());
  std::vector<uint8_t> frame = FrameOf(kLarge);
  uint64_t expected = 0;
  double transport_seconds = 0;
  double plain_seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kStream; ++i) client.Send(kLarge);
    expected += kStream;
    auto received = client.controller->WaitFor(expected);
    transport_seconds += std::chrono::duration<double>(received - start).count();
    start = Clock::now();
    std::thread reader([&] { ReadExactly(fd, frame.size() * kStream); });
    for (int i = 0; i < kStream; ++i) WriteAll(fd, frame);
    reader.join();
    plain_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  ::close(fd);
  double bytes = static_cast<double>(expected * frame.size());
  g_results["transport_mb_s"] = bytes / transport_seconds / 1e6;
  g_results["plain_mb_s"] = bytes / plain_seconds / 1e6;
  state.counters["transport_MB_per_s"] = g_results["transport_mb_s"];
  state.counters["plain_MB_per_s"] = g_results["plain_mb_s"];
}
BENCHMARK(BM_Stream8K)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_results.count("transport_rtt_us") && g_results.count("plain_rtt_us")) {
    std::printf("1 KB round trip median: transport %.1f us, plain echo %.1f us, ratio %.2f\n",
                g_results["transport_rtt_us"], g_results["plain_rtt_us"],
                g_results["transport_rtt_us"] / g_results["plain_rtt_us"]);
  }
  if (g_results.count("transport_mb_s") && g_results.count("plain_mb_s")) {
    std::printf("8 KB stream: transport %.1f MB/s, plain echo %.1f MB/s, %.0f%% of plain\n",
                g_results["transport_mb_s"], g_results["plain_mb_s"],
                100.0 * g_results["transport_mb_s"] / g_results["plain_mb_s"]);
  }
  return 0;
}
