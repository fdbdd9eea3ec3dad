// The value-effect kit: short effects on an object's transform, started by one call with a table
// of named parameters and run by the engine clock (scaled time) once a frame, after the updates.
// An effect ends with the transform exactly where it started and removes itself.
//
//   ValueEffects::ShakePosition(card, {{"amount", 2}, {"easetype", "linear"},
//                                      {"looptype", "none"}, {"time", 0.1f}});
//   ValueEffects::PunchScale(button, {{"amount", 0.25f}, {"easetype", "easeOutQuad"},
//                                     {"looptype", "none"}, {"time", 0.4f}});
//   ValueEffects::Running()     the effects in progress with their settings
//
// Parameters (any order; a key not listed is refused):
//   amount    number: how far the shake moves (world units), or how much the punch adds to the
//             scale (a share of it)
//   easetype  how the effect dies away: "linear", "easeInQuad", "easeOutQuad", "easeInOutQuad",
//             "easeInOutSine", "easeOutBack", "easeOutElastic"
//   looptype  "none" (end after one run), "loop" (run again from the start) or "pingPong" (the
//             same for these effects, which start and end at rest)
//   time      seconds of one run, above 0
// A bad key, value or kind of value throws std::invalid_argument and starts nothing. A second
// effect of the same kind on an object replaces the first (from the place the first started).
// A destroyed object ends its effects. Needs a running player. Main thread only.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/tween.h"

namespace engine {

using EffectValue = std::variant<int32_t, float, std::string>;
using EffectParams = std::vector<std::pair<std::string, EffectValue>>;

class ValueEffects {
 public:
  static constexpr const char* kAmount = "amount";
  static constexpr const char* kEaseType = "easetype";
  static constexpr const char* kLoopType = "looptype";
  static constexpr const char* kTime = "time";

  enum class Kind { kShakePosition, kPunchScale };
  enum class Loop { kNone, kLoop, kPingPong };
  struct Effect {
    Kind kind = Kind::kShakePosition;
    Handle<GameObject> target;
    float amount = 0;
    Ease ease = Ease::kLinear;
    Loop loop = Loop::kNone;
    float time = 1;
    float elapsed = 0;  // within the current run
    Vector3 rest;       // the local position or scale it started from
    int32_t steps = 0;
  };

  static void ShakePosition(const Handle<GameObject>& target, const EffectParams& params);
  static void PunchScale(const Handle<GameObject>& target, const EffectParams& params);
  static std::vector<Effect> Running();
  // Ends the object's effects at once, putting it back at rest; the number ended.
  static int Stop(const Handle<GameObject>& target);
};

}  // namespace engine
