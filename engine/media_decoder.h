// The media kit's video decoder, over FFmpeg (libavformat, libavcodec, libswscale): opens a clip
// from a file or from bytes, and decodes its video frames in presentation order into 4-byte
// pixels (RGBA, or BGRA where the platform's player hands frames out that way), rows bottom-up
// as textures keep them. Audio streams are left undecoded; nothing is drawn or played.
//
//   auto clip = VideoDecoder::OpenFile(path);           // MediaError when it cannot be opened
//   VideoFrame frame;
//   while (clip->Next(&frame)) { ... frame.time, frame.pixels ... }   // MediaError on a fault
//
// Outside bytes are read only through the decoder's own reader: the demuxer may open no other
// file or address (references inside a clip are refused), only common clip containers are
// probed, and sizes stay within the texture limits.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VideoFrame {
  int32_t width = 0, height = 0;
  double time = 0;              // seconds from the clip's start
  std::vector<uint8_t> pixels;  // width x height x 4 bytes, bottom row first
};

class VideoDecoder {
 public:
  enum class ByteOrder { kRGBA, kBGRA };
  // In-memory clips longer than this are refused before a demuxer sees them.
  static constexpr size_t kMaxClipBytes = size_t{64} << 20;
  // Packets read without a frame coming out before the clip counts as broken.
  static constexpr int kMaxPacketsWithoutFrame = 4096;

  static std::unique_ptr<VideoDecoder> OpenFile(const std::string& path,
                                                ByteOrder order = ByteOrder::kRGBA);
  static std::unique_ptr<VideoDecoder> OpenBytes(std::vector<uint8_t> bytes,
                                                 ByteOrder order = ByteOrder::kRGBA);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  // Seconds; 0 when the container does not say.
  double Duration() const;
  bool HasAudio() const;
  // The next frame; false at the end of the clip. A clip whose video cannot be decoded (no
  // frame at all, or a decoder fault) throws MediaError.
  bool Next(VideoFrame* frame);
  // Back to the start (for loops).
  void Rewind();

  struct State;

 private:
  explicit VideoDecoder(std::unique_ptr<State> state);
  static std::unique_ptr<VideoDecoder> Open(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace engine
