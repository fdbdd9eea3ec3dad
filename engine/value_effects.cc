// The value-effect kit as a player service.
#include "engine/value_effects.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

#include "engine/player.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace engine {
namespace {

using Effect = ValueEffects::Effect;

// The map is built on the first call and shared afterwards. Names must match exactly, so "Linear"
// is not found.
const std::map<std::string, Ease>& EaseNames() {
  static const std::map<std::string, Ease> names = {{"linear", Ease::kLinear},
                                                    {"easeInQuad", Ease::kInQuad},
                                                    {"easeOutQuad", Ease::kOutQuad},
                                                    {"easeInOutQuad", Ease::kInOutQuad},
                                                    {"easeInOutSine", Ease::kInOutSine},
                                                    {"easeOutBack", Ease::kOutBack},
                                                    {"easeOutElastic", Ease::kOutElastic}};
  return names;
}

// An int32_t is converted, so 2 and 2.0f give the same setting; a text throws.
float Number(const std::string& key, const EffectValue& value) {
  if (const auto* i = std::get_if<int32_t>(&value)) return static_cast<float>(*i);
  if (const auto* f = std::get_if<float>(&value)) return *f;
  throw std::invalid_argument("value effect: " + key + " takes a number");
}

// The reference points into the caller's parameter table and is valid only as long as that table
// is.
const std::string& Text(const std::string& key, const EffectValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  throw std::invalid_argument("value effect: " + key + " takes a text");
}

// Fills a local Effect and throws at the first bad entry, before Start touches the list, so a
// refused call leaves running effects as they were. Keys left out keep the defaults of Effect; a
// key given twice takes its last value.
Effect Parse(ValueEffects::Kind kind, const Handle<GameObject>& target,
             const EffectParams& params) {
  if (!target) throw std::invalid_argument("value effect: the object is missing");
  Effect e;
  e.kind = kind;
  e.target = target;
  for (const auto& [key, value] : params) {
    if (key == ValueEffects::kAmount) {
      e.amount = Number(key, value);
      if (!std::isfinite(e.amount))
        throw std::invalid_argument("value effect: amount is no number");
    } else if (key == ValueEffects::kTime) {
      e.time = Number(key, value);
      // The negated comparison refuses NaN as well as zero and below. FrameUpdate divides by time,
      // so zero must not get through.
      if (!(e.time > 0) || !std::isfinite(e.time))
        throw std::invalid_argument("value effect: time must be above 0");
    } else if (key == ValueEffects::kEaseType) {
      auto it = EaseNames().find(Text(key, value));
      if (it == EaseNames().end())
        throw std::invalid_argument("value effect: unknown ease " + Text(key, value));
      e.ease = it->second;
    } else if (key == ValueEffects::kLoopType) {
      const std::string& loop = Text(key, value);
      if (loop == "none") {
        e.loop = ValueEffects::Loop::kNone;
      } else if (loop == "loop") {
        e.loop = ValueEffects::Loop::kLoop;
      } else if (loop == "pingPong") {
        e.loop = ValueEffects::Loop::kPingPong;
      } else {
        throw std::invalid_argument("value effect: unknown loop type " + loop);
      }
    } else {
      throw std::invalid_argument("value effect: unknown parameter " + key);
    }
  }
  return e;
}

Vector3 Rest(const Effect& e) {
  return e.kind == ValueEffects::Kind::kShakePosition ? e.target->GetTransform()->LocalPosition()
                                                      : e.target->GetTransform()->LocalScale();
}

void Show(const Effect& e, const Vector3& value) {
  auto t = e.target->GetTransform();
  if (e.kind == ValueEffects::Kind::kShakePosition) {
    t->SetLocalPosition(value);
  } else {
    t->SetLocalScale(value);
  }
}

// Where the effect puts its value at `share` (0-1) of a run, on the eased time u: the shake jumps
// to alternate corners of a square of the amount, shrinking to nothing as u runs to 1; the punch
// swells the scale and swings back to rest, dying away the same way. Curves that overshoot are
// held to 0-1 so the effect never grows again at its end.
Vector3 At(const Effect& e, float share) {
  const float u = std::clamp(EaseValue(e.ease, share), 0.0f, 1.0f);
  const float left = 1.0f - u;
  if (e.kind == ValueEffects::Kind::kShakePosition) {
    // The side flips with each frame's step. With amount 2, a linear ease, share 0.25 and an odd
    // step, side is -1 * 2 * 0.75 = -1.5, so x drops by 1.5 and y rises by 1.5.
    const float side = (e.steps % 2 == 0 ? 1.0f : -1.0f) * e.amount * left;
    return {e.rest.x + side, e.rest.y - side, e.rest.z};
  }
  // The sine makes three half swings: out, in, out. With amount 0.25, u = 1/6 gives 1 + 0.25 * 1 *
  // 5/6, about 1.21, and u = 0.5 gives 1 - 0.25 * 0.5 = 0.875.
  const float swell = 1.0f + e.amount * std::sin(u * 3.0f * std::numbers::pi_v<float>) * left;
  return {e.rest.x * swell, e.rest.y * swell, e.rest.z * swell};
}

struct EffectState final : FrameService {
  void FrameUpdate() override;
  void Clear() override { effects.clear(); }
  void Start(Effect e);

