// Timers on the main thread: callbacks after a delay, optionally repeated at an interval, in the
// engine's scaled game time, driven by the per-frame update of one hidden host component.
//
//   fw::TimerScheduler::Schedule(action, delay, interval, repeats, &handle);
//   handle.SetPaused(true); handle.TimeToNext(); handle.Cancel(); handle.FireNow();
//
// Records are pooled; at most 500 are visited per frame and the visit position carries over,
// so long lists are covered over several frames. A callback that throws is logged; its timer
// advances as if the call had returned, and the frame's pass goes on. A handle that has gone
// stale (its record was released and reused) never acts on the record's new timer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "runtime/object.h"

namespace fw {

// A callback and the name of the method behind it: empty when unknown, starting with '<' for a
// compiler-made anonymous method.
template <typename Signature>
class NamedCallback {
 public:
  NamedCallback() = default;
  template <typename F,
            typename = std::enable_if_t<std::is_constructible_v<std::function<Signature>, F> &&
                                        !std::is_same_v<std::decay_t<F>, NamedCallback>>>
  NamedCallback(F&& f, std::string method = {})  // NOLINT(google-explicit-constructor)
      : function_(std::forward<F>(f)), method_(std::move(method)) {}

  explicit operator bool() const { return static_cast<bool>(function_); }
  const std::function<Signature>& Function() const { return function_; }
  const std::string& Method() const { return method_; }

 private:
  std::function<Signature> function_;
  std::string method_;
};

using TimerAction = NamedCallback<void()>;
using TimerActionWithArg = NamedCallback<void(const rt::Ref<rt::Object>&)>;

class TimerScheduler;
class TimerHandle;

// One scheduled timer; pooled and reused.
class TimerEntry : public rt::Object {
 public:
  void Fire();
  // Clears the record and moves it from the active list to the pool. (Not named Release: that
  // name is the reference count's.)
  void ReleaseToPool();
  std::optional<std::string> GetName() const;
  std::string Describe() const;
  static void LogError(const std::string& text);

 private:
  friend class TimerScheduler;
  friend class TimerHandle;

  int id_ = 0;
  TimerAction action_;
  TimerActionWithArg callback_;
  rt::Ref<rt::Object> argument_;
  int repeats_left_ = 1;
  float interval_ = -1;
  float due_time_ = 0;
  float start_time_ = 0;
  float running_time_ = 0;
  bool paused_ = false;
};

// Made by the caller, bound by scheduling. Getters answer 0 (false) on an invalid handle unless
// said otherwise.
class TimerHandle : public rt::Object {
 public:
  int Id() const { return id_; }
  // A non-zero id binds the handle to the active timer with that id (logged error when there is
  // none); 0 cancels the handle's timer at once.
  void SetId(int id);
  bool IsActive() const;
  bool IsPaused() const;
  TimerHandle& SetPaused(bool paused);
  float StartTime() const;
  float FirstDueTime() const { return first_due_time_; }
  float NextDueTime() const;
  float TimeToNext() const;
  float TotalRemaining() const;
  float EndTime() const;
  // First due time minus start time, rounded to milliseconds (ties to even).
  float Delay() const;
  float Interval() const;
  // Delay plus the intervals between the firings: delay + interval x (repeats - 1).
  float TotalDuration() const;
  float RunningTime() const;
  int RepeatCount() const { return repeat_count_; }
  int RemainingRepeats() const;
  std::optional<std::string> Name() const;
  std::string Describe() const;
  void Cancel();
  // Makes the next visit fire the timer.
  void FireNow();

 private:
  friend class TimerScheduler;
  rt::Ref<TimerEntry> entry_;
  int id_ = 0;
  int repeat_count_ = 1;
  float first_due_time_ = 0;
};

struct TimerCounts {
  int total;
  int pooled;
  int active;
};

class TimerScheduler : public engine::MonoBehaviour {
 public:
  static constexpr int kVisitLimit = 500;
  static constexpr float kIdleDelay = 315360000.0f;  // ten 365-day years

  static void Schedule(TimerAction action, float delay, TimerHandle* handle = nullptr);
  static void Schedule(TimerAction action, float delay, int repeat_count, TimerHandle* handle);
  static void Schedule(TimerAction action, float delay, float interval, int repeat_count,
                       TimerHandle* handle);
  static void Schedule(TimerActionWithArg callback, rt::Ref<rt::Object> argument, float delay,
                       TimerHandle* handle = nullptr);
  static void Schedule(TimerActionWithArg callback, rt::Ref<rt::Object> argument, float delay,
                       int repeat_count, TimerHandle* handle);
  static void Schedule(TimerActionWithArg callback, rt::Ref<rt::Object> argument, float delay,
                       float interval, int repeat_count, TimerHandle* handle);
  static void AddTimer(TimerAction action, TimerActionWithArg callback,
                       rt::Ref<rt::Object> argument, TimerHandle* handle, int repeat_count,
                       float delay, float interval);
  static void ScheduleIdle(TimerHandle* handle);
  static void Cancel(TimerHandle* handle);
  static void CancelAll();
  // Marks the timers of that name; a none or empty name marks nothing.
  static void CancelByName(const std::optional<std::string>& name);
  static void ClearAll();
  static TimerCounts GetCounts();
  static std::string DescribeAt(int index);
  static int GetIdAt(int index);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  friend class TimerEntry;
  friend class TimerHandle;

  struct State {
    engine::Handle<engine::GameObject> host;
    std::vector<rt::Ref<TimerEntry>> active;
    std::vector<rt::Ref<TimerEntry>> pool;
    rt::Ref<TimerEntry> current;
    int last_id = 0;
    int visits = 0;
    int next_index = 0;
    TimerAction idle_action;
  };
  static State& GetState();
};

}  // namespace fw
