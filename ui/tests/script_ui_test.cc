// The UI components driven from a C# module through the script host: panel messages reach the
// module's message entry method as three-value calls, its handlers answer forwarded UI events
// through the components' bound surface (generic lookups, typed panels, links, nested
// broadcasts), and a grid adapter without a panel calls the module directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/ui_events.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_types.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_host.h"
#include "ui/event_forwarders.h"
#include "ui/list_adapters.h"
#include "ui/tests/ui_world.h"

namespace ui::testing {
namespace {

namespace fs = std::filesystem;

class ScriptUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AddNativeSurface();
    host::RegisterNativeSurface();
  }

  // The process id and the test name make the folder unique, so tests running side by side do not
  // overwrite each other's module.
  ScriptUiTest()
      : data_(fs::temp_directory_path() /
              ("script_ui_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // A run that ended early can leave a folder of the same name, and copy_file fails if its
    // target already exists.
    fs::remove_all(data_);
    fs::create_directories(data_ / host::kContentFolderName);
    const std::string name = host::kModuleName;
    fs::copy_file(UI_FIXTURE, data_ / host::kContentFolderName / (name + ".dll"));
    // The symbols are stored under the .pdb name beside the module, though the fixture ships them
    // as .mdb.
    fs::copy_file(std::string(UI_FIXTURE) + ".mdb",
                  data_ / host::kContentFolderName / (name + ".pdb"));
    // The host is a singleton, so the state of a previous test is dropped before the new player
    // and module come up.
    host::ScriptHost::Instance()->ClearInstance();
    // Held by pointer so that it can be created here, after the data folder it is given has been
    // filled.
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
    host::ScriptHost::Instance()->Init(host::kModuleName);
    EXPECT_TRUE(host::ScriptHost::Instance()->IsLoaded());

    screen_ = engine::GameObject::Create("Screen");
    screen_->AddComponent<engine::Canvas>();
    panel_ = screen_->AddComponent<BasicPanelA>();
    bridge_ = screen_->AddComponent<host::ScriptBehaviourBridge>();
    // Names the module class this bridge stands for, so the module has to be loaded before the
    // screen is used.
    bridge_->class_name = "UiFixture.Screen";
    // Links the panel to the module: it receives the panel's broadcasts like any other receiver
    // and passes them to the bridge.
    screen_->AddComponent<ScriptEventForwarder>()->bridge = bridge_;
  }
  // The world goes first, while the host its bridges use still exists, then the host, and last the
  // files the module was loaded from.
  ~ScriptUiTest() override {
    world_.reset();
    host::ScriptHost::Instance()->ClearInstance();
    fs::remove_all(data_);
  }

  // Reads a static string field of the module, hence the null instance. The text grows over the
  // whole test, so expected values contain everything traced so far.
  std::string Trace() {
    auto* runtime = host::ScriptHost::Instance()->Runtime();
    interp::ScriptSlot value =
        runtime->GetType("UiFixture.Trace")->GetField("Text")->GetValue(nullptr);
    auto* s = dynamic_cast<rt::String*>(value.Object());
    return s ? s->ToUtf8() : "";
  }

  fs::path data_;
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
  engine::Handle<engine::GameObject> screen_;
  engine::Handle<BasicPanelA> panel_;
  engine::Handle<host::ScriptBehaviourBridge> bridge_;
};

TEST_F(ScriptUiTest, APanelMessageReachesTheModuleAsThreeValues) {
  panel_->Broadcast("Hello", panel_.Ref(), ObjectArray({rt::String::FromUtf8("there")}));
  panel_->Broadcast("Empty", nullptr);
  // An entry is the message name, the number of arguments and the first argument, with "-" when
  // there is none; the sender is not part of it.
  EXPECT_EQ(Trace(), "Hello/1/there;Empty/0/-;");
}

TEST_F(ScriptUiTest, APointerPressReachesTheModuleAndItsClickHandlerAnswers) {
  auto seat = Child(screen_, "Seat");
  auto forwarder = seat->AddComponent<ScriptUiForwarder1>();
  forwarder->prefix = "Seat";
  // The id travels as the argument of each pointer message, which gives "/1/4" in the trace and
  // "seat 4" in the title.
  forwarder->id = 4;
  auto title = Child(Child(seat, "Header"), "Title")->AddComponent<engine::Text>();
  engine::PointerDevice pointer;
  pointer.Down(seat);
  // Two frames with the pointer down give two Hold messages, and the module reports 0.0 and then
  // 0.1 as the time held.
  world_->Frames(2);
  pointer.Up();
  EXPECT_EQ(Trace(),
            "Seat.Enter/1/4;Seat.Down/1/4;Seat.Hold/1/4;held 0.0;Seat.Hold/1/4;held 0.1;"
            "Seat.Up/1/4;Seat.Click/1/4;walked 3;canvas True same True;");
  // The title was changed by the module's click handler and not by the forwarder, so this checks
  // the way back from script to component.
  EXPECT_EQ(title->GetText(), "seat 4");
}

TEST_F(ScriptUiTest, TheModuleAnswersAToggleWithANestedBroadcast) {
  auto toggle = Child(screen_, "Sound")->AddComponent<engine::Toggle>();
  toggle->GetGameObject()->AddComponent<ToggleForwarder>()->prefix = "Sound";
  // Lets start-up run before the first switch.
  world_->Frame();
  toggle->SetIsOn(true);
  toggle->SetIsOn(false);
  // Switching on makes the handler broadcast "Screen.Muted", which returns to the module before
  // the second switch; switching off brings no such answer.
  EXPECT_EQ(Trace(), "Sound.Change/0/-;sound True;Screen.Muted/0/-;Sound.Change/0/-;sound False;");
}

TEST_F(ScriptUiTest, AGridWithoutThePanelRouteCallsTheModuleDirectly) {
  auto go = Child(screen_, "Cards");
  go->AddComponent<PointerForwarder>()->prefix = "Cards";
  auto grid = go->AddComponent<GridListAdapter>();
  // With the bridge set, the adapter calls the module itself, and no panel broadcast is needed.
  grid->bridge = bridge_;
  grid->list_id = "Cards";
  // Three cells per group and three items make a single group, so three cells are created and then
  // three are updated.
  grid->params->cells_per_group = 3;
  grid->params->viewport_size = 100;
  grid->params->content = go->GetTransform();
  grid->ResetItems(3);
  world_->Frames(2);
  // The list id is part of the message name: "Cards" gives "ListCards.Created" with the holder as
  // its one argument and "ListCards.Update" with two arguments.
  EXPECT_EQ(Trace(),
            "ListCards.Created/1/GridCellHolder;True True;"
            "ListCards.Created/1/GridCellHolder;True True;"
            "ListCards.Created/1/GridCellHolder;True True;"
            "ListCards.Update/2/GridCellHolder;True True;"
            "ListCards.Update/2/GridCellHolder;True True;"
            "ListCards.Update/2/GridCellHolder;True True;");
}

TEST_F(ScriptUiTest, TheModuleMakesTypedFormsAndHearsAToggleGroupReport) {
  world_->Frame();
  rt::Ref<rt::Array> args = ObjectArray({screen_->GetTransform().Ref()});
  // Calls the module method by name through the bridge, bypassing the panel; the array holds its
  // single parameter, the screen's transform.
  bridge_->Invoke("MakeForms", args);
  EXPECT_EQ(Trace(),
            "forms True True True True;Tabs.FirstOn/1/UnityEngine.UI.Toggle;first on Tab1;"
            "Tabs.AllOn/1/UnityEngine.UI.Toggle;");
  engine::PointerDevice pointer;
  // The seat was made by the module in MakeForms, so the test can reach it only by its name.
  pointer.Down(engine::GameObject::Find("TypedSeat"));
  // Searches for a part of the trace, since the earlier text stays in it and a press produces
  // other messages too.
  EXPECT_NE(Trace().find("Typed.Down/1/6;typed panel True argument 6;"), std::string::npos)
      << Trace();
}

}  // namespace
}  // namespace ui::testing
