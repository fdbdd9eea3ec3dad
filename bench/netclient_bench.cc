// The whole binary client against the bare transport, both talking to the scripted loopback game
// server in the same run: an extension request with 1 KB of parameters until its reply has been
// delivered (ExtensionReplied pumped to a listener for the client; the extension controller
// reached for the transport), with the same uncompressed frames on the wire. Prints median and
// 99th percentile of both and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "netclient/commands.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netclient/room_commands.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netwire/socket_frame_handler.h"
#include "netwire/tests/transport_test_support.h"
#include "netwire/transport_client.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace names = wire::event_names;

std::map<std::string, std::pair<double, double>> g_results;

constexpr size_t kTextBytes = 1000;

rt::Ref<wire::TypedObject> Parameters() {
  auto parameters = wire::TypedObject::NewInstance();
  parameters->PutUtfString("t", std::string(kTextBytes, 'x'));
  return parameters;
}

std::pair<double, double> MedianAndP99(std::vector<double> values) {
  if (values.empty()) return {0, 0};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[values.size() * 99 / 100]};
}

void Report(benchmark::State& state, const std::string& name, const std::vector<double>& micros) {
  auto [median, p99] = MedianAndP99(micros);
  g_results[name] = {median, p99};
  state.counters[name + "_median_us"] = median;
  state.counters[name + "_p99_us"] = p99;
}

// The client's own session, logged in; its peer answers in the same frame form as the bare
// transport's (see below).
class Client {
 public:
  Client() : peer_(Script()), client_(rt::MakeRef<client::GameServerClient>()) {
    bool connected = false;
    bool logged_in = false;
    client_->Subscribe(names::kConnectionResult, [&](wire::ClientEventBase&) { connected = true; });
    client_->Subscribe(names::kLoginDone, [&](wire::ClientEventBase&) { logged_in = true; });
    client_->Connect("127.0.0.1", peer_.Port());
    PumpUntil([&] { return connected; });
    client::LoginCommand login("bench", "secret", "cards");
    client_->Send(login);
    PumpUntil([&] { return logged_in; });
    client_->UnsubscribeAll();
    client_->Subscribe(names::kExtensionReplied, [this](wire::ClientEventBase&) {
      ++replies_;
      replied_ = Clock::now();
    });
  }
  ~Client() {
    client_->Disconnect();
    client_->UnsubscribeAll();
  }

  // From the request's send to its reply's listener.
  double RoundTripMicros(const rt::Ref<wire::TypedObject>& parameters) {
    auto start = Clock::now();
    client::ExtensionCommand request("bench", parameters);
    client_->Send(request);
    uint64_t expected = replies_ + 1;
    PumpUntil([&] { return replies_ >= expected; });
    return std::chrono::duration<double, std::micro>(replied_ - start).count();
  }

 private:
  // The peer's compression threshold above the message size: the bare transport's frames are
  // sent uncompressed (its default threshold), so the client's must be too for the two trips to
  // carry the same bytes.
  static client::testing::PeerScript Script() {
    client::testing::PeerScript script;
    script.compression_threshold = wire::TransportClient::kDefaultCompressionThreshold;
    return script;
  }

  // Pumps the way the main thread does, without a frame's wait, until the predicate holds.
  template <typename Predicate>
  void PumpUntil(Predicate done) {
    while (!done()) {
      client_->PumpEvents();
      if (!done()) std::this_thread::yield();
    }
  }

  client::testing::GameServerPeer peer_;
  rt::Ref<client::GameServerClient> client_;
  uint64_t replies_ = 0;
  Clock::time_point replied_;
};

// A bare transport to its own peer, sending what an extension command writes.
class Transport {
 public:
  Transport() : transport_(&facade_) {
    transport_.SetFrameHandler(std::make_unique<wire::SocketFrameHandler>(transport_));
    transport_.Init([this](wire::IClientTransport&) {
      return wire::ResponseControllers{std::make_shared<wire::testing::CountingController>(),
                                       extension_};
    });
    events_.emplace(transport_.EventDispatcher());
    transport_.Connect("127.0.0.1", peer_.Port());
    events_->WaitFor(wire::TransportEventNames::kConnect);
  }
  ~Transport() { transport_.Disconnect("done"); }

  // From the send to the reply's arrival at the extension controller.
  double RoundTripMicros(const rt::Ref<wire::TypedObject>& parameters) {
    auto start = Clock::now();
    auto content = wire::TypedObject::NewInstance();
    content->PutUtfString(client::protocol::extension_keys::kCommand, std::string("bench"));
    content->PutInt(client::protocol::extension_keys::kRoomId, -1);
    content->PutTypedObject(client::protocol::extension_keys::kParameters, parameters);
    wire::WireMessage message(client::protocol::ids::kExtension, content,
                              client::protocol::kExtensionController);
    transport_.Send(message);
    auto received = extension_->WaitFor(++sent_);
    return std::chrono::duration<double, std::micro>(received - start).count();
  }

 private:
  client::testing::GameServerPeer peer_;
  wire::testing::TestFacade facade_;  // diagnostics off, as for the client
  // Ahead of the transport: its listeners must outlive the transport's threads.
  std::optional<wire::testing::EventRecord> events_;
  wire::TransportClient transport_;
  std::shared_ptr<wire::testing::CountingController> extension_ =
      std::make_shared<wire::testing::CountingController>();
  uint64_t sent_ = 0;
};

// The two round trips alternate, so that both see the same load of a shared machine.
void BM_ExtensionRoundTrip(benchmark::State& state) {
  Client client;
  Transport transport;
  rt::Ref<wire::TypedObject> parameters = Parameters();
  std::vector<double> client_micros;
  std::vector<double> transport_micros;
  for (auto _ : state) {
    client_micros.push_back(client.RoundTripMicros(parameters));
    transport_micros.push_back(transport.RoundTripMicros(parameters));
  }
  Report(state, "client", client_micros);
  Report(state, "transport", transport_micros);
}
BENCHMARK(BM_ExtensionRoundTrip)->Iterations(5000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_results.count("client") && g_results.count("transport")) {
    auto [client_median, client_p99] = g_results["client"];
    auto [transport_median, transport_p99] = g_results["transport"];
    std::printf(
        "extension round trip: client median %.1f us, p99 %.1f us; transport median %.1f us, "
        "p99 %.1f us; ratio median %.2f, p99 %.2f\n",
        client_median, client_p99, transport_median, transport_p99,
        client_median / transport_median, client_p99 / transport_p99);
  }
  return 0;
}
