// Why a connection ended: the texts the client hands to the game with its disconnection events.
#pragma once

#include <array>
#include <string>

namespace wire {

struct DisconnectReasons {
  // [0]..[2] the reasons a server notice names by number, [3] a disconnection the user asked for,
  // [4] a lost connection (also a reconnection window that ran out, or a forced close).
  static const std::array<std::string, 5> kTexts;
  // Reasons the server can send as a number.
  static const std::array<std::string, 3> kServerReasons;

  // The server reason with that number; any other index raises std::out_of_range.
  static const std::string& ByIndex(int index);
  static const std::string& Requested() { return kTexts[3]; }
  static const std::string& Lost() { return kTexts[4]; }
};

}  // namespace wire
