// The tween kit: values and transforms animated over time by the engine clock, one step per frame
// right after the updates (a player service), with eases, delays, loops, callbacks and sequences.
//
//   auto t = Tweens::To<float>([&] { return x; }, [&](float v) { x = v; }, 10.0f, 0.5f);
//   t->SetEase(Ease::kOutBack).SetDelay(0.1f).OnComplete([] { ... });
//   auto s = Tweens::NewSequence();
//   s->Append(Tweens::Move(transform, {0, 1, 0}, 0.3f)).AppendInterval(0.1f).Append(other);
//   Tweens::Kill(target);  Tweens::KillAll();  t->Kill();  t->Complete();
//
// Timing. A tween made during frame N takes its first step in frame N + 1; each step adds the
// frame's scaled time (unscaled with SetUpdate(true)). Its delay runs first; the start value is
// read from the getter when the delay is over (so a tween made in the same frame as a change of
// its value starts from the changed value). It ends on the step that reaches delay + duration x
// loops: the setter gets the end value exactly, then OnStepComplete, OnComplete, and the tween
// is killed (OnKill) unless SetAutoKill(false). A zero duration ends on its first step.
//
// Sequences. Append puts a tween after everything before it, Join starts it with the last
// appended one, Insert at a time. A tween placed in a sequence belongs to it: it takes no steps
// of its own, and its span inside the sequence is its delay + duration x loops (infinite loops
// count as one). A sequence eases its own timeline linearly unless given an ease. A nested
// tween's callbacks run as the sequence passes its points; killing a nested tween does nothing.
//
// Faults. A fault raised by a getter, setter or callback is logged and kills the tween (its
// OnKill still runs); so does a destroyed engine object set as its target, at its next step.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/player.h"
#include "runtime/object.h"

namespace engine {

class Transform;

// Standard easing curves, in the kit's order (its enumeration values).
enum class Ease : int32_t {
  kUnset,  // the kit's default, kOutQuad
  kLinear,
  kInSine,
  kOutSine,
  kInOutSine,
  kInQuad,
  kOutQuad,
  kInOutQuad,
  kInCubic,
  kOutCubic,
  kInOutCubic,
  kInQuart,
  kOutQuart,
  kInOutQuart,
  kInQuint,
  kOutQuint,
  kInOutQuint,
  kInExpo,
  kOutExpo,
  kInOutExpo,
  kInCirc,
  kOutCirc,
  kInOutCirc,
  kInElastic,
  kOutElastic,
  kInOutElastic,
  kInBack,
  kOutBack,
  kInOutBack,
  kInBounce,
  kOutBounce,
  kInOutBounce,
};

// The eased share of the way at share t (0-1) of the time: 0 at 0, 1 at 1; the elastic and back
// curves overshoot in between. t outside 0-1 is clamped.
float EaseValue(Ease ease, float t);

enum class LoopType : int32_t {
  kRestart,  // every loop runs from the start value to the end value
  kYoyo,     // odd loops run back from the end value to the start value
};

class Sequence;

class Tween : public rt::Object {
 public:
  using Callback = std::function<void()>;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  ~Tween() override;

  // Settings; each returns the tween for chaining.
  Tween& SetEase(Ease ease);
  // Seconds before the tween starts; negative counts as 0.
  Tween& SetDelay(float seconds);
  // loops: 1 or more, or -1 for ever (0 counts as 1).
  Tween& SetLoops(int32_t loops, LoopType type = LoopType::kRestart);
  Tween& SetId(std::string id);
  // Tweens::Kill(target) finds it by this object; a destroyed engine object kills the tween.
  Tween& SetTarget(rt::Ref<rt::Object> target);
  // True: steps take unscaled time.
  Tween& SetUpdate(bool ignore_time_scale);
  Tween& SetAutoKill(bool auto_kill);
  Tween& OnStart(Callback callback);
  Tween& OnUpdate(Callback callback);
  Tween& OnStepComplete(Callback callback);
  Tween& OnComplete(Callback callback);
  Tween& OnKill(Callback callback);

