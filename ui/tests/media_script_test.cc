// The media panels driven from the table module: it builds a raw image with a media player and
// the hooks, plays a clip made at test time (the texture has the clip's size and colours) or a
// truncated one (the display stays blank), reads FrameToColors, and drives a player screen.
#include <gtest/gtest.h>

#include "engine/tests/media_clip.h"
#include "runtime/string.h"
#include "ui/tests/table_module.h"

namespace ui::testing {
namespace {

using engine::testing::MediaClips;

class MediaScriptTest : public TableModule {
 protected:
  static void SetUpTestSuite() {
    TableModule::SetUpTestSuite();
    clips_ = new MediaClips(MediaClips::Make("script"));
  }
  static void TearDownTestSuite() {
    clips_->Remove();
    delete clips_;
  }
  static rt::Ref<rt::Object> Text(const std::filesystem::path& path) {
    return rt::String::FromUtf8(path.string());
  }
  static MediaClips* clips_;
};

MediaClips* MediaScriptTest::clips_ = nullptr;

TEST_F(MediaScriptTest, TheModulePlaysAClipIntoARawImage) {
  ASSERT_FALSE(clips_->clip.empty());
  EXPECT_EQ(Call("Video", "Play", {Text(clips_->clip)}), "started True 64x48 red True blue True");
  EXPECT_EQ(Call("Video", "Play", {Text(clips_->truncated)}), "started False blank");
  EXPECT_EQ(Call("Video", "Colors"), "2 1234 58");
}

TEST_F(MediaScriptTest, TheModuleDrivesAPlayerScreen) {
  ASSERT_FALSE(clips_->clip.empty());
  EXPECT_EQ(Call("Screen", "Build"), "built");
  world_->Frame();
  std::string played = Call("Screen", "Play", {Text(clips_->clip)});
  EXPECT_EQ(played.substr(0, 6), "Pause ");
  EXPECT_NE(played.find(" hello"), std::string::npos);
  world_->Frames(2);
  EXPECT_EQ(Call("Screen", "Stop"), "Play 00:00:00 / 00:00:00 -1");
}

}  // namespace
}  // namespace ui::testing
