// The player object over a media-player component.
#include "engine/video_player.h"

#include <algorithm>
#include <fstream>

#include "engine/application.h"
#include "engine/texture.h"

namespace engine {

// The reference is writable, but players hold their own copy of the options, so a change here does
// not reach a player already made.
VideoPlayerOptions& VideoPlayerOptions::Global() {
  static VideoPlayerOptions global;
  return global;
}

// Copies the component's frame pixel by pixel into a texture and encodes that. A failed write also
// gives an empty path.
std::string VideoPlayerDesktop::TakeSnapshot(const std::string& folder) {
  if (!component_) return "";
  const std::vector<uint8_t>& bytes = component_->CurrentFrame();
  Vector2 size = component_->VideoSize();
  auto width = static_cast<int32_t>(size.x), height = static_cast<int32_t>(size.y);
  // The exact size match keeps the indexing below in bounds: a 640 by 360 picture needs 640 * 360
  // * 4 = 921600 bytes. A frame that does not fit the reported size is refused.
  if (bytes.empty() || width < 1 || height < 1 ||
      bytes.size() != static_cast<size_t>(width) * height * 4) {
    return "";
  }
  Texture2D picture(width, height, TextureFormat::kRGBA32, false);
  // On Windows the frame is read as blue, green, red, alpha, so bytes 10, 20, 30, 255 become the
  // colour 30, 20, 10, 255. Elsewhere the order is kept.
  const bool bgra = Application::Platform() == RuntimePlatform::kWindowsPlayer ||
                    Application::Platform() == RuntimePlatform::kWindowsEditor;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
      picture.SetPixel32(x, y,
                         bgra ? Color32{p[2], p[1], p[0], p[3]} : Color32{p[0], p[1], p[2], p[3]});
    }
  }
  std::vector<uint8_t> png = picture.EncodeToPNG();
  // The count advances before the write, so a failed snapshot uses up its number. The first is
  // snapshot-1.png.
  std::string path = folder + "/snapshot-" + std::to_string(++taken_) + ".png";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out ? path : "";
}

std::string VideoPlayerDesktop::LastError() const {
  return component_ ? component_->LastError() : "";
}

// Only the first target is used. If the list is empty or that handle is null, the player creates
// an object of its own; a media component already on the target is reused.
VideoPlayer::VideoPlayer(const Handle<MonoBehaviour>&,
                         const std::vector<Handle<GameObject>>& targets, VideoPlayerOptions options)
    : options_(options) {
  Handle<GameObject> target = targets.empty() ? nullptr : targets.front();
  if (!target) target = GameObject::Create("VideoPlayer");
  component_ = target->GetComponent<MediaPlayerComponent>();
  if (!component_) component_ = target->AddComponent<MediaPlayerComponent>();
  RuntimePlatform platform = Application::Platform();
  if (platform == RuntimePlatform::kLinuxPlayer || platform == RuntimePlatform::kWindowsPlayer ||
      platform == RuntimePlatform::kWindowsEditor) {
    desktop_ = rt::MakeRef<VideoPlayerDesktop>(component_);
  }
  // Must come after component_ is set, because Subscribe dereferences it unchecked.
  Subscribe();
}

// The handlers capture a raw this, so they must be gone before the player is freed. Playback is
// not stopped here; Dispose does that.
VideoPlayer::~VideoPlayer() { Unsubscribe(); }

// Walks a copy so that a listener may add or remove listeners from inside its call. The lookup in
// the live list skips one removed meanwhile: if A removes B, B is not told. One added meanwhile
// waits for the next notification.
template <typename F>
void VideoPlayer::Tell(F&& f) {
  auto listeners = listeners_;
  for (IVideoPlayerListener* l : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) f(*l);
  }
}

