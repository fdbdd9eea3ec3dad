// UI widgets: click listeners by identity, clicks only on live interactable buttons, slider
// clamping.
#include "engine/ui_widgets.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/test_player.h"

namespace engine {
namespace {

struct Counter {
  int a = 0, b = 0;
  void A() { ++a; }
  void B() { ++b; }
};

TEST(UiWidgetsTest, ClickListenersAreAddedAndRemovedByIdentity) {
  TestPlayer world;
  auto button = GameObject::Create("Retry")->AddComponent<Button>();
  Counter one, two;
  button->OnClick().AddListener(&one, &Counter::A);
  button->OnClick().AddListener(&one, &Counter::A);
  button->OnClick().AddListener(&one, &Counter::B);
  button->OnClick().AddListener(&two, &Counter::A);
  EXPECT_FALSE(button->OnClick().RemoveListener(&two, &Counter::B));
  EXPECT_TRUE(button->OnClick().RemoveListener(&one, &Counter::A));
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(one.a, 1);
  EXPECT_EQ(one.b, 1);
  EXPECT_EQ(two.a, 1);

  button->GetGameObject()->SetActive(false);
  EXPECT_FALSE(button->Click());
  button->GetGameObject()->SetActive(true);
  button->SetInteractable(false);
  EXPECT_FALSE(button->Click());
  EXPECT_EQ(one.a, 1);
}

TEST(UiWidgetsTest, SliderClampsToItsRange) {
  TestPlayer world;
  auto slider = GameObject::Create("Bar")->AddComponent<Slider>();
  slider->SetValue(1.5f);
  EXPECT_EQ(slider->Value(), 1.0f);
  slider->SetRange(2, 4);
  EXPECT_EQ(slider->Value(), 2.0f);
  slider->SetValue(3);
  EXPECT_EQ(slider->Value(), 3.0f);
}

}  // namespace
}  // namespace engine
