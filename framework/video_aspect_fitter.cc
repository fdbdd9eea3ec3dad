// Start, the media-player handlers, the per-frame fit and teardown.
#include "framework/video_aspect_fitter.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/transform.h"

namespace fw {

using engine::Vector2;

// Finds the material that draws the video, blanks it, and then follows the media player's events.
// OnVideoReady records the video size and starts a coroutine that calls Fit every frame, so
// changes of the area are picked up while the video size stays fixed. OnVideoStopped ends the
// coroutine and blanks the area, unless OnVideoEnd has just announced a repeat.
void VideoAspectFitter::Start() {
  graphic_ = GetComponent<engine::Graphic>();
  renderer_ = GetComponent<engine::MeshRenderer>();
  if (!graphic_ && !renderer_) {
    engine::Debug::LogError(kNoAreaError);
    return;
  }
  material_ = graphic_ ? graphic_->GetMaterial() : renderer_->GetMaterial();
  if (media_player) {
    media_player->OnVideoReady().AddListener(this, &VideoAspectFitter::OnVideoReady);
    media_player->OnVideoEnd().AddListener(this, &VideoAspectFitter::OnVideoEnd);
    media_player->OnStopped().AddListener(this, &VideoAspectFitter::OnVideoStopped);
    subscribed_ = true;
  }
  SetMargins(true);
}

// The player is a public field and can be assigned after Start, so subscribed_ records whether
// listeners were really added. The loop stops before the margins are cleared, or a later step
// could overwrite the zeros.
void VideoAspectFitter::OnDestroy() {
  if (subscribed_ && media_player) {
    media_player->OnVideoReady().RemoveListener(this, &VideoAspectFitter::OnVideoReady);
    media_player->OnVideoEnd().RemoveListener(this, &VideoAspectFitter::OnVideoEnd);
    media_player->OnStopped().RemoveListener(this, &VideoAspectFitter::OnVideoStopped);
  }
  subscribed_ = false;
  StopLoop();
  if (material_) SetMargins(false);
}

void VideoAspectFitter::SetMargins(bool blank) {
  if (!material_) return;
  const float value = blank ? 1.0f : 0.0f;
  material_->SetFloat(kMarginXProperty, value);
  material_->SetFloat(kMarginYProperty, value);
  margins_ = {value, value};
}

void VideoAspectFitter::OnVideoReady() {
  if (media_player) video_size_ = media_player->VideoSize();
  // A new start settles any announced repeat, so the next stop counts as a real one.
  loop_pending_ = false;
  StopLoop();
  // StopLoop ran first, so two coroutines never write the same material.
  if (material_ && IsActiveAndEnabled()) loop_ = StartCoroutine(FitLoop());
}

// For a looping player the stop that follows the end is only the gap before the repeat; the flag
// lets OnVideoStopped skip it once.
void VideoAspectFitter::OnVideoEnd() { loop_pending_ = media_player && media_player->Loop(); }

void VideoAspectFitter::OnVideoStopped(std::string) {
  if (loop_pending_) {
    loop_pending_ = false;
    return;
  }
  StopLoop();
  SetMargins(true);
  loop_pending_ = false;
}

void VideoAspectFitter::StopLoop() {
  if (loop_) StopCoroutine(loop_);
  loop_ = nullptr;
}

Vector2 VideoAspectFitter::RendererScreenSize(const engine::Handle<engine::MeshRenderer>& renderer,
                                              const engine::Handle<engine::Camera>& camera) {
  if (!renderer) return {};
  const engine::Bounds& b = renderer->GetBounds();
  // A renderer without a camera is a null-reference fault, which ends the fitting loop.
  engine::Vector3 low = camera->WorldToScreenPoint({b.min.x, b.min.y, b.min.z});
  // Both corners use min.z, so one face is measured and not the depth. The differences are made
  // positive because projection can reverse the corners.
  engine::Vector3 high = camera->WorldToScreenPoint({b.max.x, b.max.y, b.min.z});
  return {std::trunc(std::fabs(high.x - low.x)), std::trunc(std::fabs(high.y - low.y))};
}

Vector2 VideoAspectFitter::GraphicSize(const engine::Handle<engine::Graphic>& graphic) {
  if (!graphic) return {};
  auto rect = graphic->GetComponent<engine::RectTransform>();
  return rect ? rect->RectSize() : Vector2{};
}

void VideoAspectFitter::Fit() {
  visible_size_ = RendererScreenSize(renderer_, camera);
  if (Vector2::Near(visible_size_, {})) visible_size_ = GraphicSize(graphic_);
  const Vector2 visible = visible_size_, video = video_size_;
  // Nothing to show or nowhere to show it: blank rather than dividing by zero.
  if (!(video.x > 0 && video.y > 0 && visible.x > 0 && visible.y > 0) ||
      !std::isfinite(video.x / video.y)) {
    fitted_size_ = {};
    SetMargins(true);
    return;
  }
  // A 1920x1080 video in a 1000x1000 area would need a width of about 1778, so the width limits:
  // the fitted size is 1000x562.5 and the margins are 0 and 0.21875.
  const float fitted_width = visible.y / video.y * video.x;
  if (fitted_width < visible.x) {
    fitted_size_ = {fitted_width, visible.y};
  } else {
    fitted_size_ = {visible.x, visible.x / video.x * video.y};
  }
  margins_ = {(1 - fitted_size_.x / visible.x) * 0.5f, (1 - fitted_size_.y / visible.y) * 0.5f};
  material_->SetFloat(kMarginXProperty, margins_.x);
  material_->SetFloat(kMarginYProperty, margins_.y);
}

engine::Routine VideoAspectFitter::FitLoop() {
  while (true) {
    Fit();
    co_yield nullptr;
  }
}

}  // namespace fw
