// The small scene components' steps.
#include "framework/scene_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/tween.h"

namespace fw {

using engine::Color;
using engine::Handle;

void SceneLoadHelper::LoadScene(const std::string& name) {
  engine::SceneManager::LoadScene(name, engine::LoadSceneMode::kSingle);
}

void CountdownText::Start() { running_ = StartCoroutine(Repeat()); }

// The wait comes before the first tick, so the text is untouched for a second. From 10 the first
// text is "Starting in 9 s", and the tenth tick shows 0, activates the object and ends the loop.
engine::Routine CountdownText::Repeat() {
  while (true) {
    co_yield rt::MakeRef<engine::WaitForSeconds>(1.0f);
    Tick();
    if (count <= 0) break;
  }
  // Running() reads this reference, so it must be cleared when the loop ends.
  running_ = nullptr;
}

void CountdownText::Tick() {
  --count;
  if (text) text->SetText(kPrefix + std::to_string(count) + kSuffix);
  if (count == 0 && activate_at_zero) activate_at_zero->SetActive(true);
}

void CollapseToggle::Start() {
  if (button) {
    button->OnClick().AddListener(this, &CollapseToggle::OnClick);
    // Remembers that the listener was added, so OnDestroy removes it only then, and only if the
    // button still lives.
    subscribed_ = true;
  }
  // These two assignments replace whatever was set on the fields before Start. The target's height
  // at this moment is the one a collapse returns to.
  expanded = false;
  duration = 0.35f;
  if (target) start_height_ = target->RectSize().y;
}

void CollapseToggle::OnDestroy() {
  if (subscribed_ && button) button->OnClick().RemoveListener(this, &CollapseToggle::OnClick);
}

void CollapseToggle::OnClick() {
  engine::Debug::Log(kClickMessage);
  if (!target) return;
  auto own = GetComponent<engine::RectTransform>();
  float width = target->RectSize().x;
  // Expanding takes the height of this component's own rectangle, or 0 without one. With a start
  // height of 40 and an own height of 300, the first click runs to 300 and the second back to 40.
  // The width aimed at is the present one.
  float height = expanded ? start_height_ : (own ? own->RectSize().y : 0.0f);
  // The closures capture this copy of the handle rather than the component, so they do not reach
  // through this object while the tween runs.
  Handle<engine::RectTransform> rect = target;
  auto tween = engine::Tweens::To<engine::Vector2>(
      [rect] { return rect->RectSize(); },
      [rect](engine::Vector2 size) {
        rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::kHorizontal, size.x);
        rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::kVertical, size.y);
      },
      {width, height}, duration);
  tween->SetTarget(target.Ref());
  // Flips at once, not when the tween ends, so a click in the middle of the movement already aims
  // the other way.
  expanded = !expanded;
}

void FillGradientImage::Validate() {
  if (!image) image = GetComponent<engine::Image>();
}

void FillGradientImage::Start() {
  if (image && image->ImageType() != engine::Image::Type::kFilled) {
    engine::Debug::LogWarning(kNotFilledWarning);
  }
}

float FillGradientImage::Fill() const { return image ? image->FillAmount() : 0.0f; }

void FillGradientImage::SetFill(float value) {
  if (image) image->SetFillAmount(std::clamp(value, 0.0f, 1.0f));
}

Color FillGradientImage::ColorAt(float fill) const {
  // Must come before the arithmetic: the size is unsigned, and an empty list minus one would wrap
  // to a huge number.
  if (colors.empty()) return {};
  // With three colours a fill of 0.75 gives p = 1.5, so i = 1 and the result is halfway between
  // the second and third. A fill of 1 gives i = 2, which has no successor, and answers the last
  // colour; a negative fill answers the first.
  float p = fill * static_cast<float>(colors.size() - 1);
  int i = static_cast<int>(std::floor(p));
  if (i < 0) return colors.front();
  if (static_cast<size_t>(i) + 1 < colors.size())
    return Color::Lerp(colors[i], colors[i + 1], p - i);
  return colors.back();
}

