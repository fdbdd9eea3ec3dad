// Bounded parsing for the JSON-to-record mapping: outside text never recurses without limit.
#include "engine/json_utility.h"

namespace engine::json_detail {

Json ParseBounded(std::string_view text) {
  if (text.size() > JsonUtility::kMaxTextBytes) throw JsonError("JSON text too large");
  try {
    return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > JsonUtility::kMaxDepth) throw JsonError("JSON nested too deeply");
      return true;
    });
  } catch (const Json::exception& e) {
    throw JsonError(std::string("invalid JSON: ") + e.what());
  }
}

}  // namespace engine::json_detail
