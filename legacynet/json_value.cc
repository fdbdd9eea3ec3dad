// The JSON value's accessors.
#include "legacynet/json_value.h"

#include "netwire/faults.h"

namespace legacy {

// Reads the held JSON value without changing it: a failed lookup gives a null reference and a
// failed text read gives none, while the number and boolean reads throw.
std::string LegacyJsonValue::ToJson() const {
  // Replacing invalid UTF-8 instead of throwing keeps the fault messages built from this text
  // working on malformed strings.
  return value_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

rt::Ref<rt::String> LegacyJsonValue::ToString() const { return rt::String::FromUtf8(ToJson()); }

rt::Ref<LegacyJsonValue> LegacyJsonValue::Get(std::string_view key) const {
  if (!value_.is_object()) return nullptr;
  auto it = value_.find(key);
  // The member is copied whole; one holding JSON null gives a wrapper whose IsNull is true, not a
  // null reference.
  return it == value_.end() ? nullptr : rt::MakeRef<LegacyJsonValue>(*it);
}

rt::Ref<LegacyJsonValue> LegacyJsonValue::GetAt(int32_t index) const {
  if (!value_.is_array() || index < 0 || static_cast<size_t>(index) >= value_.size()) {
    return nullptr;
  }
  return rt::MakeRef<LegacyJsonValue>(value_[static_cast<size_t>(index)]);
}

int32_t LegacyJsonValue::Count() const {
  return value_.is_object() || value_.is_array() ? static_cast<int32_t>(value_.size()) : 0;
}

std::optional<std::string> LegacyJsonValue::GetString() const {
  if (!value_.is_string()) return std::nullopt;
  return value_.get<std::string>();
}

double LegacyJsonValue::GetNumber() const {
  // Integers pass this test too and are converted to double.
  if (!value_.is_number())
    throw wire::InvalidCastFault("The JSON value {} is not a number.", ToJson().substr(0, 64));
  return value_.get<double>();
}

bool LegacyJsonValue::GetBool() const {
  if (!value_.is_boolean())
    throw wire::InvalidCastFault("The JSON value {} is not a boolean.", ToJson().substr(0, 64));
  return value_.get<bool>();
}

}  // namespace legacy
