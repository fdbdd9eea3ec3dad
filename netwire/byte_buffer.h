// The byte container of the binary game-server protocol: a growing byte array with a read
// position, big-endian scalar reads and writes, length-prefixed UTF-8 texts, and zlib compression
// of the whole content. Every typed object is encoded into and decoded from one of these.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/object.h"

namespace wire {

class ByteBuffer : public rt::Object {
 public:
  // Inflating received data stops with a CodecFault past this many bytes unless the caller
  // passes its own limit.
  static constexpr size_t kDefaultUncompressLimit = 16u << 20;
  // The longest text WriteUtf accepts, in UTF-8 bytes.
  static constexpr int32_t kMaxUtfBytes = 32767;

  ByteBuffer() = default;
  explicit ByteBuffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // Replaces the content and clears the compressed flag; the position stays.
  void SetBytes(std::vector<uint8_t> bytes);
  // Hands the content over, leaving the buffer empty.
  std::vector<uint8_t> TakeBytes();
  int32_t Length() const { return static_cast<int32_t>(bytes_.size()); }
  int32_t Position() const { return position_; }
  // Any value is accepted; the next read checks it.
  void SetPosition(int32_t position) { position_ = position; }
  bool IsCompressed() const { return compressed_; }
  void SetCompressed(bool compressed) { compressed_ = compressed; }
  // Room for this many bytes in all; the content does not change.
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }
  // Bytes left between the position and the end (0 when the position is outside).
  int32_t Remaining() const {
    return position_ < 0 || position_ >= Length() ? 0 : Length() - position_;
  }

  // Raw writes; they work on a compressed buffer too, so the framing layer can append received
  // bytes to a body it has already marked compressed.
  void WriteByte(uint8_t value) { bytes_.push_back(value); }
  void WriteBytes(std::span<const uint8_t> bytes);
  // Appends count bytes of bytes from offset; a range outside bytes is an ArgumentFault.
  void WriteBytes(std::span<const uint8_t> bytes, int32_t offset, int32_t count);
  // One byte after a range check (0..255, else OverflowFault).
  void WriteTypeId(int32_t value) {
    if (value < 0 || value > 255) ThrowTypeIdRange(value);
    bytes_.push_back(static_cast<uint8_t>(value));
  }

  // Typed writes; each fails with GeneralFault on a compressed buffer.
  void WriteBool(bool value) {
    CheckWritable();
    bytes_.push_back(value ? 1 : 0);
  }
  void WriteShort(int16_t value) { WriteScalar(value); }
  void WriteUShort(uint16_t value) { WriteScalar(value); }
  void WriteInt(int32_t value) { WriteScalar(value); }
  void WriteLong(int64_t value) { WriteScalar(value); }
  void WriteFloat(float value) { WriteScalar(value); }
  void WriteDouble(double value) { WriteScalar(value); }
  // 16-bit byte count then UTF-8; more than kMaxUtfBytes is a FormatFault, nothing appended.
  void WriteUtf(std::string_view text);
  // 32-bit byte count then UTF-8.
  void WriteText(std::string_view text);

  // Raw read; works on a compressed buffer. Negative count: OverflowFault; too few bytes:
  // ArgumentFault; either way the position stays.
  std::vector<uint8_t> ReadBytes(int32_t count);

