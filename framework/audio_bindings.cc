// Registration of the audio manager, its configuration, sound handles and UI shortcuts.
#include <string>
#include <vector>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "framework/audio_manager.h"
#include "framework/bindings.h"
#include "framework/sound_settings_panel.h"
#include "framework/transform_snapshot.h"
#include "runtime/binding.h"
#include "runtime/exception.h"

namespace fw {
namespace {

using engine::AudioClip;
using rt::ClassBinder;
using rt::Ref;

// Describes native audio and transform-snapshot classes to a type registry, so that they can be
// found and used by name. Class builds the declaration that a ClassBinder starts from, with the
// assembly fixed to "Framework" and an empty base unless one is given; the chained calls then
// attach constructors, fields, properties and methods. Members whose C++ form fits are bound by
// pointer, while small lambdas adapt the rest: they pick an overload, supply a default argument,
// convert between Ref and Handle, or check objects before they are dereferenced.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = "Framework", .base = std::move(base)};
}

}  // namespace

void RegisterAudioBindings(rt::TypeRegistry& r) {
  // The fields are bound straight to data members, so writing one stores the value and does
  // nothing else. The volume and mute properties go through setters that also write the
  // preferences. Reading preloadClips returns a copy, so a changed list has to be assigned back to
  // take effect.
  ClassBinder<AudioConfig>(r, Class("AudioConfig", "UnityEngine.Object"))
      .Constructor<>()
      .Field("pauseWithTimeScale", &AudioConfig::pause_with_time_scale)
      .Field("musicBaseVolume", &AudioConfig::music_base_volume)
      .Field("soundBaseVolume", &AudioConfig::sound_base_volume)
      .Field("musicFadeTime", &AudioConfig::music_fade_time)
      .Field("musicMixerGroup", &AudioConfig::music_mixer_group)
      .Field("soundMixerGroup", &AudioConfig::sound_mixer_group)
      .Property(
          "preloadClips", [](AudioConfig& c) { return c.preload_clips; },
          [](AudioConfig& c, std::vector<Ref<AudioClip>> clips) {
            c.preload_clips = std::move(clips);
          })
      .Property("MusicVolume", &AudioConfig::MusicVolume, &AudioConfig::SetMusicVolume)
      .Property("SoundVolume", &AudioConfig::SoundVolume, &AudioConfig::SetSoundVolume)
      .Property("MusicMuted", &AudioConfig::MusicMuted, &AudioConfig::SetMusicMuted)
      .Property("SoundMuted", &AudioConfig::SoundMuted, &AudioConfig::SetSoundMuted)
      .Method("LoadPreferences", &AudioConfig::LoadPreferences)
      .Method("SavePreferences", &AudioConfig::SavePreferences)
      .Method("EffectiveMusicVolume", &AudioConfig::EffectiveMusicVolume)
      .Method("EffectiveSoundVolume", &AudioConfig::EffectiveSoundVolume);

  // No constructor is bound here; handles come from the manager's play methods. "Volume" is
  // registered twice and told apart by its parameters: without one it reads, with a float it sets
  // and returns the handle for chaining.
  ClassBinder<SoundHandle>(r, Class("SoundHandle"))
      .Property("Name", [](SoundHandle& h) { return h.Name(); })
      .Property("IsValid", &SoundHandle::IsValid)
      .Property("IsLoading", &SoundHandle::IsLoading)
      .Property("Source", [](SoundHandle& h) { return h.Source().Ref(); })
      .Method("Volume", &SoundHandle::Volume)
      .Method("Volume", &SoundHandle::SetVolume)
      .Method("SetLoop", &SoundHandle::SetLoop)
      .Method("SetPausable", &SoundHandle::SetPausable)
      .Method("Set3D", &SoundHandle::Set3D)
      .Method("Follow",
              [](SoundHandle& h, Ref<engine::Transform> target) {
                // Follow takes a Handle, so the incoming reference is wrapped first.
                return h.Follow(engine::Handle<engine::Transform>(target));
              })
      .Method("SetPosition", &SoundHandle::SetPosition)
      .Method("Stop", &SoundHandle::Stop);

  using M = AudioManager;
  // Several bound names differ from the C++ ones, such as StopMusic for StopMusicNow and Preload
  // for PreloadSound. The static play, volume and mute members act on the single manager, making
  // it on first use, and raise a null reference when there is none to be had. The play overloads
  // need lambdas because the address of an overloaded function is ambiguous and a function pointer
  // loses default arguments. ActiveSoundCount includes sounds whose clips are still loading.
  ClassBinder<AudioManager>(r, Class("AudioManager", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .StaticProperty("Instance", [] { return M::Instance().Ref(); })
      .StaticProperty("IsAvailable", &M::IsAvailable)
      .StaticMethod("PlayMusic", [](std::string name) { M::PlayMusicNamed(name); })
      .StaticMethod("PlayMusic", [](Ref<AudioClip> clip) { M::PlayMusicClip(clip); })
      .StaticMethod("StopMusic", &M::StopMusicNow)
      .StaticMethod("PlayPausableSound",
                    [](Ref<AudioClip> clip) { return M::PlayPausableSound(clip); })
      .StaticMethod("PlayPausableSound",
                    [](std::string name) { return M::PlayPausableSound(name); })
      .StaticMethod("PlayPausableSound",
                    [](std::string name, Ref<engine::AssetBundle> bundle) {
                      // The bundle matters only for a clip that is not preloaded; with no live
                      // bundle the clip is loaded from the resources instead.
                      return M::PlayPausableSound(name, bundle);
                    })
      .StaticMethod("PlayUnpausableSound",
                    [](Ref<AudioClip> clip) { return M::PlayUnpausableSound(clip); })
      .StaticMethod("PlayUnpausableSound",
                    [](std::string name) { return M::PlayUnpausableSound(name); })
      .StaticMethod("PlayUnpausableSound",
                    [](std::string name, Ref<engine::AssetBundle> bundle) {
                      // Differs from the pausable form only in that the source ignores the
                      // listener's pause.
                      return M::PlayUnpausableSound(name, bundle);
                    })
      .StaticMethod("PlaySoundDelayed", &M::PlaySoundDelayed)
      .StaticMethod("Preload", &M::PreloadSound)
      .StaticMethod("Unload", &M::UnloadSound)
      .StaticMethod("PauseAll", &M::PauseAll)
      .StaticMethod("ResumeAll", &M::ResumeAll)
      .StaticMethod("StopPausableSounds", &M::StopAllPausableSounds)
      .StaticProperty("MusicVolume", &M::MusicVolume, &M::SetMusicVolume)
      .StaticProperty("SoundVolume", &M::SoundVolume, &M::SetSoundVolume)
      .StaticProperty("MusicMuted", &M::MusicMuted, &M::SetMusicMuted)
      .StaticProperty("SoundMuted", &M::SoundMuted, &M::SetSoundMuted)
      .StaticMethod("LoadClip", &M::LoadClip)
      .StaticMethod("LoadClipAsync", &M::LoadClipAsync)
      .StaticMethod("LoadClipFromBundleAsync", &M::LoadClipFromBundleAsync)
      .Method("PlaySound",
              [](M& m, Ref<AudioClip> clip, bool pausable) { return m.PlaySound(clip, pausable); })
      .Method("PlaySound",
              [](M& m, std::string name, bool pausable, Ref<engine::AssetBundle> bundle) {
                // No default is supplied for the bundle here, so this instance form is registered
                // with three parameters, unlike the static ones.
                return m.PlaySound(name, pausable, bundle);
              })
      .Method("StopSound", &M::StopSound)
      .Property("Config", [](M& m) { return m.Config(); })
      .Property("MusicName", [](M& m) { return m.MusicName(); })
      .Property("ActiveSoundCount",
                [](M& m) { return static_cast<int32_t>(m.ActiveSounds().size()); });

  // These instance methods forward to AudioManager's statics. PlaySound here means the pausable
  // kind, and the sound handle is dropped, so a caller cannot stop or adjust that one sound.
  ClassBinder<AudioShortcuts>(r, Class("AudioShortcuts", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Method("PlaySound", &AudioShortcuts::PlaySound)
      .Method("PlayUnpausableSound", &AudioShortcuts::PlayUnpausableSound)
      .Method("SetSoundVolume", &AudioShortcuts::SetSoundVolume)
      .Method("SetMusicVolume", &AudioShortcuts::SetMusicVolume)
      .Method("ToggleMusicMute", &AudioShortcuts::ToggleMusicMute)
      .Method("ToggleSoundMute", &AudioShortcuts::ToggleSoundMute);

  ClassBinder<SoundSettingsPanel>(r, Class("SoundSettingsPanel", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("playingView", &SoundSettingsPanel::playing_view)
      .Field("panelRoot", &SoundSettingsPanel::panel_root)
      .Method("OnClick", &SoundSettingsPanel::OnClick)
      .Method("OnPauseToggle", &SoundSettingsPanel::OnPauseToggle);

  using engine::Handle;
  using engine::Transform;
  // Name and Values are plain members exposed as properties. Reading Values gives a copy of the
  // list, so adding to it leaves the state unchanged until the list is assigned back.
  ClassBinder<TransformSnapshotState>(r, Class("TransformSnapshotState"))
      .Constructor<>()
      .Property(
          "Name", [](TransformSnapshotState& s) { return s.name; },
          [](TransformSnapshotState& s, std::string name) { s.name = std::move(name); })
      .Property(
          "Values", [](TransformSnapshotState& s) { return s.values; },
          [](TransformSnapshotState& s, std::vector<Handle<Transform>> values) {
            // The list arrives by value and is moved in, replacing the former one as a whole.
            s.values = std::move(values);
          })
      .Property("Count", &TransformSnapshotState::Count)
      .Method("GetValue", &TransformSnapshotState::GetValue)
      .Method("GetRect", &TransformSnapshotState::GetRect);
  // CurrentState has a getter only, so it cannot be assigned through the binding, while States and
  // Targets can be replaced.
  ClassBinder<TransformSnapshot>(r, Class("TransformSnapshot", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Method("ApplyState", &TransformSnapshot::ApplyState)
      .Method("FindState", &TransformSnapshot::FindState)
      .Property("CurrentState", [](TransformSnapshot& t) { return t.current_state; })
      .Property(
          "States", [](TransformSnapshot& t) { return t.states; },
          [](TransformSnapshot& t, std::vector<Ref<TransformSnapshotState>> states) {
            // The list is replaced, but its elements are references: a state object is shared with
            // whoever else holds it, so later edits to it show here too.
            t.states = std::move(states);
          })
      .Property(
          "Targets", [](TransformSnapshot& t) { return t.targets; },
          [](TransformSnapshot& t, std::vector<Handle<Transform>> targets) {
            t.targets = std::move(targets);
          })
      .StaticMethod("CopyRectTransform",
                    [](Ref<engine::RectTransform> source, Ref<engine::RectTransform> destination) {
                      // Both ends are tested before the dereference below, because
                      // CopyRectTransform takes C++ references and cannot be handed a missing
                      // object.
                      if (!engine::IsAlive(source.get()) || !engine::IsAlive(destination.get())) {
                        rt::ThrowNullReference();
                      }
                      // The source comes first. Both arguments have the same type, so swapping
                      // them would still compile and overwrite the wrong transform.
                      TransformSnapshot::CopyRectTransform(*source, *destination);
                    })
      .StaticMethod("CopyTransform", [](Ref<Transform> source, Ref<Transform> destination) {
        // The same test as for the rectangle form: one missing end is enough to raise, and nothing
        // has been copied by then.
        if (!engine::IsAlive(source.get()) || !engine::IsAlive(destination.get())) {
          rt::ThrowNullReference();
        }
        TransformSnapshot::CopyTransform(*source, *destination);
      });
}

}  // namespace fw
