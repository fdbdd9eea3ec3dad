// The UI event forwarders: the pointer forwarders' press, hold, release and click messages with
// their ids, the value forwarders, and the drag item with its copy, dimmed source and Escape.
#include <gtest/gtest.h>

#include "engine/ui_events.h"
#include "ui/event_forwarders.h"
#include "ui/tests/ui_world.h"

namespace ui::testing {
namespace {

using engine::GameObject;

// Drives the forwarder components with a simulated pointer, or by changing their controls, and
// checks what reaches the message log. A message is named after the forwarder's prefix and the
// event, and carries its arguments and its sender. The messages pile up through a test, so checks
// by position depend on the exact order of the steps before them. Forwarders that look up a
// control do so at start-up, which is why those tests run a frame before they touch anything.
class ForwardersTest : public UiWorld {};

// Down sends Enter and Down at once, a held frame sends one Hold, and Up sends Up and Click. The
// frame run after the release adds no further Hold.
TEST_F(ForwardersTest, APressSendsDownHoldsUpAndClickWithTheId) {
  auto button = Child(root_, "Seat");
  auto f = button->AddComponent<ScriptUiForwarder1>();
  f->prefix = "Seat";
  f->id = 7;
  std::vector<float> hold_times;  // as the module reads it from the sender
  // Read while the message is being delivered, because hold_time is back at zero after the
  // release.
  log_->on_message = [&](const Message& m) {
    if (m.name == "Seat.Hold") hold_times.push_back(f->hold_time);
  };
  engine::PointerDevice pointer;
  pointer.Down(button);
  EXPECT_TRUE(f->pressed);
  world_.Frames(3, 0.1);
  pointer.Up();
  world_.Frame();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Seat.Enter", "Seat.Down", "Seat.Hold", "Seat.Hold",
                                               "Seat.Hold", "Seat.Up", "Seat.Click"}));
  for (auto& m : messages_) {
    EXPECT_EQ(m.sender.get(), f.get());
    EXPECT_EQ(IntArg(m, 0), 7);
  }
  // Hold time counts unscaled seconds after each hold message: zero in the first.
  ASSERT_EQ(hold_times.size(), 3u);
  // The message goes out before the frame's time is added, so three frames of 0.1 seconds give 0,
  // 0.1 and 0.2.
  EXPECT_EQ(hold_times[0], 0);
  EXPECT_NEAR(hold_times[1], 0.1f, 1e-5);
  EXPECT_NEAR(hold_times[2], 0.2f, 1e-5);
  EXPECT_FALSE(f->pressed);
  EXPECT_EQ(f->hold_time, 0);
}

TEST_F(ForwardersTest, IdsOfTheThreePointerForwarders) {
  auto third = Child(root_, "Third")->AddComponent<ScriptUiForwarder3>();
  third->prefix = "T";
  third->id = 5;
  // Index is one less than the id.
  EXPECT_EQ(third->Index(), 4);
  auto plain = Child(root_, "Plain")->AddComponent<PointerForwarder>();
  plain->prefix = "P";
  auto second_object = Child(root_, "Second");
  auto second = second_object->AddComponent<ScriptUiForwarder2>();
  second->prefix = "S";
  second->id = 3;
  auto field = second_object->AddComponent<engine::InputField>();
  second->input_field = field;

  engine::PointerDevice pointer;
  pointer.Down(third->GetGameObject());
  pointer.Up();
  pointer.Down(plain->GetGameObject());
  pointer.Up();
  EXPECT_EQ(IntArg(messages_[1], 0), 5);  // T.Down
  // Position 5 counts on there being no frame between Down and Up: a Hold from the first object
  // would shift it.
  EXPECT_EQ(messages_[5].name, "P.Enter");
  // The plain forwarder has no id, so its argument list is empty rather than holding a zero.
  EXPECT_EQ(messages_[5].args->Length(), 0);

  struct Case {
    const char* text;
    bool clicked;
    int id_after;
  };
  // The cases build on each other. The press reads the id from the field: " +12 " parses to 12,
  // sign and spaces included. Letters, an empty text and a number too large for 32 bits all
  // withhold the click and keep that 12, not the 3 set above.
  for (const Case& c : {Case{" +12 ", true, 12}, Case{"abc", false, 12}, Case{"", false, 12},
                        Case{"99999999999", false, 12}, Case{"-4", true, -4}}) {
    messages_.clear();
    field->SetText(c.text);
    pointer.Down(second_object);
    pointer.Up();
    std::vector<std::string> names = Names();
    bool clicked = std::find(names.begin(), names.end(), "S.Click") != names.end();
    EXPECT_EQ(clicked, c.clicked) << c.text;
    EXPECT_EQ(second->id, c.id_after) << c.text;
    // The id is sent along even when the click is withheld, so the last message shows the value
    // that was kept.
    EXPECT_EQ(IntArg(messages_.back(), 0), c.id_after) << c.text;
  }
}

