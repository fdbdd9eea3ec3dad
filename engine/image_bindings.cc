// Registration of textures, sprites, the raw image, the screen, materials on renderers, cameras,
// the media player and the web view under their managed names.
#include <string>
#include <vector>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "engine/media_player.h"
#include "engine/rendering.h"
#include "engine/texture.h"
#include "engine/ui_extensions.h"
#include "engine/ui_widgets.h"
#include "engine/web_view.h"
#include "runtime/exception.h"

namespace engine {
namespace {

using rt::ClassBinder;
using rt::Ref;

// Fills the type registry with the managed face of the image, camera, media and web classes.
// RegisterImageBindings takes each type in turn, declares it through Class with its full name and
// an optional base name, and chains its constructors, properties and methods onto the binder.
// Member pointers are bound directly where they fit; lambdas choose an overload, unwrap a handle
// or adapt a parameter. Calls wrapped in Checked turn C++ argument faults into managed exceptions.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = "UnityEngine", .base = std::move(base)};
}

// Argument faults reach the module as ArgumentException.
template <typename F>
auto Checked(F&& f) {
  // The return type comes from f alone, as the handlers return nothing. Other exception types pass
  // through untranslated.
  try {
    return f();
  } catch (const std::invalid_argument& fault) {
    rt::Throw(rt::ExceptionKind::kArgument, fault.what());
  } catch (const std::out_of_range& fault) {
    // std::out_of_range is not derived from std::invalid_argument, so it needs a handler of its
    // own to reach managed code as the same kind.
    rt::Throw(rt::ExceptionKind::kArgument, fault.what());
  }
}

}  // namespace

