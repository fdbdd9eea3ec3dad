// Demuxing, decoding and pixel conversion of clips through FFmpeg.
#include "engine/media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/texture.h"

namespace engine {

namespace {

// 1 << 16 is 65536 bytes, the size of the block Open hands to FFmpeg's I/O context.
constexpr int kReadBufferSize = 1 << 16;
// Containers a clip comes in; anything else is refused without probing it.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,flv,ogg";

// The error text for a negative FFmpeg code. The array starts zeroed, so the string is terminated
// whatever av_strerror writes.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The demuxer opens nothing by itself: no nested files, playlists or addresses.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  // AVERROR turns the errno value into a negative result, which the demuxer takes as a failed
  // open.
  return AVERROR(EPERM);
}

}  // namespace

// Everything one open clip owns. FFmpeg keeps this object's address as the callbacks' opaque
// pointer, so a State must stay where it was allocated; moving the unique_ptr that holds it is
// fine.
struct VideoDecoder::State {
  // The source: a file or bytes, read through callbacks.
  std::FILE* file = nullptr;
  std::vector<uint8_t> bytes;
  // The read offset into bytes. A clip read from a file uses the FILE's own position instead.
  size_t position = 0;

  ByteOrder order = ByteOrder::kRGBA;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool has_audio = false;
  // Set once the decoder has been sent its end-of-input packet; Rewind clears it together with a
  // flush.
  bool draining = false;
  bool finished = false;
  // Frames delivered since opening. Rewind leaves it alone, so the "no video frame" error can come
  // only from a clip that never gave one.
  int64_t frames = 0;
  int32_t width = 0, height = 0;
  // The input size and format the scaler was built for; Next builds a new one when a frame
  // differs.
  int scaler_width = 0, scaler_height = 0, scaler_format = -1;

