// The binary game-server protocol as this client speaks it: command and reply ids, the key texts
// of every request and reply, and the client's fixed texts. Defined once here so that the client
// and the loopback test peer cannot drift apart. Keys that a role shares with the message envelope
// are the envelope's own texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "netwire/message_codec.h"

namespace client::protocol {

// Controller ids of the envelope.
inline constexpr int kSystemController = 0;
inline constexpr int kExtensionController = 1;

// Request ids; a reply to a request carries the request's id.
namespace ids {
inline constexpr int kHandshake = 0;
inline constexpr int kLogin = 1;
inline constexpr int kLogout = 2;
inline constexpr int kJoinRoom = 4;
inline constexpr int kChatMessage = 7;
inline constexpr int kExtension = 13;
inline constexpr int kLeaveRoom = 14;
inline constexpr int kManualDisconnect = 26;

// Replies to the further requests, in the server's numbering.
inline constexpr int kCreateRoom = 6;
inline constexpr int kJoinError = 8;
inline constexpr int kSetRoomVariables = 9;
inline constexpr int kSetUserVariables = 11;
inline constexpr int kSubscribeGroup = 12;
inline constexpr int kUnsubscribeGroup = 15;
inline constexpr int kRenameRoom = 16;
inline constexpr int kSetRoomPassword = 17;
inline constexpr int kBecomePlayer = 18;
inline constexpr int kSetRoomCapacity = 19;
inline constexpr int kBuddyList = 200;
inline constexpr int kBuddyAdd = 201;
inline constexpr int kBuddyRemove = 202;
inline constexpr int kBuddyBlock = 203;
inline constexpr int kBuddyOnline = 204;
inline constexpr int kBuddyVariables = 205;
inline constexpr int kRoomSearch = 27;
inline constexpr int kUserSearch = 28;
inline constexpr int kLatency = 29;
inline constexpr int kBecomeSpectator = 30;
inline constexpr int kInvitation = 300;
inline constexpr int kInvitationReply = 301;
inline constexpr int kAreaItemVariables = 303;
// The area position request, answered by proximity notices.
inline constexpr int kSetAreaPosition = 302;

// Notices of the server's own.
inline constexpr int kUserEnterRoom = 1000;
inline constexpr int kUserExitRoom = 1001;
inline constexpr int kUserCountChange = 1002;
inline constexpr int kUserLost = 1003;
inline constexpr int kRoomRemoved = 1004;
inline constexpr int kServerDisconnection = 1005;
inline constexpr int kReconnectionOff = 1006;
inline constexpr int kProximity = 1007;
}  // namespace ids

// The envelope's keys (the message codec's own), for the roles other keys must share.
namespace envelope {
inline constexpr std::string_view kControllerId = wire::MessageCodec::ControllerKey();
inline constexpr std::string_view kParameters = wire::MessageCodec::ParametersKey();
inline constexpr std::string_view kUserId = wire::MessageCodec::UserKey();
inline constexpr std::string_view kPacketId = wire::MessageCodec::PacketKey();
}  // namespace envelope

// Error replies: a Short code and a text array of its arguments.
namespace error_keys {
inline constexpr std::string_view kCode = "ec";
inline constexpr std::string_view kArguments = "ep";
}  // namespace error_keys

namespace handshake_keys {
inline constexpr std::string_view kSessionToken = "tk";
inline constexpr std::string_view kApiVersion = "api";
inline constexpr std::string_view kCompressionThreshold = "ct";
inline constexpr std::string_view kReconnectionToken = "rt";
inline constexpr std::string_view kClientType = "cl";
inline constexpr std::string_view kMaxMessageSize = "ms";
}  // namespace handshake_keys

namespace room_keys {
// Every room-bound request and notice names its room under this key.
inline constexpr std::string_view kRoomId = "ri";
// The room array of the join and create-room replies.
inline constexpr std::string_view kRoomData = "jr";
inline constexpr std::string_view kRoomName = "n";
inline constexpr std::string_view kRoomToJoin = envelope::kPacketId;
inline constexpr std::string_view kPassword = envelope::kParameters;
inline constexpr std::string_view kRoomToLeave = "rl";
inline constexpr std::string_view kAsSpectator = "sp";
// The join reply's list of the room's user arrays.
inline constexpr std::string_view kUserList = "ul";
// Every request and notice that names a user does so under the envelope's user key.
inline constexpr std::string_view kUserId = envelope::kUserId;
inline constexpr std::string_view kGroup = "g";
}  // namespace room_keys

// The user notices: the user array (entering) or user id (leaving) under the user key.
namespace notice_keys {
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kUser = room_keys::kUserId;
inline constexpr std::string_view kUserCount = "uc";
inline constexpr std::string_view kSpectatorCount = "sc";
}  // namespace notice_keys

// The variable requests and their echoes: the owner, then the list of variable arrays.
namespace variable_keys {
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kUserId = room_keys::kUserId;
inline constexpr std::string_view kVariables = "vl";
}  // namespace variable_keys

namespace room_change_keys {
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kNewName = room_keys::kRoomName;
inline constexpr std::string_view kNewPassword = envelope::kParameters;
inline constexpr std::string_view kMaxUsers = room_keys::kUserId;
inline constexpr std::string_view kMaxSpectators = "s";
}  // namespace room_change_keys

namespace group_keys {
inline constexpr std::string_view kGroup = room_keys::kGroup;
inline constexpr std::string_view kRoomList = room_keys::kRoomToLeave;
}  // namespace group_keys

// The player and spectator switches: room, the switched user, and the new player id.
namespace switch_keys {
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kUserId = room_keys::kUserId;
inline constexpr std::string_view kPlayerId = envelope::kParameters;
}  // namespace switch_keys

namespace search_keys {
inline constexpr std::string_view kExpression = "e";
inline constexpr std::string_view kGroup = room_keys::kGroup;
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kLimit = "l";
inline constexpr std::string_view kRoomsFound = "rf";
inline constexpr std::string_view kUsersFound = "uf";
}  // namespace search_keys

namespace login_keys {
inline constexpr std::string_view kZone = "zn";
inline constexpr std::string_view kUserName = "un";
inline constexpr std::string_view kPassword = "pw";
inline constexpr std::string_view kParameters = envelope::kParameters;
inline constexpr std::string_view kPrivilege = "pi";
inline constexpr std::string_view kUserId = "id";
inline constexpr std::string_view kRoomList = room_keys::kRoomToLeave;
inline constexpr std::string_view kReconnectionSeconds = "rs";
}  // namespace login_keys

namespace logout_keys {
inline constexpr std::string_view kZone = login_keys::kZone;
}  // namespace logout_keys

namespace chat_keys {
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kSenderId = envelope::kUserId;
inline constexpr std::string_view kText = "m";
inline constexpr std::string_view kType = "t";
inline constexpr std::string_view kRecipient = "rc";
inline constexpr std::string_view kRecipientMode = "rm";
inline constexpr std::string_view kParameters = envelope::kParameters;
inline constexpr std::string_view kSender = "sd";
}  // namespace chat_keys

// The buddy-list requests and their answers.
namespace buddy_keys {
inline constexpr std::string_view kBuddyList = "bl";
// The list answer's state texts share their key with the block request's flag.
inline constexpr std::string_view kBuddyStates = "bs";
inline constexpr std::string_view kBlocked = kBuddyStates;
inline constexpr std::string_view kMyVariables = "mv";
// The buddy's name in requests; its buddy array in the add answer.
inline constexpr std::string_view kBuddyName = "bn";
inline constexpr std::string_view kBuddyArray = "ba";
// A bool in the request, the state byte (0 online) in the notice.
inline constexpr std::string_view kOnlineState = "o";
inline constexpr std::string_view kBuddyId = "bi";
inline constexpr std::string_view kVariables = "bv";
}  // namespace buddy_keys

// The room creation request: the room's settings, and for an area room its area.
namespace create_room_keys {
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kName = room_keys::kRoomName;
inline constexpr std::string_view kPassword = envelope::kParameters;
inline constexpr std::string_view kGroup = room_keys::kGroup;
inline constexpr std::string_view kIsGame = "gm";
inline constexpr std::string_view kMaxUsers = "mu";
inline constexpr std::string_view kSecondLimit = handshake_keys::kMaxMessageSize;
inline constexpr std::string_view kThirdLimit = buddy_keys::kMyVariables;
inline constexpr std::string_view kVariables = "rv";
inline constexpr std::string_view kFlagsA = "fa";
inline constexpr std::string_view kFlagsB = "fb";
inline constexpr std::string_view kHandlerFirst = "h1";
inline constexpr std::string_view kHandlerSecond = "h2";
inline constexpr std::string_view kHandlerThird = "h3";
inline constexpr std::string_view kAutoJoin = "aj";
inline constexpr std::string_view kRoomToLeave = room_keys::kRoomToLeave;
inline constexpr std::string_view kFurtherFlag = "ff";
inline constexpr std::string_view kDefaultAreaSize = "as";
inline constexpr std::string_view kLowerAreaBound = "lb";
inline constexpr std::string_view kUpperAreaBound = "ub";
inline constexpr std::string_view kFirstAreaValue = "a1";
inline constexpr std::string_view kSecondAreaValue = "a2";
inline constexpr std::string_view kAreaFlag = "af";
}  // namespace create_room_keys

// The area position request and the proximity notice that answers it.
namespace area_keys {
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kPosition = "pos";
inline constexpr std::string_view kAddedUsers = envelope::kParameters;
inline constexpr std::string_view kRemovedUserIds = chat_keys::kText;
inline constexpr std::string_view kAddedItems = "ai";
inline constexpr std::string_view kRemovedItemIds = room_keys::kRoomName;
}  // namespace area_keys

namespace area_item_keys {
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
inline constexpr std::string_view kItemId = room_keys::kRoomToJoin;
inline constexpr std::string_view kVariables = "iv";
}  // namespace area_item_keys

// The invitation requests, the invitation notice and the answer to an invitation.
namespace invitation_keys {
inline constexpr std::string_view kUser = envelope::kUserId;
inline constexpr std::string_view kUserId = "ui";
inline constexpr std::string_view kInvitationId = "ii";
inline constexpr std::string_view kSeconds = chat_keys::kType;
inline constexpr std::string_view kParameters = envelope::kParameters;
inline constexpr std::string_view kAnswer = "ia";
inline constexpr std::string_view kInviteeIds = "il";
inline constexpr std::string_view kReply = "ir";
}  // namespace invitation_keys

namespace extension_keys {
inline constexpr std::string_view kCommand = envelope::kControllerId;
inline constexpr std::string_view kParameters = envelope::kParameters;
inline constexpr std::string_view kRoomId = room_keys::kRoomId;
}  // namespace extension_keys

// The server-side disconnection notice: a Byte naming one of the server's reasons.
namespace disconnection_keys {
inline constexpr std::string_view kReason = "dr";
}  // namespace disconnection_keys

// Marks the keys whose values are secrets (passwords, session token, reconnection token) so
// that dumps and diagnostics lines mask them. Safe to call more than once, from any thread.
void RegisterSecretKeys();

}  // namespace client::protocol
