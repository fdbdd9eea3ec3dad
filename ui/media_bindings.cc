// Registration of the media panels under their managed names.
#include <string>
#include <vector>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "runtime/binding.h"
#include "ui/bindings.h"
#include "ui/media_panels.h"
#include "ui/video_panel.h"

namespace ui {
namespace {

using rt::ClassBinder;
using rt::Ref;

// Declares the three media components to the type registry, so that managed code can create them,
// set their fields and call their methods. Class builds the declaration each binder starts from,
// with the assembly fixed to GameUI and the base type passed by name. The chained calls then tie
// each managed name to a C++ member. The strings form the managed interface: a member can be
// renamed in C++ as long as its string stays, while changing a string breaks the managed code that
// uses it.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = "GameUI", .base = std::move(base)};
}

}  // namespace

void RegisterMediaBindings(rt::TypeRegistry& r) {
  // The texture goes through a lambda with a getter alone, so managed code can read it but not
  // replace the one the hooks own and destroy.
  ClassBinder<MediaEventHooks>(r, Class("MediaEventHooks", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("display", &MediaEventHooks::display)
      .Field("mediaComponent", &MediaEventHooks::media_component)
      .Property("texture", [](MediaEventHooks& h) { return h.Texture(); })
      .Method("Attach", &MediaEventHooks::Attach)
      .Method("Detach", &MediaEventHooks::Detach)
      .Method("OnVideoTexture", &MediaEventHooks::OnVideoTexture)
      .Method("OnFrame", &MediaEventHooks::OnFrame)
      .Method("ReleaseTexture", &MediaEventHooks::ReleaseTexture)
      .StaticMethod("FrameToColors", [](std::vector<uint8_t> bytes) {
        // FrameToColors is overloaded, so a lambda picks the one-argument form, which uses the
        // running platform's byte order. The vector owns the bytes while the span made from it is
        // in use.
        return MediaEventHooks::FrameToColors(bytes);
      });
  // OnStopped is bound in its form without arguments; the handler that takes the player's stop
  // reason is private and stays out of the managed interface.
  ClassBinder<MediaEventLog>(r, Class("MediaEventLog", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("mediaComponent", &MediaEventLog::media_component)
      .Method("Attach", &MediaEventLog::Attach)
      .Method("AttachAll", &MediaEventLog::AttachAll)
      .Method("Play", &MediaEventLog::Play)
      .Method("OnOpening", &MediaEventLog::OnOpening)
      .Method("OnReady", &MediaEventLog::OnReady)
      .Method("OnPlaying", &MediaEventLog::OnPlaying)
      .Method("OnPaused", &MediaEventLog::OnPaused)
      .Method("OnStopped", &MediaEventLog::OnStopped)
      .Method("OnEndReached", &MediaEventLog::OnEndReached)
      .Method("OnError", &MediaEventLog::OnError)
      .Method("OnTime", &MediaEventLog::OnTime)
      .Method("OnPosition", &MediaEventLog::OnPosition)
      .Method("OnTexture", &MediaEventLog::OnTexture);
  // KnownDuration is a method in C++ but appears as a property to managed code.
  ClassBinder<VideoPanel>(r, Class("VideoPanel", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("display", &VideoPanel::display)
      .Field("urlField", &VideoPanel::url_field)
      .Field("playLabel", &VideoPanel::play_label)
      .Field("volumeSlider", &VideoPanel::volume_slider)
      .Field("rateSlider", &VideoPanel::rate_slider)
      .Field("timeLabel", &VideoPanel::time_label)
      .Field("positionSlider", &VideoPanel::position_slider)
      .Field("statusText", &VideoPanel::status_text)
      .Property("KnownDuration", &VideoPanel::KnownDuration)
      .Method("CreatePlayer", &VideoPanel::CreatePlayer)
      .Method("ReleasePlayer", &VideoPanel::ReleasePlayer)
      .Method("TogglePlay", &VideoPanel::TogglePlay)
      .Method("StopPlayback", &VideoPanel::StopPlayback)
      .Method("TakeSnapshot", &VideoPanel::TakeSnapshot)
      .Method("OnVolumeSlider", &VideoPanel::OnVolumeSlider)
      .Method("OnRateSlider", &VideoPanel::OnRateSlider)
      .Method("OnPositionSlider", &VideoPanel::OnPositionSlider)
      .Method("ShowStatus", &VideoPanel::ShowStatus)
      .Method("ShowControls", &VideoPanel::ShowControls)
      .Method("ShowCurrentTime", &VideoPanel::ShowCurrentTime)
      .Method("ShowDuration", &VideoPanel::ShowDuration);
}

}  // namespace ui
