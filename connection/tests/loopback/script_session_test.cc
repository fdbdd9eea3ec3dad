// The session driven from a C# module compiled with mcs against the generated native surface:
// the module's interpreted methods, subscribed to the manager's events, run on the main thread
// inside the frames, each answer starting the next request, a handler that removed itself with
// -= is not called again, and a chat message and the room's notices (a user entering, the user
// count, player and spectator switches) reach the module's handlers with their arguments; the
// module reads the room an extension answer carries and hears reconnection, data errors and why
// a connection could not be made.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "connection/server_connection_manager.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_types.h"
#include "netclient/protocol.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/string.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/script_host.h"

namespace conn {
namespace {

namespace fs = std::filesystem;
using client::testing::GameServerPeer;
using client::testing::PeerScript;

class ScriptSessionTest : public ::testing::Test {
 protected:
  ScriptSessionTest()
      : data_(fs::temp_directory_path() /
              ("connection_script_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(data_);
    fs::create_directories(data_ / host::kContentFolderName);
    const fs::path folder = data_ / host::kContentFolderName;
    const std::string name = host::kModuleName;
    fs::copy_file(SESSION_FIXTURE, folder / (name + host::ScriptHost::kModuleSuffix));
    fs::copy_file(std::string(SESSION_FIXTURE) + ".mdb",
                  folder / (name + host::ScriptHost::kSymbolSuffix));
    host::ScriptHost::Instance()->ClearInstance();
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
    PeerScript script;
    script.rooms = {{5, "lobby", "default", false, 20, {{11, "bob", 0, 2}}}};
    peer_.SetScript(script);
  }
  ~ScriptSessionTest() override {
    world_.reset();
    host::ScriptHost::Instance()->ClearInstance();
    fs::remove_all(data_);
  }

  std::string Trace() {
    interp::IScriptField* text = host::ScriptHost::Instance()
                                     ->Runtime()
                                     ->GetType("ConnectionFixture.Trace")
                                     ->GetField("Text");
    auto* s = dynamic_cast<rt::String*>(text->GetValue(nullptr).Object());
    return s ? s->ToUtf8() : "";
  }

  // Loads the module and starts its watcher of the connection to the port.
  void StartWatch(int port) {
    host::ScriptHost::Instance()->Init(host::kModuleName);
    ASSERT_TRUE(host::ScriptHost::Instance()->IsLoaded());
    watch_ = engine::GameObject::Create("Watch")->AddComponent<host::ScriptBehaviourBridge>();
    watch_->class_name = "ConnectionFixture.Watch";
    rt::Ref<rt::Array> arguments = rt::Array::New(rt::Core().Object, 1);
    arguments->SetValue(0, rt::Box(int32_t{port}));
    watch_->Invoke("Begin", arguments);
  }

  fs::path data_;
  engine::MemoryLogSink log_;
  GameServerPeer peer_;
  std::unique_ptr<engine::TestPlayer> world_;
  engine::Handle<host::ScriptBehaviourBridge> watch_;
};

TEST_F(ScriptSessionTest, InterpretedHandlersDriveTheSessionThroughTheManager) {
  host::ScriptHost::Instance()->Init(host::kModuleName);
  ASSERT_TRUE(host::ScriptHost::Instance()->IsLoaded());
  auto manager = ServerConnectionManager::Instance();
  int replies = 0;
  std::thread::id main = std::this_thread::get_id();
  manager->on_extension_response.Add(
      [&](const std::string&, const ServerPayload&, const rt::Ref<wire::TypedObject>&, int64_t) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        ++replies;
      });

