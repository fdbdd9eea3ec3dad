// The buddy-list requests.
#include "netclient/buddy_commands.h"

#include "netclient/buddy_registry.h"
#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/model_texts.h"
#include "netclient/protocol.h"
#include "netwire/faults.h"

namespace client {

namespace {

namespace buddy = protocol::buddy_keys;

// A none name and an empty one both count as missing. A true result also means the optional may be
// dereferenced, which BuddyAddCommand::Validate relies on before its lookup.
bool HasName(const std::optional<std::string>& name) { return name && !name->empty(); }

// None and an empty name give the same text, the bare prefix with nothing after it.
std::string BadName(const std::optional<std::string>& name) {
  return std::string(texts::kBadBuddyName) + name.value_or("");
}

// Appends instead of raising, so that a caller can go on and report every failed check together.
void CheckLoaded(const BuddyRegistry& buddies, std::vector<std::string>& errors) {
  if (!buddies.IsInitialised()) errors.emplace_back(texts::kBuddyListNotLoaded);
}

// MyOnlineState is false until the list is initialised, so a request made too early collects two
// errors: the one from CheckLoaded and the offline text passed here.
void CheckOnline(const BuddyRegistry& buddies, std::string_view offline,
                 std::vector<std::string>& errors) {
  if (!buddies.MyOnlineState()) errors.emplace_back(offline);
}

}  // namespace

BuddyListInitCommand::BuddyListInitCommand() : CommandBase(protocol::ids::kBuddyList) {}

// Tests only the initialised flag. BuddyRegistry::ClearAll leaves that flag set, so emptying the
// list does not by itself permit another request.
void BuddyListInitCommand::Validate(GameServerClient& client) {
  if (client.Buddies()->IsInitialised()) {
    RaiseIfAny(texts::kBuddyListFault, {std::string(texts::kBuddyListLoaded)});
  }
}

BuddyAddCommand::BuddyAddCommand(std::optional<std::string> name)
    : CommandBase(protocol::ids::kBuddyAdd), name_(std::move(name)) {}

// The order of the checks is the order of the texts. With an unloaded list and an empty name, the
// errors are not loaded, bad name, offline, and the lookup is skipped.
void BuddyAddCommand::Validate(GameServerClient& client) {
  std::shared_ptr<BuddyRegistry> buddies = client.Buddies();
  std::vector<std::string> errors;
  CheckLoaded(*buddies, errors);
  if (!HasName(name_)) errors.push_back(BadName(name_));
  CheckOnline(*buddies, texts::kBuddyAddOffline, errors);
  if (HasName(name_)) {
    rt::Ref<BuddyEntry> known = buddies->GetBuddyByName(*name_);
    // A temporary entry passes, which is how such a buddy can be added for good.
    if (known && !known->IsTemporary()) {
      errors.push_back(std::string(texts::kAlreadyABuddy) + *name_);
    }
  }
  RaiseIfAny(texts::kBuddyFault, std::move(errors));
}

// Checks nothing itself; the rule that the name is present and not empty is kept by Validate
// alone.
void BuddyAddCommand::Execute(GameServerClient& /*client*/) {
  MutableContent().PutUtfString(buddy::kBuddyName, name_);
}

BuddyRemoveCommand::BuddyRemoveCommand(std::optional<std::string> name)
    : CommandBase(protocol::ids::kBuddyRemove), name_(std::move(name)) {}

void BuddyRemoveCommand::Validate(GameServerClient& client) {
  std::shared_ptr<BuddyRegistry> buddies = client.Buddies();
  std::vector<std::string> errors;
  CheckLoaded(*buddies, errors);
  CheckOnline(*buddies, texts::kBuddyRemoveOffline, errors);
  // The none test must come first because it guards the dereference. An empty name gets no check
  // of its own: it is looked up like any other and refused if no entry has it. Temporary buddies
  // count as present.
  if (!name_ || !buddies->ContainsBuddy(*name_)) {
    errors.push_back(std::string(texts::kNotABuddy) + name_.value_or(""));
  }
  RaiseIfAny(texts::kBuddyFault, std::move(errors));
}

void BuddyRemoveCommand::Execute(GameServerClient& /*client*/) {
  MutableContent().PutUtfString(buddy::kBuddyName, name_);
}

BuddyBlockCommand::BuddyBlockCommand(std::optional<std::string> name, bool blocked)
    : CommandBase(protocol::ids::kBuddyBlock), name_(std::move(name)), blocked_(blocked) {}

void BuddyBlockCommand::Validate(GameServerClient& client) {
  std::shared_ptr<BuddyRegistry> buddies = client.Buddies();
  std::vector<std::string> errors;
  CheckLoaded(*buddies, errors);
  if (!HasName(name_)) errors.push_back(BadName(name_));
  CheckOnline(*buddies, texts::kBuddyBlockOffline, errors);
  // A missing name skips the lookup and leaves this null, so a none name adds two errors, the bad
  // name above and the unknown buddy below.
  rt::Ref<BuddyEntry> known = name_ ? buddies->GetBuddyByName(*name_) : nullptr;
  if (!known) {
    errors.push_back(std::string(texts::kUnknownBuddy) + name_.value_or(""));
  } else if (known->IsBlocked() == blocked_) {
    errors.push_back(std::string(texts::kSameBlockState) + std::string(texts::BoolText(blocked_)) +
                     std::string(texts::kSameBlockStateOf) + known->ToText());
  }
  RaiseIfAny(texts::kBuddyFault, std::move(errors));
}

// Writes the request only; the registry's entry keeps its present blocked flag here.
void BuddyBlockCommand::Execute(GameServerClient& /*client*/) {
  MutableContent().PutUtfString(buddy::kBuddyName, name_);
  MutableContent().PutBool(buddy::kBlocked, blocked_);
}

BuddyOnlineStateCommand::BuddyOnlineStateCommand(bool online)
    : CommandBase(protocol::ids::kBuddyOnline), online_(online) {}

// There is deliberately no online check: a user who is offline must be able to send this request
// to come back online.
void BuddyOnlineStateCommand::Validate(GameServerClient& client) {
  if (!client.Buddies()->IsInitialised()) {
    RaiseIfAny(texts::kBuddyOnlineFault, {std::string(texts::kBuddyListNotLoaded)});
  }
}

void BuddyOnlineStateCommand::Execute(GameServerClient& client) {
  std::shared_ptr<BuddyRegistry> buddies = client.Buddies();
  // The old state must be read before the next line overwrites it, or the state kept for a refusal
  // would be the new one.
  client.RememberOnlineStateBefore(buddies->MyOnlineState());
  // From here on CheckOnline sees the new state, so after going offline the requests that need the
  // user online are refused.
  buddies->SetMyOnlineState(online_);
  MutableContent().PutBool(buddy::kOnlineState, online_);
}

BuddyVariablesCommand::BuddyVariablesCommand(std::vector<BuddyVar> variables)
    : CommandBase(protocol::ids::kBuddyVariables), variables_(std::move(variables)) {}

// An empty list is an error of its own, collected along with the loaded and online checks.
void BuddyVariablesCommand::Validate(GameServerClient& client) {
  std::shared_ptr<BuddyRegistry> buddies = client.Buddies();
  std::vector<std::string> errors;
  CheckLoaded(*buddies, errors);
  CheckOnline(*buddies, texts::kBuddyVariablesOffline, errors);
  if (variables_.empty()) errors.emplace_back(texts::kEmptyVariables);
  RaiseIfAny(texts::kBuddyVariablesFault, std::move(errors));
}

void BuddyVariablesCommand::Execute(GameServerClient& /*client*/) {
  // Each variable becomes its own array inside one outer array, in the order given.
  // BuddyEntry::FromArray walks the same kind of nesting when it reads a buddy's variables. The
  // own variables in the registry are not changed here.
  auto arrays = wire::TypedArray::NewInstance();
  for (const BuddyVar& variable : variables_) arrays->AddTypedArray(variable.ToTypedArray());
  MutableContent().PutTypedArray(buddy::kVariables, arrays);
}

}  // namespace client
