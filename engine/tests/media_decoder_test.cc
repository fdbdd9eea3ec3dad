// The video decoder on a clip made at test time: size, sound, frame times and the picture the
// right way up in both byte orders; and a table of hostile clips (truncated, garbage, an image,
// damaged in the middle, oversized) that give MediaError or fewer frames, never a crash.
#include "engine/media_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/tests/media_clip.h"

namespace engine {
namespace {

using testing::MediaClips;

// Runs VideoDecoder over one short MP4 that is generated once for the suite and shared by the
// tests through the static clips_. One test decodes the intact clip from its file and again from
// its bytes, checking frame count, times and colours. The other changes copies of those bytes, so
// the shared clip stays as it was made. SetUp fails a test before its body when the clip path is
// empty, so the bodies may use the clip without checking.
class MediaDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { clips_ = new MediaClips(MediaClips::Make("decoder")); }
  static void TearDownTestSuite() {
    // Remove() needs the folder path held in the struct, so it has to run before the delete, which
    // frees only the paths.
    clips_->Remove();
    delete clips_;
  }
  void SetUp() override { ASSERT_FALSE(clips_->clip.empty()) << "ffmpeg could not make the clip"; }

  // The pixel at (x, y), y counted from the bottom row.
  static const uint8_t* Pixel(const VideoFrame& f, int x, int y) {
    // Rows are tightly packed at 4 bytes a pixel: (32, 4) in a 64 wide frame is byte (4 * 64 + 32)
    // * 4 = 1152.
    return &f.pixels[(static_cast<size_t>(y) * f.width + x) * 4];
  }

  static MediaClips* clips_;
};

MediaClips* MediaDecoderTest::clips_ = nullptr;

TEST_F(MediaDecoderTest, DecodesEveryFrameTheRightWayUp) {
  auto clip = VideoDecoder::OpenFile(clips_->clip.string());
  EXPECT_EQ(clip->Width(), MediaClips::kWidth);
  EXPECT_EQ(clip->Height(), MediaClips::kHeight);
  EXPECT_TRUE(clip->HasAudio());
  EXPECT_NEAR(clip->Duration(), 0.5, 0.06);
  VideoFrame frame;
  std::vector<double> times;
  while (clip->Next(&frame)) {
    times.push_back(frame.time);
    ASSERT_EQ(frame.pixels.size(), 64u * 48 * 4);
    // Rows 4 and 44 are far from the colour edge at row 24, and the tolerance of 12 absorbs lossy
    // compression.
    const uint8_t* bottom = Pixel(frame, 32, 4);
    const uint8_t* top = Pixel(frame, 32, 44);
    EXPECT_NEAR(bottom[0], 255, 12) << "red below";
    EXPECT_NEAR(bottom[2], 0, 12);
    EXPECT_NEAR(top[0], 0, 12) << "blue above";
    EXPECT_NEAR(top[2], 255, 12);
    EXPECT_EQ(bottom[3], 255);
  }
  ASSERT_EQ(times.size(), static_cast<size_t>(MediaClips::kFrames));
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.1 * i, 0.011) << i;
  EXPECT_FALSE(clip->Next(&frame)) << "stays at its end";

  clip->Rewind();
  ASSERT_TRUE(clip->Next(&frame));
  EXPECT_NEAR(frame.time, 0, 0.011);

  auto bgra = VideoDecoder::OpenBytes(clips_->Bytes(), VideoDecoder::ByteOrder::kBGRA);
  ASSERT_TRUE(bgra->Next(&frame));
  EXPECT_NEAR(Pixel(frame, 32, 4)[2], 255, 12) << "red in the third byte";
  EXPECT_NEAR(Pixel(frame, 32, 4)[0], 0, 12);
}

TEST_F(MediaDecoderTest, HostileClipsFailCleanly) {
  const std::vector<uint8_t> good = clips_->Bytes();
  // Keeps the slices below in bounds: at 1001 bytes the damaged range is 333 to 532, and the
  // 64-byte prefix fits too.
  ASSERT_GT(good.size(), 1000u);
  auto damaged = good;
  for (size_t i = good.size() / 3; i < good.size() / 3 + 200; ++i) damaged[i] ^= 0x5a;
  std::vector<uint8_t> garbage(4096);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919 >> 3);
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                         'R',  0,   0,   0,   1,    0,    0,    0,    1, 8, 6, 0,  0,   0};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;  // false: MediaError at open; true: decoding may stop early or throw
  } cases[] = {
      {"empty", {}, false},
      {"truncated to half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
       false},
      {"the first 64 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 64), false},
      {"garbage", garbage, false},
      {"zeros", std::vector<uint8_t>(8192, 0), false},
      {"an image", std::vector<uint8_t>(std::begin(png), std::end(png)), false},
      {"damaged in the middle", damaged, true},
      {"oversized", std::vector<uint8_t>(VideoDecoder::kMaxClipBytes + 1, 0), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<VideoDecoder> clip;
    try {
      clip = VideoDecoder::OpenBytes(c.bytes);
    } catch (const MediaError&) {
    }
    // Only a row with opens false demands a refusal; the damaged clip may be refused as well, and
    // is then skipped.
    if (!c.opens) {
      EXPECT_EQ(clip, nullptr);
      continue;
    }
    if (!clip) continue;
    VideoFrame frame;
    int frames = 0;
    // The cap of 100 ends the loop should the decoder never report an end; the frame count check
    // then fails.
    try {
      while (clip->Next(&frame) && frames < 100) ++frames;
    } catch (const MediaError&) {
    }
    EXPECT_LE(frames, MediaClips::kFrames);
  }
  EXPECT_THROW(VideoDecoder::OpenFile(clips_->truncated.string()), MediaError);
  EXPECT_THROW(VideoDecoder::OpenFile((clips_->folder / "missing.mp4").string()), MediaError);
}

}  // namespace
}  // namespace engine
