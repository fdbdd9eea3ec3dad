// The sound settings panel: its sliders filled from the stored volumes, the menu music started,
// one sound preloaded while it is enabled, the click, and the pause toggle.
#include "framework/sound_settings_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

// Runs the sound settings panel against a small hand-built scene and a real AudioManager. The
// panel is given just its root and the playing view, so it has to find its sliders through the
// tree below the root: a "Music" and a "Sound" object, each with a "Slider" child. Enabling the
// panel happens inside AddComponent, while its start waits for the next frame, so tests set
// volumes or break the scene before calling Frame(). The last test builds its own scene twice, in
// two players that share one data directory.
class SoundSettingsPanelTest : public ::testing::Test {
 protected:
  SoundSettingsPanelTest() {
    // At 1000 Hz, 5000 samples on one channel last 5 seconds, far longer than the single frames
    // run here, so a clip does not end in the middle of a test.
    for (const char* path : {"Audio/Music/menu", "Audio/Sounds/tick", "Audio/Sounds/click"}) {
      engine::Resources::Add(path, engine::AudioClip::Create(path, 5000, 1, 1000));
    }
    view_ = GameObject::Create("Playing");
    root_ = GameObject::Create("Pause");
    music_slider_ = AddSlider("Music");
    sound_slider_ = AddSlider("Sound");
    // The root starts hidden, as it is during play, so the panel must find its sliders in an
    // inactive tree.
    root_->SetActive(false);
  }

  // Needs root_ to exist already, and builds root_ / group / "Slider". The object names form the
  // path, so renaming one breaks the lookup.
  Handle<engine::Slider> AddSlider(const char* group) {
    auto holder = GameObject::Create(group);
    holder->GetTransform()->SetParent(root_->GetTransform());
    auto slider = GameObject::Create("Slider");
    slider->GetTransform()->SetParent(holder->GetTransform());
    return slider->AddComponent<engine::Slider>();
  }

  // The fields are assigned after AddComponent returns. That is early enough for the start in the
  // next frame, but too late for anything done on enable.
  Handle<SoundSettingsPanel> AddPanel() {
    auto panel = GameObject::Create("Settings")->AddComponent<SoundSettingsPanel>();
    panel->playing_view = view_;
    panel->panel_root = root_;
    return panel;
  }

  engine::MemoryLogSink log_;
  // The members are complete before the constructor body runs, so a player exists by the time the
  // body creates objects.
  engine::TestPlayer world_;
  Handle<GameObject> view_, root_;
  Handle<engine::Slider> music_slider_, sound_slider_;
};

TEST_F(SoundSettingsPanelTest, StartFillsTheSlidersAndStartsTheMenuMusic) {
  AudioManager::SetMusicVolume(0.3f);
  AudioManager::SetSoundVolume(0.6f);
  auto panel = AddPanel();
  // No frame has run yet, so the preload belongs to enabling the panel and not to its start.
  EXPECT_TRUE(AudioManager::Instance()->IsPreloaded(SoundSettingsPanel::kPreloadedSound));
  world_.Frame();
  EXPECT_FLOAT_EQ(music_slider_->Value(), 0.3f);
  EXPECT_FLOAT_EQ(sound_slider_->Value(), 0.6f);
  EXPECT_EQ(AudioManager::Instance()->MusicName(), SoundSettingsPanel::kMusicName);

  panel->OnClick();
  // The menu music is playing too, but it is not listed among the sounds, so the click is the only
  // entry.
  const auto& sounds = AudioManager::Instance()->ActiveSounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]->Name(), SoundSettingsPanel::kClickSound);
  // The click keeps its own volume of 0.8; the stored sound volume of 0.6 is not multiplied into
  // this value.
  EXPECT_FLOAT_EQ(sounds[0]->Volume(), 0.8f);
  // The click has to stay audible while the listener is paused.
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
  // The toggle decides by the current time scale, not by a remembered flag, so a scale of 0.5 set
  // from elsewhere makes this call resume to 1 instead of pausing at 0.
  panel->OnPauseToggle();
  EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

