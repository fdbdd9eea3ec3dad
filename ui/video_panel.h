// A complete player screen: a URL field, a play/pause button, volume, rate and position sliders,
// a time label (current time, separator, duration), a status line that hides itself 2 s after
// the last one, and a snapshot button. The panel is its player's listener: every notification
// resets or updates the controls and writes a log line.
//
//   panel->display = raw_image;  panel->url_field = field;  ...   // authored, then set up at start
//   panel->TogglePlay();   // play, pause, play ...
#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/ui_widgets.h"
#include "engine/video_player.h"

namespace ui {

class VideoPanel : public engine::MonoBehaviour, public engine::IVideoPlayerListener {
 public:
  static constexpr const char* kPlayText = "Play";
  static constexpr const char* kPauseText = "Pause";
  static constexpr const char* kVolumeFormat = "Volume {0}";
  static constexpr const char* kRateFormat = "Rate {0}";
  static constexpr const char* kBufferingText = "Buffering ";
  static constexpr const char* kBufferingSuffix = "%";
  static constexpr const char* kBufferingMarker = "Buffering";
  static constexpr const char* kSnapshotText = "Snapshot saved to ";
  static constexpr const char* kSeparator = " / ";
  static constexpr float kStatusSeconds = 2;
  // Log lines.
  static constexpr const char* kOpeningLine = "VideoPanel: opening";
  static constexpr const char* kBufferingLine = "VideoPanel: buffering ";
  static constexpr const char* kPreparedLine = "VideoPanel: prepared";
  static constexpr const char* kPlayingLine = "VideoPanel: playing";
  static constexpr const char* kPausedLine = "VideoPanel: paused";
  static constexpr const char* kStoppedLine = "VideoPanel: stopped";
  static constexpr const char* kEndReachedLine = "Media: end reached";
  static constexpr const char* kErrorLine = "VideoPanel: error ";
  static constexpr const char* kPositionLine = "VideoPanel: position changed";

  engine::Handle<engine::Component> display;
  engine::Handle<engine::InputField> url_field;
  engine::Handle<engine::Text> play_label;
  engine::Handle<engine::Slider> volume_slider;
  engine::Handle<engine::Slider> rate_slider;
  engine::Handle<engine::Text> time_label;
  engine::Handle<engine::Slider> position_slider;
  engine::Handle<engine::Text> status_text;

  void Start() override { CreatePlayer(); }
  void OnDestroy() override { ReleasePlayer(); }

  // No display: only the controls hide, and every control then does nothing.
  void CreatePlayer();
  void ReleasePlayer();
  void AttachPlayerEvents();
  void DetachPlayerEvents();

  void TogglePlay();
  void StopPlayback();
  void TakeSnapshot();
  void OnVolumeSlider();
  void OnRateSlider();
  void OnPositionSlider();
  void ShowStatus(const std::string& text);
  void ShowControls(bool show);
  void ShowCurrentTime(int64_t ms);
  void ShowDuration(int64_t ms);

  void OnPlayerOpening() override;
  void OnPlayerBuffering(float percent) override;
  void OnPlayerPrepared() override;
  void OnPlayerPlaying() override;
  void OnPlayerPaused() override;
  void OnPlayerStopped() override;
  void OnPlayerEndReached() override;
  void OnPlayerEncounteredError() override;
  void OnPlayerTimeChanged(int64_t ms) override;
  void OnPlayerPositionChanged(float position) override;
  // Not supported: throws std::logic_error.
  void OnPlayerSnapshotTaken(const std::string& path) override;

  const rt::Ref<engine::VideoPlayer>& Player() const { return player_; }
  int64_t KnownDuration() const { return known_duration_; }
  // "hh:mm:ss".
  static std::string FormatTime(int64_t ms);

 private:
  engine::Routine AutoHide();
  void OnPlayingChanged() {}
  void OnTimeEvent(int64_t) {}

  rt::Ref<engine::VideoPlayer> player_;
  int64_t known_duration_ = -1;
  rt::Ref<engine::Coroutine> auto_hide_;
};

}  // namespace ui
