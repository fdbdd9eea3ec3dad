// The small scene components and web-view panels driven from a C# module through the script
// host: the module adds and wires them through their bound fields, the test drives the engine
// (frames, mouse, touches, pointer events, GUI clicks, page messages) and reads what the
// components did and what the module saw.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/immediate_gui.h"
#include "engine/input_devices.h"
#include "engine/localization.h"
#include "engine/ui_events.h"
#include "engine/ui_extensions.h"
#include "engine/ui_widgets.h"
#include "engine/value_effects.h"
#include "engine/web_view.h"
#include "framework/scene_components.h"
#include "framework/scene_helpers.h"
#include "framework/web_view_panels.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/tests/script_world.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Handle;

// Runs a C# module's scene code inside a live engine world. The constructor installs and loads the
// module, then puts a script bridge on a probe object. A test builds engine objects, hands them to
// a probe method through Call, drives frames and input, and then reads the result from the engine
// objects or from Trace(), the text that the module has logged so far. Trace text adds up over a
// test, so later checks either repeat the earlier part or search for a piece of it.
class SceneModuleTest : public host::testing::ScriptWorld {
 protected:
  SceneModuleTest() {
    // The module has to be in place before Init, which loads it by name. The load is checked with
    // EXPECT because gtest's ASSERT macros cannot be used in a constructor.
    InstallModule(SCENE_FIXTURE);
    host::ScriptHost::Instance()->Init(host::kModuleName);
    EXPECT_TRUE(host::ScriptHost::Instance()->IsLoaded());
    probe_ = GameObject::Create("Probe")->AddComponent<host::ScriptBehaviourBridge>();
    // Names the module class behind the bridge, and is set before the first Invoke.
    probe_->class_name = "Fixture.SceneProbe";
  }

  // Packs the arguments, in order, into one managed object array for the method. A call without
  // arguments passes an empty array, not null.
  template <typename... A>
  void Call(const char* method, const A&... args) {
    std::vector<rt::Ref<rt::Object>> values = {Object(args)...};
    rt::Ref<rt::Array> array =
        rt::Array::New(rt::Core().Object, static_cast<int64_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) array->SetValue(static_cast<int64_t>(i), values[i]);
    probe_->Invoke(method, array);
  }
  // This overload and the next let Call take engine handles and managed references alike. Plain
  // values are passed already boxed, as in rt::Box(false).
  template <typename T>
  static rt::Ref<rt::Object> Object(const Handle<T>& h) {
    return h.Ref();
  }
  static rt::Ref<rt::Object> Object(const rt::Ref<rt::Object>& o) { return o; }
  void Frames(int n, double seconds = 0.1) { world_->Frames(n, seconds); }

  Handle<host::ScriptBehaviourBridge> probe_;
};

TEST_F(SceneModuleTest, TheModulesCountdownAndGraphicsComponents) {
  auto label = GameObject::Create("Label")->AddComponent<engine::Text>();
  auto target = GameObject::Create("Go");
  target->SetActive(false);
  Call("Countdown", label, target);
  // Two one-second frames bring the label to 2 and two more bring it to 0, at which point the
  // object switched off above becomes active.
  Frames(2, 1.0);
  EXPECT_EQ(label->GetText(), std::string(CountdownText::kPrefix) + "2" + CountdownText::kSuffix);
  Frames(2, 1.0);
  EXPECT_EQ(label->GetText(), std::string(CountdownText::kPrefix) + "0" + CountdownText::kSuffix);
  EXPECT_TRUE(target->ActiveSelf());

  auto image = GameObject::Create("Bar")->AddComponent<engine::Image>();
  image->SetImageType(engine::Image::Type::kFilled);
  auto graphic = GameObject::Create("Swatch")->AddComponent<engine::GradientGraphic>();
  auto value = GameObject::Create("Value")->AddComponent<engine::Text>();
  Call("Graphics", image, graphic, value);
  Frames(1);
  EXPECT_EQ(image->GetColor(), (engine::Color{0, 0, 1, 1}));  // fill clamped to 1: the last colour
  EXPECT_EQ(Trace(), "fill 1;setting 3 3.75;second 0,100,100;");
}

