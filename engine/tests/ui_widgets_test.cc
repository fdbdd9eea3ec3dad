// UI widgets: click listeners by identity, clicks only on live interactable buttons, slider
// clamping, value events only on change, toggle groups, and the injected pointer and key input.
#include "engine/ui_widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/test_player.h"
#include "engine/ui_events.h"

namespace engine {
namespace {

// Checks widgets and injected input by the callbacks they cause. Small recorder types are bound to
// a widget's events through an object pointer and a member function pointer; they count calls or
// append strings, and the tests compare what was recorded. Widgets are driven directly, by calls
// such as Click and SetValue, while the event tests go through PointerDevice and Input. Each test
// constructs a TestPlayer before it creates objects or injects input.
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
  // The same pair is added twice on purpose. Removing it once below leaves one registration, which
  // is why one.a ends at 1 and not 0 or 2.
  button->OnClick().AddListener(&one, &Counter::A);
  button->OnClick().AddListener(&one, &Counter::B);
  button->OnClick().AddListener(&two, &Counter::A);
  // This object and this method are both in use, but not together, so there is nothing to remove.
  EXPECT_FALSE(button->OnClick().RemoveListener(&two, &Counter::B));
  EXPECT_TRUE(button->OnClick().RemoveListener(&one, &Counter::A));
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(one.a, 1);
  EXPECT_EQ(one.b, 1);
  EXPECT_EQ(two.a, 1);

  // Inactive object and non-interactable button are tested separately: the object is activated
  // again before interactability is turned off.
  button->GetGameObject()->SetActive(false);
  EXPECT_FALSE(button->Click());
  button->GetGameObject()->SetActive(true);
  button->SetInteractable(false);
  EXPECT_FALSE(button->Click());
  // The refused clicks did not reach the listeners either.
  EXPECT_EQ(one.a, 1);
}

TEST(UiWidgetsTest, SliderClampsToItsRange) {
  TestPlayer world;
  auto slider = GameObject::Create("Bar")->AddComponent<Slider>();
  slider->SetValue(1.5f);
  EXPECT_EQ(slider->Value(), 1.0f);
  // Changing the range clamps the current value at once: 1 is below the new minimum of 2.
  slider->SetRange(2, 4);
  EXPECT_EQ(slider->Value(), 2.0f);
  slider->SetValue(3);
  EXPECT_EQ(slider->Value(), 3.0f);
}

// One prefix per value type, all in one list, so the order across widgets is checked too. Floats
// are recorded in tenths: 0.5 becomes "f5" and 1.0 becomes "f10".
struct Values {
  std::vector<std::string> seen;
  void Float(float v) { seen.push_back("f" + std::to_string(static_cast<int>(v * 10))); }
  void Int(int v) { seen.push_back("i" + std::to_string(v)); }
  void Bool(bool v) { seen.push_back(v ? "on" : "off"); }
  void Text(std::string v) { seen.push_back("t" + v); }
};

TEST(UiWidgetsTest, ValueEventsFireOnlyWhenTheValueChanges) {
  TestPlayer world;
  auto go = GameObject::Create("Form");
  Values v;
  auto slider = go->AddComponent<Slider>();
  slider->OnValueChanged().AddListener(&v, &Values::Float);
  auto dropdown = go->AddComponent<Dropdown>();
  dropdown->OnValueChanged().AddListener(&v, &Values::Int);
  auto field = go->AddComponent<InputField>();
  field->OnValueChanged().AddListener(&v, &Values::Text);
  field->OnEndEdit().AddListener(&v, &Values::Text);
  auto bar = go->AddComponent<Scrollbar>();
  bar->OnValueChanged().AddListener(&v, &Values::Float);

  slider->SetValue(0.5f);
  slider->SetValue(0.5f);
  dropdown->SetOptions({"a", "b", "c"});
  // With three options, index 7 is clamped to 2 and reported as "i2". Setting 2 next is then no
  // change and stays silent.
  dropdown->SetValue(7);
  dropdown->SetValue(2);
  field->SetText("12");
  field->SetText("12");
  // Ending the edit reports the text even though it did not change, which accounts for the second
  // "t12".
  field->EndEdit();
  bar->SetValue(-1);  // already 0
  // Clamped to 1, so the event carries the stored value and not the 2 that was asked for.
  bar->SetValue(2);
  EXPECT_EQ(v.seen, (std::vector<std::string>{"f5", "i2", "t12", "t12", "f10"}));
}

TEST(UiWidgetsTest, AToggleGroupKeepsOneToggleOn) {
  TestPlayer world;
  auto go = GameObject::Create("Seats");
  auto group = go->AddComponent<ToggleGroup>();
  Values a_seen, b_seen;
  auto a = GameObject::Create("A")->AddComponent<Toggle>();
  auto b = GameObject::Create("B")->AddComponent<Toggle>();
  a->OnValueChanged().AddListener(&a_seen, &Values::Bool);
  b->OnValueChanged().AddListener(&b_seen, &Values::Bool);
  a->SetGroup(group);
  b->SetGroup(group);
  a->SetIsOn(true);
  // Switching b on makes the group switch a off, and a's listener hears that as "off".
  b->SetIsOn(true);
  EXPECT_FALSE(a->IsOn());
  // The refused change raises no event: b's list has a single "off", from the later call after
  // switching off was allowed.
  b->SetIsOn(false);  // the last one on stays on
  EXPECT_TRUE(b->IsOn());
  group->SetAllowSwitchOff(true);
  b->SetIsOn(false);
  EXPECT_FALSE(group->AnyTogglesOn());
  EXPECT_EQ(a_seen.seen, (std::vector<std::string>{"on", "off"}));
  EXPECT_EQ(b_seen.seen, (std::vector<std::string>{"on", "off"}));
}

// Appends each pointer event it receives as "object.event" to a list it does not own. The log
// pointer must be set before an event arrives, because Add uses it without a check.
class PointerLog : public MonoBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerClickHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  std::vector<std::string>* log = nullptr;
  void Add(const std::string& what) { log->push_back(Name() + "." + what); }
  void OnPointerDown(PointerEventData&) override { Add("down"); }
  void OnPointerUp(PointerEventData&) override { Add("up"); }
  void OnPointerClick(PointerEventData&) override { Add("click"); }
  void OnPointerEnter(PointerEventData&) override { Add("enter"); }
  void OnPointerExit(PointerEventData&) override { Add("exit"); }
  // Records the object named as the drag target, to show that it is the handler's object and not
  // the child where the drag began.
  void OnBeginDrag(PointerEventData& e) override { Add("begin:" + e.pointer_drag->Name()); }
  void OnDrag(PointerEventData& e) override {
    Add("drag:" + std::to_string(static_cast<int>(e.position.x)));
  }
  void OnEndDrag(PointerEventData&) override { Add("end"); }
  void OnScroll(PointerEventData& e) override {
    Add("scroll:" + std::to_string(static_cast<int>(e.scroll_delta.y)));
  }
};

