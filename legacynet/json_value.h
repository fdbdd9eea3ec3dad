// A JSON value as the module gets it from an extension response in the JSON form: the member
// itself, read through a few accessors, and its JSON text as its text form.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/object.h"
#include "runtime/string.h"

namespace legacy {

class LegacyJsonValue : public rt::Object {
 public:
  explicit LegacyJsonValue(nlohmann::ordered_json value) : value_(std::move(value)) {}

  const nlohmann::ordered_json& Value() const { return value_; }
  std::string ToJson() const;
  rt::Ref<rt::String> ToString() const override;

  // A member of an object or an element of an array; none when there is none.
  rt::Ref<LegacyJsonValue> Get(std::string_view key) const;
  rt::Ref<LegacyJsonValue> GetAt(int32_t index) const;
  // Members of an object, elements of an array, 0 for anything else.
  int32_t Count() const;
  bool IsNull() const { return value_.is_null(); }
  // A text's contents; none for anything else.
  std::optional<std::string> GetString() const;
  // A number as a double; anything else is an InvalidCastFault.
  double GetNumber() const;
  bool GetBool() const;

 private:
  nlohmann::ordered_json value_;
};

}  // namespace legacy
