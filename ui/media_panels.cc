// The media panels' handlers.
#include "ui/media_panels.h"

#include "engine/log.h"
#include "runtime/number_format.h"
#include "runtime/string.h"

namespace ui {

using engine::Color32;
using engine::Texture2D;

// Connects the two media components to a player's events and handles what arrives. In the hooks, a
// video-texture event creates a texture of matching size, and each later frame event converts the
// player's bytes and writes them into it; an error or the component's destruction releases it. The
// log component turns each event into one line of text. Both keep flags for what they have
// attached, so attaching twice adds no second listener, and attaching without a player leaves the
// flag clear for a later try.
void MediaEventHooks::Attach() {
  if (attached_ || !media_component) return;
  attached_ = true;
  media_component->OnVideoTexture().AddListener(this, &MediaEventHooks::OnVideoTexture);
  media_component->OnFrame().AddListener(this, &MediaEventHooks::OnFrame);
  media_component->OnError().AddListener(this, &MediaEventHooks::OnError);
}

void MediaEventHooks::Detach() {
  if (!attached_) return;
  attached_ = false;
  // With the player gone there is nothing to remove listeners from, and the flag is already clear,
  // so Attach can run again with another player.
  if (!media_component) return;
  media_component->OnVideoTexture().RemoveListener(this, &MediaEventHooks::OnVideoTexture);
  media_component->OnFrame().RemoveListener(this, &MediaEventHooks::OnFrame);
  media_component->OnError().RemoveListener(this, &MediaEventHooks::OnError);
}

void MediaEventHooks::OnDestroy() {
  // Listeners go first, so no later event can create or fill a texture after the release.
  Detach();
  ReleaseTexture();
}

void MediaEventHooks::OnVideoTexture(rt::Ref<Texture2D> video_texture) {
  if (!video_texture) return;
  // This must come before texture_ is overwritten, since the old texture would otherwise lose its
  // last reference here without being destroyed.
  ReleaseTexture();
  // Only the size is taken from the video's texture; the pixels arrive with OnFrame.
  texture_ = rt::MakeRef<Texture2D>(video_texture->Width(), video_texture->Height());
  if (display) display->SetTexture(engine::Handle<engine::Object>(texture_));
}

void MediaEventHooks::OnFrame() {
  if (!texture_ || !media_component) return;
  const std::vector<uint8_t>& bytes = media_component->CurrentFrame();
  if (bytes.empty()) return;
  // Four bytes per pixel: 640 x 360 expects 921600 bytes. The cast comes first so that the product
  // is computed in size_t and not in int.
  const size_t expected = static_cast<size_t>(texture_->Width()) * texture_->Height() * 4;
  if (bytes.size() != expected) {
    engine::Debug::LogWarning("MediaEventHooks: a frame of " + std::to_string(bytes.size()) +
                              " bytes does not fit a texture of " +
                              std::to_string(texture_->Width()) + " x " +
                              std::to_string(texture_->Height()));
    return;
  }
  texture_->SetPixels32(FrameToColors(bytes));
  // SetPixels32 changes only the pixel copy in main memory; Apply uploads it for drawing.
  texture_->Apply();
}

void MediaEventHooks::OnError() { ReleaseTexture(); }

void MediaEventHooks::ReleaseTexture() {
  if (!texture_) return;
  // The display is cleared only if it still shows this texture, so one that something else has put
  // there stays.
  if (display && display->Texture().get() == texture_.get()) display->SetTexture(nullptr);
  engine::Object::Destroy(engine::Handle<engine::Object>(texture_));
  texture_ = nullptr;
}

std::vector<Color32> MediaEventHooks::FrameToColors(std::span<const uint8_t> bytes,
                                                    engine::RuntimePlatform platform) {
  const bool bgra = platform == engine::RuntimePlatform::kWindowsPlayer ||
                    platform == engine::RuntimePlatform::kWindowsEditor;
  // Integer division drops an incomplete last pixel: 10 bytes give 2 colours.
  std::vector<Color32> colors(bytes.size() / 4);
  for (size_t p = 0; p < colors.size(); ++p) {
    const uint8_t* b = bytes.data() + 4 * p;
    // The bytes 10, 20, 30, 255 become red 30, green 20, blue 10 on Windows, and red 10, green 20,
    // blue 30 elsewhere; alpha is 255 in both.
    colors[p] = bgra ? Color32{b[2], b[1], b[0], b[3]} : Color32{b[0], b[1], b[2], b[3]};
  }
  return colors;
}

std::vector<Color32> MediaEventHooks::FrameToColors(std::span<const uint8_t> bytes) {
  return FrameToColors(bytes, engine::Application::Platform());
}

void MediaEventLog::Attach() {
  if (attached_ || !media_component) return;
  attached_ = true;
  media_component->OnPlaying().AddListener(this, &MediaEventLog::OnPlaying);
  media_component->OnTimeChanged().AddListener(this, &MediaEventLog::OnTime);
  media_component->OnPositionChanged().AddListener(this, &MediaEventLog::OnPosition);
  media_component->OnVideoTexture().AddListener(this, &MediaEventLog::OnTexture);
}

void MediaEventLog::AttachAll() {
  // The basic four events come through Attach, and a separate flag guards the other six, so this
  // works both before and after Start has attached the basic set.
  Attach();
  if (attached_all_ || !media_component) return;
  attached_all_ = true;
  media_component->OnOpening().AddListener(this, &MediaEventLog::OnOpening);
  media_component->OnVideoReady().AddListener(this, &MediaEventLog::OnReady);
  media_component->OnPaused().AddListener(this, &MediaEventLog::OnPaused);
  // The stop event passes a string, so an adapter that drops it is registered in place of
  // OnStopped; Detach must name the same adapter.
  media_component->OnStopped().AddListener(this, &MediaEventLog::OnStoppedWith);
  media_component->OnVideoEnd().AddListener(this, &MediaEventLog::OnEndReached);
  media_component->OnError().AddListener(this, &MediaEventLog::OnError);
}

void MediaEventLog::Detach() {
  if (!media_component) return;
  if (attached_) {
    media_component->OnPlaying().RemoveListener(this, &MediaEventLog::OnPlaying);
    media_component->OnTimeChanged().RemoveListener(this, &MediaEventLog::OnTime);
    media_component->OnPositionChanged().RemoveListener(this, &MediaEventLog::OnPosition);
    media_component->OnVideoTexture().RemoveListener(this, &MediaEventLog::OnTexture);
  }
  if (attached_all_) {
    media_component->OnOpening().RemoveListener(this, &MediaEventLog::OnOpening);
    media_component->OnVideoReady().RemoveListener(this, &MediaEventLog::OnReady);
    media_component->OnPaused().RemoveListener(this, &MediaEventLog::OnPaused);
    media_component->OnStopped().RemoveListener(this, &MediaEventLog::OnStoppedWith);
    media_component->OnVideoEnd().RemoveListener(this, &MediaEventLog::OnEndReached);
    media_component->OnError().RemoveListener(this, &MediaEventLog::OnError);
  }
  attached_ = attached_all_ = false;
}

void MediaEventLog::Play() {
  if (media_component) media_component->Play();
}

void MediaEventLog::OnOpening() { engine::Debug::Log(kOpening); }
void MediaEventLog::OnReady() { engine::Debug::Log(kReady); }
void MediaEventLog::OnPlaying() { engine::Debug::Log(kPlaying); }
void MediaEventLog::OnPaused() { engine::Debug::Log(kPaused); }
void MediaEventLog::OnStopped() { engine::Debug::Log(kStopped); }
void MediaEventLog::OnEndReached() { engine::Debug::Log(kEndReached); }
void MediaEventLog::OnError() {
  std::string error = media_component ? media_component->LastError() : std::string();
  // The player's own error text follows the fixed message when there is one.
  engine::Debug::Log(error.empty() ? std::string(kError) : std::string(kError) + " " + error);
}
void MediaEventLog::OnStoppedWith(std::string) { OnStopped(); }

namespace {
std::string Fill(const char* format, const std::string& value) {
  std::string text = format;
  auto at = text.find("{0}");
  // Replaces the first placeholder only, 3 being the length of "{0}": the time format with 1500
  // gives "Media: time 1500 ms". A format without a placeholder comes back unchanged.
  if (at != std::string::npos) text.replace(at, 3, value);
  return text;
}
}  // namespace

void MediaEventLog::OnTime(int64_t ms) {
  engine::Debug::Log(Fill(kTimeFormat, std::to_string(ms)));
}

void MediaEventLog::OnPosition(float position) {
  engine::Debug::Log(Fill(kPositionFormat, rt::FormatNumber(position)));
}

void MediaEventLog::OnTexture(rt::Ref<Texture2D> texture) {
  engine::Debug::Log(std::string(kTexturePrefix) +
                     (texture ? texture->ToString()->ToUtf8() : std::string("null")));
}

}  // namespace ui
