// The media player component playing a clip made at test time as the clock runs: its events in
// order, frames as bytes in the platform's order, time and position, the end, loops, and the
// error event for a clip that cannot be played.
#include "engine/media_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/tests/media_clip.h"

namespace engine {
namespace {

using testing::MediaClips;

// Plays a generated clip through MediaPlayerComponent while a TestPlayer steps the clock.
// NewPlayer builds a component on a new game object and subscribes to its events, which land in
// events_ as text, in times_ as milliseconds or in the frames_ counter. The tests call Play, step
// the world and compare these records with the player's own state. Each test creates its
// TestPlayer before its first player.
class MediaPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { clips_ = new MediaClips(MediaClips::Make("player")); }
  static void TearDownTestSuite() {
    clips_->Remove();
    delete clips_;
  }

  void SetUp() override { ASSERT_FALSE(clips_->clip.empty()) << "ffmpeg could not make the clip"; }

  // The records belong to the fixture, not to the player, so several players made in one test add
  // to the same lists unless the test clears them.
  Handle<MediaPlayerComponent> NewPlayer(const std::string& source) {
    auto player = GameObject::Create("Video")->AddComponent<MediaPlayerComponent>();
    player->source = source;
    auto& p = *player;
    // Listeners outlive this call, so they take note by value; each copy still reaches the one
    // events_ through this.
    auto note = [this](std::string what) { events_.push_back(std::move(what)); };
    p.OnOpening().AddListener({this, "o"}, [note] { note("opening"); });
    p.OnVideoTexture().AddListener({this, "t"}, [note](rt::Ref<Texture2D> t) {
      note("texture " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()));
    });
    p.OnVideoReady().AddListener({this, "r"}, [note] { note("ready"); });
    p.OnPlaying().AddListener({this, "p"}, [note] { note("playing"); });
    p.OnFrame().AddListener({this, "f"}, [this] { ++frames_; });
    p.OnTimeChanged().AddListener({this, "tm"}, [this](int64_t ms) { times_.push_back(ms); });
    p.OnVideoEnd().AddListener({this, "e"}, [note] { note("end"); });
    p.OnError().AddListener({this, "x"}, [note] { note("error"); });
    // Records only whether a reason was given, which keeps the tests independent of its wording.
    p.OnStopped().AddListener({this, "s"}, [note](std::string why) {
      note(why.empty() ? "stopped" : "stopped: failed");
    });
    return player;
  }

  static MediaClips* clips_;
  MemoryLogSink log_;
  std::vector<std::string> events_;
  std::vector<int64_t> times_;
  int frames_ = 0;
};

MediaClips* MediaPlayerTest::clips_ = nullptr;

TEST_F(MediaPlayerTest, PlaysAClipFrameByFrameToItsEnd) {
  TestPlayer world;
  auto player = NewPlayer(std::string(MediaPlayerComponent::kFileScheme) + clips_->clip.string());
  ASSERT_TRUE(player->Play());
  // The first picture is decoded inside Play, so these events arrive before the world has run a
  // frame.
  EXPECT_EQ(events_, (std::vector<std::string>{"opening", "texture 64x48", "ready", "playing"}));
  EXPECT_EQ(player->VideoSize(), (Vector2{64, 48}));
  ASSERT_EQ(player->CurrentFrame().size(), 64u * 48 * 4);
  EXPECT_GT(player->CurrentFrame()[4 * 64 * 4], 200) << "RGBA: red first, bottom row first";
  EXPECT_EQ(frames_, 1);
  // One frame came from Play and one from each step of 0.1 s: 1 + 3 = 4, the last at 300 ms.
  world.Frames(3, 0.1);
  EXPECT_EQ(frames_, 4);
  EXPECT_EQ(times_.back(), 300);
  // The first of these steps can show the fifth and last frame, at 0.4 s; the others only run into
  // the end.
  world.Frames(3, 0.1);
  EXPECT_EQ(frames_, 5);
  EXPECT_EQ(std::vector<std::string>(events_.end() - 2, events_.end()),
            (std::vector<std::string>{"end", "stopped"}));
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_TRUE(player->CurrentFrame().empty());
}

TEST_F(MediaPlayerTest, ALoopingClipStartsOverAndWindowsFramesAreBgra) {
  TestPlayer world("", RuntimePlatform::kWindowsPlayer);
  // A plain path works as a source too, without the file scheme used above.
  auto player = NewPlayer(clips_->clip.string());
  player->SetLoop(true);
  ASSERT_TRUE(player->Play());
  EXPECT_GT(player->CurrentFrame()[4 * 64 * 4 + 2], 200) << "BGRA: red third";
  // 1.2 s is more than two passes of the 0.5 s clip, hence at least 2 * 5 frames.
  world.Frames(12, 0.1);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_GE(frames_, 10);
  player->Stop();
  EXPECT_EQ(events_.back(), "stopped");
}

TEST_F(MediaPlayerTest, AClipThatCannotBePlayedRaisesTheErrorEvent) {
  TestPlayer world;
  struct Case {
    std::string source;
  } cases[] = {{clips_->truncated.string()},
               {(clips_->folder / "missing.mp4").string()},
               {"http://127.0.0.1:1/clip.mp4"},
               {""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    events_.clear();
    auto player = NewPlayer(c.source);
    EXPECT_FALSE(player->Play());
    EXPECT_EQ(events_, (std::vector<std::string>{"opening", "error", "stopped: failed"}));
    EXPECT_FALSE(player->LastError().empty());
    EXPECT_EQ(player->VideoSize(), (Vector2{0, 0}));
    EXPECT_TRUE(player->CurrentFrame().empty());
    // Steps the world with the failed player still in it.
    world.Frame();
  }
}

}  // namespace
}  // namespace engine
