// Text, Slider and Button state and the click event.
#include "engine/ui_widgets.h"

#include <algorithm>

namespace engine {

void UnityEvent::AddListener(Key key, std::function<void()> call) {
  listeners_.push_back({std::move(key), std::move(call)});
}

bool UnityEvent::RemoveListener(const Key& key) {
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
    if (it->key == key) {
      listeners_.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

void UnityEvent::Invoke() {
  auto snapshot = listeners_;
  for (auto& l : snapshot) l.call();
}

void Slider::SetValue(float value) { value_ = std::clamp(value, min_, max_); }

void Slider::SetRange(float min, float max) {
  min_ = min;
  max_ = std::max(min, max);
  SetValue(value_);
}

bool Button::Click() {
  if (!interactable_ || !IsActiveAndEnabled()) return false;
  on_click_.Invoke();
  return true;
}

}  // namespace engine
