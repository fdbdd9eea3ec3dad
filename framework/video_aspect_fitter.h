// Keeps a playing video at its own aspect ratio inside the area that shows it: every frame while
// a video plays, the share of the area to leave empty on each side (pillarbox or letterbox) goes
// into two float properties of the material that draws the video, which blanks what lies outside.
// Before a video is ready and after it stops, both margins are 1 (the whole area blank); after
// teardown 0.
//
// The area is a mesh renderer's bounds on screen (through the camera) or, when that is empty, the
// UI graphic's rectangle. A video or an area without size keeps the area blank.
#pragma once

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/media_player.h"
#include "engine/rendering.h"
#include "engine/ui_widgets.h"

namespace fw {

class VideoAspectFitter : public engine::MonoBehaviour {
 public:
  // The material properties the blanking shader reads.
  static constexpr const char* kMarginXProperty = "_MarginX";
  static constexpr const char* kMarginYProperty = "_MarginY";
  static constexpr const char* kNoAreaError = "VideoAspectFitter: no graphic or renderer to fit";

  engine::Handle<engine::MediaPlayerComponent> media_player;
  engine::Handle<engine::Camera> camera;
  int32_t reference_width = 640, reference_height = 640;

  void Start() override;
  void OnDestroy() override;

  void OnVideoReady();
  void OnVideoEnd();
  void OnVideoStopped(std::string reason);

  void SetMargins(bool blank);
  static engine::Vector2 RendererScreenSize(const engine::Handle<engine::MeshRenderer>& renderer,
                                            const engine::Handle<engine::Camera>& camera);
  static engine::Vector2 GraphicSize(const engine::Handle<engine::Graphic>& graphic);
  // One fitting step: the margins for the current video and area.
  void Fit();

  engine::Vector2 Margins() const { return margins_; }
  engine::Vector2 FittedSize() const { return fitted_size_; }
  const rt::Ref<engine::Material>& GetMaterial() const { return material_; }
  bool LoopPending() const { return loop_pending_; }
  bool Fitting() const { return loop_ != nullptr; }

 private:
  engine::Routine FitLoop();
  void StopLoop();

  engine::Handle<engine::Graphic> graphic_;
  engine::Handle<engine::MeshRenderer> renderer_;
  rt::Ref<engine::Material> material_;
  bool subscribed_ = false;
  bool loop_pending_ = false;
  engine::Vector2 visible_size_, video_size_, fitted_size_, margins_;
  rt::Ref<engine::Coroutine> loop_;
};

}  // namespace fw
