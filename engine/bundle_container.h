// The asset-bundle container: the project's own file format for a bundle of named assets and
// scenes, and the payload of the manifest asset that lists every bundle of a build.
//
// Bundle file, integers little-endian, str = u32 byte length + UTF-8 bytes:
//   8 bytes   magic "HBUNDLE" followed by the format version byte 0x01
//   str       bundle name
//   str       hash: 32 lowercase hex digits, the MD5 of every byte after this field
//   u32 n     dependencies, then n str (names of the bundles this one needs)
//   u32 n     scenes, then per scene: str name, u32 m, m str (names of its root objects)
//   u32 n     assets, then per asset: str name, str type, u32 size, size bytes of data
// Nothing may follow the last asset. The hash is checked on reading, so a damaged file (a torn
// cache entry, a truncated download) is refused instead of half loaded.
//
// Manifest payload (the data of the asset of type "AssetBundleManifest" in the manifest bundle):
//   u32 n     bundles, then per bundle: str name, str hash, u32 m, m str (direct dependencies)
//
// Readers cap strings at 64 KiB and counts at 100,000 and bound every length by the bytes left.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class BundleFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BundleScene {
  std::string name;
  std::vector<std::string> root_objects;
};

struct BundleAsset {
  std::string name;
  std::string type;
  std::vector<uint8_t> data;
};

struct BundleContents {
  std::string name;
  std::string hash;
  std::vector<std::string> dependencies;
  std::vector<BundleScene> scenes;
  std::vector<BundleAsset> assets;
};

struct ManifestEntry {
  std::string name;
  std::string hash;
  std::vector<std::string> dependencies;
};

// Throws BundleFormatError for anything but a well-formed bundle whose hash matches.
BundleContents ReadBundle(std::span<const uint8_t> bytes);
// Encodes the bundle and stores the computed hash in contents.hash.
std::vector<uint8_t> WriteBundle(BundleContents& contents);

std::vector<ManifestEntry> ReadManifest(std::span<const uint8_t> bytes);
std::vector<uint8_t> WriteManifest(const std::vector<ManifestEntry>& entries);

}  // namespace engine
