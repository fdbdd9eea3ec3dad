// Frame header bits.
#include "netwire/frame_header.h"

#include <gtest/gtest.h>

namespace wire {
namespace {

// Reads a frame header from one byte and writes it back, checking each flag on the way.
TEST(FrameHeaderTest, BitsRoundTripAndUnusedBitsAreIgnored) {
  struct Case {
    uint8_t byte;
    bool encrypted, compressed, tunnelled, big;
    uint8_t written;
  };
  // The flags are 0x40 encrypted, 0x20 compressed, 0x10 tunnelled and 0x08 big. Writing always
  // sets 0x80 and clears the low three bits: 0x50 is 0x40 plus 0x10, so it reads as encrypted and
  // tunnelled and is written as 0xD0.
  for (const Case& c : std::vector<Case>{{0x80, false, false, false, false, 0x80},
                                         {0x00, false, false, false, false, 0x80},
                                         {0x07, false, false, false, false, 0x80},
                                         {0xA8, false, true, false, true, 0xA8},
                                         {0x50, true, false, true, false, 0xD0},
                                         {0xFF, true, true, true, true, 0xF8}}) {
    FrameHeader header = FrameHeader::FromByte(c.byte);
    EXPECT_TRUE(header.IsBinary());
    EXPECT_EQ(header.IsEncrypted(), c.encrypted) << int(c.byte);
    EXPECT_EQ(header.IsCompressed(), c.compressed) << int(c.byte);
    EXPECT_EQ(header.IsTunnelled(), c.tunnelled) << int(c.byte);
    EXPECT_EQ(header.IsBigSized(), c.big) << int(c.byte);
    EXPECT_EQ(header.LengthWidth(), c.big ? 4 : 2);
    // The header byte says how wide the length field is, not what it holds, so the expected length
    // stays at -1.
    EXPECT_EQ(header.ExpectedLength(), -1);
    EXPECT_EQ(header.ToByte(), c.written) << int(c.byte);
  }
  EXPECT_NE(FrameHeader(true, false, false, true).ToText().find("Encrypted: True"),
            std::string::npos);
}

}  // namespace
}  // namespace wire
