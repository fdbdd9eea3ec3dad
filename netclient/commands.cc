// The command base and the session commands.
#include "netclient/commands.h"

#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netwire/faults.h"
#include "netwire/password_hasher.h"

namespace client {

namespace keys = protocol::handshake_keys;
namespace login = protocol::login_keys;

// Builds the session requests and checks them before they go out. Constructors store the message
// id and, for the handshake, its fields; GameServerClient::Send then calls Validate, Execute and
// GetMessage in that order. Validate throws a ValidationFault when a rule fails, and Execute
// writes the fields that depend on the session into the content that GetMessage wraps. Login
// relies on this order, since its Validate may fill in the zone that its Execute writes.
void RaiseIfAny(std::string_view fault, std::vector<std::string> errors) {
  if (!errors.empty()) throw wire::ValidationFault(std::string(fault), std::move(errors));
}

// Appends instead of throwing, so that several errors can be gathered and handed to RaiseIfAny
// together. Both limits fit: -32768 and 32767 add nothing, while 40000 adds one error ending in
// the name and ": 40000".
void CheckShort(std::vector<std::string>& errors, std::string_view what, int32_t value) {
  if (value < INT16_MIN || value > INT16_MAX) {
    errors.push_back(std::string(texts::kOutOfShortRange) + std::string(what) + ": " +
                     std::to_string(value));
  }
}

CommandBase::CommandBase(int id, int target_controller)
    : id_(id), target_controller_(target_controller) {}

wire::WireMessage CommandBase::GetMessage() const {
  wire::WireMessage message(id_, content_, target_controller_);
  message.SetEncrypted(encrypted_);
  return message;
}

HandshakeCommand::HandshakeCommand(const std::string& api_version,
                                   const std::optional<std::string>& token,
                                   const std::string& client_type)
    : CommandBase(protocol::ids::kHandshake) {
  MutableContent().PutUtfString(keys::kApiVersion, api_version);
  MutableContent().PutUtfString(keys::kClientType, client_type);
  // SendHandshake passes a token only on a reconnection, so a first handshake leaves this key out.
  if (token) MutableContent().PutUtfString(keys::kReconnectionToken, *token);
}

LoginCommand::LoginCommand(std::string user_name, std::optional<std::string> password,
                           std::optional<std::string> zone, rt::Ref<wire::TypedObject> parameters)
    : CommandBase(protocol::ids::kLogin),
      user_name_(std::move(user_name)),
      password_(password.value_or("")),
      zone_(std::move(zone)),
      parameters_(std::move(parameters)) {}

void LoginCommand::Validate(GameServerClient& client) {
  auto refuse = [](std::string_view error) {
    throw wire::ValidationFault(std::string(texts::kLoginFault), {std::string(error)});
  };
  if (client.OwnUser()) refuse(texts::kAlreadyLoggedIn);
  // A zone given by the caller wins over the one in the settings. Settings are null until the
  // first Connect creates them.
  if ((!zone_ || zone_->empty()) && client.Settings() != nullptr) {
    zone_ = client.Settings()->Zone();
  }
  if (!zone_ || zone_->empty()) refuse(texts::kMissingZone);
  if (!password_.empty() && !client.ServerSessionId()) refuse(texts::kNoSessionToken);
}

void LoginCommand::Execute(GameServerClient& client) {
  MutableContent().PutUtfString(login::kZone, zone_);
  MutableContent().PutUtfString(login::kUserName, user_name_);
  // An empty password is sent as it is, unhashed, so a login without a password needs no token.
  if (!password_.empty()) {
    // The token is read again because a session reset on another thread can clear it after
    // Validate has seen it.
    std::optional<std::string> token = client.ServerSessionId();
    if (!token) throw wire::ClientFault("{}", texts::kNoSessionToken);
    password_ = wire::PasswordHasher::Hash(*token + password_);
  }
  MutableContent().PutUtfString(login::kPassword, password_);
  if (parameters_) MutableContent().PutTypedObject(login::kParameters, parameters_);
}

LogoutCommand::LogoutCommand() : CommandBase(protocol::ids::kLogout) {}

void LogoutCommand::Validate(GameServerClient& client) {
  if (!client.OwnUser()) {
    throw wire::ValidationFault(std::string(texts::kLogoutFault),
                                {std::string(texts::kNotLoggedIn)});
  }
}

ManualDisconnectCommand::ManualDisconnectCommand()
    : CommandBase(protocol::ids::kManualDisconnect) {}

}  // namespace client