// Each handler is registered under this player and a name, which lets several players listen to
// one component and remove only their own. Unsubscribe must use the same names.
void VideoPlayer::Subscribe() {
  MediaPlayerComponent& c = *component_;
  c.OnOpening().AddListener({this, "opening"},
                            [this] { Tell([](IVideoPlayerListener& l) { l.OnPlayerOpening(); }); });
  c.OnVideoReady().AddListener(
      {this, "ready"}, [this] { Tell([](IVideoPlayerListener& l) { l.OnPlayerPrepared(); }); });
  c.OnPlaying().AddListener({this, "playing"}, [this] {
    Tell([](IVideoPlayerListener& l) { l.OnPlayerPlaying(); });
    events_.playing_changed.Invoke();
  });
  c.OnPaused().AddListener({this, "paused"}, [this] {
    Tell([](IVideoPlayerListener& l) { l.OnPlayerPaused(); });
    events_.playing_changed.Invoke();
  });
  c.OnStopped().AddListener({this, "stopped"}, [this](const std::string& reason) {
    // A stop that carries a reason is not passed to listeners as a stop; only playing_changed
    // fires for it.
    if (reason.empty()) Tell([](IVideoPlayerListener& l) { l.OnPlayerStopped(); });
    events_.playing_changed.Invoke();
  });
  c.OnVideoEnd().AddListener(
      {this, "end"}, [this] { Tell([](IVideoPlayerListener& l) { l.OnPlayerEndReached(); }); });
  c.OnError().AddListener({this, "error"}, [this] {
    Tell([](IVideoPlayerListener& l) { l.OnPlayerEncounteredError(); });
  });
  c.OnTimeChanged().AddListener({this, "time"}, [this](int64_t ms) {
    Tell([ms](IVideoPlayerListener& l) { l.OnPlayerTimeChanged(ms); });
    events_.time_changed.Invoke(ms);
  });
  c.OnPositionChanged().AddListener({this, "position"}, [this](float p) {
    Tell([p](IVideoPlayerListener& l) { l.OnPlayerPositionChanged(p); });
  });
}

// The component may have been destroyed with its object before the player goes, in which case
// there is nothing to detach from.
void VideoPlayer::Unsubscribe() {
  if (!component_) return;
  MediaPlayerComponent& c = *component_;
  c.OnOpening().RemoveListener({this, "opening"});
  c.OnVideoReady().RemoveListener({this, "ready"});
  c.OnPlaying().RemoveListener({this, "playing"});
  c.OnPaused().RemoveListener({this, "paused"});
  c.OnStopped().RemoveListener({this, "stopped"});
  c.OnVideoEnd().RemoveListener({this, "end"});
  c.OnError().RemoveListener({this, "error"});
  c.OnTimeChanged().RemoveListener({this, "time"});
  c.OnPositionChanged().RemoveListener({this, "position"});
}

// Null, duplicate and late additions after Dispose are ignored. The pointer is not owned, so a
// listener must be removed before it is destroyed.
void VideoPlayer::AddMediaListener(IVideoPlayerListener* listener) {
  if (!released_ && listener &&
      std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void VideoPlayer::RemoveMediaListener(IVideoPlayerListener* listener) {
  std::erase(listeners_, listener);
}

bool VideoPlayer::Play() {
  if (released_ || !component_) return false;
  // The address is handed over only while no clip is open, so one set during playback waits for a
  // Play that finds the component closed.
  if (!component_->IsOpen()) component_->source = url_;
  return component_->Play();
}

void VideoPlayer::Pause() {
  if (component_) component_->Pause();
}

void VideoPlayer::Stop() {
  if (component_) component_->Stop();
}

// The order matters: released_ blocks re-entry and new listeners, and the handlers are detached
// before Stop so that this final stop is not reported to anyone. Later calls do nothing.
void VideoPlayer::Dispose() {
  if (released_) return;
  released_ = true;
  listeners_.clear();
  Unsubscribe();
  if (component_ && component_->IsOpen()) component_->Stop();
  events_.playing_changed.RemoveAllListeners();
  events_.time_changed.RemoveAllListeners();
}

bool VideoPlayer::IsReady() const { return component_ && component_->IsOpen(); }
bool VideoPlayer::IsPlaying() const { return component_ && component_->IsPlaying(); }
void VideoPlayer::SetDataSource(const std::string& url) { url_ = url; }
int64_t VideoPlayer::Duration() const { return component_ ? component_->DurationMs() : 0; }
void VideoPlayer::SetVolume(int32_t volume) { volume_ = std::clamp(volume, 0, 200); }
float VideoPlayer::Rate() const { return component_ ? component_->playback_rate : 1; }

void VideoPlayer::SetRate(float rate) {
  // A rate out of range is ignored, not clamped: 0, 20 or NaN leaves the old rate in place, while
  // 16 is accepted.
  if (component_ && rate > 0 && rate <= 16) component_->playback_rate = rate;
}

void VideoPlayer::SetPosition(float position) {
  if (component_) component_->Seek(position);
}

}  // namespace engine
