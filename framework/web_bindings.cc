// Registration of the web helpers, the package downloader and the video aspect fitter.
#include <string>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "framework/bindings.h"
#include "framework/package_downloader.h"
#include "framework/video_aspect_fitter.h"
#include "framework/web_request_util.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"

namespace fw {
namespace {

using engine::Handle;
using engine::Texture2D;
using rt::Ref;

rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = "Framework", .base = std::move(base)};
}

WebRequestUtil::TextureCallback TextureCall(const Ref<rt::Delegate>& d) {
  if (!d) return nullptr;
  return [d](const Ref<Texture2D>& texture) { rt::InvokeDelegate<void>(d, texture); };
}

WebRequestUtil::SuccessCallback SuccessCall(const Ref<rt::Delegate>& d) {
  if (!d) return nullptr;
  return [d](bool ok) { rt::InvokeDelegate<void>(d, ok); };
}

constexpr const char* kTextureAction = "System.Action`1[[UnityEngine.Texture2D]]";
constexpr const char* kBoolAction = "System.Action`1[[System.Boolean]]";

}  // namespace

void RegisterWebBindings(rt::TypeRegistry& r) {
  rt::ClassBinder<WebRequestUtil>(r, Class("WebRequestUtil"))
      .StaticMethod("DownloadTexture",
                    [](std::string url, Ref<rt::Delegate> callback) {
                      return WebRequestUtil::DownloadTexture(std::move(url), TextureCall(callback));
                    },
                    {.parameters = {"", kTextureAction}, .result = {}})
      .StaticMethod("UploadPng",
                    [](Ref<Texture2D> texture, std::string file_name, std::string url,
                       Ref<rt::Delegate> callback) {
                      return WebRequestUtil::UploadPng(std::move(texture), std::move(file_name),
                                                       std::move(url), SuccessCall(callback));
                    },
                    {.parameters = {"", "", "", kBoolAction}, .result = {}})
      .StaticMethod(
          "CaptureScreenshot",
          [](float x, float y, float width, float height, Ref<rt::Delegate> callback) {
            return WebRequestUtil::CaptureScreenshot({x, y, width, height}, TextureCall(callback));
          },
          {.parameters = {"", "", "", "", kTextureAction}, .result = {}})
      .StaticMethod("CaptureAndUpload",
                    [](Ref<engine::MonoBehaviour> host, std::string file_name, std::string url,
                       Ref<rt::Delegate> callback, engine::Rect rect) {
                      return WebRequestUtil::CaptureAndUpload(Handle<engine::MonoBehaviour>(host),
                                                              std::move(file_name), std::move(url),
                                                              SuccessCall(callback), rect);
                    },
                    {.parameters = {"", "", "", kBoolAction, ""}, .result = {}})
      .StaticMethod(
          "LoadTexture",
          [](Ref<engine::MonoBehaviour> host, std::string url, Ref<rt::Delegate> callback) {
            return WebRequestUtil::LoadTexture(Handle<engine::MonoBehaviour>(host), std::move(url),
                                               TextureCall(callback));
          },
          {.parameters = {"", "", kTextureAction}, .result = {}})
      .StaticMethod("LoadRawImage",
                    [](Ref<engine::MonoBehaviour> host, std::string url,
                       Ref<engine::RawImage> image, Ref<Texture2D> placeholder) {
                      WebRequestUtil::LoadRawImage(Handle<engine::MonoBehaviour>(host),
                                                   std::move(url), Handle<engine::RawImage>(image),
                                                   std::move(placeholder));
                    })
      .StaticMethod(
          "LoadImageSprite", [](Ref<engine::MonoBehaviour> host, std::string url,
                                Ref<engine::Image> image, Ref<engine::Sprite> placeholder) {
            WebRequestUtil::LoadImageSprite(Handle<engine::MonoBehaviour>(host), std::move(url),
                                            Handle<engine::Image>(image), std::move(placeholder));
          });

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
}

}  // namespace fw
