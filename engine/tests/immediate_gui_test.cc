// The immediate-mode GUI pass: drawers draw in order while enabled, open groups are closed by the
// kit, calls outside the pass are refused, a drawer's fault is logged and the pass goes on, and a
// destroyed drawer leaves the pass.
#include "engine/immediate_gui.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"

namespace engine {
namespace {

class Drawer : public MonoBehaviour, public GuiDrawer {
 public:
  std::function<void()> draw;
  void OnEnable() override { Gui::AddDrawer(this); }
  void OnDisable() override { Gui::RemoveDrawer(this); }
  void OnGUI() override { draw(); }
};

TEST(ImmediateGuiTest, APassRecordsEveryDrawerAndClosesOpenGroups) {
  MemoryLogSink log;
  TestPlayer world;
  auto first = GameObject::Create("First")->AddComponent<Drawer>();
  first->draw = [] {
    Gui::BeginVertical();
    Gui::Label("a");
    Gui::BeginHorizontal();  // left open
  };
  auto faulty = GameObject::Create("Faulty")->AddComponent<Drawer>();
  faulty->draw = [] { Gui::EndLayoutGroup(), Gui::EndLayoutGroup(), Gui::EndLayoutGroup(); };
  auto last = GameObject::Create("Last")->AddComponent<Drawer>();
  bool clicked = false;
  last->draw = [&] { clicked = Gui::Button("b") || clicked; };
  world.Frame();
  using K = Gui::Kind;
  EXPECT_EQ(Gui::LastPass(), (std::vector<Gui::Control>{{K::kBeginVertical, "", 0},
                                                        {K::kLabel, "a", 1},
                                                        {K::kBeginHorizontal, "", 1},
                                                        {K::kEnd, "", 1},
                                                        {K::kEnd, "", 0},
                                                        {K::kButton, "b", 0}}));
  EXPECT_TRUE(log.Contains("no layout group is open"));
  EXPECT_FALSE(clicked);
  EXPECT_THROW(Gui::Label("outside"), std::logic_error);

  Gui::Click("b");
  Gui::Click("nowhere");  // answered by no button, dropped after the pass
  faulty->SetEnabled(false);
  Object::Destroy(Handle<Object>(first.get()));
  world.Frame();
  EXPECT_TRUE(clicked);
  world.Frame();
  EXPECT_EQ(Gui::LastPass(), (std::vector<Gui::Control>{{K::kButton, "b", 0}}));
}

}  // namespace
}  // namespace engine
