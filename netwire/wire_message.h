// The message record shared by the client API, the message codec and the frame handlers: an
// action id, a target controller and a typed object of parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "netwire/typed_data.h"

namespace wire {

class WireMessage {
 public:
  WireMessage() = default;
  WireMessage(int id, rt::Ref<TypedObject> content, int target_controller)
      : id_(id), content_(std::move(content)), target_controller_(target_controller) {}

  int Id() const { return id_; }
  void SetId(int id) { id_ = id; }
  // On the way out the codec replaces the parameters by the envelope.
  const rt::Ref<TypedObject>& Content() const { return content_; }
  void SetContent(rt::Ref<TypedObject> content) { content_ = std::move(content); }
  int TargetController() const { return target_controller_; }
  void SetTargetController(int controller) { target_controller_ = controller; }
  bool IsEncrypted() const { return encrypted_; }
  void SetEncrypted(bool encrypted) { encrypted_ = encrypted; }
  bool IsUdp() const { return udp_; }
  void SetUdp(bool udp) { udp_ = udp; }
  int64_t PacketId() const { return packet_id_; }
  void SetPacketId(int64_t packet_id) { packet_id_ = packet_id; }

  std::string ToString() const;

 private:
  int id_ = 0;
  rt::Ref<TypedObject> content_;
  int target_controller_ = 0;
  bool encrypted_ = false;
  bool udp_ = false;
  int64_t packet_id_ = 0;
};

}  // namespace wire
