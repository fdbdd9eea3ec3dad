// AES-CBC/PKCS#7 packet cipher over OpenSSL's EVP interface.
#include "netwire/packet_cipher.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "netwire/byte_buffer.h"
#include "netwire/faults.h"

namespace wire {

namespace {

// Turns whole packet bodies into ciphertext and back with OpenSSL, picking the AES variant from
// the key's length: 16, 24 or 32 bytes. Encrypt and Decrypt fetch the session's holder anew on
// each call, pass the buffer's bytes through Encipher or Decipher, and store the result. Both
// directions share Run, whose context lives for one call, so no cipher state carries over between
// packets.
const EVP_CIPHER* CipherFor(const SessionKeyHolder& holder) {
  if (holder.Iv().size() != 16) {
    throw CodecFault("packet cipher: the initialisation vector must be 16 bytes, not {}",
                     holder.Iv().size());
  }
  switch (holder.Key().size()) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      throw CodecFault("packet cipher: the key must be 16, 24 or 32 bytes, not {}",
                       holder.Key().size());
  }
}

std::vector<uint8_t> Run(const SessionKeyHolder& holder, std::span<const uint8_t> input,
                         bool encrypt) {
  const EVP_CIPHER* cipher = CipherFor(holder);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          EVP_CIPHER_CTX_free);
  if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, holder.Key().data(),
                                    holder.Iv().data(), encrypt ? 1 : 0) != 1) {
    throw CodecFault("packet cipher: the cipher could not be set up");
  }
  // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes of plaintext become 32, and
  // 16 also become 32.
  std::vector<uint8_t> output(input.size() + 16);
  int written = 0;
  int last = 0;
  // The final step writes after what the update produced; when deciphering it also checks and
  // strips the padding.
  if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1) {
    if (encrypt) throw CodecFault("packet cipher: encryption failed");
    throw CodecFault("packet cipher: the body does not decipher with the session key");
  }
  output.resize(static_cast<size_t>(written + last));
  return output;
}

}  // namespace

std::vector<uint8_t> PacketCipher::Encipher(const SessionKeyHolder& holder,
                                            std::span<const uint8_t> plain) {
  return Run(holder, plain, true);
}

std::vector<uint8_t> PacketCipher::Decipher(const SessionKeyHolder& holder,
                                            std::span<const uint8_t> cipher) {
  return Run(holder, cipher, false);
}

// The returned reference points into the object that keep owns, so the caller's keep must outlive
// its use.
const SessionKeyHolder& PacketCipher::Holder(std::shared_ptr<const SessionKeyHolder>& keep) const {
  keep = key_source_ ? key_source_() : nullptr;
  if (!keep) throw CodecFault("packet cipher: the session has no key");
  return *keep;
}

void PacketCipher::Encrypt(ByteBuffer& buffer) {
  std::shared_ptr<const SessionKeyHolder> keep;
  buffer.SetBytes(Encipher(Holder(keep), buffer.Bytes()));
}

void PacketCipher::Decrypt(ByteBuffer& buffer) {
  std::shared_ptr<const SessionKeyHolder> keep;
  // SetBytes runs only after Decipher returns, so a fault leaves the buffer as it was.
  buffer.SetBytes(Decipher(Holder(keep), buffer.Bytes()));
}

}  // namespace wire