TEST_F(SceneModuleTest, TheModulesRoutineRunsOnTheFactoryHost) {
  Call("Routine");
  // The first part of the routine runs inside the call itself, so its line is there before any
  // frame; the second part needs one frame.
  EXPECT_EQ(Trace(), "routine 1;factory True;");
  Frames(1);
  EXPECT_EQ(Trace(), "routine 1;factory True;routine 2;");
}

TEST_F(SceneModuleTest, TheModulesCameraOrbitAndDragHelpersFollowTheInput) {
  Call("Orbit");
  Frames(1);
  engine::InputDevices::SetMousePosition({50, 50, 0});
  engine::InputDevices::PressMouseButton(0);
  // This frame sees the button down with the mouse still at (50, 50) and adds no turn, so the
  // angles read below come wholly from the next move.
  Frames(1, 0.5);
  // The move is (5, -3). Yaw follows x and pitch follows y with its sign turned, which gives 5 and
  // 3 at a factor of 2 x 0.5 = 1.
  engine::InputDevices::SetMousePosition({55, 47, 0});
  Frames(1, 0.5);
  Call("OrbitRead");  // speed 2 x 0.5 s: pitch += 3, yaw += 5
  EXPECT_EQ(Trace(), "orbit 3 5 True;");

  engine::InputDevices::SetAxis(TouchDragMover::kHorizontalAxis, 0.25f);
  auto piece = GameObject::Create("Piece");
  auto handle = GameObject::Create("Handle");
  Call("Drag", piece->GetTransform(), handle);
  // Only the horizontal axis was set, so the vertical one reads 0.
  EXPECT_NE(Trace().find("axes 0.25 0;"), std::string::npos);
  Frames(1);
  engine::InputDevices::SetTouches({{engine::TouchPhase::kMoved, {1, 2}}});
  Frames(1);  // (1, 2) x speed 10 x 0.1 s
  engine::InputDevices::SetTouches({});
  EXPECT_NEAR(piece->GetTransform()->Position().x, 1, 1e-4);
  EXPECT_NEAR(piece->GetTransform()->Position().y, 2, 1e-4);

  engine::PointerDevice pointer;
  engine::InputDevices::SetMousePosition({0, 0, 0});
  // The pointer device and the mouse position are separate state, so the test moves both to the
  // same point before each drag event.
  pointer.BeginDrag(handle, {0, 0});
  // Dragging the handle selects the piece, not the handle itself, and the end of the drag clears
  // the selection.
  EXPECT_EQ(engine::EventSystem::CurrentSelectedGameObject().get(), piece.get());
  engine::InputDevices::SetMousePosition({3, 4, 0});
  pointer.DragTo({3, 4});
  pointer.EndDrag();
  // The piece stood at (1, 2) after the touch move, and the drag adds (3, 4), which gives (4, 6).
  EXPECT_EQ(piece->GetTransform()->LocalPosition(), (engine::Vector3{4, 6, 0}));
  EXPECT_FALSE(engine::EventSystem::CurrentSelectedGameObject());
}

