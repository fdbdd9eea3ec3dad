// Digest texts and version comparison. Every digest text is the digest's bytes as two lowercase
// hexadecimal digits each, without separators (32 characters for MD5).
//
//   Md5HexHelper::HashString("abc")   MD5 of the text as 7-bit ASCII (others become '?')
//   Md5HexHelper::HashBytes(bytes), HashFile(path)   ("" when no regular file is at the path)
//   HexDigest(algorithm, text)        any algorithm over the text's UTF-8 bytes
//   VerifyHexDigest(algorithm, text, expected)   expected compared ignoring case
//   VersionHelper::NormalizeVersion("1.2", 3, "0") == "1.2.0"
//   VersionHelper::VersionCompare("1.2.3", "1.2.9", 2) == true   (parts compare as text)
//
// No shared state: safe on any thread, except that one HashAlgorithm must not be used by two
// threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.h"

namespace fw {

// A cryptographic hash by its OpenSSL name ("MD5", "SHA1", "SHA256").
class HashAlgorithm : public rt::Object {
 public:
  // Throws std::invalid_argument for an unknown algorithm name.
  explicit HashAlgorithm(const std::string& name);
  ~HashAlgorithm() override;
  std::vector<uint8_t> ComputeHash(std::span<const uint8_t> bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Md5HexHelper {
 public:
  static std::string HashString(std::string_view text);
  static std::string HashBytes(std::span<const uint8_t> bytes);
  // Streams the file; throws std::ios_base::failure when it exists but cannot be read.
  static std::string HashFile(const std::string& path);
};

std::string HexDigest(HashAlgorithm& algorithm, std::string_view text);
bool VerifyHexDigest(HashAlgorithm& algorithm, std::string_view text, std::string_view expected);

class VersionHelper {
 public:
  // Trims the text, splits it on dots (empty parts stay), cuts or pads with `fill` to exactly
  // `count` parts and joins them. Throws std::out_of_range for a negative count.
  static std::string NormalizeVersion(std::string_view version, int count, std::string_view fill);
  // Both versions normalised to `count` parts with fill "0", compared as text.
  static bool VersionCompare(std::string_view a, std::string_view b, int count);
};

}  // namespace fw
