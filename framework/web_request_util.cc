// The download, upload and capture routines and the image loaders over them.
#include "framework/web_request_util.h"

#include <cmath>

#include "engine/log.h"
#include "engine/time.h"
#include "engine/web_download.h"
#include "engine/web_form.h"
#include "runtime/exception.h"

namespace fw {
namespace {

using engine::Handle;
using engine::Texture2D;

// Parameters are taken by value because the routine outlives the call that made it; a reference
// could dangle after the first yield. The routine polls IsDone on each resume, then reduces a
// failed request and an undecodable body to the same result, an empty reference.
engine::Routine Download(std::string url, WebRequestUtil::TextureCallback callback) {
  auto request = rt::MakeRef<engine::WebDownload>(std::move(url));
  while (!request->IsDone()) co_yield nullptr;
  rt::Ref<Texture2D> texture;
  if (request->Error().empty()) {
    auto decoded = rt::MakeRef<Texture2D>(2, 2);
    if (decoded->LoadImage(request->Bytes())) texture = decoded;
  }
  // The bytes are decoded by now, so the request can go. Disposing before the callback means that
  // a callback that throws cannot leave the request open.
  request->Dispose();
  if (callback) callback(texture);
}

// The texture is encoded and the frame count read before the first yield, so changes to the
// texture during the wait do not reach the upload.
engine::Routine Upload(rt::Ref<Texture2D> texture, std::string file_name, std::string url,
                       WebRequestUtil::SuccessCallback callback) {
  if (!texture) rt::Throw(rt::ExceptionKind::kNullReference, "UploadPng: the texture is none");
  auto form = rt::MakeRef<engine::WebForm>();
  form->AddField(WebRequestUtil::kFrameField, std::to_string(engine::Time::FrameCount()));
  form->AddBinaryData(WebRequestUtil::kFileField, texture->EncodeToPNG(), file_name + ".png",
                      "image/png");
  auto request = rt::MakeRef<engine::WebDownload>(
      std::move(url), engine::WebDownload::PostBody{form->Data()}, form->Headers());
  while (!request->IsDone()) co_yield nullptr;
  // Read before Dispose because the outcome comes from the request itself. Only the error text
  // decides it; the response body is not looked at.
  const bool ok = request->Error().empty();
  request->Dispose();
  if (callback) callback(ok);
}

// Both waits come before any pixel is touched, and the end-of-frame wait is the last one, so the
// read happens once that frame has been drawn.
engine::Routine Capture(engine::Rect rect, WebRequestUtil::TextureCallback callback) {
  co_yield rt::MakeRef<engine::WaitForSeconds>(1.0f);
  co_yield rt::MakeRef<engine::WaitForEndOfFrame>();
  bool called = false;
  try {
    // Turns a float side into a whole pixel count without an out-of-range cast, which C++ leaves
    // undefined. 100.7 gives 100, -0.5 gives 0, -20 gives -1, 3e9 is held at 1e9, and NaN or an
    // infinity gives -1.
    auto whole = [](float v) {
      return std::isfinite(v) ? static_cast<int32_t>(std::clamp(std::trunc(v), -1.0f, 1e9f)) : -1;
    };
    auto texture = rt::MakeRef<Texture2D>(whole(rect.width), whole(rect.height),
                                          engine::TextureFormat::kRGB24, false);
    texture->ReadPixels(rect, 0, 0);
    texture->Apply();
    // Set before the call, not after it, so the catch block can tell a failing callback from a
    // failing capture. A fault in the steps above leaves it false, and the callback then gets
    // none.
    called = true;
    if (callback) callback(texture);
  } catch (...) {
    engine::Debug::LogException(std::current_exception());
    // A callback that failed is not called a second time.
    if (!called && callback) callback(nullptr);
  }
}

engine::Routine CaptureThenUpload(Handle<engine::MonoBehaviour> host, std::string file_name,
                                  std::string url, WebRequestUtil::SuccessCallback callback,
                                  engine::Rect rect) {
  if (!host) rt::Throw(rt::ExceptionKind::kNullReference, "CaptureAndUpload: the host is none");
  // Runs from inside the capture routine after its waits, so it holds its own copies of the
  // handle, the strings and the callback.
  auto on_capture = [host, file_name, url, callback](const rt::Ref<Texture2D>& texture) {
    if (!texture) {
      if (callback) callback(false);
      return;
    }
    // The captured texture is the upload's alone: released once it is sent.
    auto upload = [texture, callback](bool ok) {
      // Runs for a failed upload as well, so the texture is released whether ok is true or false,
      // and before the caller hears the result.
      engine::Object::Destroy(Handle<engine::Object>(texture));
      if (callback) callback(ok);
    };
    host->StartCoroutine(WebRequestUtil::UploadPng(texture, file_name, url, upload));
  };
  // The yield lasts as long as the capture, which calls on_capture before it ends.
  co_yield host->StartCoroutine(WebRequestUtil::CaptureScreenshot(rect, on_capture));
}

}  // namespace

rt::Ref<ServiceRoutine> WebRequestUtil::DownloadTexture(std::string url, TextureCallback callback) {
  return ServiceRoutine::From(Download(std::move(url), std::move(callback)));
}

rt::Ref<ServiceRoutine> WebRequestUtil::UploadPng(rt::Ref<Texture2D> texture, std::string file_name,
                                                  std::string url, SuccessCallback callback) {
  return ServiceRoutine::From(
      Upload(std::move(texture), std::move(file_name), std::move(url), std::move(callback)));
}

rt::Ref<ServiceRoutine> WebRequestUtil::CaptureScreenshot(engine::Rect rect,
                                                          TextureCallback callback) {
  return ServiceRoutine::From(Capture(rect, std::move(callback)));
}

// The host is not checked here; a none host faults only when the routine's body runs.
rt::Ref<ServiceRoutine> WebRequestUtil::CaptureAndUpload(Handle<engine::MonoBehaviour> host,
                                                         std::string file_name, std::string url,
                                                         SuccessCallback callback,
                                                         engine::Rect rect) {
  return ServiceRoutine::From(CaptureThenUpload(std::move(host), std::move(file_name),
                                                std::move(url), std::move(callback), rect));
}

rt::Ref<engine::Coroutine> WebRequestUtil::LoadTexture(const Handle<engine::MonoBehaviour>& host,
                                                       std::string url, TextureCallback callback) {
  // Without a host nothing starts and the callback is never called, so the none result is the
  // caller's only sign.
  if (!host) return nullptr;
  return host->StartCoroutine(DownloadTexture(std::move(url), std::move(callback)));
}

void WebRequestUtil::LoadRawImage(const Handle<engine::MonoBehaviour>& host, std::string url,
                                  Handle<engine::RawImage> image, rt::Ref<Texture2D> placeholder) {
  // A placeholder that is none or destroyed leaves the image showing what it had.
  if (image && engine::IsAlive(placeholder.get()))
    image->SetTexture(Handle<engine::Object>(placeholder));
  // Checked after the placeholder step, so the placeholder appears even when no download can
  // start.
  if (!host) return;
  host->StartCoroutine(
      DownloadTexture(std::move(url), [image, placeholder](const rt::Ref<Texture2D>& texture) {
        // The image may have been destroyed during the download, so the earlier check no longer
        // counts.
        if (!image) {
          // Nothing shows it any more.
          if (texture) engine::Object::Destroy(Handle<engine::Object>(texture));
          return;
        }
        image->SetTexture(texture ? Handle<engine::Object>(texture)
                                  : Handle<engine::Object>(placeholder));
      }));
}

// Follows the same path as LoadRawImage, with one more step: the texture has to be wrapped in a
// sprite before the image can show it.
void WebRequestUtil::LoadImageSprite(const Handle<engine::MonoBehaviour>& host, std::string url,
                                     Handle<engine::Image> image,
                                     rt::Ref<engine::Sprite> placeholder) {
  if (image && engine::IsAlive(placeholder.get()))
    image->SetSprite(Handle<engine::Object>(placeholder));
  if (!host) return;
  host->StartCoroutine(
      DownloadTexture(std::move(url), [image, placeholder](const rt::Ref<Texture2D>& texture) {
        if (!image) {
          if (texture) engine::Object::Destroy(Handle<engine::Object>(texture));
          return;
        }
        // Must come before the sprite is made, which reads the texture's width and height.
        if (!texture) {
          image->SetSprite(Handle<engine::Object>(placeholder));
          return;
        }
        // The rectangle spans the whole texture, so a 640 by 480 download uses {0, 0, 640, 480},
        // with the pivot at its centre.
        auto sprite = engine::Sprite::Create(
            texture,
            {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())},
            {0.5f, 0.5f}, 100);
        image->SetSprite(Handle<engine::Object>(sprite));
      }));
}

}  // namespace fw