void FillGradientImage::Update() {
  if (!image || colors.empty()) return;
  Color c = ColorAt(image->FillAmount());
  // The image keeps its own alpha, so a fade made elsewhere survives the recolouring each frame.
  c.a = image->GetColor().a;
  image->SetColor(c);
}

Color HueRamp(float a, float alpha) {
  // Six equal segments of 1/6 each; within one, a single channel runs between 0 and 1.
  a = std::clamp(std::isfinite(a) ? a : 0.0f, 0.0f, 1.0f);
  const float s = 6.0f * a;
  // At a = 1, s is 6 and would name a seventh segment. The limit keeps it in the last with f = 1,
  // which gives red again. At a = 0.25, s is 1.5, so segment 1 with f = 0.5 gives {0.5, 0, 1}.
  const int segment = std::min(5, static_cast<int>(s));
  const float f = s - static_cast<float>(segment);
  switch (segment) {
    case 0:
      return {1, 0, f, alpha};
    case 1:
      return {1 - f, 0, 1, alpha};
    case 2:
      return {0, f, 1, alpha};
    case 3:
      return {0, 1, 1 - f, alpha};
    case 4:
      return {f, 1, 0, alpha};
    default:
      return {1, 1 - f, 0, alpha};
  }
}

// Takes over the graphic's colours mainly for their alpha, which the two setters carry into each
// new hue.
void HueColorSetter::Start() {
  if (!graphic) return;
  first_ = graphic->GetColor();
  second_ = graphic->SecondColor();
}

void HueColorSetter::SetFirstColor(float value) {
  first_ = HueRamp(value, first_.a);
  if (graphic) graphic->SetColor(first_);
}

void HueColorSetter::SetSecondColor(float value) {
  second_ = HueRamp(value, second_.a);
  if (graphic) graphic->SetSecondColor(second_);
}

void IntSettingSetter::ShowValue() {
  if (label && graphic) label->SetText(std::to_string(graphic->Setting()));
}

void IntSettingSetter::SetValue(float value) {
  if (graphic) {
    // The upper bound is the largest float below 2^31; the greatest int itself would round up to
    // 2^31 as a float and overflow the cast. NaN and the infinities become 0, and -2.7 becomes -2.
    float cut =
        std::isfinite(value) ? std::trunc(std::clamp(value, -2147483648.0f, 2147483520.0f)) : 0.0f;
    graphic->SetSetting(static_cast<int32_t>(cut));
  }
  if (label) {
    // The general format: the shortest text that reads back as the same float.
    char text[32];
    // Nine significant digits are enough to read any finite float back exactly. 0.1 stops at the
    // first precision, 12.5 at the third. NaN equals nothing, so it runs through all nine and
    // keeps the last text.
    for (int precision = 1; precision <= 9; ++precision) {
      std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
      if (std::strtof(text, nullptr) == value) break;
    }
    label->SetText(text);
  }
}

// Returns a reference, so Instance() can store the new component in the one static handle.
Handle<ComponentFactory>& ComponentFactory::Slot() {
  static Handle<ComponentFactory> instance;
  return instance;
}

Handle<ComponentFactory> ComponentFactory::Instance() {
  Handle<ComponentFactory>& slot = Slot();
  if (slot) return slot;
  // Reached only when no live instance is registered. The name is logged before the destruction,
  // and whole objects are destroyed, not just their components.
  for (auto& other : engine::Object::FindObjectsOfType<ComponentFactory>()) {
    engine::Debug::Log(std::string(kRemovedPrefix) + other->GetGameObject()->Name());
    engine::Object::DestroyImmediate(other->GetGameObject());
  }
  auto go = engine::GameObject::Create(kObjectName);
  // Without this a scene change would destroy the host and end the coroutines running on it.
  engine::Object::DontDestroyOnLoad(go);
  slot = go->AddComponent<ComponentFactory>();
  return slot;
}

rt::Ref<engine::Coroutine> ComponentFactory::StartRoutine(rt::Ref<rt::Object> routine) {
  return Instance()->StartCoroutine(std::move(routine));
}

}  // namespace fw
