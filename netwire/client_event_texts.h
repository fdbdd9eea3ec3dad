// The texts of the client's events: the 52 client event names, the 8 buddy event names and the
// parameter keys. One key text per role, shared by the wire layer's events, the client's events,
// the log event and the legacy client's events.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace wire {

namespace event_names {
// Holds the texts that events carry as their type and as the keys of their parameter tables, and
// proves at compile time that they do not clash. The views point at string literals, so they stay
// valid for the whole run. The constants come first, then the tables that list them, then the
// constexpr checks that the static_asserts run over those tables. A duplicate therefore stops the
// build instead of surfacing at run time. A new text is covered only once it is also entered in
// its table.
inline constexpr std::string_view kHandshakeDone = "handshakeDone";
// Fills index 1 of kClientEventNames; without it kConnectionResult would move from 2 to 1 and
// every later name would shift with it. The number in a spare's name is its index in that table.
inline constexpr std::string_view kSpare1 = "spare1";
// Not the text of the transport's kConnect, which is "connection"; a comparison has to use the
// constant of the layer whose event it receives.
inline constexpr std::string_view kConnectionResult = "connectionResult";
inline constexpr std::string_view kLatencyReport = "latencyReport";
inline constexpr std::string_view kTransportDataError = "transportDataError";
// The same text as the transport's kDisconnect, so the type alone does not tell which of the two
// layers an event belongs to. The transport has its own literal, which a change here does not
// reach.
inline constexpr std::string_view kConnectionLost = "connectionLost";
// The transport's constant of the same name holds another text, "connectionRetry", so the two are
// not interchangeable.
inline constexpr std::string_view kReconnectionTry = "reconnectionTry";
inline constexpr std::string_view kReconnectionDone = "reconnectionDone";
inline constexpr std::string_view kTunnelFallback = "tunnelFallback";
inline constexpr std::string_view kSpare9 = "spare9";
inline constexpr std::string_view kSpare10 = "spare10";
// Index 11: kTunnelFallback is at 8, and the two spares between them take 9 and 10.
inline constexpr std::string_view kLoginDone = "loginDone";
inline constexpr std::string_view kLoginFailed = "loginFailed";
inline constexpr std::string_view kLogoutDone = "logoutDone";
inline constexpr std::string_view kRoomAdded = "roomAdded";
inline constexpr std::string_view kRoomRemoved = "roomRemoved";
inline constexpr std::string_view kRoomCreateFailed = "roomCreateFailed";
inline constexpr std::string_view kRoomJoined = "roomJoined";
inline constexpr std::string_view kRoomJoinFailed = "roomJoinFailed";
inline constexpr std::string_view kUserEntered = "userEntered";
inline constexpr std::string_view kUserLeft = "userLeft";
inline constexpr std::string_view kUserCountChanged = "userCountChanged";
inline constexpr std::string_view kPublicMessageReceived = "publicMessageReceived";
inline constexpr std::string_view kPrivateMessageReceived = "privateMessageReceived";
// The 2 here and the 3 in the next name are part of the text, not indices; the two names stand at
// 24 and 25.
inline constexpr std::string_view kType2MessageReceived = "type2MessageReceived";
inline constexpr std::string_view kType3MessageReceived = "type3MessageReceived";
inline constexpr std::string_view kObjectMessageReceived = "objectMessageReceived";
inline constexpr std::string_view kExtensionReplied = "extensionReplied";
inline constexpr std::string_view kRoomVariablesChanged = "roomVariablesChanged";
inline constexpr std::string_view kUserVariablesChanged = "userVariablesChanged";
inline constexpr std::string_view kGroupSubscribed = "groupSubscribed";
inline constexpr std::string_view kGroupUnsubscribed = "groupUnsubscribed";
inline constexpr std::string_view kGroupSubscribeFailed = "groupSubscribeFailed";
inline constexpr std::string_view kGroupUnsubscribeFailed = "groupUnsubscribeFailed";
inline constexpr std::string_view kBecamePlayer = "becamePlayer";
inline constexpr std::string_view kBecameSpectator = "becameSpectator";
inline constexpr std::string_view kBecomePlayerFailed = "becomePlayerFailed";
inline constexpr std::string_view kBecomeSpectatorFailed = "becomeSpectatorFailed";
inline constexpr std::string_view kRoomRenamed = "roomRenamed";
inline constexpr std::string_view kRoomRenameFailed = "roomRenameFailed";
inline constexpr std::string_view kRoomPasswordStateChanged = "roomPasswordStateChanged";
inline constexpr std::string_view kRoomPasswordStateFailed = "roomPasswordStateFailed";
inline constexpr std::string_view kRoomCapacityChanged = "roomCapacityChanged";
inline constexpr std::string_view kRoomCapacityChangeFailed = "roomCapacityChangeFailed";
inline constexpr std::string_view kRoomSearchResult = "roomSearchResult";
inline constexpr std::string_view kUserSearchResult = "userSearchResult";
// The text is "invitation", not "invitationReceived" as the constant's name suggests.
// event_keys::kInvitation takes its text from here, so a change renames a parameter key as well.
inline constexpr std::string_view kInvitationReceived = "invitation";
inline constexpr std::string_view kInvitationAnswered = "invitationAnswered";
inline constexpr std::string_view kInvitationAnswerFailed = "invitationAnswerFailed";
inline constexpr std::string_view kProximityChanged = "proximityChanged";
inline constexpr std::string_view kAreaItemVariablesChanged = "areaItemVariablesChanged";
// Closes the table at index 51. Dropping the entry there while the size stays 52 would leave an
// empty view in the last place.
inline constexpr std::string_view kSpare51 = "spare51";

// The buddy names have a table of their own and count from 0 again: this one is index 0,
// kBuddyMessageReceived index 7.
inline constexpr std::string_view kBuddyListLoaded = "buddyListLoaded";
inline constexpr std::string_view kBuddyAdded = "buddyAdded";
inline constexpr std::string_view kBuddyRemoved = "buddyRemoved";
inline constexpr std::string_view kBuddyBlockChanged = "buddyBlockChanged";
inline constexpr std::string_view kBuddyFailed = "buddyFailed";
inline constexpr std::string_view kBuddyOnlineChanged = "buddyOnlineChanged";
inline constexpr std::string_view kBuddyVariablesChanged = "buddyVariablesChanged";
inline constexpr std::string_view kBuddyMessageReceived = "buddyMessageReceived";
}  // namespace event_names

