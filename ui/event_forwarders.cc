// The forwarders' event-to-message rules and the drag copy.
#include "ui/event_forwarders.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/time.h"
#include "runtime/box.h"
#include "runtime/number_format.h"
#include "runtime/string.h"

namespace ui {

// Turns pointer, value, drop and drag events of UI controls into named panel messages and passes
// panel messages on to the script module. Each forwarder builds an argument array and calls Send,
// which puts its prefix before the event suffix; on the receiving side OnMessage repacks name,
// sender and arguments into one bridge call. Value forwarders subscribe in Start and unsubscribe
// in OnDestroy with the same object and method. State is mostly updated before a message goes out,
// because receivers get the sender and can read its fields.
void ScriptEventForwarder::OnMessage(const std::string& name, const rt::Ref<rt::Object>& sender,
                                     const rt::Ref<rt::Array>& args) {
  if (!bridge) return;
  bridge->Invoke(kModuleMessageEntry,
                 ObjectArray({rt::String::FromUtf8(name), sender, rt::Ref<rt::Object>(args)}));
}

void UiEventForwarder::Send(const char* suffix, rt::Ref<rt::Array> args) {
  SendToPanel(prefix + suffix, std::move(args));
}

void PointerForwarderBase::OnPointerDown(engine::PointerEventData&) {
  pressed = true;
  hold_time = 0;
  Send(kDownSuffix, Arguments());
}

void PointerForwarderBase::OnPointerUp(engine::PointerEventData&) {
  pressed = false;
  Send(kUpSuffix, Arguments());
  // Cleared after the message, unlike in OnPointerDown, so a receiver of the up message can still
  // read how long the press lasted.
  hold_time = 0;
}

void PointerForwarderBase::OnPointerClick(engine::PointerEventData&) {
  // BeforeClick runs before Arguments because it may change the id that Arguments boxes.
  if (BeforeClick()) Send(kClickSuffix, Arguments());
}

void PointerForwarderBase::OnPointerEnter(engine::PointerEventData&) {
  hovering = true;
  Send(kEnterSuffix, Arguments());
}

void PointerForwarderBase::OnPointerExit(engine::PointerEventData&) {
  hovering = false;
  Send(kExitSuffix, Arguments());
}

void PointerForwarderBase::Update() {
  if (!pressed) return;
  // Sent before the time is added, so the first hold after a press reports 0; with frames of 0.02
  // and 0.03 seconds the next two report 0.02 and 0.05. Unscaled time keeps counting while the
  // game's time scale is 0.
  Send(kHoldSuffix, Arguments());
  hold_time += engine::Time::UnscaledDeltaTime();
}

// Clears the flags silently: a control disabled during a press sends neither an up nor an exit
// message.
void PointerForwarderBase::ResetState() {
  pressed = false;
  hovering = false;
  hold_time = 0;
}

rt::Ref<rt::Array> ScriptUiForwarder1::Arguments() { return ObjectArray({rt::Box(id)}); }

rt::Ref<rt::Array> ScriptUiForwarder2::Arguments() { return ObjectArray({rt::Box(id)}); }

bool ScriptUiForwarder2::BeforeClick() {
  if (!input_field) return false;
  // Parsed into a local so that a failed parse leaves id as it was. The other pointer messages
  // carry the last id a click accepted, 0 at first.
  int32_t parsed = 0;
  if (rt::ParseNumber(input_field->GetText(), &parsed) != rt::ParseStatus::kOk) return false;
  id = parsed;
  return true;
}

// Sends the id as it is, counted from 1: with id 3 the message holds 3, while Index() gives 2.
rt::Ref<rt::Array> ScriptUiForwarder3::Arguments() { return ObjectArray({rt::Box(id)}); }

rt::Ref<rt::Array> PointerForwarder::Arguments() { return ObjectArray(); }

void DropdownForwarder::Start() {
  // The search result replaces whatever handle was assigned before start-up.
  dropdown = GetGameObject()->GetComponentInChildren<engine::Dropdown>();
  if (dropdown) dropdown->OnValueChanged().AddListener(this, &DropdownForwarder::OnValueChanged);
}

void DropdownForwarder::OnDestroy() {
  if (dropdown) dropdown->OnValueChanged().RemoveListener(this, &DropdownForwarder::OnValueChanged);
}

// The new index isn't in the message; a receiver reads it from the sender's dropdown. The other
// value forwarders also send an empty array.
void DropdownForwarder::OnValueChanged(int) { Send(kChangeSuffix, ObjectArray()); }

void InputFieldForwarder::Start() {
  input_field = GetGameObject()->GetComponentInChildren<engine::InputField>();
  if (input_field) {
    input_field->OnValueChanged().AddListener(this, &InputFieldForwarder::OnValueChanged);
  }
}

void InputFieldForwarder::OnDestroy() {
  if (input_field) {
    input_field->OnValueChanged().RemoveListener(this, &InputFieldForwarder::OnValueChanged);
  }
}

void InputFieldForwarder::OnValueChanged(std::string) { Send(kChangeSuffix, ObjectArray()); }

void InputFieldEditForwarder::Start() {
  input_field = GetGameObject()->GetComponentInChildren<engine::InputField>();
  if (input_field) {
    input_field->OnValueChanged().AddListener(this, &InputFieldEditForwarder::OnValueChanged);
    input_field->OnEndEdit().AddListener(this, &InputFieldEditForwarder::OnEndEdit);
  }
}

void InputFieldEditForwarder::OnDestroy() {
  if (input_field) {
    input_field->OnValueChanged().RemoveListener(this, &InputFieldEditForwarder::OnValueChanged);
    input_field->OnEndEdit().RemoveListener(this, &InputFieldEditForwarder::OnEndEdit);
  }
}

void InputFieldEditForwarder::OnValueChanged(std::string) { Send(kChangeSuffix, ObjectArray()); }

void InputFieldEditForwarder::OnEndEdit(std::string) { Send(kEndEditSuffix, ObjectArray()); }

void SliderForwarder::Start() {
  label = GetGameObject()->GetComponentInChildren<engine::Text>();
  // The slider must sit on this object itself, while the label may be on a child.
  slider = GetComponent<engine::Slider>();
  if (slider) {
    slider->OnValueChanged().AddListener(this, &SliderForwarder::OnValueChanged);
    // Fills the label at start-up, before any change event has come.
    UpdateLabel();
  }
}

void SliderForwarder::OnDestroy() {
  if (slider) slider->OnValueChanged().RemoveListener(this, &SliderForwarder::OnValueChanged);
}

void SliderForwarder::OnValueChanged(float) {
  // The label is brought up to date first, so it already shows the new value when the message
  // arrives.
  UpdateLabel();
  Send(kChangeSuffix, ObjectArray());
}

void SliderForwarder::UpdateLabel() {
  // With the default format and the suffix " kg", 2.5 shows as "2.5 kg" and 3 as "3 kg".
  float value = slider->Value();
  if (label) label->SetText(rt::FormatNumber(value, number_format) + label_suffix);
}

void ToggleForwarder::Start() {
  toggle = GetGameObject()->GetComponentInChildren<engine::Toggle>();
  if (toggle) toggle->OnValueChanged().AddListener(this, &ToggleForwarder::OnValueChanged);
}

void ToggleForwarder::OnDestroy() {
  if (toggle) toggle->OnValueChanged().RemoveListener(this, &ToggleForwarder::OnValueChanged);
}

void ToggleForwarder::OnValueChanged(bool) { Send(kChangeSuffix, ObjectArray()); }

bool ToggleForwarder::IsOn() const { return toggle && toggle->IsOn(); }

void ToggleForwarder::SetIsOn(bool on) {
  if (toggle) toggle->SetIsOn(on);
}

void ObjectEventForwarder::OnObjectEvent(rt::Ref<rt::Object> data) {
  Send(kObjectSuffix, ObjectArray({std::move(data)}));
}

void ObjectEventForwarder::OnDrop(engine::PointerEventData& e) {
  OnObjectEvent(rt::Ref<rt::Object>(&e));
}

void DragItem::FindCanvas() {
  dragging = false;
  last_position = {};
  // The offset is reset as well, so a caller that wants one sets it after Start.
  offset = {};
  auto t = GetTransform();
  // The walk starts at the parent, so a canvas on the item itself isn't considered. If none is
  // found, canvas_transform keeps its earlier value.
  for (auto up = t ? t->Parent() : nullptr; up; up = up->Parent()) {
    if (auto canvas = up->GetComponent<engine::Canvas>()) {
      canvas_transform = canvas->GetTransform();
      return;
    }
  }
}

namespace {

template <typename T>
engine::Handle<T> GetOrAdd(const engine::Handle<engine::GameObject>& go) {
  if (auto found = go->GetComponent<T>()) return found;
  return go->AddComponent<T>();
}

}  // namespace

void DragItem::OnBeginDrag(engine::PointerEventData& e) {
  // Sent before source and the copy are set up, so a receiver still sees the fields of the
  // previous drag.
  Send(kDragBeginSuffix, ObjectArray({rt::Ref<rt::Object>(&e)}));
  source = e.pointer_drag;
  dragging = true;
  if (source) {
    engine::Vector2 size;
    if (auto rect = source->GetComponent<engine::RectTransform>()) size = rect->RectSize();
    auto copy = engine::Object::Instantiate<engine::GameObject>(source);
    copy->SetName(kCopyName);
    // The copy must not start drags of its own.
    if (auto item = copy->GetComponent<DragItem>()) item->SetEnabled(false);
    // Keeps the world position when the parent changes. Stretched anchors would take their size
    // from the new parent, so the source's size is set again below.
    copy->GetTransform()->SetParent(canvas_transform, true);
    auto rect = GetOrAdd<engine::RectTransform>(copy);
    rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::kHorizontal, std::fabs(size.x));
    rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::kVertical, std::fabs(size.y));
    auto group = GetOrAdd<engine::CanvasGroup>(copy);
    group->SetAlpha(copy_opacity);
    // Targets under the pointer keep receiving events.
    group->SetBlocksRaycasts(false);
    drag_copy = copy;
  }
  if (dim_source && source) {
    source_group = GetOrAdd<engine::CanvasGroup>(source);
    // The alpha is saved before it is cleared, for RestoreSource. Alpha 0 hides the source but
    // leaves it active.
    source_opacity = source_group->Alpha();
    source_group->SetAlpha(0);
  }
}

