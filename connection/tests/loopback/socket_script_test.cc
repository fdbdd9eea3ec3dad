// The socket.io and WebSocket components driven from a C# module compiled with mcs against the
// generated native surface: the module's callbacks run on the main thread inside the frames with
// the arguments the servers sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "connection/socket_io_connection.h"
#include "connection/websocket_connection.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_types.h"
#include "netwire/tests/node_peer.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/string.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/script_host.h"

namespace conn {
namespace {

namespace fs = std::filesystem;
using wire::testing::NodePeer;

// Each test runs in its own content folder, named after the process id and the test so that runs
// side by side do not share files. The folder holds the compiled module and its symbols under the
// names the script host looks for, and the tests watch the module only through its trace text.
class SocketScriptTest : public ::testing::Test {
 protected:
  SocketScriptTest()
      : data_(fs::temp_directory_path() /
              ("connection_sockets_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(data_);
    fs::create_directories(data_ / host::kContentFolderName);
    const fs::path folder = data_ / host::kContentFolderName;
    const std::string name = host::kModuleName;
    fs::copy_file(SOCKETS_FIXTURE, folder / (name + host::ScriptHost::kModuleSuffix));
    fs::copy_file(std::string(SOCKETS_FIXTURE) + ".mdb",
                  folder / (name + host::ScriptHost::kSymbolSuffix));
    // The script host is one per process, so an instance left by an earlier test is dropped before
    // the new player and the new load.
    host::ScriptHost::Instance()->ClearInstance();
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
    host::ScriptHost::Instance()->Init(host::kModuleName);
  }
  ~SocketScriptTest() override {
    // The player goes first, while the host its script bridges were made with and the module files
    // are still there.
    world_.reset();
    host::ScriptHost::Instance()->ClearInstance();
    fs::remove_all(data_);
  }

  // Reads the text from the running module at each call. The field is static, hence the null
  // instance, and a value that is not a string, null included, reads as empty text.
  std::string Trace() {
    interp::IScriptField* text =
        host::ScriptHost::Instance()->Runtime()->GetType("SocketFixture.Trace")->GetField("Text");
    auto* s = dynamic_cast<rt::String*>(text->GetValue(nullptr).Object());
    return s ? s->ToUtf8() : "";
  }
  // The probe name serves both as the object's name and as the script class the bridge binds to,
  // so the class name is set before the call. The port travels boxed as a 32-bit integer in a
  // one-element object array, the argument list of the script's method.
  void Begin(const char* probe, int port) {
    ASSERT_TRUE(host::ScriptHost::Instance()->IsLoaded());
    auto bridge = engine::GameObject::Create(probe)->AddComponent<host::ScriptBehaviourBridge>();
    bridge->class_name = probe;
    rt::Ref<rt::Array> arguments = rt::Array::New(rt::Core().Object, 1);
    arguments->SetValue(0, rt::Box(int32_t{port}));
    bridge->Invoke("Begin", arguments);
  }
  // Returns quietly when the ten seconds run out; the comparison of the trace that follows in each
  // test then shows how far the module got.
  void FramesUntil(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Trace().find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      world_->Frame(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  fs::path data_;
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
};

TEST_F(SocketScriptTest, ASocketIoEventReachesTheModule) {
  NodePeer peer("socket_io_peer.js");
  Begin("SocketFixture.SocketIoProbe", peer.Port());
  FramesUntil("disconnect:");
  // The trace is compared whole, so a missing, repeated or reordered callback fails the test just
  // as a wrong argument does.
  EXPECT_EQ(Trace(),
            "connect:True,True,True;welcome:hi,42,2.5,True,True,2,b,-1;echo:shout,2;echo:quiet,0;"
            "disconnect:True,io client disconnect;");
}

TEST_F(SocketScriptTest, AWebSocketConversationReachesTheModule) {
  NodePeer peer("ws_peer.js");
  Begin("SocketFixture.WebSocketProbe", peer.Port());
  FramesUntil("closed:");
  EXPECT_EQ(Trace(), "open:True,True;message:path /chat;message:{\"n\":3};closed:4002,done;");
}

}  // namespace
}  // namespace conn