namespace event_keys {
// TransportEventKeys refers to this constant, as it does to kReason, kMessage and kData, so a
// changed text reaches the transport's keys too.
inline constexpr std::string_view kSuccess = "success";
inline constexpr std::string_view kErrorMessage = "errorMessage";
inline constexpr std::string_view kErrorCode = "errorCode";
inline constexpr std::string_view kUser = "user";
inline constexpr std::string_view kRoom = "room";
inline constexpr std::string_view kZone = "zone";
// Needs a text other than kZone's so that one parameter table can hold both values.
inline constexpr std::string_view kLogoutZone = "logoutZone";
inline constexpr std::string_view kData = "data";
// ClientLog::Log stores its message under this key as a std::string, so EventArgument has to ask
// for exactly that type; std::string_view would raise std::bad_any_cast.
inline constexpr std::string_view kMessage = "message";
inline constexpr std::string_view kReason = "reason";
inline constexpr std::string_view kCommand = "command";
inline constexpr std::string_view kParameters = "parameters";
inline constexpr std::string_view kSourceRoom = "sourceRoom";
inline constexpr std::string_view kPacketId = "packetId";
inline constexpr std::string_view kUserCount = "userCount";
inline constexpr std::string_view kSpectatorCount = "spectatorCount";
inline constexpr std::string_view kChangedVariables = "changedVariables";
inline constexpr std::string_view kGroup = "group";
inline constexpr std::string_view kRoomList = "roomList";
inline constexpr std::string_view kOldName = "oldName";
inline constexpr std::string_view kPlayerId = "playerId";
inline constexpr std::string_view kBuddyList = "buddyList";
inline constexpr std::string_view kOwnBuddyVariables = "ownBuddyVariables";
inline constexpr std::string_view kBuddy = "buddy";
inline constexpr std::string_view kIsOwn = "isOwn";
inline constexpr std::string_view kRoomsFound = "roomsFound";
inline constexpr std::string_view kUsersFound = "usersFound";
// Makes "invitation" both an event type and a parameter key. The two do not collide, because an
// event holds its type apart from its parameter table. The reference is also why event_names has
// to be declared before this namespace.
inline constexpr std::string_view kInvitation = event_names::kInvitationReceived;
inline constexpr std::string_view kInvitee = "invitee";
inline constexpr std::string_view kReply = "reply";
inline constexpr std::string_view kLatency = "latency";
inline constexpr std::string_view kAddedUsers = "addedUsers";
inline constexpr std::string_view kRemovedUsers = "removedUsers";
inline constexpr std::string_view kAddedItems = "addedItems";
inline constexpr std::string_view kRemovedItems = "removedItems";
inline constexpr std::string_view kItem = "item";
inline constexpr std::string_view kSender = "sender";
}  // namespace event_keys

