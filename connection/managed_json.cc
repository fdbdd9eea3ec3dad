// Conversions between JSON values and the managed objects a module holds.
#include "connection/managed_json.h"

#include <cmath>
#include <typeinfo>

#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace conn {

using nlohmann::json;

namespace {

// Turns managed objects into JSON and back by recursion over nested values. ToJson tests the kinds
// it knows in turn and falls back to an object's text, while FromJson switches on the JSON type
// and builds boxes, strings, object arrays and dictionaries. A round trip keeps the content but
// not the exact types: a List comes back as an array and a boxed 32-bit integer as a 64-bit one.
constexpr const char* kDictionaryType =
    "System.Collections.Generic.Dictionary`2[[System.String],[System.Object]]";

template <typename T>
bool BoxOf(const rt::Object* value, json* out) {
  // The type must match exactly, so the value keeps its own width and signedness. A float or
  // double that is NaN or infinite becomes null, because JSON has no such numbers.
  if (typeid(*value) != typeid(rt::Boxed<T>)) return false;
  T v = static_cast<const rt::Boxed<T>*>(value)->Value();
  if constexpr (std::is_floating_point_v<T>) {
    *out = std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr);
  } else {
    *out = json(v);
  }
  return true;
}

json ToJsonAt(const rt::Ref<rt::Object>& value, int depth, int max_depth) {
  if (!value) return nullptr;
  // The outermost value has depth 0. With a limit of 2, an item of a list within a list passes and
  // one level deeper throws. This also ends the recursion for a container that holds itself. Null
  // is accepted at any depth, since it is tested first.
  if (depth > max_depth) {
    rt::Throw(rt::ExceptionKind::kArgument, "The value is nested too deeply to send as JSON.");
  }
  const rt::Object* o = value.get();
  json out;
  if (auto* text = dynamic_cast<const rt::String*>(o)) return text->ToUtf8();
  if (BoxOf<bool>(o, &out) || BoxOf<int8_t>(o, &out) || BoxOf<uint8_t>(o, &out) ||
      BoxOf<int16_t>(o, &out) || BoxOf<uint16_t>(o, &out) || BoxOf<int32_t>(o, &out) ||
      BoxOf<uint32_t>(o, &out) || BoxOf<int64_t>(o, &out) || BoxOf<uint64_t>(o, &out) ||
      BoxOf<float>(o, &out) || BoxOf<double>(o, &out)) {
    return out;
  }
  if (auto* array = dynamic_cast<const rt::Array*>(o)) {
    out = json::array();
    for (int32_t i = 0; i < array->Length(); ++i) {
      out.push_back(ToJsonAt(array->GetValue(i), depth + 1, max_depth));
    }
    return out;
  }
  if (auto* list = dynamic_cast<const rt::ManagedList*>(o)) {
    out = json::array();
    for (int32_t i = 0; i < list->Count(); ++i) {
      out.push_back(ToJsonAt(list->Get(i), depth + 1, max_depth));
    }
    return out;
  }
  if (auto* map = dynamic_cast<const rt::ManagedDictionary*>(o)) {
    out = json::object();
    const rt::ValueHashTable& table = map->Table();
    // A JSON object needs text keys. One key of another kind ends the loop, the entries gathered
    // so far are discarded, and the whole Dictionary is sent as its text. An empty Dictionary
    // becomes an empty object.
    bool text_keys = true;
    for (int slot = 0; slot < table.SlotCount() && text_keys; ++slot) {
      if (!table.Occupied(slot)) continue;
      auto* name = dynamic_cast<const rt::String*>(table.KeyAt(slot).get());
      if (!name) {
        text_keys = false;
      } else {
        out[name->ToUtf8()] = ToJsonAt(table.ValueAt(slot), depth + 1, max_depth);
      }
    }
    if (text_keys) return out;
  }
  return rt::ToStringOrEmpty(o)->ToUtf8();
}

}  // namespace

json ToJson(const rt::Ref<rt::Object>& value, int max_depth) {
  return ToJsonAt(value, 0, max_depth);
}

rt::Ref<rt::Object> ArrayFromJson(const json& array) {
  // Anything but a JSON array gives an empty array, not null.
  const int64_t length = array.is_array() ? static_cast<int64_t>(array.size()) : 0;
  rt::Ref<rt::Array> out = rt::Array::New(rt::Core().Object, length);
  for (int64_t i = 0; i < length; ++i) out->SetValue(i, FromJson(array[static_cast<size_t>(i)]));
  return out;
}

rt::Ref<rt::Object> FromJson(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return nullptr;
    case json::value_t::boolean:
      return rt::Box(value.get<bool>());
    case json::value_t::number_integer:
      return rt::Box(value.get<int64_t>());
    case json::value_t::number_unsigned: {
      uint64_t n = value.get<uint64_t>();
      // The JSON parser stores non-negative integers as unsigned, so 5 arrives here and is boxed
      // as a signed 64-bit value like a negative number. From 9223372036854775808 upwards that
      // type is too small, and a double takes the value with some loss of precision.
      if (n <= static_cast<uint64_t>(INT64_MAX)) return rt::Box(static_cast<int64_t>(n));
      return rt::Box(static_cast<double>(n));
    }
    case json::value_t::number_float:
      return rt::Box(value.get<double>());
    case json::value_t::string:
      return rt::String::FromUtf8(value.get<std::string>());
    case json::value_t::array:
      return ArrayFromJson(value);
    case json::value_t::object: {
      rt::Ref<rt::Object> made =
          rt::TypeRegistry::Instance().Find(kDictionaryType)->CreateInstance();
      auto* map = static_cast<rt::ManagedDictionary*>(made.get());
      // The library keeps object keys sorted, so members are added by key and not in the order of
      // the source text: "b" then "a" is added as "a", "b".
      for (auto it = value.begin(); it != value.end(); ++it) {
        map->Set(rt::String::FromUtf8(it.key()), FromJson(it.value()));
      }
      return made;
    }
    case json::value_t::binary:
      break;
  }
  return nullptr;
}

}  // namespace conn