  // Control (a killed or nested tween ignores them).
  void Play();
  void Pause();
  // Back to before its delay, playing.
  void Restart();
  // Straight to the end with its callbacks (not for infinite loops).
  void Complete();
  // Stops it for good: OnKill runs and its getter, setter and callbacks are released. With
  // complete, it is completed first.
  void Kill(bool complete = false);
  // Moves to position seconds after the delay (across loops), without the callbacks of what it
  // skips, and plays or pauses it.
  void Goto(float position, bool and_play = false);

  bool IsActive() const { return !killed_; }
  bool IsPlaying() const { return !killed_ && playing_ && !complete_; }
  bool IsComplete() const { return complete_; }
  bool IsNested() const { return parent_ != nullptr; }
  // One loop, or all loops (infinity for endless loops); without the delay.
  float Duration(bool include_loops = true) const;
  // Seconds since the delay ended, within the current loop or across all of them.
  float Elapsed(bool include_loops = true) const;
  float ElapsedPercentage(bool include_loops = true) const;
  int32_t CompletedLoops() const;
  int32_t Loops() const { return loops_; }
  float Delay() const { return delay_; }
  Ease GetEase() const { return ease_; }
  const std::string& Id() const { return id_; }
  const rt::Ref<rt::Object>& Target() const { return target_; }

 protected:
  Tween(float duration, Ease ease);
  // Reads the start values, once: when the delay is first over (a restart keeps them).
  virtual void Startup() {}
  // Shows the values at eased share `share` of one loop, at `position` seconds into it.
  virtual void Render(float share, float position) = 0;
  // Drops the getter, setter and callbacks (kill).
  virtual void ReleaseCaptures() {}
  void SetDuration(float duration) { duration_ = duration; }
  float Span() const;  // delay + duration x loops, one loop for endless ones

 private:
  friend class Sequence;
  friend class TweenManager;
  friend class Tweens;

  // Moves the clock (seconds since the start, delay included) to time and shows it; forward
  // moves run the callbacks of the points passed.
  void SeekTo(double time, bool with_callbacks);
  void Advance(double seconds) { SeekTo(clock_ + seconds, true); }
  void RenderLoopPosition(double after_delay);
  void Rewind();
  void Fire(const Callback& callback);
  void Fault();
  bool Controllable() const { return !killed_ && parent_ == nullptr; }

  float duration_;
  Ease ease_;
  float delay_ = 0;
  int32_t loops_ = 1;
  LoopType loop_type_ = LoopType::kRestart;
  std::string id_;
  rt::Ref<rt::Object> target_;
  bool ignore_time_scale_ = false;
  bool auto_kill_ = true;
  Callback on_start_, on_update_, on_step_complete_, on_complete_, on_kill_;

  double clock_ = 0;  // seconds since start, delay included
  bool started_ = false;
  bool playing_ = true;
  bool complete_ = false;
  bool killed_ = false;
  int32_t born_frame_ = 0;
  Sequence* parent_ = nullptr;
};

// Interpolation of each value type a tween can carry.
inline float TweenLerp(float a, float b, float t) { return a + (b - a) * t; }
inline double TweenLerp(double a, double b, float t) { return a + (b - a) * t; }
int32_t TweenLerp(int32_t a, int32_t b, float t);  // rounded half to even
int64_t TweenLerp(int64_t a, int64_t b, float t);
inline Vector2 TweenLerp(const Vector2& a, const Vector2& b, float t) {
  return {TweenLerp(a.x, b.x, t), TweenLerp(a.y, b.y, t)};
}
inline Vector3 TweenLerp(const Vector3& a, const Vector3& b, float t) {
  return {TweenLerp(a.x, b.x, t), TweenLerp(a.y, b.y, t), TweenLerp(a.z, b.z, t)};
}
inline Color TweenLerp(const Color& a, const Color& b, float t) {
  return {TweenLerp(a.r, b.r, t), TweenLerp(a.g, b.g, t), TweenLerp(a.b, b.b, t),
          TweenLerp(a.a, b.a, t)};
}
// Rotations take the shortest way.
inline Quaternion TweenLerp(const Quaternion& a, const Quaternion& b, float t) {
  return Quaternion::SlerpUnclamped(a, b, t);
}

// A tween of one value through a getter and a setter.
template <typename T>
class Tweener final : public Tween {
 public:
  Tweener(std::function<T()> getter, std::function<void(T)> setter, T end, float duration)
      : Tween(duration, Ease::kUnset),
        getter_(std::move(getter)),
        setter_(std::move(setter)),
        end_(end) {}

