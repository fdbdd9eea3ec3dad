// The audio manager: music fades over time, sounds on their own sources within their limits,
// loads one at a time, the four preferences stored and applied at start, the listener pause
// under the time scale, and its single instance.
#include "framework/audio_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "engine/resources.h"
#include "engine/test_player.h"
#include "engine/tests/wav_bytes.h"
#include "engine/time.h"
#include "runtime/exception.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using engine::AudioClip;
using engine::LogType;

// Drives the audio manager in a test player whose frames advance time by chosen steps, so that
// fades, loads, delays and clean-up can be checked at known moments. Each test has its own data
// folder and a world with a few clips registered under the music and sound paths. Building a
// second world on the same folder stands for an app restart and shows what was stored. Generated
// clips use 1000 samples per second, so 0.3 seconds is 300 samples.
rt::Ref<AudioClip> Clip(const std::string& name, float seconds) {
  return AudioClip::Create(name, static_cast<int32_t>(seconds * 1000), 1, 1000);
}

class AudioManagerTest : public ::testing::Test {
 protected:
  // The process id and test name make the folder unique, so test programs running side by side do
  // not share preferences.
  AudioManagerTest()
      : data_(fs::temp_directory_path() /
              ("audio_manager_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(data_);
    fs::create_directories(data_);
    Start();
  }
  ~AudioManagerTest() override {
    // The world goes first, while its data folder still exists.
    world_.reset();
    fs::remove_all(data_);
  }

  void Start() {
    // The old world must be gone before the new one is built; assigning alone would construct the
    // second while the first was still alive.
    world_.reset();
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
    engine::Resources::Add("Audio/Music/menu", Clip("menu", 60));
    engine::Resources::Add("Audio/Music/table", Clip("table", 60));
    engine::Resources::Add("Audio/Sounds/click",
                           AudioClip::Decode("click", engine::testing::WavBytes(800)));
    engine::Resources::Add("Audio/Sounds/chip", Clip("chip", 0.3f));
  }

  fs::path data_;
  // The sink exists before the constructor body starts the world, so start-up lines are caught. It
  // also outlives a restart, and a later Contains can match a line from the earlier world.
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
};

TEST_F(AudioManagerTest, MusicFadesInAndSwitchingFadesTheOldTrackOut) {
  auto manager = AudioManager::Instance();
  ASSERT_TRUE(manager);
  AudioManager::SetMusicVolume(0.8f);
  // The base volume multiplies the user's volume: 0.8 times 0.5 makes 0.4 the level the fade
  // climbs to.
  manager->Config()->music_base_volume = 0.5f;
  AudioManager::PlayMusicNamed("menu");
  auto menu = manager->MusicSource();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->GetGameObject()->GetTransform()->Parent().get(), manager->GetTransform().get());
  EXPECT_TRUE(menu->IsPlaying());
  EXPECT_TRUE(menu->Loop());
  EXPECT_TRUE(menu->IgnoreListenerPause());
  EXPECT_EQ(menu->Volume(), 0.0f);
  world_->Frame(0.5);
  // Half a second is a quarter of the default two-second fade, so the source stands at 0.1.
  EXPECT_NEAR(menu->Volume(), 0.4f * 0.25f, 1e-5);
  world_->Frame(0.5);
  EXPECT_NEAR(menu->Volume(), 0.4f * 0.5f, 1e-5);

  AudioManager::PlayMusicNamed("menu");  // already playing: only a log line
  EXPECT_EQ(manager->MusicSource().get(), menu.get());
  EXPECT_TRUE(log_.Contains("already playing menu"));

