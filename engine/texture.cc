// Texture pixels, PNG and JPEG through libpng and libjpeg-turbo, sprites and the screen buffer.
#include "engine/texture.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace engine {
namespace {

// Keeps texture pixels as packed bytes and moves them between that store, encoded images and a
// screen buffer that belongs to the running player. GetPixel32 and SetPixel32 hide the byte layout
// of the three formats, and the other pixel-by-pixel methods go through them. One size check
// guards textures, decoded images and the screen, which keeps the later index arithmetic within
// range. A decoder fills a new buffer, and the texture takes it over once decoding has succeeded.
uint8_t ToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// The 64-bit parameters hold libpng's unsigned sizes and the product without overflow. Both limits
// count: 8192 x 2048 is exactly kMaxPixels and passes, while 8192 x 8192 has allowed sides but too
// many pixels.
bool SizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= Texture2D::kMaxSide &&
         height <= Texture2D::kMaxSide && width * height <= Texture2D::kMaxPixels;
}

// The player's frame buffer, made with the player's first use of the screen.
class ScreenBuffer final : public FrameService {
 public:
  // Nothing happens per frame; being a service ties the buffer to the player.
  void FrameUpdate() override {}
  int32_t width = 1280, height = 720;
  // Allocated on the first pixel access: most worlds never look at the screen.
  std::vector<Color32>& Pixels() {
    // Uses the size in force at the first access. Later size changes must refill the vector, as
    // SetResolution does, because indexing relies on width * height entries.
    if (pixels.empty()) pixels.assign(static_cast<size_t>(width) * height, Color32{0, 0, 0, 255});
    return pixels;
  }

 private:
  std::vector<Color32> pixels;
};

// Looked up on every call, so the screen belongs to whichever player is running now.
ScreenBuffer& TheScreen() { return Player::Require().Service<ScreenBuffer>(); }

}  // namespace

Texture2D::Texture2D(int32_t width, int32_t height, TextureFormat format, bool mip_chain)
    : width_(0), height_(0), format_(format), mip_chain_(mip_chain) {
  SetName("");
  Resize(width, height, format);
}

// Both checks come before the first assignment, so a throw changes no member.
void Texture2D::Resize(int32_t width, int32_t height, TextureFormat format) {
  if (!SizeAllowed(width, height)) {
    throw std::invalid_argument("Texture2D: size " + std::to_string(width) + " x " +
                                std::to_string(height) + " is outside the limits");
  }
  // Stride() takes the enum's number as the bytes per pixel, so any other value would give a wrong
  // buffer size.
  if (format != TextureFormat::kAlpha8 && format != TextureFormat::kRGB24 &&
      format != TextureFormat::kRGBA32) {
    throw std::invalid_argument("Texture2D: unsupported format");
  }
  width_ = width;
  height_ = height;
  format_ = format;
  // A 64 x 32 RGB24 texture gets 64 * 32 * 3 = 6144 zero bytes.
  pixels_.assign(static_cast<size_t>(width) * height * Stride(), 0);
}

Color32 Texture2D::GetPixel32(int32_t x, int32_t y) const {
  // Clamping needs sides of at least 1, which SizeAllowed ensures. In a texture 64 wide, x = -5
  // reads column 0 and x = 70 reads column 63.
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * Stride()];
  switch (format_) {
    case TextureFormat::kAlpha8:
      // The format stores no colour, so a pixel reads as white with the stored alpha.
      return {255, 255, 255, p[0]};
    case TextureFormat::kRGB24:
      return {p[0], p[1], p[2], 255};
    default:
      return {p[0], p[1], p[2], p[3]};
  }
}

Color Texture2D::GetPixel(int32_t x, int32_t y) const {
  Color32 c = GetPixel32(x, y);
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

void Texture2D::SetPixel32(int32_t x, int32_t y, Color32 c) {
  // Unlike reading, writing does not clamp, so a stray write cannot overwrite an edge pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * Stride()];
  switch (format_) {
    case TextureFormat::kAlpha8:
      // The colour part is dropped here and reads back as white.
      p[0] = c.a;
      break;
    case TextureFormat::kRGB24:
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
      break;
    default:
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
}

void Texture2D::SetPixel(int32_t x, int32_t y, const Color& c) {
  // ToByte rounds to the nearest step, so 0.5 becomes 128. Negative values and NaN become 0, and
  // values of 1 or more become 255.
  SetPixel32(x, y, {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)});
}

std::vector<Color32> Texture2D::GetPixels32() const {
  std::vector<Color32> out;
  out.reserve(static_cast<size_t>(width_) * height_);
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) out.push_back(GetPixel32(x, y));
  }
  return out;
}