  // Also runs for a half-opened State when Open throws, so each member may still be null. The
  // format context goes before the I/O context it reads through, and the file goes last because
  // the callbacks read from it.
  ~State() {
    if (scaler) sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
    if (io) {
      // Freed through the context, since FFmpeg may have replaced the buffer that Open allocated.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (file) std::fclose(file);
  }

  static int Read(void* opaque, uint8_t* out, int size) {
    auto* s = static_cast<State*>(opaque);
    if (size <= 0) return 0;
    if (s->file) {
      size_t got = std::fread(out, 1, static_cast<size_t>(size), s->file);
      // The end is signalled with AVERROR_EOF, as FFmpeg's read callbacks require, and not with a
      // count of zero.
      return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
    // The inner min keeps the unsigned subtraction from wrapping. With 100 bytes, position 90 and
    // size 64, left is 10 and 10 bytes are copied; the next call finds 0 left and reports the end.
    size_t left = s->bytes.size() - std::min(s->position, s->bytes.size());
    size_t got = std::min(left, static_cast<size_t>(size));
    if (got == 0) return AVERROR_EOF;
    std::memcpy(out, s->bytes.data() + s->position, got);
    s->position += got;
    return static_cast<int>(got);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<State*>(opaque);
    // AVSEEK_FORCE is a flag that may be combined with whence; it is stripped so the comparisons
    // below match.
    whence &= ~AVSEEK_FORCE;
    if (s->file) {
      // A size query must not move the reader, so the position is noted, the end measured and the
      // position restored.
      if (whence == AVSEEK_SIZE) {
        long here = std::ftell(s->file);
        if (std::fseek(s->file, 0, SEEK_END) != 0) return -1;
        long size = std::ftell(s->file);
        std::fseek(s->file, here, SEEK_SET);
        return size;
      }
      if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
      if (std::fseek(s->file, static_cast<long>(offset), whence) != 0) return -1;
      return std::ftell(s->file);
    }
    const auto size = static_cast<int64_t>(s->bytes.size());
    int64_t target;
    switch (whence) {
      case AVSEEK_SIZE:
        return size;
      case SEEK_SET:
        target = offset;
        break;
      case SEEK_CUR:
        target = static_cast<int64_t>(s->position) + offset;
        break;
      case SEEK_END:
        target = size + offset;
        break;
      default:
        return -1;
    }
    // Tested before position changes, so a refused seek leaves the reader where it was. With 1000
    // bytes, SEEK_END and -100 give 900; a target of exactly 1000 is allowed, and the next read
    // reports the end.
    if (target < 0 || target > size) return -1;
    s->position = static_cast<size_t>(target);
    return target;
  }
};

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because destroying the unique_ptr needs State to be a complete type, and the header
// only declares it.
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::OpenFile(const std::string& path, ByteOrder order) {
  auto state = std::make_unique<State>();
  state->order = order;
  state->file = std::fopen(path.c_str(), "rb");
  if (!state->file) throw MediaError("cannot open the clip " + path);
  return Open(std::move(state));
}

std::unique_ptr<VideoDecoder> VideoDecoder::OpenBytes(std::vector<uint8_t> bytes, ByteOrder order) {
  // Exactly 64 MiB (67108864 bytes) still passes; one byte more is refused.
  if (bytes.size() > kMaxClipBytes) throw MediaError("the clip is too large");
  if (bytes.empty()) throw MediaError("the clip is empty");
  auto state = std::make_unique<State>();
  state->order = order;
  state->bytes = std::move(bytes);
  return Open(std::move(state));
}

// Takes over a State with its source set and builds the I/O context, demuxer and decoder in that
// order. On a throw the State is destroyed, which releases whatever had been set up by then.
std::unique_ptr<VideoDecoder> VideoDecoder::Open(std::unique_ptr<State> state) {
  // FFmpeg's log level is global to the process, so this silences its other users too.
  av_log_set_level(AV_LOG_QUIET);
  State& s = *state;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferSize));
  if (!buffer) throw MediaError("out of memory");
  s.io = avio_alloc_context(buffer, kReadBufferSize, 0, &s, &State::Read, nullptr, &State::Seek);
  if (!s.io) {
    // Without an I/O context the State does not own the buffer yet, so it is freed by hand.
    av_free(buffer);
    throw MediaError("out of memory");
  }
  s.format = avformat_alloc_context();
  if (!s.format) throw MediaError("out of memory");
  s.format->pb = s.io;
  // Marks pb as the caller's, so avformat_close_input leaves the I/O context for ~State to free.
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.format->io_open = &RefuseOpen;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kFormats, 0);
  int result = avformat_open_input(&s.format, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (result < 0) {
    s.format = nullptr;  // freed by the failed open
    throw MediaError("not a clip that can be opened: " + AvError(result));
  }
  result = avformat_find_stream_info(s.format, nullptr);
  if (result < 0) throw MediaError("the clip's streams cannot be read: " + AvError(result));
  for (unsigned i = 0; i < s.format->nb_streams; ++i) {
    if (s.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) s.has_audio = true;
  }
  s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s.stream < 0) throw MediaError("the clip has no video");
  const AVCodecParameters* parameters = s.format->streams[s.stream]->codecpar;
  // Checked before a decoder is created. The product is taken in 64 bits: 50000 x 50000 is
  // 2500000000, which overflows a 32-bit int.
  if (parameters->width < 1 || parameters->height < 1 || parameters->width > Texture2D::kMaxSide ||
      parameters->height > Texture2D::kMaxSide ||
      int64_t{parameters->width} * parameters->height > Texture2D::kMaxPixels) {
    throw MediaError("the clip's picture size is out of range");
  }
  s.width = parameters->width;
  s.height = parameters->height;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder) throw MediaError("the clip's video codec is not supported");
  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec) throw MediaError("out of memory");
  // The decoder needs the container's codec parameters, such as its setup data, before
  // avcodec_open2.
  if (avcodec_parameters_to_context(s.codec, parameters) < 0) {
    throw MediaError("the clip's video parameters are damaged");
  }
  // Frames come out on the caller's thread, in order.
  s.codec->thread_count = 1;
  result = avcodec_open2(s.codec, decoder, nullptr);
  if (result < 0) throw MediaError("the clip's video decoder cannot start: " + AvError(result));
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.packet || !s.frame) throw MediaError("out of memory");
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(state)));
}

int32_t VideoDecoder::Width() const { return state_->width; }
int32_t VideoDecoder::Height() const { return state_->height; }
bool VideoDecoder::HasAudio() const { return state_->has_audio; }

// The container's duration counts in AV_TIME_BASE units, a million to the second: 2500000 gives
// 2.5. An unknown duration is negative and gives 0.
double VideoDecoder::Duration() const {
  if (state_->format->duration <= 0) return 0;
  return static_cast<double>(state_->format->duration) / AV_TIME_BASE;
}

