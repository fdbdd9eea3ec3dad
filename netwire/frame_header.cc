// Frame header byte.
#include "netwire/frame_header.h"

#include <array>

namespace wire {

namespace {

// Short and big width of the length field.
constexpr std::array<int, 2> kLengthWidths = {2, 4};

const char* Flag(bool value) { return value ? "True" : "False"; }

}  // namespace

// Tests each flag on its own: 0x68 is 0x40 + 0x20 + 0x08, hence encrypted, compressed and
// big-sized. ToByte turns that header into 0xE8, as the binary flag starts out true. The expected
// length stays at -1 until it is set.
FrameHeader FrameHeader::FromByte(uint8_t byte) {
  return FrameHeader((byte & kEncrypted) != 0, (byte & kCompressed) != 0, (byte & kTunnelled) != 0,
                     (byte & kBigSized) != 0);
}

uint8_t FrameHeader::ToByte() const {
  uint8_t byte = binary_ ? kBinary : 0;
  if (encrypted_) byte |= kEncrypted;
  if (compressed_) byte |= kCompressed;
  if (tunnelled_) byte |= kTunnelled;
  if (big_sized_) byte |= kBigSized;
  return byte;
}

// The flag serves as the index: 2 bytes normally, 4 when big-sized.
int FrameHeader::LengthWidth() const { return kLengthWidths[big_sized_ ? 1 : 0]; }

std::string FrameHeader::ToText() const {
  std::string text = "---------------------------------------------\n";
  // Copied before the fields are appended, so the same line can close the text.
  std::string rule = text;
  text += std::string("Binary: ") + Flag(binary_) + "\n";
  text += std::string("Compressed: ") + Flag(compressed_) + "\n";
  text += std::string("Encrypted: ") + Flag(encrypted_) + "\n";
  text += std::string("Tunnelled: ") + Flag(tunnelled_) + "\n";
  text += std::string("BigSized: ") + Flag(big_sized_) + "\n";
  return text + rule;
}

}  // namespace wire
