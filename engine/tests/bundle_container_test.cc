// The asset-bundle container: round trips and a table of hostile inputs.
#include "engine/bundle_container.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Writes one sample bundle to bytes, reads it back, then feeds the readers damaged copies and
// hand-made byte strings that must end in BundleFormatError. WriteBundle also stores the hash in
// the object it is given, so the round trip compares against that same object after writing.
// Bundles and manifests have separate readers.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

BundleContents Sample() {
  BundleContents c;
  c.name = "ui.hd";
  c.dependencies = {"shared", "fonts"};
  // The scene without objects and the asset without data take zero-length lists through the round
  // trip.
  c.scenes = {{"Main", {"Canvas", "Camera"}}, {"Empty", {}}};
  c.assets = {{"logo", "TextAsset", Bytes("PNG...")}, {"empty", "TextAsset", {}}};
  return c;
}

TEST(BundleContainerTest, BundleAndManifestRoundTrip) {
  BundleContents c = Sample();
  auto bytes = WriteBundle(c);
  EXPECT_EQ(c.hash.size(), 32u);
  BundleContents back = ReadBundle(bytes);
  EXPECT_EQ(back.name, "ui.hd");
  EXPECT_EQ(back.hash, c.hash);
  EXPECT_EQ(back.dependencies, c.dependencies);
  ASSERT_EQ(back.scenes.size(), 2u);
  EXPECT_EQ(back.scenes[0].root_objects, (std::vector<std::string>{"Canvas", "Camera"}));
  ASSERT_EQ(back.assets.size(), 2u);
  EXPECT_EQ(back.assets[0].data, Bytes("PNG..."));
  EXPECT_EQ(back.assets[1].type, "TextAsset");

  // The hash "00" is far shorter than a bundle's 32 characters and must come back as given.
  std::vector<ManifestEntry> entries = {{"ui.hd", c.hash, {"shared"}}, {"shared", "00", {}}};
  auto manifest = ReadManifest(WriteManifest(entries));
  ASSERT_EQ(manifest.size(), 2u);
  EXPECT_EQ(manifest[0].dependencies, (std::vector<std::string>{"shared"}));
  EXPECT_EQ(manifest[1].hash, "00");
}

TEST(BundleContainerTest, HostileInputsAreRefused) {
  BundleContents c = Sample();
  const auto good = WriteBundle(c);

  // Every truncation of a good file is refused, none crashes.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_THROW(ReadBundle(std::span(good).first(n)), BundleFormatError) << n;
  }

  auto flipped = good;
  flipped.at(flipped.size() - 1) ^= 1;  // back() here draws a false GCC -O3 overflow warning
  auto trailing = good;
  trailing.push_back(0);
  auto bad_magic = good;
  // Byte 7 follows the seven letters of the magic and holds 1 in a good file.
  bad_magic[7] = 2;
  // The four 0xff bytes claim a string of 4294967295 bytes, and nothing follows them.
  std::vector<uint8_t> huge_name = {'H', 'B', 'U', 'N', 'D', 'L', 'E', 1, 0xff, 0xff, 0xff, 0xff};
  // Read low byte first, the count is 131071 entries, with only four bytes left to hold them.
  std::vector<uint8_t> huge_count = {0xff, 0xff, 0x01, 0x00, 0, 0, 0, 0};

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool manifest;
  };
  // In the last row four zero bytes already form a complete empty manifest, so the 9 is left over.
  const Case cases[] = {
      {"content changed after hashing", flipped, false},
      {"trailing byte", trailing, false},
      {"unknown version", bad_magic, false},
      {"string length beyond the data", huge_name, false},
      {"count beyond the data", huge_count, true},
      {"manifest with trailing bytes", {0, 0, 0, 0, 9}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.manifest) {
      EXPECT_THROW(ReadManifest(k.bytes), BundleFormatError);
    } else {
      EXPECT_THROW(ReadBundle(k.bytes), BundleFormatError);
    }
  }
}

}  // namespace
}  // namespace engine
