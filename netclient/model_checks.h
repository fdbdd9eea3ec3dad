// Reading the required elements of room, user and variable arrays: an absent record is the
// client's fault, never a null dereference.
#pragma once

#include <optional>
#include <string>

#include "netwire/faults.h"
#include "netwire/typed_data.h"

namespace client::detail {

inline std::string RequiredText(const wire::TypedArray& array, int32_t index) {
  std::optional<std::string> text = array.GetUtfString(index);
  if (!text) throw wire::ClientFault("Missing element at index {}", index);
  return std::move(*text);
}

inline rt::Ref<wire::TypedArray> RequiredArray(const wire::TypedArray& array, int32_t index) {
  rt::Ref<wire::TypedArray> element = array.GetTypedArray(index);
  if (!element) throw wire::ClientFault("Missing element at index {}", index);
  return element;
}

}  // namespace client::detail
