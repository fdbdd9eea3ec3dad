// Native routines as enumerators, and asynchronous-operation completion.
#include "engine/coroutine.h"

namespace engine {
namespace {

// Lets the frame loop step a C++ coroutine as an enumerator, and runs the completion handlers of
// asynchronous operations. ToEnumerator empties the Routine it is called on, so the coroutine
// frame has one owner to destroy it.
class RoutineEnumerator : public Enumerator {
 public:
  explicit RoutineEnumerator(std::coroutine_handle<Routine::promise_type> handle)
      : handle_(handle) {}
  ~RoutineEnumerator() override {
    if (handle_) handle_.destroy();
  }

  bool MoveNext() override {
    if (!handle_ || handle_.done()) return false;
    handle_.resume();
    // The promise stored whatever escaped the body. Taking it out rethrows it once; the coroutine
    // is then at its final suspend, so a further MoveNext returns false.
    if (auto fault = std::exchange(handle_.promise().fault, nullptr)) std::rethrow_exception(fault);
    return !handle_.done();
  }
  rt::Ref<rt::Object> Current() override {
    return handle_ && !handle_.done() ? handle_.promise().current : nullptr;
  }

 private:
  std::coroutine_handle<Routine::promise_type> handle_;
};

}  // namespace

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

rt::Ref<Enumerator> Routine::ToEnumerator() && {
  return rt::MakeRef<RoutineEnumerator>(std::exchange(handle_, nullptr));
}

void AsyncOperation::AddCompletedHandler(std::function<void(AsyncOperation&)> handler) {
  if (done_) {
    handler(*this);
    return;
  }
  completed_.push_back(std::move(handler));
}

void AsyncOperation::Finish() {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  // With done_ set and the list moved out, a handler that adds another has it run at once instead
  // of growing the vector being iterated.
  auto handlers = std::move(completed_);
  completed_.clear();
  for (auto& h : handlers) h(*this);
}

}  // namespace engine
