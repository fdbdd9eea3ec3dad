// The buddy-list requests this client sends. Each checks the buddy list first: it must have been
// loaded, and most requests need the own user online in it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "netclient/commands.h"
#include "netclient/typed_variable.h"

namespace client {

// Asks for the buddy list, once per session.
class BuddyListInitCommand : public CommandBase {
 public:
  BuddyListInitCommand();
  void Validate(GameServerClient& client) override;
  std::string_view TypeName() const override { return "BuddyListInitCommand"; }
};

class BuddyAddCommand : public CommandBase {
 public:
  explicit BuddyAddCommand(std::optional<std::string> name);
  // A temporary buddy of that name may be added for good.
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "BuddyAddCommand"; }

 private:
  std::optional<std::string> name_;
};

class BuddyRemoveCommand : public CommandBase {
 public:
  explicit BuddyRemoveCommand(std::optional<std::string> name);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "BuddyRemoveCommand"; }

 private:
  std::optional<std::string> name_;
};

class BuddyBlockCommand : public CommandBase {
 public:
  BuddyBlockCommand(std::optional<std::string> name, bool blocked);
  // Asking for the state the buddy already has is refused.
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "BuddyBlockCommand"; }

 private:
  std::optional<std::string> name_;
  bool blocked_;
};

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

// The own buddy variables, which the server shows to the own user's buddies.
class BuddyVariablesCommand : public CommandBase {
 public:
  explicit BuddyVariablesCommand(std::vector<BuddyVar> variables);
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "BuddyVariablesCommand"; }

 private:
  std::vector<BuddyVar> variables_;
};

}  // namespace client
