// The WebSocket connection component on the engine clock against the `ws` package's server: the
// callbacks and their arguments, the repeating ping, the send checks and their warnings, a new
// connect replacing the old one, and the address built from escaped parts.
#include "connection/websocket_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "netwire/tests/node_peer.h"
#include "runtime/binding.h"
#include "runtime/exception.h"
#include "runtime/type_registry.h"
#include "scripthost/script_bindings.h"

namespace conn {
namespace {

using namespace std::chrono_literals;
using wire::testing::NodePeer;

// The check does not stop the caller: an unknown name is reported with its text and null is still
// returned.
rt::Type* TypeNamed(const std::string& name) {
  rt::Type* type = rt::TypeRegistry::Instance().Find(name);
  EXPECT_NE(type, nullptr) << name;
  return type;
}

// The component's callbacks append one line each to lines_, and the tests run frames until an
// awaited line appears, then look at the lines or count them. Engine time moves only by the steps
// the tests give, so ping counts are exact however slow the network is.
class WebSocketConnectionTest : public ::testing::Test {
 protected:
  WebSocketConnectionTest()
      : data_(std::filesystem::temp_directory_path() /
              ("websocket_connection_" + std::to_string(getpid()))) {
    // Comes before the TypeNamed lookups below, which find the delegate types by name in the
    // registry.
    host::RegisterNativeSurface();
    std::filesystem::create_directories(data_);
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
    ws_ = engine::GameObject::Create("Socket")->AddComponent<WebSocketConnection>();
    const std::string link = WebSocketConnection::kClientType;
    ws_->on_open = rt::MakeDelegate(TypeNamed("System.Action`1[[" + link + "]]"),
                                    [this](rt::Ref<rt::Object> client) {
                                      // The client handed to the callback must be the component's
                                      // current one, not one that was replaced.
                                      EXPECT_EQ(client, ws_->Client());
                                      lines_.push_back("open");
                                    });
    ws_->on_message = rt::MakeDelegate(
        TypeNamed("System.Action`2[[" + link + "],[System.String]]"),
        [this](rt::Ref<rt::Object>, std::string text) { lines_.push_back("message " + text); });
    ws_->on_closed = rt::MakeDelegate(
        TypeNamed("System.Action`3[[" + link + "],[System.UInt16],[System.String]]"),
        [this](rt::Ref<rt::Object>, uint16_t code, std::string reason) {
          lines_.push_back("closed " + std::to_string(code) + " " + reason);
        });
    // The error text is dropped, so a test can ask only whether an error came.
    ws_->on_error =
        rt::MakeDelegate(TypeNamed("System.Action`2[[" + link + "],[System.String]]"),
                         [this](rt::Ref<rt::Object>, std::string) { lines_.push_back("error"); });
  }
  ~WebSocketConnectionTest() override {
    // Destroying the player here takes the component away while lines_ and peer_ still exist. Left
    // to member order, both would go before the player, as they are declared after it, and a late
    // callback would write to a dead vector.
    world_.reset();
    std::filesystem::remove_all(data_);
  }

