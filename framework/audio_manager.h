// The audio manager: one looping music track with fade-in and fade-out, and short sounds, each on
// its own audio source under the manager's object, with the player's four audio preferences
// (music and sound volume, music and sound mute) kept in the engine's preference store.
//
//   AudioManager::PlayMusic("menu");                      // Resources "Audio/Music/menu"
//   auto h = AudioManager::PlayPausableSound("click");    // "Audio/Sounds/click", or preloaded
//   h->SetVolume(0.8f)->SetLoop(true);                    // chained; does nothing when refused
//   AudioManager::SetMusicVolume(0.5f);                   // stored, saved and applied
//
// The manager keeps its own single instance (not SingletonBehaviour): the first AudioManager to
// wake registers itself and is kept across scene loads; a later one destroys its own object.
// Once the registered manager is destroyed, Instance() answers none (with a warning) for the rest
// of that player's life, so teardown code does not build a new one. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset_bundle.h"
#include "engine/audio.h"
#include "engine/component.h"
#include "engine/resources.h"
#include "engine/transform.h"

namespace fw {

// Designer settings of the audio, loaded from the resources at AudioManager::kConfigPath; the
// four preference fields are filled from the preference store.
class AudioConfig : public engine::Object {
 public:
  static constexpr const char* kMusicVolumeKey = "AudioMusicVolume";
  static constexpr const char* kSoundVolumeKey = "AudioSoundVolume";
  static constexpr const char* kMusicMutedKey = "AudioMusicMuted";
  static constexpr const char* kSoundMutedKey = "AudioSoundMuted";

  AudioConfig() : Object("AudioConfig") {}

  bool pause_with_time_scale = true;
  float music_base_volume = 1.0f;
  float sound_base_volume = 1.0f;
  float music_fade_time = 2.0f;
  rt::Ref<engine::AudioMixerGroup> music_mixer_group;
  rt::Ref<engine::AudioMixerGroup> sound_mixer_group;
  std::vector<rt::Ref<engine::AudioClip>> preload_clips;

  void LoadPreferences();
  void SavePreferences();

  float MusicVolume() const { return music_volume_; }
  float SoundVolume() const { return sound_volume_; }
  bool MusicMuted() const { return music_muted_; }
  bool SoundMuted() const { return sound_muted_; }
  // Each setter saves all four preferences.
  void SetMusicVolume(float volume);
  void SetSoundVolume(float volume);
  void SetMusicMuted(bool muted);
  void SetSoundMuted(bool muted);

  float EffectiveMusicVolume() const { return music_volume_ * music_base_volume; }
  float EffectiveSoundVolume() const { return sound_volume_ * sound_base_volume; }

 private:
  float music_volume_ = 1.0f;
  float sound_volume_ = 1.0f;
  bool music_muted_ = false;
  bool sound_muted_ = false;
};

class AudioManager;

// One sound's handle. Every operation answers the handle itself; on a handle that is not valid
// (refused, or already cleaned up) they do nothing but store what they are given.
class SoundHandle : public rt::Object {
 public:
  explicit SoundHandle(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  const engine::Handle<engine::AudioSource>& Source() const { return source_; }
  bool IsValid() const { return valid_; }
  bool IsLoading() const { return loading_; }

  float Volume() const { return own_volume_; }
  rt::Ref<SoundHandle> SetVolume(float volume);
  rt::Ref<SoundHandle> SetLoop(bool loop);
  rt::Ref<SoundHandle> SetPausable(bool pausable);
  rt::Ref<SoundHandle> Set3D(bool spatial);
  rt::Ref<SoundHandle> Follow(const engine::Handle<engine::Transform>& target);
  rt::Ref<SoundHandle> SetPosition(float x, float y, float z);
  rt::Ref<SoundHandle> Stop();

 private:
  friend class AudioManager;

  rt::Ref<SoundHandle> Self() { return rt::Ref<SoundHandle>(this); }

  std::string name_;
  engine::Handle<engine::AudioSource> source_;
  rt::Ref<engine::Coroutine> loader_;
  float own_volume_ = 1.0f;
  engine::Handle<engine::Transform> follow_target_;
  bool loading_ = false;
  bool holds_loading_busy_ = false;
  bool follow_ = false;
  bool valid_ = false;
};

class AudioManager : public engine::MonoBehaviour {
 public:
  static constexpr const char* kObjectName = "AudioManager";
  static constexpr const char* kConfigPath = "Audio/AudioConfig";
  static constexpr const char* kRootPath = "Audio/";
  static constexpr const char* kMusicFolder = "Music/";
  static constexpr const char* kSoundFolder = "Sounds/";
  static constexpr const char* kMusicObjectPrefix = "Music: ";
  static constexpr const char* kSoundObjectPrefix = "Sound: ";
  static constexpr int kMaxSounds = 17;
  static constexpr int kMaxSoundsPerName = 9;

  // The registered manager, made on a new object when there is none; none (with a warning) once
  // the registered manager has been destroyed.
  static engine::Handle<AudioManager> Instance();
  static bool IsAvailable();