// The client event names by index; indices 1, 9, 10 and 51 are never raised but keep every
// other name at its index.
inline constexpr std::array<std::string_view, 52> kClientEventNames = {
    event_names::kHandshakeDone,
    event_names::kSpare1,
    event_names::kConnectionResult,
    event_names::kLatencyReport,
    event_names::kTransportDataError,
    event_names::kConnectionLost,
    event_names::kReconnectionTry,
    event_names::kReconnectionDone,
    event_names::kTunnelFallback,
    event_names::kSpare9,
    event_names::kSpare10,
    event_names::kLoginDone,
    event_names::kLoginFailed,
    event_names::kLogoutDone,
    event_names::kRoomAdded,
    event_names::kRoomRemoved,
    event_names::kRoomCreateFailed,
    event_names::kRoomJoined,
    event_names::kRoomJoinFailed,
    event_names::kUserEntered,
    event_names::kUserLeft,
    event_names::kUserCountChanged,
    event_names::kPublicMessageReceived,
    event_names::kPrivateMessageReceived,
    event_names::kType2MessageReceived,
    event_names::kType3MessageReceived,
    event_names::kObjectMessageReceived,
    event_names::kExtensionReplied,
    event_names::kRoomVariablesChanged,
    event_names::kUserVariablesChanged,
    event_names::kGroupSubscribed,
    event_names::kGroupUnsubscribed,
    event_names::kGroupSubscribeFailed,
    event_names::kGroupUnsubscribeFailed,
    event_names::kBecamePlayer,
    event_names::kBecameSpectator,
    event_names::kBecomePlayerFailed,
    event_names::kBecomeSpectatorFailed,
    event_names::kRoomRenamed,
    event_names::kRoomRenameFailed,
    event_names::kRoomPasswordStateChanged,
    event_names::kRoomPasswordStateFailed,
    event_names::kRoomCapacityChanged,
    event_names::kRoomCapacityChangeFailed,
    event_names::kRoomSearchResult,
    event_names::kUserSearchResult,
    event_names::kInvitationReceived,
    event_names::kInvitationAnswered,
    event_names::kInvitationAnswerFailed,
    event_names::kProximityChanged,
    event_names::kAreaItemVariablesChanged,
    event_names::kSpare51,
};

// Has no spares, so the positions 0 to 7 are all real names. The size has to grow with the list: a
// ninth entry does not compile while it says 8.
inline constexpr std::array<std::string_view, 8> kBuddyEventNames = {
    event_names::kBuddyListLoaded,       event_names::kBuddyAdded,
    event_names::kBuddyRemoved,          event_names::kBuddyBlockChanged,
    event_names::kBuddyFailed,           event_names::kBuddyOnlineChanged,
    event_names::kBuddyVariablesChanged, event_names::kBuddyMessageReceived,
};

// Lists all 37 constants of event_keys. The transport's own kIsReconnection is not among them, so
// the checks below do not compare it.
inline constexpr std::array<std::string_view, 37> kEventKeys = {
    event_keys::kSuccess,
    event_keys::kErrorMessage,
    event_keys::kErrorCode,
    event_keys::kUser,
    event_keys::kRoom,
    event_keys::kZone,
    event_keys::kLogoutZone,
    event_keys::kData,
    event_keys::kMessage,
    event_keys::kReason,
    event_keys::kCommand,
    event_keys::kParameters,
    event_keys::kSourceRoom,
    event_keys::kPacketId,
    event_keys::kUserCount,
    event_keys::kSpectatorCount,
    event_keys::kChangedVariables,
    event_keys::kGroup,
    event_keys::kRoomList,
    event_keys::kOldName,
    event_keys::kPlayerId,
    event_keys::kBuddyList,
    event_keys::kOwnBuddyVariables,
    event_keys::kBuddy,
    event_keys::kIsOwn,
    event_keys::kRoomsFound,
    event_keys::kUsersFound,
    event_keys::kInvitation,
    event_keys::kInvitee,
    event_keys::kReply,
    event_keys::kLatency,
    event_keys::kAddedUsers,
    event_keys::kRemovedUsers,
    event_keys::kAddedItems,
    event_keys::kRemovedItems,
    event_keys::kItem,
    event_keys::kSender,
};

// True when no text occurs twice in the list.
template <size_t N>
constexpr bool AllDistinct(const std::array<std::string_view, N>& texts) {
  for (size_t i = 0; i < N; ++i) {
    // Starting at i + 1 compares each pair once and never a text with itself, which would count as
    // a duplicate. The 8 buddy names take 8 * 7 / 2 = 28 comparisons, the 52 client names 1326.
    for (size_t j = i + 1; j < N; ++j) {
      // Compares characters, not addresses, so two separate literals with equal text are caught.
      if (texts[i] == texts[j]) return false;
    }
  }
  return true;
}

// True when the two lists share no text. A repeat inside one list goes unnoticed, so this
// complements AllDistinct and does not replace it.
template <size_t N, size_t M>
constexpr bool Disjoint(const std::array<std::string_view, N>& a,
                        const std::array<std::string_view, M>& b) {
  for (auto x : a) {
    for (auto y : b) {
      if (x == y) return false;
    }
  }
  return true;
}

// ClientEventBase identifies an event by its type text, so two equal names could not be told apart
// through Type().
static_assert(AllDistinct(kClientEventNames));
static_assert(AllDistinct(kBuddyEventNames));
// Tests 52 * 8 = 416 pairs. ClientEvent and BuddyEvent share a base without a kind field, so their
// type texts have to differ.
static_assert(Disjoint(kClientEventNames, kBuddyEventNames));
// Parameter tables are maps keyed by these texts: if two keys were equal, MakeEventArguments would
// store the second value over the first.
static_assert(AllDistinct(kEventKeys));
// Follows from the check above while both keys are in kEventKeys, and still guards the pair if one
// leaves that table.
static_assert(event_keys::kLogoutZone != event_keys::kZone);

}  // namespace wire
