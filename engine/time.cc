// The frame clock's static face: the player keeps doubles, game code reads floats.
#include "engine/time.h"

#include <stdexcept>

#include "engine/player.h"

namespace engine {

// Looks up the running player on each call and reads or writes its clock fields, keeping no state
// of its own. During the fixed phase GetTime and DeltaTime switch to the fixed-step values, so the
// same game code can run in either kind of update.
float Time::GetTime() {
  Player& p = Player::Require();
  return static_cast<float>(p.phase_ == Player::Phase::kFixed ? p.fixed_time_ : p.time_);
}
float Time::DeltaTime() {
  Player& p = Player::Require();
  return static_cast<float>(p.phase_ == Player::Phase::kFixed ? p.fixed_delta_ : p.delta_);
}
float Time::UnscaledTime() { return static_cast<float>(Player::Require().unscaled_time_); }
float Time::UnscaledDeltaTime() { return static_cast<float>(Player::Require().unscaled_delta_); }
float Time::RealtimeSinceStartup() {
  Player& p = Player::Require();
  // Asks the clock at the moment of the call, so two calls within one frame can differ.
  return static_cast<float>(p.clock_->Now() - p.start_clock_);
}
float Time::FixedTime() { return static_cast<float>(Player::Require().fixed_time_); }
float Time::FixedDeltaTime() { return static_cast<float>(Player::Require().fixed_delta_); }
void Time::SetFixedDeltaTime(float seconds) {
  // The negated comparison refuses NaN as well as zero.
  if (!(seconds > 0)) throw std::invalid_argument("Time: the fixed step must be positive");
  Player::Require().fixed_delta_ = seconds;
}
float Time::TimeScale() { return static_cast<float>(Player::Require().time_scale_); }
void Time::SetTimeScale(float scale) {
  // Zero is allowed; NaN is not.
  if (!(scale >= 0)) throw std::invalid_argument("Time: the time scale must not be negative");
  Player::Require().time_scale_ = scale;
}
int32_t Time::FrameCount() { return Player::Require().frame_count_; }

}  // namespace engine
