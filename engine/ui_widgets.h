// UI widgets of the headless engine. Every widget keeps its state where code and tests read it
// and takes injected input (Button::Click, InputField::EndEdit, setting a value); nothing is drawn.
//
//   auto text = go->AddComponent<engine::Text>();  text->SetText("Loading");
//   button->OnClick().AddListener(this, &Panel::OnRetryClicked);   // identity: target + method
//   button->OnClick().RemoveListener(this, &Panel::OnRetryClicked);
//   button->Click();                                // what a tap on the button does
//   toggle->OnValueChanged().AddListener(this, &Panel::OnToggled);  // void OnToggled(bool)
//
// Value widgets (Slider, Toggle, Dropdown, InputField, Scrollbar, ScrollRect) raise their
// value-changed event only when a set changes the value. The canvas pieces: Canvas marks the
// root of a drawn tree, CanvasGroup fades and blocks pointer hits for its subtree, RectTransform
// gives an object its rectangle size (its placement stays the Transform's), Image shows a sprite.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/rendering.h"

namespace engine {

// A UI event with the listed argument types. A listener is identified by its target and method,
// so the same pair added twice is called twice and removing it removes one registration.
template <typename... A>
class BasicUnityEvent {
 public:
  struct Key {
    const void* target = nullptr;
    std::string method;
    bool operator==(const Key&) const = default;
  };

  void AddListener(Key key, std::function<void(A...)> call) {
    listeners_.push_back({std::move(key), std::move(call)});
  }
  // Removes the most recently added listener with this key; false when there is none.
  bool RemoveListener(const Key& key) {
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
      if (it->key == key) {
        listeners_.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int GetListenerCount() const { return static_cast<int>(listeners_.size()); }
  // Calls the listeners registered when the call starts, in order.
  void Invoke(A... args) {
    auto snapshot = listeners_;
    for (auto& l : snapshot) l.call(args...);
  }

  template <typename T>
  void AddListener(T* target, void (T::*method)(A...)) {
    AddListener(MakeKey(target, method),
                [target, method](A... args) { (target->*method)(args...); });
  }
  template <typename T>
  bool RemoveListener(T* target, void (T::*method)(A...)) {
    return RemoveListener(MakeKey(target, method));
  }

 private:
  template <typename T>
  static Key MakeKey(T* target, void (T::*method)(A...)) {
    std::string bytes(sizeof method, '\0');
    std::memcpy(bytes.data(), &method, sizeof method);
    return {target, std::move(bytes)};
  }

  struct Listener {
    Key key;
    std::function<void(A...)> call;
  };
  std::vector<Listener> listeners_;
};

using UnityEvent = BasicUnityEvent<>;

class Canvas : public MonoBehaviour {
 public:
  int SortingOrder() const { return sorting_order_; }
  void SetSortingOrder(int order) { sorting_order_ = order; }
  rt::Ref<Component> Clone() const override;

 private:
  int sorting_order_ = 0;
};

class CanvasGroup : public Component {
 public:
  float Alpha() const { return alpha_; }
  // Clamped to [0, 1].
  void SetAlpha(float alpha);
  bool BlocksRaycasts() const { return blocks_raycasts_; }
  void SetBlocksRaycasts(bool blocks) { blocks_raycasts_ = blocks; }
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool interactable) { interactable_ = interactable; }
  rt::Ref<Component> Clone() const override;

 private:
  float alpha_ = 1;
  bool blocks_raycasts_ = true;
  bool interactable_ = true;
};

class RectTransform : public Component {
 public:
  enum class Axis { kHorizontal = 0, kVertical = 1 };
  // The rectangle's width and height (its size delta: the headless layout keeps anchors from
  // stretching it).
  Vector2 RectSize() const { return size_; }
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  rt::Ref<Component> Clone() const override;

  Vector2 Pivot() const { return pivot_; }
  void SetPivot(const Vector2& pivot) { pivot_ = pivot; }
  Vector2 AnchorMin() const { return anchor_min_; }
  void SetAnchorMin(const Vector2& anchor) { anchor_min_ = anchor; }
  Vector2 AnchorMax() const { return anchor_max_; }
  void SetAnchorMax(const Vector2& anchor) { anchor_max_ = anchor; }
  Vector2 AnchoredPosition() const { return anchored_position_; }
  void SetAnchoredPosition(const Vector2& position) { anchored_position_ = position; }
  Vector2 SizeDelta() const { return size_; }
  void SetSizeDelta(const Vector2& size) { size_ = size; }
  // The lower-left and upper-right corners relative to the anchors; setting one moves that
  // corner alone, changing the size and the anchored position together.
  Vector2 OffsetMin() const;
  void SetOffsetMin(const Vector2& offset);
  Vector2 OffsetMax() const;
  void SetOffsetMax(const Vector2& offset);

 private:
  Vector2 size_{100, 100};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchor_min_{0.5f, 0.5f};
  Vector2 anchor_max_{0.5f, 0.5f};
  Vector2 anchored_position_;
};

// The base of the drawn widgets: a tint colour and the material that draws it (a default one
// made on first use).
class Graphic : public MonoBehaviour {
 public:
  Color GetColor() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  rt::Ref<Material> GetMaterial();
  void SetMaterial(rt::Ref<Material> material);

