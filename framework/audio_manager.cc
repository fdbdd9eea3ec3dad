// The audio manager's music fades, sound limits, clip loads one at a time, and preferences.
#include "framework/audio_manager.h"

#include <algorithm>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player.h"
#include "engine/player_prefs.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "framework/persistent_object_host.h"
#include "runtime/exception.h"

namespace fw {
namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::Debug;
using engine::Handle;

// The single-instance state, begun again for each new player (a restart of the engine world).
struct ManagerState {
  // Serial of the player this state belongs to, or 0 while there is no current player.
  uint64_t world = 0;
  Handle<AudioManager> instance;
  // Set by the first Awake and cleared by that manager's OnDestroy; a second Awake that finds it
  // set removes its own object.
  bool registered = false;
  // Once set, Instance makes no further manager until the player serial changes.
  bool destroyed = false;
};

ManagerState& State() {
  static ManagerState state;
  uint64_t world = engine::Player::Current() ? engine::Player::Current()->Serial() : 0;
  // A new serial discards the former state whole. If the manager was destroyed under serial 3, the
  // first call under serial 4 finds both flags false and may make a manager again.
  if (state.world != world) state = ManagerState{.world = world, .instance = nullptr};
  return state;
}

bool Live(const rt::Ref<AudioClip>& clip) { return engine::IsAlive(clip.get()); }

}  // namespace

// Assigns the members directly. Going through the setters would save after the first value and
// overwrite the three stored preferences that have not been read yet.
void AudioConfig::LoadPreferences() {
  music_volume_ = engine::PlayerPrefs::GetFloat(kMusicVolumeKey, 1.0f);
  sound_volume_ = engine::PlayerPrefs::GetFloat(kSoundVolumeKey, 1.0f);
  // Only a stored 1 means muted; a missing key or another number reads as not muted.
  music_muted_ = engine::PlayerPrefs::GetInt(kMusicMutedKey, 0) == 1;
  sound_muted_ = engine::PlayerPrefs::GetInt(kSoundMutedKey, 0) == 1;
}

// Writes the four values together, whichever of them changed.
void AudioConfig::SavePreferences() {
  engine::PlayerPrefs::SetFloat(kMusicVolumeKey, music_volume_);
  engine::PlayerPrefs::SetFloat(kSoundVolumeKey, sound_volume_);
  engine::PlayerPrefs::SetInt(kMusicMutedKey, music_muted_ ? 1 : 0);
  engine::PlayerPrefs::SetInt(kSoundMutedKey, sound_muted_ ? 1 : 0);
}

// Stores and saves the number as given, without clamping. Music that is already playing keeps its
// level until AudioManager::ApplyMusicVolume runs, which AudioManager::SetMusicVolume takes care
// of.
void AudioConfig::SetMusicVolume(float volume) {
  music_volume_ = volume;
  SavePreferences();
}

void AudioConfig::SetSoundVolume(float volume) {
  sound_volume_ = volume;
  SavePreferences();
}

void AudioConfig::SetMusicMuted(bool muted) {
  music_muted_ = muted;
  SavePreferences();
}

void AudioConfig::SetSoundMuted(bool muted) {
  sound_muted_ = muted;
  SavePreferences();
}

rt::Ref<SoundHandle> SoundHandle::SetVolume(float volume) {
  own_volume_ = volume;
  if (valid_ && source_) {
    auto manager = AudioManager::Instance();
    float effective = manager ? manager->Config()->EffectiveSoundVolume() : 1.0f;
    source_->SetVolume(own_volume_ * effective);
  }
  return Self();
}

// Without a valid source the request is dropped and not remembered, yet the handle is still
// returned, so a chain of calls works on a refused sound too.
rt::Ref<SoundHandle> SoundHandle::SetLoop(bool loop) {
  if (valid_ && source_) source_->SetLoop(loop);
  return Self();
}

