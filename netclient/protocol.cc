// Registration of the protocol's secret keys with the dumps' redaction.
#include "netclient/protocol.h"

#include <mutex>
#include <string>

#include "netwire/secret_keys.h"

namespace client::protocol {

void RegisterSecretKeys() {
  static std::once_flag once;
  std::call_once(once, [] {
    wire::SecretKeys::Add(std::string(login_keys::kPassword));
    wire::SecretKeys::Add(std::string(handshake_keys::kSessionToken));
    wire::SecretKeys::Add(std::string(handshake_keys::kReconnectionToken));
    wire::SecretKeys::AddText(std::string(room_keys::kPassword));
  });
}

}  // namespace client::protocol
