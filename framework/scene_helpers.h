// Small scene components: scene loading by name, a countdown text, a collapsing panel, a filled
// progress image with a colour ramp, hue and integer setters for a gradient graphic, and a
// persistent host object on which static code runs coroutines.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/ui_extensions.h"
#include "engine/ui_widgets.h"

namespace fw {

class SceneLoadHelper {
 public:
  // Loads the scene by name, replacing the loaded ones.
  static void LoadScene(const std::string& name);
};

class CountdownText : public engine::MonoBehaviour {
 public:
  static constexpr const char* kPrefix = "Starting in ";
  static constexpr const char* kSuffix = " s";

  engine::Handle<engine::GameObject> activate_at_zero;
  engine::Handle<engine::Text> text;
  int32_t count = 10;

  void Start() override;
  void Tick();
  bool Running() const { return running_ != nullptr; }

 private:
  engine::Routine Repeat();
  rt::Ref<engine::Coroutine> running_;
};

class CollapseToggle : public engine::MonoBehaviour {
 public:
  static constexpr const char* kClickMessage = "CollapseToggle: toggled";

  engine::Handle<engine::Button> button;
  engine::Handle<engine::RectTransform> target;
  bool expanded = false;
  float duration = 0.35f;

  void Start() override;
  void OnDestroy() override;
  void OnClick();
  float StartHeight() const { return start_height_; }

 private:
  float start_height_ = 0;
  bool subscribed_ = false;
};

// Fill amount and colour of a filled image: the colour runs along the list of colours as the
// fill grows.
class FillGradientImage : public engine::MonoBehaviour {
 public:
  static constexpr const char* kNotFilledWarning = "FillGradientImage: the image is not filled";

  engine::Handle<engine::Image> image;
  std::vector<engine::Color> colors;

  void Awake() override { Validate(); }
  void Validate();
  void Start() override;
  void Update() override;
  float Fill() const;
  // Clamped to 0-1.
  void SetFill(float value);
  // The colour for a fill (the image's alpha not applied).
  engine::Color ColorAt(float fill) const;
};

// The hue ramp on the colour's 0-1 scale: red at 0, through magenta, blue, cyan, green and yellow
// back to red at 1, continuous at every segment boundary.
engine::Color HueRamp(float value, float alpha);

class HueColorSetter : public engine::MonoBehaviour {
 public:
  engine::Handle<engine::GradientGraphic> graphic;

  void Start() override;
  void SetFirstColor(float value);
  void SetSecondColor(float value);
  engine::Color FirstColor() const { return first_; }
  engine::Color SecondColor() const { return second_; }

 private:
  engine::Color first_{1, 1, 1, 1}, second_{1, 1, 1, 1};
};

class IntSettingSetter : public engine::MonoBehaviour {
 public:
  engine::Handle<engine::GradientGraphic> graphic;
  engine::Handle<engine::Text> label;

  void ShowValue();
  // The setting takes the value cut to an int; the label shows the value as given.
  void SetValue(float value);
};

// A host object kept across scene loads for coroutines of static code.
class ComponentFactory : public engine::MonoBehaviour {
 public:
  static constexpr const char* kObjectName = "ComponentFactory";
  static constexpr const char* kRemovedPrefix = "ComponentFactory: removed ";

  // The live instance; made when none lives, after destroying the objects of other instances.
  static engine::Handle<ComponentFactory> Instance();
  static rt::Ref<engine::Coroutine> StartRoutine(rt::Ref<rt::Object> routine);

 private:
  static engine::Handle<ComponentFactory>& Slot();
};

}  // namespace fw
