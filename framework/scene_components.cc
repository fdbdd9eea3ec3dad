// The input-driven scene components, the link label, the term setter and the two value effects.
#include "framework/scene_components.h"

#include <cmath>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/input_devices.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/time.h"
#include "engine/value_effects.h"
#include "runtime/exception.h"

namespace fw {

using engine::InputDevices;
using engine::Vector2;
using engine::Vector3;

// With no main camera the handle stays empty. Update then still tracks the drag and its angles but
// turns nothing.
void CameraMouseOrbit::Start() {
  auto main = engine::Camera::Main();
  camera = main ? main->GetTransform() : nullptr;
}

// last_mouse doubles as the drag state: empty means no drag. The frame of the press only records
// the position, later frames with the button held turn the camera by the movement since the last
// one, and the release empties it again.
void CameraMouseOrbit::Update() {
  const Vector3 mouse = InputDevices::MousePosition();
  // Cutting to whole pixels makes the exact comparison with the last position below meaningful, so
  // movement within a pixel does not count.
  const Vector2 current{std::trunc(mouse.x), std::trunc(mouse.y)};
  if (!last_mouse) {
    if (InputDevices::GetMouseButtonDown(0)) last_mouse = current;
    return;
  }
  if (!InputDevices::GetMouseButton(0)) {
    last_mouse.reset();
    return;
  }
  if (current == *last_mouse) return;
  const float step = speed * engine::Time::DeltaTime();
  // With speed 4 and a frame of 0.02 s the step is 0.08 degrees a pixel: moving 10 pixels up
  // lowers pitch by 0.8, and moving 10 to the right raises yaw by 0.8.
  pitch += step * (last_mouse->y - current.y);
  yaw -= step * (last_mouse->x - current.x);
  // The rotation is built whole from the two accumulated angles with no roll, not added to the
  // camera's present one.
  if (camera) camera->SetRotation(engine::Quaternion::Euler(pitch, yaw, 0));
  last_mouse = current;
}

void TouchDragMover::Update() {
  if (InputDevices::TouchCount() < 1) return;
  const engine::Touch touch = InputDevices::GetTouch(0);
  // Only a moved first touch counts; its other phases leave the object where it is. At speed 30
  // and a frame of 0.02 s, a delta of 5 pixels in x moves it 3 units, and z is kept.
  if (touch.phase != engine::TouchPhase::kMoved) return;
  const float step = speed * engine::Time::DeltaTime();
  auto t = GetTransform();
  const Vector3 p = t->Position();
  t->SetPosition({p.x + touch.delta_position.x * step, p.y + touch.delta_position.y * step, p.z});
}

void TouchDragMover::ReadAxes(float& horizontal, float& vertical) {
  horizontal = InputDevices::GetAxis(kHorizontalAxis);
  vertical = InputDevices::GetAxis(kVerticalAxis);
}

// Both positions are local to the target's parent. start_position keeps the place where the drag
// began, since OnDrag changes current_position alone.
void SelectionHelper::OnBeginDrag(engine::PointerEventData&) {
  if (!target) return;
  start_position = current_position = target->LocalPosition();
  last_mouse = InputDevices::MousePosition();
  engine::EventSystem::SetSelectedGameObject(target->GetGameObject());
}

void SelectionHelper::OnDrag(engine::PointerEventData&) {
  if (!target) return;
  const Vector3 mouse = InputDevices::MousePosition();
  // The movement since the previous event is added one to one: a target at x 100 goes to 112 when
  // the mouse goes from 300 to 312. The sum builds on current_position, not on the target, so a
  // position set by other code during the drag is overwritten.
  current_position = {current_position.x + mouse.x - last_mouse.x,
                      current_position.y + mouse.y - last_mouse.y,
                      current_position.z + mouse.z - last_mouse.z};
  target->SetLocalPosition(current_position);
  last_mouse = mouse;
}

void SelectionHelper::OnEndDrag(engine::PointerEventData&) {
  // The selection is cleared only while it is still the target; an object selected during the drag
  // stays selected.
  if (target && engine::EventSystem::CurrentSelectedGameObject() == target->GetGameObject())
    engine::EventSystem::SetSelectedGameObject(nullptr);
}

void AnimatedButton::Start() { animator = GetComponent<engine::Animator>(); }

void AnimatedButton::OnDestroy() {
  // Both members can hold the same delegate, so both must be emptied. A delayed call that still
  // arrives finds no function and does nothing.
  on_click = nullptr;
  on_click_source = nullptr;
}

void AnimatedButton::OnPointerClick(engine::PointerEventData& e) {
  if (e.button != 0 || !interactable || !IsActive()) return;
  if (animator) animator->SetTrigger(kTrigger);
  StartCoroutine(Delayed());
}

// The click event is read after the wait, so a handler replaced within the 0.1 s is the one that
// runs. interactable is not tested again.
engine::Routine AnimatedButton::Delayed() {
  co_yield rt::MakeRef<engine::WaitForSeconds>(kClickDelay);
  InvokeClick();
}

void AnimatedButton::InvokeClick() {
  if (on_click) on_click();
}

void UrlLinkGui::OnGUI() {
  engine::Gui::Label(kTitle);
  engine::Gui::BeginHorizontal();
  engine::Gui::Label(kCaption);
  // In the immediate-mode GUI the button is drawn and tested by the same call, which answers true
  // on the pass that handles its click. The horizontal group must be closed on either outcome.
  if (engine::Gui::Button(kUrl)) engine::Application::OpenURL(kUrl);
  engine::Gui::EndLayoutGroup();
}

void LocalizedTermSetter::SetTerm(std::string term) {
  term_ = std::move(term);
  // A term set before a component is known is only stored; Start passes it on through Refresh. An
  // empty term is stored too, but the component keeps the one it had.
  if (localize && !term_.empty()) localize->SetTerm(term_);
}

// An assigned component wins, then one already on the object, then a new one. If none can be had,
// the error is logged and Refresh does no harm, as SetTerm tests the handle.
void LocalizedTermSetter::Start() {
  if (!localize) localize = GetComponent<engine::Localize>();
  if (!localize) localize = GetGameObject()->AddComponent<engine::Localize>();
  if (!localize) engine::Debug::LogError(kNoComponentError);
  Refresh();
}

void TweenEffectBehaviour::Start() {
  engine::ValueEffects::ShakePosition(GetGameObject(), {{engine::ValueEffects::kAmount, 2},
                                                        {engine::ValueEffects::kEaseType, kEase},
                                                        {engine::ValueEffects::kLoopType, kLoop},
                                                        {engine::ValueEffects::kTime, 0.1f}});
}

void TweenPunchEffect::Run(const engine::Handle<engine::Component>& component) {
  // The test comes first because the component's object is read right after it.
  if (!component) rt::ThrowNullReference();
  engine::ValueEffects::PunchScale(component->GetGameObject(),
                                   {{engine::ValueEffects::kAmount, 0.25f},
                                    {engine::ValueEffects::kEaseType, kEase},
                                    {engine::ValueEffects::kLoopType, TweenEffectBehaviour::kLoop},
                                    {engine::ValueEffects::kTime, 0.4f}});
}

}  // namespace fw
