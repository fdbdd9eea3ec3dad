// Byte buffer encodings, bounds and compression.
#include "netwire/byte_buffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "netwire/faults.h"

namespace wire {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the byte buffer by comparing its exact bytes and its position with hand-written values.
// Writes append at the end and leave the position alone, while reads start at the position and
// advance it, so a test can fill a buffer and read it back without rewinding. Compression replaces
// the whole content and puts the buffer in a state where typed reads and writes fault until it is
// uncompressed or given new bytes. The fault tests check the kind of fault and, in many cases,
// what the failed call left behind.
TEST(ByteBufferTest, ScalarEncodingsAreBigEndian) {
  struct Case {
    const char* name;
    void (*write)(ByteBuffer&);
    Bytes expected;
  };
  const Case cases[] = {
      {"int 1", [](ByteBuffer& b) { b.WriteInt(1); }, {0, 0, 0, 1}},
      {"short -2", [](ByteBuffer& b) { b.WriteShort(-2); }, {0xFF, 0xFE}},
      {"ushort", [](ByteBuffer& b) { b.WriteUShort(0xABCD); }, {0xAB, 0xCD}},
      {"long", [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"float 1.0", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0, 0}},
      {"double 1.0", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"bool", [](ByteBuffer& b) { b.WriteBool(true), b.WriteBool(false); }, {1, 0}},
      {"empty utf", [](ByteBuffer& b) { b.WriteUtf(""); }, {0, 0}},
      {"utf", [](ByteBuffer& b) { b.WriteUtf("hi"); }, {0, 2, 'h', 'i'}},
      {"text", [](ByteBuffer& b) { b.WriteText("hi"); }, {0, 0, 0, 2, 'h', 'i'}},
  };
  for (const Case& c : cases) {
    ByteBuffer b;
    c.write(b);
    EXPECT_EQ(b.Bytes(), c.expected) << c.name;
    EXPECT_EQ(b.Position(), 0) << c.name;
  }
}

TEST(ByteBufferTest, ReadsFollowThePositionAndWritesDoNotMoveIt) {
  ByteBuffer b;
  b.WriteInt(1);
  EXPECT_EQ(b.ReadInt(), 1);
  EXPECT_EQ(b.Position(), 4);
  // The same two bytes, 0xFF 0xFE, read as 65534 unsigned and as -2 signed.
  ByteBuffer s(Bytes{0xFF, 0xFE, 0xFF, 0xFE, 2});
  EXPECT_EQ(s.ReadUShort(), 65534);
  EXPECT_EQ(s.ReadShort(), -2);
  EXPECT_FALSE(s.ReadBool());  // only the byte 1 reads as true
}

// The two directions have different limits: writing stops at 32767 bytes, the largest signed
// short, while reading takes the full unsigned range of the length field, up to 65535.
TEST(ByteBufferTest, UtfLimits) {
  ByteBuffer ok;
  ok.WriteUtf(std::string(32767, 'a'));
  EXPECT_EQ(ok.Length(), 2 + 32767);
  ByteBuffer too_long;
  EXPECT_THROW(too_long.WriteUtf(std::string(32768, 'a')), FormatFault);
  // A refused text must not leave a stray length field behind, or whatever is written next would
  // be misread.
  EXPECT_EQ(too_long.Length(), 0);
  Bytes max{0xFF, 0xFF};
  max.resize(2 + 65535, 'x');
  ByteBuffer read(max);
  EXPECT_EQ(read.ReadUtf().size(), 65535u);
}

TEST(ByteBufferTest, InvalidUtf8DecodesToReplacementCharacters) {
  ByteBuffer b(Bytes{0, 5, 'a', 0xC3, 0x28, 0xFF, 'b'});
  // 0xC3 opens a two-byte sequence but 0x28 cannot continue it, so only 0xC3 is replaced and 0x28
  // stays as an opening parenthesis. The expected literal is split because the letter b is a hex
  // digit and would otherwise be taken into the escape before it.
  EXPECT_EQ(b.ReadUtf(),
            "a\xEF\xBF\xBD(\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(SanitizeUtf8("\xE2\x82\xAC \xF0\x9F\x83\x8F"), "\xE2\x82\xAC \xF0\x9F\x83\x8F");
  // Each of the three bytes gets its own replacement character, not one for the whole sequence.
  EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate

  // ASCII is recognised a word at a time: a stray byte anywhere in texts of every length up to
  // three words, including the overlapping last word, is still found.
  for (size_t length = 1; length <= 24; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string text(length, 'a');
      text[at] = '\xFF';
      std::string expected = text.substr(0, at) + "\xEF\xBF\xBD" + text.substr(at + 1);
      EXPECT_EQ(SanitizeUtf8(text), expected) << length << " " << at;
      // Lengths stop at 24, so the high byte of the length field is zero.
      Bytes body{0, static_cast<uint8_t>(length)};
      body.insert(body.end(), text.begin(), text.end());
      EXPECT_EQ(ByteBuffer(body).ReadUtf(), expected) << length << " " << at;
    }
  }
}

TEST(ByteBufferTest, FailedReadsLeaveThePositionAsDocumented) {
  ByteBuffer end(Bytes{7});
  EXPECT_EQ(end.ReadByte(), 7);
  EXPECT_THROW(end.ReadByte(), OutOfRangeFault);
  EXPECT_EQ(end.Position(), 2);  // moved on although it failed

  // Three bytes are too few for an int, and unlike ReadByte the failed read consumes nothing.
  ByteBuffer partial(Bytes{0, 0, 0});
  EXPECT_THROW(partial.ReadInt(), ArgumentFault);
  EXPECT_EQ(partial.Position(), 0);

  ByteBuffer text(Bytes{0, 0, 0, 9, 'a'});
  EXPECT_THROW(text.ReadText(), ArgumentFault);
  EXPECT_EQ(text.Position(), 4);  // after the length field
  // Read as a signed int this length is -1.
  ByteBuffer negative(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_THROW(negative.ReadText(), ArgumentFault);

  ByteBuffer raw(Bytes{1, 2});
  // A negative count and a count beyond the end are different faults, but neither moves the
  // position.
  EXPECT_THROW(raw.ReadBytes(-1), OverflowFault);
  EXPECT_THROW(raw.ReadBytes(3), ArgumentFault);
  EXPECT_EQ(raw.Position(), 0);
  // SetPosition takes values outside the content; the read that follows is what faults, even one
  // of zero bytes.
  raw.SetPosition(-5);
  EXPECT_THROW(raw.ReadShort(), ArgumentFault);
  raw.SetPosition(1000);
  EXPECT_THROW(raw.ReadBytes(0), ArgumentFault);

  ByteBuffer shorts(Bytes{0, 1, 0xFF, 0xFE, 0});
  // Five bytes hold two shorts and a spare byte; three shorts would need six.
  EXPECT_THROW(shorts.ReadScalars<int16_t>(3), ArgumentFault);
  EXPECT_THROW(shorts.ReadScalars<int16_t>(-1), ArgumentFault);
  EXPECT_EQ(shorts.Position(), 0);
  EXPECT_EQ(shorts.ReadScalars<int16_t>(2), (std::vector<int16_t>{1, -2}));
  EXPECT_EQ(shorts.Position(), 4);
  shorts.SetPosition(-5);
  EXPECT_THROW(shorts.ReadScalars<int16_t>(0), ArgumentFault);
}

TEST(ByteBufferTest, TypeIdIsRangeChecked) {
  ByteBuffer b;
  b.WriteTypeId(255);
  // A type id fills one byte, so 0 to 255 is the whole range, and a refused id appends nothing.
  EXPECT_THROW(b.WriteTypeId(256), OverflowFault);
  EXPECT_THROW(b.WriteTypeId(-1), OverflowFault);
  EXPECT_EQ(b.Bytes(), Bytes{255});
}

TEST(ByteBufferTest, CompressRoundTripAndCompressedState) {
  ByteBuffer b;
  for (int i = 0; i < 1000; ++i) b.WriteInt(i % 7);
  Bytes original = b.Bytes();
  // Moved off zero so that the reset done by Compress shows.
  b.SetPosition(12);
  b.Compress();
  ASSERT_GE(b.Length(), 2);
  EXPECT_EQ(b.Bytes()[0], 0x78);
  EXPECT_EQ(b.Bytes()[1], 0xDA);
  EXPECT_EQ(b.Position(), 0);
  EXPECT_TRUE(b.IsCompressed());
  EXPECT_THROW(b.Compress(), GeneralFault);
  EXPECT_THROW(b.ReadInt(), GeneralFault);
  EXPECT_THROW(b.WriteInt(1), GeneralFault);
  EXPECT_EQ(b.ReadBytes(4).size(), 4u);  // raw reads still work
  // The raw read left the position at 4, yet the whole content is uncompressed and the position
  // goes back to zero.
  b.Uncompress();
  EXPECT_FALSE(b.IsCompressed());
  EXPECT_EQ(b.Position(), 0);
  EXPECT_EQ(b.Bytes(), original);
}

// Each thread reuses one zlib stream: every buffer must still compress exactly as a fresh level-9
// stream would, whatever was compressed or failed to decompress before it.
TEST(ByteBufferTest, CompressionStreamsStartFreshForEveryBuffer) {
  // The repeated text, with a different one in between, would compress differently if state leaked
  // from one buffer to the next.
  const Bytes texts[] = {Bytes(3000, 'a'), Bytes{1, 2, 3, 4, 5}, Bytes(3000, 'a'), Bytes{}};
  for (const Bytes& text : texts) {
    Bytes expected(compressBound(text.size()));
    uLongf size = expected.size();
    ASSERT_EQ(compress2(expected.data(), &size, text.data(), text.size(), 9), Z_OK);
    expected.resize(size);

    ByteBuffer b(text);
    b.Compress();
    EXPECT_EQ(b.Bytes(), expected) << text.size();
    // Without its last byte the stream lacks part of the trailing checksum, so decompression fails
    // at the very end, right before the intact buffer is uncompressed on the same thread.
    ByteBuffer broken(Bytes(b.Bytes().begin(), b.Bytes().end() - 1));
    EXPECT_THROW(broken.Uncompress(), CodecFault);
    b.Uncompress();
    EXPECT_EQ(b.Bytes(), text);
  }
}

TEST(ByteBufferTest, SetBytesClearsCompressedAndKeepsPosition) {
  ByteBuffer b(Bytes{1, 2, 3});
  b.Compress();
  // Set after Compress, which would have reset it to zero.
  b.SetPosition(2);
  b.SetBytes(Bytes{4, 5, 6});
  EXPECT_FALSE(b.IsCompressed());
  EXPECT_EQ(b.Position(), 2);
  EXPECT_EQ(b.ReadByte(), 6);
}

TEST(ByteBufferTest, UncompressFaultsOnBadDataAndKeepsContent) {
  ByteBuffer source(Bytes(4096, 'z'));
  source.Compress();
  const Bytes good = source.Bytes();

  struct Case {
    const char* name;
    Bytes bytes;
    size_t limit;
  };
  Bytes truncated(good.begin(), good.end() - 3);
  Bytes corrupt = good;
  // Byte 5 lies past the two-byte zlib header, so the damage is in the compressed data itself.
  corrupt[5] ^= 0xFF;
  const Case cases[] = {
      {"empty", {}, ByteBuffer::kDefaultUncompressLimit},
      {"not zlib", {1, 2, 3, 4}, ByteBuffer::kDefaultUncompressLimit},
      {"truncated", truncated, ByteBuffer::kDefaultUncompressLimit},
      {"corrupt", corrupt, ByteBuffer::kDefaultUncompressLimit},
      {"over the limit", good, 4095},
  };
  for (const Case& c : cases) {
    ByteBuffer b(c.bytes);
    EXPECT_THROW(b.Uncompress(c.limit), CodecFault) << c.name;
    EXPECT_EQ(b.Bytes(), c.bytes) << c.name;
  }
  // The limit is inclusive: 4096 bytes of output pass a limit of 4096 and fail one of 4095.
  // Uncompress also works on bytes that this buffer did not compress itself.
  ByteBuffer exact(good);
  exact.Uncompress(4096);
  EXPECT_EQ(exact.Length(), 4096);
}

}  // namespace
}  // namespace wire
