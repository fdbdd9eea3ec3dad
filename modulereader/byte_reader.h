// Bounds-checked little-endian reading over a byte span, shared by every decoder in the reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "modulereader/module_format_error.h"

namespace cil::internal {

[[noreturn]] inline void Fail(const std::string& what) { throw ModuleFormatError(what); }

// A cursor over bytes that never reads past its end: every read that would overrun raises
// ModuleFormatError naming `context_` and the position.
class ByteReader {
 public:
  ByteReader(std::span<const uint8_t> bytes, std::string_view context)
      : bytes_(bytes), context_(context) {}

  size_t Position() const { return pos_; }
  size_t Size() const { return bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }

  void Seek(size_t pos) {
    if (pos > bytes_.size()) Overrun(pos - pos_);
    pos_ = pos;
  }
  void Skip(size_t n) { Need(n), pos_ += n; }
  void Align4() { Seek((pos_ + 3) & ~size_t{3}); }

  uint8_t Peek() const {
    Need(1);
    return bytes_[pos_];
  }
  uint8_t U8() {
    Need(1);
    return bytes_[pos_++];
  }
  uint16_t U16() { return static_cast<uint16_t>(Fixed(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Fixed(4)); }
  uint64_t U64() { return Fixed(8); }
  uint32_t Sized(int size) { return static_cast<uint32_t>(Fixed(size)); }

  std::span<const uint8_t> Bytes(size_t n) {
    Need(n);
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  // ECMA-335 compressed unsigned integer (1, 2 or 4 bytes).
  uint32_t CompressedU32() {
    uint8_t b0 = U8();
    if ((b0 & 0x80) == 0) return b0;
    if ((b0 & 0xC0) == 0x80) return (uint32_t{b0 & 0x3Fu} << 8) | U8();
    if ((b0 & 0xE0) == 0xC0) {
      uint32_t v = uint32_t{b0 & 0x1Fu} << 24;
      v |= uint32_t{U8()} << 16;
      v |= uint32_t{U8()} << 8;
      return v | U8();
    }
    Fail(Where("bad compressed integer lead byte"));
  }

  // ECMA-335 compressed signed integer: the sign sits in the lowest bit of the unsigned form.
  int32_t CompressedI32() {
    size_t start = pos_;
    uint32_t u = CompressedU32();
    size_t width = pos_ - start;
    int32_t v = static_cast<int32_t>(u >> 1);
    if (u & 1) {
      int bits = width == 1 ? 6 : width == 2 ? 13 : 28;
      v -= int32_t{1} << bits;
    }
    return v;
  }

  std::string Where(std::string_view what) const {
    return std::string(what) + " in " + std::string(context_) + " at byte " + std::to_string(pos_);
  }

 private:
  void Need(size_t n) const {
    if (n > bytes_.size() - pos_) Overrun(n);
  }
  [[noreturn]] void Overrun(size_t n) const {
    Fail("truncated " + std::string(context_) + ": need " + std::to_string(n) + " bytes at byte " +
         std::to_string(pos_) + " of " + std::to_string(bytes_.size()));
  }
  uint64_t Fixed(int n) {
    Need(n);
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | bytes_[pos_ + i];
    pos_ += n;
    return v;
  }

  std::span<const uint8_t> bytes_;
  std::string context_;  // owned: callers often pass a temporary
  size_t pos_ = 0;
};

}  // namespace cil::internal
