// The frame clock as game code reads it, in 32-bit floats like the engine's.
//
//   Time::GetTime()           scaled seconds since the player started; during FixedUpdate the
//                             fixed-step time
//   Time::DeltaTime()         scaled seconds of this frame (the fixed step during FixedUpdate)
//   Time::UnscaledDeltaTime(), UnscaledTime(), RealtimeSinceStartup()
//   Time::FixedDeltaTime() / SetFixedDeltaTime(), FixedTime()
//   Time::TimeScale() / SetTimeScale()    0 stops scaled time and fixed updates
//   Time::FrameCount()        frames begun so far
// All need a running Player (std::logic_error otherwise).
#pragma once

#include <cstdint>

namespace engine {

class Time {
 public:
  static float GetTime();
  static float DeltaTime();
  static float UnscaledTime();
  static float UnscaledDeltaTime();
  static float RealtimeSinceStartup();
  static float FixedTime();
  static float FixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float TimeScale();
  static void SetTimeScale(float scale);
  static int32_t FrameCount();
};

}  // namespace engine