  const T& StartValue() const { return start_; }
  const T& EndValue() const { return end_; }

 protected:
  void Startup() override { start_ = getter_ ? getter_() : T{}; }
  void Render(float share, float) override {
    // The ends exactly; the elastic and back curves pass beyond them in between.
    if (setter_)
      setter_(share == 1.0f ? end_ : share == 0.0f ? start_ : TweenLerp(start_, end_, share));
  }
  void ReleaseCaptures() override {
    getter_ = nullptr;
    setter_ = nullptr;
  }

 private:
  std::function<T()> getter_;
  std::function<void(T)> setter_;
  T start_{};
  T end_;
};

class Sequence final : public Tween {
 public:
  Sequence();

  // Each returns the sequence. A tween that is none, killed, already nested or running on its
  // own for some time is refused with std::invalid_argument, and so is the sequence itself.
  Sequence& Append(const rt::Ref<Tween>& tween);
  Sequence& Join(const rt::Ref<Tween>& tween);
  Sequence& Insert(float at, const rt::Ref<Tween>& tween);
  Sequence& Prepend(const rt::Ref<Tween>& tween);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(Callback callback);
  Sequence& InsertCallback(float at, Callback callback);

 protected:
  void Startup() override;
  void Render(float share, float position) override;
  void ReleaseCaptures() override;

 private:
  struct Entry {
    float at;
    rt::Ref<Tween> tween;  // none for a callback
    Callback callback;
  };
  void Place(float at, const rt::Ref<Tween>& tween);
  void Shift(float seconds);

  std::vector<Entry> entries_;
  float last_start_ = 0;  // where the last appended tween starts (for Join)
  double position_ = -1;  // last rendered position in the loop; -1 before the first
};

// The player's running tweens; advanced once a frame.
class TweenManager final : public FrameService {
 public:
  void FrameUpdate() override;
  void Clear() override;
  void Add(rt::Ref<Tween> tween);
  const std::vector<rt::Ref<Tween>>& Active() const { return tweens_; }

 private:
  std::vector<rt::Ref<Tween>> tweens_;
};

// The kit's static face. All need a running Player (std::logic_error otherwise).
class Tweens {
 public:
  template <typename T>
  static rt::Ref<Tweener<T>> To(std::function<T()> getter, std::function<void(T)> setter, T end,
                                float duration) {
    auto tween = rt::MakeRef<Tweener<T>>(std::move(getter), std::move(setter), end, duration);
    Register(tween);
    return tween;
  }
  static rt::Ref<Sequence> NewSequence();

  // Transform shortcuts; the transform is the tween's target.
  static rt::Ref<Tween> Move(const Handle<Transform>& transform, Vector3 end, float duration);
  static rt::Ref<Tween> LocalMove(const Handle<Transform>& transform, Vector3 end, float duration);
  static rt::Ref<Tween> Rotate(const Handle<Transform>& transform, Vector3 euler, float duration);
  static rt::Ref<Tween> LocalRotate(const Handle<Transform>& transform, Vector3 euler,
                                    float duration);
  static rt::Ref<Tween> Scale(const Handle<Transform>& transform, Vector3 end, float duration);

  // Kill every tween with this target (or this id); the number killed.
  static int32_t Kill(const rt::Ref<rt::Object>& target, bool complete = false);
  static int32_t KillById(const std::string& id, bool complete = false);
  static int32_t KillAll(bool complete = false);
  // Active tweens that take their own steps (not nested), playing or paused.
  static int32_t ActiveCount();
  static bool IsTweening(const rt::Ref<rt::Object>& target);

  // Puts a tween made elsewhere under the manager (the typed shortcuts of other kits).
  static void Register(const rt::Ref<Tween>& tween);
};

}  // namespace engine
