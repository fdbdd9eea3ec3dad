// Big-endian byte buffer: scalar and text encodings, bounds-checked reads, zlib compression.
#include "netwire/byte_buffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "netwire/faults.h"

namespace wire {

namespace {

// Copying through memcpy lets p have any alignment. The host's byte order does not matter, since
// the caller only tests the top bit of each byte.
uint64_t Load64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof(word));
  return word;
}

uint32_t Load32(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof(word));
  return word;
}

// One deflate and one inflate stream per thread, reset before each use: setting up a level-9
// deflate stream allocates about 256 KB, which cost more than compressing a small frame. A stream
// left mid-way by a fault is reset by its next use.
class ZlibStream {
 public:
  explicit ZlibStream(bool deflating) : deflating_(deflating) {
    // Window bits of 15 select the zlib format with a 32 KB window, and both directions use the
    // same value. A failed setup raises the fault kind of its direction: GeneralFault for
    // deflating, CodecFault for inflating.
    int rc = deflating ? deflateInit2(&stream_, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY)
                       : inflateInit2(&stream_, 15);
    if (rc == Z_OK) return;
    if (deflating) throw GeneralFault("compression failed: init");
    throw CodecFault("compressed data is corrupt: init");
  }
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;
  ~ZlibStream() { deflating_ ? deflateEnd(&stream_) : inflateEnd(&stream_); }

  // A reset keeps the allocated state but clears the counters, so total_out afterwards counts one
  // use only; Compress relies on that.
  z_stream& Reset() {
    deflating_ ? deflateReset(&stream_) : inflateReset(&stream_);
    return stream_;
  }

 private:
  z_stream stream_{};
  bool deflating_;
};

// The reference is to the calling thread's single deflate stream. Another call on the same thread
// resets it, so one compression must be finished before the next starts.
z_stream& ThreadDeflater() {
  thread_local ZlibStream stream(true);
  return stream.Reset();
}

z_stream& ThreadInflater() {
  thread_local ZlibStream stream(false);
  return stream.Reset();
}

