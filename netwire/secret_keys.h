// The keys whose values are secrets (passwords, session tokens, session keys). Dumps and hex
// dumps of typed data mask the values under these keys at any depth, so diagnostics never carry
// them. The protocol layer that defines the keys registers them once at start-up.
#pragma once

#include <string>
#include <string_view>

#include "netwire/typed_data.h"

namespace wire {

class SecretKeys {
 public:
  // What a dump shows in place of a secret value.
  static constexpr std::string_view kMask = "***";

  static void Add(std::string key);
  // A key whose value is a secret when it is a text: a key the protocol also uses for
  // non-secret containers (the join request's password shares its key with parameter objects).
  static void AddText(std::string key);
  static bool Contains(std::string_view key);
  // Whether the value of that type under that key is a secret.
  static bool IsSecret(std::string_view key, int32_t type);
  // A copy of the object with every value under a secret key replaced by the mask text, or null
  // when nothing in it is secret; containers are copied only as deep as needed. Nesting past the
  // codec's limit is a CodecFault.
  static rt::Ref<TypedObject> Mask(const TypedObject& object);
};

}  // namespace wire
