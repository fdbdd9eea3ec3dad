// The timer scheduler: scheduling into pooled records, the bounded per-frame visit, firing and
// handle binding.
#include "framework/timer_scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/time.h"
#include "runtime/array.h"
#include "runtime/string.h"

namespace fw {
namespace {

// Runs callbacks after a delay in game time, once or at intervals, from one per-frame Update. Each
// Schedule overload ends in AddTimer, which fills a pooled or new record, gives it a fresh id and
// appends it to the active list. Update walks that list, Fire calls what is due, and ReleaseToPool
// takes finished records back. The lists, the id counter and the visit position sit in one shared
// State. A handle keeps a record together with the id it was bound to, and the two must still
// match before it acts. Id 0 marks a cancelled record.
constexpr const char* kHostName = "TimerScheduler";
constexpr const char* kErrorPrefix = "timer: ";
constexpr const char* kAnonymousName = "anonymous";
constexpr const char* kUnnamed = "(unnamed timer)";
constexpr const char* kNoTimer = "(no timer)";

constexpr const char* kSeparator = ", ";
constexpr const char* kNoneText = "null";

std::string Text(const rt::Ref<rt::Object>& value) {
  return value ? value->ToString()->ToUtf8() : kNoneText;
}

// An array is listed element by element, so 5 and null give "5, null". An element that is itself
// an array is not expanded but shown by its own ToString.
std::string ArgumentText(const rt::Ref<rt::Object>& argument) {
  if (!argument) return "";
  auto* array = dynamic_cast<rt::Array*>(argument.get());
  if (!array) return Text(argument);
  std::string text;
  for (int32_t i = 0; i < array->Length(); ++i) {
    if (i > 0) text += kSeparator;
    text += Text(array->GetValue(i));
  }
  return text;
}

}  // namespace

// ---- TimerEntry ----

void TimerEntry::LogError(const std::string& text) { engine::Debug::LogError(kErrorPrefix + text); }

// Zeroing the id first makes every handle on this record stale. Repeats, interval, running time
// and pause flag keep their old values, since AddTimer sets them on reuse. A record no longer in
// the active list is only cleared, so a second call cannot put it in the pool twice.
void TimerEntry::ReleaseToPool() {
  id_ = 0;
  due_time_ = 0;
  start_time_ = 0;
  action_ = {};
  callback_ = {};
  argument_ = nullptr;
  auto& s = TimerScheduler::GetState();
  auto it =
      std::find_if(s.active.begin(), s.active.end(), [&](auto& e) { return e.get() == this; });
  if (it == s.active.end()) return;
  // Holds the record while erase drops the list's own reference to it.
  rt::Ref<TimerEntry> keep = *it;
  s.active.erase(it);
  s.pool.push_back(std::move(keep));
}

void TimerEntry::Fire() {
  if (id_ == 0 || due_time_ == 0) {
    ReleaseToPool();
    return;
  }
  // A timer scheduled with 0 repeats ends here when it falls due, without a call.
  if (repeats_left_ < 1) {
    ReleaseToPool();
    return;
  }
  // Counted down before the call, so the callback already sees the repeats left after this one.
  --repeats_left_;
  if (!action_ && !callback_) {
    LogError("a timer without callback fell due");
    ReleaseToPool();
    return;
  }
  // The callback may clear the scheduler's lists; this reference keeps the record alive until Fire
  // returns.
  rt::Ref<TimerEntry> keep(this);
  int id = id_;
  try {
    if (action_) {
      // Runs a copy, because a callback that cancels its own timer empties action_ while it is
      // still executing.
      auto action = action_.Function();
      action();
    } else {
      auto callback = callback_.Function();
      auto argument = argument_;
      callback(argument);
    }
  } catch (...) {
    engine::Debug::LogException(std::current_exception());
  }
  // The callback may have cancelled this timer, and a new one may have taken the record.
  if (id_ != id) return;
  // Counts from the old due time, not from now, so a late visit does not shift later firings: due
  // at 10 with interval 2 and visited at 10.3, the next is due at 12.
  due_time_ += interval_;
  if (repeats_left_ <= 0) ReleaseToPool();
}

std::optional<std::string> TimerEntry::GetName() const {
  const std::string* method = nullptr;
  if (action_) {
    method = &action_.Method();
  } else if (callback_) {
    method = &callback_.Method();
  }
  if (!method || method->empty()) return std::nullopt;
  // All such methods share one name, so cancelling by "anonymous" marks every one of them, idle
  // timers included.
  if ((*method)[0] == '<') return kAnonymousName;
  return *method;
}

std::string TimerEntry::Describe() const {
  auto name = GetName();
  if (!name || name->empty()) return kUnnamed;
  return *name + "(" + ArgumentText(argument_) + ")";
}

// ---- TimerHandle ----

void TimerHandle::SetId(int id) {
  // id_ is overwritten next, and the cancelling branch needs the former id to tell whether the
  // record still carries this handle's timer.
  int old_id = id_;
  id_ = id;
  if (id != 0) {
    entry_ = nullptr;
    auto& active = TimerScheduler::GetState().active;
    // Searched from the back, where AddTimer has just appended the timer it binds.
    for (auto it = active.rbegin(); it != active.rend(); ++it) {
      if ((*it)->id_ == id) {
        entry_ = *it;
        break;
      }
    }
    if (!entry_) {
      TimerEntry::LogError("no active timer has id " + std::to_string(id) + "; handle unbound");
      return;
    }
    repeat_count_ = entry_->repeats_left_;
    first_due_time_ = entry_->due_time_;
    return;
  }
  // Only the timer this handle was bound to: a released record may carry another timer now.
  if (entry_ && old_id != 0 && entry_->id_ == old_id) {
    entry_->due_time_ = 0;
    entry_->ReleaseToPool();
  }
}

// A cancelled record has id 0 and a reused one a new id, so either makes the handle inactive even
// though entry_ still points at the record.
bool TimerHandle::IsActive() const { return entry_ && id_ != 0 && entry_->id_ == id_; }
bool TimerHandle::IsPaused() const { return IsActive() && entry_->paused_; }

TimerHandle& TimerHandle::SetPaused(bool paused) {
  if (IsActive()) entry_->paused_ = paused;
  return *this;
}

float TimerHandle::StartTime() const { return IsActive() ? entry_->start_time_ : 0; }
float TimerHandle::NextDueTime() const { return IsActive() ? entry_->due_time_ : 0; }
float TimerHandle::TimeToNext() const {
  return IsActive() ? entry_->due_time_ - engine::Time::GetTime() : 0;
}
// With 3 repeats left, interval 2 and the next firing in 1.5 seconds, this gives 1.5 + 2 x 2 =
// 5.5.
float TimerHandle::TotalRemaining() const {
  return IsActive()
             ? TimeToNext() + entry_->interval_ * static_cast<float>(entry_->repeats_left_ - 1)
             : 0;
}
float TimerHandle::EndTime() const {
  return IsActive() ? engine::Time::GetTime() + TotalRemaining() : 0;
}
float TimerHandle::Delay() const {
  // Rounding removes the float error of adding the delay to the clock: 0.1 scheduled at time 100
  // comes back as about 0.099998 and is rounded to 0.1.
  return static_cast<float>(std::nearbyint((first_due_time_ - StartTime()) * 1000.0) / 1000.0);
}
float TimerHandle::Interval() const { return IsActive() ? entry_->interval_ : 0; }
float TimerHandle::TotalDuration() const {
  if (repeat_count_ >= 2) return Delay() + Interval() * static_cast<float>(repeat_count_ - 1);
  return Delay();
}
float TimerHandle::RunningTime() const { return IsActive() ? entry_->running_time_ : 0; }
int TimerHandle::RemainingRepeats() const { return IsActive() ? entry_->repeats_left_ : 0; }
std::optional<std::string> TimerHandle::Name() const {
  return IsActive() ? entry_->GetName() : std::nullopt;
}
std::string TimerHandle::Describe() const { return IsActive() ? entry_->Describe() : kUnnamed; }
void TimerHandle::Cancel() { TimerScheduler::Cancel(this); }

// Does not call the callback itself; the next visit finds the timer due, even a paused one, and
// later repeats count from this moment.
void TimerHandle::FireNow() {
  if (IsActive()) entry_->due_time_ = engine::Time::GetTime();
}

// ---- TimerScheduler ----

TimerScheduler::State& TimerScheduler::GetState() {
  static State state;
  return state;
}

// The interval -1 in this and the other short overloads tells AddTimer to use the delay as the
// interval.
void TimerScheduler::Schedule(TimerAction action, float delay, TimerHandle* handle) {
  AddTimer(std::move(action), {}, nullptr, handle, 1, delay, -1);
}
void TimerScheduler::Schedule(TimerAction action, float delay, int repeat_count,
                              TimerHandle* handle) {
  AddTimer(std::move(action), {}, nullptr, handle, repeat_count, delay, -1);
}
void TimerScheduler::Schedule(TimerAction action, float delay, float interval, int repeat_count,
                              TimerHandle* handle) {
  AddTimer(std::move(action), {}, nullptr, handle, repeat_count, delay, interval);
}
void TimerScheduler::Schedule(TimerActionWithArg callback, rt::Ref<rt::Object> argument,
                              float delay, TimerHandle* handle) {
  AddTimer({}, std::move(callback), std::move(argument), handle, 1, delay, -1);
}
void TimerScheduler::Schedule(TimerActionWithArg callback, rt::Ref<rt::Object> argument,
                              float delay, int repeat_count, TimerHandle* handle) {
  AddTimer({}, std::move(callback), std::move(argument), handle, repeat_count, delay, -1);
}
void TimerScheduler::Schedule(TimerActionWithArg callback, rt::Ref<rt::Object> argument,
                              float delay, float interval, int repeat_count, TimerHandle* handle) {
  AddTimer({}, std::move(callback), std::move(argument), handle, repeat_count, delay, interval);
}

void TimerScheduler::AddTimer(TimerAction action, TimerActionWithArg callback,
                              rt::Ref<rt::Object> argument, TimerHandle* handle, int repeat_count,
                              float delay, float interval) {
  if (!action && !callback) {
    TimerEntry::LogError("a timer needs a callback");
    return;
  }
  State& s = GetState();
  // The host is stored before the component is added, because Awake destroys a component whose
  // game object is not the stored host.
  if (!s.host) {
    s.host = engine::GameObject::Create(kHostName);
    s.host->SetHideFlags(engine::HideFlags::kHideAndDontSave);
    s.host->AddComponent<TimerScheduler>();
    engine::Object::DontDestroyOnLoad(s.host);
  }
  // The minimum keeps the due time off 0 when the clock is at 0; Fire takes a due time of 0 as
  // cancelled and would release the timer uncalled.
  delay = std::max(0.001f, delay);
  repeat_count = std::max(0, repeat_count);
  // Only exactly -1 means "same as the delay"; other negative values become 0, which makes the
  // timer due again at each visit until its repeats run out.
  interval = interval == -1 ? delay : std::max(0.0f, interval);

  rt::Ref<TimerEntry> entry;
  if (s.pool.empty()) {
    entry = rt::MakeRef<TimerEntry>();
  } else {
    entry = s.pool.front();
    s.pool.erase(s.pool.begin());
  }
  s.current = entry;
  // Ids start at 1, as 0 means no timer.
  entry->id_ = ++s.last_id;
  entry->action_ = {};
  entry->callback_ = {};
  entry->argument_ = nullptr;
  if (action) {
    entry->action_ = std::move(action);
  } else {
    entry->callback_ = std::move(callback);
    entry->argument_ = std::move(argument);
  }
  float now = engine::Time::GetTime();
  entry->start_time_ = now;
  entry->due_time_ = delay + now;
  entry->repeats_left_ = repeat_count;
  entry->interval_ = interval;
  entry->running_time_ = 0;
  entry->paused_ = false;
  s.active.push_back(entry);
  if (handle) {
    // The handle's earlier timer is cancelled before rebinding; otherwise it would run on with no
    // handle to stop it. The new record must already be in the active list, where SetId looks it
    // up.
    if (handle->IsActive()) Cancel(handle);
    handle->SetId(entry->id_);
  }
}

void TimerScheduler::ScheduleIdle(TimerHandle* handle) {
  State& s = GetState();
  // One shared empty action serves all idle timers; they exist to keep a handle active, not to do
  // work.
  if (!s.idle_action) s.idle_action = TimerAction([] {}, "<ScheduleIdle>");
  AddTimer(s.idle_action, {}, nullptr, handle, 1, kIdleDelay, kIdleDelay);
}

void TimerScheduler::Cancel(TimerHandle* handle) {
  if (handle && handle->IsActive()) handle->SetId(0);
}

// Only marks the records, leaving the list's length and order alone. Each goes to the pool at its
// next visit, and until then GetCounts still counts it as active.
void TimerScheduler::CancelAll() {
  auto& active = GetState().active;
  for (auto it = active.rbegin(); it != active.rend(); ++it) (*it)->id_ = 0;
}

void TimerScheduler::CancelByName(const std::optional<std::string>& name) {
  // Unnamed timers answer none: a none or empty name would otherwise cancel all of them.
  if (!name || name->empty()) return;
  auto& active = GetState().active;
  for (auto it = active.rbegin(); it != active.rend(); ++it) {
    if ((*it)->GetName() == name) (*it)->id_ = 0;
  }
}

// Unlike CancelAll, drops the records at once instead of pooling them. The id counter runs on, so
// later timers do not repeat earlier ids.
void TimerScheduler::ClearAll() {
  State& s = GetState();
  s.active.clear();
  s.pool.clear();
  // A cleared scheduler starts its next pass from the beginning, as a new host would.
  s.next_index = 0;
}

TimerCounts TimerScheduler::GetCounts() {
  State& s = GetState();
  int active = static_cast<int>(s.active.size());
  int pooled = static_cast<int>(s.pool.size());
  return {active + pooled, pooled, active};
}

std::string TimerScheduler::DescribeAt(int index) {
  auto& active = GetState().active;
  if (index < 0 || index >= static_cast<int>(active.size())) return kNoTimer;
  return active[static_cast<size_t>(index)]->Describe();
}

int TimerScheduler::GetIdAt(int index) {
  auto& active = GetState().active;
  if (index < 0 || index >= static_cast<int>(active.size())) return 0;
  return active[static_cast<size_t>(index)]->id_;
}

void TimerScheduler::Awake() {
  if (!(engine::Application::IsPlaying() && GetGameObject() == GetState().host)) {
    engine::Object::Destroy(engine::Handle<TimerScheduler>(this));
  }
}

void TimerScheduler::Update() {
  State& s = GetState();
  s.visits = 0;
  while (!s.active.empty()) {
    if (s.visits >= kVisitLimit) break;
    // Stopping at the end limits a frame to one pass. With 1,200 waiting timers, three frames
    // visit 500, 500 and 200, and the fourth starts again at index 0.
    if (s.next_index >= static_cast<int>(s.active.size())) {
      s.next_index = 0;
      break;
    }
    if (s.next_index < 0) s.next_index = 0;
    TimerEntry* entry = s.active[static_cast<size_t>(s.next_index)].get();
    float now = engine::Time::GetTime();
    // The id test collects cancelled records at once, without waiting for their due time.
    if (now >= entry->due_time_ || entry->id_ == 0) {
      entry->Fire();
    } else if (entry->paused_) {
      // Pushing the due time along with the clock preserves the wait that was left when the timer
      // was paused.
      entry->due_time_ += engine::Time::DeltaTime();
    } else {
      entry->running_time_ += engine::Time::DeltaTime();
    }
    ++s.visits;
    ++s.next_index;
  }
}

void TimerScheduler::OnDestroy() {
  // Only the host's own component owns the lists; a stray one removing itself leaves them.
  if (GetGameObject() == GetState().host) ClearAll();
}

}  // namespace fw
