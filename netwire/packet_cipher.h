// Enciphers and deciphers frame bodies that carry the encrypted bit: AES in CBC mode with PKCS#7
// padding (the form the server decrypts), keyed only by the session's key holder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "netwire/client_settings.h"

namespace wire {

class ByteBuffer;

class IPacketCipher {
 public:
  virtual ~IPacketCipher() = default;
  virtual void Encrypt(ByteBuffer& buffer) = 0;
  virtual void Decrypt(ByteBuffer& buffer) = 0;
};

class PacketCipher : public IPacketCipher {
 public:
  // Asked for the holder at every call; none means the session has no key.
  using KeySource = std::function<std::shared_ptr<const SessionKeyHolder>()>;

  explicit PacketCipher(KeySource key_source) : key_source_(std::move(key_source)) {}

  // Replace the buffer's bytes; CodecFault when there is no key holder, the key or vector has
  // the wrong size, or a ciphertext does not decipher (bad padding): never passed on as data.
  void Encrypt(ByteBuffer& buffer) override;
  void Decrypt(ByteBuffer& buffer) override;

  static std::vector<uint8_t> Encipher(const SessionKeyHolder& holder,
                                       std::span<const uint8_t> plain);
  static std::vector<uint8_t> Decipher(const SessionKeyHolder& holder,
                                       std::span<const uint8_t> cipher);

 private:
  const SessionKeyHolder& Holder(std::shared_ptr<const SessionKeyHolder>& keep) const;

  KeySource key_source_;
};

}  // namespace wire