TEST_F(SceneModuleTest, TheModulesButtonEffectsLinkAndTerm) {
  auto button = GameObject::Create("Deal");
  Call("Button", button);
  Frames(1);
  engine::PointerDevice pointer;
  pointer.Down(button);
  pointer.Up();
  EXPECT_EQ(Trace(), "button True;");
  // The click is not reported at the release above; its line appears within these two frames.
  Frames(2);
  EXPECT_EQ(Trace(), "button True;clicked True;");

  auto card = GameObject::Create("Card");
  Call("Effects", card);
  Frames(1, 0.02);
  EXPECT_EQ(engine::ValueEffects::Running().size(), 2u);  // the shake and the punch
  // With the frame above this makes 26 x 0.02 = 0.52 s, by which time both effects have ended and
  // must have put the card back at its resting position and scale.
  Frames(25, 0.02);
  EXPECT_TRUE(engine::ValueEffects::Running().empty());
  EXPECT_EQ(card->GetTransform()->LocalPosition(), (engine::Vector3{0, 0, 0}));
  EXPECT_EQ(card->GetTransform()->LocalScale(), (engine::Vector3{1, 1, 1}));
  // The link is clicked by its label, which is the address itself, and the click is followed by a
  // frame before the opened address is read.
  engine::Gui::Click(UrlLinkGui::kUrl);
  Frames(1);
  EXPECT_EQ(engine::Application::OpenedUrls(), (std::vector<std::string>{UrlLinkGui::kUrl}));

  // The terms and the language are set up before the module gets the title, so the lookup can
  // succeed on the first frame.
  auto source = GameObject::Create("Languages")->AddComponent<engine::LanguageSource>();
  source->SetTerm("Lobby/Title", "en", "Tables");
  source->SetTerm("Lobby/Exit", "en", "Leave");
  engine::LocalizationManager::AddSource(source);
  engine::LocalizationManager::SetCurrentLanguage("en");
  auto title = GameObject::Create("Title");
  auto text = title->AddComponent<engine::Text>();
  Call("Term", title);
  Frames(1);
  EXPECT_EQ(text->GetText(), "Tables");
  // The new term shows as soon as the call returns, with no frame between.
  Call("TermRead");
  EXPECT_EQ(text->GetText(), "Leave");
  EXPECT_NE(Trace().find("term Lobby/Title Tables;"), std::string::npos) << Trace();
}

TEST_F(SceneModuleTest, TheModulesWebViewPanelsAnswerThePage) {
  // The page file is written before the module is asked to show it.
  const fs::path pages = fs::path(engine::Application::StreamingAssetsPath()) / "web";
  fs::create_directories(pages);
  std::ofstream(pages / "host.html") << "<p>host</p>";
  auto status = GameObject::Create("Status")->AddComponent<engine::Text>();
  Call("Web", status);
  EXPECT_EQ(Trace(), "local about:blank;");
  Frames(1);
  auto host = engine::GameObject::Find("Host")->GetComponent<WebViewHost>();
  ASSERT_TRUE(host && host->View());
  auto view = host->View();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The load takes real time, while Frames moves the engine clock, so the loop sleeps a little
  // after each frame. The 20 s limit keeps a stuck load from hanging the test.
  while (view->CurrentUrl().empty() && std::chrono::steady_clock::now() < deadline) {
    Frames(1, 0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Call("WebRead");
  EXPECT_EQ(Trace(), "local about:blank;host True;");
  // The page's message is answered at once: a=20 and b=22 are read from the query and their sum is
  // written to the label without a frame.
  view->PostMessageFromPage("app://add?a=20&b=22");
  EXPECT_EQ(status->GetText(), "20 + 22 = 42");

  std::ofstream(pages / "scripts.html") << "<p>scripts</p>";
  auto shown = GameObject::Create("Shown")->AddComponent<engine::Text>();
  auto input = GameObject::Create("Input")->AddComponent<engine::InputField>();
  Call("Scripts", shown, input);
  Frames(1);
  auto panel = engine::GameObject::Find("Scripts")->GetComponent<WebPagePanel>();
  ASSERT_TRUE(panel && panel->View());
  // Supplies the script result. The added "ran " proves that the label shows what the engine
  // returned and not just the script text.
  panel->View()->script_engine = [](const std::string& script) { return "ran " + script; };
  // With false no script reaches the view. The run with true below must then leave exactly one
  // evaluated script, so a script held back here and run later would show up as a second entry.
  Call("ScriptsRun", rt::Box(false));
  EXPECT_TRUE(panel->View()->EvaluatedScripts().empty());
  Call("ScriptsRun", rt::Box(true));
  Frames(1);
  EXPECT_EQ(panel->View()->EvaluatedScripts(), std::vector<std::string>{"6 * 7"});
  EXPECT_EQ(shown->GetText(), "ran 6 * 7");
  EXPECT_NE(Trace().find(std::string("scripts ") + WebPagePanel::kDisabledText + ";"),
            std::string::npos)
      << Trace();
}

}  // namespace
}  // namespace fw
