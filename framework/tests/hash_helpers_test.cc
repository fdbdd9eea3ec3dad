// Digest texts and version comparison.
#include "framework/hash_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fw {
namespace {

namespace fs = std::filesystem;

// Checks digest texts against well-known vectors and against each other, and version handling
// through small tables of cases. Strings, byte spans and files go through separate entry points
// that must agree on the same content. Version comparison is checked on its own, with its padding
// and cutting visible in the table of normalized texts.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Md5HexHelperTest, PublishedVectors) {
  EXPECT_EQ(Md5HexHelper::HashString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5HexHelper::HashBytes({}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5HexHelper::HashString("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Md5HexHelperTest, NonAsciiLettersHashAsQuestionMarks) {
  EXPECT_EQ(Md5HexHelper::HashString("caf\xc3\xa9"), Md5HexHelper::HashString("caf?"));
  // The accented letter takes two bytes and the euro sign three, yet both match one question mark:
  // replacement goes by character, not by byte.
  EXPECT_EQ(Md5HexHelper::HashString("caf\xc3\xa9"), Md5HexHelper::HashString("caf\xe2\x82\xac"));
  HashAlgorithm md5("MD5");
  // HexDigest hashes the UTF-8 bytes as they are, so the two helpers agree only for ASCII text.
  EXPECT_NE(HexDigest(md5, "caf\xc3\xa9"), Md5HexHelper::HashString("caf\xc3\xa9"));
  EXPECT_EQ(HexDigest(md5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5HexHelperTest, HashFileMatchesHashBytesAndMissingIsEmpty) {
  fs::path dir = fs::path(testing::TempDir()) / ("hash_helpers_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The odd 17 bytes past 3 MiB leave a partial last block, and the fixed seed makes the content
  // repeatable.
  std::string content(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 random(7);
  for (auto& c : content) c = static_cast<char>(random());
  fs::path file = dir / "bundle.bin";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // hashed.
  std::ofstream(file, std::ios::binary).write(content.data(), static_cast<long>(content.size()));
  EXPECT_EQ(Md5HexHelper::HashFile(file.string()), Md5HexHelper::HashBytes(Bytes(content)));
  EXPECT_EQ(Md5HexHelper::HashFile((dir / "missing").string()), "");
  EXPECT_EQ(Md5HexHelper::HashFile(""), "");
  EXPECT_EQ(Md5HexHelper::HashFile(dir.string()), "");
  fs::remove_all(dir);
}

TEST(HexDigestTest, VerifyIgnoresCase) {
  HashAlgorithm sha1("SHA1");
  EXPECT_EQ(HexDigest(sha1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_TRUE(VerifyHexDigest(sha1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"));
  EXPECT_FALSE(VerifyHexDigest(sha1, "abd", "a9993e364706816aba3e25717850c26c9cd0d89d"));
  // A matching beginning is not enough; the whole digest must be given.
  EXPECT_FALSE(VerifyHexDigest(sha1, "abc", "a9993e"));
  EXPECT_THROW(HashAlgorithm("NOPE"), std::invalid_argument);
}

TEST(VersionHelperTest, NormalizeAndCompareTable) {
  struct Normalize {
    const char* version;
    int count;
    const char* expected;
  };
  // Short versions are padded and long ones cut. An empty text counts as one empty part, so
  // padding to two gives ".0", while "1." already has two parts and stays as it is.
  const Normalize normalize[] = {
      {"1.2", 3, "1.2.0"}, {"1.2.3.4", 2, "1.2"}, {"1..2", 3, "1..2"}, {"", 2, ".0"},
      {" 1.2 ", 2, "1.2"}, {"1.2", 0, ""},        {"1.", 2, "1."},     {".5", 1, ""},
  };
  for (const auto& c : normalize) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(VersionHelper::NormalizeVersion(c.version, c.count, "0"), c.expected);
  }
  struct Compare {
    const char* a;
    const char* b;
    int count;
    bool same;
  };
  // Parts are compared as text, so "02" differs from "2", but "1" equals "1.0" once padded. With a
  // count of 0 both sides become empty, and any two versions match.
  const Compare compare[] = {
      {"1.2.3", "1.2.9", 2, true}, {"1.2", "1.3", 2, false},     {"1", "1.0", 2, true},
      {"1.02", "1.2", 2, false},   {" 1.2 ", "1.2", 2, true},    {"3.1", "9.9", 0, true},
      {"1.2", "1.2.0", 3, true},   {"1.2.1", "1.2.0", 3, false},
  };
  for (const auto& c : compare) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(VersionHelper::VersionCompare(c.a, c.b, c.count), c.same);
  }
  EXPECT_THROW(VersionHelper::NormalizeVersion("1", -1, "0"), std::out_of_range);
}

}  // namespace
}  // namespace fw
