// One-shot timer on its own thread.
#include "netwire/one_shot_timer.h"

namespace wire {

// Runs a handler on a dedicated thread, which sleeps until armed or until the deadline. The flags
// and deadline are shared under mutex_.
OneShotTimer::OneShotTimer(std::function<void()> handler)
    : handler_(std::move(handler)), thread_([this] { Run(); }) {}

OneShotTimer::~OneShotTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void OneShotTimer::Arm(std::chrono::milliseconds interval) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    deadline_ = std::chrono::steady_clock::now() + interval;
  }
  wake_.notify_all();
}

void OneShotTimer::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
}

void OneShotTimer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!armed_) {
      wake_.wait(lock);
      continue;
    }
    // Arm and the destructor notify, so any wake before the deadline loops back to re-read the
    // state.
    if (wake_.wait_until(lock, deadline_) == std::cv_status::no_timeout) continue;
    if (!armed_ || quit_ || std::chrono::steady_clock::now() < deadline_) continue;
    armed_ = false;
    // Unlocked during the call, so the handler may itself call Arm or Cancel.
    lock.unlock();
    handler_();
    lock.lock();
  }
}

}  // namespace wire
