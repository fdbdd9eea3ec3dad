// The small scene components: the countdown over ten ticks, the collapsing panel's two clicks,
// the fill image's colour along its list, the continuous hue ramp on the 0-1 scale, the integer
// setter, scene loading by name and the persistent coroutine host.
#include "framework/scene_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/test_player.h"

namespace fw {
namespace {

using engine::Color;

// Builds small scene objects, steps the frames by hand and checks what a player would see: texts,
// sizes, colours and active flags. Several components are added while their object is inactive,
// wired up and only then activated, because their start-up code would otherwise run with empty
// fields. Colours are computed by interpolation, so they go through this comparison, which allows
// each channel a small rounding error. The hue ramp is a plain function and is tested without a
// player.
void ExpectColor(const Color& got, const Color& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.r, expected.r, tolerance);
  EXPECT_NEAR(got.g, expected.g, tolerance);
  EXPECT_NEAR(got.b, expected.b, tolerance);
  EXPECT_NEAR(got.a, expected.a, tolerance);
}

class SceneHelpersTest : public ::testing::Test {
 protected:
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
};

TEST_F(SceneHelpersTest, CountdownActivatesAfterTenTicks) {
  auto target = engine::GameObject::Create("Go");
  target->SetActive(false);
  auto go = engine::GameObject::Create("Countdown");
  auto text = go->AddComponent<engine::Text>();
  go->SetActive(false);
  auto countdown = go->AddComponent<CountdownText>();
  countdown->text = text;
  countdown->activate_at_zero = target;
  go->SetActive(true);
  // Frames of 0.25 s add up without rounding, so the ticks fall at predictable frames. After 1.25
  // s the count has gone from 10 to 9.
  world_.Frames(5, 0.25);  // 1.25 s: one tick
  EXPECT_EQ(text->GetText(), "Starting in 9 s");
  // Nine ticks have passed at 9.25 s, so the count is 1 and the target must still be off. The next
  // four frames bring the tenth tick.
  world_.Frames(32, 0.25);  // 9.25 s
  EXPECT_FALSE(target->ActiveSelf());
  EXPECT_EQ(countdown->count, 1);
  world_.Frames(4, 0.25);
  EXPECT_EQ(text->GetText(), "Starting in 0 s");
  EXPECT_TRUE(target->ActiveSelf());
  EXPECT_FALSE(countdown->Running());
  // Two more seconds show that the countdown has really stopped: the count stays at 0 and does not
  // go negative.
  world_.Frames(8, 0.25);
  EXPECT_EQ(countdown->count, 0);
}

TEST_F(SceneHelpersTest, CollapseTogglesTwoClicksRestoreTheHeight) {
  auto panel = engine::GameObject::Create("Panel")->AddComponent<engine::RectTransform>();
  panel->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::kVertical, 400);
  auto go = engine::GameObject::Create("Header");
  // The header's own height of 50 is what the panel shrinks to on the first click.
  go->AddComponent<engine::RectTransform>()->SetSizeWithCurrentAnchors(
      engine::RectTransform::Axis::kVertical, 50);
  auto button = go->AddComponent<engine::Button>();
  go->SetActive(false);
  auto toggle = go->AddComponent<CollapseToggle>();
  toggle->button = button;
  toggle->target = panel;
  go->SetActive(true);
  world_.Frame();
  // The full height is remembered at start-up, before any click, since it could not be read back
  // from a collapsed panel.
  EXPECT_EQ(toggle->StartHeight(), 400);
  button->Click();
  world_.Frames(5, 0.1);
  EXPECT_FLOAT_EQ(panel->RectSize().y, 50);
  // The flag is true after the click that shrinks the panel, so it does not mean that the panel
  // stands at its full height.
  EXPECT_TRUE(toggle->expanded);
  button->Click();
  world_.Frames(5, 0.1);
  EXPECT_FLOAT_EQ(panel->RectSize().y, 400);
  // Only the vertical size is changed; the width keeps the value it had from the start.
  EXPECT_FLOAT_EQ(panel->RectSize().x, 100);
  EXPECT_TRUE(log_.Contains(CollapseToggle::kClickMessage));
}

