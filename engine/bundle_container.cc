// Reader and writer of the asset-bundle container and the manifest payload.
#include "engine/bundle_container.h"

#include <openssl/evp.h>

#include <cstring>

namespace engine {

namespace {

constexpr uint8_t kMagic[8] = {'H', 'B', 'U', 'N', 'D', 'L', 'E', 0x01};
constexpr uint32_t kMaxString = 64 * 1024;
constexpr uint32_t kMaxCount = 100000;

// Cursor over borrowed bytes: the span must outlive the reader, while strings and blobs are
// returned as copies. Each read checks the bytes left before touching them and then advances pos_,
// so pos_ never passes the end and the subtraction bytes_.size() - pos_ cannot wrap.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }

  void Expect(std::span<const uint8_t> prefix) {
    if (bytes_.size() - pos_ < prefix.size() ||
        std::memcmp(bytes_.data() + pos_, prefix.data(), prefix.size()) != 0) {
      throw BundleFormatError("not an asset bundle");
    }
    pos_ += prefix.size();
  }

  uint32_t U32() {
    Need(4, "number");
    // Widening each byte before the shift keeps the arithmetic unsigned; a plain uint8_t would
    // promote to int, and a high byte of 0x80 or more would reach the sign bit. Bytes 01 02 00 00
    // give 513.
    uint32_t v = uint32_t{bytes_[pos_]} | uint32_t{bytes_[pos_ + 1]} << 8 |
                 uint32_t{bytes_[pos_ + 2]} << 16 | uint32_t{bytes_[pos_ + 3]} << 24;
    pos_ += 4;
    return v;
  }

  uint32_t Count() {
    uint32_t n = U32();
    // Every element takes at least four bytes, so a count beyond that is a lie.
    if (n > kMaxCount || n > (bytes_.size() - pos_) / 4) {
      throw BundleFormatError("count too large");
    }
    return n;
  }

  std::string String() {
    uint32_t n = U32();
    if (n > kMaxString) throw BundleFormatError("string too long");
    Need(n, "string");
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }

  std::vector<uint8_t> Blob() {
    uint32_t n = U32();
    // Blobs have no fixed cap, only the bytes left; size zero gives an empty vector.
    Need(n, "asset data");
    std::vector<uint8_t> b(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
    pos_ += n;
    return b;
  }

  std::vector<std::string> Strings() {
    std::vector<std::string> v(Count());
    for (auto& s : v) s = String();
    return v;
  }

 private:
  void Need(size_t n, const char* what) {
    // Comparing against the remainder avoids pos_ + n, which could overflow where size_t is 32
    // bits.
    if (bytes_.size() - pos_ < n) throw BundleFormatError(std::string("truncated ") + what);
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

class Writer {
 public:
  void Raw(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // Takes size_t so that an oversized length throws here instead of being silently cut to 32 bits.
  void U32(size_t v) {
    if (v > UINT32_MAX) throw BundleFormatError("value too large for the container");
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void String(const std::string& s) {
    // Same limit as Reader::String, so a string accepted here can be read back.
    if (s.size() > kMaxString) throw BundleFormatError("string too long");
    U32(s.size());
    Raw({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  }
  void Strings(const std::vector<std::string>& v) {
    U32(v.size());
    for (const auto& s : v) String(s);
  }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

std::string Md5Hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw BundleFormatError("cannot hash the bundle");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: byte 0x3f becomes "3f", and the 16 digest bytes become 32 digits.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

BundleContents ReadBundle(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  r.Expect(kMagic);
  BundleContents c;
  c.name = r.String();
  c.hash = r.String();
  // The position is now just past the hash field, so the subspan is exactly what WriteBundle
  // hashed as its body. Reading another field before this check would shift the range and reject
  // valid bundles.
  if (c.hash != Md5Hex(bytes.subspan(r.Position()))) {
    throw BundleFormatError("bundle hash does not match its content");
  }
  c.dependencies = r.Strings();
  c.scenes.resize(r.Count());
  for (auto& scene : c.scenes) {
    scene.name = r.String();
    scene.root_objects = r.Strings();
  }
  c.assets.resize(r.Count());
  for (auto& asset : c.assets) {
    asset.name = r.String();
    asset.type = r.String();
    asset.data = r.Blob();
  }
  if (!r.AtEnd()) throw BundleFormatError("trailing bytes after the last asset");
  return c;
}

// The body is built first because its hash precedes it in the file. Any hash the caller had set is
// overwritten. Field order must mirror ReadBundle.
std::vector<uint8_t> WriteBundle(BundleContents& contents) {
  Writer body;
  body.Strings(contents.dependencies);
  body.U32(contents.scenes.size());
  for (const auto& scene : contents.scenes) {
    body.String(scene.name);
    body.Strings(scene.root_objects);
  }
  body.U32(contents.assets.size());
  for (const auto& asset : contents.assets) {
    body.String(asset.name);
    body.String(asset.type);
    body.U32(asset.data.size());
    body.Raw(asset.data);
  }
  contents.hash = Md5Hex(body.Out());
  Writer out;
  out.Raw(kMagic);
  out.String(contents.name);
  out.String(contents.hash);
  out.Raw(body.Out());
  // Out() returns an lvalue reference, so without the move the whole buffer would be copied.
  return std::move(out.Out());
}

std::vector<ManifestEntry> ReadManifest(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  // The payload has no magic or hash of its own. A zero count yields an empty list, but empty
  // input throws because the count itself is missing.
  std::vector<ManifestEntry> entries(r.Count());
  for (auto& e : entries) {
    e.name = r.String();
    e.hash = r.String();
    e.dependencies = r.Strings();
  }
  if (!r.AtEnd()) throw BundleFormatError("trailing bytes after the manifest");
  return entries;
}

std::vector<uint8_t> WriteManifest(const std::vector<ManifestEntry>& entries) {
  Writer w;
  w.U32(entries.size());
  for (const auto& e : entries) {
    w.String(e.name);
    w.String(e.hash);
    w.Strings(e.dependencies);
  }
  return std::move(w.Out());
}

}  // namespace engine
