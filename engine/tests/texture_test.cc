// Textures: PNG round trips through libpng, JPEG through libjpeg-turbo, a table of hostile and
// oversized images that are refused without touching the texture, screen reads, sprites, and
// the multipart form an upload sends.
#include "engine/texture.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/test_player.h"
#include "engine/web_form.h"

namespace engine {
namespace {

// Checks image loading and saving on bytes built in memory, so no fixture files are needed. One
// helper compresses a solid colour through turbojpeg; the other assembles a PNG signature and
// header chunk by hand. The tests pass these bytes, or the output of EncodeToPNG, to LoadImage and
// then compare size, format and pixels. The screen test keeps a TestPlayer alive while it uses the
// static Screen, and the form test compares the exact bytes a WebForm produces.
std::vector<uint8_t> Jpeg(int width, int height, Color32 fill) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {fill.r, fill.g, fill.b});
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;  // NOLINT(runtime/int)
  // Because out is null and size is zero, turbojpeg allocates the buffer itself, so the bytes are
  // copied out and the buffer is released with tjFree. The pitch of width * 3 means rows without
  // padding.
  tjCompress2(encoder, rgb.data(), width, width * 3, height, TJPF_RGB, &out, &size, TJSAMP_444, 95,
              0);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(encoder);
  return bytes;
}

// A PNG whose header claims the given size, with no image data.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Four type bytes and 13 data bytes make 17. Bytes not set below stay zero, which for PNG means
  // the standard compression and filter methods and no interlacing.
  uint8_t ihdr[17] = {'I', 'H', 'D', 'R'};
  auto be32 = [](uint8_t* p, uint32_t v) {
    p[0] = v >> 24, p[1] = v >> 16, p[2] = v >> 8, p[3] = v;
  };
  be32(ihdr + 4, width);
  be32(ihdr + 8, height);
  // Eight bits per channel, colour type 6, which is RGBA.
  ihdr[12] = 8, ihdr[13] = 6;
  uint8_t length[4];
  // A PNG chunk length counts the data alone, not the type or the CRC, hence 13 and not 17.
  be32(length, 13);
  png.insert(png.end(), length, length + 4);
  png.insert(png.end(), ihdr, ihdr + 17);
  uint8_t crc[4];
  // The CRC covers type and data but not the length field. A correct value keeps a checksum
  // mismatch from being the reason for a refusal.
  be32(crc, static_cast<uint32_t>(crc32(0, ihdr, 17)));
  png.insert(png.end(), crc, crc + 4);
  return png;
}

TEST(TextureTest, PngRoundTripsKeepSizeFormatAndPixels) {
  for (TextureFormat format : {TextureFormat::kRGBA32, TextureFormat::kRGB24}) {
    Texture2D texture(5, 3, format, false);
    texture.SetPixel32(0, 0, {1, 2, 3, 4});
    texture.SetPixel32(4, 2, {250, 128, 7, 255});
    // The 0.5 green channel is stored as 128: 0.5 * 255 = 127.5, rounded up.
    texture.SetPixel(2, 1, Color{1, 0.5f, 0, 1});
    auto png = texture.EncodeToPNG();
    Texture2D back(1, 1);
    ASSERT_TRUE(back.LoadImage(png));
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Height(), 3);
    // A decoded PNG is RGBA32 even when the source texture was RGB24.
    EXPECT_EQ(back.Format(), TextureFormat::kRGBA32);
    EXPECT_EQ(back.GetPixel32(4, 2), (Color32{250, 128, 7, 255}));
    EXPECT_EQ(back.GetPixel32(2, 1), (Color32{255, 128, 0, 255}));
    // RGB24 has no room for the alpha of 4, so that pixel comes back opaque.
    EXPECT_EQ(back.GetPixel32(0, 0),
              format == TextureFormat::kRGB24 ? (Color32{1, 2, 3, 255}) : (Color32{1, 2, 3, 4}));
  }
}

TEST(TextureTest, JpegDecodesToRgb) {
  Texture2D texture(1, 1);
  ASSERT_TRUE(texture.LoadImage(Jpeg(16, 8, {200, 40, 90, 255})));
  EXPECT_EQ(texture.Width(), 16);
  EXPECT_EQ(texture.Height(), 8);
  EXPECT_EQ(texture.Format(), TextureFormat::kRGB24);
  // JPEG is lossy, so the channels are compared within 3 and not exactly.
  Color32 c = texture.GetPixel32(7, 3);
  EXPECT_NEAR(c.r, 200, 3);
  EXPECT_NEAR(c.g, 40, 3);
  EXPECT_NEAR(c.b, 90, 3);
}

