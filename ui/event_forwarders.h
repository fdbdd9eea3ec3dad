// The forwarders that carry UI events to the loaded module in two steps. A UI event forwarder
// on (or above) a control turns each engine event into a panel message named its prefix + an
// event suffix, itself the sender; a ScriptEventForwarder anywhere in the panel's tree hands
// every message of the panel to the module's message entry method through its script bridge,
// as one call with (message name, sender, argument array).
//
//   auto f = button->AddComponent<ui::ScriptUiForwarder1>();  f->prefix = "Lobby.Seat";  f->id = 3;
//   // a press sends "Lobby.Seat.Down" [3], "Lobby.Seat.Hold" [3] every frame while pressed,
//   // "Lobby.Seat.Up" [3] and "Lobby.Seat.Click" [3] when released over the button.
//   auto s = panel_object->AddComponent<ui::ScriptEventForwarder>();  s->bridge = bridge;
//
// Value forwarders find their control in start-up (own object or children) and listen to it;
// a forwarder without its control, or without a panel, sends nothing. Main thread only.
#pragma once

#include <string>

#include "engine/math.h"
#include "engine/ui_events.h"
#include "engine/ui_widgets.h"
#include "scripthost/script_behaviour_bridge.h"
#include "ui/generic_panel_base.h"
#include "ui/panel_member.h"

namespace ui {

// The module's message entry method: (string name, object sender, object[] args).
inline constexpr const char* kModuleMessageEntry = "ModuleMessageEntry";

// Message suffixes. The change suffix is shared by every value forwarder.
inline constexpr const char* kDownSuffix = ".Down";
inline constexpr const char* kClickSuffix = ".Click";
inline constexpr const char* kUpSuffix = ".Up";
inline constexpr const char* kEnterSuffix = ".Enter";
inline constexpr const char* kExitSuffix = ".Exit";
inline constexpr const char* kHoldSuffix = ".Hold";
inline constexpr const char* kChangeSuffix = ".Change";
inline constexpr const char* kEndEditSuffix = ".EndEdit";
inline constexpr const char* kObjectSuffix = ".Object";
inline constexpr const char* kDragBeginSuffix = ".DragBegin";
inline constexpr const char* kDragSuffix = ".Drag";
inline constexpr const char* kDragEndSuffix = ".DragEnd";

class ScriptEventForwarder : public generic::MessageReceiver<GamePanel> {
 public:
  engine::Handle<host::ScriptBehaviourBridge> bridge;

  // [name, sender, args] to the module; dropped without a live bridge.
  void OnMessage(const std::string& name, const rt::Ref<rt::Object>& sender,
                 const rt::Ref<rt::Array>& args) override;
};

class UiEventForwarder : public generic::PanelMember<GamePanel> {
 public:
  std::string prefix;

  // SendToPanel(prefix + suffix, args).
  void Send(const char* suffix, rt::Ref<rt::Array> args);
};

// What the four pointer forwarders share: press, hold, release, click and hover.
class PointerForwarderBase : public UiEventForwarder,
                             public engine::IPointerDownHandler,
                             public engine::IPointerUpHandler,
                             public engine::IPointerClickHandler,
                             public engine::IPointerEnterHandler,
                             public engine::IPointerExitHandler {
 public:
  bool pressed = false;
  bool hovering = false;
  float hold_time = 0;

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  // One hold message per frame while pressed; hold time counts unscaled seconds after it.
  void Update() override;
  // Clears the press and the hover; the engine runs it when the component is disabled.
  void ResetState();
  void OnDisable() override { ResetState(); }

 protected:
  // The argument array of every message (a new one each time).
  virtual rt::Ref<rt::Array> Arguments() = 0;
  // Runs before the click is sent; false drops the click.
  virtual bool BeforeClick() { return true; }
};

class ScriptUiForwarder1 : public PointerForwarderBase {
 public:
  int id = 0;
  int Id() const { return id; }

 protected:
  rt::Ref<rt::Array> Arguments() override;
};

// The id comes from an input field's text at each click (an integer, optionally signed, white
// space around it allowed); a text that is no integer drops the click and keeps the id.
class ScriptUiForwarder2 : public PointerForwarderBase {
 public:
  int id = 0;
  engine::Handle<engine::InputField> input_field;

 protected:
  rt::Ref<rt::Array> Arguments() override;
  bool BeforeClick() override;
};

class ScriptUiForwarder3 : public PointerForwarderBase {
 public:
  int id = 0;
  // The id counts from 1; the index from 0.
  int Index() const { return id - 1; }