TEST_F(ForwardersTest, ValueForwardersSendTheChangeMessages) {
  auto form = Child(root_, "Form");
  auto dropdown_object = Child(form, "Choice");
  auto dropdown = dropdown_object->AddComponent<engine::Dropdown>();
  dropdown->SetOptions({"a", "b"});
  Child(form, "Name")->AddComponent<engine::InputField>();
  auto toggle = Child(form, "Sound")->AddComponent<engine::Toggle>();
  auto d = dropdown_object->AddComponent<DropdownForwarder>();
  d->prefix = "D";
  // Child 1 is "Name", the second one added to the form; the order of the Child calls above
  // matters here.
  auto edit =
      form->GetTransform()->GetChild(1)->GetGameObject()->AddComponent<InputFieldEditForwarder>();
  edit->prefix = "E";
  auto t = toggle->GetGameObject()->AddComponent<ToggleForwarder>();
  t->prefix = "T";
  auto missing = Child(form, "Empty")->AddComponent<ToggleForwarder>();
  world_.Frame();  // start-up finds the controls

  dropdown->SetValue(1);
  // The test never assigns input_field; the start-up frame filled it in from the same object.
  // Setting the text sends Change, and ending the edit sends a message of its own.
  edit->input_field->SetText("bob");
  edit->input_field->EndEdit();
  t->SetIsOn(true);
  t->SetIsOn(true);  // no change, no event
  EXPECT_TRUE(t->IsOn());
  // There is no Toggle on this object, so the setter has nothing to change and the getter answers
  // false.
  missing->SetIsOn(true);
  EXPECT_FALSE(missing->IsOn());
  EXPECT_EQ(Names(), (std::vector<std::string>{"D.Change", "E.Change", "E.EndEdit", "T.Change"}));
}

TEST_F(ForwardersTest, SliderLabelShowsTheFormattedValueThenTheSuffix) {
  auto bar = Child(root_, "Bet");
  auto slider = bar->AddComponent<engine::Slider>();
  auto label = Child(bar, "Label")->AddComponent<engine::Text>();
  auto f = bar->AddComponent<SliderForwarder>();
  f->prefix = "Bet";
  f->number_format = "0.0";
  f->label_suffix = " BB";
  world_.Frame();
  // The label is filled at start-up, before the slider moves, and that first fill sends no
  // message: the list below holds just the one Change.
  EXPECT_EQ(label->GetText(), "0.0 BB");
  slider->SetValue(0.5f);
  EXPECT_EQ(label->GetText(), "0.5 BB");
  EXPECT_EQ(Names(), std::vector<std::string>{"Bet.Change"});
}

TEST_F(ForwardersTest, ObjectForwarderSendsTheDropData) {
  auto target = Child(root_, "Pot");
  auto f = target->AddComponent<ObjectEventForwarder>();
  f->prefix = "Pot";
  auto item = GameObject::Create("Chip");
  engine::PointerDevice pointer;
  pointer.BeginDrag(item, {0, 0});
  pointer.EndDrag(target);
  ASSERT_EQ(Names(), std::vector<std::string>{"Pot.Object"});
  // The argument is the pointer's own event data, the same object and not a copy. It comes first,
  // with no id before it.
  EXPECT_EQ(messages_[0].args->GetValue(0).get(), pointer.Data().get());
}

