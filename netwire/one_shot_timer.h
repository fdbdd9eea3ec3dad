// A re-armable one-shot timer with a thread of its own, for reconnection attempts and tunnel
// polls. The handler runs on the timer's thread; the destructor stops and joins it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace wire {

class OneShotTimer {
 public:
  explicit OneShotTimer(std::function<void()> handler);
  ~OneShotTimer();
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  // Fires once after the interval; arming again replaces a pending deadline.
  void Arm(std::chrono::milliseconds interval);
  void Cancel();

 private:
  void Run();

  std::function<void()> handler_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool armed_ = false;
  bool quit_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

}  // namespace wire