  AudioManager::PlayMusicNamed("table");
  auto table = manager->MusicSource();
  ASSERT_TRUE(table);
  EXPECT_NE(table.get(), menu.get());
  EXPECT_EQ(manager->FadingOutCount(), 1u);
  world_->Frame(1.0);
  // The old track fades from the level it had reached, not from full: it was at 0.2 when the
  // switch came, and one second of two leaves 0.1.
  EXPECT_NEAR(menu->Volume(), 0.2f * 0.5f, 1e-5);
  EXPECT_NEAR(table->Volume(), 0.4f * 0.5f, 1e-5);
  world_->Frame(1.0);
  world_->Frame(0.1);
  EXPECT_FALSE(menu);  // destroyed once faded out
  EXPECT_EQ(manager->FadingOutCount(), 0u);
  EXPECT_NEAR(table->Volume(), 0.4f, 1e-5);
  EXPECT_TRUE(table->IsPlaying());

  AudioManager::StopMusicNow();
  EXPECT_EQ(manager->MusicName(), "");
  // 25 frames of 0.1 make 2.5 seconds, enough to pass the two-second fade and see the source
  // destroyed.
  world_->Frames(25, 0.1);
  EXPECT_FALSE(table);
}

TEST_F(AudioManagerTest, AMissingMusicClipIsLoggedAndTheMusicStops) {
  AudioManager::PlayMusicNamed("menu");
  auto manager = AudioManager::Instance();
  auto menu = manager->MusicSource();
  AudioManager::PlayMusicNamed("nowhere");
  EXPECT_TRUE(log_.Contains("no music clip nowhere"));
  EXPECT_FALSE(manager->MusicSource());
  EXPECT_EQ(manager->MusicName(), "");
  // The failed request does not cut the old track off; its source moves to the fading ones while
  // the current source and name are cleared.
  EXPECT_EQ(manager->FadingOutCount(), 1u);
  // A second attempt is not taken for the same track.
  AudioManager::PlayMusicNamed("menu");
  EXPECT_TRUE(manager->MusicSource());
  AudioManager::PlayMusicClip(nullptr);
  EXPECT_TRUE(log_.Contains("no music name"));
}

TEST_F(AudioManagerTest, SoundsPlayOnTheirOwnSourcesWithinTheirLimits) {
  auto manager = AudioManager::Instance();
  AudioManager::SetSoundVolume(0.5f);
  auto first = AudioManager::PlayPausableSound(Clip("chip", 0.3f));
  ASSERT_TRUE(first->IsValid());
  EXPECT_NEAR(first->Source()->Volume(), 0.5f, 1e-6);
  first->SetVolume(0.5f);
  // The handle's own volume multiplies the global one: 0.5 times 0.5 is 0.25.
  EXPECT_NEAR(first->Source()->Volume(), 0.25f, 1e-6);
  // The first sound came from a clip object but counts under the clip's name, so these eight bring
  // chip to nine and the next one is refused.
  for (int i = 0; i < 8; ++i) AudioManager::PlayPausableSound("chip");
  auto tenth = AudioManager::PlayPausableSound("chip");
  EXPECT_FALSE(tenth->IsValid());
  EXPECT_TRUE(log_.Contains("too many sounds named chip"));
  // A refused sound still gives a handle, and its setters do nothing harmful and return the same
  // handle, so callers can chain without a check.
  EXPECT_TRUE(tenth->SetLoop(true)->SetPosition(1, 2, 3)->Stop().get() == tenth.get());
  // Nine chips and eight clicks make 17 sounds, after which the overall limit refuses a click
  // although its own name has only eight.
  for (int i = 0; i < 8; ++i) AudioManager::PlayUnpausableSound("click");
  EXPECT_EQ(manager->ActiveSounds().size(), 17u);
  auto over = AudioManager::PlayUnpausableSound("click");
  EXPECT_FALSE(over->IsValid());
  EXPECT_TRUE(log_.Contains("too many sounds playing"));
  EXPECT_FALSE(AudioManager::PlayPausableSound("")->IsValid());

  // Every source is its own object under the manager.
  for (const auto& h : manager->ActiveSounds()) {
    ASSERT_TRUE(h->Source());
    EXPECT_EQ(h->Source()->GetTransform()->Parent().get(), manager->GetTransform().get());
  }
  // Finished sounds are cleaned up one per frame.
  world_->Frames(3, 0.5);
  // One removal per frame takes 17 down to 14 after three frames, and twenty more frames are
  // enough for the rest.
  EXPECT_EQ(manager->ActiveSounds().size(), 14u);
  world_->Frames(20, 0.5);
  EXPECT_TRUE(manager->ActiveSounds().empty());
  EXPECT_FALSE(first->IsValid());
}

