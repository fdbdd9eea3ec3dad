// The sound settings panel's start, preload and pause toggle.
#include "framework/sound_settings_panel.h"

#include "engine/time.h"
#include "engine/transform.h"
#include "engine/ui_widgets.h"
#include "framework/audio_manager.h"
#include "runtime/exception.h"

namespace fw {
namespace {

// Fills the two sliders from the audio manager's volumes, finding each by its child path and
// turning a missing link anywhere on the way into the managed null-reference fault. Enabling and
// disabling the panel preload and unload the same sound name, so the two calls must stay paired.
engine::Slider& SliderAt(const engine::Handle<engine::GameObject>& root, const char* path) {
  if (!root) rt::ThrowNullReference();
  auto child = root->GetTransform()->Find(path);
  if (!child) rt::ThrowNullReference();
  auto slider = child->GetGameObject()->GetComponent<engine::Slider>();
  if (!slider) rt::ThrowNullReference();
  return *slider;
}

}  // namespace

void SoundSettingsPanel::Start() {
  SliderAt(panel_root, kMusicSliderPath).SetValue(AudioManager::MusicVolume());
  SliderAt(panel_root, kSoundSliderPath).SetValue(AudioManager::SoundVolume());
  AudioManager::PlayMusicNamed(kMusicName);
}

void SoundSettingsPanel::OnEnable() { AudioManager::PreloadSound(kPreloadedSound); }

void SoundSettingsPanel::OnDisable() { AudioManager::UnloadSound(kPreloadedSound, false); }

void SoundSettingsPanel::OnClick() {
  AudioManager::PlayUnpausableSound(kClickSound)->SetVolume(0.8f);
}

void SoundSettingsPanel::OnPauseToggle() {
  // The state is read from the time scale, not from a field: 1 becomes 0, while 0.5 or less counts
  // as paused and goes back to 1.
  bool pause = engine::Time::TimeScale() > 0.5f;
  engine::Time::SetTimeScale(pause ? 0.0f : 1.0f);
  if (playing_view) playing_view->SetActive(!pause);
  if (panel_root) panel_root->SetActive(pause);
}

}  // namespace fw
