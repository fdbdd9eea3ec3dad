// The buddy-list requests.
#include "netclient/buddy_commands.h"

#include "netclient/buddy_registry.h"
#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netwire/faults.h"

namespace client {

BuddyOnlineStateCommand::BuddyOnlineStateCommand(bool online)
    : CommandBase(protocol::ids::kBuddyOnline), online_(online) {}

void BuddyOnlineStateCommand::Validate(GameServerClient& client) {
  if (!client.Buddies()->IsInitialised()) {
    throw wire::ValidationFault(std::string(texts::kBuddyOnlineFault),
                                {std::string(texts::kBuddyListNotLoaded)});
  }
}

void BuddyOnlineStateCommand::Execute(GameServerClient& client) {
  std::shared_ptr<BuddyRegistry> buddies = client.Buddies();
  client.RememberOnlineStateBefore(buddies->MyOnlineState());
  buddies->SetMyOnlineState(online_);
  MutableContent().PutBool(protocol::buddy_keys::kOnlineState, online_);
}

}  // namespace client
