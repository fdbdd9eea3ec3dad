// The pointer device's event order and the injected keys.
#include "engine/ui_events.h"

#include <algorithm>

#include "engine/player.h"
#include "engine/time.h"

namespace engine {

namespace {

// The object and its ancestors, nearest first.
std::vector<Handle<GameObject>> Chain(const Handle<GameObject>& go) {
  std::vector<Handle<GameObject>> chain;
  for (auto t = go ? go->GetTransform() : nullptr; t; t = t->Parent()) {
    chain.push_back(t->GetGameObject());
  }
  return chain;
}

// Delivers to one object without climbing to its parents as ExecuteHierarchy does, because
// MoveOver walks the chain itself.
template <typename Handler>
void ExecuteOn(const Handle<GameObject>& go, PointerEventData& e,
               void (Handler::*call)(PointerEventData&)) {
  if (!go || !go->ActiveInHierarchy()) return;
  // Handlers are gathered before the first call, since a handler may add or remove components and
  // upset a loop over Components().
  std::vector<rt::Ref<Component>> handlers;
  for (auto& c : go->Components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (dynamic_cast<Handler*>(c.get()) && b && IsAlive(b) && b->IsActiveAndEnabled()) {
      handlers.push_back(c);
    }
  }
  for (auto& c : handlers) {
    // An earlier handler may have destroyed this one, so it is checked again; being disabled
    // meanwhile does not stop the call.
    if (IsAlive(c.get())) (dynamic_cast<Handler*>(c.get())->*call)(e);
  }
}

}  // namespace

// As the engine does: exit goes to the old object and its ancestors below the first ancestor the
// two share, enter to the new object's ancestors below it, outermost first.
void PointerDevice::MoveOver(const Handle<GameObject>& target, Vector2 position) {
  data_->delta = {position.x - data_->position.x, position.y - data_->position.y};
  data_->position = position;
  if (over_ == target) return;
  auto old_chain = Chain(over_);
  auto new_chain = Chain(target);
  auto shared = [](const std::vector<Handle<GameObject>>& chain, const Handle<GameObject>& go) {
    return std::find(chain.begin(), chain.end(), go) != chain.end();
  };
  // With A and B under one Panel, moving from A to B exits A, stops at Panel and then enters B;
  // Panel hears nothing. A null target shares nothing, so the whole old chain gets exits.
  for (auto& go : old_chain) {
    if (shared(new_chain, go)) break;
    ExecuteOn<IPointerExitHandler>(go, *data_, &IPointerExitHandler::OnPointerExit);
  }
  // Exit handlers still see the old object in pointer_enter; enter handlers see the new one.
  over_ = target;
  data_->pointer_enter = target;
  std::vector<Handle<GameObject>> entered;
  for (auto& go : new_chain) {
    if (shared(old_chain, go)) break;
    entered.push_back(go);
  }
  for (auto it = entered.rbegin(); it != entered.rend(); ++it) {
    ExecuteOn<IPointerEnterHandler>(*it, *data_, &IPointerEnterHandler::OnPointerEnter);
  }
}

void PointerDevice::Down(const Handle<GameObject>& target, Vector2 position) {
  MoveOver(target, position);
  data_->press_position = position;
  Handle<GameObject> took =
      ExecuteHierarchy<IPointerDownHandler>(target, *data_, &IPointerDownHandler::OnPointerDown);
  // With no down handler in the chain, the nearest click handler takes the press without an event,
  // so an object handling only clicks can still be clicked.
  if (!took) took = FindHandlerObject<IPointerClickHandler>(target);
  press_target_ = took;
  data_->pointer_press = took;
}

void PointerDevice::Up() { UpOver(over_, data_->position); }

void PointerDevice::UpOver(const Handle<GameObject>& over, Vector2 position) {
  MoveOver(over, position);
  Handle<GameObject> pressed = press_target_;
  // Cleared before the up handlers run, so a second release without a new press sends neither up
  // nor click.
  press_target_ = nullptr;
  if (!pressed) return;
  ExecuteHierarchy<IPointerUpHandler>(pressed, *data_, &IPointerUpHandler::OnPointerUp);
  // The press must have landed on the very object whose click handler is nearest under the
  // release. If a child took the down and only its parent handles clicks, no click follows.
  if (FindHandlerObject<IPointerClickHandler>(over) == pressed) {
    ++data_->click_count;
    ExecuteHierarchy<IPointerClickHandler>(pressed, *data_, &IPointerClickHandler::OnPointerClick);
  }
  data_->pointer_press = nullptr;
}

void PointerDevice::BeginDrag(const Handle<GameObject>& target, Vector2 position) {
  MoveOver(target, position);
  drag_handler_ = FindHandlerObject<IDragHandler>(target);
  data_->pointer_drag = drag_handler_;
  data_->dragging = true;
  // Without a drag handler the begin event still goes up from the target, but DragTo then sends
  // nothing.
  ExecuteHierarchy<IBeginDragHandler>(drag_handler_ ? drag_handler_ : target, *data_,
                                      &IBeginDragHandler::OnBeginDrag);
}

void PointerDevice::DragTo(Vector2 position) {
  data_->delta = {position.x - data_->position.x, position.y - data_->position.y};
  data_->position = position;
  if (drag_handler_) ExecuteHierarchy<IDragHandler>(drag_handler_, *data_, &IDragHandler::OnDrag);
}

void PointerDevice::EndDrag(const Handle<GameObject>& drop_target) {
  if (drop_target) ExecuteHierarchy<IDropHandler>(drop_target, *data_, &IDropHandler::OnDrop);
  Handle<GameObject> dragged = drag_handler_;
  // pointer_drag stays set until the end handlers return, while dragging is already false for
  // them.
  drag_handler_ = nullptr;
  data_->dragging = false;
  if (dragged) ExecuteHierarchy<IEndDragHandler>(dragged, *data_, &IEndDragHandler::OnEndDrag);
  data_->pointer_drag = nullptr;
}

void PointerDevice::Scroll(const Handle<GameObject>& target, Vector2 delta) {
  data_->scroll_delta = delta;
  ExecuteHierarchy<IScrollHandler>(target, *data_, &IScrollHandler::OnScroll);
  data_->scroll_delta = {};
}

void Input::PressKey(KeyCode key) {
  Player& player = Player::Require();
  int32_t frame = Time::FrameCount() + 1;
  // In frame 10 a press is stored for frame 11; presses for 9 and earlier are dropped, those for
  // 10 stay because GetKeyDown may still ask for them.
  std::erase_if(player.key_presses_, [&](auto& p) { return p.second < frame - 1; });
  player.key_presses_.emplace_back(static_cast<int32_t>(key), frame);
}

bool Input::GetKeyDown(KeyCode key) {
  Player& player = Player::Require();
  int32_t frame = Time::FrameCount();
  return std::any_of(player.key_presses_.begin(), player.key_presses_.end(), [&](auto& p) {
    return p.first == static_cast<int32_t>(key) && p.second == frame;
  });
}

}  // namespace engine
