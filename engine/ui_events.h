// Pointer, drag and scroll events and the key input, as the engine's event system delivers them,
// from an injected input source: tests and the app drive a PointerDevice and press keys; the
// device finds the handlers and calls them as the engine would.
//
//   class Target : public MonoBehaviour, public IPointerDownHandler { ... };
//   engine::PointerDevice pointer;
//   pointer.Down(button_object);   // enter (first time), then down on the nearest handler
//   pointer.Up();                  // up to the object that took down, then click when the
//                                  // pointer is still over that object
//   pointer.BeginDrag(item, {10, 10}); pointer.DragTo({40, 30}); pointer.EndDrag();
//   pointer.Scroll(list_object, {0, -1});
//   engine::Input::PressKey(KeyCode::kEscape);   // GetKeyDown holds during the next frame
//
// A handler is a component implementing one of the handler interfaces; the event goes to the
// nearest object, from the target up through its parents, with an enabled handler of that kind
// on an active object, and to every such handler on that object in component order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/game_object.h"
#include "engine/math.h"

namespace engine {

class PointerEventData : public rt::Object {
 public:
  Vector2 position;
  Vector2 press_position;
  Vector2 delta;
  Vector2 scroll_delta;
  // The objects the event system found: the one that took the press, the one being dragged,
  // the one under the pointer.
  Handle<GameObject> pointer_press;
  Handle<GameObject> pointer_drag;
  Handle<GameObject> pointer_enter;
  bool dragging = false;
  int32_t click_count = 0;
  // The pointer's button: 0 left, 1 right, 2 middle.
  int32_t button = 0;
};

struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IPointerEnterHandler {
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IDropHandler {
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& e) = 0;
};
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};

// The nearest object, from the target up, with an enabled handler of that kind on an active
// object; none when there is none.
template <typename Handler>
Handle<GameObject> FindHandlerObject(const Handle<GameObject>& target) {
  for (auto t = target ? target->GetTransform() : nullptr; t; t = t->Parent()) {
    GameObject* go = t->Owner();
    if (!go->ActiveInHierarchy()) continue;
    for (auto& c : go->Components()) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (dynamic_cast<Handler*>(c.get()) && b && IsAlive(b) && b->IsActiveAndEnabled()) {
        return Handle<GameObject>(go);
      }
    }
  }
  return nullptr;
}

// Delivers one event to the handlers of FindHandlerObject's object; returns that object.
template <typename Handler>
Handle<GameObject> ExecuteHierarchy(const Handle<GameObject>& target, PointerEventData& e,
                                    void (Handler::*call)(PointerEventData&)) {
  Handle<GameObject> go = FindHandlerObject<Handler>(target);
  if (!go) return nullptr;
  std::vector<rt::Ref<Component>> handlers;
  for (auto& c : go->Components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (dynamic_cast<Handler*>(c.get()) && b && IsAlive(b) && b->IsActiveAndEnabled()) {
      handlers.push_back(c);
    }
  }
  for (auto& c : handlers) {
    if (IsAlive(c.get())) (dynamic_cast<Handler*>(c.get())->*call)(e);
  }
  return go;
}

class PointerDevice {
 public:
  // The object under the pointer. Exit and enter go to every object between the old or the new
  // one and their nearest shared ancestor (not to the shared ones), exits first.
  void MoveOver(const Handle<GameObject>& target, Vector2 position = {});
  void Down(const Handle<GameObject>& target, Vector2 position = {});
  // Releases over the object the pointer is over (by default the one pressed).
  void Up();
  void UpOver(const Handle<GameObject>& over, Vector2 position = {});
  void BeginDrag(const Handle<GameObject>& target, Vector2 position);
  void DragTo(Vector2 position);
  // Drop goes to the object under the pointer, when given, before the end of the drag.
  void EndDrag(const Handle<GameObject>& drop_target = nullptr);
  void Scroll(const Handle<GameObject>& target, Vector2 delta);

  const rt::Ref<PointerEventData>& Data() const { return data_; }

 private:
  rt::Ref<PointerEventData> data_ = rt::MakeRef<PointerEventData>();
  Handle<GameObject> over_;
  Handle<GameObject> press_target_;  // where down landed, for the click test
  Handle<GameObject> drag_handler_;
};

enum class KeyCode : int32_t {
  kNone = 0,
  kBackspace = 8,
  kTab = 9,
  kReturn = 13,
  kEscape = 27,
  kSpace = 32,
};

class Input {
 public:
  // The key goes down at the start of the next frame: GetKeyDown holds during that frame only.
  // Needs a running Player.
  static void PressKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
};

}  // namespace engine
