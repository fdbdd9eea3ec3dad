// The default behaviour of Object's virtual members.
#include "runtime/object.h"

#include <typeindex>

#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace rt {

Type* Object::GetType() const {
  Type* type = detail::Registry().TypeOfNative(std::type_index(typeid(*this)));
  return type ? type : Core().Object;
}

Ref<String> Object::ToString() const { return String::FromUtf8(GetType()->FullName()); }

}  // namespace rt
