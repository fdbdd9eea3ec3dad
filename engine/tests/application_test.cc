// The application face and the real-time loop: recorded requests, settings, and Run ending on
// Quit after the frame.
#include "engine/application.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/player.h"
#include "engine/test_player.h"
#include "engine/time.h"

namespace engine {
namespace {

// Checks the recorded requests and settings on a hand-driven player, then lets a real-time Run
// loop end itself. The static Application and Time calls act on the living player, of which there
// can be one, so the first test makes its checks without a player before it builds the world.
TEST(ApplicationTest, RecordsRequestsAndSettings) {
  EXPECT_FALSE(Application::IsPlaying());
  EXPECT_THROW(Time::GetTime(), std::logic_error);
  TestPlayer world("/data", RuntimePlatform::kAndroid);
  EXPECT_TRUE(Application::IsPlaying());
  EXPECT_EQ(Application::PersistentDataPath(), "/data");
  EXPECT_EQ(Application::Platform(), RuntimePlatform::kAndroid);
  EXPECT_EQ(Application::TargetFrameRate(), -1);
  Application::SetTargetFrameRate(60);
  Application::SetRunInBackground(true);
  EXPECT_EQ(Application::TargetFrameRate(), 60);
  EXPECT_TRUE(Application::RunInBackground());
  Application::OpenURL("https://example.invalid/store");
  EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{"https://example.invalid/store"});
  Application::Quit();
  EXPECT_TRUE(Application::QuitRequested());
  // Quit has only been recorded: no frame has run since, so quitting has not begun.
  EXPECT_FALSE(Application::IsQuitting());
  PlayerOptions second;
  second.clock = &world.clock();
  EXPECT_THROW(Player{second}, std::logic_error);
  EXPECT_THROW(Time::SetTimeScale(-1), std::invalid_argument);
}

TEST(ApplicationTest, RunTicksInRealTimeUntilQuit) {
  class QuitAfterThree : public MonoBehaviour {
   public:
    int frames = 0;
    void Update() override {
      // The third update asks to quit and Run stops after that frame, so the count stays at 3.
      if (++frames == 3) Application::Quit();
    }
  };
  SteadyClock clock;
  PlayerOptions options;
  options.clock = &clock;
  Player player(options);
  // Three frames at 200 per second keep the real wait to about 15 ms.
  Application::SetTargetFrameRate(200);
  auto quitter = GameObject::Create("Q")->AddComponent<QuitAfterThree>();
  player.Run();
  // The handle tests as none after shutdown, so the count is read through get().
  EXPECT_EQ(quitter.get()->frames, 3);
  EXPECT_FALSE(quitter);  // Run shuts the player down
  EXPECT_GT(Time::RealtimeSinceStartup(), 0.0f);
  EXPECT_FALSE(Application::IsPlaying());
}

}  // namespace
}  // namespace engine
