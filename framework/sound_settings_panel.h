// The pause panel's sound settings: fills its music and sound sliders from the audio manager's
// stored volumes, starts the menu music, keeps one sound preloaded while enabled, plays a click,
// and toggles the game between paused and running. The scene wires the sliders and mute toggles
// to AudioShortcuts, so that their changes reach the stored preferences.
#pragma once

#include "engine/component.h"
#include "engine/game_object.h"

namespace fw {

class SoundSettingsPanel : public engine::MonoBehaviour {
 public:
  static constexpr const char* kMusicSliderPath = "Music/Slider";
  static constexpr const char* kSoundSliderPath = "Sound/Slider";
  static constexpr const char* kMusicName = "menu";
  static constexpr const char* kPreloadedSound = "tick";
  static constexpr const char* kClickSound = "click";

  // Shown while the game runs.
  engine::Handle<engine::GameObject> playing_view;
  // The pause panel; holds the two sliders at the paths above.
  engine::Handle<engine::GameObject> panel_root;

  // A missing slider child, or a child without a slider, is the managed null-reference fault.
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnClick();
  void OnPauseToggle();
};

}  // namespace fw
