// Object helpers for the module: deep copies through the binary object serialiser, component
// lookups below a transform, and an object's JSON text.
//
//   ObjectUtil::DeepCopy(value, type)                     an independent copy, as type
//   ObjectUtil::FindChildComponent(t, "Panel/Music", type)   none when anything is missing
//   JsonTextUtil::ToJson(value)                           "{\"x\":1.5}"
#pragma once

#include <string>

#include "engine/transform.h"
#include "runtime/object.h"

namespace rt {
class Type;
}

namespace fw {

class ObjectUtil {
 public:
  // The serialiser's argument fault for what cannot be serialised; the invalid-cast fault when
  // the copy is not of `type`.
  static rt::Ref<rt::Object> DeepCopy(const rt::Ref<rt::Object>& value, rt::Type* type);
  // The component of `type` on the descendant at the slash-separated path; none when the
  // transform is missing or destroyed, no descendant is there, or it has no such component.
  static rt::Ref<rt::Object> FindChildComponent(const engine::Handle<engine::Transform>& transform,
                                                const std::string& path, rt::Type* type);
  // The same, looking on the descendant and then up through its parents.
  static rt::Ref<rt::Object> FindChildComponentInParent(
      const engine::Handle<engine::Transform>& transform, const std::string& path, rt::Type* type);
};

class JsonTextUtil {
 public:
  // None, booleans, numbers, texts and arrays as JSON; other objects as a JSON object of their
  // type's instance fields in registration order (interpreted objects without listed fields give
  // {}). Nesting deeper than 64 raises the managed argument fault.
  static std::string ToJson(const rt::Ref<rt::Object>& value);
};

}  // namespace fw
