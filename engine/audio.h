// Audio of the headless engine: clips, sources and the listener's pause. Nothing is heard; a
// source keeps its clip, volume, mute, loop and play position where code and tests read them, and
// its position follows the engine clock (unscaled time) while it plays.
//
//   auto clip = AudioClip::Decode("theme", bytes);     // WAV, FLAC, Ogg... via libsndfile
//   auto clip = AudioClip::Create("beep", 44100, 1, 44100);   // one second of silence
//   auto source = go->AddComponent<AudioSource>();
//   source->SetClip(clip); source->Play();
//   source->IsPlaying(), Time()           // false / 0 once a non-looping clip has played out
//   AudioListener::SetPause(true)         // holds every source that does not ignore the pause
//
// Main thread only; sources need a running Player.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"

namespace engine {

enum class AudioDataLoadState : int32_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kFailed = 3 };

// Where a source's output goes; the headless engine mixes nothing, so a group is only a name.
class AudioMixerGroup : public Object {
 public:
  explicit AudioMixerGroup(std::string name) : Object(std::move(name)) {}
};

class AudioClip : public Object {
 public:
  static constexpr const char* kTypeName = "AudioClip";
  // Encoded content larger than this is refused before the decoder sees it.
  static constexpr size_t kMaxEncodedBytes = 64u << 20;
  // Decoded samples (frames x channels) above this are refused: 64 MiB of floats.
  static constexpr int64_t kMaxSamples = int64_t{16} << 20;
  static constexpr int kMaxChannels = 8;

  // Silence of the given size, its data loaded. Throws std::invalid_argument for sizes that are
  // not positive or too large.
  static rt::Ref<AudioClip> Create(std::string name, int32_t length_samples, int32_t channels,
                                   int32_t frequency);
  // Reads the header of encoded audio (any format libsndfile reads); the samples are decoded
  // now when `preload_audio_data`, else by LoadAudioData. None, with an error line, for content
  // that is not readable audio or is too large.
  static rt::Ref<AudioClip> Decode(std::string name, std::span<const uint8_t> bytes,
                                   bool preload_audio_data = true);

  AudioClip(std::string name, int32_t channels, int32_t frequency, int64_t frames);

  // Seconds; taken from the samples once they are decoded.
  float Length() const;
  int32_t Samples() const { return static_cast<int32_t>(frames_); }
  int32_t Channels() const { return channels_; }
  int32_t Frequency() const { return frequency_; }
  bool PreloadAudioData() const { return preload_; }
  AudioDataLoadState LoadState() const { return state_; }
  // Decodes the samples (a clip made by Create has them already); false when decoding fails.
  bool LoadAudioData();
  // Frees decoded samples of encoded content; they can be loaded again.
  bool UnloadAudioData();
  // Interleaved samples in [-1, 1]; empty until loaded.
  const std::vector<float>& Data() const { return samples_; }

 private:
  std::vector<uint8_t> encoded_;
  std::vector<float> samples_;
  int32_t channels_;
  int32_t frequency_;
  int64_t frames_;
  bool preload_ = true;
  AudioDataLoadState state_ = AudioDataLoadState::kUnloaded;
};

class AudioSource : public Behaviour {
 public:
  AudioSource();
  ~AudioSource() override;

  const rt::Ref<AudioClip>& Clip() const { return clip_; }
  // A new clip stops the source.
  void SetClip(rt::Ref<AudioClip> clip);
  float Volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to [0, 1]
  bool Mute() const { return mute_; }
  void SetMute(bool mute) { mute_ = mute; }
  bool Loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  int32_t Priority() const { return priority_; }
  void SetPriority(int32_t priority);  // clamped to [0, 256]
  bool PlayOnAwake() const { return play_on_awake_; }
  void SetPlayOnAwake(bool play) { play_on_awake_ = play; }
  bool IgnoreListenerPause() const { return ignore_listener_pause_; }
  void SetIgnoreListenerPause(bool ignore);
  float SpatialBlend() const { return spatial_blend_; }
  void SetSpatialBlend(float blend);  // clamped to [0, 1]
  const rt::Ref<AudioMixerGroup>& OutputAudioMixerGroup() const { return output_; }
  void SetOutputAudioMixerGroup(rt::Ref<AudioMixerGroup> group) { output_ = std::move(group); }

  // From the start of the clip. Without a clip nothing plays; clip data not yet loaded is loaded.
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  // Playing and not held by the listener's pause.
  bool IsPlaying();
  // Seconds into the clip.
  float Time();

  void Awake() override;
  void OnDisable() override;

 private:
  friend class AudioListener;
  // Brings the play position up to the engine clock.
  void Sync();
  bool HeldByListener() const;

  rt::Ref<AudioClip> clip_;
  rt::Ref<AudioMixerGroup> output_;
  float volume_ = 1;
  float spatial_blend_ = 0;
  int32_t priority_ = 128;
  bool mute_ = false;
  bool loop_ = false;
  bool play_on_awake_ = true;
  bool ignore_listener_pause_ = false;
  bool playing_ = false;
  bool paused_ = false;
  double position_ = 0;
  double synced_at_ = 0;
};

class AudioListener {
 public:
  static bool Pause();
  // Sources held by the pause keep their position until it is lifted.
  static void SetPause(bool pause);
  static float Volume();
  static void SetVolume(float volume);
};

}  // namespace engine