void Texture2D::SetPixels32(std::span<const Color32> colors) {
  // Checked before the first write, so a wrong count leaves the pixels alone and the index below
  // stays inside the span.
  if (colors.size() != static_cast<size_t>(width_) * height_) {
    throw std::invalid_argument("Texture2D: " + std::to_string(colors.size()) + " colours for " +
                                std::to_string(width_) + " x " + std::to_string(height_) +
                                " pixels");
  }
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      SetPixel32(x, y, colors[static_cast<size_t>(y) * width_ + x]);
    }
  }
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes) {
  // The signature checks below read up to four bytes, so shorter input has to leave here.
  if (bytes.size() < 4 || bytes.size() > kMaxEncodedBytes) return false;
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  if (std::memcmp(bytes.data(), kPng, 4) == 0) {
    png_image image;
    // libpng's simplified interface expects a zeroed struct with the version set before reading
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // The header alone gives the size, so a small file that declares a huge image is refused
    // before its buffer is allocated. The read state made by the call above must be freed on this
    // path.
    if (!SizeAllowed(image.width, image.height)) {
      png_image_free(&image);
      return false;
    }
    // Asking for RGBA makes libpng convert grey and palette images as well, so one pixel layout
    // covers them all.
    image.format = PNG_FORMAT_RGBA;
    const int32_t stride = static_cast<int32_t>(image.width) * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * image.height);
    // A negative stride stores the rows bottom-up, as textures keep them.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), -stride, nullptr)) {
      png_image_free(&image);
      return false;
    }
    // The members change from here on, after the last step that can fail.
    width_ = static_cast<int32_t>(image.width);
    height_ = static_cast<int32_t>(image.height);
    format_ = TextureFormat::kRGBA32;
    pixels_ = std::move(pixels);
    return true;
  }
  if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    tjhandle decoder = tjInitDecompress();
    if (!decoder) return false;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* data = const_cast<unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());  // NOLINT(runtime/int)
    // The result of both decoding steps is kept in ok, so that they share the one tjDestroy below.
    bool ok =
        tjDecompressHeader3(decoder, data, size, &width, &height, &subsampling, &colorspace) == 0 &&
        SizeAllowed(width, height);
    std::vector<uint8_t> pixels;
    if (ok) {
      // Three bytes per pixel and a pitch of width * 3 leave no padding between rows, which is how
      // RGB24 pixels are indexed.
      pixels.resize(static_cast<size_t>(width) * height * 3);
      // Warnings (a truncated file among them) count as failures: no half images.
      ok = tjDecompress2(decoder, data, size, pixels.data(), width, width * 3, height, TJPF_RGB,
                         TJFLAG_BOTTOMUP) == 0;
    }
    tjDestroy(decoder);
    if (!ok) return false;
    width_ = width;
    height_ = height;
    format_ = TextureFormat::kRGB24;
    pixels_ = std::move(pixels);
    return true;
  }
  return false;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  std::vector<uint8_t> rgba;
  const uint8_t* source = pixels_.data();
  int32_t stride = width_ * static_cast<int32_t>(Stride());
  // RGB24 and RGBA32 bytes go to libpng straight from pixels_; Alpha8 is first widened to four
  // bytes per pixel in rgba.
  if (format_ == TextureFormat::kRGB24) {
    image.format = PNG_FORMAT_RGB;
  } else {
    image.format = PNG_FORMAT_RGBA;
    if (format_ == TextureFormat::kAlpha8) {
      for (const Color32& c : GetPixels32()) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
      source = rgba.data();
      stride = width_ * 4;
    }
  }
  png_alloc_size_t size = 0;
  // With no buffer this call just computes the size. The negative stride makes libpng start at the
  // last stored row, which is the top of the picture.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, source, -stride, nullptr)) {
    throw std::runtime_error(std::string("EncodeToPNG: ") + image.message);
  }
  std::vector<uint8_t> out(size);
  // size goes in as the buffer's capacity and comes back as the bytes written, so the vector is
  // trimmed to it below.
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, source, -stride, nullptr)) {
    throw std::runtime_error(std::string("EncodeToPNG: ") + image.message);
  }
  out.resize(size);
  return out;
}

