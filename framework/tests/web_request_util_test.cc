// The web helpers against a loopback Python peer: an image fetched onto a raw image and onto an
// image as a sprite with its real size and pixels, failures that reach the callback as none, a
// screen rectangle captured and uploaded as a PNG form that the peer decodes, and the failure
// paths of capture and upload.
#include "framework/web_request_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "framework/tests/web_peer.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using engine::Color32;
using engine::Texture2D;

// Drives the web helpers frame by frame against a live server process and checks both what the
// callbacks receive and what the server recorded. The fixture starts a peer holding one valid PNG
// and one text file, and creates a Host component on which the routines run. RunUntil alternates
// engine frames with short real sleeps, so that both the routines and the server process can make
// progress. Fetch tests compare texture pointers, sizes and pixels, while the upload test reads
// the peer's log once the callback has reported.
class Host : public engine::MonoBehaviour {};

class WebRequestUtilTest : public ::testing::Test {
 protected:
  // The process id and the test name together make the folder unique, so tests running in parallel
  // processes do not touch each other's files.
  WebRequestUtilTest()
      : root_(fs::temp_directory_path() /
              ("web_request_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        peer_(root_ / "www") {
    host_ = engine::GameObject::Create("Host")->AddComponent<Host>();
    // A 3 x 2 picture: red lower-left, blue upper-right.
    auto picture = rt::MakeRef<Texture2D>(3, 2);
    picture->SetPixel32(0, 0, {255, 0, 0, 255});
    picture->SetPixel32(2, 1, {0, 0, 255, 255});
    auto png = picture->EncodeToPNG();
    // Built from a byte range because PNG data contains zero bytes, at which a C string would end.
    peer_.Serve("card.png", std::string(png.begin(), png.end()));
    // A file that downloads successfully but cannot be decoded, for the failure test below.
    peer_.Serve("notes.txt", "not an image");
  }
  ~WebRequestUtilTest() override { fs::remove_all(root_); }

  // The condition is tested before the first frame, so one that already holds runs no frame. Each
  // pass advances the engine by 0.05 s but sleeps only 1 ms, so an engine second takes 20 passes.
  // The limit of 20 s is real time, and reaching it returns false.
  bool RunUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      world_.Frame(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Declaration order counts: peer_ is constructed from root_, so root_ must come first. host_ is
  // filled in the constructor's body, when world_ already exists.
  fs::path root_;
  testing::WebPeer peer_;
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
  engine::Handle<Host> host_;
};

TEST_F(WebRequestUtilTest, FetchedImagesShowWithTheirRealSize) {
  auto raw = engine::GameObject::Create("Raw")->AddComponent<engine::RawImage>();
  auto placeholder = rt::MakeRef<Texture2D>(1, 1);
  WebRequestUtil::LoadRawImage(host_, peer_.BaseUrl() + "/card.png", raw, placeholder);
  EXPECT_EQ(raw->Texture().get(), placeholder.get());  // at once
  // The placeholder is replaced by another object, so a changed pointer is the sign that the
  // fetched picture has arrived.
  ASSERT_TRUE(RunUntil([&] { return raw->Texture().get() != placeholder.get(); }));
  auto* shown = dynamic_cast<Texture2D*>(raw->Texture().get());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Width(), 3);
  EXPECT_EQ(shown->Height(), 2);
  // Opposite corners of the 3 x 2 picture are compared, (0, 0) and (2, 1), so a picture flipped or
  // mirrored on its way through PNG would fail.
  EXPECT_EQ(shown->GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(shown->GetPixel32(2, 1), (Color32{0, 0, 255, 255}));

  auto image = engine::GameObject::Create("Image")->AddComponent<engine::Image>();
  auto placeholder_sprite = engine::Sprite::Create(placeholder, {0, 0, 1, 1}, {0.5f, 0.5f});
  WebRequestUtil::LoadImageSprite(host_, peer_.BaseUrl() + "/card.png", image, placeholder_sprite);
  EXPECT_EQ(image->Sprite().get(), placeholder_sprite.get());
  ASSERT_TRUE(RunUntil([&] { return image->Sprite().get() != placeholder_sprite.get(); }));
  auto* sprite = dynamic_cast<engine::Sprite*>(image->Sprite().get());
  ASSERT_NE(sprite, nullptr);
  // The rectangle comes from the fetched picture, 3 x 2, and not from the 1 x 1 placeholder
  // sprite.
  EXPECT_EQ(sprite->GetRect(), (engine::Rect{0, 0, 3, 2}));
  EXPECT_EQ(sprite->Pivot(), (engine::Vector2{0.5f, 0.5f}));
  EXPECT_EQ(sprite->PixelsPerUnit(), 100.0f);
  EXPECT_EQ(sprite->Texture()->GetPixel32(2, 1), (Color32{0, 0, 255, 255}));
}

TEST_F(WebRequestUtilTest, FailedFetchesReachTheCallbackOnceAsNone) {
  // Three different failures: the server has no such file, the body is not an image, and the
  // connection itself fails.
  struct Case {
    std::string url;
  } cases[] = {{peer_.BaseUrl() + "/missing.png"},
               {peer_.BaseUrl() + "/notes.txt"},
               {"http://127.0.0.1:1/unreachable.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    int calls = 0;
    // Starts as a real texture, so the check for none below passes only if the callback has
    // overwritten it.
    rt::Ref<Texture2D> got = rt::MakeRef<Texture2D>(1, 1);
    auto routine = WebRequestUtil::LoadTexture(host_, c.url, [&](const rt::Ref<Texture2D>& t) {
      ++calls;
      got = t;
    });
    // Waits for the routine's end and not for the first call, so that a second call would still be
    // counted.
    ASSERT_TRUE(RunUntil([&] { return routine->IsFinished(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got);
  }
  // Without a callback the routine still ends.
  auto silent = WebRequestUtil::LoadTexture(host_, cases[0].url, nullptr);
  EXPECT_TRUE(RunUntil([&] { return silent->IsFinished(); }));
}

TEST_F(WebRequestUtilTest, GoneHostsAndImagesChangeNothing) {
  auto raw = engine::GameObject::Create("Raw")->AddComponent<engine::RawImage>();
  auto placeholder = rt::MakeRef<Texture2D>(1, 1);
  auto gone = engine::GameObject::Create("Gone")->AddComponent<Host>();
  engine::Object::DestroyImmediate(gone->GetGameObject());
  // The placeholder is shown even though the host is gone, but no routine can run on that host to
  // replace it.
  WebRequestUtil::LoadRawImage(gone, peer_.BaseUrl() + "/card.png", raw, placeholder);
  EXPECT_EQ(raw->Texture().get(), placeholder.get());
  // With the host gone the returned routine is empty, so callers must test it before they wait on
  // it.
  EXPECT_FALSE(WebRequestUtil::LoadTexture(gone, peer_.BaseUrl() + "/card.png", nullptr));

  auto doomed = engine::GameObject::Create("Doomed")->AddComponent<engine::RawImage>();
  WebRequestUtil::LoadRawImage(host_, peer_.BaseUrl() + "/card.png", doomed, nullptr);
  engine::Object::Destroy(doomed->GetGameObject());
  // The expected result is that nothing changes, so there is no condition to wait for. The test
  // runs a fixed 40 frames of 0.05 s, 2 s of engine time.
  world_.Frames(40, 0.05);
  EXPECT_FALSE(doomed.get()->Texture());
  EXPECT_EQ(log_.Count(engine::LogType::kException), 0u);
}

TEST_F(WebRequestUtilTest, CapturedRectangleIsUploadedAsAPng) {
  engine::Screen::SetResolution(64, 48);
  engine::Screen::Fill({10, 20, 30, 255});
  // The rectangle (8, 4) to (28, 14): its lower-left and upper-left corners marked.
  engine::Screen::SetPixel(8, 4, {200, 100, 50, 255});
  // Row 13 is 4 + 10 - 1, the top row of the rectangle, since screen rows count upwards.
  engine::Screen::SetPixel(8, 13, {1, 2, 3, 255});
  // Column 27 is 8 + 20 - 1, the last one inside the rectangle, which makes this its lower-right
  // corner.
  engine::Screen::SetPixel(27, 4, {250, 251, 252, 255});
  int calls = 0;
  bool result = false;
  auto routine = host_->StartCoroutine(
      WebRequestUtil::CaptureAndUpload(host_, "shot", peer_.BaseUrl() + "/upload",
                                       [&](bool ok) {
                                         ++calls;
                                         result = ok;
                                       },
                                       {8.9f, 4.2f, 20.7f, 10.5f}));
  world_.Frame(0.5);
  EXPECT_FALSE(routine->IsFinished());  // a second first
  ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
  EXPECT_TRUE(result);
  // No further wait is needed: the peer logs an upload before it answers, and the callback has
  // already reported.
  auto uploads = peer_.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  const auto& upload = uploads[0];
  EXPECT_EQ(upload["path"], "/upload");
  EXPECT_FALSE(upload.contains("error")) << upload.dump();
  EXPECT_TRUE(upload["fields"].contains(WebRequestUtil::kFrameField));
  ASSERT_EQ(upload["files"].size(), 1u);
  const auto& file = upload["files"][0];
  EXPECT_EQ(file["field"], WebRequestUtil::kFileField);
  EXPECT_EQ(file["filename"], "shot.png");
  EXPECT_EQ(file["type"], "image/png");
  // Position and size are each cut to whole pixels on their own: 20.7 becomes 20 and 10.5 becomes
  // 10. Cutting the right edge instead, 8.9 + 20.7 = 29.6, would give 29 - 8 = 21 columns.
  EXPECT_EQ(file["width"], 20);
  EXPECT_EQ(file["height"], 10);
  // PNG rows run top-down: its first pixel is the rectangle's upper-left one.
  EXPECT_EQ(file["top_left"], nlohmann::json({1, 2, 3}));
  // The PNG's last pixel is the rectangle's lower-right one. Without the row flip the first pixel
  // would have been the lower-left marker, 200, 100, 50. The peer reports three channels, so alpha
  // is not compared.
  EXPECT_EQ(file["bottom_right"], nlohmann::json({250, 251, 252}));
}

TEST_F(WebRequestUtilTest, FailedCapturesAndUploadsReportFalse) {
  engine::Screen::SetResolution(32, 32);
  // The first rectangle would end at 20 + 40 = 60 on a screen of 32 pixels. The second has a width
  // of 0.
  struct Case {
    const char* path;
    engine::Rect rect;
  } cases[] = {{"/upload", {20, 20, 40, 40}},  // leaves the screen: the capture fails
               {"/upload", {0, 0, 0, 5}},      // no pixels
               {"/fail", {0, 0, 4, 4}}};       // the server refuses the upload
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int calls = 0;
    // Starts as true, so the false expected below has to come from the callback.
    bool result = true;
    host_->StartCoroutine(WebRequestUtil::CaptureAndUpload(
        host_, "shot", peer_.BaseUrl() + c.path,
        [&](bool ok) {
          ++calls;
          result = ok;
        },
        c.rect));
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    // A few more frames after the first call give a wrongly repeated callback the chance to show.
    world_.Frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result);
  }
  // A lower bound of two, one for each of the failed captures. The refused upload need not log an
  // exception.
  EXPECT_GE(log_.Count(engine::LogType::kException), 2u);
  // No texture to upload, no host: faults inside the routine, which end it.
  int calls = 0;
  auto upload = host_->StartCoroutine(
      WebRequestUtil::UploadPng(nullptr, "x", peer_.BaseUrl(), [&](bool) { ++calls; }));
  world_.Frames(2);
  EXPECT_TRUE(upload->IsFinished());
  // Unlike a failed capture, a fault inside UploadPng ends the routine without the callback, so
  // code that waits for an answer must also watch the routine.
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace fw
