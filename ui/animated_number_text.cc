// The counting label, the app restart and the vector shortcuts.
#include "ui/animated_number_text.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "framework/persistent_object_host.h"
#include "runtime/number_format.h"

namespace ui {

// Counts a label's number up or down to the amounts its source reports. Attach subscribes to the
// source, each report reaches AnimateTo, and the tween started there feeds every step through
// ShowValue, which writes the text and switches the object on or off. shown_ holds the number and
// written_ the text last put on the label; both change together, so a text that differs from
// written_ was set elsewhere. The helpers below restart the object world and check or build
// vectors.
void AnimatedNumberText::BindComponents() {
  if (!source) source = GetComponent<VisualPool>();
  if (!text) text = GetComponent<engine::Text>();
}

void AnimatedNumberText::Attach() {
  if (text) {
    text->SetText("");
    written_.clear();
    shown_ = 0;
  }
  if (source) source->amount_shown.AddListener(this, &AnimatedNumberText::HandleAmountShown);
  GetGameObject()->SetActive(always_visible);
}

void AnimatedNumberText::Detach() {
  if (count_) count_->Kill();
  count_ = nullptr;
  if (source) source->amount_shown.RemoveListener(this, &AnimatedNumberText::HandleAmountShown);
}

bool AnimatedNumberText::ReadText(double* value) const {
  std::string current = text ? text->GetText() : "";
  // An empty label reads as a valid 0, so AnimateTo does not put the fallback text into it.
  if (current.empty()) {
    *value = 0;
    return true;
  }
  return rt::ParseNumber(current, value) == rt::ParseStatus::kOk && std::isfinite(*value);
}

double AnimatedNumberText::ShownValue() {
  if (text && text->GetText() != written_) {
    double read = 0;
    // An unreadable text counts as 0 here and stays on the label; AnimateTo is what replaces it.
    shown_ = ReadText(&read) ? read : 0;
    written_ = text->GetText();
  }
  return shown_;
}

void AnimatedNumberText::AnimateTo(double value) {
  if (!text) return;
  if (text->GetText() != written_) {
    double read = 0;
    if (!ReadText(&read)) {
      text->SetText(kFallbackText);
      read = 0;
    }
    shown_ = read;
    written_ = text->GetText();
  }
  // One count at a time: the old one stops where it is and the new one goes on from there.
  if (count_) count_->Kill();
  // The tween needs a finite target: NaN becomes 0, and minus infinity becomes -1e15.
  if (!std::isfinite(value)) value = std::isnan(value) ? 0 : std::copysign(1e15, value);
  engine::Handle<AnimatedNumberText> self(this);
  // Copied, because ShowValue changes shown_ at each step while the start must stay fixed.
  double start = shown_;
  count_ = engine::Tweens::To<double>([start] { return start; },
                                      [self](double v) {
                                        if (self) self->ShowValue(v);
                                      },
                                      value, kCountSeconds);
  count_->OnComplete([self] {
    if (self) self->RefreshVisibility();
  });
}

void AnimatedNumberText::ShowValue(double value) {
  if (text) {
    // Keeps the unrounded number: at 1234.4 format B shows "1,234", yet a new count starts from
    // 1234.4.
    shown_ = value;
    written_ = rt::FormatNumber(value, alternate_format ? kFormatA : kFormatB);
    text->SetText(written_);
  }
  SetVisible(value > 0 || always_visible);
}

void AnimatedNumberText::SetVisible(bool visible) { GetGameObject()->SetActive(visible); }

void AnimatedNumberText::RefreshVisibility() {
  SetVisible((source && source->LastAmount() > 0) || always_visible);
}

void AppRestart::DestroyKeptObjects() { fw::PersistentObjectHost::DestroyAll(); }

engine::Routine AppRestart::ReloadRoutine() {
  co_yield rt::MakeRef<engine::WaitForEndOfFrame>();
  engine::SceneManager::LoadSceneAsync(kStartSceneName, engine::LoadSceneMode::kSingle);
}

bool EngineShortcuts::WithinBounds(const std::vector<float>& values,
                                   const std::vector<float>& minimums,
                                   const std::vector<float>& maximums) {
  // Longer bound arrays pass; their extra entries are not read.
  if (minimums.size() < values.size() || maximums.size() < values.size()) {
    throw std::invalid_argument(
        "EngineShortcuts.WithinBounds: a bound array is shorter than the values");
  }
  for (size_t i = 0; i < values.size(); ++i) {
    // With values {1, 5}, minimums {0, 0} and maximums {3, 3}, 1 passes and 5 > 3 returns false.
    if (values[i] < minimums[i]) return false;
    if (values[i] > maximums[i]) return false;
  }
  return true;
}

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
}  // namespace

engine::Vector2 EngineShortcuts::PositiveInfinity2() { return {kInf, kInf}; }
engine::Vector2 EngineShortcuts::NegativeInfinity2() { return {-kInf, -kInf}; }
engine::Vector3 EngineShortcuts::PositiveInfinity3() { return {kInf, kInf, kInf}; }
engine::Vector3 EngineShortcuts::NegativeInfinity3() { return {-kInf, -kInf, -kInf}; }
engine::Vector4 EngineShortcuts::PositiveInfinity4() { return {kInf, kInf, kInf, kInf}; }
engine::Vector4 EngineShortcuts::NegativeInfinity4() { return {-kInf, -kInf, -kInf, -kInf}; }

}  // namespace ui