TEST_F(SceneHelpersTest, FillImageColourRunsAlongItsList) {
  auto go = engine::GameObject::Create("Bar");
  auto image = go->AddComponent<engine::Image>();
  // The image's alpha of 0.5 differs from the list's alpha of 1. Each expected colour below keeps
  // 0.5, so only red, green and blue come from the list.
  image->SetColor({0, 0, 0, 0.5f});
  auto fill = go->AddComponent<FillGradientImage>();
  EXPECT_EQ(fill->image.get(), image.get());  // taken on awake
  fill->colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  world_.Frame();
  // The warning does not stop the component: the colours below are still applied to this same
  // image.
  EXPECT_TRUE(log_.Contains(FillGradientImage::kNotFilledWarning));
  // Three colours make two stretches. A fill of 0.25 gives position 0.25 x 2 = 0.5, halfway from
  // red to green, hence (0.5, 0.5, 0). Fills of 7 and -2 are held to 1 and 0.
  struct Case {
    float fill;
    Color expected;
  } cases[] = {{0.5f, {0, 1, 0, 0.5f}},        {1.0f, {0, 0, 1, 0.5f}}, {0.0f, {1, 0, 0, 0.5f}},
               {0.25f, {0.5f, 0.5f, 0, 0.5f}}, {7.0f, {0, 0, 1, 0.5f}}, {-2.0f, {1, 0, 0, 0.5f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fill);
    fill->SetFill(c.fill);
    world_.Frame();
    EXPECT_EQ(fill->Fill(), std::clamp(c.fill, 0.0f, 1.0f));
    ExpectColor(image->GetColor(), c.expected);
  }
  // With a single colour there is no stretch to interpolate over, so a fill of 0.7 has to give
  // that colour and not reach for a second entry.
  fill->colors = {{0.2f, 0.3f, 0.4f, 1}};
  fill->SetFill(0.7f);
  world_.Frame();
  ExpectColor(image->GetColor(), {0.2f, 0.3f, 0.4f, 0.5f});
}

TEST(HueRampTest, RunsOnTheZeroToOneScaleAndIsContinuous) {
  // The circle has six stretches, with one channel moving in each. For 0.332 the position is 0.332
  // x 6 = 1.992, so in the second stretch red has fallen to 1 - 0.992 = 0.008. The value 1 arrives
  // back at the red of 0.
  struct Case {
    float a;
    Color expected;
  } cases[] = {{0, {1, 0, 0, 1}},    {1.0f / 6, {1, 0, 1, 1}},   {2.0f / 6, {0, 0, 1, 1}},
               {0.5f, {0, 1, 1, 1}}, {4.0f / 6, {0, 1, 0, 1}},   {5.0f / 6, {1, 1, 0, 1}},
               {1, {1, 0, 0, 1}},    {0.332f, {0.008f, 0, 1, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    ExpectColor(HueRamp(c.a, 1), c.expected, 1e-3f);
  }
  // No jumps: neighbouring values give neighbouring colours, every channel within 0-1.
  Color last = HueRamp(0, 1);
  // One step moves the position by 6 / 6000 = 0.001, and so a channel by about as much. The limit
  // of 0.0021 leaves room for rounding but would catch a jump where two stretches meet.
  for (int i = 1; i <= 6000; ++i) {
    Color c = HueRamp(i / 6000.0f, 1);
    EXPECT_LE(std::fabs(c.r - last.r) + std::fabs(c.g - last.g) + std::fabs(c.b - last.b), 0.0021f)
        << i;
    EXPECT_TRUE(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1);
    last = c;
  }
  EXPECT_EQ(HueRamp(0.5f, 0.25f).a, 0.25f);
}

TEST_F(SceneHelpersTest, HueAndIntSettersDriveTheGraphic) {
  auto go = engine::GameObject::Create("Gradient");
  auto graphic = go->AddComponent<engine::GradientGraphic>();
  // The two colours get different alphas, 0.6 and 0.3, so that the checks show each setter keeping
  // the alpha of its own colour while replacing the hue.
  graphic->SetColor({0.1f, 0.1f, 0.1f, 0.6f});
  graphic->SetSecondColor({0.2f, 0.2f, 0.2f, 0.3f});
  go->SetActive(false);
  auto hue = go->AddComponent<HueColorSetter>();
  hue->graphic = graphic;
  auto setter = go->AddComponent<IntSettingSetter>();
  setter->graphic = graphic;
  setter->label = engine::GameObject::Create("Label")->AddComponent<engine::Text>();
  go->SetActive(true);
  world_.Frame();
  hue->SetFirstColor(0.5f);
  ExpectColor(graphic->GetColor(), {0, 1, 1, 0.6f});
  hue->SetSecondColor(0);
  ExpectColor(graphic->SecondColor(), {1, 0, 0, 0.3f});
  // The counter is read just before the call, because the colour changes above may have caused
  // redraws too.
  int redraws = graphic->Redraws();
  // The fraction is cut off for the graphic, giving 7, while the label shows the value as it was
  // passed in. ShowValue then writes the graphic's setting, so the label changes from 7.9 to 7.
  setter->SetValue(7.9f);
  EXPECT_EQ(graphic->Setting(), 7);
  EXPECT_EQ(graphic->Redraws(), redraws + 1);
  EXPECT_EQ(setter->label->GetText(), "7.9");
  setter->ShowValue();
  EXPECT_EQ(setter->label->GetText(), "7");
}

TEST_F(SceneHelpersTest, ScenesLoadByNameAndTheFactoryHostIsOne) {
  engine::SceneManager::RegisterBuilder(
      "Lobby", [](engine::Scene&) { engine::GameObject::Create("LobbyRoot"); });
  SceneLoadHelper::LoadScene("Lobby");
  // The loaded scene is checked after a frame has run, not straight after the call.
  world_.Frame();
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "Lobby");

  auto stray = engine::GameObject::Create("Stray")->AddComponent<ComponentFactory>();
  // Asking for the instance does not adopt the component that is already there. It removes that
  // one's whole object, logs its name and answers with a host under the fixed name.
  auto first = ComponentFactory::Instance();
  EXPECT_FALSE(stray);  // the stray one's object is gone
  EXPECT_TRUE(log_.Contains(std::string(ComponentFactory::kRemovedPrefix) + "Stray"));
  EXPECT_EQ(ComponentFactory::Instance(), first);
  EXPECT_EQ(first->GetGameObject()->Name(), ComponentFactory::kObjectName);
  int steps = 0;
  // The counter is passed as a parameter and not captured: a coroutine keeps copies of its
  // parameters, but captures stay in the lambda object, which may be gone when the routine
  // resumes.
  auto routine = [](int* counter) -> engine::Routine {
    ++*counter;
    co_yield nullptr;
    ++*counter;
  };
  auto handle = ComponentFactory::StartRoutine(routine(&steps).ToEnumerator());
  // The load falls between the routine's two steps. A host that went away with the old scene would
  // leave the routine unfinished and steps below 2.
  SceneLoadHelper::LoadScene("Lobby");  // the host survives scene loads
  world_.Frames(2);
  EXPECT_TRUE(handle->IsFinished());
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(first);
}

}  // namespace
}  // namespace fw