// The engine's flag has the opposite sense: a pausable sound is one that does not ignore the
// listener's pause. StopPausableSounds and IsFinished read the same flag, so changing it here also
// changes how they treat the sound.
rt::Ref<SoundHandle> SoundHandle::SetPausable(bool pausable) {
  if (valid_ && source_) source_->SetIgnoreListenerPause(!pausable);
  return Self();
}

rt::Ref<SoundHandle> SoundHandle::Set3D(bool spatial) {
  if (valid_ && source_) source_->SetSpatialBlend(spatial ? 1.0f : 0.0f);
  return Self();
}

// LateUpdate does the lasting work; the move made here only spares the sound from being heard at
// its old place until then. Passing no target ends the following.
rt::Ref<SoundHandle> SoundHandle::Follow(const Handle<engine::Transform>& target) {
  follow_ = true;
  follow_target_ = target;
  if (valid_ && source_ && target) source_->GetTransform()->SetPosition(target->Position());
  return Self();
}

// While the sound follows a live target, the next LateUpdate overwrites this position.
rt::Ref<SoundHandle> SoundHandle::SetPosition(float x, float y, float z) {
  if (valid_ && source_) source_->GetTransform()->SetPosition({x, y, z});
  return Self();
}

// Only asks the manager to stop the sound. The handle stays valid until Update finds it finished
// and removes it.
rt::Ref<SoundHandle> SoundHandle::Stop() {
  if (valid_) {
    if (auto manager = AudioManager::Instance()) manager->StopSound(Self());
  }
  return Self();
}

Handle<AudioManager> AudioManager::Instance() {
  ManagerState& s = State();
  // Tested first, so that a late call after the manager's end gets a warning and none, and not a
  // fresh manager.
  if (s.destroyed) {
    Debug::LogWarning(std::string("The ") + kObjectName +
                      " has been destroyed; no new instance is made");
    return nullptr;
  }
  if (s.registered && s.instance) return s.instance;
  // Comes after the test for an existing manager, which therefore stays reachable while the
  // application quits; only making a new one is refused.
  if (engine::Application::IsQuitting()) return nullptr;
  auto object = engine::GameObject::Create(kObjectName);
  auto made = object->AddComponent<AudioManager>();
  // Awake registers the component in this same state, so a registration made during AddComponent
  // decides what is returned.
  return s.registered ? s.instance : made;
}

// Also true before a manager exists, since one can still be made; it turns false only after the
// registered one is destroyed.
bool AudioManager::IsAvailable() { return !State().destroyed; }

// Gives the static calls a manager or an exception: Instance returns none after the manager's
// destruction, or while quitting if none was made.
Handle<AudioManager> AudioManager::Require() {
  auto manager = Instance();
  if (!manager) {
    rt::Throw(rt::ExceptionKind::kNullReference,
              "Object reference not set to an instance of an object.");
  }
  return manager;
}

void AudioManager::PlayMusicNamed(const std::string& name) { Require()->PlayMusic(name); }
void AudioManager::PlayMusicClip(const rt::Ref<AudioClip>& clip) { Require()->PlayMusic(clip); }
void AudioManager::StopMusicNow() { Require()->StopMusic(); }

rt::Ref<SoundHandle> AudioManager::PlayPausableSound(const rt::Ref<AudioClip>& clip) {
  return Require()->PlaySound(clip, true);
}
rt::Ref<SoundHandle> AudioManager::PlayPausableSound(const std::string& name,
                                                     const rt::Ref<engine::AssetBundle>& bundle) {
  return Require()->PlaySound(name, true, bundle);
}
rt::Ref<SoundHandle> AudioManager::PlayUnpausableSound(const rt::Ref<AudioClip>& clip) {
  return Require()->PlaySound(clip, false);
}
rt::Ref<SoundHandle> AudioManager::PlayUnpausableSound(const std::string& name,
                                                       const rt::Ref<engine::AssetBundle>& bundle) {
  return Require()->PlaySound(name, false, bundle);
}

