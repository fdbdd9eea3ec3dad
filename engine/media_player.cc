// The media player's reported state changes and their events.
#include "engine/media_player.h"

namespace engine {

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
