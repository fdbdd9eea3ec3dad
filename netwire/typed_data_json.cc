// JSON conversion of typed data: JSON nodes to the lenient Json containers, and typed data to
// the nested map and list form the JSON writer takes.
#include <limits>
#include <string>

#include "netwire/faults.h"
#include "netwire/typed_data_codec.h"

namespace wire {

using Json = nlohmann::ordered_json;

// The text passes three gates in turn: length, syntax and the kind of the root. Only then is
// anything converted, with the root counted as level 1.
rt::Ref<TypedObject> TypedDataCodec::JsonToTypedObject(std::string_view json) const {
  // The shortest text that can hold an object is {}, two characters, so anything shorter is
  // refused before the parser runs.
  if (json.size() <= 1) {
    throw InvalidOperationFault("JSON text too short: {}", json.size());
  }
  Json root;
  // The parser would build every level of a text that only opens arrays (a gigabyte for a 16 MiB
  // message) before it finds the text unbalanced: the depth is checked as it goes. The exact
  // limit is the converter's below; this one only stops the build well past it.
  const auto bounded = [](int depth, Json::parse_event_t, Json&) {
    // The parser counts the root as depth 0, so a container at level n is announced with depth n -
    // 1. With kMaxDepth at 100 the first opening bracket to trip this is the one at level 103.
    if (depth > kMaxDepth + 1) ThrowTooDeep();
    return true;
  };
  try {
    root = Json::parse(json, bounded);
  } catch (const Json::exception& e) {
    throw InvalidOperationFault("malformed JSON: {}", e.what());
  }
  // Texts such as [1] or 12 parse without error and are turned away here. A root of {} is accepted
  // and gives an object without entries, unlike a nested {}, which JsonValueAt turns into a null.
  if (!root.is_object()) throw InvalidOperationFault("JSON root is not an object");
  return JsonObjectAt(root, 1);
}

// The node must be a JSON object; its kind is not checked here.
rt::Ref<TypedObject> TypedDataCodec::JsonObjectToTypedObject(const Json& node) const {
  return JsonObjectAt(node, 1);
}

rt::Ref<TypedArray> TypedDataCodec::JsonArrayToTypedArray(const Json& node) const {
  return JsonArrayAt(node, 1);
}

TypedValue TypedDataCodec::JsonValueToTypedValue(const Json& node) const {
  return JsonValueAt(node, 1);
}

// depth is the level of this object itself: 100 still passes, 101 throws. Its values are handed
// depth + 1, the level they have if they are containers.
rt::Ref<TypedObject> TypedDataCodec::JsonObjectAt(const Json& node, int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  auto object = rt::MakeRef<JsonTypedObject>();
  for (const auto& [key, value] : node.items()) object->Put(key, JsonValueAt(value, depth + 1));
  return object;
}

rt::Ref<TypedArray> TypedDataCodec::JsonArrayAt(const Json& node, int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  // JSON does not record number widths, so both containers built here are the Json variants, whose
  // getters convert between widths.
  auto array = rt::MakeRef<JsonTypedArray>();
  for (const Json& element : node) array->Add(JsonValueAt(element, depth + 1));
  return array;
}

// Chooses the typed form from the node's kind and, for integers, from the magnitude. depth matters
// only for containers and is the level the node itself would have.
TypedValue TypedDataCodec::JsonValueAt(const Json& node, int depth) const {
  switch (node.type()) {
    case Json::value_t::null:
      return TypedValue();
    case Json::value_t::object:
      // An empty nested object becomes the same value as JSON null: {"a":{}} keeps the key a but
      // holds no TypedObject under it. An empty array stays an array.
      if (node.empty()) return TypedValue();
      return TypedValue(TypedDataType::TypedObject, JsonObjectAt(node, depth));
    case Json::value_t::array:
      return TypedValue(TypedDataType::TypedArray, JsonArrayAt(node, depth));
    case Json::value_t::string:
      return TypedValue(TypedDataType::UtfString, node.get<std::string>());
    case Json::value_t::boolean:
      return TypedValue(TypedDataType::Bool, node.get<bool>());
    case Json::value_t::number_integer: {
      // The parser files negative integers under this kind and the others under number_unsigned;
      // nodes built in code may be positive here too. -2147483648 is still an Int, -2147483649
      // becomes a Long.
      int64_t v = node.get<int64_t>();
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        return TypedValue(TypedDataType::Int, static_cast<int32_t>(v));
      }
      return TypedValue(TypedDataType::Long, v);
    }
    case Json::value_t::number_unsigned: {
      // The limits are compared as unsigned so that no large value turns negative first:
      // 2147483647 gives Int, 2147483648 gives Long.
      uint64_t v = node.get<uint64_t>();
      if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return TypedValue(TypedDataType::Int, static_cast<int32_t>(v));
      }
      if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return TypedValue(TypedDataType::Long, static_cast<int64_t>(v));
      }
      // From 9223372036854775808 upwards no signed 64-bit type fits, so the value goes on as a
      // Double and may lose its low digits.
      return TypedValue(TypedDataType::Double, static_cast<double>(v));
    }
    case Json::value_t::number_float:
      return TypedValue(TypedDataType::Double, node.get<double>());
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  // JSON text cannot produce a binary node; one reaches this point only when a caller built it in
  // code.
  throw ArgumentFault("JSON node of no kind: {} ({})", node.dump(), node.type_name());
}

Json TypedDataCodec::FlattenObject(const TypedObject& object) const {
  return FlattenObjectAt(object, 1);
}

Json TypedDataCodec::FlattenArray(const TypedArray& array) const {
  return FlattenArrayAt(array, 1);
}

Json TypedDataCodec::FlattenObjectAt(const TypedObject& object, int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  Json out = Json::object();
  // FlattenData gets this object's own level and adds one itself when it enters a container,
  // whereas JsonValueAt is given the level already raised.
  for (const auto& [key, value] : object.Entries()) out[key] = FlattenData(value.Data(), depth);
  return out;
}

Json TypedDataCodec::FlattenArrayAt(const TypedArray& array, int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  Json out = Json::array();
  for (const TypedValue& value : array.Elements()) {
    out.push_back(FlattenData(value.Data(), depth));
  }
  return out;
}

// Picks the JSON form from the data actually held. The declared type id is not consulted and does
// not survive: a Short and an Int of 5 both become 5.
Json TypedDataCodec::FlattenData(const TypedData& data, int depth) const {
  return std::visit(
      [&](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<V, rt::Ref<TypedObject>>) {
          return FlattenObjectAt(*v, depth + 1);
        } else if constexpr (std::is_same_v<V, rt::Ref<TypedArray>>) {
          return FlattenArrayAt(*v, depth + 1);
        } else if constexpr (std::is_same_v<V, rt::Ref<ByteBuffer>>) {
          return v->Bytes();
        } else if constexpr (std::is_same_v<V, rt::Ref<rt::Object>>) {
          // An instance is first put into its class-instance form, and that object is flattened
          // one level down, so instances count towards the depth limit as containers do.
          return FlattenObjectAt(*ClassToTypedObject(v), depth + 1);
        } else if constexpr (std::is_same_v<V, std::vector<bool>>) {
          // vector<bool> hands out packed-bit proxies, so each element is read into a plain bool
          // before it is added.
          Json out = Json::array();
          for (bool b : v) out.push_back(b);
          return out;
        } else {
          return v;
        }
      },
      data);
}

std::string TypedDataCodec::ToJson(const Json& value) const {
  // An indent of -1 writes everything on one line, and false leaves non-ASCII characters as UTF-8.
  // Without the replace handler, dump would throw on invalid UTF-8.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace wire
