// The media player's playback over the decoder, and its reported state changes.
#include "engine/media_player.h"

#include <algorithm>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/time.h"

namespace engine {

namespace {

std::string LocalPath(const std::string& source) {
  const std::string scheme = MediaPlayerComponent::kFileScheme;
  if (source.rfind(scheme, 0) == 0) return source.substr(scheme.size());
  if (source.find("://") != std::string::npos) {
    throw MediaError("only local clips can be played: " + source);
  }
  return source;
}

VideoDecoder::ByteOrder PlatformOrder() {
  RuntimePlatform platform = Application::Platform();
  return platform == RuntimePlatform::kWindowsPlayer || platform == RuntimePlatform::kWindowsEditor
             ? VideoDecoder::ByteOrder::kBGRA
             : VideoDecoder::ByteOrder::kRGBA;
}

}  // namespace

int64_t MediaPlayerComponent::DurationMs() const {
  // The fraction of a millisecond is cut off: 1.2345 seconds gives 1234.
  return decoder_ ? static_cast<int64_t>(decoder_->Duration() * 1000) : 0;
}

// With a clip open this only resumes. Otherwise the clip is opened and its first frame decoded
// before the texture and ready events, so a fault surfaces as an error first.
bool MediaPlayerComponent::Play() {
  if (decoder_) {
    if (!playing_) {
      playing_ = true;
      on_playing_.Invoke();
    }
    return true;
  }
  on_opening_.Invoke();
  try {
    if (source.empty()) throw MediaError("no clip to play");
    decoder_ = VideoDecoder::OpenFile(LocalPath(source), PlatformOrder());
    clock_ = 0;
    has_pending_ = false;
    // Decoded straight into frame_, so the first frame shows at once whatever its time stamp.
    if (!decoder_->Next(&frame_)) throw MediaError("the clip holds no video frame");
  } catch (const MediaError& fault) {
    Fail(fault.what());
    return false;
  }
  video_texture_ =
      rt::MakeRef<Texture2D>(decoder_->Width(), decoder_->Height(), TextureFormat::kRGBA32, false);
  on_texture_.Invoke(video_texture_);
  ReportReady(static_cast<float>(decoder_->Width()), static_cast<float>(decoder_->Height()));
  on_playing_.Invoke();
  Publish();
  return true;
}

void MediaPlayerComponent::Pause() {
  if (!playing_ || !decoder_) return;
  playing_ = false;
  on_paused_.Invoke();
}

void MediaPlayerComponent::Stop() {
  if (!decoder_) return;
  // Closed before the event, so stop handlers find no clip or frame.
  Close();
  ReportStopped();
}

void MediaPlayerComponent::Seek(float share) {
  // Written as a negated comparison so that NaN is refused along with negative shares.
  if (!decoder_ || !(share >= 0)) return;
  double target = std::min(1.0f, share) * decoder_->Duration();
  // The decoder only runs forwards, so going back means starting over and dropping the frame held
  // for later.
  if (target < clock_) {
    try {
      decoder_->Rewind();
    } catch (const MediaError& fault) {
      Fail(fault.what());
      return;
    }
    has_pending_ = false;
  }
  // The frames up to the target are decoded (and passed over) by the next update.
  clock_ = target - static_cast<double>(Time::DeltaTime()) * std::max(0.0f, playback_rate);
}

void MediaPlayerComponent::Close() {
  decoder_.reset();
  frame_ = {};
  pending_ = {};
  has_pending_ = false;
  clock_ = 0;
}

void MediaPlayerComponent::Fail(const std::string& error) {
  Close();
  // Set before the error event, so its handlers can read the text.
  last_error_ = error;
  Debug::LogWarning("MediaPlayer: " + error);
  on_error_.Invoke();
  ReportStopped(error);
}

void MediaPlayerComponent::Publish() {
  on_frame_.Invoke();
  on_time_.Invoke(TimeMs());
  double duration = decoder_ ? decoder_->Duration() : 0;
  // An unknown duration is 0 and must not be divided by; the position then stays at 0.
  on_position_.Invoke(duration > 0 ? static_cast<float>(std::min(1.0, clock_ / duration)) : 0.0f);
}

// Takes in each frame that has come due and keeps the newest. With the clock at 0.10 and frames at
// 0.03, 0.07, 0.10 and 0.13, three are swapped in, 0.10 is published once, and 0.13 stays pending.
void MediaPlayerComponent::Update() {
  if (!playing_ || !decoder_) return;
  clock_ += static_cast<double>(Time::DeltaTime()) * std::max(0.0f, playback_rate);
  bool advanced = false;
  try {
    for (;;) {
      if (!has_pending_) {
        // Leaves has_pending_ false at the end of the clip, which is what the code after the loop
        // goes by.
        if (!decoder_->Next(&pending_)) break;
        has_pending_ = true;
      }
      if (pending_.time > clock_) break;
      // Swapping avoids copying pixels and gives the old buffer to the next decode.
      std::swap(frame_, pending_);
      has_pending_ = false;
      advanced = true;
    }
  } catch (const MediaError& fault) {
    Fail(fault.what());
    return;
  }
  if (advanced) Publish();
  if (has_pending_) return;
  // The last frame has been shown: the end of the clip.
  if (loop_) {
    try {
      decoder_->Rewind();
    } catch (const MediaError& fault) {
      Fail(fault.what());
      return;
    }
    clock_ = 0;
    ReportEnd();
    return;
  }
  Close();
  ReportEnd();
}

// Playback ends here without a stop event.
void MediaPlayerComponent::OnDestroy() {
  Close();
  playing_ = false;
}

void MediaPlayerComponent::ReportReady(float width, float height) {
  size_ = {width, height};
  playing_ = true;
  on_ready_.Invoke();
}

void MediaPlayerComponent::ReportEnd() {
  on_end_.Invoke();
  if (!loop_) {
    ReportStopped();
    return;
  }
  // A looping player stops and starts over at once: the stop is reported, the video stays.
  on_stopped_.Invoke(std::string());
}

void MediaPlayerComponent::ReportStopped(std::string reason) {
  playing_ = false;
  size_ = {};
  on_stopped_.Invoke(reason);
}

}  // namespace engine