  // The static face: each goes through Instance() and raises the managed null-reference fault
  // when that answers none.
  static void PlayMusicNamed(const std::string& name);
  static void PlayMusicClip(const rt::Ref<engine::AudioClip>& clip);
  static void StopMusicNow();
  static rt::Ref<SoundHandle> PlayPausableSound(const rt::Ref<engine::AudioClip>& clip);
  static rt::Ref<SoundHandle> PlayPausableSound(const std::string& name,
                                                const rt::Ref<engine::AssetBundle>& bundle = {});
  static rt::Ref<SoundHandle> PlayUnpausableSound(const rt::Ref<engine::AudioClip>& clip);
  static rt::Ref<SoundHandle> PlayUnpausableSound(const std::string& name,
                                                  const rt::Ref<engine::AssetBundle>& bundle = {});
  static void PlaySoundDelayed(const std::string& name, bool pausable, float delay);
  static void PreloadSound(const std::string& name);
  static void UnloadSound(const std::string& name, bool force);
  static void PauseAll();
  static void ResumeAll();
  static void StopAllPausableSounds();
  static float MusicVolume();
  static void SetMusicVolume(float volume);
  static float SoundVolume();
  static void SetSoundVolume(float volume);
  static bool MusicMuted();
  static void SetMusicMuted(bool muted);
  static bool SoundMuted();
  static void SetSoundMuted(bool muted);

  // Clip loading from the resources below kRootPath, and from a bundle.
  static rt::Ref<engine::AudioClip> LoadClip(const std::string& name);
  static rt::Ref<engine::ResourceRequest> LoadClipAsync(const std::string& name);
  static rt::Ref<engine::AssetBundleRequest> LoadClipFromBundleAsync(
      const rt::Ref<engine::AssetBundle>& bundle, const std::string& name);

  // Instance operations.
  void PlayMusic(const std::string& name);
  void PlayMusic(const rt::Ref<engine::AudioClip>& clip);
  void StopMusic();
  rt::Ref<SoundHandle> PlaySound(const rt::Ref<engine::AudioClip>& clip, bool pausable);
  rt::Ref<SoundHandle> PlaySound(const std::string& name, bool pausable,
                                 const rt::Ref<engine::AssetBundle>& bundle);
  void StopSound(const rt::Ref<SoundHandle>& handle);
  void StopPausableSounds();
  void Preload(const std::string& name);
  void Unload(const std::string& name, bool force);
  const rt::Ref<AudioConfig>& Config() const { return config_; }

  // What tests and the sound settings read.
  const std::vector<rt::Ref<SoundHandle>>& ActiveSounds() const { return active_; }
  const std::string& MusicName() const { return music_name_; }
  engine::Handle<engine::AudioSource> MusicSource() const;
  size_t FadingOutCount() const { return fade_outs_.size(); }
  bool IsPreloaded(const std::string& name) const { return preloaded_.count(name) > 0; }
  bool LoadingBusy() const { return loading_busy_; }

  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  struct PreloadedClip {
    rt::Ref<engine::AudioClip> clip;
    int32_t count = 1;
  };
  struct MusicState {
    engine::Handle<engine::AudioSource> source;
    float elapsed = 0;
    float duration = 0;
    float target_volume = 0;
    bool fading_in = true;
  };
  struct MusicFadeOut {
    engine::Handle<engine::AudioSource> source;
    float elapsed = 0;
    float duration = 0;
    float start_volume = 0;
  };

  static engine::Handle<AudioManager> Require();
  engine::Handle<engine::AudioSource> NewSource(const std::string& object_name);
  void StartMusic(const std::string& name, const rt::Ref<engine::AudioClip>& clip);
  engine::Handle<engine::AudioSource> NewSoundSource(const rt::Ref<SoundHandle>& handle,
                                                     bool pausable);
  engine::Routine LoadRoutine(rt::Ref<SoundHandle> handle, std::string name,
                              rt::Ref<engine::AssetBundle> bundle);
  engine::Routine DelayedRoutine(std::string name, bool pausable, float delay);
  bool IsFinished(SoundHandle& handle) const;
  void ApplySoundVolume();
  void ApplyMusicVolume();
  void ApplySoundMute();
  void ApplyMusicMute();

  rt::Ref<AudioConfig> config_;
  std::vector<rt::Ref<SoundHandle>> active_;
  std::map<std::string, PreloadedClip> preloaded_;
  std::optional<MusicState> music_;
  std::string music_name_;
  std::vector<MusicFadeOut> fade_outs_;
  bool loading_busy_ = false;
};

// Targets for UI events: each forwards to the audio manager's static face.
class AudioShortcuts : public engine::MonoBehaviour {
 public:
  void PlaySound(const std::string& name);
  void PlayUnpausableSound(const std::string& name);
  void SetSoundVolume(float volume);
  void SetMusicVolume(float volume);
  void ToggleMusicMute();
  void ToggleSoundMute();
};

}  // namespace fw