// The countdown runs as a coroutine of the manager, and no handle comes back because the sound
// does not exist yet.
void AudioManager::PlaySoundDelayed(const std::string& name, bool pausable, float delay) {
  auto manager = Require();
  manager->StartCoroutine(manager->DelayedRoutine(name, pausable, delay));
}

void AudioManager::PreloadSound(const std::string& name) { Require()->Preload(name); }

void AudioManager::UnloadSound(const std::string& name, bool force) {
  // After the manager's destruction this does nothing, where Require alone would throw.
  if (IsAvailable()) Require()->Unload(name, force);
}

void AudioManager::PauseAll() {
  // With pause_with_time_scale set, Update derives the listener's pause from the time scale each
  // frame and would undo a manual pause, so the call has no effect then.
  if (!Require()->config_->pause_with_time_scale) engine::AudioListener::SetPause(true);
}

void AudioManager::ResumeAll() {
  if (!Require()->config_->pause_with_time_scale) engine::AudioListener::SetPause(false);
}

void AudioManager::StopAllPausableSounds() { Require()->StopPausableSounds(); }

float AudioManager::MusicVolume() { return Require()->config_->MusicVolume(); }
float AudioManager::SoundVolume() { return Require()->config_->SoundVolume(); }
bool AudioManager::MusicMuted() { return Require()->config_->MusicMuted(); }
bool AudioManager::SoundMuted() { return Require()->config_->SoundMuted(); }

// The configuration changes first because ApplyMusicVolume reads the effective volume back from
// it.
void AudioManager::SetMusicVolume(float volume) {
  auto manager = Require();
  manager->config_->SetMusicVolume(volume);
  manager->ApplyMusicVolume();
}

void AudioManager::SetSoundVolume(float volume) {
  auto manager = Require();
  manager->config_->SetSoundVolume(volume);
  manager->ApplySoundVolume();
}

void AudioManager::SetMusicMuted(bool muted) {
  auto manager = Require();
  manager->config_->SetMusicMuted(muted);
  manager->ApplyMusicMute();
}

void AudioManager::SetSoundMuted(bool muted) {
  auto manager = Require();
  manager->config_->SetSoundMuted(muted);
  manager->ApplySoundMute();
}

// The name is relative to the root path; the manager's own callers put the music or sound folder
// in front.
rt::Ref<AudioClip> AudioManager::LoadClip(const std::string& name) {
  return engine::Resources::Load<AudioClip>(kRootPath + name);
}

rt::Ref<engine::ResourceRequest> AudioManager::LoadClipAsync(const std::string& name) {
  return engine::Resources::LoadAsync(kRootPath + name);
}

rt::Ref<engine::AssetBundleRequest> AudioManager::LoadClipFromBundleAsync(
    const rt::Ref<engine::AssetBundle>& bundle, const std::string& name) {
  // Refused before the call through the reference. LoadRoutine comes here only with a live bundle.
  if (!bundle) throw engine::MissingReferenceError("the asset bundle is none");
  return bundle->LoadAssetAsync(name, AudioClip::kTypeName);
}

void AudioManager::Awake() {
  ManagerState& s = State();
  // A second manager removes its whole game object and returns before config_ is set, which is how
  // Update recognizes it.
  if (s.registered) {
    Destroy(GetGameObject());
    return;
  }
  s.registered = true;
  s.instance = Handle<AudioManager>(this);
  PersistentObjectHost::Keep(GetGameObject());

  config_ = engine::Resources::Load<AudioConfig>(kConfigPath);
  if (!config_) {
    Debug::LogWarning(std::string("No audio configuration at ") + kConfigPath +
                      "; using the defaults");
    config_ = rt::MakeRef<AudioConfig>();
  }
  // Must precede the Apply calls below, which read volumes and mutes from the configuration.
  config_->LoadPreferences();
  for (const auto& clip : config_->preload_clips) {
    if (!Live(clip)) continue;
    // Clips are keyed by their own names, so two live clips sharing one cannot both be kept.
    // Entries without a live clip are skipped.
    if (!preloaded_.emplace(clip->Name(), PreloadedClip{clip, 1}).second) {
      throw std::invalid_argument("two preloaded clips are named " + clip->Name());
    }
  }
  ApplySoundVolume();
  ApplyMusicVolume();
  ApplySoundMute();
  ApplyMusicMute();
}