  auto bridge = engine::GameObject::Create("Session")->AddComponent<host::ScriptBehaviourBridge>();
  bridge->class_name = "ConnectionFixture.Session";
  rt::Ref<rt::Array> port = rt::Array::New(rt::Core().Object, 1);
  port->SetValue(0, rt::Box(int32_t{peer_.Port()}));
  bridge->Invoke("Begin", port);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto frames_until = [&](const std::function<bool()>& done) {
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      world_->Frame(0.02);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  frames_until([&] { return replies == 2; });
  EXPECT_EQ(replies, 2);
  auto seat = wire::TypedObject::NewInstance();
  seat->PutInt("seat", 2);
  peer_.SendSystem(client::protocol::ids::kChatMessage,
                   GameServerPeer::ChatMessage(0, 5, 11, "hi alice", seat));
  frames_until([&] { return Trace().find("public:") != std::string::npos; });
  EXPECT_EQ(Trace(),
            "connection:True;login:True,alice,True;join:True,5,lobby;"
            "extension:placeBet,250,-1;public:hi alice,bob,5,2;");

  namespace p = client::protocol;
  auto entered = wire::TypedObject::NewInstance();
  entered->PutInt(p::notice_keys::kRoomId, 5);
  entered->PutTypedArray(p::notice_keys::kUser, GameServerPeer::UserArray({12, "carol", 0, 3}));
  peer_.SendSystem(p::ids::kUserEnterRoom, entered);
  auto count = wire::TypedObject::NewInstance();
  count->PutInt(p::notice_keys::kRoomId, 5);
  count->PutShort(p::notice_keys::kUserCount, 3);
  count->PutShort(p::notice_keys::kSpectatorCount, 1);
  peer_.SendSystem(p::ids::kUserCountChange, count);
  auto player = wire::TypedObject::NewInstance();
  player->PutInt(p::switch_keys::kRoomId, 5);
  player->PutInt(p::switch_keys::kUserId, 12);
  player->PutShort(p::switch_keys::kPlayerId, 2);
  peer_.SendSystem(p::ids::kBecomePlayer, player);
  peer_.SendSystem(p::ids::kBecomeSpectator, player);
  auto refused = wire::TypedObject::NewInstance();
  refused->PutShort(p::error_keys::kCode, 30);
  peer_.SendSystem(p::ids::kBecomePlayer, refused);
  frames_until([&] { return Trace().find("player:False") != std::string::npos; });
  EXPECT_EQ(Trace().substr(Trace().find("entered:")),
            "entered:5,carol,False;count:5,3,1;player:True,5,carol;spectator:True,5,carol;"
            "player:False,-1,;");
  EXPECT_TRUE(peer_.LoginHashVerified());
  EXPECT_FALSE(log_.Contains("secret"));
}

// Frames in real time (the peer answers on its own thread) until `done`, at most 20 s.
void FramesUntil(engine::TestPlayer& world, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    world.Frame(0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(ScriptSessionTest, TheModuleSeesTheRoomModelAndHearsReconnectionAndDataErrors) {
  PeerScript script;
  script.rooms = {{5, "lobby", "default", false, 20, {{11, "bob", 0, 2}}}};
  script.reconnection_seconds = 5;
  peer_.SetScript(script);
  StartWatch(peer_.Port());
  FramesUntil(*world_, [&] { return Trace().find("room:") != std::string::npos; });
  EXPECT_EQ(Trace(), "connection:True,False;room:lobby,5,True,20,2,bob,False,2,True,alice,True;");

  // An unexpected loss inside the reconnection window: the client gets the session back.
  peer_.CloseConnection();
  FramesUntil(*world_, [&] { return Trace().find("reconnected") != std::string::npos; });
  EXPECT_EQ(Trace(),
            "connection:True,False;room:lobby,5,True,20,2,bob,False,2,True,alice,True;"
            "reconnecting;reconnected;");

  // A frame whose length no frame may have: the bytes cannot be handled.
  peer_.SendBytes({0x88, 0x7f, 0xff, 0xff, 0xff});
  FramesUntil(*world_, [&] { return Trace().find("data error") != std::string::npos; });
  EXPECT_NE(Trace().find(";reconnected;data error:True;"), std::string::npos) << Trace();
}

TEST_F(ScriptSessionTest, AConnectionThatCannotBeMadeCarriesTheTransportsText) {
  // A port nobody listens on: bound, then closed again.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  StartWatch(ntohs(address.sin_port));
  FramesUntil(*world_, [&] { return Trace().find("connection:") != std::string::npos; });
  EXPECT_EQ(Trace(), "connection:False,True;");
}

}  // namespace
}  // namespace conn
