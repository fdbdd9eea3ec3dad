// The header byte of a binary game-server frame and what it says about the length and body
// that follow: binary 0x80, encrypted 0x40, compressed 0x20, tunnelled 0x10, big-sized 0x08
// (a 4-byte length instead of a 2-byte one).
#pragma once

#include <cstdint>
#include <string>

namespace wire {

class FrameHeader {
 public:
  static constexpr uint8_t kBinary = 0x80;
  static constexpr uint8_t kEncrypted = 0x40;
  static constexpr uint8_t kCompressed = 0x20;
  static constexpr uint8_t kTunnelled = 0x10;
  static constexpr uint8_t kBigSized = 0x08;

  FrameHeader() = default;
  FrameHeader(bool encrypted, bool compressed, bool tunnelled, bool big_sized)
      : encrypted_(encrypted),
        compressed_(compressed),
        tunnelled_(tunnelled),
        big_sized_(big_sized) {}

  // Bit 7 and bits 2-0 are not looked at: every frame read is binary.
  static FrameHeader FromByte(uint8_t byte);
  uint8_t ToByte() const;
  std::string ToText() const;

  int ExpectedLength() const { return expected_length_; }
  void SetExpectedLength(int length) { expected_length_ = length; }
  bool IsBinary() const { return binary_; }
  bool IsEncrypted() const { return encrypted_; }
  bool IsCompressed() const { return compressed_; }
  bool IsTunnelled() const { return tunnelled_; }
  bool IsBigSized() const { return big_sized_; }
  void SetBigSized(bool big_sized) { big_sized_ = big_sized; }
  // Bytes of the length field that follows the header byte.
  int LengthWidth() const;

 private:
  int expected_length_ = -1;
  bool binary_ = true;
  bool encrypted_ = false;
  bool compressed_ = false;
  bool tunnelled_ = false;
  bool big_sized_ = false;
};

}  // namespace wire
