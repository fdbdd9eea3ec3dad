// A player on a hand-driven clock, for tests of anything that runs on the engine:
//
//   engine::TestPlayer world;                 // optionally with a persistent data path
//   world.Frame();                            // advance 0.1 s and tick once
//   world.Frames(10, 0.5);                    // ten frames of half a second
#pragma once

#include <memory>
#include <string>

#include "engine/clock.h"
#include "engine/player.h"

namespace engine {

class TestPlayer {
 public:
  explicit TestPlayer(std::string persistent_data_path = "",
                      RuntimePlatform platform = RuntimePlatform::kIPhonePlayer)
      : player_(std::make_unique<Player>(
            PlayerOptions{.clock = &clock_,
                          .persistent_data_path = std::move(persistent_data_path),
                          .platform = platform})) {}

  void Frame(double seconds = 0.1) {
    clock_.Advance(seconds);
    player_->Tick();
  }
  void Frames(int count, double seconds = 0.1) {
    for (int i = 0; i < count; ++i) Frame(seconds);
  }

  Player& player() { return *player_; }
  ManualClock& clock() { return clock_; }

 private:
  ManualClock clock_;
  std::unique_ptr<Player> player_;
};

}  // namespace engine
