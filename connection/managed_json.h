// JSON values as the module holds them, for the socket.io and WebSocket components: none, a
// Boolean, an Int64 (integers) or a Double, a String, an object[] (arrays) and a
// Dictionary<string, object> (objects). Going out, any integer or floating box, arrays, lists
// and dictionaries with text keys map back; anything else goes as its text.
#pragma once

#include <nlohmann/json.hpp>

#include "runtime/object.h"

namespace conn {

// Raises the managed argument fault for a value nested deeper than `max_depth` (a list that
// holds itself included).
nlohmann::json ToJson(const rt::Ref<rt::Object>& value, int max_depth = 64);
rt::Ref<rt::Object> FromJson(const nlohmann::json& value);
// An object[] of the elements of a JSON array (of the value itself when it is none).
rt::Ref<rt::Object> ArrayFromJson(const nlohmann::json& array);

}  // namespace conn
