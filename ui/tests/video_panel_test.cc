// The player screen over a clip made at test time: play and pause through the button, the time
// label and duration, stop and the end resetting the controls, an empty URL, the status line's
// 2-second life, the sliders, snapshots on a desktop player, and a panel without a display.
#include "ui/video_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/tests/media_clip.h"
#include "engine/transform.h"

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::testing::MediaClips;

// Drives a VideoPanel assembled by hand on a TestPlayer, whose clock moves only when a test asks
// for frames. Build attaches the controls while the screen is inactive and activates it last; a
// test then steps one frame, fills the URL field or moves a slider, calls the panel's handlers
// directly and reads the controls back. The clip files are made once and shared through a static
// pointer, while the log sink and the panel handle are new for each test. A player has to exist
// before Build is called.
class VideoPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { clips_ = new MediaClips(MediaClips::Make("panel")); }
  static void TearDownTestSuite() {
    clips_->Remove();
    delete clips_;
  }

  // Taking the player by reference makes a caller construct one first, though its value is not
  // used. With with_display false the display field stays unset, which is the case of the last
  // test.
  void Build(engine::TestPlayer& world, bool with_display = true) {
    (void)world;
    auto screen = GameObject::Create("Player screen");
    auto child = [&](const char* name) {
      auto go = GameObject::Create(name);
      go->GetTransform()->SetParent(screen->GetTransform());
      return go;
    };
    auto status_area = child("Status area");
    auto status = GameObject::Create("Status");
    status->GetTransform()->SetParent(status_area->GetTransform());
    // Adding the components to an inactive screen means that activation, the last step, finds the
    // fields already assigned.
    screen->SetActive(false);
    panel_ = screen->AddComponent<VideoPanel>();
    if (with_display) panel_->display = child("Display")->AddComponent<engine::RawImage>();
    panel_->url_field = child("Url")->AddComponent<engine::InputField>();
    panel_->play_label = child("Play label")->AddComponent<engine::Text>();
    panel_->play_label->SetText(VideoPanel::kPlayText);
    panel_->volume_slider = child("Volume")->AddComponent<engine::Slider>();
    panel_->volume_slider->SetRange(0, 100);
    // The fraction tells truncation from rounding: the first test expects a volume of 80, where
    // rounding would give 81.
    panel_->volume_slider->SetValue(80.7f);
    panel_->rate_slider = child("Rate")->AddComponent<engine::Slider>();
    panel_->rate_slider->SetRange(0.25f, 4);
    panel_->time_label = child("Time")->AddComponent<engine::Text>();
    panel_->time_label->SetText("00:00:00 / 00:00:00");
    panel_->position_slider = child("Position")->AddComponent<engine::Slider>();
    panel_->status_text = status->AddComponent<engine::Text>();
    screen->SetActive(true);
  }
  bool StatusShown() { return panel_->status_text->GetGameObject()->ActiveSelf(); }

  static MediaClips* clips_;
  engine::MemoryLogSink log_;
  Handle<VideoPanel> panel_;
};

MediaClips* VideoPanelTest::clips_ = nullptr;

TEST_F(VideoPanelTest, PlaysPausesAndResetsItsControlsAtTheEnd) {
  ASSERT_FALSE(clips_->clip.empty());
  engine::TestPlayer world;
  Build(world);
  world.Frame();
  ASSERT_TRUE(panel_->Player());
  EXPECT_EQ(panel_->Player()->Volume(), 80);
  EXPECT_FALSE(StatusShown());
  panel_->url_field->SetText(clips_->clip.string());
  panel_->TogglePlay();
  EXPECT_EQ(panel_->play_label->GetText(), VideoPanel::kPauseText);
  EXPECT_FALSE(panel_->url_field->GetGameObject()->ActiveSelf());
  EXPECT_NEAR(panel_->KnownDuration(), 500, 60);
  EXPECT_TRUE(panel_->position_slider->Enabled());
  world.Frames(2);
  EXPECT_EQ(panel_->time_label->GetText(), "00:00:00 / 00:00:00");
  // Two default frames are 0.2 s, about 0.4 of a clip of half a second, so the slider holds a
  // share of the length. The label counts whole seconds, and both its halves still read zero.
  EXPECT_GT(panel_->position_slider->Value(), 0.3f);
  panel_->TogglePlay();
  EXPECT_EQ(panel_->play_label->GetText(), VideoPanel::kPlayText);
  EXPECT_FALSE(panel_->Player()->IsPlaying());
  panel_->TogglePlay();
  EXPECT_EQ(panel_->play_label->GetText(), VideoPanel::kPauseText);
  // No frame ran during the pause, so 0.2 s has been played; five more frames make 0.7 s, beyond
  // the longest duration accepted above, 560 ms.
  world.Frames(5);
  EXPECT_TRUE(log_.Contains(VideoPanel::kEndReachedLine));
  EXPECT_EQ(panel_->play_label->GetText(), VideoPanel::kPlayText);
  EXPECT_TRUE(panel_->url_field->GetGameObject()->ActiveSelf());
  EXPECT_EQ(panel_->KnownDuration(), -1);
  EXPECT_FALSE(panel_->position_slider->Enabled());
  EXPECT_EQ(panel_->position_slider->Value(), 0);
}

