// The injected mouse, touch, axis and selection state of the running player.
#include "engine/input_devices.h"

#include <map>
#include <stdexcept>

#include "engine/player.h"
#include "engine/time.h"

namespace engine {
namespace {

// Keeps the injected input of the running player in one service, which the static InputDevices and
// EventSystem methods reach through State() on each call. Setters overwrite what was there and
// readers return the latest value. Mouse buttons are kept as frame numbers instead of flags, so
// the down and held queries compare them with Time::FrameCount() and nothing has to be updated per
// frame.
struct DeviceState final : FrameService {
  void FrameUpdate() override {}
  // Drops only the selection; the mouse position, held buttons, touches and axes stay as last
  // injected.
  void Clear() override { selected = nullptr; }

  Vector3 mouse;
  std::map<int32_t, int32_t> held_from;  // button -> first frame it counts as held
  std::vector<Touch> touches;
  std::map<std::string, float> axes;
  Handle<GameObject> selected;
};

DeviceState& State() { return Player::Require().Service<DeviceState>(); }

}  // namespace

Vector3 InputDevices::MousePosition() { return State().mouse; }
void InputDevices::SetMousePosition(Vector3 position) { State().mouse = position; }

void InputDevices::PressMouseButton(int32_t button) {
  DeviceState& s = State();
  // A press in frame 10 stores 11, so both button queries are false until frame 11. Pressing a
  // held button again keeps the first number, or it would count as down twice.
  if (!s.held_from.count(button)) s.held_from[button] = Time::FrameCount() + 1;
}

// A press released before the next frame is seen by neither query.
void InputDevices::ReleaseMouseButton(int32_t button) { State().held_from.erase(button); }

bool InputDevices::GetMouseButton(int32_t button) {
  const DeviceState& s = State();
  auto it = s.held_from.find(button);
  return it != s.held_from.end() && it->second <= Time::FrameCount();
}

bool InputDevices::GetMouseButtonDown(int32_t button) {
  const DeviceState& s = State();
  auto it = s.held_from.find(button);
  return it != s.held_from.end() && it->second == Time::FrameCount();
}

int32_t InputDevices::TouchCount() { return static_cast<int32_t>(State().touches.size()); }

Touch InputDevices::GetTouch(int32_t index) {
  const auto& touches = State().touches;
  if (index < 0 || index >= static_cast<int32_t>(touches.size()))
    throw std::out_of_range("Index out of bounds.");
  return touches[index];
}

void InputDevices::SetTouches(std::vector<Touch> touches) { State().touches = std::move(touches); }

float InputDevices::GetAxis(const std::string& name) {
  const auto& axes = State().axes;
  auto it = axes.find(name);
  return it == axes.end() ? 0.0f : it->second;
}

void InputDevices::SetAxis(const std::string& name, float value) { State().axes[name] = value; }

Handle<GameObject> EventSystem::CurrentSelectedGameObject() { return State().selected; }

void EventSystem::SetSelectedGameObject(const Handle<GameObject>& selected) {
  State().selected = selected;
}

}  // namespace engine
