// The tween kit's clock, loops, callbacks and sequences, and the easing curves.
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/log.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace engine {
namespace {

// Drives values over time along easing curves. The manager hands each frame's seconds to the
// running top-level tweens. SeekTo turns a time into the start, the loops passed, a render and the
// completion, and RenderLoopPosition turns it into an eased share for Render. A sequence is itself
// a tween whose Render seeks the tweens placed in it, with parent_ marking who controls a tween.
// Callbacks can kill or release tweens in mid-step, which is why killed_ is tested so often and
// local references are held.
constexpr float kPi = std::numbers::pi_v<float>;
// Loops whose step-complete callbacks one step runs at most (a tiny duration in a long frame).
constexpr int64_t kMaxLoopsPerStep = 10000;

// Four parabolas that meet at the value 1. At t = 1 / 2.75 the first gives 7.5625 / 2.75² = 1, and
// the second starts there with 0.25 + 0.75 = 1. Changing one offset without its partner makes the
// curve jump.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// In, out and in-out forms of a curve given by its in form.
template <typename In>
float Shape(int form, float t, In in) {
  // The out form is the in form turned around, and in-out joins half of each at 0.5. With x * x, t
  // = 0.25 gives 0.25 / 2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875.
  switch (form) {
    case 0:
      return in(t);
    case 1:
      return 1 - in(1 - t);
    default:
      return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
  }
}

}  // namespace

float EaseValue(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (ease == Ease::kUnset) ease = Ease::kOutQuad;
  if (ease == Ease::kLinear) return t;
  // Relies on the enum listing in, out and in-out of each family together, in the order of the
  // cases below. An ease 4 places after kInSine has family 1 and form 1: the out form of x * x.
  const int index = static_cast<int>(ease) - static_cast<int>(Ease::kInSine);
  const int family = index / 3, form = index % 3;
  // Returns the ends exactly, since the curves built on pow, sin and cos may miss them by a
  // rounding.
  if (t == 0.0f || t == 1.0f) return t;
  switch (family) {
    case 0:
      return Shape(form, t, [](float x) { return 1 - std::cos(x * kPi / 2); });
    case 1:
      return Shape(form, t, [](float x) { return x * x; });
    case 2:
      return Shape(form, t, [](float x) { return x * x * x; });
    case 3:
      return Shape(form, t, [](float x) { return x * x * x * x; });
    case 4:
      return Shape(form, t, [](float x) { return x * x * x * x * x; });
    case 5:
      return Shape(form, t, [](float x) { return x == 0 ? 0.0f : std::pow(2.0f, 10 * x - 10); });
    case 6:
      return Shape(form, t, [](float x) { return 1 - std::sqrt(1 - x * x); });
    case 7:
      return Shape(form, t, [](float x) {
        if (x == 0 || x == 1) return x;
        return -std::pow(2.0f, 10 * x - 10) * std::sin((x * 10 - 10.75f) * (2 * kPi / 3));
      });
    case 8:
      return Shape(form, t, [](float x) {
        constexpr float c = 1.70158f;
        // Dips below zero before it rises, to about -0.088 at x = 0.5, so users of eased values
        // must accept shares outside 0 to 1.
        return (c + 1) * x * x * x - c * x * x;
      });
    case 9:
      return Shape(form, t, [](float x) { return 1 - OutBounce(1 - x); });
    default:
      return t;
  }
}

int32_t TweenLerp(int32_t a, int32_t b, float t) {
  // Double holds every 32-bit value exactly and the difference cannot overflow in it. In the
  // default rounding mode halves go to the even number, so 0 to 5 at 0.5 gives 2.
  double v = std::nearbyint(static_cast<double>(a) + (static_cast<double>(b) - a) * t);
  // An overshooting curve can pass the type's limits, and converting an out-of-range double to an
  // integer is undefined.
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

int64_t TweenLerp(int64_t a, int64_t b, float t) {
  // The difference of two 64-bit values may not fit 64 bits, so it is taken in floating point.
  long double change = static_cast<long double>(b) - static_cast<long double>(a);
  long double v = std::nearbyint(static_cast<long double>(a) + change * t);
  constexpr long double lo = static_cast<long double>(std::numeric_limits<int64_t>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<int64_t>::max());
  // Tested before the cast. Where long double is no wider than double, hi rounds up to 2^63, which
  // int64_t cannot hold, so equality must also return the limit.
  if (v <= lo) return std::numeric_limits<int64_t>::min();
  if (v >= hi) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

// ---- Tween ----

Tween::Tween(float duration, Ease ease) : duration_(std::max(0.0f, duration)), ease_(ease) {}

Tween::~Tween() = default;

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  // Frozen after the start, because the loop position is measured from the end of the delay. A
  // non-finite delay counts as none.
  if (!started_) delay_ = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
  return *this;
}
Tween& Tween::SetLoops(int32_t loops, LoopType type) {
  if (!started_) {
    // Any negative count means endless and is stored as -1; 0 becomes 1.
    loops_ = loops < 0 ? -1 : std::max(1, loops);
    loop_type_ = type;
  }
  return *this;
}
Tween& Tween::SetId(std::string id) {
  id_ = std::move(id);
  return *this;
}
Tween& Tween::SetTarget(rt::Ref<rt::Object> target) {
  // A killed tween has released its target and must not hold a new one.
  if (!killed_) target_ = std::move(target);
  return *this;
}
Tween& Tween::SetUpdate(bool ignore_time_scale) {
  ignore_time_scale_ = ignore_time_scale;
  return *this;
}
Tween& Tween::SetAutoKill(bool auto_kill) {
  auto_kill_ = auto_kill;
  return *this;
}
// A killed tween keeps nothing, so callbacks given afterwards are dropped at once.
Tween& Tween::OnStart(Callback callback) {
  if (!killed_) on_start_ = std::move(callback);
  return *this;
}
Tween& Tween::OnUpdate(Callback callback) {
  if (!killed_) on_update_ = std::move(callback);
  return *this;
}
Tween& Tween::OnStepComplete(Callback callback) {
  if (!killed_) on_step_complete_ = std::move(callback);
  return *this;
}
Tween& Tween::OnComplete(Callback callback) {
  if (!killed_) on_complete_ = std::move(callback);
  return *this;
}
Tween& Tween::OnKill(Callback callback) {
  if (!killed_) on_kill_ = std::move(callback);
  return *this;
}

void Tween::Play() {
  if (Controllable()) playing_ = true;
}
void Tween::Pause() {
  if (Controllable()) playing_ = false;
}

void Tween::Restart() {
  if (!Controllable()) return;
  Rewind();
  playing_ = true;
}

void Tween::Complete() {
  // An endless tween has no end to seek to, and a complete one would have nothing left to do.
  if (!Controllable() || loops_ < 0 || complete_) return;
  // With a delay of 1, a duration of 2 and 3 loops this seeks to 1 + 2 * 3 = 7.
  SeekTo(static_cast<double>(delay_) + static_cast<double>(duration_) * loops_, true);
}

void Tween::Kill(bool complete) {
  if (!Controllable()) return;
  if (complete) Complete();
  if (killed_) return;  // the completion killed it
  // Set before the cleanup, so that a SeekTo or Fire still running further up the stack stops at
  // its next test.
  killed_ = true;
  playing_ = false;
  // Moved out first because the next line clears all callbacks. Clearing them frees what they
  // captured, which may include a reference to this tween.
  Callback on_kill = std::move(on_kill_);
  on_start_ = on_update_ = on_step_complete_ = on_complete_ = on_kill_ = nullptr;
  target_ = nullptr;
  ReleaseCaptures();
  if (on_kill) {
    // Called directly, since Fire skips killed tweens.
    try {
      on_kill();
    } catch (...) {
      Debug::LogException(std::current_exception());
    }
  }
}

void Tween::Goto(float position, bool and_play) {
  if (!Controllable()) return;
  double to = std::max(0.0, static_cast<double>(position));
  // The position counts from the end of the delay and is limited to the last loop's end; endless
  // tweens have no upper limit.
  if (loops_ > 0) to = std::min(to, static_cast<double>(duration_) * loops_);
  SeekTo(delay_ + to, false);
  playing_ = and_play;
}

float Tween::Duration(bool include_loops) const {
  if (!include_loops) return duration_;
  return loops_ < 0 ? kInfinity : duration_ * static_cast<float>(loops_);
}

float Tween::Elapsed(bool include_loops) const {
  double after = std::max(0.0, clock_ - delay_);
  if (loops_ > 0) after = std::min(after, static_cast<double>(duration_) * loops_);
  if (include_loops || duration_ <= 0) return static_cast<float>(after);
  // At the end fmod would give 0, so the full duration is returned instead. Before that, 5 seconds
  // into loops of 2 gives 1.
  if (complete_) return duration_;
  return static_cast<float>(std::fmod(after, static_cast<double>(duration_)));
}

float Tween::ElapsedPercentage(bool include_loops) const {
  float whole = include_loops ? Duration(true) : duration_;
  // A zero or endless length allows no ratio, so the answer is just done or not done.
  if (!(whole > 0) || std::isinf(whole)) return complete_ ? 1.0f : 0.0f;
  return std::min(1.0f, Elapsed(include_loops) / whole);
}

int32_t Tween::CompletedLoops() const {
  // No division by a zero duration: such a tween has done none of its loops or all of them.
  if (duration_ <= 0) return complete_ ? std::max(1, loops_) : 0;
  double after = std::max(0.0, clock_ - delay_);
  double done = std::floor(after / duration_);
  if (loops_ > 0) done = std::min(done, static_cast<double>(loops_));
  return static_cast<int32_t>(std::min(done, 2147483647.0));
}

// An endless tween counts as one loop here, which gives it a finite place in a sequence.
float Tween::Span() const { return delay_ + duration_ * static_cast<float>(std::max(1, loops_)); }

void Tween::Fire(const Callback& callback) {
  if (!callback || killed_) return;
  Callback call = callback;  // the callback may replace itself
  try {
    call();
  } catch (...) {
    // The exception stops here: it is logged and ends this tween, while the caller's loop goes on
    // with the others.
    Debug::LogException(std::current_exception());
    Fault();
  }
}

void Tween::Fault() {
  if (killed_) return;
  parent_ = nullptr;  // a faulting nested tween leaves its sequence's control
  Kill(false);
}

void Tween::RenderLoopPosition(double after_delay) {
  // Without a length there is no share to compute, so the end value is shown at once.
  if (duration_ <= 0) {
    Render(1.0f, 0.0f);
    return;
  }
  double loop = std::floor(after_delay / duration_);
  double position = after_delay - loop * duration_;
  // At the very end floor gives one loop too many: 3 loops of 2 seconds at 6 give loop 3, position
  // 0. That becomes loop 2, position 2, or the value would jump back to the start.
  if (loops_ > 0 && loop >= loops_) {
    loop = loops_ - 1;
    position = duration_;
  }
  // Odd loops run backwards, so a yoyo tween with an even number of loops finishes at its start
  // value.
  if (loop_type_ == LoopType::kYoyo && std::fmod(loop, 2.0) == 1.0) {
    position = duration_ - position;
  }
  float share = static_cast<float>(position / duration_);
  float eased = EaseValue(ease_, share);
  // Passes the eased share and the same share in seconds; a sequence uses the seconds as its
  // playhead.
  Render(eased, eased * duration_);
}

void Tween::Rewind() {
  // Zero lies before the delay, so the delay runs again. started_ stays set, so neither Startup
  // nor the start callback is repeated.
  clock_ = 0;
  complete_ = false;
  if (started_) {
    try {
      RenderLoopPosition(0);
    } catch (...) {
      Debug::LogException(std::current_exception());
      Fault();
    }
  }
}

void Tween::SeekTo(double time, bool with_callbacks) {
  if (killed_) return;
  rt::Ref<Tween> keep(this);  // a callback may drop the last other reference
  time = std::max(0.0, time);
  const double before = clock_;
  const bool forward = time >= before;
  clock_ = time;
  try {
    if (time < delay_) {
      // Going back into the delay shows the start value. A tween that has not started has nothing
      // to undo.
      if (started_ && !forward) RenderLoopPosition(0);
      complete_ = false;
      return;
    }
    if (!started_) {
      // Startup waits until the delay has passed and runs a single time, before the first render.
      started_ = true;
      Startup();
      if (with_callbacks) Fire(on_start_);
      if (killed_) return;
    }
    const double after = time - delay_;
    const bool finite = loops_ > 0;
    const double total = finite ? static_cast<double>(duration_) * loops_ : kInfinity;
    // A sequence seeks a nested tween to its span (delay + duration, summed in float), which
    // can fall a rounding short of the delay plus the duration summed here.
    const bool ending = finite && (after >= total || time >= static_cast<double>(Span()));
    // Seeking to the end again does nothing, so the completion callbacks do not fire twice.
    if (ending && complete_) return;
    if (with_callbacks && forward && duration_ > 0) {
      // The loops passed since the last step end on their end values.
      double from = std::floor(std::max(0.0, before - delay_) / duration_);
      double to = std::floor(after / duration_);
      // The last loop is left to the ending branch below, which fires its step callback. For 3
      // loops of 1 second going from 0.5 to 3, from is 0 and to is min(3, 2) = 2, so two callbacks
      // run here and the third there.
      if (finite) to = std::min(to, static_cast<double>(loops_ - 1));
      int64_t crossed = static_cast<int64_t>(std::min(to - from, double{kMaxLoopsPerStep}));
      for (int64_t i = 0; i < crossed && !killed_; ++i) {
        RenderLoopPosition((from + i) * duration_ + duration_);
        Fire(on_step_complete_);
      }
      if (killed_) return;
    }
    // Comes after the loops passed, so the step leaves the value of the current time.
    RenderLoopPosition(after);
    if (with_callbacks) Fire(on_update_);
    if (killed_) return;
    if (!ending) {
      complete_ = false;
      return;
    }
    // Set before the callbacks, so a Complete called from one of them returns at once.
    complete_ = true;
    if (with_callbacks) {
      Fire(on_step_complete_);
      Fire(on_complete_);
    }
    // A nested tween stays alive after its end, because its sequence may loop or seek backwards.
    if (auto_kill_ && parent_ == nullptr && !killed_) Kill(false);
  } catch (...) {
    Debug::LogException(std::current_exception());
    Fault();
  }
}

// ---- Sequence ----

Sequence::Sequence() : Tween(0, Ease::kLinear) {}

void Sequence::Place(float at, const rt::Ref<Tween>& tween) {
  // All checks come before the first change, so a refused tween leaves both the sequence and the
  // tween as they were.
  if (!tween) throw std::invalid_argument("Sequence: the tween is none");
  if (tween.get() == this) throw std::invalid_argument("Sequence: a sequence cannot hold itself");
  if (!tween->IsActive()) throw std::invalid_argument("Sequence: the tween has been killed");
  if (tween->parent_) throw std::invalid_argument("Sequence: the tween is in a sequence already");
  // The sequence measures a tween's time from its place, so the tween's own clock must still be at
  // zero.
  if (tween->started_ || tween->clock_ > 0) {
    throw std::invalid_argument("Sequence: the tween is running on its own");
  }
  // A sequence held by its own descendant would seek itself without end.
  for (Sequence* up = parent_; up; up = up->parent_) {
    if (up == tween.get()) throw std::invalid_argument("Sequence: the tween holds this sequence");
  }
  at = std::isfinite(at) ? std::max(0.0f, at) : 0.0f;
  tween->parent_ = this;
  entries_.push_back({at, tween, nullptr});
  // The duration only grows: at length 2, a tween of span 1 placed at 1.5 extends it to 2.5.
  SetDuration(std::max(Duration(false), at + tween->Span()));
}

Sequence& Sequence::Append(const rt::Ref<Tween>& tween) {
  // Taken before Place, which moves the end.
  float at = Duration(false);
  Place(at, tween);
  last_start_ = at;
  return *this;
}

Sequence& Sequence::Join(const rt::Ref<Tween>& tween) {
  // last_start_ is left alone, so several joined tweens all start with the one last appended.
  Place(last_start_, tween);
  return *this;
}

Sequence& Sequence::Insert(float at, const rt::Ref<Tween>& tween) {
  Place(at, tween);
  return *this;
}

void Sequence::Shift(float seconds) {
  // Places, last start and duration move together; shifting by 1 turns a place of 0.5 into 1.5 and
  // keeps all the gaps.
  for (auto& entry : entries_) entry.at += seconds;
  last_start_ += seconds;
  SetDuration(Duration(false) + seconds);
}

Sequence& Sequence::Prepend(const rt::Ref<Tween>& tween) {
  if (!tween) throw std::invalid_argument("Sequence: the tween is none");
  float span = tween->Span();
  Shift(span);
  Place(0, tween);
  // Place keeps the entries in insertion order; the prepended one runs first.
  std::rotate(entries_.begin(), entries_.end() - 1, entries_.end());
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  // A gap needs no entry, just a later end for the next Append. last_start_ is unchanged, so Join
  // still goes with the tween before the gap.
  if (std::isfinite(seconds) && seconds > 0) SetDuration(Duration(false) + seconds);
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  if (std::isfinite(seconds) && seconds > 0) Shift(seconds);
  return *this;
}

Sequence& Sequence::AppendCallback(Callback callback) {
  // Takes the current end as its time without extending it, so a tween appended next starts at the
  // same moment.
  entries_.push_back({Duration(false), nullptr, std::move(callback)});
  return *this;
}

Sequence& Sequence::InsertCallback(float at, Callback callback) {
  at = std::isfinite(at) ? std::max(0.0f, at) : 0.0f;
  entries_.push_back({at, nullptr, std::move(callback)});
  SetDuration(std::max(Duration(false), at));
  return *this;
}

void Sequence::Startup() { position_ = -1; }

void Sequence::Render(float, float position) {
  rt::Ref<Sequence> keep(this);
  const double from = position_;
  const double to = position;
  position_ = to;
  const bool forward = to >= from;
  // Later-placed tweens of the same value win going forward, earlier ones going back.
  std::vector<const Entry*> order;
  order.reserve(entries_.size());
  for (const auto& entry : entries_) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(),
                   [](const Entry* a, const Entry* b) { return a->at < b->at; });
  if (!forward) std::reverse(order.begin(), order.end());
  for (const Entry* entry : order) {
    // Killing the sequence empties entries_ and leaves these pointers dangling, so the loop must
    // stop before it reads another.
    if (!IsActive()) return;
    if (!entry->tween) {
      // The first render comes from -1, so a callback at 0 runs too.
      if (forward && entry->at > from && entry->at <= to) Fire(entry->callback);
      continue;
    }
    Tween& tween = *entry->tween;
    // Skips tweens that have been killed or that left this sequence after a fault.
    if (!tween.IsActive() || tween.parent_ != this) continue;
    double local = to - entry->at;
    // Untouched tweens before their place stay unstarted.
    if (local < 0 && !tween.started_ && tween.clock_ == 0) continue;
    // At the sequence's end every tween is at its own end: the end less a tween's place can fall
    // a rounding short of its span.
    if (forward && to >= duration_) local = tween.Span();
    // The time is capped at the tween's span, and SeekTo raises negative times to 0. Nested
    // callbacks fire on forward steps alone.
    tween.SeekTo(std::min(local, static_cast<double>(tween.Span())), forward);
  }
}

void Sequence::ReleaseCaptures() {
  // Emptied before the kills, so a kill callback that reaches this sequence finds no entries.
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto& entry : entries) {
    if (entry.tween && entry.tween->parent_ == this) {
      entry.tween->parent_ = nullptr;
      entry.tween->Kill(false);
    }
  }
}

