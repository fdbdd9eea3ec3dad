// UI widgets of the headless engine: Text, Slider and Button keep their state where code and
// tests read it; input is injected (Button::Click). Nothing is drawn.
//
//   auto text = go->AddComponent<engine::Text>();  text->SetText("Loading");
//   button->OnClick().AddListener(this, &Panel::OnRetryClicked);   // identity: target + method
//   button->OnClick().RemoveListener(this, &Panel::OnRetryClicked);
//   button->Click();                                // what a tap on the button does
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"

namespace engine {

// A parameterless UI event. A listener is identified by its target and method, so the same
// pair added twice is called twice and removing it removes one registration.
class UnityEvent {
 public:
  struct Key {
    const void* target = nullptr;
    std::string method;
    bool operator==(const Key&) const = default;
  };

  void AddListener(Key key, std::function<void()> call);
  // Removes the most recently added listener with this key; false when there is none.
  bool RemoveListener(const Key& key);
  void RemoveAllListeners() { listeners_.clear(); }
  int GetListenerCount() const { return static_cast<int>(listeners_.size()); }
  // Calls the listeners registered when the call starts, in order.
  void Invoke();

  template <typename T>
  void AddListener(T* target, void (T::*method)()) {
    AddListener(MakeKey(target, method), [target, method] { (target->*method)(); });
  }
  template <typename T>
  bool RemoveListener(T* target, void (T::*method)()) {
    return RemoveListener(MakeKey(target, method));
  }

 private:
  template <typename T>
  static Key MakeKey(T* target, void (T::*method)()) {
    std::string bytes(sizeof method, '\0');
    std::memcpy(bytes.data(), &method, sizeof method);
    return {target, std::move(bytes)};
  }

  struct Listener {
    Key key;
    std::function<void()> call;
  };
  std::vector<Listener> listeners_;
};

class Text : public MonoBehaviour {
 public:
  const std::string& GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

class Slider : public MonoBehaviour {
 public:
  float Value() const { return value_; }
  // Clamped to [MinValue, MaxValue].
  void SetValue(float value);
  float MinValue() const { return min_; }
  float MaxValue() const { return max_; }
  void SetRange(float min, float max);

 private:
  float value_ = 0;
  float min_ = 0;
  float max_ = 1;
};

class Button : public MonoBehaviour {
 public:
  UnityEvent& OnClick() { return on_click_; }
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool interactable) { interactable_ = interactable; }
  // A tap: runs the click listeners when the button is interactable, enabled and on an active
  // object; false when it was ignored.
  bool Click();

 private:
  UnityEvent on_click_;
  bool interactable_ = true;
};

}  // namespace engine
