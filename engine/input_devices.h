// The mouse, the touch screen, the named input axes and the event system's selected object, as
// game code reads them, from injected input: tests and the app set the mouse position, press and
// release buttons, put touches on the screen and set axes; components read them during a frame.
//
//   InputDevices::SetMousePosition({120, 80});
//   InputDevices::PressMouseButton(0);     // down from the next frame: GetMouseButtonDown holds
//                                          // during that frame, GetMouseButton until released
//   InputDevices::ReleaseMouseButton(0);
//   InputDevices::SetTouches({{TouchPhase::kMoved, {3, -2}}});
//   InputDevices::SetAxis("Horizontal", 0.5f);
//   EventSystem::SetSelectedGameObject(card);
//
// The state belongs to the running player (std::logic_error without one). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/math.h"

namespace engine {

enum class TouchPhase : int32_t {
  kBegan = 0,
  kMoved = 1,
  kStationary = 2,
  kEnded = 3,
  kCanceled = 4
};

struct Touch {
  Touch(TouchPhase phase = TouchPhase::kBegan, Vector2 delta_position = {},  // NOLINT
        Vector2 position = {})
      : phase(phase), delta_position(delta_position), position(position) {}
  TouchPhase phase;
  Vector2 delta_position;
  Vector2 position;
};

class InputDevices {
 public:
  static Vector3 MousePosition();
  static void SetMousePosition(Vector3 position);
  static void PressMouseButton(int32_t button);
  static void ReleaseMouseButton(int32_t button);
  // Held from the frame after the press until the release.
  static bool GetMouseButton(int32_t button);
  // Only during the first frame of a press.
  static bool GetMouseButtonDown(int32_t button);

  static int32_t TouchCount();
  // Throws std::out_of_range for an index without a touch.
  static Touch GetTouch(int32_t index);
  static void SetTouches(std::vector<Touch> touches);

  // 0 for an axis never set.
  static float GetAxis(const std::string& name);
  static void SetAxis(const std::string& name, float value);
};

class EventSystem {
 public:
  static Handle<GameObject> CurrentSelectedGameObject();
  // None clears the selection.
  static void SetSelectedGameObject(const Handle<GameObject>& selected);
};

}  // namespace engine
