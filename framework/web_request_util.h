// Routines for the loaded module that fetch images from the web onto UI images, capture a screen
// rectangle, and upload a texture as a PNG form post. Each factory returns a routine (not yet
// started) that holds its arguments; the Load* helpers start one on a host component, which the
// routine lives with. Request errors never raise: they reach the callbacks as none or false.
//
//   host->StartCoroutine(WebRequestUtil::DownloadTexture(url, [](auto texture) { ... }));
//   WebRequestUtil::LoadRawImage(host, url, raw_image, placeholder);
//
// Requests, captured textures and downloaded images that nothing shows are released when the
// routine is done with them.
#pragma once

#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/texture.h"
#include "engine/ui_widgets.h"
#include "framework/service_routine.h"

namespace fw {

class WebRequestUtil {
 public:
  using TextureCallback = std::function<void(const rt::Ref<engine::Texture2D>&)>;
  using SuccessCallback = std::function<void(bool)>;

  // The upload form's field names.
  static constexpr const char* kFrameField = "frameCount";
  static constexpr const char* kFileField = "screenshot";

  // GET the URL; the callback gets the decoded image, or none for a failed request or a body
  // that is no PNG or JPEG image.
  static rt::Ref<ServiceRoutine> DownloadTexture(std::string url, TextureCallback callback);
  // POST the texture as "<file name>.png" (image/png) with the frame count; the callback gets
  // whether the request succeeded. No texture is a null-reference fault inside the routine.
  static rt::Ref<ServiceRoutine> UploadPng(rt::Ref<engine::Texture2D> texture,
                                           std::string file_name, std::string url,
                                           SuccessCallback callback);
  // After a second and the end of that frame, the screen's pixels of the rectangle as an RGB24
  // texture without mipmaps; none (the fault logged) when the rectangle cannot be read.
  static rt::Ref<ServiceRoutine> CaptureScreenshot(engine::Rect rect, TextureCallback callback);
  // The capture, then the upload of what it captured (started on the same host; this routine
  // does not wait for it). A failed capture reports false. No host is a null-reference fault.
  static rt::Ref<ServiceRoutine> CaptureAndUpload(engine::Handle<engine::MonoBehaviour> host,
                                                  std::string file_name, std::string url,
                                                  SuccessCallback callback, engine::Rect rect);

  // Starts DownloadTexture on a live host; none otherwise.
  static rt::Ref<engine::Coroutine> LoadTexture(const engine::Handle<engine::MonoBehaviour>& host,
                                                std::string url, TextureCallback callback);
  // Shows the placeholder at once, then the downloaded image (or the placeholder again when none
  // came) while the image still lives.
  static void LoadRawImage(const engine::Handle<engine::MonoBehaviour>& host, std::string url,
                           engine::Handle<engine::RawImage> image,
                           rt::Ref<engine::Texture2D> placeholder);
  static void LoadImageSprite(const engine::Handle<engine::MonoBehaviour>& host, std::string url,
                              engine::Handle<engine::Image> image,
                              rt::Ref<engine::Sprite> placeholder);
};

}  // namespace fw
