// Packet cipher: AES-128-CBC with PKCS#7 as the openssl tool makes it, round trips, and
// failures that must never pass for data.
#include "netwire/packet_cipher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "netwire/byte_buffer.h"
#include "netwire/faults.h"

namespace wire {
namespace {

// Checks PacketCipher against the openssl tool, against itself and against bad input. Range makes
// repeatable bytes for keys and plaintexts, and kHolder is the key and vector shared by the tests.
// Encipher and Decipher work on byte vectors, while Encrypt and Decrypt change a ByteBuffer in
// place and ask a callable for the key.
std::vector<uint8_t> Range(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 5);
  return bytes;
}

const SessionKeyHolder kHolder(Range(16), std::vector<uint8_t>(16, 0xA5));

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    // High half first, and two digits for each byte, so 5 becomes "05" and the key keeps its full
    // length.
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

TEST(PacketCipherTest, MatchesTheOpensslToolForAFixedKeyAndVector) {
  std::vector<uint8_t> plain = Range(45);
  std::string in_path =
      ::testing::TempDir() + "cipher_plain_" + std::to_string(::getpid()) + ".bin";
  std::string out_path = ::testing::TempDir() + "cipher_out_" + std::to_string(::getpid()) + ".bin";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before openssl reads it.
  std::ofstream(in_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(plain.data()),
             static_cast<std::streamsize>(plain.size()));
  std::string command = "openssl enc -aes-128-cbc -K " + Hex(kHolder.Key()) + " -iv " +
                        Hex(kHolder.Iv()) + " -in " + in_path + " -out " + out_path;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream out(out_path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> expected((std::istreambuf_iterator<char>(out)),
                                std::istreambuf_iterator<char>());
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  EXPECT_EQ(PacketCipher::Encipher(kHolder, plain), expected);
  // 45 bytes take 3 bytes of padding to fill the third block.
  EXPECT_EQ(expected.size(), 48u);
}

TEST(PacketCipherTest, RoundTripsThroughTheBufferAndPadsAFullBlock) {
  PacketCipher cipher([] { return std::make_shared<SessionKeyHolder>(kHolder); });
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 4096u}) {
    ByteBuffer buffer(Range(size));
    cipher.Encrypt(buffer);
    // Padding is added even to whole blocks: 0 bytes become 16, 15 become 16, and 16 become 32.
    EXPECT_EQ(buffer.Length(), (size / 16 + 1) * 16) << size;
    cipher.Decrypt(buffer);
    EXPECT_EQ(buffer.Bytes(), Range(size)) << size;
  }
}

TEST(PacketCipherTest, FailuresAreCodecFaultsNeverData) {
  PacketCipher keyless([] { return nullptr; });
  ByteBuffer plain(Range(16));
  EXPECT_THROW(keyless.Encrypt(plain), CodecFault);
  EXPECT_THROW(keyless.Decrypt(plain), CodecFault);

  std::vector<uint8_t> sealed = PacketCipher::Encipher(kHolder, Range(40));
  std::vector<uint8_t> tampered = sealed;
  // Changing the last cipher block garbles the last plain block and its padding; fixed key and
  // data make the outcome repeatable.
  tampered.back() ^= 0x01;
  // 47 bytes are no whole number of 16-byte blocks.
  std::vector<uint8_t> truncated(sealed.begin(), sealed.end() - 1);
  // AES-128 takes a 16-byte key, so 10 bytes must be refused.
  SessionKeyHolder bad_key(Range(10), std::vector<uint8_t>(16, 0));
  for (auto& [holder, bytes] :
       std::vector<std::pair<const SessionKeyHolder*, std::vector<uint8_t>>>{
           {&kHolder, tampered}, {&kHolder, truncated}, {&bad_key, sealed}}) {
    EXPECT_THROW(PacketCipher::Decipher(*holder, bytes), CodecFault);
  }
}

}  // namespace
}  // namespace wire
