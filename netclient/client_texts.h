// Fixed texts of the client facade, its commands and its response controllers: log lines, fault
// messages and validation errors. Tests match on these constants, never on copies of them.
#pragma once

#include <string_view>

namespace client::texts {

// Facade.
inline constexpr std::string_view kClientType = "C++ Host";
inline constexpr std::string_view kVersionSeparator = ".";
// Two texts cover the two states in which a connect call has no effect, so a log tells an
// established connection from one still being set up.
inline constexpr std::string_view kAlreadyConnected = "Connect ignored: already connected";
inline constexpr std::string_view kAlreadyConnecting = "Connect ignored: a connection is under way";
inline constexpr std::string_view kNotConnected = "Disconnect ignored: not connected";
// Ends in a bare colon: whatever prints a value after it has to supply the space. Fragments such
// as kRoomNotJoined end in a space instead and take the value directly. Keep each ending as it is,
// or joined lines lose or double a space.
inline constexpr std::string_view kCannotSend = "Cannot send while not connected:";
inline constexpr std::string_view kConnectionFailed = "Connection failed";
// Opening half of a pair with kErrorListClose; change both together or the printed list no longer
// closes the way it opens.
inline constexpr std::string_view kErrorListOpen = "[";
inline constexpr std::string_view kErrorListClose = "]";
inline constexpr std::string_view kHandshakeTrace = "Handshake done, compression threshold:";
inline constexpr std::string_view kBadHandshakeLimits = "Handshake refused: unusable limits";
inline constexpr std::string_view kListenerFailed = "Event listener failed:";
// The adjacent literals join into one text at compile time. The space that opens the second
// literal keeps the sentences apart, and the closing colon leaves the line open for a number.
inline constexpr std::string_view kEventQueueFull =
    "The inbound event queue is full; reading from the server waits for the game to take events."
    " Most events queued:";
// The wording claims only a missing confirmation within the time allowed. The message may still
// have been written, so a shorter "failed" would say too much.
inline constexpr std::string_view kManualDisconnectNotWritten =
    "The manual disconnection was not confirmed as written in time";

// Session commands.
inline constexpr std::string_view kLoginFault = "Login refused";
// The texts that end in "refused" name the request as a whole, while this one and its neighbours
// each give a single reason.
inline constexpr std::string_view kAlreadyLoggedIn = "Already logged in";
// The wording names two sources for the zone, the request and the settings; it fits only when both
// are empty.
inline constexpr std::string_view kMissingZone = "No zone given and none in the settings";
// Ties login to the order of the session: the token comes out of the handshake, so a login before
// that has none to use.
inline constexpr std::string_view kNoSessionToken = "No session token: the handshake is not done";
inline constexpr std::string_view kLogoutFault = "Logout refused";
inline constexpr std::string_view kNotLoggedIn = "Not logged in";

// Room, message and extension commands.
inline constexpr std::string_view kJoinFault = "Join refused";
// RoomChoiceOf in command_bindings.cc turns an argument of an unfit type into an empty choice
// instead of throwing, so from that side "no room given" also covers a room argument of the wrong
// type.
inline constexpr std::string_view kMissingRoom = "No room id or name given";
inline constexpr std::string_view kLeaveFault = "Leave refused";
inline constexpr std::string_view kNotInARoom = "Not in any room";
inline constexpr std::string_view kMessageFault = "Message refused";
// Kept apart from kMissingBuddyText and kMissingOtherText, so the error shows which kind of
// message lacked its text.
inline constexpr std::string_view kMissingText = "No message text given";
inline constexpr std::string_view kRoomNotJoined = "The room is not joined: ";
inline constexpr std::string_view kInvalidRecipient = "Invalid recipient: ";
inline constexpr std::string_view kInvalidMessageFault = "Invalid message";
inline constexpr std::string_view kInvalidMessageType = "Invalid message type: ";
inline constexpr std::string_view kMissingObject = "No object given for the object message";
inline constexpr std::string_view kBuddyListNotLoaded = "The buddy list is not loaded";
inline constexpr std::string_view kBuddyOnlineFault = "Online state change refused";
inline constexpr std::string_view kBuddyMessageOffline =
    "Cannot send a buddy message while offline";
inline constexpr std::string_view kMissingBuddyText = "No buddy message text given";
inline constexpr std::string_view kInvalidBuddy = "Invalid buddy recipient";
inline constexpr std::string_view kMissingOtherText = "No message text given for the recipients";
// This text and the next two match the recipient modes User, Room and Group that
// command_bindings.cc registers: the kind of recipient has to agree with the mode sent along with
// it.
inline constexpr std::string_view kRecipientNotAUser = "The recipient is not a user";
inline constexpr std::string_view kRecipientNotARoom = "The recipient is not a room";
inline constexpr std::string_view kRecipientNotAGroup = "The recipient is not a group id";
inline constexpr std::string_view kTooManyRecipients = "Too many recipients: ";
inline constexpr std::string_view kExtensionFault = "Extension request refused";
inline constexpr std::string_view kMissingCommand = "No extension command name given";

// Further commands.
inline constexpr std::string_view kOutOfShortRange = "Out of the 16-bit range, ";
inline constexpr std::string_view kCreateRoomFault = "Room creation refused";
inline constexpr std::string_view kMissingRoomName = "No room name given";
// The limit is inclusive: 1 is accepted by this wording, while 0 and negative numbers are not.
inline constexpr std::string_view kBadMaxUsers = "The maximum of users must be at least 1";
// SetHandler in command_bindings.cc accepts none for the first and second text but takes the third
// as a plain string, which is why just those two have a text for being absent.
inline constexpr std::string_view kMissingHandlerSecond = "The room handler lacks its second text";
inline constexpr std::string_view kMissingHandlerFirst = "The room handler lacks its first text";
inline constexpr std::string_view kMissingAreaSize = "No default area size given";
// Bounds can be present and still lack a side, because SetBounds stores both sides as given, none
// included.
inline constexpr std::string_view kMissingAreaBound = "The area bounds lack a lower or upper bound";
// "Exactly when" works in both directions: float bounds with an integer default size are a
// mismatch, and so are integer bounds with a float default size.
inline constexpr std::string_view kMixedAreaKinds =
    "The area bounds must hold floats exactly when the default area size does";
inline constexpr std::string_view kMissingRoomSettings = "No room settings given";
inline constexpr std::string_view kChangeNoRoom = "No room given";
inline constexpr std::string_view kRoomCapacityFault = "Room capacity change refused";
inline constexpr std::string_view kRoomRenameFault = "Room rename refused";
inline constexpr std::string_view kMissingNewName = "No new room name given";
inline constexpr std::string_view kRoomPasswordFault = "Room password change refused";
inline constexpr std::string_view kMissingNewPassword = "No new password given";
inline constexpr std::string_view kRoomSearchFault = "Room search refused";
inline constexpr std::string_view kUserSearchFault = "User search refused";
inline constexpr std::string_view kMissingExpression = "No match expression given";
// A notice and not a refusal: the search still runs, only without the target. TargetOf in
// command_bindings.cc hands over objects of other types unchanged, so such a target can get as far
// as the command.
inline constexpr std::string_view kUnsupportedSearchTarget =
    "User search target not supported, searching everywhere:";
inline constexpr std::string_view kInvitationFault = "Invitation refused";
inline constexpr std::string_view kNoInvitees = "No invitees given";
inline constexpr std::string_view kTooManyInvitees = "Too many invitees, at most ";
// Opens a bracket that kRangeSeparator and kRangeClose complete. With example bounds 5 and 30 the
// parts join to "Seconds to answer out of range [5, 30]".
inline constexpr std::string_view kBadInvitationSeconds = "Seconds to answer out of range [";
inline constexpr std::string_view kRangeSeparator = ", ";
// Same character as kErrorListClose but a separate constant, so a change to the error list leaves
// the range text alone.
inline constexpr std::string_view kRangeClose = "]";
inline constexpr std::string_view kMissingPosition = "No position given";
inline constexpr std::string_view kAreaNoRoom = "No room given and no current room";
inline constexpr std::string_view kNotAnAreaRoom = "The room is not an area room";
inline constexpr std::string_view kRoomVariablesFault = "Room variables refused";
inline constexpr std::string_view kOwnUserNotInRoom = "The own user is not in the room";
inline constexpr std::string_view kEmptyVariables = "No variables given";
// Also the area position request's.
inline constexpr std::string_view kUserVariablesFault = "User variables refused";
inline constexpr std::string_view kGroupSubscribeFault = "Group subscription refused";
inline constexpr std::string_view kGroupUnsubscribeFault = "Group unsubscription refused";
inline constexpr std::string_view kMissingGroup = "No group id given";
inline constexpr std::string_view kBuddyListFault = "Buddy list request refused";
inline constexpr std::string_view kBuddyListLoaded = "The buddy list is already loaded";
// The add, remove and block requests'.
inline constexpr std::string_view kBuddyFault = "Buddy request refused";
inline constexpr std::string_view kBadBuddyName = "Invalid buddy name: ";
// The offline texts differ only in the action they name; a test that matches one of them therefore
// also proves which request was refused.
inline constexpr std::string_view kBuddyAddOffline = "Cannot add a buddy while offline";
inline constexpr std::string_view kBuddyRemoveOffline = "Cannot remove a buddy while offline";
inline constexpr std::string_view kBuddyBlockOffline = "Cannot block a buddy while offline";
inline constexpr std::string_view kBuddyVariablesOffline =
    "Cannot set buddy variables while offline";
// The counterpart of kNotABuddy: the one complains that the name is on the list already, the other
// that it is not.
inline constexpr std::string_view kAlreadyABuddy = "Already a buddy: ";
inline constexpr std::string_view kNotABuddy = "Not a buddy: ";
inline constexpr std::string_view kUnknownBuddy = "Unknown buddy: ";
// First of two fragments with a value between them and a name at the end: the state true and the
// name "guest" give "The blocked state is already true for guest". Both spaces around "for" sit in
// the second fragment.
inline constexpr std::string_view kSameBlockState = "The blocked state is already ";
inline constexpr std::string_view kSameBlockStateOf = " for ";
inline constexpr std::string_view kBuddyVariablesFault = "Buddy variables refused";

// Response controllers.
inline constexpr std::string_view kMessageTrace = "Message received:";
inline constexpr std::string_view kTraceSeparator = "|";
inline constexpr std::string_view kUnknownMessageId = "No handler for the message id:";
inline constexpr std::string_view kExtensionTrace = "Extension reply:";
// Lower case because it is a word to put inside a line, not a sentence of its own.
inline constexpr std::string_view kUnknownReason = "unknown";
inline constexpr std::string_view kUserExitUnknown = "User exit of an unknown room or user:";
// A second label for the same line as kUserExitUnknown, so that the room and the user after it can
// be told apart.
inline constexpr std::string_view kUserExitUser = "user:";
inline constexpr std::string_view kMessageRoomUnknown = "Public message in an unknown room:";
inline constexpr std::string_view kBuddyRemoveUnknown = "Removal of an unknown buddy:";
inline constexpr std::string_view kBuddyBlockUnknown = "Block state of an unknown buddy:";
// The tails that start with a semicolon follow a value directly, without a space before them. This
// one equals kBuddyOnlineIgnored in content, yet each belongs to its own message.
inline constexpr std::string_view kBuddyBlockIgnored = "; ignored";
inline constexpr std::string_view kOwnOnlineChanged = "The server changed the own online state to";
inline constexpr std::string_view kBuddyOnlineUnknown = "Online state of an unknown buddy:";
inline constexpr std::string_view kBuddyOnlineIgnored = "; ignored";
inline constexpr std::string_view kBuddyVariablesUnknown = "Buddy variables of an unknown buddy:";
// Both conditions have to hold for this wording: the sender is unknown and the message brings no
// user record either.
inline constexpr std::string_view kMessageSenderUnknown =
    "Private message from an unknown user without a user record";
inline constexpr std::string_view kVariablesRoomUnknown = "Room variables of an unknown room:";
inline constexpr std::string_view kVariablesUserUnknown = "User variables of an unknown user:";
inline constexpr std::string_view kGroupAlreadySubscribed = "Group already subscribed:";
// Says that the reply is still processed despite the odd state; kUnsubscribe's counterpart,
// kGroupUnsubscribeGoesOn, does the same. The "ignored" tails mean the opposite.
inline constexpr std::string_view kGroupSubscribeGoesOn = "; its rooms are merged";
inline constexpr std::string_view kGroupNotSubscribed = "Group not subscribed:";
inline constexpr std::string_view kGroupUnsubscribeGoesOn = "; unsubscribed anyway";
inline constexpr std::string_view kChangeRoomUnknown = "Room change of an unknown room:";
// This tail and the next two share the head kChangeRoomUnknown and tell which of the room's
// properties was left as it was.
inline constexpr std::string_view kRenameIgnored = "; rename ignored";
inline constexpr std::string_view kPasswordStateIgnored = "; password state ignored";
inline constexpr std::string_view kCapacityIgnored = "; capacity ignored";
inline constexpr std::string_view kSwitchUserUnknown = "Switch of an unknown user:";
// Has no closing colon because the sentence runs on through kSwitchNotInRoom: user 7 and room 3
// give "Switch of user 7 who is not in room 3", followed by one of the two switch tails.
inline constexpr std::string_view kSwitchUserNotInRoom = "Switch of user";
inline constexpr std::string_view kSwitchNotInRoom = "who is not in room";
inline constexpr std::string_view kPlayerSwitchIgnored = "; player switch ignored";
inline constexpr std::string_view kSpectatorSwitchIgnored = "; spectator switch ignored";

}  // namespace client::texts