// ---- TweenManager and Tweens ----

void TweenManager::Add(rt::Ref<Tween> tween) { tweens_.push_back(std::move(tween)); }

void TweenManager::FrameUpdate() {
  const int32_t frame = Time::FrameCount();
  const double scaled = Time::DeltaTime(), unscaled = Time::UnscaledDeltaTime();
  auto running = tweens_;  // tweens made by callbacks wait for the next frame
  for (auto& tween : running) {
    if (!tween->IsActive() || tween->IsNested()) continue;
    // A target that is not an engine Object casts to null and is not tested. One that has been
    // destroyed ends its tween without completing it, before a setter can touch it.
    if (auto* object = dynamic_cast<Object*>(tween->Target().get()); object && !IsAlive(object)) {
      tween->Kill(false);
      continue;
    }
    // A new tween waits for the next frame, so it does not advance by time that passed before it
    // was made. Paused and complete tweens are skipped but stay in the list.
    if (tween->born_frame_ == frame || !tween->playing_ || tween->complete_) continue;
    tween->Advance(tween->ignore_time_scale_ ? unscaled : scaled);
  }
  // Drops killed tweens, and nested ones too, since their sequence holds and drives them.
  std::erase_if(tweens_, [](const rt::Ref<Tween>& t) { return !t->IsActive() || t->IsNested(); });
}

