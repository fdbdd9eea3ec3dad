// Textures, sprites and the headless screen.
//
//   auto t = rt::MakeRef<Texture2D>(64, 32, TextureFormat::kRGB24, false);
//   t->LoadImage(png_or_jpeg_bytes);        // decoded with libpng / libjpeg-turbo
//   auto png = t->EncodeToPNG();            // a real PNG file
//   t->ReadPixels({0, 0, 64, 32}, 0, 0);    // from the screen; Apply() publishes the change
//   auto s = Sprite::Create(t, {0, 0, 64, 32}, {0.5f, 0.5f}, 100);
//
// Pixel rows run bottom-up as the engine has it: (0, 0) is the lower-left pixel. The screen is a
// frame buffer that nothing renders into: tests paint it (Screen::SetPixel, Screen::Fill) and
// captures read it back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/player.h"

namespace engine {

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color32&, const Color32&) = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class TextureFormat : int32_t { kAlpha8 = 1, kRGB24 = 3, kRGBA32 = 4 };

class Texture2D : public Object {
 public:
  static constexpr const char* kTypeName = "Texture2D";
  // Larger sides or more pixels are refused, by the constructor and by the decoder.
  static constexpr int32_t kMaxSide = 8192;
  static constexpr int64_t kMaxPixels = int64_t{4096} * 4096;
  // Encoded images longer than this are refused before a decoder sees them.
  static constexpr size_t kMaxEncodedBytes = 32u << 20;

  // Throws std::invalid_argument for sizes below 1 or above the limits. Pixels start clear
  // (0, 0, 0, 0); formats without alpha read alpha 255.
  Texture2D(int32_t width, int32_t height, TextureFormat format = TextureFormat::kRGBA32,
            bool mip_chain = true);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TextureFormat Format() const { return format_; }
  bool MipChain() const { return mip_chain_; }

  // Out-of-range coordinates are clamped to the edge, as the engine's clamp wrap mode reads.
  Color32 GetPixel32(int32_t x, int32_t y) const;
  Color GetPixel(int32_t x, int32_t y) const;
  // Out-of-range coordinates are ignored. Values are kept as the format stores them.
  void SetPixel(int32_t x, int32_t y, const Color& color);
  void SetPixel32(int32_t x, int32_t y, Color32 color);
  std::vector<Color32> GetPixels32() const;
  // Every pixel, bottom row first; throws std::invalid_argument unless there is one colour per
  // pixel.
  void SetPixels32(std::span<const Color32> colors);

  // PNG or JPEG content replaces the size and pixels (RGBA32 for PNG, RGB24 for JPEG); false,
  // leaving the texture as it was, for anything else, for damaged images and for images beyond
  // the limits.
  bool LoadImage(std::span<const uint8_t> bytes);
  // The pixels as a PNG file (RGB for RGB24, grey for Alpha8 is stored as RGBA), bottom row
  // last as PNG orders rows.
  std::vector<uint8_t> EncodeToPNG() const;
  // Copies the screen's pixels of the rectangle (whole pixels, cut toward zero) into this
  // texture with their lower-left corner at (x, y). Throws std::out_of_range when the rectangle
  // leaves the screen or does not fit the texture.
  void ReadPixels(const Rect& source, int32_t x, int32_t y);
  // Publishes pixel changes; counted for tests.
  void Apply() { ++applied_; }
  int32_t AppliedCount() const { return applied_; }

 private:
  size_t Stride() const { return static_cast<size_t>(format_); }
  void Resize(int32_t width, int32_t height, TextureFormat format);

  int32_t width_, height_;
  TextureFormat format_;
  bool mip_chain_;
  std::vector<uint8_t> pixels_;  // rows bottom-up, Stride() bytes a pixel
  int32_t applied_ = 0;
};

class Sprite : public Object {
 public:
  // Throws std::invalid_argument for no texture or a rectangle outside it.
  static rt::Ref<Sprite> Create(const rt::Ref<Texture2D>& texture, const Rect& rect, Vector2 pivot,
                                float pixels_per_unit = 100);

  Sprite(rt::Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixels_per_unit)
      : texture_(std::move(texture)),
        rect_(rect),
        pivot_(pivot),
        pixels_per_unit_(pixels_per_unit) {}
  const rt::Ref<Texture2D>& Texture() const { return texture_; }
  const Rect& GetRect() const { return rect_; }
  Vector2 Pivot() const { return pivot_; }
  float PixelsPerUnit() const { return pixels_per_unit_; }

 protected:
  void DestroyNow() override;

 private:
  rt::Ref<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixels_per_unit_;
};

// The screen: its size in pixels and a frame buffer, kept by the running player (1280 x 720 and
// black until set).
class Screen {
 public:
  static int32_t Width();
  static int32_t Height();
  // Throws std::invalid_argument for sizes below 1 or above the texture limits. Clears the
  // frame buffer.
  static void SetResolution(int32_t width, int32_t height);
  static Color32 GetPixel(int32_t x, int32_t y);
  static void SetPixel(int32_t x, int32_t y, Color32 color);
  static void Fill(Color32 color);
};

}  // namespace engine
