// Registration of the web helpers, the package downloader, the video aspect fitter, the small
// web-view components and the small scene components.
#include <string>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "framework/bindings.h"
#include "framework/package_downloader.h"
#include "framework/scene_helpers.h"
#include "framework/video_aspect_fitter.h"
#include "framework/web_request_util.h"
#include "framework/web_view_panels.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"

namespace fw {
namespace {

using engine::Handle;
using engine::Texture2D;
using rt::Ref;

// Publishes the web helpers and scene components to the managed module under their registered
// names. Static helpers get lambdas that turn managed delegates into C++ callbacks and references
// into engine handles before calling the real function. Component classes are registered with
// their base class, and most also with a constructor. Plain members become fields, while handle
// members become properties that unwrap on reading and rewrap on writing. Besides the conversions,
// the lambdas only check for a null routine and translate one kind of exception.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = "Framework", .base = std::move(base)};
}

// A null delegate gives an empty callback, so the helper can test for "no callback". Otherwise the
// lambda captures the reference by value, which keeps the delegate alive until the callback itself
// is destroyed, even if a request outlasts the call that started it.
WebRequestUtil::TextureCallback TextureCall(const Ref<rt::Delegate>& d) {
  if (!d) return nullptr;
  return [d](const Ref<Texture2D>& texture) { rt::InvokeDelegate<void>(d, texture); };
}

// Works like TextureCall, with a success flag as the argument.
WebRequestUtil::SuccessCallback SuccessCall(const Ref<rt::Delegate>& d) {
  if (!d) return nullptr;
  return [d](bool ok) { rt::InvokeDelegate<void>(d, ok); };
}

// Closed delegate types for the parameter lists below. The lambdas take an untyped rt::Delegate,
// from which the argument type of the action can't be read, so these names must agree with what
// TextureCall and SuccessCall pass on.
constexpr const char* kTextureAction = "System.Action`1[[UnityEngine.Texture2D]]";
constexpr const char* kBoolAction = "System.Action`1[[System.Boolean]]";

}  // namespace

