// The media panels: MediaEventHooks copies the frames of a media-player component into a texture
// that a raw image shows; MediaEventLog writes a log line for every event of a media-player
// component.
//
//   hooks->display = raw_image;  hooks->media_component = player;   // attached at start
//   player->Play();   // video texture -> a texture of the video's size; each frame -> its pixels
//
// A clip that fails leaves the display blank: the hooks drop their texture on the player's error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/component.h"
#include "engine/media_player.h"
#include "engine/texture.h"
#include "engine/ui_widgets.h"

namespace ui {

class MediaEventHooks : public engine::MonoBehaviour {
 public:
  engine::Handle<engine::RawImage> display;
  engine::Handle<engine::MediaPlayerComponent> media_component;

  // Set-up: listens to the player's video texture, frames and errors.
  void Attach();
  // Removes every handler Attach added.
  void Detach();
  void Start() override { Attach(); }
  void OnDestroy() override;

  // A new texture of the video's size (the previous one released); the display shows it.
  void OnVideoTexture(rt::Ref<engine::Texture2D> video_texture);
  // The player's current frame into the texture's pixels; a frame whose byte count does not fit
  // the texture is refused with a warning.
  void OnFrame();
  void OnError();
  void ReleaseTexture();
  const rt::Ref<engine::Texture2D>& Texture() const { return texture_; }

  // One colour per 4 bytes (trailing bytes ignored): BGRA on the Windows platforms, RGBA on
  // every other (iOS included).
  static std::vector<engine::Color32> FrameToColors(std::span<const uint8_t> bytes,
                                                    engine::RuntimePlatform platform);
  static std::vector<engine::Color32> FrameToColors(std::span<const uint8_t> bytes);

 private:
  rt::Ref<engine::Texture2D> texture_;
  bool attached_ = false;
};

class MediaEventLog : public engine::MonoBehaviour {
 public:
  static constexpr const char* kOpening = "Media: opening";
  static constexpr const char* kReady = "Media: ready";
  static constexpr const char* kPlaying = "Media: playing";
  static constexpr const char* kPaused = "Media: paused";
  static constexpr const char* kStopped = "Media: stopped";
  static constexpr const char* kEndReached = "Media: end reached";
  static constexpr const char* kError = "Media: error";
  static constexpr const char* kTimeFormat = "Media: time {0} ms";
  static constexpr const char* kPositionFormat = "Media: position {0}";
  static constexpr const char* kTexturePrefix = "Media: video texture ";

  engine::Handle<engine::MediaPlayerComponent> media_component;

  // Set-up: the playing, time, position and video-texture events; the other handlers are
  // attached to the player's remaining events by the screen that builds it (AttachAll does all).
  void Attach();
  void AttachAll();
  void Detach();
  void Start() override { Attach(); }
  void OnDestroy() override { Detach(); }
  // Has the player apply its settings and start.
  void Play();

  void OnOpening();
  void OnReady();
  void OnPlaying();
  void OnPaused();
  void OnStopped();
  void OnEndReached();
  void OnError();
  void OnTime(int64_t ms);
  void OnPosition(float position);
  void OnTexture(rt::Ref<engine::Texture2D> texture);

 private:
  void OnStoppedWith(std::string reason);
  bool attached_ = false, attached_all_ = false;
};

}  // namespace ui
