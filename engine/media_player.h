// The media-player kit's scene component, as far as a component watching its video needs it:
// three events (the video is ready to show; a video reached its end; playback stopped or failed,
// with a text that is empty for a stop and the error otherwise), the current video size (zero
// while no video is open) and the loop flag. The Report* calls are what the platform's player
// reports; tests and players drive them.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ui_widgets.h"

namespace engine {

class MediaPlayerComponent : public MonoBehaviour {
 public:
  BasicUnityEvent<>& OnVideoReady() { return on_ready_; }
  BasicUnityEvent<>& OnVideoEnd() { return on_end_; }
  BasicUnityEvent<std::string>& OnStopped() { return on_stopped_; }

  Vector2 VideoSize() const { return size_; }
  bool Loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  bool IsPlaying() const { return playing_; }

  // A video of this size is open and shows its first frame.
  void ReportReady(float width, float height);
  // The end of the video: raises the end event, then the stop event; a looping player keeps its
  // video and starts it over, another one closes it.
  void ReportEnd();
  // Playback stopped (empty text) or failed: the size returns to zero.
  void ReportStopped(std::string reason = "");

 private:
  BasicUnityEvent<> on_ready_, on_end_;
  BasicUnityEvent<std::string> on_stopped_;
  Vector2 size_;
  bool loop_ = false;
  bool playing_ = false;
};

}  // namespace engine
