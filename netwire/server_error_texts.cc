// The server error text table and its formatter.
#include "netwire/server_error_texts.h"

#include "netwire/faults.h"
#include "netwire/log_texts.h"

namespace wire {

namespace {

// Codes 25 and 27 report the same condition and share one text.
constexpr std::string_view kSameGroupText = "Room name already in use: {0}";

// Turns server error codes into readable texts. A code is the index into this table, so the order
// of entries must not change: code 2 gives the "already logged in" text. GetText picks the entry
// and has Format fill in the arguments, falling back to the raw text when that faults. Keep the
// number of entries equal to kCount, as missing ones would silently be empty texts.
constexpr std::array<std::string_view, ServerErrorTexts::kCount> kTexts = {
    "Client API version is obsolete: {0}; the server requires at least {1}",
    "Unknown zone: {0}",
    "User name {0} is already logged in",
    "Server capacity reached: {0}",
    "Zone {0} is full, maximum users {1}",
    "Login refused, the account {0} is banned",
    "User name {0} is not allowed, it contains reserved words",
    "Guest login is not allowed in zone {0}",
    "Login failed for {0}: wrong user name or password",
    "No permission to perform request {0}",
    "Room {0} does not exist",
    "Room {0} is full",
    "Room {0} is locked by a password",
    "Room {0} has no spectator places left",
    "Join refused: already in room {0}",
    "Join refused: no permission for room {0}",
    "Room creation failed: bad name {0}",
    "Room creation failed: maximum rooms per user {0} reached",
    "Room creation failed: zone {0} allows no more rooms",
    "Room creation failed: invalid settings {0}",
    "User variables refused: {0}",
    "Room variables refused: {0}",
    "Room group {0} does not exist",
    "Already subscribed to room group {0}",
    "Not subscribed to room group {0}",
    kSameGroupText,
    "Room capacity change refused: {0} players, {1} spectators",
    kSameGroupText,
    "Room password change refused for room {0}",
    "Player switch refused: room {0} has no free player places",
    "Spectator switch refused: room {0} has no free spectator places",
    "Spectator switch refused: room {0} is not a game room",
    "Player switch refused: room {0} is not a game room",
    "Buddy list is full, maximum {0} buddies",
    "Buddy {0} is blocked",
    "Buddy {0} is already in the list",
    "Buddy list is not initialised",
    "Buddy variables refused: {0}",
    "Invitation refused: user {0} does not accept invitations",
    "Invitation to {0} has expired",
    "Match expression is not valid: {0}",
    "Request refused: too many requests from {0}",
    "Extension request {0} failed: {1}",
};

}  // namespace

std::string_view ServerErrorTexts::FormatOf(int32_t code) {
  if (code < 0 || code >= kCount) return kUnknownCode;
  return kTexts[code];
}

std::string ServerErrorTexts::GetText(int32_t code, const ClientLog& log,
                                      std::span<const std::string> arguments) {
  // The caller's arguments are ignored here; the code itself is the only one, so 99 gives "Unknown
  // error 99".
  if (code < 0 || code >= kCount) {
    const std::string number = std::to_string(code);
    return Format(kUnknownCode, std::span<const std::string>(&number, 1));
  }
  std::string_view format = kTexts[code];
  try {
    return Format(format, arguments);
  } catch (const FormatFault& fault) {
    // The fault stops here, so reporting a server error does not fail because too few arguments
    // came with it.
    log.Error({log_texts::kErrorTextFailure, fault.what()});
    return std::string(format);
  }
}

// Works in one pass from left to right. Argument text is appended as it is and not scanned again,
// so braces inside it are harmless, and arguments that no placeholder names are ignored.
std::string ServerErrorTexts::Format(std::string_view format,
                                     std::span<const std::string> arguments) {
  std::string out;
  out.reserve(format.size());
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '}') {
      if (i + 1 < format.size() && format[i + 1] == '}') {
        out.push_back('}');
        // Skips the second brace of the pair, which would otherwise be read as an unmatched one.
        ++i;
        continue;
      }
      throw FormatFault("unmatched '}}' in format text");
    }
    if (c != '{') {
      out.push_back(c);
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '{') {
      out.push_back('{');
      ++i;
      continue;
    }
    size_t close = format.find('}', i + 1);
    // Rejects a placeholder that is never closed and the empty "{}", since an index must be
    // written out.
    if (close == std::string_view::npos || close == i + 1) {
      throw FormatFault("malformed placeholder in format text");
    }
    size_t index = 0;
    for (size_t j = i + 1; j < close; ++j) {
      char d = format[j];
      // The bound is tested before each further digit, so index stays at or below 10009 and cannot
      // overflow however long the digits run. For "{12}" it goes from 0 to 1 to 12.
      if (d < '0' || d > '9' || index > 1000) throw FormatFault("malformed placeholder index");
      index = index * 10 + static_cast<size_t>(d - '0');
    }
    if (index >= arguments.size()) {
      throw FormatFault("placeholder {{{}}} has no argument", index);
    }
    out.append(arguments[index]);
    // Leaves i on the closing brace; the loop's own increment then moves past it.
    i = close;
  }
  return out;
}

}  // namespace wire
