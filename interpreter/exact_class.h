// Exact-class tests for the final classes the hot paths meet (interpreted objects, addresses,
// arrays). dynamic_cast walks the class hierarchy and typeid's == falls back to comparing mangled
// names when the classes differ; a final class has one type_info in the program (the libraries
// link statically), so comparing its address decides the class in one load and one compare.
#pragma once

#include <type_traits>
#include <typeinfo>

#include "runtime/object.h"

namespace interp {

template <typename T>
inline bool IsExactly(const rt::Object* o) {
  static_assert(std::is_final_v<T>, "only a final class is told by its type_info alone");
  return o && &typeid(*o) == &typeid(T);
}

template <typename T>
inline T* ExactCast(rt::Object* o) {
  return IsExactly<T>(o) ? static_cast<T*>(o) : nullptr;
}

template <typename T>
inline const T* ExactCast(const rt::Object* o) {
  return IsExactly<T>(o) ? static_cast<const T*>(o) : nullptr;
}

}  // namespace interp
