// The counting label over an amount stack, the app restart and the bounds shortcut.
#include "ui/animated_number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/test_player.h"
#include "framework/persistent_object_host.h"
#include "runtime/number_format.h"

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;

// Drives a counting label frame by frame and reads its number back from the text component. The
// fixture ties a label to an amount stack; raising the stack's amount event starts a count that
// the following frames carry on, and a hidden label is one whose object is switched off. The last
// two tests leave the fixture aside: one checks the bounds shortcut, the other the two steps of
// the app restart, destroying the kept objects and loading the start scene from a coroutine.
class LabelWorld : public ::testing::Test {
 protected:
  LabelWorld() {
    stack_ = GameObject::Create("Stack")->AddComponent<VisualPool>();
    auto go = GameObject::Create("Label");
    text_ = go->AddComponent<engine::Text>();
    // Switched off while the label is added, so that source is already set when the wake-up step
    // runs.
    go->SetActive(false);
    label_ = go->AddComponent<AnimatedNumberText>();
    label_->source = stack_;
    go->SetActive(true);  // wakes: bound, attached, hidden
  }
  // The text after each frame until the count is over.
  std::vector<std::string> Count(double amount, int frames = 6) {
    // Stored before the event is raised, so a listener that reads the stack finds the same amount
    // as the one passed.
    stack_->last_amount = amount;
    stack_->amount_shown.Invoke(amount);
    std::vector<std::string> seen;
    for (int i = 0; i < frames; ++i) {
      world_.Frame(0.1);
      seen.push_back(text_->GetText());
    }
    return seen;
  }
  // Hiding switches off the label's own object, yet the next amount must still reach it and bring
  // it back.
  bool Visible() { return label_->GetGameObject()->ActiveSelf(); }

  engine::TestPlayer world_;
  Handle<VisualPool> stack_;
  Handle<engine::Text> text_;
  Handle<AnimatedNumberText> label_;
};

TEST_F(LabelWorld, TheNumberCountsUpShowsItselfAndCountsDownToHide) {
  EXPECT_FALSE(Visible()) << "hidden from awake";
  EXPECT_EQ(text_->GetText(), "");
  auto up = Count(1500);
  ASSERT_EQ(up.size(), 6u);
  EXPECT_EQ(up[4], "1,500");
  EXPECT_EQ(up[5], "1,500");
  double last = 0;
  // At 0.1 s a frame, the samples at 0.1 to 0.4 s rise strictly below 1,500; the one at 0.5 s
  // lands on it.
  for (int i = 0; i < 4; ++i) {
    double value = 0;
    ASSERT_EQ(rt::ParseNumber(up[i], &value), rt::ParseStatus::kOk) << up[i];
    EXPECT_GT(value, last);
    EXPECT_LT(value, 1500);
    last = value;
  }
  EXPECT_TRUE(Visible());
  auto down = Count(0);
  EXPECT_EQ(down[4], "0");
  EXPECT_FALSE(Visible()) << "an amount of 0 hides the label once the count is over";
}

TEST_F(LabelWorld, ANewAmountStopsTheRunningCountAndGoesOnFromWhereItWas) {
  Count(1000, 2);
  double halfway = label_->ShownValue();
  EXPECT_GT(halfway, 0);
  auto first = label_->Count();
  auto seen = Count(200, 6);
  EXPECT_FALSE(first->IsActive()) << "the first count was stopped";
  double value = 0;
  ASSERT_EQ(rt::ParseNumber(seen[0], &value), rt::ParseStatus::kOk);
  // The first count must have passed 200 by its second frame, or the new one would climb instead.
  EXPECT_LT(value, halfway) << "counting down from the value on show";
  EXPECT_EQ(seen.back(), "200");
  EXPECT_EQ(label_->ShownValue(), 200);
}

