// The media panels: FrameToColors by platform, a clip made at test time filling the display's
// texture with its colours, a truncated clip leaving the display blank, textures released when
// replaced, frames that do not fit refused, detach removing every handler, and the event log.
#include "ui/media_panels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/tests/media_clip.h"

namespace ui {
namespace {

using engine::Color32;
using engine::GameObject;
using engine::Handle;
using engine::RuntimePlatform;
using engine::testing::MediaClips;

// Checks the conversion of raw frame bytes to colours, then plays real clips through a media
// player and follows the picture to the display. The hooks listen to the player: a video texture
// event gives them a texture to show, a frame event fills it, and an error clears the display. In
// the conversion, four bytes make one colour, with the first and third swapped on Windows. The two
// bytes left over from ten are dropped, and three bytes give no colour at all.
TEST(FrameToColorsTest, ByteOrderByPlatform) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    RuntimePlatform platform;
    std::vector<Color32> expected;
  } cases[] = {
      {RuntimePlatform::kIPhonePlayer, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {RuntimePlatform::kAndroid, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {RuntimePlatform::kLinuxPlayer, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {RuntimePlatform::kWindowsPlayer, {{3, 2, 1, 4}, {7, 6, 5, 8}}},
      {RuntimePlatform::kWindowsEditor, {{3, 2, 1, 4}, {7, 6, 5, 8}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MediaEventHooks::FrameToColors(bytes, c.platform), c.expected)
        << static_cast<int>(c.platform);
  }
  EXPECT_TRUE(
      MediaEventHooks::FrameToColors(std::vector<uint8_t>{1, 2, 3}, RuntimePlatform::kIPhonePlayer)
          .empty());
}

// Joins a display, a player and the hooks on one object. The references are set before the first
// frame, because that is when the hooks add their handlers to the player.
class MediaPanelTest : public ::testing::Test {
 protected:
  // The clips are made once for the suite and shared, so tests must not change the files.
  static void SetUpTestSuite() { clips_ = new MediaClips(MediaClips::Make("panels")); }
  static void TearDownTestSuite() {
    // The object knows its files, so they must be removed before it is deleted.
    clips_->Remove();
    delete clips_;
  }
  void SetUp() override {
    // A fatal failure here makes the framework skip the test body, so tests can rely on the clip
    // being there.
    ASSERT_FALSE(clips_->clip.empty()) << "ffmpeg could not make the clip";
    auto screen = GameObject::Create("Screen");
    display_ = screen->AddComponent<engine::RawImage>();
    player_ = screen->AddComponent<engine::MediaPlayerComponent>();
    hooks_ = screen->AddComponent<MediaEventHooks>();
    hooks_->display = display_;
    hooks_->media_component = player_;
    world_.Frame();  // set-up
  }

  static MediaClips* clips_;
  engine::TestPlayer world_;
  engine::MemoryLogSink log_;
  Handle<engine::RawImage> display_;
  Handle<engine::MediaPlayerComponent> player_;
  Handle<MediaEventHooks> hooks_;
};

MediaClips* MediaPanelTest::clips_ = nullptr;

// Decoded video colours can drift a little from those drawn, so a channel may be off by up to 15.
// Alpha must be exactly 255.
bool Near(Color32 c, int r, int g, int b) {
  return std::abs(c.r - r) < 16 && std::abs(c.g - g) < 16 && std::abs(c.b - b) < 16 && c.a == 255;
}

TEST_F(MediaPanelTest, AClipFillsTheDisplaysTextureWithItsColours) {
  player_->source = clips_->clip.string();
  ASSERT_TRUE(player_->Play());
  auto texture = hooks_->Texture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(display_->Texture().get(), texture.get());
  EXPECT_EQ(texture->Width(), 64);
  EXPECT_EQ(texture->Height(), 48);
  // Play has already applied the first frame when it returns, with no world frame run. Two more
  // frames then bring the count to 3.
  EXPECT_EQ(texture->AppliedCount(), 1);
  // Texture rows count from the bottom, so y = 4 of 48 is in the lower half and y = 44 in the
  // upper.
  EXPECT_TRUE(Near(texture->GetPixel32(32, 4), 255, 0, 0)) << "red in the lower half";
  EXPECT_TRUE(Near(texture->GetPixel32(32, 44), 0, 0, 255)) << "blue in the upper half";
  world_.Frames(2);
  EXPECT_EQ(texture->AppliedCount(), 3);
}

TEST_F(MediaPanelTest, ATruncatedClipRaisesTheErrorEventAndLeavesTheDisplayBlank) {
  int errors = 0;
  player_->OnError().AddListener({this, "e"}, [&errors] { ++errors; });
  player_->source = clips_->truncated.string();
  EXPECT_FALSE(player_->Play());
  // The event is raised inside Play, once, in addition to its false result.
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(hooks_->Texture());
  EXPECT_FALSE(display_->Texture());

  // A picture already on show goes too when a later clip fails.
  player_->source = clips_->clip.string();
  ASSERT_TRUE(player_->Play());
  player_->Stop();
  player_->source = clips_->truncated.string();
  EXPECT_FALSE(player_->Play());
  EXPECT_FALSE(display_->Texture());
}

// The hooks own the texture they show: taking a new one releases the old. A frame whose size
// differs from the texture's is logged and not applied.
TEST_F(MediaPanelTest, ReplacedTexturesAreReleasedAndMisfitFramesRefused) {
  player_->source = clips_->clip.string();
  ASSERT_TRUE(player_->Play());
  // This reference keeps the object itself alive, so that its destroyed state can still be asked
  // for.
  auto first = hooks_->Texture();
  // Called directly, as the player's event would call it, while the player goes on with its 64 x
  // 48 clip.
  hooks_->OnVideoTexture(rt::MakeRef<engine::Texture2D>(8, 8));
  world_.Frame();
  EXPECT_TRUE(first->IsDestroyed()) << "the old texture is released";
  auto small = hooks_->Texture();
  EXPECT_EQ(small->Width(), 8);
  hooks_->OnFrame();  // 64 x 48 bytes into an 8 x 8 texture
  // The frame has 64 * 48 * 4 = 12288 bytes and the texture takes 8 * 8 * 4 = 256, so nothing is
  // written, not even in part.
  EXPECT_EQ(small->AppliedCount(), 0);
  EXPECT_TRUE(log_.Contains("does not fit"));
}

TEST_F(MediaPanelTest, DetachRemovesEveryHandler) {
  EXPECT_EQ(player_->OnFrame().GetListenerCount(), 1);
  hooks_->Detach();
  EXPECT_EQ(player_->OnFrame().GetListenerCount(), 0);
  EXPECT_EQ(player_->OnVideoTexture().GetListenerCount(), 0);
  EXPECT_EQ(player_->OnError().GetListenerCount(), 0);
  player_->source = clips_->clip.string();
  // The player works without the hooks: the clip starts as before, but no texture reaches them.
  ASSERT_TRUE(player_->Play());
  EXPECT_FALSE(hooks_->Texture());
}

TEST_F(MediaPanelTest, TheEventLogWritesALineForEveryEvent) {
  auto log = player_->GetGameObject()->AddComponent<MediaEventLog>();
  log->media_component = player_;
  // The player must be assigned first, since this adds the handlers to it.
  log->AttachAll();
  player_->source = clips_->clip.string();
  log->Play();
  // Enough frames for the short clip to pass 400 ms, reach its end and stop, which the lines below
  // depend on.
  world_.Frames(8);
  // Checks that the lines are present, not their order. The last one is just a beginning, so the
  // rest of that line is left open.
  for (const char* line : {MediaEventLog::kOpening, MediaEventLog::kReady, MediaEventLog::kPlaying,
                           MediaEventLog::kEndReached, MediaEventLog::kStopped,
                           "Media: time 400 ms", "Media: video texture "}) {
    EXPECT_TRUE(log_.Contains(line)) << line;
  }
  player_->source = clips_->truncated.string();
  log->Play();
  EXPECT_TRUE(log_.Contains(MediaEventLog::kError));
  log->Detach();
  // The time event stands for the others here; its count of zero shows that the log has let go of
  // the player.
  EXPECT_EQ(player_->OnTimeChanged().GetListenerCount(), 0);
}

}  // namespace
}  // namespace ui