 private:
  Color color_{1, 1, 1, 1};
  rt::Ref<Material> material_;
};

class Image : public Graphic {
 public:
  enum class Type : int32_t { kSimple = 0, kSliced = 1, kTiled = 2, kFilled = 3 };
  Type ImageType() const { return type_; }
  void SetImageType(Type type) { type_ = type; }
  const Handle<Object>& Sprite() const { return sprite_; }
  void SetSprite(Handle<Object> sprite) { sprite_ = std::move(sprite); }
  float FillAmount() const { return fill_amount_; }
  // Clamped to [0, 1].
  void SetFillAmount(float amount);
  bool RaycastTarget() const { return raycast_target_; }
  void SetRaycastTarget(bool target) { raycast_target_ = target; }
  rt::Ref<Component> Clone() const override;

 private:
  Handle<Object> sprite_;
  Type type_ = Type::kSimple;
  float fill_amount_ = 1;
  bool raycast_target_ = true;
};

// Shows a texture as it is.
class RawImage : public Graphic {
 public:
  const Handle<Object>& Texture() const { return texture_; }
  void SetTexture(Handle<Object> texture) { texture_ = std::move(texture); }
  rt::Ref<Component> Clone() const override;

 private:
  Handle<Object> texture_;
};

class Text : public MonoBehaviour {
 public:
  const std::string& GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  rt::Ref<Component> Clone() const override;

 private:
  std::string text_;
};

class Slider : public MonoBehaviour {
 public:
  float Value() const { return value_; }
  // Clamped to [MinValue, MaxValue]; raises OnValueChanged when the value changes.
  void SetValue(float value);
  float MinValue() const { return min_; }
  float MaxValue() const { return max_; }
  void SetRange(float min, float max);
  BasicUnityEvent<float>& OnValueChanged() { return on_value_changed_; }

 private:
  float value_ = 0;
  float min_ = 0;
  float max_ = 1;
  BasicUnityEvent<float> on_value_changed_;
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

class ToggleGroup;

class Toggle : public MonoBehaviour {
 public:
  bool IsOn() const { return is_on_; }
  // Raises OnValueChanged when the state changes; turning a grouped toggle on turns the group's
  // other toggles off, and the group may refuse turning its last one off.
  void SetIsOn(bool on);
  const Handle<ToggleGroup>& Group() const { return group_; }
  void SetGroup(Handle<ToggleGroup> group);
  BasicUnityEvent<bool>& OnValueChanged() { return on_value_changed_; }
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void Apply(bool on);

  bool is_on_ = false;
  Handle<ToggleGroup> group_;
  BasicUnityEvent<bool> on_value_changed_;
};

class ToggleGroup : public MonoBehaviour {
 public:
  bool AllowSwitchOff() const { return allow_switch_off_; }
  void SetAllowSwitchOff(bool allow) { allow_switch_off_ = allow; }
  bool AnyTogglesOn() const;
  // The live toggles of the group, in the order they joined.
  std::vector<Handle<Toggle>> Toggles() const;

 private:
  friend class Toggle;
  void Join(Toggle* toggle);
  void Leave(Toggle* toggle);
  void TurnOthersOff(Toggle* on);

  bool allow_switch_off_ = false;
  std::vector<rt::WeakRef<Toggle>> toggles_;  // a toggle holds its group
};

class Dropdown : public MonoBehaviour {
 public:
  const std::vector<std::string>& Options() const { return options_; }
  // Keeps the value inside the new options.
  void SetOptions(std::vector<std::string> options);
  int Value() const { return value_; }
  // Clamped to the options (0 without options); raises OnValueChanged with the new index when
  // it changes.
  void SetValue(int value);
  BasicUnityEvent<int>& OnValueChanged() { return on_value_changed_; }

 private:
  std::vector<std::string> options_;
  int value_ = 0;
  BasicUnityEvent<int> on_value_changed_;
};

class InputField : public MonoBehaviour {
 public:
  const std::string& GetText() const { return text_; }
  // Raises OnValueChanged with the new text when it changes.
  void SetText(std::string text);
  // What the end of an edit does (the user leaves the field or submits): raises OnEndEdit.
  void EndEdit();
  BasicUnityEvent<std::string>& OnValueChanged() { return on_value_changed_; }
  BasicUnityEvent<std::string>& OnEndEdit() { return on_end_edit_; }

 private:
  std::string text_;
  BasicUnityEvent<std::string> on_value_changed_;
  BasicUnityEvent<std::string> on_end_edit_;
};

class Scrollbar : public MonoBehaviour {
 public:
  float Value() const { return value_; }
  // Clamped to [0, 1]; raises OnValueChanged when the value changes.
  void SetValue(float value);
  float Size() const { return size_; }
  // Clamped to [0, 1].
  void SetSize(float size);
  BasicUnityEvent<float>& OnValueChanged() { return on_value_changed_; }

 private:
  float value_ = 0;
  float size_ = 0.2f;
  BasicUnityEvent<float> on_value_changed_;
};

class ScrollRect : public MonoBehaviour {
 public:
  // (horizontal, vertical), each in [0, 1]; 1 vertical is the top.
  Vector2 NormalizedPosition() const { return position_; }
  // Clamped; raises OnValueChanged when the position changes.
  void SetNormalizedPosition(Vector2 position);
  const Handle<RectTransform>& Content() const { return content_; }
  void SetContent(Handle<RectTransform> content) { content_ = std::move(content); }
  BasicUnityEvent<Vector2>& OnValueChanged() { return on_value_changed_; }

 private:
  Vector2 position_{0, 1};
  Handle<RectTransform> content_;
  BasicUnityEvent<Vector2> on_value_changed_;
};

}  // namespace engine
