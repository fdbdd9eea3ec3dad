// MD5 through OpenSSL's digest interface.
#include "netwire/password_hasher.h"

#include <openssl/evp.h>

#include "netwire/faults.h"

namespace wire {

// Digests the text's bytes in one call and spells each byte as two hex digits, high half first, so
// 0x3A becomes "3a". A digest that OpenSSL cannot compute raises a GeneralFault.
std::string PasswordHasher::Hash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) {
    throw GeneralFault("MD5 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace wire
