// The whole binary client against the bare transport, both talking to the scripted loopback game
// server in the same run: an extension request with 1 KB of parameters until its reply has been
// delivered (ExtensionReplied pumped to a listener for the client; the extension controller
// reached for the transport). Prints median and 99th percentile of both and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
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
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
}

// Pumps the way the main thread does, without a frame's wait, until the predicate holds.
template <typename Predicate>
void PumpUntil(client::GameServerClient& client, Predicate done) {
  while (!done()) {
    client.PumpEvents();
    if (!done()) std::this_thread::yield();
  }
}

void BM_ClientExtensionRoundTrip(benchmark::State& state) {
  client::testing::GameServerPeer peer;
  auto client = rt::MakeRef<client::GameServerClient>();
  bool connected = false;
  bool logged_in = false;
  uint64_t replies = 0;
  client->Subscribe(names::kConnectionResult, [&](wire::ClientEventBase&) { connected = true; });
  client->Subscribe(names::kLoginDone, [&](wire::ClientEventBase&) { logged_in = true; });
  client->Subscribe(names::kExtensionReplied, [&](wire::ClientEventBase&) { ++replies; });
  client->Connect("127.0.0.1", peer.Port());
  PumpUntil(*client, [&] { return connected; });
  client::LoginCommand login("bench", "secret", "cards");
  client->Send(login);
  PumpUntil(*client, [&] { return logged_in; });

  rt::Ref<wire::TypedObject> parameters = Parameters();
  std::vector<double> micros;
  uint64_t expected = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    client::ExtensionCommand request("bench", parameters);
    client->Send(request);
    ++expected;
    PumpUntil(*client, [&] { return replies >= expected; });
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Report(state, "client", micros);
  client->Disconnect();
  client->UnsubscribeAll();
}
BENCHMARK(BM_ClientExtensionRoundTrip)->Iterations(5000);

void BM_TransportExtensionRoundTrip(benchmark::State& state) {
  client::testing::GameServerPeer peer;
  wire::testing::TestFacade facade;  // diagnostics off, as for the client
  wire::TransportClient transport(&facade);
  auto record = std::make_shared<wire::testing::MessageRecord>();
  transport.SetFrameHandler(std::make_unique<wire::SocketFrameHandler>(transport));
  transport.Init(wire::testing::RecordingControllers(record));
  wire::testing::EventRecord events(transport.EventDispatcher());
  transport.Connect("127.0.0.1", peer.Port());
  events.WaitFor(wire::TransportEventNames::kConnect);

  rt::Ref<wire::TypedObject> parameters = Parameters();
  std::vector<double> micros;
  uint64_t expected = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // The content an extension command writes.
    auto content = wire::TypedObject::NewInstance();
    content->PutUtfString(client::protocol::extension_keys::kCommand, std::string("bench"));
    content->PutInt(client::protocol::extension_keys::kRoomId, -1);
    content->PutTypedObject(client::protocol::extension_keys::kParameters, parameters);
    wire::WireMessage message(client::protocol::ids::kExtension, content,
                              client::protocol::kExtensionController);
    transport.Send(message);
    record->WaitFor(++expected);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Report(state, "transport", micros);
  transport.Disconnect("done");
}
BENCHMARK(BM_TransportExtensionRoundTrip)->Iterations(5000);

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