void RegisterImageBindings(rt::TypeRegistry& r) {
  // No base is given, so Class leaves the base reference empty. The four fields are bound as data
  // members, readable and writable without accessor functions.
  ClassBinder<Rect>(r, Class("UnityEngine.Rect"))
      .Constructor<float, float, float, float>()
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height);
  rt::BindEnum<TextureFormat>(r, Class("UnityEngine.TextureFormat"),
                              {{"Alpha8", TextureFormat::kAlpha8},
                               {"RGB24", TextureFormat::kRGB24},
                               {"RGBA32", TextureFormat::kRGBA32}});
  ClassBinder<Texture2D>(r, Class("UnityEngine.Texture2D", "UnityEngine.Object"))
      .Constructor([](int32_t w, int32_t h) {
        // Passes only the size, leaving format and mip chain to what the C++ constructor chooses.
        // Sizes it refuses with one of the two translated exceptions surface as ArgumentException.
        return Checked([&] { return rt::MakeRef<Texture2D>(w, h); });
      })
      .Constructor([](int32_t w, int32_t h, TextureFormat format, bool mip_chain) {
        return Checked([&] { return rt::MakeRef<Texture2D>(w, h, format, mip_chain); });
      })
      .Property("width", &Texture2D::Width)
      .Property("height", &Texture2D::Height)
      .Property("format", &Texture2D::Format)
      .Method("GetPixel", &Texture2D::GetPixel)
      .Method("SetPixel", &Texture2D::SetPixel)
      .Method("LoadImage",
              [](Texture2D& t, std::vector<uint8_t> bytes) { return t.LoadImage(bytes); })
      .Method("EncodeToPNG", &Texture2D::EncodeToPNG)
      .Method("ReadPixels",
              [](Texture2D& t, Rect source, int32_t x, int32_t y) {
                // The 0 only gives Checked a value to return; the outer lambda drops it, so the
                // managed method returns nothing.
                Checked([&] {
                  t.ReadPixels(source, x, y);
                  return 0;
                });
              })
      .Method("Apply", &Texture2D::Apply);
  // No constructor is bound, so managed code makes a new sprite through the static Create, whose
  // two overloads differ in the pixels-per-unit argument. The sprite's properties have getters
  // only.
  ClassBinder<Sprite>(r, Class("UnityEngine.Sprite", "UnityEngine.Object"))
      .StaticMethod("Create",
                    [](Ref<Texture2D> texture, Rect rect, Vector2 pivot) {
                      // The three-argument form leaves pixels per unit to the default on the C++
                      // side.
                      return Checked([&] { return Sprite::Create(texture, rect, pivot); });
                    })
      .StaticMethod(
          "Create",
          [](Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixels_per_unit) {
            return Checked([&] { return Sprite::Create(texture, rect, pivot, pixels_per_unit); });
          })
      .Property("texture", &Sprite::Texture)
      .Property("rect", &Sprite::GetRect)
      .Property("pivot", &Sprite::Pivot)
      .Property("pixelsPerUnit", &Sprite::PixelsPerUnit);
  // The getter unwraps the handle to the plain reference that bindings pass around. The setter
  // accepts any engine Object, not just a Texture2D, and leaves the choice of what to do with it
  // to SetTexture.
  ClassBinder<RawImage>(r, Class("UnityEngine.UI.RawImage", "UnityEngine.UI.Graphic"))
      .Constructor<>()
      .Property(
          "texture", [](RawImage& i) { return i.Texture().Ref(); },
          [](RawImage& i, Ref<Object> texture) { i.SetTexture(std::move(texture)); });
  // The managed name has no namespace, yet Class still places the type in the UnityEngine
  // assembly, as it does for MediaPlayerComponent and WebView below.
  ClassBinder<GradientGraphic>(r, Class("GradientGraphic", "UnityEngine.UI.Graphic"))
      .Constructor<>()
      .Property("secondColor", &GradientGraphic::SecondColor, &GradientGraphic::SetSecondColor)
      .Property("setting", &GradientGraphic::Setting, &GradientGraphic::SetSetting);
  // Static properties without setters: managed code can read the screen size here but not change
  // it.
  ClassBinder<Screen>(r, Class("UnityEngine.Screen"))
      .StaticProperty("width", &Screen::Width)
      .StaticProperty("height", &Screen::Height);
  // Only sharedMaterial has a setter; material can be read but not assigned.
  ClassBinder<MeshRenderer>(r, Class("UnityEngine.MeshRenderer", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("material", &MeshRenderer::GetMaterial)
      .Property("sharedMaterial", &MeshRenderer::SharedMaterial, &MeshRenderer::SetSharedMaterial);
  // The lambda asks for the main camera on each read, so the property follows a change of camera
  // instead of keeping the one present at registration.
  ClassBinder<Camera>(r, Class("UnityEngine.Camera", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .StaticProperty("main", [] { return Camera::Main().Ref(); })
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint);
  // source is a public data member, so a pair of lambdas stands in for accessors; assigning it
  // stores the string and calls no playback method. Source and Loop are the writable properties,
  // the rest report state. The lambdas for CurrentFrame and LastError return by value, so a caller
  // gets no reference into the component.
  ClassBinder<MediaPlayerComponent>(r, Class("MediaPlayerComponent", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("VideoSize", &MediaPlayerComponent::VideoSize)
      .Property("Loop", &MediaPlayerComponent::Loop, &MediaPlayerComponent::SetLoop)
      .Property("IsPlaying", &MediaPlayerComponent::IsPlaying)
      .Property(
          "source", [](MediaPlayerComponent& m) { return m.source; },
          [](MediaPlayerComponent& m, std::string source) { m.source = std::move(source); })
      .Method("Play", &MediaPlayerComponent::Play)
      .Method("Pause", &MediaPlayerComponent::Pause)
      .Method("Stop", &MediaPlayerComponent::Stop)
      .Method("Seek", &MediaPlayerComponent::Seek)
      .Property("IsOpen", &MediaPlayerComponent::IsOpen)
      .Property("CurrentFrame", [](MediaPlayerComponent& m) { return m.CurrentFrame(); })
      .Property("TimeMs", &MediaPlayerComponent::TimeMs)
      .Property("DurationMs", &MediaPlayerComponent::DurationMs)
      .Property("LastError", [](MediaPlayerComponent& m) { return m.LastError(); });
  ClassBinder<Color32>(r, Class("UnityEngine.Color32"))
      .Constructor([](uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
        // The byte parameters bound each channel to 0 through 255, and the braces fill the members
        // in declaration order.
        return Color32{red, green, blue, alpha};
      })
      .Field("r", &Color32::r)
      .Field("g", &Color32::g)
      .Field("b", &Color32::b)
      .Field("a", &Color32::a);
  // Load is bound twice, and the lambdas pick the C++ overload by argument count. Show and Hide
  // take all three arguments from managed callers and discard any result. Setting url goes through
  // SetUrl, while currentUrl can only be read.
  ClassBinder<WebView>(r, Class("WebView", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "url", [](WebView& v) { return v.Url(); },
          [](WebView& v, std::string url) { v.SetUrl(std::move(url)); })
      .Property("currentUrl", [](WebView& v) { return v.CurrentUrl(); })
      .Method("Load", [](WebView& v) { v.Load(); })
      .Method("Load", [](WebView& v, std::string url) { v.Load(std::move(url)); })
      .Method("Reload", &WebView::Reload)
      .Method("Stop", &WebView::Stop)
      .Method("Show", [](WebView& v, bool fade, int32_t edge,
                         float duration) { v.Show(fade, edge, duration); })
      .Method("Hide", [](WebView& v, bool fade, int32_t edge,
                         float duration) { v.Hide(fade, edge, duration); })
      .Method("CanGoBack", &WebView::CanGoBack)
      .Method("CanGoForward", &WebView::CanGoForward)
      .Method("GoBack", &WebView::GoBack)
      .Method("GoForward", &WebView::GoForward)
      .Method("AddAllowedOrigin", &WebView::AddAllowedOrigin);
}

}  // namespace engine