TEST_F(AudioManagerTest, ClipsLoadOneAtATimeAndAStoppedLoadNeverPlays) {
  auto manager = AudioManager::Instance();
  auto a = AudioManager::PlayPausableSound("click");
  auto b = AudioManager::PlayPausableSound("chip");
  // The source is held separately so that it can still be examined after the handle has been
  // cleaned up.
  auto a_source = a->Source();
  EXPECT_TRUE(a->IsLoading());
  // A sound waiting for its turn also reports loading, although only one request may run at a
  // time.
  EXPECT_TRUE(b->IsLoading());
  EXPECT_TRUE(manager->LoadingBusy());
  a->Stop();
  EXPECT_FALSE(a->IsLoading());
  // Stopping frees the loading slot at once, without waiting for a frame; otherwise the sound
  // behind it would be held up.
  EXPECT_FALSE(manager->LoadingBusy());
  world_->Frame(0.01);  // b takes the free slot and starts its request
  EXPECT_TRUE(b->IsLoading());
  world_->Frame(0.01);  // its request is done
  EXPECT_FALSE(b->IsLoading());
  EXPECT_TRUE(b->Source()->IsPlaying());
  EXPECT_FALSE(a->IsValid());  // cleaned up without ever having played
  EXPECT_FALSE(a_source);
  // The source handle already tests false because its object is destroyed, so get is used to reach
  // the object behind it and show that no clip was ever set.
  EXPECT_FALSE(a_source.get()->Clip());

  AudioManager::PreloadSound("click");
  EXPECT_TRUE(manager->IsPreloaded("click"));
  // With the clip already held by the manager there is no loading phase, and the source plays
  // before any frame runs.
  auto preloaded = AudioManager::PlayPausableSound("click");
  EXPECT_FALSE(preloaded->IsLoading());
  EXPECT_TRUE(preloaded->Source()->IsPlaying());
  AudioManager::UnloadSound("click", false);
  EXPECT_FALSE(manager->IsPreloaded("click"));

  auto missing = AudioManager::PlayPausableSound("nothing");
  world_->Frames(3, 0.01);
  EXPECT_TRUE(log_.Contains("no sound clip nothing"));
  // A load that finds no clip must also end the loading state, or the handle would wait forever.
  EXPECT_FALSE(missing->IsLoading());
}

TEST_F(AudioManagerTest, HandlesPlaceTheirSourcesAndFollowATarget) {
  auto target = engine::GameObject::Create("dealer")->GetTransform();
  target->SetPosition({1, 2, 3});
  // Five seconds keeps the sound alive through the whole test, so clean-up cannot take the source
  // away.
  auto handle = AudioManager::PlayPausableSound(Clip("deal", 5));
  handle->Set3D(true)->Follow(target);
  EXPECT_EQ(handle->Source()->SpatialBlend(), 1.0f);
  // Follow places the source immediately; later moves of the target are picked up by the frame
  // update, as the next step shows.
  EXPECT_EQ(handle->Source()->GetTransform()->Position(), (engine::Vector3{1, 2, 3}));
  target->SetPosition({4, 5, 6});
  world_->Frame();
  EXPECT_EQ(handle->Source()->GetTransform()->Position(), (engine::Vector3{4, 5, 6}));
  handle->SetPausable(false)->SetPosition(0, 0, 1);
  EXPECT_TRUE(handle->Source()->IgnoreListenerPause());

  // A clip that does not preload its data has it loaded by Preload and freed by Unload.
  auto lazy = AudioClip::Decode("lazy", engine::testing::WavBytes(800), false);
  engine::Resources::Add("Audio/Sounds/lazy", lazy);
  AudioManager::PreloadSound("lazy");
  EXPECT_EQ(lazy->LoadState(), engine::AudioDataLoadState::kLoaded);
  AudioManager::UnloadSound("lazy", false);
  EXPECT_EQ(lazy->LoadState(), engine::AudioDataLoadState::kUnloaded);
}

