// The media kit's player object, for screens that drive playback themselves: made for an owner
// component with a list of render targets (the first one carries the media-player component that
// decodes) and options copied from the kit's global settings. It reports to listeners (one
// operation per notification) and through its event set, all on the main thread from the
// engine's frames.
//
//   auto player = rt::MakeRef<VideoPlayer>(panel, {display_object},
//   VideoPlayerOptions::FromGlobal()); player->AddMediaListener(panel);
//   player->SetDataSource("file:///clips/intro.mp4"); player->Play();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/media_player.h"

namespace engine {

class IVideoPlayerListener {
 public:
  virtual ~IVideoPlayerListener() = default;
  virtual void OnPlayerOpening() = 0;
  virtual void OnPlayerBuffering(float percent) = 0;
  virtual void OnPlayerPrepared() = 0;
  virtual void OnPlayerPlaying() = 0;
  virtual void OnPlayerPaused() = 0;
  virtual void OnPlayerStopped() = 0;
  virtual void OnPlayerEndReached() = 0;
  virtual void OnPlayerEncounteredError() = 0;
  virtual void OnPlayerTimeChanged(int64_t ms) = 0;
  virtual void OnPlayerPositionChanged(float position) = 0;
  virtual void OnPlayerSnapshotTaken(const std::string& path) = 0;
};

struct VideoPlayerOptions {
  bool hardware_decoding = false;
  // The kit's global settings asset; FromGlobal copies its one setting.
  static VideoPlayerOptions& Global();
  static VideoPlayerOptions FromGlobal() {
    return {.hardware_decoding = Global().hardware_decoding};
  }
};

// The desktop implementation's extras: snapshots and the last error text.
class VideoPlayerDesktop : public rt::Object {
 public:
  explicit VideoPlayerDesktop(Handle<MediaPlayerComponent> component)
      : component_(std::move(component)) {}
  // The current frame as a PNG file in folder; its path, or empty when there is no frame.
  std::string TakeSnapshot(const std::string& folder);
  std::string LastError() const;

 private:
  Handle<MediaPlayerComponent> component_;
  int32_t taken_ = 0;
};

class VideoPlayer : public rt::Object {
 public:
  struct EventSet {
    BasicUnityEvent<> playing_changed;      // started, paused or stopped
    BasicUnityEvent<int64_t> time_changed;  // ms
  };

  // The owner is not held: it holds the player, and releases it when it goes.
  VideoPlayer(const Handle<MonoBehaviour>& owner, const std::vector<Handle<GameObject>>& targets,
              VideoPlayerOptions options);
  ~VideoPlayer() override;

  void AddMediaListener(IVideoPlayerListener* listener);
  void RemoveMediaListener(IVideoPlayerListener* listener);
  EventSet& Events() { return events_; }

  // Starts or resumes; false when it did not start (no source, or the clip failed).
  bool Play();
  void Pause();
  void Stop();
  // Lets go of the clip and the listeners for good (the kit's release; Release is the
  // reference count's).
  void Dispose();
  bool IsReady() const;
  bool IsPlaying() const;
  void SetDataSource(const std::string& url);
  const std::string& DataSource() const { return url_; }
  int64_t Duration() const;
  int32_t Volume() const { return volume_; }
  void SetVolume(int32_t volume);
  float Rate() const;
  void SetRate(float rate);
  // 0-1 of the clip.
  void SetPosition(float position);
  int32_t VideoOutputMode() const { return output_mode_; }
  void SetVideoOutputMode(int32_t mode) { output_mode_ = mode; }
  const VideoPlayerOptions& Options() const { return options_; }
  // The desktop implementation (Linux and Windows players); none on the mobile platforms.
  rt::Ref<VideoPlayerDesktop> PlatformImpl() const { return desktop_; }
  const Handle<MediaPlayerComponent>& Component() const { return component_; }

 private:
  template <typename F>
  void Tell(F&& f);
  void Subscribe();
  void Unsubscribe();

  Handle<MediaPlayerComponent> component_;
  rt::Ref<VideoPlayerDesktop> desktop_;
  VideoPlayerOptions options_;
  std::vector<IVideoPlayerListener*> listeners_;
  EventSet events_;
  std::string url_;
  int32_t volume_ = 100;
  int32_t output_mode_ = 0;
  bool released_ = false;
};

}  // namespace engine
