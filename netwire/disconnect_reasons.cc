// Disconnection reason texts.
#include "netwire/disconnect_reasons.h"

#include <stdexcept>

namespace wire {

const std::array<std::string, 5> DisconnectReasons::kTexts = {"idle", "kick", "ban", "manual",
                                                              "unknown"};
const std::array<std::string, 3> DisconnectReasons::kServerReasons = {kTexts[0], kTexts[1],
                                                                      kTexts[2]};

const std::string& DisconnectReasons::ByIndex(int index) {
  if (index < 0 || index >= static_cast<int>(kServerReasons.size())) {
    throw std::out_of_range("disconnection reason index " + std::to_string(index));
  }
  return kServerReasons[index];
}

}  // namespace wire