void AudioManager::OnDestroy() {
  // Only the registered manager's end counts: a refused duplicate going away leaves the
  // registered one in place.
  ManagerState& s = State();
  if (!s.registered || s.instance.get() != this) return;
  s.registered = false;
  s.instance = nullptr;
  // Makes Instance refuse a replacement for the rest of this player's run.
  s.destroyed = true;
}

// Each source gets a child object of its own, so destroying that object ends one sound and leaves
// the others alone.
Handle<AudioSource> AudioManager::NewSource(const std::string& object_name) {
  auto object = engine::GameObject::Create(object_name);
  object->GetTransform()->SetParent(GetTransform());
  auto source = object->AddComponent<AudioSource>();
  source->SetPlayOnAwake(false);
  return source;
}

Handle<AudioSource> AudioManager::MusicSource() const { return music_ ? music_->source : nullptr; }

void AudioManager::PlayMusic(const std::string& name) {
  if (name.empty()) {
    Debug::Log("PlayMusic: no music name");
    return;
  }
  // Asking for the current track again neither restarts it nor disturbs its fade.
  if (name == music_name_) {
    Debug::Log("PlayMusic: already playing " + name);
    return;
  }
  StopMusic();
  auto clip = LoadClip(std::string(kMusicFolder) + name);
  if (!Live(clip)) {
    // Without its clip the track cannot play; the previous one has stopped and none replaces it.
    Debug::Log("PlayMusic: no music clip " + name);
    return;
  }
  // Set only after StopMusic, which clears the name.
  music_name_ = name;
  StartMusic(name, clip);
}

void AudioManager::PlayMusic(const rt::Ref<AudioClip>& clip) {
  if (!Live(clip)) {
    Debug::Log("PlayMusic: no music name");
    return;
  }
  if (clip->Name() == music_name_) {
    Debug::Log("PlayMusic: already playing " + clip->Name());
    return;
  }
  StopMusic();
  music_name_ = clip->Name();
  StartMusic(clip->Name(), clip);
}

void AudioManager::StartMusic(const std::string& name, const rt::Ref<AudioClip>& clip) {
  auto source = NewSource(kMusicObjectPrefix + name);
  source->SetOutputAudioMixerGroup(config_->music_mixer_group);
  source->SetLoop(true);
  source->SetPriority(0);
  source->SetMute(config_->MusicMuted());
  // Music plays on through PauseAll and the time-scale pause, which act on the listener.
  source->SetIgnoreListenerPause(true);
  source->SetClip(clip);
  source->Play();
  // Starts silent; Update raises the volume towards target_volume over the configured fade time.
  source->SetVolume(0);
  music_ = MusicState{.source = source,
                      .elapsed = 0,
                      .duration = config_->music_fade_time,
                      .target_volume = config_->EffectiveMusicVolume(),
                      .fading_in = true};
}

void AudioManager::StopMusic() {
  // Cleared so that the same track can be started again after a stop.
  music_name_.clear();
  if (!music_) return;
  // The fade-out starts from the present level, not the target. Music stopped halfway through a
  // fade-in to 0.8 stands at 0.4 and sinks from there without a jump.
  float volume = music_->source ? music_->source->Volume() : 0.0f;
  // The source moves to the fade-out list and keeps sounding, so an old track can fade out while
  // the next fades in, and several fade-outs can overlap.
  fade_outs_.push_back({music_->source, 0, config_->music_fade_time, volume});
  music_.reset();
}