TEST(UiEventsTest, PointerEventsReachTheNearestHandlerInTheEngineOrder) {
  TestPlayer world;
  std::vector<std::string> log;
  auto button = GameObject::Create("Button");
  button->AddComponent<PointerLog>()->log = &log;
  auto icon = GameObject::Create("Icon");  // no handler: events go to its parent
  icon->GetTransform()->SetParent(button->GetTransform());
  auto other = GameObject::Create("Other");
  other->AddComponent<PointerLog>()->log = &log;

  PointerDevice pointer;
  // The handler is found before anything is sent, so entering and pressing the icon are both
  // logged under Button.
  pointer.Down(icon);
  pointer.Up();
  pointer.Down(button);
  // The pointer moves first: Button.exit and Other.enter come before Button.up.
  pointer.UpOver(other);  // up still goes to the pressed object; no click
  // Beginning a drag also moves the pointer back to the button, giving Other.exit and
  // Button.enter, but logs no "down".
  pointer.BeginDrag(icon, {5, 0});
  pointer.DragTo({9, 0});
  pointer.EndDrag();
  pointer.Scroll(other, {0, -2});
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Button.enter", "Button.down", "Button.up", "Button.click", "Button.down",
                     "Button.exit", "Other.enter", "Button.up", "Other.exit", "Button.enter",
                     "Button.begin:Button", "Button.drag:9", "Button.end", "Other.scroll:-2"}));
}

TEST(UiEventsTest, AnInjectedKeyIsDownDuringTheNextFrameOnly) {
  TestPlayer world;
  Input::PressKey(KeyCode::kEscape);
  // The press is queued until a frame begins, so it cannot be seen yet.
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::kEscape));
  world.Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::kEscape));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::kReturn));
  // One more frame ends the key-down state without a release being injected.
  world.Frame();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::kEscape));
}

}  // namespace
}  // namespace engine
