// The media-player kit's scene component: it plays a clip from a local file (its source, a path
// or a file:// address), decoded through the media decoder (engine/media_decoder.h) as the engine
// clock runs, one step per frame in its update. It keeps the current frame as bytes (4 a pixel,
// in the platform player's order: BGRA on the Windows platforms, RGBA elsewhere; rows bottom-up)
// and reports through its events:
//
//   opening -> video texture (a texture of the video's size) -> ready -> playing -> frame ...
//   time changed (ms) and position changed (0-1) with every new frame
//   end of the video -> stopped (or, looping, the video starts over)
//   a clip that cannot be opened or decoded: error (the text in LastError), then stopped with
//   that text; the size goes back to zero and no frame is kept
//
// The Report* calls are what a platform player reports; players drive them, and tests that stand
// in for one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/media_decoder.h"
#include "engine/texture.h"
#include "engine/ui_widgets.h"

namespace engine {

class MediaPlayerComponent : public MonoBehaviour {
 public:
  static constexpr const char* kFileScheme = "file://";

  // The clip to play: a local path or a file:// address.
  std::string source;
  // Clip seconds per engine second.
  float playback_rate = 1;

  BasicUnityEvent<>& OnOpening() { return on_opening_; }
  BasicUnityEvent<>& OnVideoReady() { return on_ready_; }
  BasicUnityEvent<>& OnPlaying() { return on_playing_; }
  BasicUnityEvent<>& OnPaused() { return on_paused_; }
  BasicUnityEvent<>& OnVideoEnd() { return on_end_; }
  BasicUnityEvent<>& OnError() { return on_error_; }
  BasicUnityEvent<std::string>& OnStopped() { return on_stopped_; }
  BasicUnityEvent<>& OnFrame() { return on_frame_; }
  BasicUnityEvent<int64_t>& OnTimeChanged() { return on_time_; }
  BasicUnityEvent<float>& OnPositionChanged() { return on_position_; }
  BasicUnityEvent<rt::Ref<Texture2D>>& OnVideoTexture() { return on_texture_; }

  Vector2 VideoSize() const { return size_; }
  bool Loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  bool IsPlaying() const { return playing_; }
  // The current frame's bytes; empty while no frame is shown.
  const std::vector<uint8_t>& CurrentFrame() const { return frame_.pixels; }
  int64_t TimeMs() const { return static_cast<int64_t>(clock_ * 1000); }
  int64_t DurationMs() const;
  const std::string& LastError() const { return last_error_; }

  // Applies the settings and starts (or, when paused, resumes) playing the source. False, after
  // the error and stop events, when the clip cannot be opened or its first frame decoded.
  bool Play();
  void Pause();
  // Closes the clip: stopped with an empty text.
  void Stop();
  // To a share (0-1) of the clip; the frame there shows from the next update.
  void Seek(float share);
  bool IsOpen() const { return decoder_ != nullptr; }

  void Update() override;
  void OnDestroy() override;

  // A video of this size is open and shows its first frame.
  void ReportReady(float width, float height);
  // The end of the video: raises the end event, then the stop event; a looping player keeps its
  // video and starts it over, another one closes it.
  void ReportEnd();
  // Playback stopped (empty text) or failed: the size returns to zero.
  void ReportStopped(std::string reason = "");

 private:
  void Fail(const std::string& error);
  void Close();
  void Publish();

  BasicUnityEvent<> on_opening_, on_ready_, on_playing_, on_paused_, on_end_, on_error_, on_frame_;
  BasicUnityEvent<std::string> on_stopped_;
  BasicUnityEvent<int64_t> on_time_;
  BasicUnityEvent<float> on_position_;
  BasicUnityEvent<rt::Ref<Texture2D>> on_texture_;
  Vector2 size_;
  bool loop_ = false;
  bool playing_ = false;

  std::unique_ptr<VideoDecoder> decoder_;
  rt::Ref<Texture2D> video_texture_;
  VideoFrame frame_;    // on show
  VideoFrame pending_;  // decoded, not yet due
  bool has_pending_ = false;
  double clock_ = 0;  // seconds into the clip
  std::string last_error_;
};

}  // namespace engine