void TweenManager::Clear() {
  // Kill callbacks may register new tweens, which then go into the emptied list and do not disturb
  // this loop.
  auto tweens = std::move(tweens_);
  tweens_.clear();
  for (auto& tween : tweens) tween->Kill(false);
}

void Tweens::Register(const rt::Ref<Tween>& tween) {
  if (!tween) throw std::invalid_argument("Tweens: the tween is none");
  tween->born_frame_ = Time::FrameCount();
  Player::Require().Service<TweenManager>().Add(tween);
}

rt::Ref<Sequence> Tweens::NewSequence() {
  auto sequence = rt::MakeRef<engine::Sequence>();
  Register(sequence);
  return sequence;
}

namespace {

template <typename T>
rt::Ref<Tween> TransformTween(const Handle<Transform>& transform, std::function<T()> getter,
                              std::function<void(T)> setter, T end, float duration) {
  if (!transform) throw MissingReferenceError("Tweens: the transform is none or destroyed");
  auto tween = Tweens::To<T>(std::move(getter), std::move(setter), end, duration);
  // The target lets FrameUpdate end the tween once the transform is destroyed, and lets Kill and
  // IsTweening find it.
  tween->SetTarget(transform.Ref());
  return tween;
}

}  // namespace

rt::Ref<Tween> Tweens::Move(const Handle<Transform>& t, Vector3 end, float duration) {
  return TransformTween<Vector3>(
      t, [t] { return t->Position(); }, [t](Vector3 v) { t->SetPosition(v); }, end, duration);
}

