// MD5 and other digests through OpenSSL, and dotted-version normalisation.
#include "framework/hash_helpers.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fw {
namespace {

// Computes digests through OpenSSL and brings dotted versions to a fixed number of parts. The
// digest methods share one sequence: NewContext starts a computation, Update feeds it one or more
// times, and Final ends it, after which the context is discarded. Hex turns the result into text.
// Failures of the OpenSSL calls become exceptions, and the owning pointer frees the context on
// those paths too.
struct ContextDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

Context NewContext(const EVP_MD* md) {
  Context context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
    throw std::runtime_error("digest initialisation failed");
  }
  return context;
}

void Update(EVP_MD_CTX* context, const void* data, size_t size) {
  if (EVP_DigestUpdate(context, data, size) != 1) throw std::runtime_error("digest update failed");
}

std::vector<uint8_t> Final(EVP_MD_CTX* context) {
  // OpenSSL writes up to EVP_MAX_MD_SIZE bytes and reports the real length, to which the vector is
  // then cut; MD5 leaves 16.
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &size) != 1) {
    throw std::runtime_error("digest finalisation failed");
  }
  digest.resize(size);
  return digest;
}

std::string Hex(const std::vector<uint8_t>& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (uint8_t b : digest) {
    // The high half comes first, so 0xAF becomes "af".
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// 7-bit ASCII: every code point that ASCII cannot hold becomes one '?', as do bytes that are not
// valid UTF-8.
std::string ToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the sequence length; 0 marks a byte that cannot start a
    // character.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    // Just one byte is skipped, so the next is examined afresh: C3 41 becomes "?A".
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    out += length == 1 ? static_cast<char>(c) : '?';
    i += length;
  }
  return out;
}

std::string_view TrimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

struct HashAlgorithm::Impl {
  // Points to OpenSSL's own algorithm description, which is not freed here.
  const EVP_MD* md;
};

HashAlgorithm::HashAlgorithm(const std::string& name) : impl_(std::make_unique<Impl>()) {
  impl_->md = EVP_get_digestbyname(name.c_str());
  if (!impl_->md) throw std::invalid_argument("unknown hash algorithm: " + name);
}

HashAlgorithm::~HashAlgorithm() = default;

std::vector<uint8_t> HashAlgorithm::ComputeHash(std::span<const uint8_t> bytes) {
  // A new context per call keeps one hash from running into the next.
  Context context = NewContext(impl_->md);
  Update(context.get(), bytes.data(), bytes.size());
  return Final(context.get());
}

std::string Md5HexHelper::HashString(std::string_view text) {
  // Because of this conversion, text outside ASCII hashes differently here than through HexDigest,
  // which takes the bytes as they are.
  std::string ascii = ToAscii(text);
  return HashBytes({reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()});
}

std::string Md5HexHelper::HashBytes(std::span<const uint8_t> bytes) {
  Context context = NewContext(EVP_md5());
  Update(context.get(), bytes.data(), bytes.size());
  return Hex(Final(context.get()));
}

std::string Md5HexHelper::HashFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return "";
  Context context = NewContext(EVP_md5());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::ios_base::failure("cannot open " + path);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually fails for want of data but still delivers a remainder, so gcount is
    // hashed before the loop tests the stream. A file of 100,000 bytes gives 65,536 and then
    // 34,464.
    Update(context.get(), buffer.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end sets eof and fail but not bad, which stands for a real read error.
  if (in.bad()) throw std::ios_base::failure("cannot read " + path);
  return Hex(Final(context.get()));
}

std::string HexDigest(HashAlgorithm& algorithm, std::string_view text) {
  return Hex(algorithm.ComputeHash({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

bool VerifyHexDigest(HashAlgorithm& algorithm, std::string_view text, std::string_view expected) {
  std::string actual = HexDigest(algorithm, text);
  if (actual.size() != expected.size()) return false;
  // Adding 32 maps an ASCII capital to its small letter, independent of the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < actual.size(); ++i) {
    if (lower(actual[i]) != lower(expected[i])) return false;
  }
  return true;
}

std::string VersionHelper::NormalizeVersion(std::string_view version, int count,
                                            std::string_view fill) {
  if (count < 0) throw std::out_of_range("NormalizeVersion: negative part count");
  std::string_view text = TrimSpace(version);
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dot = text.find('.', start);
    // Empty parts are kept, so an empty version is one empty part: with count 3 and fill "0" it
    // becomes ".0.0".
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  auto wanted = static_cast<size_t>(count);
  // Extra parts are dropped from the right: "1.2.3" with count 2 becomes "1.2".
  if (parts.size() > wanted) parts.resize(wanted);
  while (parts.size() < wanted) parts.push_back(fill);
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += '.';
    joined += parts[i];
  }
  return joined;
}

bool VersionHelper::VersionCompare(std::string_view a, std::string_view b, int count) {
  // This tests equality, not order. With count 3, "1.2" equals "1.2.0", but "1.02" differs from
  // "1.2".
  return NormalizeVersion(a, count, "0") == NormalizeVersion(b, count, "0");
}

}  // namespace fw
