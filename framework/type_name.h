// The full name (namespace and type name) of a C++ type, as log lines and created objects show it.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace fw {

inline std::string TypeFullName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

template <typename T>
std::string TypeFullName() {
  return TypeFullName(typeid(T));
}

}  // namespace fw