 protected:
  rt::Ref<rt::Array> Arguments() override;
};

class PointerForwarder : public PointerForwarderBase {
 protected:
  rt::Ref<rt::Array> Arguments() override;
};

class DropdownForwarder : public UiEventForwarder {
 public:
  engine::Handle<engine::Dropdown> dropdown;
  void Start() override;
  void OnDestroy() override;
  virtual void OnValueChanged(int index);
};

class InputFieldForwarder : public UiEventForwarder {
 public:
  engine::Handle<engine::InputField> input_field;
  void Start() override;
  void OnDestroy() override;
  virtual void OnValueChanged(std::string text);
};

class InputFieldEditForwarder : public UiEventForwarder {
 public:
  engine::Handle<engine::InputField> input_field;
  void Start() override;
  void OnDestroy() override;
  virtual void OnValueChanged(std::string text);
  virtual void OnEndEdit(std::string text);
};

class SliderForwarder : public UiEventForwarder {
 public:
  static constexpr const char* kDefaultNumberFormat = "0.##";

  engine::Handle<engine::Slider> slider;
  engine::Handle<engine::Text> label;
  std::string label_suffix;
  std::string number_format = kDefaultNumberFormat;

  void Start() override;
  void OnDestroy() override;
  virtual void OnValueChanged(float value);
  // The label shows the slider's value in the number format, then the suffix. Throws
  // engine::MissingReferenceError without a slider.
  void UpdateLabel();
};

class ToggleForwarder : public UiEventForwarder {
 public:
  engine::Handle<engine::Toggle> toggle;
  void Start() override;
  void OnDestroy() override;
  virtual void OnValueChanged(bool on);
  bool IsOn() const;
  // Through the toggle, so its change event (and the change message) follows a real change.
  void SetIsOn(bool on);
};

// Forwards one object from an engine event: a drop on its object sends the pointer data.
class ObjectEventForwarder : public UiEventForwarder, public engine::IDropHandler {
 public:
  virtual void OnObjectEvent(rt::Ref<rt::Object> data);
  void OnDrop(engine::PointerEventData& e) override;
  void Ignore() {}
};

// A draggable item: a half-transparent copy follows the pointer on the nearest canvas while the
// source may be hidden; Escape cancels the drag.
class DragItem : public UiEventForwarder,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler {
 public:
  static constexpr const char* kCopyName = "DragCopy";

  bool dragging = false;
  engine::Vector2 last_position;
  engine::Handle<engine::GameObject> source;
  bool dim_source = false;
  float copy_opacity = 0.5f;
  engine::Handle<engine::GameObject> drag_copy;
  engine::Handle<engine::Transform> canvas_transform;
  engine::Handle<engine::CanvasGroup> source_group;
  float source_opacity = 1;
  engine::Vector2 offset;

  void Start() override { FindCanvas(); }
  // Resets the drag state and finds the nearest canvas above the item's parent.
  void FindCanvas();
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;
  void Update() override;
  void EndDrag();
  void RestoreSource();
  rt::Ref<engine::Component> Clone() const override;
  // The settings a clone takes (never the drag state).
  void CopySettingsTo(DragItem& copy) const;
};

// A component with nothing but its type.
class PlainComponent : public engine::MonoBehaviour {};

namespace generic {

// The generic forms over the concrete panel class.
template <typename T>
class ScriptUiForwarder1 : public ui::ScriptUiForwarder1 {
 public:
  rt::Ref<T> TypedPanel() { return CastTo<T>(Panel()); }
};
template <typename T>
class ScriptUiForwarder2 : public ui::ScriptUiForwarder2 {
 public:
  rt::Ref<T> TypedPanel() { return CastTo<T>(Panel()); }
};
template <typename T>
class ScriptUiForwarder3 : public ui::ScriptUiForwarder3 {
 public:
  rt::Ref<T> TypedPanel() { return CastTo<T>(Panel()); }
};
template <typename T>
class PointerForwarder : public ui::PointerForwarder {
 public:
  rt::Ref<T> TypedPanel() { return CastTo<T>(Panel()); }
};
template <typename T>
class DragItem : public ui::DragItem {
 public:
  rt::Ref<T> TypedPanel() { return CastTo<T>(Panel()); }
};
template <typename T>
class PlainComponent : public ui::PlainComponent {};

}  // namespace generic

}  // namespace ui