// A drag shows a copy under the canvas while the source is dimmed. Escape must undo both and send
// DragEnd itself, and the end that the pointer delivers later must then be ignored.
TEST_F(ForwardersTest, EscapeEndsADragOnceAndRestoresTheSource) {
  auto canvas = Child(root_, "Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto card = Child(canvas, "Card");
  card->AddComponent<engine::RectTransform>()->SetSizeWithCurrentAnchors(
      engine::RectTransform::Axis::kHorizontal, -80);
  card->AddComponent<engine::CanvasGroup>()->SetAlpha(0.8f);
  auto item = card->AddComponent<DragItem>();
  item->prefix = "Card";
  item->dim_source = true;
  world_.Frame();

  engine::PointerDevice pointer;
  pointer.BeginDrag(card, {10, 10});
  ASSERT_TRUE(item->drag_copy);
  // Kept apart from the item's field, so that the check after Escape looks at the copied object
  // itself.
  auto copy = item->drag_copy;
  EXPECT_EQ(copy->Name(), DragItem::kCopyName);
  EXPECT_EQ(copy->GetTransform()->Parent().get(), canvas->GetTransform().get());
  // The copy carries a DragItem too; left enabled, it could react to the pointer like the source.
  EXPECT_FALSE(copy->GetComponent<DragItem>()->Enabled());
  // The source is -80 wide, and the copy takes the size without its sign.
  EXPECT_EQ(copy->GetComponent<engine::RectTransform>()->RectSize().x, 80);
  EXPECT_EQ(copy->GetComponent<engine::CanvasGroup>()->Alpha(), 0.5f);
  // Without this the copy under the pointer would cover the drop target in raycasts.
  EXPECT_FALSE(copy->GetComponent<engine::CanvasGroup>()->BlocksRaycasts());
  EXPECT_EQ(card->GetComponent<engine::CanvasGroup>()->Alpha(), 0);
  pointer.DragTo({30, 40});
  EXPECT_EQ(copy->GetTransform()->Position(), (engine::Vector3{30, 40, 0}));

  engine::Input::PressKey(engine::KeyCode::kEscape);
  world_.Frame();
  EXPECT_FALSE(copy);
  EXPECT_FALSE(item->dragging);
  // The alpha from before the drag comes back, 0.8 and not a plain 1.
  EXPECT_NEAR(card->GetComponent<engine::CanvasGroup>()->Alpha(), 0.8f, 1e-6);
  pointer.DragTo({50, 50});
  pointer.EndDrag();  // the engine's own end still arrives
  // One Drag and one DragEnd: the movement to (50, 50) and the pointer's own end came after Escape
  // and added nothing.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Card.DragBegin", "Card.Drag", "Card.DragEnd"}));
}

// With no canvas above the source, the copy has no parent at all, and the drag still begins and
// ends as usual.
TEST_F(ForwardersTest, WithoutACanvasTheCopyGoesToTheTopLevel) {
  auto card = Child(root_, "Card");
  auto item = card->AddComponent<DragItem>();
  item->prefix = "Card";
  item->dim_source = true;  // no canvas group yet: the one added stays, at full opacity
  world_.Frame();
  engine::PointerDevice pointer;
  pointer.BeginDrag(card, {0, 0});
  ASSERT_TRUE(item->drag_copy);
  EXPECT_FALSE(item->drag_copy->GetTransform()->Parent());
  pointer.EndDrag();
  world_.Frame();
  ASSERT_TRUE(card->GetComponent<engine::CanvasGroup>());
  EXPECT_EQ(card->GetComponent<engine::CanvasGroup>()->Alpha(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Card.DragBegin", "Card.DragEnd"}));
}

TEST_F(ForwardersTest, ForwardersWithoutAPanelSendNothing) {
  auto alone = GameObject::Create("Alone");
  // Destroyed before the forwarder is added, so at no point does it have a panel to send to.
  engine::Object::DestroyImmediate(panel_);
  auto f = alone->AddComponent<PointerForwarder>();
  engine::PointerDevice pointer;
  pointer.Down(alone);
  pointer.Up();
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace ui::testing
