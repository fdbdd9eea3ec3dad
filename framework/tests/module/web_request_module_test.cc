// WebRequestUtil driven from a C# module through the script host: the module's callback gets the
// fetched texture with its size on the main thread, and a failed fetch as none.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/game_object.h"
#include "engine/texture.h"
#include "engine/ui_widgets.h"
#include "framework/tests/web_peer.h"
#include "runtime/array.h"
#include "runtime/string.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/tests/script_world.h"

namespace fw {
namespace {

// Runs a module's texture fetches against a local web peer that serves one small picture. Call
// starts a fetch through the script bridge, and FramesUntil then steps the world until the outcome
// shows in the trace and on the scene objects, because results reach the module on the main
// thread.
class WebRequestModuleTest : public host::testing::ScriptWorld {
 protected:
  WebRequestModuleTest() : peer_(data_ / "www") {
    // The sides differ, so a swapped width and height would show in the "7x5" trace.
    auto picture = rt::MakeRef<engine::Texture2D>(7, 5);
    auto png = picture->EncodeToPNG();
    peer_.Serve("card.png", std::string(png.begin(), png.end()));
  }

  void Call(engine::Handle<host::ScriptBehaviourBridge>& bridge, const char* method,
            const std::string& url) {
    rt::Ref<rt::Array> args = rt::Array::New(rt::Core().Object, 1);
    args->SetValue(0, rt::String::FromUtf8(url));
    bridge->Invoke(method, args);
  }

  // Steps frames so that finished fetches can be delivered, and sleeps to give them real time. The
  // condition is tested once more at the end, so the return value tells success from running out
  // of the 20 s.
  bool FramesUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      world_->Frame(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  testing::WebPeer peer_;
};

TEST_F(WebRequestModuleTest, ModuleFetchesATextureAndShowsIt) {
  LoadedHost();
  auto bridge = engine::GameObject::Create("Probe")->AddComponent<host::ScriptBehaviourBridge>();
  bridge->class_name = "Fixture.WebProbe";
  Call(bridge, "Fetch", peer_.BaseUrl() + "/card.png");
  // Nothing was served under this name, so this fetch fails and the callback gets none.
  Call(bridge, "Fetch", peer_.BaseUrl() + "/missing.png");
  Call(bridge, "Show", peer_.BaseUrl() + "/card.png");
  auto shown = engine::GameObject::Find("Shown")->GetComponent<engine::RawImage>();
  ASSERT_TRUE(shown);
  // The fetches may finish in any order, so the trace is searched for its parts and not compared
  // whole. The image can still be without a texture here; the cast then gives null and the wait
  // goes on.
  ASSERT_TRUE(FramesUntil([&] {
    auto* t = dynamic_cast<engine::Texture2D*>(shown->Texture().get());
    const std::string trace = Trace();
    return trace.find("texture 7x5;") != std::string::npos &&
           trace.find("none;") != std::string::npos && t && t->Width() == 7;
  }));
  std::string trace = Trace();
  EXPECT_NE(trace.find("texture 7x5;"), std::string::npos);
  EXPECT_NE(trace.find("none;"), std::string::npos);
  auto picture = engine::GameObject::Find("Picture")->GetComponent<engine::RawImage>();
  EXPECT_TRUE(picture->Texture());
}

}  // namespace
}  // namespace fw
