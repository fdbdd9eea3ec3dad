// The input-driven scene components: the camera orbit under a held mouse button, the touch drag,
// the drag-and-select helper, the animated button's delayed click, the link label's GUI pass, the
// localised-term setter, and the two value effects over the engine clock.
#include "framework/scene_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/input_devices.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/test_player.h"
#include "engine/value_effects.h"
#include "runtime/exception.h"

namespace fw {
namespace {

using engine::GameObject;
using engine::InputDevices;
using engine::Vector3;

// Drives the components with simulated input and hand-stepped frames, then reads the state they
// leave behind. The usual order is to create the objects, run one frame so that start-up code
// finds its partners, set the input, and run another frame before checking. Input set through
// InputDevices stays in force until it is changed, so a test has to release or move things itself.
// The effect tests use the same frames as their clock and look at the shared list of running
// effects.
class SceneComponentsTest : public ::testing::Test {
 protected:
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
};

TEST_F(SceneComponentsTest, TheCameraOrbitsWhileButtonZeroIsHeldAndMoved) {
  auto camera = GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
  auto orbit = GameObject::Create("Orbit")->AddComponent<CameraMouseOrbit>();
  world_.Frame();
  // The test never assigns this field; the component finds the camera itself during its first
  // frame, so the camera has to exist by then.
  ASSERT_EQ(orbit->camera.get(), camera->GetTransform().get());

  InputDevices::SetMousePosition({100.7f, 50.2f, 0});
  world_.Frame(0.5);  // moving without a press does nothing
  EXPECT_FALSE(orbit->last_mouse);
  // The first frame of a press only records where the mouse is. Turning needs a second position to
  // compare with, so both angles are still 0 when the table starts.
  InputDevices::PressMouseButton(0);
  world_.Frame(0.5);
  ASSERT_TRUE(orbit->last_mouse);
  EXPECT_EQ(*orbit->last_mouse, (engine::Vector2{100, 50}));  // cut to whole pixels

  struct Step {
    Vector3 mouse;
    float pitch, yaw;  // after the frame (speed 4, frames of 0.5 s: a step of 2 per pixel)
  };
  // Each row continues from the one before, so their order matters. The last goes from (103, 46)
  // to (101, 47): yaw is 6 - 2 x 2 = 2 and pitch is 8 - 2 x 1 = 6. The first row differs from the
  // recorded point only in its fractions, which are cut off before the comparison.
  const std::vector<Step> steps = {
      {{100.9f, 50.9f, 0}, 0, 0},  // the same whole pixel: no change
      {{103, 50, 0}, 0, 6},        // 3 px right: yaw += 2 x 3
      {{103, 46, 0}, 8, 6},        // 4 px down: pitch += 2 x 4
      {{101, 47, 0}, 6, 2},
  };
  for (const Step& s : steps) {
    InputDevices::SetMousePosition(s.mouse);
    world_.Frame(0.5);
    EXPECT_FLOAT_EQ(orbit->pitch, s.pitch) << s.mouse.x << "," << s.mouse.y;
    EXPECT_FLOAT_EQ(orbit->yaw, s.yaw) << s.mouse.x << "," << s.mouse.y;
  }
  // The fields alone would not show that the camera really turned. The angles come back out of a
  // rotation, hence the wider tolerance.
  const Vector3 euler = camera->GetTransform()->Rotation().EulerAngles();
  EXPECT_NEAR(euler.x, 6, 1e-3);
  EXPECT_NEAR(euler.y, 2, 1e-3);

  InputDevices::ReleaseMouseButton(0);
  world_.Frame(0.5);
  // Forgetting the last position on release keeps the next press from turning the camera by the
  // distance moved in between.
  EXPECT_FALSE(orbit->last_mouse);
  InputDevices::SetMousePosition({0, 0, 0});
  world_.Frame(0.5);
  EXPECT_FLOAT_EQ(orbit->yaw, 2);
}

TEST_F(SceneComponentsTest, TouchDragsMoveOnlyOnAMovedFirstTouch) {
  auto piece = GameObject::Create("Piece");
  auto mover = piece->AddComponent<TouchDragMover>();
  world_.Frame(0.1);
  // In the last frame the moved touch comes second, after a stationary one. Were it counted, x
  // would gain another 9 x 30 x 0.1 = 27.
  const std::vector<std::vector<engine::Touch>> frames = {
      {},
      {{engine::TouchPhase::kBegan, {5, 5}}},
      {{engine::TouchPhase::kMoved, {2, -1}}},  // moves
      {{engine::TouchPhase::kStationary, {9, 9}}, {engine::TouchPhase::kMoved, {9, 9}}},
  };
  for (const auto& touches : frames) {
    InputDevices::SetTouches(touches);
    world_.Frame(0.1);
  }
  // (2, -1) x speed 30 x 0.1 s.
  EXPECT_NEAR(piece->GetTransform()->Position().x, 6, 1e-4);
  EXPECT_NEAR(piece->GetTransform()->Position().y, -3, 1e-4);
  EXPECT_EQ(mover->speed, 30);

  InputDevices::SetAxis(TouchDragMover::kHorizontalAxis, 0.5f);
  InputDevices::SetAxis(TouchDragMover::kVerticalAxis, -1);
  // Starting both variables at 9 shows that ReadAxes writes each of them, since neither axis has
  // that value.
  float h = 9, v = 9;
  TouchDragMover::ReadAxes(h, v);
  EXPECT_EQ(h, 0.5f);
  EXPECT_EQ(v, -1);
}

TEST_F(SceneComponentsTest, TheSelectionHelperDragsItsTargetAndKeepsItSelected) {
  auto card = GameObject::Create("Card");
  card->GetTransform()->SetLocalPosition({10, 10, 0});
  auto handle = GameObject::Create("Handle");
  auto helper = handle->AddComponent<SelectionHelper>();
  helper->target = card->GetTransform();
  world_.Frame();
  engine::PointerDevice pointer;
  // The mouse position and the pointer event are separate inputs, so the test moves both to the
  // same point before each step.
  InputDevices::SetMousePosition({100, 100, 0});
  pointer.BeginDrag(handle, {100, 100});
  // The drag begins on the handle, yet the object that gets selected is the helper's target.
  EXPECT_EQ(engine::EventSystem::CurrentSelectedGameObject().get(), card.get());
  InputDevices::SetMousePosition({104, 97, 0});
  pointer.DragTo({104, 97});
  InputDevices::SetMousePosition({110, 97, 0});
  pointer.DragTo({110, 97});
  // The pointer went from (100, 100) to (110, 97) in two steps. The card moves by the total of
  // (10, -3), from (10, 10) to (20, 7), so the first step is not counted twice.
  EXPECT_EQ(card->GetTransform()->LocalPosition(), (Vector3{20, 7, 0}));
  EXPECT_EQ(helper->start_position, (Vector3{10, 10, 0}));
  pointer.EndDrag();
  EXPECT_FALSE(engine::EventSystem::CurrentSelectedGameObject());

  // Another object selected meanwhile stays selected.
  pointer.BeginDrag(handle, {110, 97});
  auto other = GameObject::Create("Other");
  engine::EventSystem::SetSelectedGameObject(other);
  // Ending the drag clears the selection only while the target still holds it; without that check,
  // Other would lose its selection here.
  pointer.EndDrag();
  EXPECT_EQ(engine::EventSystem::CurrentSelectedGameObject().get(), other.get());
}

TEST_F(SceneComponentsTest, AnAnimatedButtonTriggersThenClicksAMomentLater) {
  auto go = GameObject::Create("Deal");
  auto animator = go->AddComponent<engine::Animator>();
  auto button = go->AddComponent<AnimatedButton>();
  int clicks = 0;
  button->on_click = [&] { ++clicks; };
  world_.Frame();
  // The button picks up the animator on its own object during the first frame; the test does not
  // assign it.
  ASSERT_EQ(button->animator.get(), animator.get());

  // Only the first row should click. Each of the others changes one condition, so a failure points
  // at the check that is missing.
  struct Case {
    const char* what;
    int32_t pointer_button;
    bool interactable;
    bool enabled;
    bool clicks;
  };
  const std::vector<Case> cases = {
      {"left click", 0, true, true, true},
      {"right click", 1, true, true, false},
      {"not interactable", 0, false, true, false},
      {"disabled", 0, true, false, false},
  };
  for (const Case& c : cases) {
    clicks = 0;
    // One button and one animator serve all rows, so triggers, flags and the counter are set
    // afresh each time; otherwise one row's result would leak into the next.
    animator->ClearTriggers();
    button->interactable = c.interactable;
    button->SetEnabled(c.enabled);
    engine::PointerEventData e;
    e.button = c.pointer_button;
    button->OnPointerClick(e);
    // The trigger is set inside OnPointerClick itself, while the click waits for the clock.
    EXPECT_EQ(animator->Triggers().size(), c.clicks ? 1u : 0u) << c.what;
    EXPECT_EQ(clicks, 0) << c.what;  // not yet
    world_.Frame(0.05);
    EXPECT_EQ(clicks, 0) << c.what;
    // The two frames add up to 0.11 s. No click at 0.05 s and one by now place the delay between
    // these times.
    world_.Frame(0.06);
    EXPECT_EQ(clicks, c.clicks ? 1 : 0) << c.what;
  }
  EXPECT_EQ(std::string(AnimatedButton::kTrigger), "Pressed");

  // Without an animator the click still comes.
  auto plain = GameObject::Create("Plain")->AddComponent<AnimatedButton>();
  plain->on_click = [&] { ++clicks; };
  world_.Frame();
  clicks = 0;
  // An event left at its defaults counts as a left click.
  engine::PointerEventData e;
  plain->OnPointerClick(e);
  world_.Frames(2, 0.1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(SceneComponentsTest, TheLinkLabelDrawsEachPassAndOpensItsUrlOnAClick) {
  auto link = GameObject::Create("Help")->AddComponent<UrlLinkGui>();
  world_.Frame();
  using K = engine::Gui::Kind;
  // The last number is the nesting depth: the caption and the button lie inside the horizontal
  // group and have 1, while the title and the group's own begin and end have 0.
  EXPECT_EQ(engine::Gui::LastPass(),
            (std::vector<engine::Gui::Control>{{K::kLabel, UrlLinkGui::kTitle, 0},
                                               {K::kBeginHorizontal, "", 0},
                                               {K::kLabel, UrlLinkGui::kCaption, 1},
                                               {K::kButton, UrlLinkGui::kUrl, 1},
                                               {K::kEnd, "", 0}}));
  EXPECT_TRUE(engine::Application::OpenedUrls().empty());
  // The click is only noted here. It takes effect when the next frame draws the button, so the
  // address opens during a pass and not at this call.
  engine::Gui::Click(UrlLinkGui::kUrl);
  world_.Frame();
  world_.Frame();  // a click is answered once
  EXPECT_EQ(engine::Application::OpenedUrls(), (std::vector<std::string>{UrlLinkGui::kUrl}));
  link->SetEnabled(false);
  world_.Frame();
  // A disabled label draws nothing, and the controls of the earlier pass must not linger in the
  // list.
  EXPECT_TRUE(engine::Gui::LastPass().empty());
}

TEST_F(SceneComponentsTest, TheTermSetterLocalisesThroughItsComponent) {
  auto source = GameObject::Create("Languages")->AddComponent<engine::LanguageSource>();
  source->SetTerm("Lobby/Title", "en", "Tables");
  source->SetTerm("Lobby/Exit", "en", "Leave");
  // The source and the language have to be in place before the first frame, because that is when
  // the stored term is turned into text.
  engine::LocalizationManager::AddSource(source);
  engine::LocalizationManager::SetCurrentLanguage("en");

  auto title = GameObject::Create("Title");
  auto text = title->AddComponent<engine::Text>();
  auto setter = title->AddComponent<LocalizedTermSetter>();
  setter->SetTerm("Lobby/Title");  // before start: only stored
  EXPECT_FALSE(setter->localize);
  world_.Frame();
  ASSERT_TRUE(setter->localize);  // added at start, then the term applied
  EXPECT_EQ(text->GetText(), "Tables");
  setter->SetTerm("Lobby/Exit");
  EXPECT_EQ(text->GetText(), "Leave");
  // An empty term leaves the text as it was whether or not it is passed on, so the count of
  // localisations is compared instead.
  const int32_t before = setter->localize->Localizations();
  setter->SetTerm("");  // stored, not passed on
  EXPECT_EQ(setter->localize->Localizations(), before);
  EXPECT_EQ(setter->Term(), "");
  setter->SetTerm("Lobby/Title");
  // The text is overwritten from outside while the term stays the same. Refresh has to apply the
  // stored term again even though nothing about it changed.
  text->SetText("changed");
  setter->Refresh();
  EXPECT_EQ(text->GetText(), "Tables");
  EXPECT_FALSE(log_.Contains(LocalizedTermSetter::kNoComponentError));
}

TEST_F(SceneComponentsTest, TheShakeRunsOnTheEngineClockAndEndsWhereItStarted) {
  auto card = GameObject::Create("Card");
  card->GetTransform()->SetLocalPosition({1, 2, 3});
  card->AddComponent<TweenEffectBehaviour>();
  // The effect is started by the component itself in its first frame; the test makes no call to
  // the effect kit.
  world_.Frame(0.02);
  auto running = engine::ValueEffects::Running();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].kind, engine::ValueEffects::Kind::kShakePosition);
  EXPECT_EQ(running[0].amount, 2);
  EXPECT_EQ(running[0].ease, engine::Ease::kLinear);
  EXPECT_EQ(running[0].loop, engine::ValueEffects::Loop::kNone);
  EXPECT_FLOAT_EQ(running[0].time, 0.1f);
  // The largest offset is tracked because the limits in the loop would also hold for a card that
  // never moved.
  float widest = 0;
  for (int i = 0; i < 4; ++i) {
    const Vector3 p = card->GetTransform()->LocalPosition();
    EXPECT_LE(std::fabs(p.x - 1), 2.0f);
    EXPECT_LE(std::fabs(p.y - 2), 2.0f);
    EXPECT_EQ(p.z, 3);
    widest = std::max(widest, std::fabs(p.x - 1));
    world_.Frame(0.02);
  }
  EXPECT_GT(widest, 0.5f);
  // This is the sixth frame of 0.02 s, so 0.12 s have passed and the 0.1 s shake is over. The
  // position is then compared exactly: the start value is restored, not merely approached.
  world_.Frame(0.02);
  EXPECT_EQ(card->GetTransform()->LocalPosition(), (Vector3{1, 2, 3}));
  EXPECT_TRUE(engine::ValueEffects::Running().empty());
}

TEST_F(SceneComponentsTest, ThePunchSwellsTheScaleAndSettlesBack) {
  auto button = GameObject::Create("Button");
  auto image = button->AddComponent<engine::Text>();
  // Run is given a component, but what swells is the transform of the object it sits on.
  TweenPunchEffect::Run(image);
  float largest = 1;
  // Seven frames cover 0.35 s and catch the peak, which must lie above 1.05 and no higher than
  // 1.25. One more frame, at 0.4 s, finds the scale at exactly 1 again.
  for (int i = 0; i < 7; ++i) {
    world_.Frame(0.05);
    largest = std::max(largest, button->GetTransform()->LocalScale().x);
  }
  EXPECT_GT(largest, 1.05f);
  EXPECT_LE(largest, 1.25f);
  world_.Frame(0.05);
  EXPECT_EQ(button->GetTransform()->LocalScale(), (Vector3{1, 1, 1}));
  // This wrapper reports null as a managed exception, whereas the effect kit below throws
  // std::invalid_argument.
  EXPECT_THROW(TweenPunchEffect::Run(nullptr), rt::ManagedException);
}

TEST_F(SceneComponentsTest, TheEffectKitRefusesBadParameters) {
  auto go = GameObject::Create("Go");
  // The rows cover text where a number belongs, durations of zero and below, an unknown ease or
  // loop name, a number where a name belongs, and a key that is not accepted. A refused call must
  // leave no running effect behind, which is checked after the loop.
  const std::vector<engine::EffectParams> bad = {
      {{"amount", std::string("two")}},
      {{"time", 0.0f}},
      {{"time", -1}},
      {{"easetype", std::string("bouncy")}},
      {{"easetype", 3}},
      {{"looptype", std::string("forever")}},
      {{"speed", 1.0f}},
  };
  for (const auto& params : bad) {
    EXPECT_THROW(engine::ValueEffects::ShakePosition(go, params), std::invalid_argument);
  }
  EXPECT_THROW(engine::ValueEffects::PunchScale(nullptr, {}), std::invalid_argument);
  EXPECT_TRUE(engine::ValueEffects::Running().empty());

  // A looping punch keeps running until stopped, and a destroyed object ends it.
  go->GetTransform()->SetLocalScale({2, 2, 2});
  engine::ValueEffects::PunchScale(go, {{"looptype", std::string("loop")}, {"time", 0.2f}});
  // Five frames make 0.25 s, more than the 0.2 s of one round, so an effect without a loop would
  // have ended by now.
  world_.Frames(5, 0.05);
  EXPECT_EQ(engine::ValueEffects::Running().size(), 1u);
  // Stop returns how many effects it ended on the object.
  EXPECT_EQ(engine::ValueEffects::Stop(go), 1);
  EXPECT_EQ(go->GetTransform()->LocalScale(), (Vector3{2, 2, 2}));
  engine::ValueEffects::ShakePosition(go, {{"looptype", std::string("pingPong")}});
  // Destroy is not immediate, so frames have to run before the object is gone and its effect
  // leaves the list.
  engine::Object::Destroy(go);
  world_.Frames(2);
  EXPECT_TRUE(engine::ValueEffects::Running().empty());
}

}  // namespace
}  // namespace fw