void RegisterWebBindings(rt::TypeRegistry& r) {
  // The parameter lists go by position, one entry for each lambda parameter. When a parameter is
  // added or moved, the delegate type has to move with it.
  rt::ClassBinder<WebRequestUtil>(r, Class("WebRequestUtil"))
      .StaticMethod("DownloadTexture",
                    [](std::string url, Ref<rt::Delegate> callback) {
                      // The helper's result goes back to the module, unlike in LoadRawImage and
                      // LoadImageSprite below, which return nothing.
                      return WebRequestUtil::DownloadTexture(std::move(url), TextureCall(callback));
                    },
                    {.parameters = {"", kTextureAction}, .result = {}})
      .StaticMethod("UploadPng",
                    [](Ref<Texture2D> texture, std::string file_name, std::string url,
                       Ref<rt::Delegate> callback) {
                      // The parameters are the lambda's own copies, so they can be moved on; none
                      // of them is used again after this call.
                      return WebRequestUtil::UploadPng(std::move(texture), std::move(file_name),
                                                       std::move(url), SuccessCall(callback));
                    },
                    {.parameters = {"", "", "", kBoolAction}, .result = {}})
      .StaticMethod(
          "CaptureScreenshot",
          [](float x, float y, float width, float height, Ref<rt::Delegate> callback) {
            // The module passes four separate floats, which are packed here in the order x, y,
            // width, height. CaptureAndUpload takes a finished rectangle instead.
            return WebRequestUtil::CaptureScreenshot({x, y, width, height}, TextureCall(callback));
          },
          {.parameters = {"", "", "", "", kTextureAction}, .result = {}})
      .StaticMethod("CaptureAndUpload",
                    [](Ref<engine::MonoBehaviour> host, std::string file_name, std::string url,
                       Ref<rt::Delegate> callback, engine::Rect rect) {
                      // The rectangle comes after the callback, so the delegate type is the fourth
                      // of five entries and not the last as in the other methods.
                      return WebRequestUtil::CaptureAndUpload(Handle<engine::MonoBehaviour>(host),
                                                              std::move(file_name), std::move(url),
                                                              SuccessCall(callback), rect);
                    },
                    {.parameters = {"", "", "", kBoolAction, ""}, .result = {}})
      .StaticMethod(
          "LoadTexture",
          [](Ref<engine::MonoBehaviour> host, std::string url, Ref<rt::Delegate> callback) {
            // The host crosses as a plain reference and is wrapped in a handle here, as the helper
            // expects.
            return WebRequestUtil::LoadTexture(Handle<engine::MonoBehaviour>(host), std::move(url),
                                               TextureCall(callback));
          },
          {.parameters = {"", "", kTextureAction}, .result = {}})
      .StaticMethod("LoadRawImage",
                    [](Ref<engine::MonoBehaviour> host, std::string url,
                       Ref<engine::RawImage> image, Ref<Texture2D> placeholder) {
                      // No delegate is involved: the image to fill is passed as a handle, and the
                      // placeholder is moved on as an owning reference. With no return statement,
                      // the method has no result for the module.
                      WebRequestUtil::LoadRawImage(Handle<engine::MonoBehaviour>(host),
                                                   std::move(url), Handle<engine::RawImage>(image),
                                                   std::move(placeholder));
                    })
      .StaticMethod(
          "LoadImageSprite", [](Ref<engine::MonoBehaviour> host, std::string url,
                                Ref<engine::Image> image, Ref<engine::Sprite> placeholder) {
            // The sprite counterpart of LoadRawImage, with an Image as the target and a Sprite as
            // the placeholder.
            WebRequestUtil::LoadImageSprite(Handle<engine::MonoBehaviour>(host), std::move(url),
                                            Handle<engine::Image>(image), std::move(placeholder));
          });

  // The strings are bound as fields and can be set directly, while the slider and the text are
  // handles and need the getter and setter pairs. Busy has a getter only, so the module can poll
  // it but not change it.
  rt::ClassBinder<PackageDownloader>(r, Class("PackageDownloader", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("fileName", &PackageDownloader::file_name)
      .Field("folderName", &PackageDownloader::folder_name)
      .Field("url", &PackageDownloader::url)
      .Field("expectedMd5", &PackageDownloader::expected_md5)
      .Property(
          "progressSlider", [](PackageDownloader& d) { return d.progress_slider.Ref(); },
          [](PackageDownloader& d, Ref<engine::Slider> s) { d.progress_slider = s; })
      .Property(
          "progressText", [](PackageDownloader& d) { return d.progress_text.Ref(); },
          [](PackageDownloader& d, Ref<engine::Text> t) { d.progress_text = t; })
      .Property("Busy", &PackageDownloader::Busy)
      .Method("StartDownload", &PackageDownloader::StartDownload)
      .Method("SetProgress", &PackageDownloader::SetProgress)
      .Method("OpenPackage", &PackageDownloader::OpenPackage)
      .StaticMethod("ConstantFlag", &PackageDownloader::ConstantFlag);

  // The C++ member camera appears as targetCamera, so a rename on either side has to keep this
  // pair together. Margins is read-only and returns a copy; with the area blanked it reads (1, 1).
  // The event handlers and Fit are not registered here, as the component drives them itself.
  rt::ClassBinder<VideoAspectFitter>(r, Class("VideoAspectFitter", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "mediaPlayer", [](VideoAspectFitter& f) { return f.media_player.Ref(); },
          [](VideoAspectFitter& f, Ref<engine::MediaPlayerComponent> p) { f.media_player = p; })
      .Property(
          "targetCamera", [](VideoAspectFitter& f) { return f.camera.Ref(); },
          [](VideoAspectFitter& f, Ref<engine::Camera> c) { f.camera = c; })
      .Field("referenceWidth", &VideoAspectFitter::reference_width)
      .Field("referenceHeight", &VideoAspectFitter::reference_height)
      .Property("Margins", &VideoAspectFitter::Margins);

  // View is given without a setter because the host supplies it; only the status text can be
  // assigned from outside.
  rt::ClassBinder<WebViewHost>(r, Class("WebViewHost", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "status", [](WebViewHost& h) { return h.status.Ref(); },
          [](WebViewHost& h, Ref<engine::Text> t) { h.status = t; })
      .Property("View", [](WebViewHost& h) { return h.View().Ref(); });
  // Both scene references can be assigned by the module, whereas View can only be read. The
  // debugScripts member is a plain field, so writing it runs no code of the panel.
  rt::ClassBinder<WebPagePanel>(r, Class("WebPagePanel", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "status", [](WebPagePanel& p) { return p.status.Ref(); },
          [](WebPagePanel& p, Ref<engine::Text> t) { p.status = t; })
      .Property(
          "scriptInput", [](WebPagePanel& p) { return p.script_input.Ref(); },
          [](WebPagePanel& p, Ref<engine::InputField> f) { p.script_input = f; })
      .Field("debugScripts", &WebPagePanel::debug_scripts)
      .Property("View", [](WebPagePanel& p) { return p.View().Ref(); })
      .Method("AddScript", &WebPagePanel::AddScript)
      .Method("EvaluateScript", &WebPagePanel::EvaluateScript);
  // Open takes no address from the caller here; the input field is the only member bound beside
  // it.
  rt::ClassBinder<WebPageOpener>(r, Class("WebPageOpener", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "urlInput", [](WebPageOpener& o) { return o.url_input.Ref(); },
          [](WebPageOpener& o, Ref<engine::InputField> f) { o.url_input = f; })
      .Method("Open", &WebPageOpener::Open);
  // Two ways to load are offered, and htmlText is an ordinary field that the module can fill
  // before calling either.
  rt::ClassBinder<LocalPageLoader>(r, Class("LocalPageLoader", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("htmlText", &LocalPageLoader::html_text)
      .Property("View", [](LocalPageLoader& l) { return l.View().Ref(); })
      .Method("LoadLocalPage", &LocalPageLoader::LoadLocalPage)
      .Method("LoadHtmlText", &LocalPageLoader::LoadHtmlText);
  // Loaded and View report state and have no setter. The fade, edge and url members are plain
  // fields, so a change to them is stored without triggering anything at that moment.
  rt::ClassBinder<WebViewTransitionPanel>(
      r, Class("WebViewTransitionPanel", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("fade", &WebViewTransitionPanel::fade)
      .Field("edge", &WebViewTransitionPanel::edge)
      .Field("url", &WebViewTransitionPanel::url)
      .Property("Loaded", &WebViewTransitionPanel::Loaded)
      .Property("View", [](WebViewTransitionPanel& p) { return p.View().Ref(); })
      .Method("Toggle", &WebViewTransitionPanel::Toggle)
      .Method("ApplyInsets", [](WebViewTransitionPanel& p) {
        // ApplyInsets reports bad input with a C++ exception, which managed code could not catch
        // by a type of its own. It is raised again as a format fault with the same message;
        // exceptions of other kinds pass through unchanged.
        try {
          p.ApplyInsets();
        } catch (const std::invalid_argument& fault) {
          rt::Throw(rt::ExceptionKind::kFormat, fault.what());
        }
      });

  // Only a static method is bound, so neither a base class nor a constructor is registered.
  rt::ClassBinder<SceneLoadHelper>(r, Class("SceneLoadHelper"))
      .StaticMethod("LoadScene", &SceneLoadHelper::LoadScene);
  // The text and the object to activate are handles and so go through accessors; count is plain
  // data that the module can read and set between calls to Tick.
  rt::ClassBinder<CountdownText>(r, Class("CountdownText", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "text", [](CountdownText& c) { return c.text.Ref(); },
          [](CountdownText& c, Ref<engine::Text> t) { c.text = t; })
      .Property(
          "activateAtZero", [](CountdownText& c) { return c.activate_at_zero.Ref(); },
          [](CountdownText& c, Ref<engine::GameObject> go) { c.activate_at_zero = go; })
      .Field("count", &CountdownText::count)
      .Method("Tick", &CountdownText::Tick);
  // OnClick is bound as an ordinary method, so the module can trigger the toggle without a button
  // press. Writing expanded only stores the flag.
  rt::ClassBinder<CollapseToggle>(r, Class("CollapseToggle", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "button", [](CollapseToggle& c) { return c.button.Ref(); },
          [](CollapseToggle& c, Ref<engine::Button> b) { c.button = b; })
      .Property(
          "target", [](CollapseToggle& c) { return c.target.Ref(); },
          [](CollapseToggle& c, Ref<engine::RectTransform> t) { c.target = t; })
      .Field("expanded", &CollapseToggle::expanded)
      .Method("OnClick", &CollapseToggle::OnClick);
  // The fill value goes through Fill and SetFill and not through a field, so each write from the
  // module runs the component's own code. The colors member is a plain field, and assigning it
  // does not call SetFill.
  rt::ClassBinder<FillGradientImage>(r, Class("FillGradientImage", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "image", [](FillGradientImage& f) { return f.image.Ref(); },
          [](FillGradientImage& f, Ref<engine::Image> i) { f.image = i; })
      .Field("colors", &FillGradientImage::colors)
      .Property("fill", &FillGradientImage::Fill, &FillGradientImage::SetFill);
  // The two color setters are registered as methods with no matching getters, so the module can
  // change the colors through this class but not read them back.
  rt::ClassBinder<HueColorSetter>(r, Class("HueColorSetter", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "graphic", [](HueColorSetter& h) { return h.graphic.Ref(); },
          [](HueColorSetter& h, Ref<engine::GradientGraphic> g) { h.graphic = g; })
      .Method("SetFirstColor", &HueColorSetter::SetFirstColor)
      .Method("SetSecondColor", &HueColorSetter::SetSecondColor);
  // ShowValue and SetValue are bound as separate methods, and the graphic and label they may need
  // are assigned through the handle properties.
  rt::ClassBinder<IntSettingSetter>(r, Class("IntSettingSetter", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "graphic", [](IntSettingSetter& s) { return s.graphic.Ref(); },
          [](IntSettingSetter& s, Ref<engine::GradientGraphic> g) { s.graphic = g; })
      .Property(
          "label", [](IntSettingSetter& s) { return s.label.Ref(); },
          [](IntSettingSetter& s, Ref<engine::Text> t) { s.label = t; })
      .Method("ShowValue", &IntSettingSetter::ShowValue)
      .Method("SetValue", &IntSettingSetter::SetValue);
  // No constructor is registered: the module gets the object through the static Instance property,
  // whose getter calls ComponentFactory::Instance() on each read and keeps no copy here.
  rt::ClassBinder<ComponentFactory>(r, Class("ComponentFactory", "UnityEngine.MonoBehaviour"))
      .StaticProperty("Instance", [] { return ComponentFactory::Instance().Ref(); })
      .StaticMethod("StartRoutine",
                    [](Ref<rt::Object> routine) {
                      // The check comes before the move, so a null routine raises an argument
                      // fault in the caller and never reaches StartRoutine.
                      if (!routine) rt::Throw(rt::ExceptionKind::kArgumentNull, "routine is null");
                      // The C++ parameter is a plain object, and the parameter list narrows it to
                      // IEnumerator for the module.
                      return ComponentFactory::StartRoutine(std::move(routine));
                    },
                    {.parameters = {"System.Collections.IEnumerator"}, .result = {}});
}

}  // namespace fw
