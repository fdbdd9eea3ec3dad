// The event record of the game-server client and its wire layer: a type text, a parameter
// table and the target the registry sets on dispatch. ClientEvent and BuddyEvent only add their
// name tables (client_event_texts.h); the transport's events use the same record.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "netwire/client_event_texts.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace wire {

class ClientEventBase : public rt::Object {
 public:
  using Arguments = std::unordered_map<std::string, std::any>;

  // No table given gives a fresh empty one.
  explicit ClientEventBase(std::string type, std::shared_ptr<Arguments> arguments = nullptr);

  const std::string& Type() const { return type_; }
  void SetType(std::string type) { type_ = std::move(type); }
  // Null once SetArguments was given no table.
  const std::shared_ptr<Arguments>& GetArguments() const { return arguments_; }
  void SetArguments(std::shared_ptr<Arguments> arguments) { arguments_ = std::move(arguments); }
  // The registry's owner, set on dispatch; not owned.
  rt::Object* Target() const { return target_; }
  void SetTarget(rt::Object* target) { target_ = target; }

  // Type, then the target's own text form (or a fixed text when there is none).
  virtual std::string Text() const;
  rt::Ref<rt::String> ToString() const override;

 private:
  std::string type_;
  std::shared_ptr<Arguments> arguments_;
  rt::Object* target_ = nullptr;
};

class ClientEvent : public ClientEventBase {
 public:
  static constexpr const auto& Names = kClientEventNames;
  explicit ClientEvent(std::string type, std::shared_ptr<Arguments> arguments = nullptr)
      : ClientEventBase(std::move(type), std::move(arguments)) {}
};

class BuddyEvent : public ClientEventBase {
 public:
  static constexpr const auto& Names = kBuddyEventNames;
  BuddyEvent(std::string type, std::shared_ptr<Arguments> arguments)
      : ClientEventBase(std::move(type), std::move(arguments)) {}
};

}  // namespace wire
