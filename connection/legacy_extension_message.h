// The record in which the module hands the legacy transport an extension request: the server
// extension, its command, the room (none: the active room), the payload form (XML, JSON or the
// delimited string) and the parameters: a Dictionary of named values (for the delimited form,
// its values in order) or, for the delimited form, a List.
//
//   var message = LegacyExtensionMessage.CreateJson("poker", "bet", parameters).WithRoom(4);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "legacynet/protocol_texts.h"
#include "runtime/object.h"

namespace conn {

class LegacyExtensionMessage : public rt::Object {
 public:
  // Without parameters a record gets an empty Dictionary of its own: records never share one
  // table, so nothing one request put there (the session key) reaches another.
  static rt::Ref<LegacyExtensionMessage> CreateXml(std::string name, std::string command,
                                                   rt::Ref<rt::Object> parameters = nullptr) {
    return Create(std::move(name), std::move(command), std::move(parameters),
                  legacy::texts::kXmlType);
  }
  static rt::Ref<LegacyExtensionMessage> CreateJson(std::string name, std::string command,
                                                    rt::Ref<rt::Object> parameters = nullptr) {
    return Create(std::move(name), std::move(command), std::move(parameters),
                  legacy::texts::kJsonType);
  }
  static rt::Ref<LegacyExtensionMessage> CreateString(std::string name, std::string command,
                                                      rt::Ref<rt::Object> parameters = nullptr) {
    return Create(std::move(name), std::move(command), std::move(parameters),
                  legacy::texts::kStringType);
  }
  // A new empty Dictionary<string, object>.
  static rt::Ref<rt::Object> NewParameters();

  const std::string& ExtensionName() const { return extension_name_; }
  void SetExtensionName(std::string name) { extension_name_ = std::move(name); }
  const std::string& Command() const { return command_; }
  void SetCommand(std::string command) { command_ = std::move(command); }
  const std::optional<int32_t>& RoomId() const { return room_id_; }
  void SetRoomId(std::optional<int32_t> room_id) { room_id_ = room_id; }
  const std::string& PayloadType() const { return payload_type_; }
  void SetPayloadType(std::string type) { payload_type_ = std::move(type); }
  const rt::Ref<rt::Object>& Params() const { return params_; }
  void SetParams(rt::Ref<rt::Object> params) { params_ = std::move(params); }

  rt::Ref<LegacyExtensionMessage> WithRoom(int32_t room_id) {
    room_id_ = room_id;
    return rt::Ref<LegacyExtensionMessage>(this);
  }

  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override {
    if (params_) visit(params_.get());
  }

 private:
  static rt::Ref<LegacyExtensionMessage> Create(std::string name, std::string command,
                                                rt::Ref<rt::Object> parameters,
                                                std::string_view type) {
    auto message = rt::MakeRef<LegacyExtensionMessage>();
    message->extension_name_ = std::move(name);
    message->command_ = std::move(command);
    message->params_ = parameters ? std::move(parameters) : NewParameters();
    message->payload_type_ = std::string(type);
    return message;
  }

  std::string extension_name_;
  std::string command_;
  std::optional<int32_t> room_id_;
  std::string payload_type_;
  rt::Ref<rt::Object> params_;
};

}  // namespace conn