TEST_F(SoundSettingsPanelTest, AMissingSliderFaultsTheStart) {
  // Only the slider object goes; its "Sound" parent stays, so the lookup fails at the last step.
  engine::Object::DestroyImmediate(sound_slider_->GetGameObject());
  AddPanel();
  world_.Frame();
  EXPECT_TRUE(log_.Contains("NullReferenceException"));
  // The player logs the fault and Frame() returns normally. The music name is still empty because
  // the sliders are filled before the music is started.
  EXPECT_EQ(AudioManager::Instance()->MusicName(), "");
}

// The scene wires the sliders and mute toggles to AudioShortcuts: what the player sets is stored,
// and a panel started after a restart shows it.
TEST(SoundSettingsRoundTripTest, TogglesAndSlidersRoundTripThePreferences) {
  namespace fs = std::filesystem;
  engine::MemoryLogSink log;
  // The process id keeps test runs going on at the same time out of each other's stored
  // preferences.
  fs::path data = fs::temp_directory_path() / ("sound_settings_" + std::to_string(getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  // Called once inside each player, since the objects and listeners have to be built anew after
  // the restart. Index 0 is music and index 1 is sound in both returned vectors, following the
  // order of the group loop.
  auto scene = [] {
    engine::Resources::Add("Audio/Music/menu", engine::AudioClip::Create("menu", 5000, 1, 1000));
    auto root = GameObject::Create("Pause");
    std::vector<Handle<engine::Slider>> sliders;
    std::vector<Handle<engine::Toggle>> mutes;
    auto shortcuts = GameObject::Create("Shortcuts")->AddComponent<AudioShortcuts>();
    for (const char* group : {"Music", "Sound"}) {
      auto holder = GameObject::Create(group);
      holder->GetTransform()->SetParent(root->GetTransform());
      auto slider = GameObject::Create("Slider");
      slider->GetTransform()->SetParent(holder->GetTransform());
      sliders.push_back(slider->AddComponent<engine::Slider>());
      auto mute = GameObject::Create("Mute");
      mute->GetTransform()->SetParent(holder->GetTransform());
      mutes.push_back(mute->AddComponent<engine::Toggle>());
    }
    // The listeners capture this raw pointer, so they may be called only while the component
    // lives; it belongs to the same player as the widgets.
    AudioShortcuts* s = shortcuts.get();
    sliders[0]->OnValueChanged().AddListener({s, "music"}, [s](float v) { s->SetMusicVolume(v); });
    sliders[1]->OnValueChanged().AddListener({s, "sound"}, [s](float v) { s->SetSoundVolume(v); });
    // The bool is ignored and the stored mute is flipped instead, so a single change of the widget
    // from off to on mutes.
    mutes[0]->OnValueChanged().AddListener({s, "music"}, [s](bool) { s->ToggleMusicMute(); });
    mutes[1]->OnValueChanged().AddListener({s, "sound"}, [s](bool) { s->ToggleSoundMute(); });
    auto panel = GameObject::Create("Settings")->AddComponent<SoundSettingsPanel>();
    panel->panel_root = root;
    return std::make_pair(sliders, mutes);
  };
  {
    // The inner block destroys this player before the next one opens the same directory, which
    // stands for a restart.
    engine::TestPlayer world(data.string());
    auto [sliders, mutes] = scene();
    world.Frame();
    // With nothing stored, the volume defaults to full.
    EXPECT_FLOAT_EQ(sliders[0]->Value(), 1.0f);
    // Setting the value calls the listener, which stores the volume; the test itself writes no
    // preference.
    sliders[0]->SetValue(0.4f);
    sliders[1]->SetValue(0.7f);
    mutes[1]->SetIsOn(true);
    EXPECT_TRUE(AudioManager::SoundMuted());
    EXPECT_FALSE(AudioManager::MusicMuted());
    EXPECT_NEAR(AudioManager::Instance()->MusicSource()->Volume(), 0.4f, 1e-6);
  }
  {
    engine::TestPlayer world(data.string());
    auto [sliders, mutes] = scene();
    world.Frame();
    // These objects are new, so 0.4 and 0.7 can only have come from the data directory.
    EXPECT_FLOAT_EQ(sliders[0]->Value(), 0.4f);
    EXPECT_FLOAT_EQ(sliders[1]->Value(), 0.7f);
    EXPECT_TRUE(AudioManager::SoundMuted());
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace fw
