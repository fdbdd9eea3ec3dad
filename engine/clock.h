// Where the frame loop reads the time: a ManualClock that tests advance by hand, or the
// SteadyClock the app runs on. Seconds since an arbitrary origin.
#pragma once

#include <chrono>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;
};

class ManualClock : public Clock {
 public:
  double Now() override { return now_; }
  void Advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 0;
};

class SteadyClock : public Clock {
 public:
  double Now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace engine