  // Typed reads; each fails with GeneralFault on a compressed buffer. ReadByte and ReadBool
  // advance the position even when they fail (OutOfRangeFault); the others fail with
  // ArgumentFault and do not move past the failing field. Texts with invalid UTF-8 decode with
  // U+FFFD in place of the bad sequences.
  uint8_t ReadByte() {
    CheckReadable();
    int32_t p = position_;
    // The position moves on even when the read fails, as callers that count attempts expect.
    position_ = p == std::numeric_limits<int32_t>::max() ? p : p + 1;
    if (p < 0 || p >= Length()) ThrowByteOutOfRange();
    return bytes_[p];
  }
  bool ReadBool() { return ReadByte() == 1; }
  int16_t ReadShort() { return ReadScalar<int16_t>(); }
  uint16_t ReadUShort() { return ReadScalar<uint16_t>(); }
  int32_t ReadInt() { return ReadScalar<int32_t>(); }
  int64_t ReadLong() { return ReadScalar<int64_t>(); }
  float ReadFloat() { return ReadScalar<float>(); }
  double ReadDouble() { return ReadScalar<double>(); }
  std::string ReadUtf() { return ReadUtf8(ReadUShort()); }
  std::string ReadText() { return ReadUtf8(ReadInt()); }
  // A run of count scalars of one kind, as the typed arrays hold them. Too few bytes is an
  // ArgumentFault raised before anything is allocated; the position stays.
  template <typename T>
  std::vector<T> ReadScalars(int32_t count) {
    CheckReadable();
    if (count < 0 || static_cast<size_t>(count) > Remaining() / sizeof(T)) ThrowReadPastEnd();
    const uint8_t* at = Peek(count * static_cast<int32_t>(sizeof(T)));
    std::vector<T> values(count);
    for (T& value : values) {
      value = FromNetworkOrder<T>(at);
      at += sizeof(T);
    }
    position_ += count * static_cast<int32_t>(sizeof(T));
    return values;
  }

  // Replaces the whole content (from byte 0) by one zlib stream at level 9; position 0.
  void Compress();
  // Replaces the content by its inflation; position 0. Corrupt or truncated data, or more than
  // limit bytes of output, is a CodecFault and leaves the content unchanged.
  void Uncompress(size_t limit = kDefaultUncompressLimit);

  // Reverses bytes in place on a little-endian host (network order <-> host order).
  static std::span<uint8_t> ToNetworkOrder(std::span<uint8_t> bytes) {
    if constexpr (std::endian::native == std::endian::little) {
      for (size_t i = 0, j = bytes.size(); i + 1 < j; ++i, --j) std::swap(bytes[i], bytes[j - 1]);
    }
    return bytes;
  }

 private:
  // The checks are inline because every scalar of a message body passes them; the throws are not.
  [[noreturn]] static void ThrowWriteOnCompressed();
  [[noreturn]] static void ThrowReadOnCompressed();
  [[noreturn]] static void ThrowReadPastEnd();
  [[noreturn]] static void ThrowByteOutOfRange();
  [[noreturn]] static void ThrowTypeIdRange(int32_t value);
  void CheckWritable() const {
    if (compressed_) ThrowWriteOnCompressed();
  }
  void CheckReadable() const {
    if (compressed_) ThrowReadOnCompressed();
  }
  // The next n bytes at the position, checked; does not move the position.
  const uint8_t* Peek(int32_t n) const {
    if (n < 0 || position_ < 0 || position_ > Length() || Length() - position_ < n) {
      ThrowReadPastEnd();
    }
    return bytes_.data() + position_;
  }
  template <typename T>
  void WriteScalar(T value) {
    CheckWritable();
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    ToNetworkOrder(raw);
    Append(raw, sizeof(raw));
  }
  // Appends n bytes as bytes, so that the vector copies them in one move whatever type the
  // caller holds them in.
  void Append(const void* data, size_t n) {
    const auto* at = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), at, at + n);
  }
  template <typename T>
  static T FromNetworkOrder(const uint8_t* at) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, at, sizeof(T));
    ToNetworkOrder(raw);
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }
  template <typename T>
  T ReadScalar() {
    CheckReadable();
    T value = FromNetworkOrder<T>(Peek(sizeof(T)));
    position_ += sizeof(T);
    return value;
  }
  std::string ReadUtf8(int32_t n);

  std::vector<uint8_t> bytes_;
  int32_t position_ = 0;
  bool compressed_ = false;
};

// Replaces every invalid UTF-8 sequence by U+FFFD; valid input comes back unchanged.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace wire