TEST_F(AudioManagerTest, DelayedSoundsWaitTheirTime) {
  auto manager = AudioManager::Instance();
  // Preloading removes the load from the timing, leaving only the delay to be measured.
  AudioManager::PreloadSound("chip");
  AudioManager::PlaySoundDelayed("chip", false, 0.25f);
  // Two frames reach 0.2 seconds, short of the 0.25 delay; the third reaches 0.3 and the sound
  // starts.
  world_->Frames(2, 0.1);
  EXPECT_TRUE(manager->ActiveSounds().empty());
  world_->Frame(0.1);
  ASSERT_EQ(manager->ActiveSounds().size(), 1u);
  // The false passed above means not pausable, which appears on the source as ignoring the
  // listener pause.
  EXPECT_TRUE(manager->ActiveSounds()[0]->Source()->IgnoreListenerPause());
}

TEST_F(AudioManagerTest, PreferencesAreStoredAndAppliedAtStart) {
  AudioManager::PlayMusicNamed("menu");
  // The braces deduce an initializer_list, whose backing array lives as long as this variable, so
  // the handles stay usable in the loop below.
  auto sounds = {AudioManager::PlayPausableSound(Clip("a", 5)),
                 AudioManager::PlayPausableSound(Clip("b", 5)),
                 AudioManager::PlayPausableSound(Clip("c", 5))};
  AudioManager::SetSoundMuted(true);
  for (const auto& h : sounds) EXPECT_TRUE(h->Source()->Mute());
  AudioManager::SetMusicVolume(0.25f);
  AudioManager::SetSoundVolume(0.75f);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(AudioConfig::kSoundMutedKey), 1);
  // The fallback of 7 tells a stored 0 from a missing key: the music flag has been written even
  // though this test never set it.
  EXPECT_EQ(engine::PlayerPrefs::GetInt(AudioConfig::kMusicMutedKey, 7), 0);
  // Setting the volume moves the source straight to 0.25, though no frame has run to advance its
  // fade-in.
  EXPECT_NEAR(AudioManager::Instance()->MusicSource()->Volume(), 0.25f, 1e-6);

  Start();  // the app restarts on the same data folder
  EXPECT_TRUE(AudioManager::SoundMuted());
  EXPECT_FALSE(AudioManager::MusicMuted());
  EXPECT_FLOAT_EQ(AudioManager::MusicVolume(), 0.25f);
  EXPECT_FLOAT_EQ(AudioManager::SoundVolume(), 0.75f);
  // The restored mute applies to sounds created after the restart, not just to the reported flag.
  EXPECT_TRUE(AudioManager::PlayPausableSound(Clip("d", 1))->Source()->Mute());

  // A stored 2 reads as not muted, so the flag is not a plain test for non-zero.
  engine::PlayerPrefs::SetInt(AudioConfig::kMusicMutedKey, 2);
  Start();
  EXPECT_FALSE(AudioManager::MusicMuted());
}

