// The label next to an amount stack: when the stack reports an amount shown, the number counts
// from the value on show to the new amount in 0.5 s, and the label hides itself while the amount
// is 0 (unless always visible). Beside it, the small helpers the module uses around it: the
// restart of the app's object world, and vector shortcuts.
//
//   label->source = stack;  label->text = text;   // or both bound from the own object
//   stack->SetAmount(false, 1500);                 // ... "0" -> "1,500" once the chips settle
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "engine/ui_widgets.h"
#include "ui/visual_pool.h"

namespace ui {

class AnimatedNumberText : public engine::MonoBehaviour {
 public:
  static constexpr float kCountSeconds = 0.5f;
  // Format A (alternate) and format B, and what replaces a text that is no number.
  static constexpr const char* kFormatA = "N2";
  static constexpr const char* kFormatB = "N0";
  static constexpr const char* kFallbackText = "0";

  engine::Handle<VisualPool> source;
  engine::Handle<engine::Text> text;
  bool always_visible = false;
  bool alternate_format = false;

  // Takes the own object's stack and text where none is set (set-up).
  void BindComponents();
  // Empties the text, listens to the stack, and shows the label only when always visible.
  void Attach();
  void Detach();
  void Awake() override {
    BindComponents();
    Attach();
  }
  void OnDestroy() override { Detach(); }

  // Counts from the value on show to value; a count still running is stopped where it is, and
  // the new one starts from there.
  virtual void AnimateTo(double value);
  // Activates or deactivates the own object.
  virtual void SetVisible(bool visible);
  // The number on show. It is kept as a number; a text changed by someone else is read again
  // (and a text that is no number counts as 0, after it becomes the fallback text).
  double ShownValue();
  void ShowValue(double value);
  void RefreshVisibility();

  const rt::Ref<engine::Tween>& Count() const { return count_; }

 private:
  void HandleAmountShown(double value) { AnimateTo(value); }
  bool ReadText(double* value) const;

  double shown_ = 0;
  std::string written_;  // the text last written, to tell an outside change
  rt::Ref<engine::Tween> count_;
};

class AppRestart {
 public:
  // The client's first scene, which builds the app up from nothing.
  static constexpr const char* kStartSceneName = "Boot";

  // Destroys every object kept alive across scene loads.
  static void DestroyKeptObjects();
  // Waits for the end of the frame, then starts loading the start scene alone (single mode);
  // ends without waiting for the load.
  static engine::Routine ReloadRoutine();
};

class EngineShortcuts {
 public:
  // Every value within its minimum and maximum (a value that is not a number passes); true for
  // no values. Throws std::invalid_argument when a bound array is shorter than the values.
  static bool WithinBounds(const std::vector<float>& values, const std::vector<float>& minimums,
                           const std::vector<float>& maximums);
  static engine::Vector2 PositiveInfinity2();
  static engine::Vector2 NegativeInfinity2();
  static engine::Vector3 PositiveInfinity3();
  static engine::Vector3 NegativeInfinity3();
  static engine::Vector4 PositiveInfinity4();
  static engine::Vector4 NegativeInfinity4();
};

}  // namespace ui
