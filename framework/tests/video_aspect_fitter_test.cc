// The video aspect fitter: letterbox and pillarbox margins for a table of video and area sizes
// (a UI graphic's rectangle and a mesh renderer seen through a camera), blank areas before a
// video, after a stop and for sizes of zero, a looping video that stays visible, and teardown.
#include "framework/video_aspect_fitter.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/texture.h"

namespace fw {
namespace {

using engine::Vector2;

class VideoAspectFitterTest : public ::testing::Test {
 protected:
  // A raw image of the given size showing the player's video.
  engine::Handle<VideoAspectFitter> OnGraphic(float width, float height) {
    auto go = engine::GameObject::Create("Video");
    go->AddComponent<engine::RectTransform>()->SetSizeWithCurrentAnchors(
        engine::RectTransform::Axis::kHorizontal, width);
    go->GetComponent<engine::RectTransform>()->SetSizeWithCurrentAnchors(
        engine::RectTransform::Axis::kVertical, height);
    go->AddComponent<engine::RawImage>();
    go->SetActive(false);
    auto fitter = go->AddComponent<VideoAspectFitter>();
    fitter->media_player = player_;
    go->SetActive(true);
    world_.Frame();  // start
    return fitter;
  }
  float MarginX(const VideoAspectFitter& f) {
    return f.GetMaterial()->GetFloat(VideoAspectFitter::kMarginXProperty);
  }
  float MarginY(const VideoAspectFitter& f) {
    return f.GetMaterial()->GetFloat(VideoAspectFitter::kMarginYProperty);
  }

  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
  engine::Handle<engine::MediaPlayerComponent> player_ =
      engine::GameObject::Create("Player")->AddComponent<engine::MediaPlayerComponent>();
};

TEST_F(VideoAspectFitterTest, MarginsFollowTheVideoAndTheArea) {
  struct Case {
    Vector2 video, area, fitted, margins;
  } cases[] = {
      {{1920, 1080}, {1000, 1000}, {1000, 562.5f}, {0, 0.21875f}},  // letterbox
      {{1080, 1920}, {1000, 1000}, {562.5f, 1000}, {0.21875f, 0}},  // pillarbox
      {{1280, 720}, {640, 360}, {640, 360}, {0, 0}},                // same aspect
      {{640, 480}, {800, 300}, {400, 300}, {0.25f, 0}},
      {{0, 0}, {800, 300}, {0, 0}, {1, 1}},  // no video size: blank, no division by zero
      {{640, 0}, {800, 300}, {0, 0}, {1, 1}},
      {{640, 480}, {0, 300}, {0, 0}, {1, 1}},  // no area
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.video.x << "x" << c.video.y << " in " << c.area.x << "x" << c.area.y);
    auto fitter = OnGraphic(c.area.x, c.area.y);
    EXPECT_EQ(MarginX(*fitter), 1.0f);  // blank until a video is ready
    player_->ReportReady(c.video.x, c.video.y);
    world_.Frame();
    EXPECT_FLOAT_EQ(fitter->FittedSize().x, c.fitted.x);
    EXPECT_FLOAT_EQ(fitter->FittedSize().y, c.fitted.y);
    EXPECT_FLOAT_EQ(MarginX(*fitter), c.margins.x);
    EXPECT_FLOAT_EQ(MarginY(*fitter), c.margins.y);
    engine::Object::DestroyImmediate(fitter->GetGameObject());
  }
}

TEST_F(VideoAspectFitterTest, RendererAreaComesThroughTheCamera) {
  auto camera = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
  auto go = engine::GameObject::Create("Screen");
  auto renderer = go->AddComponent<engine::MeshRenderer>();
  renderer->SetBounds({{-5, -2.5f, 0}, {5, 2.5f, 0}});  // 1000 x 500 pixels at 100 a unit
  auto shared = rt::MakeRef<engine::Material>("Video");
  renderer->SetSharedMaterial(shared);
  go->SetActive(false);
  auto fitter = go->AddComponent<VideoAspectFitter>();
  fitter->media_player = player_;
  fitter->camera = camera;
  go->SetActive(true);
  world_.Frame();
  EXPECT_NE(fitter->GetMaterial().get(), shared.get());  // the renderer's own instance
  player_->ReportReady(1000, 1000);
  world_.Frame();
  EXPECT_FLOAT_EQ(MarginX(*fitter), 0.25f);
  EXPECT_FLOAT_EQ(MarginY(*fitter), 0.0f);
  EXPECT_FALSE(shared->HasProperty(VideoAspectFitter::kMarginXProperty));
}

TEST_F(VideoAspectFitterTest, StopsBlankLoopsStayAndTeardownClears) {
  auto fitter = OnGraphic(1000, 1000);
  player_->ReportReady(1920, 1080);
  world_.Frame();
  EXPECT_FLOAT_EQ(MarginY(*fitter), 0.21875f);
  player_->SetLoop(true);
  player_->ReportEnd();  // end, then the stop of the restart
  world_.Frame();
  EXPECT_FALSE(fitter->LoopPending());
  EXPECT_TRUE(fitter->Fitting());
  EXPECT_FLOAT_EQ(MarginY(*fitter), 0.21875f);
  player_->SetLoop(false);
  player_->ReportEnd();
  world_.Frame();
  EXPECT_FALSE(fitter->Fitting());
  EXPECT_EQ(MarginX(*fitter), 1.0f);
  EXPECT_EQ(MarginY(*fitter), 1.0f);
  player_->ReportReady(1080, 1920);  // fitting again
  world_.Frame();
  EXPECT_FLOAT_EQ(MarginX(*fitter), 0.21875f);
  auto material = fitter->GetMaterial();
  engine::Object::DestroyImmediate(fitter);
  EXPECT_EQ(material->GetFloat(VideoAspectFitter::kMarginXProperty), 0.0f);
  EXPECT_EQ(material->GetFloat(VideoAspectFitter::kMarginYProperty), 0.0f);
  EXPECT_EQ(player_->OnVideoReady().GetListenerCount(), 0);
  player_->ReportReady(640, 480);  // nothing listens any more
  world_.Frame();
}

TEST_F(VideoAspectFitterTest, WithoutPlayerOrAreaNothingHappens) {
  auto go = engine::GameObject::Create("Alone");
  go->AddComponent<engine::RawImage>();
  auto alone = go->AddComponent<VideoAspectFitter>();
  world_.Frame();
  EXPECT_EQ(MarginX(*alone), 1.0f);  // stays blank
  auto bare = engine::GameObject::Create("Bare")->AddComponent<VideoAspectFitter>();
  bare->media_player = player_;
  world_.Frame();
  EXPECT_TRUE(log_.Contains(VideoAspectFitter::kNoAreaError));
  EXPECT_FALSE(bare->GetMaterial());
  EXPECT_EQ(player_->OnVideoReady().GetListenerCount(), 0);
}

}  // namespace
}  // namespace fw