  std::vector<Effect> effects;
};

EffectState& State() { return Player::Require().Service<EffectState>(); }

// Keeps at most one effect per kind and object. A shake and a punch can share an object because
// they write different properties. Nothing is shown until the next FrameUpdate.
void EffectState::Start(Effect e) {
  auto same = std::find_if(effects.begin(), effects.end(), [&](const Effect& running) {
    return running.kind == e.kind && running.target == e.target;
  });
  if (same != effects.end()) {
    // The object is displaced while the old effect runs, so reading the transform now would make
    // that offset the new rest. It must be copied before erase invalidates the iterator.
    e.rest = same->rest;
    effects.erase(same);
  } else {
    e.rest = Rest(e);
  }
  effects.push_back(std::move(e));
}

void EffectState::FrameUpdate() {
  const float delta = Time::DeltaTime();
  std::vector<Effect> running;
  // The loop walks a local list while survivors go back into effects in the same order; whatever
  // is not pushed back has ended.
  running.swap(effects);
  for (Effect& e : running) {
    if (!e.target) continue;
    e.elapsed += delta;
    ++e.steps;
    if (e.elapsed >= e.time) {
      if (e.loop == ValueEffects::Loop::kNone) {
        // The stored rest is written directly, so the end is exact however far the last frame
        // overshot.
        Show(e, e.rest);
        continue;
      }
      // Carries the surplus into the next run and copes with a frame longer than several runs:
      // elapsed 1.2 with time 0.5 becomes 0.2, keeping the share below 1.
      e.elapsed = std::fmod(e.elapsed, e.time);
    }
    Show(e, At(e, e.elapsed / e.time));
    effects.push_back(std::move(e));
  }
}

}  // namespace

void ValueEffects::ShakePosition(const Handle<GameObject>& target, const EffectParams& params) {
  State().Start(Parse(Kind::kShakePosition, target, params));
}

void ValueEffects::PunchScale(const Handle<GameObject>& target, const EffectParams& params) {
  State().Start(Parse(Kind::kPunchScale, target, params));
}

// Returns copies. An effect whose object was destroyed stays listed until the next FrameUpdate, so
// it is filtered out here.
std::vector<ValueEffects::Effect> ValueEffects::Running() {
  std::vector<Effect> live;
  for (const Effect& e : State().effects) {
    if (e.target) live.push_back(e);
  }
  return live;
}

int ValueEffects::Stop(const Handle<GameObject>& target) {
  auto& effects = State().effects;
  int stopped = 0;
  std::erase_if(effects, [&](const Effect& e) {
    // A destroyed target is left for FrameUpdate to drop, since Show would have to reach its
    // transform.
    if (!(e.target == target) || !e.target) return false;
    Show(e, e.rest);
    ++stopped;
    return true;
  });
  return stopped;
}

}  // namespace engine