TEST_F(AudioManagerTest, TheTimeScalePausesPausableSoundsButNotTheMusic) {
  auto manager = AudioManager::Instance();
  AudioManager::PlayMusicNamed("menu");
  auto pausable = AudioManager::PlayPausableSound(Clip("a", 5));
  auto unpausable = AudioManager::PlayUnpausableSound(Clip("b", 5));
  // A scale of 0.05 already pauses the listener; the time scale need not be exactly zero.
  engine::Time::SetTimeScale(0.05f);
  world_->Frame();
  EXPECT_TRUE(engine::AudioListener::Pause());
  EXPECT_FALSE(pausable->Source()->IsPlaying());
  EXPECT_TRUE(unpausable->Source()->IsPlaying());
  EXPECT_TRUE(manager->MusicSource()->IsPlaying());
  world_->Frames(3);
  EXPECT_EQ(manager->ActiveSounds().size(), 2u);  // a paused sound is kept
  AudioManager::PauseAll();                       // the time scale rules: nothing changes
  engine::Time::SetTimeScale(1);
  world_->Frame();
  EXPECT_FALSE(engine::AudioListener::Pause());
  EXPECT_TRUE(pausable->Source()->IsPlaying());
  AudioManager::StopAllPausableSounds();
  EXPECT_FALSE(pausable->Source()->IsPlaying());
  EXPECT_TRUE(unpausable->Source()->IsPlaying());

  // With the time scale no longer in charge, PauseAll and ResumeAll act on the listener directly
  // and at once.
  manager->Config()->pause_with_time_scale = false;
  AudioManager::PauseAll();
  EXPECT_TRUE(engine::AudioListener::Pause());
  AudioManager::ResumeAll();
  EXPECT_FALSE(engine::AudioListener::Pause());
}

TEST_F(AudioManagerTest, ASecondManagerLeavesTheFirstInPlace) {
  auto manager = AudioManager::Instance();
  // The second manager removes itself by the next frame, and its going must not clear the instance
  // that the first one holds.
  auto duplicate = engine::GameObject::Create("another")->AddComponent<AudioManager>();
  world_->Frame();
  EXPECT_FALSE(duplicate);
  EXPECT_TRUE(AudioManager::IsAvailable());
  EXPECT_EQ(AudioManager::Instance().get(), manager.get());

  engine::Object::Destroy(manager->GetGameObject());
  world_->Frame();
  EXPECT_FALSE(AudioManager::IsAvailable());
  EXPECT_FALSE(AudioManager::Instance());
  EXPECT_GE(log_.Count(LogType::kWarning), 1u);
  // Without a manager, playing raises the managed fault, while unloading is a quiet no-op that a
  // panel's OnDisable can still call during teardown.
  EXPECT_THROW(AudioManager::PlayMusicNamed("menu"), rt::ManagedException);
  AudioManager::UnloadSound("click", true);  // not available: nothing happens

  // The lost manager must not mark later worlds as unavailable.
  Start();  // a new engine world has its own manager
  EXPECT_TRUE(AudioManager::IsAvailable());
  EXPECT_TRUE(AudioManager::Instance());
}

TEST_F(AudioManagerTest, AMissingConfigIsReplacedByTheDefaults) {
  auto manager = AudioManager::Instance();
  EXPECT_TRUE(log_.Contains("No audio configuration"));
  EXPECT_TRUE(manager->Config()->pause_with_time_scale);
  EXPECT_FLOAT_EQ(manager->Config()->music_fade_time, 2.0f);

  Start();
  auto config = rt::MakeRef<AudioConfig>();
  config->music_fade_time = 0.5f;
  config->preload_clips = {Clip("chip", 0.3f)};
  // The config is registered after the world starts but before Instance is asked for, and it is
  // still picked up. Keep this order: the manager has to find the config when it first looks.
  engine::Resources::Add(AudioManager::kConfigPath, config);
  manager = AudioManager::Instance();
  // The manager works on the registered object itself, so changes to that config reach it.
  EXPECT_EQ(manager->Config().get(), config.get());
  EXPECT_TRUE(manager->IsPreloaded("chip"));
}

}  // namespace
}  // namespace fw
