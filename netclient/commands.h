// The requests of the binary game-server client: the command interface and base, and the session
// commands (handshake, login, logout, manual disconnection). A command checks itself against the
// facade, writes its fields into its content and becomes one wire message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netwire/typed_data.h"
#include "netwire/wire_message.h"
#include "runtime/object.h"

namespace client {

class GameServerClient;

// Commands are managed objects so that the loaded module can build and send them.
class ICommand : public rt::Object {
 public:
  // Raises a ValidationFault when a rule fails.
  virtual void Validate(GameServerClient& client) = 0;
  virtual void Execute(GameServerClient& client) = 0;
  virtual wire::WireMessage GetMessage() const = 0;
  // Names the command in log lines; commands have no text form of their own.
  virtual std::string_view TypeName() const = 0;
};

// Raises a ValidationFault with the fault text and the errors, when there are any.
void RaiseIfAny(std::string_view fault, std::vector<std::string> errors);
// Adds an error naming the value when it does not fit the 16 bits the server reads it in.
void CheckShort(std::vector<std::string>& errors, std::string_view what, int32_t value);

class CommandBase : public ICommand {
 public:
  int Id() const { return id_; }
  int TargetController() const { return target_controller_; }
  bool IsEncrypted() const { return encrypted_; }
  const rt::Ref<wire::TypedObject>& Content() const { return content_; }

  void Validate(GameServerClient& /*client*/) override {}
  void Execute(GameServerClient& /*client*/) override {}
  wire::WireMessage GetMessage() const override;

 protected:
  CommandBase(int id, int target_controller = 0);

  wire::TypedObject& MutableContent() { return *content_; }

 private:
  rt::Ref<wire::TypedObject> content_ = wire::TypedObject::NewInstance();
  int id_;
  int target_controller_;
  bool encrypted_ = false;
};

// Opens every session; on a reconnection it carries the session token of the session to resume.
class HandshakeCommand : public CommandBase {
 public:
  HandshakeCommand(const std::string& api_version, const std::optional<std::string>& token,
                   const std::string& client_type);
  std::string_view TypeName() const override { return "HandshakeCommand"; }
};

class LoginCommand : public CommandBase {
 public:
  LoginCommand(std::string user_name, std::optional<std::string> password,
               std::optional<std::string> zone = std::nullopt,
               rt::Ref<wire::TypedObject> parameters = nullptr);

  // A password is only ever sent hashed with the session token, so a login before the handshake
  // has given one is refused rather than sending a replayable hash of the password alone.
  void Validate(GameServerClient& client) override;
  void Execute(GameServerClient& client) override;
  std::string_view TypeName() const override { return "LoginCommand"; }

  const std::optional<std::string>& Zone() const { return zone_; }

 private:
  std::string user_name_;
  std::string password_;
  std::optional<std::string> zone_;
  rt::Ref<wire::TypedObject> parameters_;
};

class LogoutCommand : public CommandBase {
 public:
  LogoutCommand();
  void Validate(GameServerClient& client) override;
  std::string_view TypeName() const override { return "LogoutCommand"; }
};

// Tells the server not to keep the session for a reconnection.
class ManualDisconnectCommand : public CommandBase {
 public:
  ManualDisconnectCommand();
  std::string_view TypeName() const override { return "ManualDisconnectCommand"; }
};

}  // namespace client