void Texture2D::ReadPixels(const Rect& source, int32_t x, int32_t y) {
  auto whole = [](float v) {
    // NaN and infinity become -1, which the range check refuses. 10.9 becomes 10, and -0.5 becomes
    // 0 and is accepted.
    return std::isfinite(v) ? static_cast<int64_t>(std::trunc(v)) : int64_t{-1};
  };
  const int64_t sx = whole(source.x), sy = whole(source.y);
  const int64_t w = whole(source.width), h = whole(source.height);
  ScreenBuffer& screen = TheScreen();
  // Both range checks precede the copy, so a throw leaves the texture unchanged. On a screen 1280
  // wide, x = 1270 with width 20 ends at 1290 and is refused.
  if (sx < 0 || sy < 0 || w < 0 || h < 0 || sx + w > screen.width || sy + h > screen.height) {
    throw std::out_of_range("ReadPixels: the rectangle is outside the screen");
  }
  if (x < 0 || y < 0 || x + w > width_ || y + h > height_) {
    throw std::out_of_range("ReadPixels: the rectangle does not fit the texture");
  }
  auto& pixels = screen.Pixels();
  for (int64_t row = 0; row < h; ++row) {
    for (int64_t col = 0; col < w; ++col) {
      SetPixel32(static_cast<int32_t>(x + col), static_cast<int32_t>(y + row),
                 pixels[static_cast<size_t>((sy + row) * screen.width + sx + col)]);
    }
  }
}

rt::Ref<Sprite> Sprite::Create(const rt::Ref<Texture2D>& texture, const Rect& rect, Vector2 pivot,
                               float pixels_per_unit) {
  if (!IsAlive(texture.get())) throw std::invalid_argument("Sprite: no texture");
  // The condition is written as a negated "all in range" because comparisons with NaN are false,
  // so a NaN rectangle is refused too.
  if (!(rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
        rect.x + rect.width <= texture->Width() && rect.y + rect.height <= texture->Height())) {
    throw std::invalid_argument("Sprite: the rectangle is outside the texture");
  }
  return rt::MakeRef<Sprite>(texture, rect, pivot, pixels_per_unit);
}

void Sprite::DestroyNow() {
  // Gives up the reference, so a destroyed sprite that is still referenced does not keep its
  // texture alive.
  texture_ = nullptr;
  Object::DestroyNow();
}

int32_t Screen::Width() { return TheScreen().width; }
int32_t Screen::Height() { return TheScreen().height; }

void Screen::SetResolution(int32_t width, int32_t height) {
  if (!SizeAllowed(width, height)) throw std::invalid_argument("Screen: size outside the limits");
  ScreenBuffer& screen = TheScreen();
  screen.width = width;
  screen.height = height;
  // Pixels() may allocate here for the first time or return a buffer of the old size; assign
  // brings both to the new size and to opaque black.
  screen.Pixels().assign(static_cast<size_t>(width) * height, Color32{0, 0, 0, 255});
}

Color32 Screen::GetPixel(int32_t x, int32_t y) {
  ScreenBuffer& screen = TheScreen();
  // Outside the screen the result is a default Color32, opaque black, which looks the same as a
  // cleared pixel.
  if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return {};
  return screen.Pixels()[static_cast<size_t>(y) * screen.width + x];
}

void Screen::SetPixel(int32_t x, int32_t y, Color32 color) {
  ScreenBuffer& screen = TheScreen();
  if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return;
  screen.Pixels()[static_cast<size_t>(y) * screen.width + x] = color;
}

void Screen::Fill(Color32 color) {
  auto& pixels = TheScreen().Pixels();
  std::fill(pixels.begin(), pixels.end(), color);
}

}  // namespace engine
