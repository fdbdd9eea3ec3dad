// Fixed texts of the client model: the text forms of rooms, users and variables, and the texts
// of its faults and warnings. The closing text is shared by every entity and variable form.
#pragma once

#include <string_view>

namespace client::texts {

inline constexpr std::string_view kClose = "]";
// Between the name and the id, in both the room and the user form.
inline constexpr std::string_view kNameToId = ", Id: ";
inline constexpr std::string_view kRoomOpen = "[Room: ";
inline constexpr std::string_view kRoomGroup = ", Group: ";
inline constexpr std::string_view kUserOpen = "[User: ";
inline constexpr std::string_view kUserIsMe = ", isMe: ";
inline constexpr std::string_view kBuddyOpen = "[Buddy: ";

inline constexpr std::string_view kRoomVarOpen = "[RoomVar: ";
inline constexpr std::string_view kUserVarOpen = "[UserVar: ";
inline constexpr std::string_view kBuddyVarOpen = "[BuddyVar: ";
inline constexpr std::string_view kAreaItemVarOpen = "[AreaItemVar: ";
inline constexpr std::string_view kVarType = ", type: ";
inline constexpr std::string_view kVarValue = ", value: ";
inline constexpr std::string_view kVarFlag = ", flag: ";
inline constexpr std::string_view kNoValue = "null";
inline constexpr std::string_view kTrue = "True";
inline constexpr std::string_view kFalse = "False";

inline constexpr std::string_view kDuplicateUserId = "A user with this id is already listed: ";
inline constexpr std::string_view kReleaseUnknown = "Released a user that has no references: ";
inline constexpr std::string_view kReleaseNotPositive =
    "Released a user whose reference count is not positive: ";

inline std::string_view BoolText(bool value) { return value ? kTrue : kFalse; }

}  // namespace client::texts
