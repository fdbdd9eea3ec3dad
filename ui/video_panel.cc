// The player screen's controls and its handling of the player's notifications.
#include "ui/video_panel.h"

#include <cmath>
#include <stdexcept>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player.h"
#include "engine/transform.h"
#include "runtime/number_format.h"

namespace ui {

namespace {

// Drives one video player from UI controls and writes the player's notifications back to them.
// CreatePlayer makes the player and registers the panel as its listener; without a player the
// control handlers return early. Status messages go through ShowStatus, which shows the line and
// restarts the hide timer. The time label is shared: ShowCurrentTime rewrites the part before the
// separator and ShowDuration the part after it.
std::string Fill(const char* format, const std::string& value) {
  std::string text = format;
  auto at = text.find("{0}");
  if (at != std::string::npos) text.replace(at, 3, value);
  return text;
}

int32_t Truncated(float value) {
  if (!(value > -2147483648.0f)) return std::isnan(value) ? 0 : -2147483647 - 1;
  if (value >= 2147483647.0f) return 2147483647;
  return static_cast<int32_t>(value);
}

}  // namespace

// Fractions of a second are dropped and hours do not wrap. 3725999 ms is 3725 s: 3725 / 3600 = 1,
// 62 % 60 = 2 and 3725 % 60 = 5, giving "01:02:05". A hundred hours give "100:00:00".
std::string VideoPanel::FormatTime(int64_t ms) {
  if (ms < 0) ms = 0;
  int64_t seconds = ms / 1000;
  auto two = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

void VideoPanel::CreatePlayer() {
  if (player_) return;
  if (!display) {
    ShowControls(false);
    return;
  }
  player_ = rt::MakeRef<engine::VideoPlayer>(
      engine::Handle<engine::MonoBehaviour>(this),
      std::vector<engine::Handle<engine::GameObject>>{display->GetGameObject()},
      engine::VideoPlayerOptions::FromGlobal());
  player_->SetVideoOutputMode(0);
  if (volume_slider) player_->SetVolume(Truncated(volume_slider->Value()));
  AttachPlayerEvents();
  ShowControls(false);
}

void VideoPanel::AttachPlayerEvents() {
  if (!player_) return;
  player_->AddMediaListener(this);
  player_->Events().playing_changed.AddListener(this, &VideoPanel::OnPlayingChanged);
  player_->Events().time_changed.AddListener(this, &VideoPanel::OnTimeEvent);
}

void VideoPanel::DetachPlayerEvents() {
  if (!player_) return;
  player_->RemoveMediaListener(this);
  player_->Events().playing_changed.RemoveListener(this, &VideoPanel::OnPlayingChanged);
  player_->Events().time_changed.RemoveListener(this, &VideoPanel::OnTimeEvent);
}

void VideoPanel::ReleasePlayer() {
  if (!player_) return;
  // The listeners come off while the player still exists; DetachPlayerEvents does nothing once
  // player_ is null.
  DetachPlayerEvents();
  player_->Dispose();
  player_ = nullptr;
}

void VideoPanel::ShowControls(bool show) {
  if (status_text) {
    if (auto parent = status_text->GetTransform()->Parent()) {
      parent->GetGameObject()->SetActive(show);
    }
    status_text->GetGameObject()->SetActive(show);
  }
  if (auto_hide_) StopCoroutine(auto_hide_);
  auto_hide_ = nullptr;
  // Each call replaces the timer, so a new status line gets its full time. On an inactive or
  // disabled panel no timer starts, and a shown line stays until a later call hides it.
  if (IsActiveAndEnabled()) auto_hide_ = StartCoroutine(AutoHide());
}

engine::Routine VideoPanel::AutoHide() {
  co_yield rt::MakeRef<engine::WaitForSeconds>(kStatusSeconds);
  if (status_text && status_text->GetGameObject()->ActiveSelf()) {
    // Cleared first because ShowControls stops the coroutine in auto_hide_, which here is the one
    // running. ShowControls then starts one more timer, which finds the text inactive and ends.
    auto_hide_ = nullptr;
    ShowControls(false);
  }
}

void VideoPanel::ShowStatus(const std::string& text) {
  ShowControls(true);
  if (status_text) status_text->SetText(text);
}

// The URL is read just while the player is not ready, so resuming after a pause keeps the current
// source. With an empty field Play is still tried, and the label changes only if it returns true.
void VideoPanel::TogglePlay() {
  if (!player_) return;
  if (player_->IsReady()) {
    if (player_->IsPlaying()) {
      player_->Pause();
      if (play_label) play_label->SetText(kPlayText);
      return;
    }
  } else if (url_field && !url_field->GetText().empty()) {
    player_->SetDataSource(url_field->GetText());
  }
  if (player_->Play() && play_label) play_label->SetText(kPauseText);
}

void VideoPanel::OnVolumeSlider() {
  if (!player_ || !volume_slider) return;
  player_->SetVolume(Truncated(volume_slider->Value()));
  ShowStatus(Fill(kVolumeFormat, rt::FormatNumber(volume_slider->Value())));
}

void VideoPanel::OnRateSlider() {
  if (!player_ || !rate_slider) return;
  player_->SetRate(rate_slider->Value());
  ShowStatus(Fill(kRateFormat, rt::FormatNumber(rate_slider->Value())));
}

void VideoPanel::OnPositionSlider() {
  if (!player_ || !position_slider) return;
  player_->SetPosition(position_slider->Value());
}

void VideoPanel::StopPlayback() {
  if (!player_) return;
  player_->Stop();
  // Makes the next OnPlayerPlaying ask for the duration again, as the next medium may have another
  // length.
  known_duration_ = -1;
  if (url_field) url_field->GetGameObject()->SetActive(true);
  if (play_label) play_label->SetText(kPlayText);
  ShowCurrentTime(0);
  ShowDuration(0);
  if (position_slider) {
    position_slider->SetValue(0);
    position_slider->SetEnabled(false);
  }
}

void VideoPanel::TakeSnapshot() {
  if (!player_ || !player_->IsReady()) return;
  auto desktop = player_->PlatformImpl();
  if (!desktop) return;
  const std::string folder = engine::Player::Require().PersistentDataPath();
  // An empty result is treated as no snapshot, so no message is shown.
  if (desktop->TakeSnapshot(folder).empty()) return;
  ShowStatus(kSnapshotText + folder);
}

void VideoPanel::ShowCurrentTime(int64_t ms) {
  if (!time_label) return;
  const std::string& label = time_label->GetText();
  auto at = label.find(kSeparator);
  // Without the separator the label becomes the current time alone.
  time_label->SetText(FormatTime(ms) + (at == std::string::npos ? "" : label.substr(at)));
}

void VideoPanel::ShowDuration(int64_t ms) {
  if (!time_label) return;
  const std::string& label = time_label->GetText();
  auto at = label.find(kSeparator);
  if (at == std::string::npos) {
    time_label->SetText(FormatTime(ms));
    return;
  }
  // Keeps everything up to and including the separator: "00:00:05 / 00:00:00" with 60000 ms
  // becomes "00:00:05 / 00:01:00". Without a separator the duration replaces the whole label.
  time_label->SetText(label.substr(0, at + std::string(kSeparator).size()) + FormatTime(ms));
}

void VideoPanel::OnPlayerOpening() {
  // The field stays hidden until StopPlayback shows it again.
  if (url_field) url_field->GetGameObject()->SetActive(false);
  engine::Debug::Log(kOpeningLine);
}

void VideoPanel::OnPlayerBuffering(float percent) {
  std::string line = kBufferingText + rt::FormatNumber(percent) + kBufferingSuffix;
  if (status_text && status_text->GetText().find(kBufferingMarker) == std::string::npos) {
    status_text->SetText(line);
  }
  ShowStatus(line);
  engine::Debug::Log(kBufferingLine + rt::FormatNumber(percent));
}

void VideoPanel::OnPlayerPrepared() { engine::Debug::Log(kPreparedLine); }

void VideoPanel::OnPlayerPlaying() {
  // Resuming after a pause finds the duration already known and leaves the label alone.
  if (known_duration_ < 0 && player_) {
    known_duration_ = player_->Duration();
    ShowDuration(known_duration_);
  }
  if (position_slider) position_slider->SetEnabled(true);
  engine::Debug::Log(kPlayingLine);
}

void VideoPanel::OnPlayerPaused() { engine::Debug::Log(kPausedLine); }
void VideoPanel::OnPlayerStopped() { engine::Debug::Log(kStoppedLine); }

void VideoPanel::OnPlayerEndReached() {
  StopPlayback();
  engine::Debug::Log(kEndReachedLine);
}

void VideoPanel::OnPlayerEncounteredError() {
  // Resets the controls but keeps player_, so the error text can still be asked for below.
  StopPlayback();
  if (player_) {
    if (auto desktop = player_->PlatformImpl())
      engine::Debug::Log(kErrorLine + desktop->LastError());
  }
}

void VideoPanel::OnPlayerTimeChanged(int64_t ms) { ShowCurrentTime(ms); }

void VideoPanel::OnPlayerPositionChanged(float position) {
  engine::Debug::Log(kPositionLine);
  if (position_slider) position_slider->SetValue(position);
}

void VideoPanel::OnPlayerSnapshotTaken(const std::string&) {
  throw std::logic_error("VideoPanel: snapshot notifications are not supported");
}

}  // namespace ui