  // Frames of `step` engine seconds until `done`, with a little real time for the network.
  void FramesUntil(const std::function<bool()>& done, float step = 0.02f) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // A step of 0 lets the component handle what arrived without moving the engine clock, so no
      // ping falls due while a test waits for the network.
      world_->Frame(step);
      std::this_thread::sleep_for(2ms);
    }
  }
  bool Saw(const std::string& line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  size_t CountOf(const std::string& line) const {
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }
  // Real time for echoes on their way to arrive, without engine time passing.
  void Settle() {
    // Fifty rounds of at least 2 ms give echoes 100 ms or more to come back.
    for (int i = 0; i < 50; ++i) {
      world_->Frame(0);
      std::this_thread::sleep_for(2ms);
    }
  }

  std::filesystem::path data_;
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
  engine::Handle<WebSocketConnection> ws_;
  std::vector<std::string> lines_;
  NodePeer peer_{"ws_peer.js"};
};

TEST_F(WebSocketConnectionTest, PingsAtOnceOnOpenThenEveryIntervalUntilClosed) {
  ws_->Connect("127.0.0.1", std::to_string(peer_.Port()), "live", 0.5f);
  EXPECT_TRUE(ws_->connecting);
  // Waiting with step 0 keeps the opening at engine time 0, which the ping times below are counted
  // from.
  FramesUntil([&] { return Saw("open"); }, 0);
  EXPECT_FALSE(ws_->connecting);
  EXPECT_TRUE(ws_->IsOpen());
  // Engine time 0 .. 1.2 s: pings at 0, 0.5 and 1.0.
  for (int i = 0; i < 12; ++i) world_->Frame(0.1f);
  Settle();
  EXPECT_EQ(CountOf("message ping"), 3u);
  EXPECT_TRUE(Saw("message path /live"));

  // The peer takes this text as an order to close, and the code and reason come back in the closed
  // callback.
  auto message = rt::MakeRef<JsonEventMessage>("close:4000:bye");
  ws_->Send(message);
  FramesUntil([&] { return Saw("closed 4000 bye"); }, 0);
  EXPECT_FALSE(ws_->IsOpen());
  // Two more engine seconds would hold four further pings at this interval if the timer outlived
  // the connection.
  for (int i = 0; i < 20; ++i) world_->Frame(0.1f);
  Settle();
  EXPECT_EQ(CountOf("message ping"), 3u) << "the ping stops with the connection";
}

TEST_F(WebSocketConnectionTest, SendChecksInOrderAndSendsTheDataOrTheName) {
  // With no client yet the send is dropped without a warning. Later sends meet the other checks in
  // turn: still connecting, no message, connection not open.
  ws_->Send(rt::MakeRef<JsonEventMessage>("before any client"));
  EXPECT_TRUE(log_.Entries().empty());
  ws_->Connect("127.0.0.1", std::to_string(peer_.Port()), "x", 0);
  ws_->Send(rt::MakeRef<JsonEventMessage>("too early"));
  EXPECT_TRUE(log_.Contains("still connecting"));
  FramesUntil([&] { return Saw("open"); });
  ws_->Send(nullptr);
  EXPECT_TRUE(log_.Contains("no message to send"));
  auto named = rt::MakeRef<JsonEventMessage>("just the name");
  auto data = rt::MakeRef<JsonEventMessage>("unsent name");
  // The second value for a key replaces the first, so the JSON carries seat 4 once. Once a message
  // has data, its name is not sent; without data the name itself is the text.
  data->Set("seat", 3);
  data->Set("seat", 4);
  data->Set("who", "ann");
  ws_->Send(named);
  ws_->Send(data);
  FramesUntil([&] { return Saw("message {\"seat\":4,\"who\":\"ann\"}"); });
  EXPECT_TRUE(Saw("message just the name"));
  EXPECT_FALSE(Saw("message too early"));
  // An interval of 0 sends no ping.
  EXPECT_EQ(CountOf("message ping"), 0u);

  // The peer ends the connection without a closing handshake. That is reported as code 1006 with
  // an empty reason, hence the trailing space in the awaited line, and an error comes as well.
  ws_->Send(rt::MakeRef<JsonEventMessage>("drop"));
  FramesUntil([&] { return Saw("closed 1006 "); });
  EXPECT_TRUE(Saw("error"));
  ws_->Send(named);
  EXPECT_TRUE(log_.Contains("the connection is not open"));
}

TEST_F(WebSocketConnectionTest, SetPingIntervalStartsAfterASecondAndZeroStopsIt) {
  ws_->Connect("127.0.0.1", std::to_string(peer_.Port()), "x", 0);
  FramesUntil([&] { return Saw("open"); }, 0);
  // Unlike the ping at opening, the first one after this call waits a full second, and the
  // interval counts from there: 1.0, 1.25, then 1.5, which lies beyond the 1.4 s run below.
  ws_->SetPingInterval(0.25f);
  for (int i = 0; i < 9; ++i) world_->Frame(0.1f);  // 0.9 s
  Settle();
  EXPECT_EQ(CountOf("message ping"), 0u);
  for (int i = 0; i < 5; ++i) world_->Frame(0.1f);  // 1.4 s: pings at 1.0 and 1.25
  Settle();
  EXPECT_EQ(CountOf("message ping"), 2u);
  ws_->SetPingInterval(0);
  for (int i = 0; i < 20; ++i) world_->Frame(0.1f);
  Settle();
  EXPECT_EQ(CountOf("message ping"), 2u);
  // With the text empty, a direct ping warns instead of sending an empty message.
  ws_->ping_text.clear();
  ws_->Ping();
  EXPECT_TRUE(log_.Contains("no ping text"));
}

TEST_F(WebSocketConnectionTest, ANewConnectReplacesTheOldOneAndPartsAreEscaped) {
  const std::string port = std::to_string(peer_.Port());
  ws_->Connect("127.0.0.1", port, "first", 0);
  // Holding the reference keeps the first client alive, so the new one cannot get the same address
  // and pass for it in the comparison.
  rt::Ref<WebSocketLinkObject> first = ws_->Client();
  ws_->Connect("127.0.0.1", port, "a b/c?d#e", 0);
  EXPECT_NE(ws_->Client(), first);
  // The slash stays as a path separator, while the space, the question mark and the hash are
  // escaped; unescaped, the last two would start a query and a fragment.
  EXPECT_EQ(ws_->Address(), "ws://127.0.0.1:" + port + "/a%20b/c%3Fd%23e");
  FramesUntil([&] { return Saw("message path /a%20b/c%3Fd%23e"); });
  // No frame ran between the two connects, and the replaced client must not report its opening
  // later either.
  EXPECT_EQ(CountOf("open"), 1u);
  EXPECT_FALSE(Saw("message path /first"));

  // A host that would change the address is refused and the connection stays as it was.
  rt::Ref<WebSocketLinkObject> current = ws_->Client();
  // Put into the address as they are, these would start a path, turn the front into user
  // information, leave no host, or start a fragment.
  for (const char* host : {"evil.example/x", "a@b", "", "h#"}) {
    SCOPED_TRACE(host);
    EXPECT_THROW(ws_->Connect(host, port, "p", 0), rt::ManagedException);
    EXPECT_EQ(ws_->Client(), current);
  }
  // The port is checked in the same way, and a complete address must have a WebSocket scheme.
  EXPECT_THROW(ws_->Connect("127.0.0.1", "80/x", "p", 0), rt::ManagedException);
  EXPECT_THROW(ws_->ConnectTo("http://127.0.0.1/", 0), rt::ManagedException);
  EXPECT_EQ(ws_->Client(), current);
  // The refused hosts did not reach the field, so the check comes before anything is stored.
  EXPECT_EQ(ws_->host, "127.0.0.1");
}

}  // namespace
}  // namespace conn