// Asks the decoder for a frame, feeds it packets until one comes out, then converts it into out.
// When it returns false, out is untouched.
bool VideoDecoder::Next(VideoFrame* out) {
  State& s = *state_;
  if (s.finished) return false;
  int packets = 0;
  for (;;) {
    // Receiving comes before reading because one packet can yield several frames, and a draining
    // decoder gives frames without new packets.
    int result = avcodec_receive_frame(s.codec, s.frame);
    if (result == 0) break;
    if (result == AVERROR_EOF) {
      s.finished = true;
      if (s.frames == 0) throw MediaError("the clip holds no video frame that can be decoded");
      return false;
    }
    if (result != AVERROR(EAGAIN))
      throw MediaError("the clip's video is damaged: " + AvError(result));
    if (s.draining) {
      s.finished = true;
      return false;
    }
    // Counted afresh in each call, with packets of other streams included: 4096 reads are allowed,
    // and the next attempt throws.
    if (++packets > kMaxPacketsWithoutFrame) throw MediaError("the clip's video is damaged");
    result = av_read_frame(s.format, s.packet);
    if (result < 0) {
      // The end of the input (or a read fault past the last good packet): drain the decoder.
      s.draining = true;
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    if (s.packet->stream_index == s.stream) {
      result = avcodec_send_packet(s.codec, s.packet);
      // A packet the decoder calls invalid data is passed over, so one damaged packet does not end
      // the clip.
      if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_INVALIDDATA) {
        av_packet_unref(s.packet);
        throw MediaError("the clip's video is damaged: " + AvError(result));
      }
    }
    // av_read_frame hands over a reference to the packet's data, which has to be dropped before
    // the next read, also for packets of other streams.
    av_packet_unref(s.packet);
  }

  AVFrame* f = s.frame;
  // The decoded size can differ from the one the container declared, so it gets its own check.
  if (f->width < 1 || f->height < 1 || f->width > Texture2D::kMaxSide ||
      f->height > Texture2D::kMaxSide) {
    throw MediaError("a frame's picture size is out of range");
  }
  // A clip whose frames change size is scaled to its first size: the texture keeps its size.
  if (!s.scaler || s.scaler_width != f->width || s.scaler_height != f->height ||
      s.scaler_format != f->format) {
    if (s.scaler) sws_freeContext(s.scaler);
    s.scaler =
        sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), s.width,
                       s.height, s.order == ByteOrder::kBGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA,
                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler) throw MediaError("a frame's pixel format cannot be converted");
    s.scaler_width = f->width;
    s.scaler_height = f->height;
    s.scaler_format = f->format;
  }
  out->width = s.width;
  out->height = s.height;
  const size_t row = static_cast<size_t>(s.width) * 4;
  // A caller that passes the same VideoFrame again reuses its buffer, as the size does not change
  // within a clip.
  out->pixels.resize(row * static_cast<size_t>(s.height));
  // Written bottom row first: the destination starts at the last row with a negative stride.
  uint8_t* planes[4] = {out->pixels.data() + row * static_cast<size_t>(s.height - 1), nullptr,
                        nullptr, nullptr};
  // For a 4 x 3 picture a row is 16 bytes: writing starts at byte 32 and steps to 16, then 0.
  int strides[4] = {-static_cast<int>(row), 0, 0, 0};
  if (sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides) <= 0) {
    av_frame_unref(f);
    throw MediaError("a frame cannot be converted");
  }
  const AVRational base = s.format->streams[s.stream]->time_base;
  int64_t stamp = f->best_effort_timestamp;
  // Stamps count in the stream's time base: 45000 at 1/90000 is 0.5 seconds. A missing stamp gives
  // 0 and a negative one is raised to 0.
  out->time =
      stamp == AV_NOPTS_VALUE ? 0 : std::max(0.0, static_cast<double>(stamp) * av_q2d(base));
  av_frame_unref(f);
  ++s.frames;
  return true;
}

// Flushing drops the frames buffered from the old position and takes the decoder out of its
// drained state; only then may the two flags be cleared.
void VideoDecoder::Rewind() {
  State& s = *state_;
  if (av_seek_frame(s.format, s.stream, 0, AVSEEK_FLAG_BACKWARD) < 0) {
    throw MediaError("the clip cannot be played again from its start");
  }
  avcodec_flush_buffers(s.codec);
  s.draining = false;
  s.finished = false;
}

}  // namespace engine