// Ties a configured source to the handle and makes the handle valid. The play methods call it only
// after their limits have passed, so a refused sound gets no source.
Handle<AudioSource> AudioManager::NewSoundSource(const rt::Ref<SoundHandle>& handle,
                                                 bool pausable) {
  auto source = NewSource(kSoundObjectPrefix + handle->name_);
  source->SetOutputAudioMixerGroup(config_->sound_mixer_group);
  source->SetPriority(128);
  source->SetMute(config_->SoundMuted());
  source->SetVolume(handle->own_volume_ * config_->EffectiveSoundVolume());
  source->SetIgnoreListenerPause(!pausable);
  handle->source_ = source;
  handle->valid_ = true;
  return source;
}

// Checks only the total limit; the limit per name belongs to the overload taking a name. A refused
// sound still yields a handle, never null.
rt::Ref<SoundHandle> AudioManager::PlaySound(const rt::Ref<AudioClip>& clip, bool pausable) {
  if (!clip) throw engine::MissingReferenceError("the audio clip is none");
  auto handle = rt::MakeRef<SoundHandle>(clip->Name());
  if (static_cast<int>(active_.size()) >= kMaxSounds) {
    Debug::Log("PlaySound: too many sounds playing");
    return handle;
  }
  auto source = NewSoundSource(handle, pausable);
  source->SetClip(clip);
  source->Play();
  active_.push_back(handle);
  return handle;
}