// Keys and most texts are ASCII: their bytes are or-ed together a word at a time (the last word
// overlapping the one before) and the high bits tested once.
bool IsAscii(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t high = 0;
  if (n >= 8) {
    // The loop stops short of the last word, which the next line loads from the end. For n = 13
    // the loads start at 0 and 5; for n = 8 the loop does not run and the single load covers
    // everything.
    for (size_t i = 0; i + 8 < n; i += 8) high |= Load64(p + i);
    high |= Load64(p + n - 8);
  } else if (n >= 4) {
    // Two overlapping loads cover 4 to 7 bytes: for n = 5 they start at 0 and 1.
    high = Load32(p) | Load32(p + n - 4);
  } else {
    for (size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
  }
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace

// The source is left empty, at position 0 and not compressed. The rt::Object base is constructed
// fresh instead of being taken from the source.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : rt::Object(),
      bytes_(std::move(other.bytes_)),
      position_(std::exchange(other.position_, 0)),
      compressed_(std::exchange(other.compressed_, false)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  bytes_ = std::move(other.bytes_);
  position_ = std::exchange(other.position_, 0);
  compressed_ = std::exchange(other.compressed_, false);
  return *this;
}

void ByteBuffer::SetBytes(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  compressed_ = false;
}

// Swapping with a new vector leaves bytes_ empty for certain. The position and the compressed flag
// keep their values.
std::vector<uint8_t> ByteBuffer::TakeBytes() {
  std::vector<uint8_t> out;
  out.swap(bytes_);
  return out;
}

void ByteBuffer::WriteBytes(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteBuffer::WriteBytes(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  // The offset is compared with the size first, so the subtraction cannot wrap. With 10 bytes and
  // offset 8, a count of 3 fails because 2 < 3; offset 10 with count 0 passes and appends nothing.
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > bytes.size() ||
      bytes.size() - offset < static_cast<size_t>(count)) {
    throw ArgumentFault("read past the end of the buffer");
  }
  WriteBytes(bytes.subspan(offset, count));
}

void ByteBuffer::ThrowTypeIdRange(int32_t value) {
  throw OverflowFault("type id outside 0..255: {}", value);
}

void ByteBuffer::ThrowWriteOnCompressed() {
  throw GeneralFault("cannot write typed data to a compressed buffer");
}

void ByteBuffer::ThrowReadOnCompressed() {
  throw GeneralFault("cannot read typed data from a compressed buffer");
}

void ByteBuffer::ThrowReadPastEnd() { throw ArgumentFault("read past the end of the buffer"); }

void ByteBuffer::ThrowByteOutOfRange() { throw OutOfRangeFault("read past the end of the buffer"); }

void ByteBuffer::WriteUtf(std::string_view text) {
  CheckWritable();
  if (text.size() > static_cast<size_t>(kMaxUtfBytes)) {
    throw FormatFault("text too long for a short string: more than {} bytes of UTF-8",
                      kMaxUtfBytes);
  }
  // The limit check above makes this cast lossless. The count is in bytes, not characters: a
  // single U+00E9 is written as 00 02 C3 A9.
  WriteScalar(static_cast<uint16_t>(text.size()));
  Append(text.data(), text.size());
}

void ByteBuffer::WriteText(std::string_view text) {
  CheckWritable();
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw OverflowFault("text too long for a long string");
  }
  // The count is a signed 32-bit value, so "abc" becomes 00 00 00 03 61 62 63.
  WriteScalar(static_cast<int32_t>(text.size()));
  Append(text.data(), text.size());
}

std::vector<uint8_t> ByteBuffer::ReadBytes(int32_t count) {
  // Tested before Peek, which would report a negative count as an ArgumentFault instead.
  if (count < 0) throw OverflowFault("negative byte count: {}", count);
  const uint8_t* at = Peek(count);
  std::vector<uint8_t> out(at, at + count);
  position_ += count;
  return out;
}

std::string ByteBuffer::ReadUtf8(int32_t n) {
  // Peek rejects a negative n, which ReadText can pass on from its 32-bit prefix. The length
  // prefix has been consumed by then, so after a failure the position is just behind it.
  std::string_view text(reinterpret_cast<const char*>(Peek(n)), n);
  position_ += n;
  return IsAscii(text) ? std::string(text) : SanitizeUtf8(text);
}

void ByteBuffer::Compress() {
  if (compressed_) throw GeneralFault("buffer is already compressed");
  z_stream& stream = ThreadDeflater();
  // deflateBound gives the worst-case output size for this stream, so one call with Z_FINISH is
  // enough and any result but Z_STREAM_END is a failure. The content is replaced only after that
  // check.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes_.size())));
  stream.next_in = bytes_.data();
  stream.avail_in = static_cast<uInt>(bytes_.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&stream, Z_FINISH);
  if (rc != Z_STREAM_END) throw GeneralFault("compression failed: {}", rc);
  out.resize(stream.total_out);
  bytes_ = std::move(out);
  position_ = 0;
  compressed_ = true;
}

void ByteBuffer::Uncompress(size_t limit) {
  z_stream& stream = ThreadInflater();
  std::vector<uint8_t> out;
  // The first step is four times the compressed size, kept within 256 bytes and 64 KB: 10 bytes of
  // input give 256, 1000 give 4000.
  size_t chunk = std::clamp<size_t>(bytes_.size() * 4, 256, 64u << 10);
  stream.next_in = bytes_.data();
  stream.avail_in = static_cast<uInt>(bytes_.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // out never grows past limit, so the subtraction below cannot wrap, and this check keeps grow
    // above 0. A limit of 0 fails at once.
    if (out.size() == limit) {
      throw CodecFault("uncompressed data exceeds the limit of {} bytes", limit);
    }
    size_t old = out.size();
    // Output doubles once it has reached the chunk size: a chunk of 256 gives 256, 512, 1024 and
    // so on, with the last step cut to the limit.
    size_t grow = std::min(std::max(chunk, old), limit - old);
    out.resize(old + grow);
    // Set again on each pass, because the resize may have moved the storage.
    stream.next_out = out.data() + old;
    stream.avail_out = static_cast<uInt>(grow);
    rc = inflate(&stream, Z_NO_FLUSH);
    // Cuts the unused tail, so that out.size() is the number of bytes produced; the limit check
    // and the next write offset depend on it.
    out.resize(old + grow - stream.avail_out);
    // Z_BUF_ERROR means that inflate could make no progress. With input left, the loop goes on
    // with more output room; without input, the stream can never end.
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) throw CodecFault("compressed data is truncated");
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      throw CodecFault("compressed data is corrupt: {}",
                       stream.msg ? std::string(stream.msg) : std::to_string(rc));
    }
    // All input is used and there was still room for output, so inflate is waiting for bytes that
    // will not come. If the room had run out, output could still be pending and the loop must
    // continue.
    if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      throw CodecFault("compressed data is truncated");
    }
  }
  bytes_ = std::move(out);
  position_ = 0;
  compressed_ = false;
}

std::string SanitizeUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Lead byte: how many continuation bytes follow and the allowed range of the first one
    // (which excludes overlong forms, surrogates and code points past U+10FFFF).
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence; each is replaced on
      // its own.
      out.append(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
      unsigned char cc = s[j];
      // Only the first continuation byte has the narrowed range; later ones may be anything from
      // 80 to BF.
      unsigned char min = got == 0 ? lo : 0x80;
      unsigned char max = got == 0 ? hi : 0xBF;
      if (cc < min || cc > max) break;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(reinterpret_cast<const char*>(s + i), j - i);
    } else {
      // The valid beginning of a broken sequence gets one replacement, and scanning resumes at the
      // byte that broke it. E2 82 41 gives U+FFFD and "A"; ED A0 80, a surrogate, gives three
      // replacements because A0 and 80 are then looked at as lead bytes.
      out.append(kReplacement);
    }
    i = j;
  }
  return out;
}

}  // namespace wire
