// The buddy-list requests this client sends.
#pragma once

#include "netclient/commands.h"

namespace client {

// Sets the own online state at once, before the server answers; a refusal puts it back.
class BuddyOnlineStateCommand : public CommandBase {
 public:
  explicit BuddyOnlineStateCommand(bool online);

  // The buddy list must have been loaded.
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "BuddyOnlineStateCommand"; }

 private:
  bool online_;
};

}  // namespace client