rt::Ref<Tween> Tweens::LocalMove(const Handle<Transform>& t, Vector3 end, float duration) {
  return TransformTween<Vector3>(
      t, [t] { return t->LocalPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, end,
      duration);
}

rt::Ref<Tween> Tweens::Rotate(const Handle<Transform>& t, Vector3 euler, float duration) {
  // The angles become a quaternion once, here, so the tween runs between two orientations and not
  // along the angles.
  return TransformTween<Quaternion>(
      t, [t] { return t->Rotation(); }, [t](Quaternion q) { t->SetRotation(q); },
      Quaternion::Euler(euler.x, euler.y, euler.z), duration);
}

rt::Ref<Tween> Tweens::LocalRotate(const Handle<Transform>& t, Vector3 euler, float duration) {
  return TransformTween<Quaternion>(
      t, [t] { return t->LocalRotation(); }, [t](Quaternion q) { t->SetLocalRotation(q); },
      Quaternion::Euler(euler.x, euler.y, euler.z), duration);
}

rt::Ref<Tween> Tweens::Scale(const Handle<Transform>& t, Vector3 end, float duration) {
  return TransformTween<Vector3>(
      t, [t] { return t->LocalScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, end, duration);
}

namespace {

template <typename Match>
int32_t KillWhere(Match match, bool complete) {
  Player* player = Player::Current();
  if (!player) throw std::logic_error("no engine player is running");
  // A copy, because kill callbacks may change the manager's list during the loop.
  auto tweens = player->Service<TweenManager>().Active();
  int32_t killed = 0;
  for (auto& tween : tweens) {
    // Nested tweens are left to their sequence. The test is made at each turn, since an earlier
    // kill may have ended a later tween, which is then not counted.
    if (!tween->IsActive() || tween->IsNested() || !match(*tween)) continue;
    tween->Kill(complete);
    ++killed;
  }
  return killed;
}

}  // namespace

int32_t Tweens::Kill(const rt::Ref<rt::Object>& target, bool complete) {
  // Without this, no target would match every tween that has none.
  if (!target) return 0;
  return KillWhere([&](const Tween& t) { return t.Target().get() == target.get(); }, complete);
}

int32_t Tweens::KillById(const std::string& id, bool complete) {
  return KillWhere([&](const Tween& t) { return t.Id() == id; }, complete);
}

int32_t Tweens::KillAll(bool complete) {
  return KillWhere([](const Tween&) { return true; }, complete);
}

int32_t Tweens::ActiveCount() {
  int32_t count = 0;
  for (auto& tween : Player::Require().Service<TweenManager>().Active()) {
    // Paused tweens count as well; a sequence counts as one, whatever it holds.
    if (tween->IsActive() && !tween->IsNested()) ++count;
  }
  return count;
}

bool Tweens::IsTweening(const rt::Ref<rt::Object>& target) {
  if (!target) return false;
  for (auto& tween : Player::Require().Service<TweenManager>().Active()) {
    if (tween->IsPlaying() && !tween->IsNested() && tween->Target().get() == target.get()) {
      return true;
    }
  }
  return false;
}

}  // namespace engine
