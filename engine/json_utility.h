// The engine's JSON-to-record mapping: a record class lists its fields under their JSON keys, and
// FromJson fills a new record from a JSON object. Keys the record does not list are ignored,
// listed keys that are absent or null leave the field as constructed, and a value of the wrong
// kind is an error rather than a silent default.
//
//   struct Entry : rt::Object {
//     std::string name;
//     static void DescribeJson(engine::JsonFields<Entry>& f) { f.Field("name", &Entry::name); }
//   };
//   rt::Ref<Entry> e = engine::JsonUtility::FromJson<Entry>(text);
//
// Field types: std::string, bool, int32_t, int64_t, float, double, rt::Ref<R> of a record R, and
// std::vector of any of these.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/object.h"

namespace engine {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <typename T>
class JsonFields;

namespace json_detail {

using Json = nlohmann::ordered_json;

template <typename T>
struct IsRecordRef : std::false_type {};
template <typename R>
struct IsRecordRef<rt::Ref<R>> : std::true_type {
  using Record = R;
};

template <typename R>
rt::Ref<R> MapRecord(const Json& value, const std::string& path);

template <typename V>
void Assign(const Json& value, V& out, const std::string& path) {
  auto fail = [&](const char* kind) { throw JsonError(path + ": expected " + kind); };
  if constexpr (std::is_same_v<V, std::string>) {
    if (!value.is_string()) fail("a text");
    out = value.template get<std::string>();
  } else if constexpr (std::is_same_v<V, bool>) {
    if (!value.is_boolean()) fail("true or false");
    out = value.template get<bool>();
  } else if constexpr (std::is_same_v<V, int32_t>) {
    if (!value.is_number_integer()) fail("an integer");
    bool fits = value.is_number_unsigned()
                    ? value.template get<uint64_t>() <= uint64_t{INT32_MAX}
                    : value.template get<int64_t>() >= int64_t{INT32_MIN} &&
                          value.template get<int64_t>() <= int64_t{INT32_MAX};
    if (!fits) fail("a 32-bit integer");
    out = static_cast<int32_t>(value.template get<int64_t>());
  } else if constexpr (std::is_same_v<V, int64_t>) {
    if (!value.is_number_integer()) fail("an integer");
    if (value.is_number_unsigned() && value.template get<uint64_t>() > uint64_t{INT64_MAX}) {
      fail("a 64-bit integer");
    }
    out = value.template get<int64_t>();
  } else if constexpr (std::is_floating_point_v<V>) {
    if (!value.is_number()) fail("a number");
    out = value.template get<V>();
  } else if constexpr (IsRecordRef<V>::value) {
    out = MapRecord<typename IsRecordRef<V>::Record>(value, path);
  } else {
    static_assert(std::is_same_v<V, std::vector<typename V::value_type>>, "unsupported field");
    if (!value.is_array()) fail("a list");
    V items;
    items.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
      typename V::value_type item{};
      const std::string item_path = path + "[" + std::to_string(i) + "]";
      if (!value[i].is_null()) Assign(value[i], item, item_path);
      items.push_back(std::move(item));
    }
    out = std::move(items);
  }
}

}  // namespace json_detail

template <typename T>
class JsonFields {
 public:
  template <typename M>
  JsonFields& Field(const char* key, M T::*member) {
    fields_.push_back(
        [key, member](T& record, const json_detail::Json& object, const std::string& path) {
          auto it = object.find(key);
          if (it == object.end() || it->is_null()) return;
          json_detail::Assign(*it, record.*member, path + "." + key);
        });
    return *this;
  }

  void Fill(T& record, const json_detail::Json& object, const std::string& path) const {
    for (const auto& f : fields_) f(record, object, path);
  }

 private:
  std::vector<std::function<void(T&, const json_detail::Json&, const std::string&)>> fields_;
};

namespace json_detail {

template <typename R>
rt::Ref<R> MapRecord(const Json& value, const std::string& path) {
  if (!value.is_object()) throw JsonError(path + ": expected an object");
  static const JsonFields<R> fields = [] {
    JsonFields<R> f;
    R::DescribeJson(f);
    return f;
  }();
  auto record = rt::MakeRef<R>();
  fields.Fill(*record, value, path);
  return record;
}

// Parses outside text with caps on size and nesting; throws JsonError.
Json ParseBounded(std::string_view text);

}  // namespace json_detail

class JsonUtility {
 public:
  static constexpr size_t kMaxTextBytes = size_t{64} << 20;
  static constexpr int kMaxDepth = 64;

  template <typename R>
  static rt::Ref<R> FromJson(std::string_view text) {
    return json_detail::MapRecord<R>(json_detail::ParseBounded(text), "$");
  }
};

}  // namespace engine
