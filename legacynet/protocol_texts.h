// Every fixed text of the legacy text protocol, in one place so that the client and the test peer
// speak exactly the same protocol. Where two roles must share one text, the second is defined as
// the first; texts that the code compares are distinct.
//
// A system message, as the client sends it and the server answers:
//   <msg t='sys'><body action='login' r='0'><login
//   z='cards'><nick>ann</nick>...</login></body></msg>
// followed by one 0 byte. A delimited-string message: %xt%name%command%roomId%item%...%
// A JSON message: {"t":"xt","b":{...}}.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netwire/client_event_texts.h"
#include "netwire/message_codec.h"

namespace legacy::texts {

// Message framing: markers by first character, payload kinds, handler type names.
inline constexpr std::string_view kXmlMarker = "<";
inline constexpr std::string_view kJsonMarker = "{";
inline constexpr char kDefaultDelimiter = '%';
inline constexpr std::string_view kXmlType = "xml";
inline constexpr std::string_view kStringType = "str";
inline constexpr std::string_view kJsonType = "json";
inline constexpr std::string_view kSystemTypeName = "sys";
inline constexpr std::string_view kExtensionTypeName = "xt";
// The message-type key of the header and of a JSON message; also the entry type attribute.
inline constexpr std::string_view kMessageTypeKey = "t";
inline constexpr std::string_view kJsonPayloadKey = "b";
inline constexpr std::string_view kBuddyIdKey = "bid";

// System message pieces, in the order they are written.
inline constexpr std::string_view kHeaderStart = "<msg";
inline constexpr std::string_view kAttributeLead = " ";
inline constexpr std::string_view kAttributeMiddle = "='";
inline constexpr std::string_view kAttributeQuote = "'";
inline constexpr std::string_view kHeaderEnd = ">";
inline constexpr std::string_view kActionLead = "<body action='";
inline constexpr std::string_view kRoomLead = "' r='";
inline constexpr std::string_view kTagClose = "'>";
inline constexpr std::string_view kBodyClose = "</body>";
inline constexpr std::string_view kMessageClose = "</msg>";

// Flags and digit texts; the true and false texts of object XML are the same digits.
inline constexpr std::string_view kOne = "1";
inline constexpr std::string_view kZero = "0";
inline constexpr std::string_view kTrueText = kOne;
inline constexpr std::string_view kFalseText = kZero;
// Compared lower-cased by the boolean readers.
inline constexpr std::string_view kTrueWord = "true";
inline constexpr std::string_view kYesText = "y";
inline constexpr std::string_view kNoText = "n";

// Type tags of object XML entries and of variables.
inline constexpr std::string_view kBoolTag = "b";
inline constexpr std::string_view kNumberTag = "n";
inline constexpr std::string_view kStringTag = "s";
inline constexpr std::string_view kNullTag = "x";

// Object XML: <dataObj><var n='k' t='s'>v</var><obj o='inner' t='a'>...</obj></dataObj>
inline constexpr std::string_view kObjectElement = "obj";
inline constexpr std::string_view kObjectKeyAttribute = "o";
inline constexpr std::string_view kEntryElement = "var";
inline constexpr std::string_view kEntryKeyAttribute = kNumberTag;
inline constexpr std::string_view kEntryTypeAttribute = kMessageTypeKey;
inline constexpr std::string_view kRootElement = "dataObj";
inline constexpr std::string_view kRootOpen = "<dataObj>";
inline constexpr std::string_view kRootClose = "</dataObj>";
inline constexpr std::string_view kNestedOpen = "<obj t='a' o='";
inline constexpr std::string_view kNestedOpenEnd = "'>";
inline constexpr std::string_view kNestedClose = "</obj>";
inline constexpr std::string_view kEntryOpen = "<var n='";
inline constexpr std::string_view kEntryBoolPart = "' t='b'>";
inline constexpr std::string_view kEntryNumberPart = "' t='n'>";
inline constexpr std::string_view kEntryStringPart = "' t='s'>";
inline constexpr std::string_view kEntryNullPart = "' t='x'>";
inline constexpr std::string_view kEntryClose = "</var>";

// Variable elements of the variable requests.
inline constexpr std::string_view kVariablesStart = "<vars>";
inline constexpr std::string_view kVariablesStartNoBroadcast = "<vars so='1'>";
inline constexpr std::string_view kVariablesEnd = "</vars>";
inline constexpr std::string_view kEmptyVariables = "<vars></vars>";
inline constexpr std::string_view kVariableStart = kEntryOpen;
inline constexpr std::string_view kVariableTypeLead = "' t='";
inline constexpr std::string_view kVariableFirstFlagLead = "' pr='";
inline constexpr std::string_view kVariableSecondFlagLead = "' pe='";
inline constexpr std::string_view kVariableValueLead = "'>";
inline constexpr std::string_view kVariableEnd = kEntryClose;

// Request actions. Those that name an answer's action share its text (see the answer actions).
namespace actions {
// Answers the server sends with the system type, by handler index.
inline constexpr std::string_view kVersionAccepted = "versionAccepted";
inline constexpr std::string_view kVersionRefused = "versionRefused";
inline constexpr std::string_view kLoginAccepted = "loginAccepted";
inline constexpr std::string_view kLoginRefused = "loginRefused";
inline constexpr std::string_view kLogout = "logout";
inline constexpr std::string_view kRoomList = "roomList";
inline constexpr std::string_view kUserCount = "userCount";
inline constexpr std::string_view kJoinAccepted = "joinAccepted";
inline constexpr std::string_view kJoinRefused = "joinRefused";
inline constexpr std::string_view kUserEntered = "userEntered";
inline constexpr std::string_view kUserLeft = "userLeft";
inline constexpr std::string_view kPublicMessage = "publicMessage";
inline constexpr std::string_view kPrivateMessage = "privateMessage";
inline constexpr std::string_view kServerMessage = "serverMessage";
inline constexpr std::string_view kTargetedMessage = "targetedMessage";
inline constexpr std::string_view kObjectMessage = "objectMessage";
inline constexpr std::string_view kRoomVariables = "roomVariables";
inline constexpr std::string_view kRoomAdded = "roomAdded";
inline constexpr std::string_view kRoomDeleted = "roomDeleted";
inline constexpr std::string_view kInitialAnswer = "initialAnswer";
inline constexpr std::string_view kRoundTripAnswer = "roundTripAnswer";
inline constexpr std::string_view kUserVariables = "userVariables";
inline constexpr std::string_view kErrorReport = "errorReport";
inline constexpr std::string_view kBuddyList = "buddyList";
inline constexpr std::string_view kBuddyUpdate = "buddyUpdate";
inline constexpr std::string_view kBuddyAdded = "buddyAdded";
inline constexpr std::string_view kBuddyRoom = "buddyRoom";
inline constexpr std::string_view kLeaveRoom = "leaveRoom";
inline constexpr std::string_view kToPlayer = "toPlayer";
inline constexpr std::string_view kBuddyPermission = "buddyPermission";
inline constexpr std::string_view kRemoveBuddy = "removeBuddy";
inline constexpr std::string_view kToSpectator = "toSpectator";

// The 32 answer actions by handler index.
inline constexpr std::array<std::string_view, 32> kAnswers = {
    kVersionAccepted, kVersionRefused, kLoginAccepted,  kLoginRefused,  kLogout,
    kRoomList,        kUserCount,      kJoinAccepted,   kJoinRefused,   kUserEntered,
    kUserLeft,        kPublicMessage,  kPrivateMessage, kServerMessage, kTargetedMessage,
    kObjectMessage,   kRoomVariables,  kRoomAdded,      kRoomDeleted,   kInitialAnswer,
    kRoundTripAnswer, kUserVariables,  kErrorReport,    kBuddyList,     kBuddyUpdate,
    kBuddyAdded,      kBuddyRoom,      kLeaveRoom,      kToPlayer,      kBuddyPermission,
    kRemoveBuddy,     kToSpectator};

// Requests of their own.
inline constexpr std::string_view kLogin = "login";
inline constexpr std::string_view kVersionCheck = "versionCheck";
inline constexpr std::string_view kLoginFollowUp = "loginFollowUp";
inline constexpr std::string_view kEmptyRoom = "emptyRoom";
inline constexpr std::string_view kRoundTrip = "roundTrip";
inline constexpr std::string_view kJoin = "join";
inline constexpr std::string_view kCreateRoom = "createRoom";
inline constexpr std::string_view kSetRoomVariables = "setRoomVariables";
inline constexpr std::string_view kSetUserVariables = "setUserVariables";
inline constexpr std::string_view kObject = "object";
inline constexpr std::string_view kObjectToUsers = "objectToUsers";
inline constexpr std::string_view kExtension = "extension";
inline constexpr std::string_view kAddBuddy = "addBuddy";
inline constexpr std::string_view kClearBuddies = "clearBuddies";
inline constexpr std::string_view kLoadBuddies = "loadBuddies";
inline constexpr std::string_view kBlockBuddy = "blockBuddy";
inline constexpr std::string_view kSetBuddyVariables = "setBuddyVariables";
// The extension handler's answer action; its data path is the object message's action.
inline constexpr std::string_view kExtensionResponse = "extensionResponse";
}  // namespace actions

// Request bodies.
namespace body {
inline constexpr std::string_view kLoginStart = "<login z='";
inline constexpr std::string_view kZoneEnd = "'><nick>";
inline constexpr std::string_view kNameEnd = "</nick><pword>";
inline constexpr std::string_view kLoginEnd = "</pword></login>";
// Element that carries a secret; its content never reaches a log line.
inline constexpr std::string_view kPasswordOpen = "<pword>";
inline constexpr std::string_view kPasswordClose = "</pword>";
inline constexpr std::string_view kVersionStart = "<ver v='";
inline constexpr std::string_view kElementEnd = "' />";
inline constexpr std::string_view kJoinStart = "<room id='";
inline constexpr std::string_view kPasswordLead = "' pwd='";
inline constexpr std::string_view kSpectatorLead = "' spec='";
inline constexpr std::string_view kLeaveFlagLead = "' leave='";
inline constexpr std::string_view kLeaveRoomLead = "' old='";
inline constexpr std::string_view kLeaveStart = "<rm id='";
inline constexpr std::string_view kCreateStart = "<room tmp='";
inline constexpr std::string_view kSecondFlagLead = "' gam='";
inline constexpr std::string_view kRoomNameLead = "<name>";
inline constexpr std::string_view kRoomNameEnd = "</name>";
inline constexpr std::string_view kRoomPasswordLead = "<pwd>";
inline constexpr std::string_view kRoomPasswordEnd = "</pwd>";
inline constexpr std::string_view kMaxUsersLead = "<max>";
inline constexpr std::string_view kMaxUsersEnd = "</max>";
inline constexpr std::string_view kThirdFlagLead = "<uCnt>";
inline constexpr std::string_view kThirdFlagEnd = "</uCnt>";
inline constexpr std::string_view kPairLead = "<xt n='";
inline constexpr std::string_view kPairValueLead = "' v='";
inline constexpr std::string_view kCreateEnd = "</room>";
inline constexpr std::string_view kPublicStart = "<txt>";
inline constexpr std::string_view kPrivateStart = "<txt rcp='";
inline constexpr std::string_view kTargetedStart = "<txt t='";
inline constexpr std::string_view kTargetIdLead = "' id='";
inline constexpr std::string_view kValueLead = "'>";
inline constexpr std::string_view kTextEnd = "</txt>";
inline constexpr std::string_view kObjectStart = "<![CDATA[";
inline constexpr std::string_view kObjectEnd = "]]>";
inline constexpr std::string_view kNameStart = "<n>";
inline constexpr std::string_view kNameElementEnd = "</n>";
inline constexpr std::string_view kBlockStart = "<n x='";
inline constexpr std::string_view kAnswerStart = "<n res='";
inline constexpr std::string_view kBuddyRoomStart = "<b id='";
// The initial answer carries the session key in this element.
inline constexpr std::string_view kKeyElement = "k";
inline constexpr std::string_view kKeyOpen = "<k>";
inline constexpr std::string_view kKeyClose = "</k>";
}  // namespace body

// Where a received system or extension message keeps its parts.
inline constexpr std::string_view kTypePath = "/msg/@t";
inline constexpr std::string_view kBodyPath = "/msg/body";
inline constexpr std::string_view kActionPath = "@action";
inline constexpr std::string_view kRoomIdPath = "@r";

// Where the answers keep their values, relative to the body (or to an entry, for the entry
// paths). Roles that share a path share its text. Element paths are read as the element's
// whole text, plain or CDATA.
//   <body action='roomList' r='0'><rmList><rm id='1' priv='0' game='1' temp='0' lmb='0'
//     maxu='6' maxs='2' ucnt='3' scnt='0'><n>poker</n><vars><var n='pot' t='n'>40</var></vars>
//   </rm></rmList></body>
namespace paths {
inline constexpr std::string_view kOwnUserId = "login/@id";
inline constexpr std::string_view kOwnUserFlag = "login/@mod";
inline constexpr std::string_view kOwnUserName = "login/@n";
inline constexpr std::string_view kError = "error/@msg";
inline constexpr std::string_view kUserCount = "@u";
inline constexpr std::string_view kSpectatorCount = "@s";
// The room list's entries and what a room entry holds.
inline constexpr std::string_view kRoomEntries = "rmList/rm";
inline constexpr std::string_view kRoomEntryId = "@id";
inline constexpr std::string_view kEntryName = "n";
inline constexpr std::string_view kRoomEntryMaxUsers = "@maxu";
inline constexpr std::string_view kRoomEntryMaxSpectators = "@maxs";
inline constexpr std::string_view kRoomEntryFirstFlag = "@priv";
inline constexpr std::string_view kRoomEntryIsGame = "@game";
inline constexpr std::string_view kRoomEntryThirdFlag = "@temp";
inline constexpr std::string_view kRoomEntryFourthFlag = "@lmb";
inline constexpr std::string_view kRoomEntryUserCount = "@ucnt";
inline constexpr std::string_view kRoomEntrySpectatorCount = "@scnt";
inline constexpr std::string_view kEntryVariables = "vars";
// The room of the room-added, room-deleted and room-left answers.
inline constexpr std::string_view kRoom = "rm";
inline constexpr std::string_view kRoomId = "rm/@id";
// The join answer: <pid id='2' /><vars>...</vars><uLs><u i='7' m='0' s='0' p='2'><n>ann</n>
// </u></uLs>
inline constexpr std::string_view kPlayerId = "pid/@id";
inline constexpr std::string_view kOtherUserId = "pid/@u";
inline constexpr std::string_view kVariables = "vars";
inline constexpr std::string_view kUserList = "uLs";
inline constexpr std::string_view kUserEntries = "u";
inline constexpr std::string_view kEntryId = "@i";
inline constexpr std::string_view kUserEntryStatus = "@m";
inline constexpr std::string_view kUserEntrySpectator = "@s";
inline constexpr std::string_view kUserEntryPlayerId = "@p";
// The user of the user-entered answer, a user entry.
inline constexpr std::string_view kNewUser = "u";
// The user a message or change is about.
inline constexpr std::string_view kUserId = "user/@id";
inline constexpr std::string_view kMessageText = "txt";
inline constexpr std::string_view kDataText = kRootElement;
inline constexpr std::string_view kSessionKey = body::kKeyElement;
// Buddies: <mv><var n='mood'>calm</var></mv><bList><b i='4' s='1' x='0'><n>dee</n><vs>
//   <var n='city'>Oslo</var></vs></b></bList>
inline constexpr std::string_view kOwnBuddyVariables = "mv/var";
inline constexpr std::string_view kBuddyEntries = "bList/b";
inline constexpr std::string_view kBuddy = "b";
inline constexpr std::string_view kBuddyOnline = kUserEntrySpectator;
inline constexpr std::string_view kBuddyBlocked = "@x";
inline constexpr std::string_view kBuddyVariables = "vs/var";
inline constexpr std::string_view kIdList = "br/@r";
inline constexpr std::string_view kSenderName = "n";
// A variable entry of a variables node: <var n='name' t='n'>3.5</var>
inline constexpr std::string_view kVariableEntries = "var";
inline constexpr std::string_view kVariableName = "@n";
inline constexpr std::string_view kVariableType = "@t";

// Every constant path, so that each is compiled once.
inline constexpr std::array kAll = {
    kTypePath,
    kBodyPath,
    kActionPath,
    kRoomIdPath,
    kOwnUserId,
    kOwnUserFlag,
    kOwnUserName,
    kError,
    kUserCount,
    kSpectatorCount,
    kRoomEntries,
    kRoomEntryId,
    kEntryName,
    kRoomEntryMaxUsers,
    kRoomEntryMaxSpectators,
    kRoomEntryFirstFlag,
    kRoomEntryIsGame,
    kRoomEntryThirdFlag,
    kRoomEntryFourthFlag,
    kRoomEntryUserCount,
    kRoomEntrySpectatorCount,
    kEntryVariables,
    kRoom,
    kRoomId,
    kPlayerId,
    kOtherUserId,
    kVariables,
    kUserList,
    kUserEntries,
    kEntryId,
    kUserEntryStatus,
    kUserEntrySpectator,
    kUserEntryPlayerId,
    kNewUser,
    kUserId,
    kMessageText,
    kDataText,
    kSessionKey,
    kOwnBuddyVariables,
    kBuddyEntries,
    kBuddy,
    kBuddyOnline,
    kBuddyBlocked,
    kBuddyVariables,
    kIdList,
    kSenderName,
    kVariableEntries,
    kVariableName,
    kVariableType,
};
}  // namespace paths

// Keys of the extension request's data object and JSON form; the command key is the binary
// protocol's, from which the binary client reads an extension response's command.
inline constexpr std::string_view kExtensionNameKey = "name";
inline constexpr std::string_view kCommandKey = wire::MessageCodec::ControllerKey();
inline constexpr std::string_view kParametersKey = "param";
inline constexpr std::string_view kRoomKey = "r";
// The recipients entry of an object sent to users, and the separator of id lists.
inline constexpr std::string_view kRecipientsKey = "_$$_";
inline constexpr std::string_view kIdSeparator = ",";
inline constexpr std::string_view kVersionSeparator = ".";

// Keys of the property table a room can be created from. The name key is the extension
// request's; the third flag's key is the user-count answer's action.
namespace room_keys {
inline constexpr std::string_view kIsGame = "isGame";
inline constexpr std::string_view kMaxSpectators = "maxSpectators";
inline constexpr std::string_view kSecondFlag = "secondFlag";
inline constexpr std::string_view kName = kExtensionNameKey;
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kMaxUsers = "maxUsers";
inline constexpr std::string_view kThirdFlag = actions::kUserCount;
inline constexpr std::string_view kPair = "pair";
inline constexpr std::string_view kPairValue = "value";
inline constexpr std::string_view kVariables = "variables";
}  // namespace room_keys

// The file upload's address: http://host:port/upload?id=7&nick=ann
inline constexpr std::string_view kAddressLead = "http://";
inline constexpr std::string_view kPortSeparator = ":";
inline constexpr std::string_view kWebPath = "/";
inline constexpr std::string_view kUploadPathLead = "/upload?id=";
inline constexpr std::string_view kUploadNameLead = "&nick=";
inline constexpr std::string_view kUploadMethod = "POST";

// Connection modes.
inline constexpr std::string_view kModeNotConnected = "disconnected";
inline constexpr std::string_view kModeSocket = "socket";
inline constexpr std::string_view kModeTunnel = "http";

// Event parameter keys; those the binary client also uses are its texts.
namespace keys {
inline constexpr std::string_view kMessage = wire::event_keys::kMessage;
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kSuccess = wire::event_keys::kSuccess;
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kRoom = wire::event_keys::kRoom;
inline constexpr std::string_view kUser = wire::event_keys::kUser;
inline constexpr std::string_view kRoomId = "roomId";
inline constexpr std::string_view kUserId = "userId";
inline constexpr std::string_view kUserName = "userName";
inline constexpr std::string_view kSender = wire::event_keys::kSender;
inline constexpr std::string_view kChangedVariables = wire::event_keys::kChangedVariables;
inline constexpr std::string_view kBuddyList = wire::event_keys::kBuddyList;
inline constexpr std::string_view kBuddy = wire::event_keys::kBuddy;
inline constexpr std::string_view kObject = kObjectElement;
inline constexpr std::string_view kPlayerId = wire::event_keys::kPlayerId;
// The session key of the initial answer; the legacy transport sends it under the same key.
inline constexpr std::string_view kValue = "sessionKey";
inline constexpr std::string_view kMilliseconds = "ms";
inline constexpr std::string_view kIdList = "idList";
inline constexpr std::string_view kRooms = "rooms";
inline constexpr std::string_view kExtensionData = actions::kObjectMessage;
inline constexpr std::string_view kExtensionPayloadType = "payloadType";
}  // namespace keys

// The JSON data member of an extension response; also the nested object's key attribute.
inline constexpr std::string_view kJsonDataKey = kObjectKeyAttribute;

// What a log line shows in place of a secret.
inline constexpr std::string_view kMask = "***";

}  // namespace legacy::texts