TEST(TextureTest, HostileImagesAreRefusedAndLeaveTheTexture) {
  auto jpeg = Jpeg(16, 16, {1, 2, 3, 255});
  Texture2D good(2, 2);
  auto png = good.EncodeToPNG();
  std::vector<std::vector<uint8_t>> cases = {
      {},
      {0x89, 'P', 'N'},
      {'G', 'I', 'F', '8', '9', 'a'},
      std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),     // truncated PNG
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),  // truncated JPEG
      PngHeaderOnly(100000, 100000),                                       // beyond the limits
      PngHeaderOnly(0, 5),
      {0xFF, 0xD8, 0xFF, 0xE0, 0, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // No case in the table claims a size of 3 by 1, so a resize would show in the width and an
    // overwrite in the marked pixel.
    Texture2D texture(3, 1);
    texture.SetPixel32(1, 0, {9, 9, 9, 9});
    EXPECT_FALSE(texture.LoadImage(cases[i]));
    EXPECT_EQ(texture.Width(), 3);
    EXPECT_EQ(texture.GetPixel32(1, 0), (Color32{9, 9, 9, 9}));
  }
  EXPECT_THROW(Texture2D(0, 4), std::invalid_argument);
  EXPECT_THROW(Texture2D(Texture2D::kMaxSide + 1, 1), std::invalid_argument);
}

TEST(TextureTest, ScreenReadsAndSprites) {
  TestPlayer world;
  Screen::SetResolution(10, 6);
  Screen::Fill({5, 5, 5, 255});
  Screen::SetPixel(3, 2, {100, 110, 120, 255});
  Texture2D texture(4, 4, TextureFormat::kRGB24, false);
  // Each of the four numbers loses its fraction: origin (2, 1), size 3 by 2. The end corner is
  // exclusive, so the copy fills columns 1 to 3 and rows 1 to 2 of the texture.
  texture.ReadPixels({2.5f, 1.9f, 3.9f, 2.2f}, 1, 1);  // whole pixels: (2, 1) to (5, 3)
  // Screen pixel (3, 2) lies one right and one up from the origin (2, 1), so it lands one past (1,
  // 1).
  EXPECT_EQ(texture.GetPixel32(2, 2), (Color32{100, 110, 120, 255}));
  EXPECT_EQ(texture.GetPixel32(0, 0), (Color32{0, 0, 0, 255}));  // outside the copy
  EXPECT_EQ(texture.GetPixel32(1, 1), (Color32{5, 5, 5, 255}));
  // Columns 8 to 11 run past the 10-pixel screen.
  EXPECT_THROW(texture.ReadPixels({8, 0, 4, 2}, 0, 0), std::out_of_range);
  // This rectangle fits the screen, but five columns do not fit a texture four wide.
  EXPECT_THROW(texture.ReadPixels({0, 0, 5, 2}, 0, 0), std::out_of_range);

  auto shared = rt::MakeRef<Texture2D>(8, 4);
  auto sprite = Sprite::Create(shared, {0, 0, 8, 4}, {0.5f, 0.5f}, 100);
  EXPECT_EQ(sprite->Texture().get(), shared.get());
  // 1 + 8 = 9 passes the right edge of the 8-pixel texture.
  EXPECT_THROW(Sprite::Create(shared, {1, 0, 8, 4}, {}, 100), std::invalid_argument);
  EXPECT_THROW(Sprite::Create(nullptr, {}, {}, 100), std::invalid_argument);
}

TEST(WebFormTest, MultipartPartsAndHeaderSafeNames) {
  WebForm form;
  EXPECT_EQ(form.Headers().at("Content-Type"), "application/x-www-form-urlencoded");
  form.AddField("frame count", "12&13");
  auto plain = form.Data();
  // Escaping & as %26 keeps the value from being split into a second field.
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "frame+count=12%2613");
  // Adding a file turns the form multipart, and the field added earlier is then written as a part
  // too.
  form.AddBinaryData("file", {1, 0, 2}, "a\"b\r\nX-Evil: 1.png", "image/png");
  EXPECT_TRUE(form.IsMultipart());
  EXPECT_EQ(form.Headers().at("Content-Type"),
            "multipart/form-data; boundary=\"" + form.Boundary() + "\"");
  auto data = form.Data();
  std::string text(data.begin(), data.end());
  EXPECT_NE(text.find("name=\"frame count\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                      "12&13\r\n"),
            std::string::npos);
  // The quote, the CR and the LF each become an underscore, so the name can neither close its
  // quotes nor start a new header line.
  EXPECT_NE(text.find("filename=\"a_b__X-Evil: 1.png\"\r\nContent-Type: image/png\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find("\r\nX-Evil"), std::string::npos);
  // The explicit length of 5 is needed because the pattern contains a zero byte, where a plain C
  // string would end.
  EXPECT_NE(text.find(std::string("\x01\x00\x02\r\n", 5)), std::string::npos);
  // The 6 is two hyphens before the boundary, two after it and the final CRLF.
  EXPECT_EQ(text.substr(text.size() - form.Boundary().size() - 6),
            "--" + form.Boundary() + "--\r\n");
}

}  // namespace
}  // namespace engine