void DragItem::OnDrag(engine::PointerEventData& e) {
  // Drops drag events that still arrive after Escape has ended the drag.
  if (!dragging) return;
  Send(kDragSuffix, ObjectArray({rt::Ref<rt::Object>(&e)}));
  last_position = e.position;
  if (drag_copy) {
    // The pointer position is used as the world position: pointer (300, 200) with offset (10, -5)
    // puts the copy at (310, 195, 0).
    drag_copy->GetTransform()->SetPosition(
        {last_position.x + offset.x, last_position.y + offset.y, 0});
  }
}

void DragItem::OnEndDrag(engine::PointerEventData&) { EndDrag(); }

void DragItem::Update() {
  if (dragging && engine::Input::GetKeyDown(engine::KeyCode::kEscape)) EndDrag();
}

// May run twice for one drag, on Escape and again on release; the cleared copy handle and dragging
// flag keep the second run from sending another end message.
void DragItem::EndDrag() {
  if (drag_copy) {
    engine::Object::Destroy(drag_copy);
    drag_copy = nullptr;
  }
  RestoreSource();
  if (dragging) {
    // Cleared before the message, so a receiver that calls EndDrag doesn't cause a second one.
    dragging = false;
    Send(kDragEndSuffix, ObjectArray());
  }
}

void DragItem::RestoreSource() {
  if (!dim_source) return;
  if (auto group = source ? source->GetComponent<engine::CanvasGroup>() : nullptr) {
    // Puts back the saved value, for example 0.8 after the drag set it to 0. A group added for the
    // drag stays on the source.
    group->SetAlpha(source_opacity);
  } else if (source_group) {
    source_group->SetAlpha(1);
    engine::Object::Destroy(source_group);
  }
}

rt::Ref<engine::Component> DragItem::Clone() const {
  auto copy = rt::MakeRef<DragItem>();
  CopySettingsTo(*copy);
  return copy;
}

// The canvas isn't copied; a clone finds its own in Start.
void DragItem::CopySettingsTo(DragItem& copy) const {
  copy.prefix = prefix;
  copy.dim_source = dim_source;
  copy.copy_opacity = copy_opacity;
  copy.offset = offset;
}

}  // namespace ui
