// Coroutines: routines the frame loop resumes once per frame until they finish.
//
// A routine is any object implementing rt::IEnumerator (MoveNext/Current): native routines
// (engine::Enumerator, engine::Routine) and the interpreter's adapters over interpreted iterators
// run the same way. What Current yields decides when the next step comes:
//   none                      the next frame
//   WaitForSeconds(s)         the first frame at least s seconds of scaled time later
//   WaitForSecondsRealtime(s) the same in unscaled time
//   WaitForEndOfFrame         the end of this frame (after late updates)
//   WaitForFixedUpdate        right after the fixed updates of the next fixed step
//   AsyncOperation            the first later frame in which IsDone() holds
//   Coroutine                 the first routine step after that routine finished (in the
//                             same step when that routine was started earlier)
//   an enumerator             runs it as a nested routine of the same host and waits for it
//   anything else             the next frame
//
// Native routines are C++ coroutines returning engine::Routine:
//   engine::Routine Blink() { co_yield nullptr; co_yield rt::MakeRef<WaitForSeconds>(1.0f); }
//   behaviour->StartCoroutine(Blink());
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/interfaces.h"
#include "runtime/object.h"

namespace engine {

// The base of native enumerators.
class Enumerator : public rt::Object, public rt::IEnumerator {
 public:
  // Advances to the next yield; false once the routine has finished. May throw.
  bool MoveNext() override = 0;
  rt::Ref<rt::Object> Current() override = 0;
};

class YieldInstruction : public rt::Object {};

class WaitForSeconds : public YieldInstruction {
 public:
  explicit WaitForSeconds(float seconds) : seconds_(seconds) {}
  float Seconds() const { return seconds_; }

 private:
  float seconds_;
};

class WaitForSecondsRealtime : public YieldInstruction {
 public:
  explicit WaitForSecondsRealtime(float seconds) : seconds_(seconds) {}
  float Seconds() const { return seconds_; }

 private:
  float seconds_;
};

class WaitForEndOfFrame : public YieldInstruction {};

class WaitForFixedUpdate : public YieldInstruction {};

// Work that finishes later: scene loads, downloads, asset loads. Subclasses that poll their
// work override IsDone and Progress; the others call Finish.
class AsyncOperation : public YieldInstruction {
 public:
  virtual bool IsDone() const { return done_; }
  virtual float Progress() const { return done_ ? 1.0f : progress_; }
  // Called once, on the main thread, when the operation finishes (at once if it already has).
  void AddCompletedHandler(std::function<void(AsyncOperation&)> handler);

  void SetProgress(float progress) { progress_ = progress; }
  // Marks the operation done and runs the completed handlers.
  void Finish();

 private:
  bool done_ = false;
  float progress_ = 0;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
};

// The handle of a started routine; yielding it waits for that routine.
class Coroutine : public YieldInstruction {
 public:
  bool IsFinished() const { return finished_; }

 private:
  friend class Player;
  bool finished_ = false;
};

// The return type of native C++ routines.
class Routine {
 public:
  struct promise_type {
    rt::Ref<rt::Object> current;
    std::exception_ptr fault;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { fault = std::current_exception(); }
    std::suspend_always yield_value(std::nullptr_t) {
      current = nullptr;
      return {};
    }
    template <typename T>
    std::suspend_always yield_value(rt::Ref<T> value) {
      current = std::move(value);
      return {};
    }
    std::suspend_always yield_value(Routine&& nested) {
      current = std::move(nested).ToEnumerator();
      return {};
    }
  };

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Routine& operator=(Routine&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  // Moves the routine into an enumerator object the frame loop can hold.
  rt::Ref<Enumerator> ToEnumerator() &&;

 private:
  explicit Routine(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

}  // namespace engine