TEST_F(VideoPanelTest, StopWhilePlayingZeroesTheTimeAndDisablesThePosition) {
  ASSERT_FALSE(clips_->clip.empty());
  engine::TestPlayer world;
  Build(world);
  world.Frame();
  // Differs from the zeros that Build writes, so a label nobody touched would fail the check
  // below.
  panel_->time_label->SetText("00:01:05 / 00:02:00");
  panel_->url_field->SetText(clips_->clip.string());
  panel_->TogglePlay();
  world.Frame();
  panel_->StopPlayback();
  EXPECT_EQ(panel_->time_label->GetText(), "00:00:00 / 00:00:00");
  EXPECT_FALSE(panel_->position_slider->Enabled());
  EXPECT_EQ(panel_->position_slider->Value(), 0);
  EXPECT_FALSE(panel_->Player()->IsReady());
}

TEST_F(VideoPanelTest, PlayWithoutASourceLeavesTheLabelAndATruncatedClipResets) {
  ASSERT_FALSE(clips_->clip.empty());
  engine::TestPlayer world("", engine::RuntimePlatform::kLinuxPlayer);
  Build(world);
  world.Frame();
  // The URL field has not been filled yet, so there is nothing to start.
  panel_->TogglePlay();
  EXPECT_EQ(panel_->play_label->GetText(), VideoPanel::kPlayText) << "it did not start";
  panel_->url_field->SetText(clips_->truncated.string());
  panel_->TogglePlay();
  // No frame has run since the toggle, so the failure and the reset both happen inside TogglePlay.
  EXPECT_EQ(panel_->play_label->GetText(), VideoPanel::kPlayText);
  EXPECT_TRUE(log_.Contains(VideoPanel::kErrorLine)) << "the desktop player's error text";
  EXPECT_TRUE(panel_->url_field->GetGameObject()->ActiveSelf());
}

TEST_F(VideoPanelTest, TheStatusLineStaysTwoSecondsAfterTheLastOne) {
  engine::TestPlayer world;
  Build(world);
  world.Frame();
  panel_->volume_slider->SetValue(50);
  panel_->OnVolumeSlider();
  EXPECT_EQ(panel_->status_text->GetText(), "Volume 50");
  EXPECT_TRUE(StatusShown());
  EXPECT_TRUE(panel_->status_text->GetTransform()->Parent()->GetGameObject()->ActiveSelf());
  world.Frames(10);
  panel_->rate_slider->SetValue(2);
  panel_->OnRateSlider();
  EXPECT_EQ(panel_->Player()->Rate(), 2);
  world.Frames(15);
  // The first line is 2.5 s old by now; that the text is still up shows that the second line
  // restarted the 2 s.
  EXPECT_TRUE(StatusShown()) << "1.5 s after the second line";
  // Six more frames bring the second line to 2.1 s, and the text and its parent area are both
  // hidden.
  world.Frames(6);
  EXPECT_FALSE(StatusShown());
  EXPECT_FALSE(panel_->status_text->GetTransform()->Parent()->GetGameObject()->ActiveSelf());
}

TEST_F(VideoPanelTest, SnapshotsOnADesktopPlayerOnly) {
  ASSERT_FALSE(clips_->clip.empty());
  const auto folder = clips_->folder / "data";
  std::filesystem::create_directories(folder);
  {
    engine::TestPlayer world(folder.string(), engine::RuntimePlatform::kLinuxPlayer);
    Build(world);
    world.Frame();
    panel_->url_field->SetText(clips_->clip.string());
    panel_->TogglePlay();
    panel_->TakeSnapshot();
    // The file is there with no frame in between, so it is written before TakeSnapshot returns.
    EXPECT_TRUE(std::filesystem::exists(folder / "snapshot-1.png"));
    EXPECT_EQ(panel_->status_text->GetText(), VideoPanel::kSnapshotText + folder.string());
    EXPECT_THROW(panel_->OnPlayerSnapshotTaken("x"), std::logic_error);
  }
  engine::TestPlayer world(folder.string());
  Build(world);
  world.Frame();
  panel_->url_field->SetText(clips_->clip.string());
  panel_->TogglePlay();
  panel_->TakeSnapshot();
  EXPECT_FALSE(std::filesystem::exists(folder / "snapshot-2.png")) << "nothing on iOS";
}

TEST_F(VideoPanelTest, WithoutADisplayThereIsNoPlayerAndTheControlsDoNothing) {
  engine::TestPlayer world;
  Build(world, false);
  world.Frame();
  EXPECT_FALSE(panel_->Player());
  // With a URL given, the label stays unchanged because there is no player, not for want of a
  // source.
  panel_->url_field->SetText("clip.mp4");
  panel_->TogglePlay();
  panel_->OnVolumeSlider();
  panel_->StopPlayback();
  EXPECT_EQ(panel_->play_label->GetText(), VideoPanel::kPlayText);
  EXPECT_EQ(panel_->time_label->GetText(), "00:00:00 / 00:00:00");
}

}  // namespace
}  // namespace ui