rt::Ref<SoundHandle> AudioManager::PlaySound(const std::string& name, bool pausable,
                                             const rt::Ref<engine::AssetBundle>& bundle) {
  auto handle = rt::MakeRef<SoundHandle>(name);
  if (name.empty()) {
    Debug::Log("PlaySound: no sound name");
    return handle;
  }
  // Counts by handle name, so sounds still loading are included, as are sounds started from a clip
  // with that name.
  auto same = std::count_if(active_.begin(), active_.end(),
                            [&](const auto& h) { return h->name_ == name; });
  if (same >= kMaxSoundsPerName) {
    Debug::Log("PlaySound: too many sounds named " + name);
    return handle;
  }
  if (static_cast<int>(active_.size()) >= kMaxSounds) {
    Debug::Log("PlaySound: too many sounds playing");
    return handle;
  }
  auto source = NewSoundSource(handle, pausable);
  // Listed before the clip is there, so that pending loads already count towards both limits.
  active_.push_back(handle);
  // A preloaded clip plays within this call and takes precedence over the bundle.
  if (auto it = preloaded_.find(name); it != preloaded_.end()) {
    source->SetClip(it->second.clip);
    source->Play();
  } else {
    // The coroutine is kept so that StopSound can cancel the load.
    handle->loader_ = StartCoroutine(LoadRoutine(handle, name, bundle));
  }
  return handle;
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first yield.
engine::Routine AudioManager::LoadRoutine(rt::Ref<SoundHandle> handle, std::string name,
                                          rt::Ref<engine::AssetBundle> bundle) {
  // Set before waiting for the turn, so that IsFinished does not take a silent, queued sound for a
  // finished one.
  handle->loading_ = true;
  while (loading_busy_) co_yield nullptr;
  // No yield lies between seeing the flag clear and setting it, so two routines cannot both take
  // the turn.
  loading_busy_ = true;
  // Records who took the turn. StopSound gives it back only for that handle; stopping a sound that
  // merely waits must not let a second load start beside the running one.
  handle->holds_loading_busy_ = true;
  rt::Ref<AudioClip> clip;
  if (!engine::IsAlive(bundle.get())) {
    auto request = LoadClipAsync(std::string(kSoundFolder) + name);
    while (!request->IsDone()) co_yield nullptr;
    // An asset of another type becomes null here and is reported like a missing clip.
    clip = rt::DynamicRefCast<AudioClip>(request->Asset());
  } else {
    auto request = LoadClipFromBundleAsync(bundle, name);
    while (!request->IsDone()) co_yield nullptr;
    clip = rt::DynamicRefCast<AudioClip>(request->Asset());
  }
  // The turn is released before playing, so the next waiting load can begin.
  loading_busy_ = false;
  handle->holds_loading_busy_ = false;
  if (!clip) Debug::Log("PlaySound: no sound clip " + name);
  handle->loading_ = false;
  // The source may have been destroyed during the waits.
  if (handle->source_) {
    handle->source_->SetClip(clip);
    handle->source_->Play();
  }
}

engine::Routine AudioManager::DelayedRoutine(std::string name, bool pausable, float delay) {
  float left = delay;
  while (left > 0) {
    co_yield nullptr;
    // A pausable sound counts game time, an unpausable one real time. At a time scale of 0.5, a
    // delay of 1 takes two real seconds for the first and one for the second. A delay of 0 or less
    // plays without waiting.
    left -= pausable ? engine::Time::DeltaTime() : engine::Time::UnscaledDeltaTime();
  }
  PlaySound(name, pausable, nullptr);
}

// A loading sound has its coroutine cancelled and its loading marks cleared by hand, since the
// routine will not reach its own cleanup. Otherwise the source is stopped. In both cases the
// handle stays in active_ for Update to remove.
void AudioManager::StopSound(const rt::Ref<SoundHandle>& handle) {
  if (!handle) return;
  if (handle->loading_) {
    if (handle->loader_) StopCoroutine(handle->loader_);
    if (handle->holds_loading_busy_) loading_busy_ = false;
    handle->holds_loading_busy_ = false;
    handle->loading_ = false;
  } else if (handle->source_) {
    handle->source_->Stop();
  }
}

void AudioManager::StopPausableSounds() {
  // Walks a copy, so the loop does not depend on active_ staying unchanged during the StopSound
  // calls.
  for (const auto& handle : std::vector(active_)) {
    if (handle->source_ && !handle->source_->IgnoreListenerPause()) StopSound(handle);
  }
}

void AudioManager::Preload(const std::string& name) {
  auto clip = LoadClip(std::string(kSoundFolder) + name);
  if (!Live(clip)) return;
  // Audio data is requested explicitly only for clips that do not preload it themselves.
  if (!clip->PreloadAudioData()) clip->LoadAudioData();
  // An entry already stored under this name is left as it is.
  preloaded_.emplace(name, PreloadedClip{clip, 1});
}

void AudioManager::Unload(const std::string& name, bool force) {
  auto it = preloaded_.find(name);
  if (it == preloaded_.end() || (it->second.count > 1 && !force)) return;
  // Takes a reference before the erase, which destroys the entry and would leave the iterator
  // unusable.
  rt::Ref<AudioClip> clip = it->second.clip;
  preloaded_.erase(it);
  // Mirrors Preload: only data that had to be requested explicitly is unloaded.
  if (Live(clip) && !clip->PreloadAudioData()) clip->UnloadAudioData();
}

bool AudioManager::IsFinished(SoundHandle& handle) const {
  if (handle.loading_) return false;
  if (!handle.source_) return true;
  AudioSource& source = *handle.source_;
  if (source.IsPlaying()) return false;
  // A source whose clip data is still loading is silent but has yet to be heard.
  if (Live(source.Clip()) && source.Clip()->LoadState() == engine::AudioDataLoadState::kLoading) {
    return false;
  }
  // A pausable sound that is silent while the listener is paused may only be held, so it counts as
  // finished only once the pause is over. One that ignores the pause is finished as soon as it is
  // silent.
  return source.IgnoreListenerPause() || !engine::AudioListener::Pause();
}

void AudioManager::Update() {
  if (!config_) return;  // a refused duplicate, waiting for its destroy
  for (auto it = active_.begin(); it != active_.end(); ++it) {
    if (!IsFinished(**it)) continue;
    // Keeps the handle alive past the erase. The break below is needed because the erase
    // invalidates the iterator, so at most one finished sound is removed per frame.
    rt::Ref<SoundHandle> done = *it;
    active_.erase(it);
    done->valid_ = false;
    if (done->source_) Destroy(done->source_->GetGameObject());
    break;
  }

  if (config_->pause_with_time_scale) {
    // A scale of 0.05 pauses the listener, while exactly 0.1 does not.
    bool paused = engine::Time::TimeScale() < 0.1f;
    if (engine::AudioListener::Pause() != paused) engine::AudioListener::SetPause(paused);
  }

  // Real time, so music fades go on while the game's time scale is 0.
  float dt = engine::Time::UnscaledDeltaTime();
  // The index advances only when an entry stays; after an erase the next entry has moved into the
  // same place.
  for (size_t i = 0; i < fade_outs_.size();) {
    MusicFadeOut& f = fade_outs_[i];
    if (!f.source) {
      fade_outs_.erase(fade_outs_.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    f.elapsed += dt;
    // A duration of 0 never enters this branch, which keeps the division valid. With a start
    // volume of 0.8 and 0.5 of 2 seconds elapsed, t is 0.25 and the volume 0.6.
    if (f.elapsed < f.duration) {
      float t = std::clamp(f.elapsed / f.duration, 0.0f, 1.0f);
      f.source->SetVolume(f.start_volume * (1 - t));
      ++i;
    } else {
      Destroy(f.source->GetGameObject());
      fade_outs_.erase(fade_outs_.begin() + static_cast<ptrdiff_t>(i));
    }
  }

  if (music_ && music_->fading_in) {
    music_->elapsed += dt;
    if (!music_->source) return;
    // A fade time of 0 reaches the target in the first Update. Otherwise the rise is linear: 0.5
    // of 2 seconds towards 0.8 gives 0.2.
    if (music_->elapsed >= music_->duration) {
      music_->source->SetVolume(music_->target_volume);
      music_->fading_in = false;
    } else {
      float t = music_->duration > 0 ? music_->elapsed / music_->duration : 1.0f;
      music_->source->SetVolume(music_->target_volume * std::clamp(t, 0.0f, 1.0f));
    }
  }
}

// Runs after the frame's Update calls, so a sound is placed where its target has moved in them.
void AudioManager::LateUpdate() {
  for (const auto& handle : active_) {
    if (handle->follow_ && handle->follow_target_ && handle->source_) {
      handle->source_->GetTransform()->SetPosition(handle->follow_target_->Position());
    }
  }
}

void AudioManager::ApplySoundVolume() {
  float effective = config_->EffectiveSoundVolume();
  for (const auto& handle : active_) {
    if (handle->source_) handle->source_->SetVolume(handle->own_volume_ * effective);
  }
}

void AudioManager::ApplyMusicVolume() {
  if (!music_) return;
  // Ends a running fade-in, so the new level applies at once; otherwise the next Update would set
  // a partial volume again. Tracks already fading out are not touched.
  music_->fading_in = false;
  music_->target_volume = config_->EffectiveMusicVolume();
  if (music_->source) music_->source->SetVolume(music_->target_volume);
}

// Muting leaves the volumes alone, so unmuting brings each sound back at its former level.
void AudioManager::ApplySoundMute() {
  for (const auto& handle : active_) {
    if (handle->source_) handle->source_->SetMute(config_->SoundMuted());
  }
}

void AudioManager::ApplyMusicMute() {
  if (music_ && music_->source) music_->source->SetMute(config_->MusicMuted());
}

// Plays the pausable kind and drops the handle.
void AudioShortcuts::PlaySound(const std::string& name) { AudioManager::PlayPausableSound(name); }

void AudioShortcuts::PlayUnpausableSound(const std::string& name) {
  AudioManager::PlayUnpausableSound(name);
}

void AudioShortcuts::SetSoundVolume(float volume) { AudioManager::SetSoundVolume(volume); }

void AudioShortcuts::SetMusicVolume(float volume) { AudioManager::SetMusicVolume(volume); }

// Reads the current state and sets its opposite through the manager, so the change is saved and
// reaches the playing music.
void AudioShortcuts::ToggleMusicMute() { AudioManager::SetMusicMuted(!AudioManager::MusicMuted()); }

void AudioShortcuts::ToggleSoundMute() { AudioManager::SetSoundMuted(!AudioManager::SoundMuted()); }

}  // namespace fw
