// The fixed texts of the client log's lines and events.
#pragma once

#include <string_view>

namespace wire::log_texts {

// Holds the literals the log is put together from, as inline constexpr views that share one
// definition across the program.
inline constexpr std::string_view kPartSeparator = " ";
// The opening has no closing bracket; kLineClose brings it, along with the space that follows.
inline constexpr std::string_view kLineOpen = "[GameClient|";
inline constexpr std::string_view kLineClose = "] ";
inline constexpr std::string_view kEventTypePrefix = "clientLog.";
inline constexpr std::string_view kEventText = "ClientLogEvent: ";
inline constexpr std::string_view kErrorTextFailure = "cannot format the server error text: ";

inline constexpr std::string_view kDebugName = "DEBUG";
inline constexpr std::string_view kInfoName = "INFO";
inline constexpr std::string_view kWarnName = "WARN";
inline constexpr std::string_view kErrorName = "ERROR";

}  // namespace wire::log_texts
