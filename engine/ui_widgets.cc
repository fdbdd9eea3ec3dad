// Widget state, the value-changed rules and the toggle groups.
#include "engine/ui_widgets.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/rendering.h"

namespace engine {

// Copies widgets, does the rectangle arithmetic and decides when a change event is raised. The
// value setters store the new value before raising the event, so a listener reading the widget
// sees the new state, and a set that changes nothing stays silent. Changing a slider's range or a
// dropdown's options goes back through the value setter, so a value forced to move is reported
// too. Toggles and their group call each other to keep at most one on. Clones copy field by field,
// so a new field must be added there to be carried over.
rt::Ref<Component> Canvas::Clone() const {
  auto copy = rt::MakeRef<Canvas>();
  copy->sorting_order_ = sorting_order_;
  return copy;
}

void CanvasGroup::SetAlpha(float alpha) { alpha_ = std::clamp(alpha, 0.0f, 1.0f); }

rt::Ref<Component> CanvasGroup::Clone() const {
  auto copy = rt::MakeRef<CanvasGroup>();
  copy->alpha_ = alpha_;
  copy->blocks_raycasts_ = blocks_raycasts_;
  copy->interactable_ = interactable_;
  return copy;
}

// The anchored position stays, so the rectangle grows around its pivot: with pivot 0.5, going from
// 100 to 140 moves both edges by 20.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  (axis == Axis::kHorizontal ? size_.x : size_.y) = size;
}

rt::Ref<Component> RectTransform::Clone() const {
  auto copy = rt::MakeRef<RectTransform>();
  copy->size_ = size_;
  copy->pivot_ = pivot_;
  copy->anchor_min_ = anchor_min_;
  copy->anchor_max_ = anchor_max_;
  copy->anchored_position_ = anchored_position_;
  return copy;
}

Vector2 RectTransform::OffsetMin() const {
  return {anchored_position_.x - size_.x * pivot_.x, anchored_position_.y - size_.y * pivot_.y};
}

void RectTransform::SetOffsetMin(const Vector2& offset) {
  Vector2 current = OffsetMin();
  Vector2 d{offset.x - current.x, offset.y - current.y};
  size_ = {size_.x - d.x, size_.y - d.y};
  // Shifting by the pivot's remainder keeps the upper-right corner still. From size 100, pivot 0.5
  // and position 0, moving the left edge from -50 to -30 gives size 80 and position 10, so the
  // right edge remains 10 + 40 = 50.
  anchored_position_ = {anchored_position_.x + d.x * (1 - pivot_.x),
                        anchored_position_.y + d.y * (1 - pivot_.y)};
}

Vector2 RectTransform::OffsetMax() const {
  return {anchored_position_.x + size_.x * (1 - pivot_.x),
          anchored_position_.y + size_.y * (1 - pivot_.y)};
}

void RectTransform::SetOffsetMax(const Vector2& offset) {
  Vector2 current = OffsetMax();
  Vector2 d{offset.x - current.x, offset.y - current.y};
  size_ = {size_.x + d.x, size_.y + d.y};
  anchored_position_ = {anchored_position_.x + d.x * pivot_.x,
                        anchored_position_.y + d.y * pivot_.y};
}

void Image::SetFillAmount(float amount) { fill_amount_ = std::clamp(amount, 0.0f, 1.0f); }

rt::Ref<Material> Graphic::GetMaterial() {
  if (!material_) material_ = rt::MakeRef<Material>("Default UI Material");
  return material_;
}

void Graphic::SetMaterial(rt::Ref<Material> material) { material_ = std::move(material); }

rt::Ref<Component> RawImage::Clone() const {
  auto copy = rt::MakeRef<RawImage>();
  // The colour is private to Graphic, so it goes through the accessors.
  copy->SetColor(GetColor());
  copy->texture_ = texture_;
  return copy;
}

rt::Ref<Component> Image::Clone() const {
  auto copy = rt::MakeRef<Image>();
  copy->SetColor(GetColor());
  copy->sprite_ = sprite_;
  copy->type_ = type_;
  copy->fill_amount_ = fill_amount_;
  copy->raycast_target_ = raycast_target_;
  return copy;
}

rt::Ref<Component> Text::Clone() const {
  auto copy = rt::MakeRef<Text>();
  copy->text_ = text_;
  return copy;
}

