// The record in which the module hands the binary transport an extension request: the command,
// the room it is about (none: the current room), its parameters, and whether it goes by UDP.
//
//   auto message = ExtensionMessage::Create("deal")->WithRoom(4)->WithUdp(true);
//   message->Params()->PutInt("seat", 2);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "netwire/typed_data.h"
#include "runtime/object.h"

namespace conn {

class ExtensionMessage : public rt::Object {
 public:
  // Each record made without parameters gets an empty object of its own, so requests never
  // share (and leak into each other through) one parameter table.
  static rt::Ref<ExtensionMessage> Create(std::string command) {
    return Create(std::move(command), rt::MakeRef<wire::TypedObject>());
  }
  static rt::Ref<ExtensionMessage> Create(std::string command,
                                          rt::Ref<wire::TypedObject> parameters) {
    auto message = rt::MakeRef<ExtensionMessage>();
    message->command_ = std::move(command);
    message->params_ = std::move(parameters);
    return message;
  }

  const std::string& Command() const { return command_; }
  void SetCommand(std::string command) { command_ = std::move(command); }
  const std::optional<int32_t>& RoomId() const { return room_id_; }
  void SetRoomId(std::optional<int32_t> room_id) { room_id_ = room_id; }
  const rt::Ref<wire::TypedObject>& Params() const { return params_; }
  void SetParams(rt::Ref<wire::TypedObject> params) { params_ = std::move(params); }
  bool Udp() const { return udp_; }
  void SetUdp(bool udp) { udp_ = udp; }

  rt::Ref<ExtensionMessage> WithRoom(int32_t room_id) {
    room_id_ = room_id;
    return rt::Ref<ExtensionMessage>(this);
  }
  rt::Ref<ExtensionMessage> WithUdp(bool udp) {
    udp_ = udp;
    return rt::Ref<ExtensionMessage>(this);
  }

  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override {
    if (params_) visit(params_.get());
  }

 private:
  std::string command_;
  std::optional<int32_t> room_id_;
  rt::Ref<wire::TypedObject> params_;
  bool udp_ = false;
};

}  // namespace conn
