// Deep copies, child component lookups and JSON text of objects.
#include "framework/object_util.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "framework/object_serializer.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/public_fields.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace fw {
namespace {

using Json = nlohmann::ordered_json;

// Returns the first match in component order. A component that is destroyed but still listed is
// skipped by the alive test, and a component of a type derived from the asked one matches too.
rt::Ref<rt::Object> ComponentOn(engine::GameObject& go, rt::Type* type) {
  for (const auto& c : go.Components()) {
    if (engine::IsAlive(c.get()) && type->IsInstanceOfType(c.get())) return c;
  }
  return nullptr;
}

engine::Transform* Descendant(const engine::Handle<engine::Transform>& transform,
                              const std::string& path) {
  // A handle to a missing or destroyed transform tests false, so Find is not called through it.
  if (!transform) return nullptr;
  auto found = transform->Find(path);
  return found ? found.get() : nullptr;
}

// Both lookups call this before they resolve the path, so a null type faults even where the
// descendant is missing.
rt::Type* Require(rt::Type* type) {
  if (!type) rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.");
  return type;
}

Json ToJsonValue(const rt::Object* value, int depth) {
  // The outermost value has depth 0, so depth 64 still passes and 65 faults. An object that
  // reaches itself through its fields ends here instead of recursing without end.
  if (depth > 64) rt::Throw(rt::ExceptionKind::kArgument, "The object nests too deeply for JSON.");
  if (!value) return nullptr;
  rt::Type* type = value->GetType();
  if (type->IsPrimitive()) {
    switch (type->PrimitiveKind()) {
      case rt::Primitive::kBoolean:
        return rt::Unbox<bool>(value);
      case rt::Primitive::kChar: {
        char16_t c = rt::Unbox<char16_t>(value);
        // The single UTF-16 unit becomes a one-character JSON text, not a number.
        return rt::String::FromUtf16(std::u16string(1, c))->ToUtf8();
      }
      case rt::Primitive::kSingle: {
        float f = rt::Unbox<float>(value);
        // JSON has no NaN or infinity, so those become null. The float is widened first, so 0.1f
        // is written as 0.10000000149011612.
        return std::isfinite(f) ? Json(static_cast<double>(f)) : Json(nullptr);
      }
      case rt::Primitive::kDouble: {
        double d = rt::Unbox<double>(value);
        return std::isfinite(d) ? Json(d) : Json(nullptr);
      }
      // Needs its own case: a value above 9223372036854775807 would make the stoll call below
      // throw out_of_range.
      case rt::Primitive::kUInt64:
        return rt::Unbox<uint64_t>(value);
      default:
        // The remaining integer kinds go through their decimal text, which fits a signed 64-bit
        // number.
        return std::stoll(value->ToString()->ToUtf8());
    }
  }
  if (const auto* s = dynamic_cast<const rt::String*>(value)) return s->ToUtf8();
  if (const auto* a = dynamic_cast<const rt::Array*>(value)) {
    // Created as an array from the start, so an array without elements gives [] and not null.
    Json list = Json::array();
    for (int32_t i = 0; i < a->Length(); ++i)
      list.push_back(ToJsonValue(a->GetValue(i).get(), depth + 1));
    return list;
  }
  if (type->IsEnum()) return value->ToString()->ToUtf8();
  Json object = Json::object();
  if (const auto* fields = dynamic_cast<const rt::IPublicFields*>(value)) {
    for (const auto& [name, field] : fields->PublicFields())
      object[name] = ToJsonValue(field.get(), depth + 1);
    return object;
  }
  // Reached by objects that do not list public fields themselves. The ordered JSON type keeps the
  // registration order; a name met twice keeps its first place and takes the later value.
  for (rt::FieldInfo* field : type->GetFields()) {
    if (field->IsStatic()) continue;
    rt::Ref<rt::Object> self(const_cast<rt::Object*>(value));
    object[field->Name()] = ToJsonValue(field->GetValue(self).get(), depth + 1);
  }
  return object;
}

}  // namespace

rt::Ref<rt::Object> ObjectUtil::DeepCopy(const rt::Ref<rt::Object>& value, rt::Type* type) {
  std::vector<uint8_t> bytes = ObjectSerializer::Serialize(value.get());
  rt::Ref<rt::Object> copy = ObjectSerializer::Deserialize(bytes);
  // None comes back as none and is not checked against the type. A null type skips the check as
  // well.
  if (copy && type && !type->IsInstanceOfType(copy.get()))
    rt::ThrowInvalidCast(copy->GetType(), type);
  return copy;
}

rt::Ref<rt::Object> ObjectUtil::FindChildComponent(
    const engine::Handle<engine::Transform>& transform, const std::string& path, rt::Type* type) {
  Require(type);
  engine::Transform* child = Descendant(transform, path);
  return child ? ComponentOn(*child->Owner(), type) : nullptr;
}

rt::Ref<rt::Object> ObjectUtil::FindChildComponentInParent(
    const engine::Handle<engine::Transform>& transform, const std::string& path, rt::Type* type) {
  Require(type);
  // The walk starts on the descendant itself. For the path "Panel/Music" it looks on Music, then
  // Panel, then the given transform, then that transform's own parents up to the root. If the path
  // leads nowhere, no parent is searched.
  for (engine::Transform* t = Descendant(transform, path); t; t = t->Parent().get()) {
    if (auto found = ComponentOn(*t->Owner(), type)) return found;
  }
  return nullptr;
}

std::string JsonTextUtil::ToJson(const rt::Ref<rt::Object>& value) {
  return ToJsonValue(value.get(), 0).dump();
}

}  // namespace fw