void Slider::SetValue(float value) {
  float clamped = std::clamp(value, min_, max_);
  if (clamped == value_) return;
  value_ = clamped;
  on_value_changed_.Invoke(value_);
}

void Slider::SetRange(float min, float max) {
  min_ = min;
  // std::clamp needs its low bound not above its high one; a range of 5 to 2 becomes 5 to 5.
  max_ = std::max(min, max);
  SetValue(value_);
}

bool Button::Click() {
  if (!interactable_ || !IsActiveAndEnabled()) return false;
  on_click_.Invoke();
  return true;
}

void Toggle::SetIsOn(bool on) {
  if (on == is_on_) return;
  if (!on && group_ && !group_->AllowSwitchOff()) {
    // The group keeps one toggle on: the only one that is on stays on.
    bool another_on = false;
    for (auto& t : group_->Toggles()) another_on = another_on || (t.get() != this && t->IsOn());
    if (!another_on) return;
  }
  Apply(on);
}

void Toggle::Apply(bool on) {
  is_on_ = on;
  // This toggle is already on when the others go off, so their listeners never find the group
  // empty. Their false events come before this one's true event.
  if (on && group_) group_->TurnOthersOff(this);
  on_value_changed_.Invoke(on);
}

void Toggle::SetGroup(Handle<ToggleGroup> group) {
  if (group_.get() == group.get()) return;
  if (group_) group_->Leave(this);
  group_ = std::move(group);
  if (group_) {
    group_->Join(this);
    // A toggle that joins while on wins over the one already on in the group.
    if (is_on_) group_->TurnOthersOff(this);
  }
}

void Toggle::OnDestroy() {
  if (group_) group_->Leave(this);
}

bool ToggleGroup::AnyTogglesOn() const {
  auto live = Toggles();
  return std::any_of(live.begin(), live.end(), [](auto& t) { return t->IsOn(); });
}

std::vector<Handle<Toggle>> ToggleGroup::Toggles() const {
  std::vector<Handle<Toggle>> live;
  for (auto& weak : toggles_) {
    if (auto t = weak.Lock(); IsAlive(t.get())) live.emplace_back(t);
  }
  return live;
}

void ToggleGroup::Join(Toggle* toggle) { toggles_.emplace_back(rt::Ref<Toggle>(toggle)); }

void ToggleGroup::Leave(Toggle* toggle) {
  // Expired references are swept out in the same pass.
  std::erase_if(toggles_, [toggle](auto& t) {
    auto locked = t.Lock();
    return !locked || locked.get() == toggle;
  });
}

void ToggleGroup::TurnOthersOff(Toggle* on) {
  // Toggles() returns a separate list, so listeners may join or leave the group during the loop.
  for (auto& t : Toggles()) {
    if (t.get() != on && t->IsOn()) t->Apply(false);
  }
}

void Dropdown::SetOptions(std::vector<std::string> options) {
  options_ = std::move(options);
  // With the value at 4, shrinking to three options moves it to 2 and raises the event; if the
  // index still fits, nothing is raised even though its text may differ.
  SetValue(value_);
}

void Dropdown::SetValue(int value) {
  // The size becomes an int before the subtraction, so an empty list gives -1 and then 0 instead
  // of wrapping around.
  int last = std::max(0, static_cast<int>(options_.size()) - 1);
  int clamped = std::clamp(value, 0, last);
  if (clamped == value_) return;
  value_ = clamped;
  on_value_changed_.Invoke(value_);
}

void InputField::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  on_value_changed_.Invoke(text_);
}

void InputField::EndEdit() { on_end_edit_.Invoke(text_); }

void Scrollbar::SetValue(float value) {
  float clamped = std::clamp(value, 0.0f, 1.0f);
  if (clamped == value_) return;
  value_ = clamped;
  on_value_changed_.Invoke(value_);
}

void Scrollbar::SetSize(float size) { size_ = std::clamp(size, 0.0f, 1.0f); }

void ScrollRect::SetNormalizedPosition(Vector2 position) {
  Vector2 clamped{std::clamp(position.x, 0.0f, 1.0f), std::clamp(position.y, 0.0f, 1.0f)};
  // Compared after clamping, so pushing further past an edge raises nothing; a move on both axes
  // raises one event.
  if (clamped == position_) return;
  position_ = clamped;
  on_value_changed_.Invoke(position_);
}

}  // namespace engine