TEST_F(LabelWorld, ATextThatIsNoNumberBecomesTheFallbackAndCountsFromZero) {
  label_->alternate_format = true;
  text_->SetText("chips");
  stack_->last_amount = 40;
  stack_->amount_shown.Invoke(40);
  // No frame has passed yet: the fallback is written within the event call itself.
  EXPECT_EQ(text_->GetText(), AnimatedNumberText::kFallbackText);
  world_.Frames(6);
  EXPECT_EQ(text_->GetText(), "40.00");
  EXPECT_EQ(label_->ShownValue(), 40);
  // Written past the label, so ShownValue must parse the text and not return the 40 it reached.
  text_->SetText("12.5");
  EXPECT_EQ(label_->ShownValue(), 12.5) << "an outside change is read again";
}

TEST_F(LabelWorld, NonFiniteAmountsCountToAClampedNumberAndTheListenerLeavesWithTheLabel) {
  Count(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(text_->GetText(), "0");
  Count(std::numeric_limits<double>::infinity());
  EXPECT_EQ(text_->GetText(), rt::FormatNumber(1e15, "N0"));
  EXPECT_EQ(stack_->amount_shown.GetListenerCount(), 1);
  engine::Object::DestroyImmediate(label_->GetGameObject());
  EXPECT_EQ(stack_->amount_shown.GetListenerCount(), 0);
  stack_->amount_shown.Invoke(5);
  world_.Frames(6);
}

TEST_F(LabelWorld, AnAlwaysVisibleLabelStaysUp) {
  auto go = GameObject::Create("Pot");
  go->AddComponent<engine::Text>();
  go->SetActive(false);
  auto label = go->AddComponent<AnimatedNumberText>();
  label->always_visible = true;
  go->SetActive(true);
  EXPECT_TRUE(go->ActiveSelf());
  // Starts a count without any source; its end at 0 would hide an ordinary label.
  label->AnimateTo(0);
  world_.Frames(6);
  EXPECT_TRUE(go->ActiveSelf());
}

TEST(EngineShortcutsTest, WithinBoundsTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Bounds are inclusive, as 5 within 5 to 5 shows. NaN passes since no comparison with it holds,
  // and empty input is within.
  struct Case {
    std::vector<float> values, minimums, maximums;
    bool expected;
  } cases[] = {
      {{1, 5}, {0, 5}, {2, 5}, true},   {{1, 6}, {0, 5}, {2, 5}, false},
      {{-1}, {0}, {2}, false},          {{}, {}, {}, true},
      {{nan, 3}, {0, 0}, {1, 5}, true}, {{1}, {0, 9}, {2, 9}, true},  // longer bounds are fine
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EngineShortcuts::WithinBounds(c.values, c.minimums, c.maximums), c.expected);
  }
  EXPECT_THROW(EngineShortcuts::WithinBounds({1, 2}, {0}, {3, 3}), std::invalid_argument);
  EXPECT_TRUE(std::isinf(EngineShortcuts::NegativeInfinity4().w));
  EXPECT_LT(EngineShortcuts::NegativeInfinity3().z, 0);
}

TEST(AppRestartTest, KeptObjectsGoAndTheStartSceneLoadsAfterTheFrame) {
  engine::TestPlayer world;
  int built = 0;
  // Counts the loads, so the test can tell a pending reload from a finished one.
  engine::SceneManager::RegisterBuilder(AppRestart::kStartSceneName,
                                        [&built](engine::Scene&) { ++built; });
  auto kept = GameObject::Create("Kept");
  fw::PersistentObjectHost::Keep(Handle<engine::Object>(kept));
  AppRestart::DestroyKeptObjects();
  world.Frame();
  EXPECT_FALSE(kept);
  auto host = GameObject::Create("Host")->AddComponent<engine::MonoBehaviour>();
  host->StartCoroutine(AppRestart::ReloadRoutine());
  EXPECT_EQ(built, 0) << "waits for the end of the frame";
  world.Frames(2);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), AppRestart::kStartSceneName);
}

}  // namespace
}  // namespace ui
