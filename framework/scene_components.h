// Small scene components driven by input and engine messages: a camera orbit under the mouse,
// an object moved by touch drags, a drag-and-select helper, a button that animates before its
// click, a link label drawn by the immediate-mode GUI, a setter of a localised term, and two
// value effects started on an object.
//
//   camera_object->AddComponent<fw::CameraMouseOrbit>();   // drag with button 0 to orbit
//   piece->AddComponent<fw::TouchDragMover>();              // follows moved touches
//   fw::TweenPunchEffect::Run(button_component);             // a short punch of its scale
//
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/immediate_gui.h"
#include "engine/localize.h"
#include "engine/math.h"
#include "engine/scroll_list.h"
#include "engine/transform.h"
#include "engine/ui_events.h"
#include "engine/ui_widgets.h"

namespace fw {

class CameraMouseOrbit : public engine::MonoBehaviour {
 public:
  engine::Handle<engine::Transform> camera;
  std::optional<engine::Vector2> last_mouse;
  float pitch = 0;
  float yaw = 0;
  float speed = 4.0f;

  // Takes the main camera's transform.
  void Start() override;
  void Update() override;
};

class TouchDragMover : public engine::MonoBehaviour {
 public:
  static constexpr const char* kHorizontalAxis = "Horizontal";
  static constexpr const char* kVerticalAxis = "Vertical";

  float speed = 30.0f;

  void Update() override;
  static void ReadAxes(float& horizontal, float& vertical);
};

// Drags its target by the mouse's movement and keeps it selected while it is dragged.
class SelectionHelper : public engine::MonoBehaviour,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler,
                        public engine::IEndDragHandler {
 public:
  engine::Handle<engine::Transform> target;
  engine::Vector3 start_position;
  engine::Vector3 current_position;
  engine::Vector3 last_mouse;

  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;
};

// A left click while interactable plays the animator's trigger and runs the click event a
// moment later, so the press animation shows before what the click does.
class AnimatedButton : public engine::MonoBehaviour, public engine::IPointerClickHandler {
 public:
  static constexpr const char* kTrigger = "Pressed";
  static constexpr const char* kDelayedCall = "InvokeClick";
  static constexpr float kClickDelay = 0.1f;

  bool interactable = true;
  // The click event, replaceable as a whole; the module's delegate it was made from, if any,
  // so the module reads back what it set.
  std::function<void()> on_click;
  rt::Ref<rt::Object> on_click_source;
  engine::Handle<engine::Animator> animator;

  void Start() override;
  // Lets go of the click event: a module's handler that holds the button would keep both alive.
  void OnDestroy() override;
  void OnPointerClick(engine::PointerEventData& e) override;
  // The delayed call: runs the click event.
  void InvokeClick();
  // Enabled on an active object.
  bool IsActive() const { return IsActiveAndEnabled(); }

 private:
  engine::Routine Delayed();
};

class UrlLinkGui : public engine::MonoBehaviour, public engine::GuiDrawer {
 public:
  static constexpr const char* kTitle = "Need help?";
  static constexpr const char* kCaption = "Support site:";
  static constexpr const char* kUrl = "https://support.example.com/cards";

  void OnEnable() override { engine::Gui::AddDrawer(this); }
  void OnDisable() override { engine::Gui::RemoveDrawer(this); }
  void OnDestroy() override { engine::Gui::RemoveDrawer(this); }
  void OnGUI() override;
};

class LocalizedTermSetter : public engine::MonoBehaviour {
 public:
  static constexpr const char* kNoComponentError =
      "LocalizedTermSetter: no localisation component could be added";

  engine::Handle<engine::Localize> localize;

  const std::string& Term() const { return term_; }
  // Stores the term; a live component with a term that is not empty re-localises.
  void SetTerm(std::string term);
  void Start() override;
  void Refresh() { SetTerm(term_); }

 private:
  std::string term_;
};

// At start, a short shake of its own object.
class TweenEffectBehaviour : public engine::MonoBehaviour {
 public:
  static constexpr const char* kEase = "linear";
  static constexpr const char* kLoop = "none";
  void Start() override;
};

class TweenPunchEffect {
 public:
  static constexpr const char* kEase = "easeOutQuad";
  // A punch of the scale of the component's object; a missing component is a null reference.
  static void Run(const engine::Handle<engine::Component>& component);
};

}  // namespace fw
