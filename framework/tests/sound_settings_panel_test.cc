// The sound settings panel: its sliders filled from the stored volumes, the menu music started,
// one sound preloaded while it is enabled, the click, and the pause toggle.
#include "framework/sound_settings_panel.h"

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/test_player.h"
#include "engine/time.h"
#include "engine/ui_widgets.h"
#include "framework/audio_manager.h"

namespace fw {
namespace {

using engine::GameObject;
using engine::Handle;

class SoundSettingsPanelTest : public ::testing::Test {
 protected:
  SoundSettingsPanelTest() {
    for (const char* path : {"Audio/Music/menu", "Audio/Sounds/tick", "Audio/Sounds/click"}) {
      engine::Resources::Add(path, engine::AudioClip::Create(path, 5000, 1, 1000));
    }
    view_ = GameObject::Create("Playing");
    root_ = GameObject::Create("Pause");
    music_slider_ = AddSlider("Music");
    sound_slider_ = AddSlider("Sound");
    root_->SetActive(false);
  }

  Handle<engine::Slider> AddSlider(const char* group) {
    auto holder = GameObject::Create(group);
    holder->GetTransform()->SetParent(root_->GetTransform());
    auto slider = GameObject::Create("Slider");
    slider->GetTransform()->SetParent(holder->GetTransform());
    return slider->AddComponent<engine::Slider>();
  }

  Handle<SoundSettingsPanel> AddPanel() {
    auto panel = GameObject::Create("Settings")->AddComponent<SoundSettingsPanel>();
    panel->playing_view = view_;
    panel->panel_root = root_;
    return panel;
  }

  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
  Handle<GameObject> view_, root_;
  Handle<engine::Slider> music_slider_, sound_slider_;
};

TEST_F(SoundSettingsPanelTest, StartFillsTheSlidersAndStartsTheMenuMusic) {
  AudioManager::SetMusicVolume(0.3f);
  AudioManager::SetSoundVolume(0.6f);
  auto panel = AddPanel();
  EXPECT_TRUE(AudioManager::Instance()->IsPreloaded(SoundSettingsPanel::kPreloadedSound));
  world_.Frame();
  EXPECT_FLOAT_EQ(music_slider_->Value(), 0.3f);
  EXPECT_FLOAT_EQ(sound_slider_->Value(), 0.6f);
  EXPECT_EQ(AudioManager::Instance()->MusicName(), SoundSettingsPanel::kMusicName);

  panel->OnClick();
  const auto& sounds = AudioManager::Instance()->ActiveSounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]->Name(), SoundSettingsPanel::kClickSound);
  EXPECT_FLOAT_EQ(sounds[0]->Volume(), 0.8f);
  EXPECT_TRUE(sounds[0]->Source()->IgnoreListenerPause());

  panel->SetEnabled(false);
  EXPECT_FALSE(AudioManager::Instance()->IsPreloaded(SoundSettingsPanel::kPreloadedSound));
}

TEST_F(SoundSettingsPanelTest, ThePauseToggleSwitchesTheViews) {
  auto panel = AddPanel();
  world_.Frame();
  panel->OnPauseToggle();
  EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
  EXPECT_FALSE(view_->ActiveSelf());
  EXPECT_TRUE(root_->ActiveSelf());
  panel->OnPauseToggle();
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
  EXPECT_TRUE(view_->ActiveSelf());
  EXPECT_FALSE(root_->ActiveSelf());
  engine::Time::SetTimeScale(0.5f);  // not above one half: counts as paused
  panel->OnPauseToggle();
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

TEST_F(SoundSettingsPanelTest, AMissingSliderFaultsTheStart) {
  engine::Object::DestroyImmediate(sound_slider_->GetGameObject());
  AddPanel();
  world_.Frame();
  EXPECT_TRUE(log_.Contains("NullReferenceException"));
  EXPECT_EQ(AudioManager::Instance()->MusicName(), "");
}

}  // namespace
}  // namespace fw
