// The response controllers the transport routes received messages to: the system controller
// (controller id 0), whose handlers keep the session and the model current, and the extension
// controller (id 1), which turns the server-side extension's replies into ExtensionReplied.
// Both run on the transport's inbound thread and only queue events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netclient/remote_room.h"
#include "netclient/remote_user.h"
#include "netwire/client_log.h"
#include "netwire/client_transport.h"
#include "netwire/wire_message.h"

namespace client {

class GameServerClient;

class ControllerBase : public wire::IResponseController {
 public:
  // The transport's facade must be a GameServerClient; anything else is a ClientFault.
  explicit ControllerBase(wire::IClientTransport& transport);

 protected:
  GameServerClient& Client() const { return client_; }
  wire::ClientLog& Log() const { return log_; }

 private:
  GameServerClient& client_;
  wire::ClientLog& log_;
};

class SystemResponseController : public ControllerBase {
 public:
  using ResponseHandler = void (SystemResponseController::*)(wire::WireMessage&);

  explicit SystemResponseController(wire::IClientTransport& transport);

  // An id without handler is logged and the message dropped. A handler's fault (a ClientFault
  // or CodecFault; any other failure inside it comes wrapped in a ClientFault) leaves the
  // handler where it stands and reaches the frame reader.
  void Handle(wire::WireMessage& message) override;
  // The message ids of the handler table, in registration order.
  const std::vector<int>& HandlerIds() const { return handler_ids_; }

  void OnHandshake(wire::WireMessage& message);
  void OnLogin(wire::WireMessage& message);
  void OnLogout(wire::WireMessage& message);
  void OnCreateRoom(wire::WireMessage& message);
  void OnJoinRoom(wire::WireMessage& message);
  void OnJoinError(wire::WireMessage& message);
  void OnUserExitRoom(wire::WireMessage& message);
  void OnServerDisconnection(wire::WireMessage& message);
  void OnReconnectionOff(wire::WireMessage& message);
  void OnLatency(wire::WireMessage& message);

  // Room and user notices and the echoes of room and user changes.
  void OnUserEnterRoom(wire::WireMessage& message);
  void OnUserCountChange(wire::WireMessage& message);
  void OnUserLost(wire::WireMessage& message);
  void OnRoomRemoved(wire::WireMessage& message);
  void OnRoomVariables(wire::WireMessage& message);
  void OnUserVariables(wire::WireMessage& message);
  void OnGroupSubscribe(wire::WireMessage& message);
  void OnGroupUnsubscribe(wire::WireMessage& message);
  void OnRoomRename(wire::WireMessage& message);
  void OnRoomPasswordState(wire::WireMessage& message);
  void OnRoomCapacity(wire::WireMessage& message);
  void OnBecomePlayer(wire::WireMessage& message);
  void OnBecomeSpectator(wire::WireMessage& message);
  void OnRoomSearch(wire::WireMessage& message);
  void OnUserSearch(wire::WireMessage& message);
  void OnInvitation(wire::WireMessage& message);
  void OnInvitationReply(wire::WireMessage& message);
  void OnProximity(wire::WireMessage& message);
  void OnAreaItemVariables(wire::WireMessage& message);
  // A chat message, handed on by its type byte; this client takes public and private ones.
  void OnMessage(wire::WireMessage& message);
  void OnPublicMessage(const wire::TypedObject& content);
  void OnPrivateMessage(const wire::TypedObject& content);
  void OnType2Message(const wire::TypedObject& content);
  void OnType3Message(const wire::TypedObject& content);
  void OnObjectMessage(const wire::TypedObject& content);
  void OnBuddyMessage(const wire::TypedObject& content);
  // Types 2 and 3: the sender comes with the message as its user array.
  void RaiseSenderMessage(const wire::TypedObject& content, std::string_view event);

  // The buddy list replies and notices.
  void OnBuddyList(wire::WireMessage& message);
  void OnBuddyAdd(wire::WireMessage& message);
  void OnBuddyRemove(wire::WireMessage& message);
  void OnBuddyBlock(wire::WireMessage& message);
  void OnBuddyOnline(wire::WireMessage& message);
  void OnBuddyVariables(wire::WireMessage& message);

  // Each element a room array, merged into the known room of its id or added.
  void PopulateRoomList(const wire::TypedArray& rooms);
  // The known user of the array's id, updated for the room, or a new one; add counts one more
  // room reference in the global registry.
  rt::Ref<RemoteUser> GetOrCreateUser(const wire::TypedArray& user, bool add,
                                      const rt::Ref<RemoteRoom>& room);

 private:
  void RegisterHandlers();
  // The failure branch shared by the replies: raises the event with the error text and code.
  void RaiseError(const wire::TypedObject& content, std::string_view event);
  // The room a room change names, or none after the warning with the handler's closing text.
  rt::Ref<RemoteRoom> ChangedRoom(const wire::TypedObject& content, std::string_view closing);
  // The room and user of a switch when the user is in the room; else the warning, and none.
  std::pair<rt::Ref<RemoteRoom>, rt::Ref<RemoteUser>> SwitchedUser(const wire::TypedObject& content,
                                                                   std::string_view closing);
  // The inviter or invitee of an invitation message: the known user of the id, else the user
  // of the array.
  rt::Ref<RemoteUser> InvitingUser(const wire::TypedObject& content);

  std::unordered_map<int, ResponseHandler> handlers_;
  std::vector<int> handler_ids_;
};

class ExtensionResponseController : public ControllerBase {
 public:
  using ControllerBase::ControllerBase;
  void Handle(wire::WireMessage& message) override;

 private:
  void HandleReply(wire::WireMessage& message);
};

// The factory the facade hands to its transport.
wire::ResponseControllers MakeResponseControllers(wire::IClientTransport& transport);

}  // namespace client
