// Disconnection reason texts.
#include "netwire/disconnect_reasons.h"

#include <stdexcept>

#include "netwire/faults.h"

namespace wire {

// Holds the disconnection reason texts and looks up a server reason by its number.
const std::array<std::string, 5> DisconnectReasons::kTexts = {"idle", "kick", "ban", "manual",
                                                              "unknown"};
// Copies out of kTexts, so it has to stay below it: these statics are initialised in order of
// definition.
const std::array<std::string, 3> DisconnectReasons::kServerReasons = {kTexts[0], kTexts[1],
                                                                      kTexts[2]};

const std::string& DisconnectReasons::ByIndex(int index) {
  // Negative indices and those from 3 up stop here, before the unchecked operator[].
  if (index < 0 || index >= static_cast<int>(kServerReasons.size())) {
    throw OutOfRangeFault("disconnection reason index {}", index);
  }
  return kServerReasons[index];
}

}  // namespace wire
