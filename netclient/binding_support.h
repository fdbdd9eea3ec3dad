// What the client's two binding files share: the managed forms of variables and vectors, which
// are plain values on the native side, and the conversions of optional texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "netclient/typed_variable.h"
#include "netwire/netwire_bindings.h"
#include "netwire/vector3_value.h"
#include "runtime/binding.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace client::bindings {

inline constexpr const char* kAssembly = "Netclient";

inline rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// None stays none; the marshalled std::string would make it an empty text.
inline std::optional<std::string> TextOf(const rt::Ref<rt::String>& text) {
  if (!text) return std::nullopt;
  return text->ToUtf8();
}

inline rt::Ref<rt::Object> TextOrNone(const std::optional<std::string>& text) {
  return text ? rt::Ref<rt::Object>(rt::String::FromUtf8(*text)) : nullptr;
}

// A variable as the module holds it. The module may set the flags of a variable it builds
// before it sends it; a variable read from the model is a copy.
template <typename V>
class ManagedVariable final : public rt::Object {
 public:
  explicit ManagedVariable(V variable) : variable(std::move(variable)) {}
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override {
    std::visit(
        [&](const auto& v) {
          if constexpr (rt::IsRef<std::decay_t<decltype(v)>>::value) {
            if (v) visit(v.get());
          }
        },
        variable.Value());
  }
  V variable;
};

template <typename V>
rt::Ref<ManagedVariable<V>> Managed(std::optional<V> variable) {
  return variable ? rt::MakeRef<ManagedVariable<V>>(std::move(*variable)) : nullptr;
}

template <typename V>
std::vector<rt::Ref<ManagedVariable<V>>> Managed(const std::vector<V>& variables) {
  std::vector<rt::Ref<ManagedVariable<V>>> managed;
  for (const V& variable : variables) managed.push_back(rt::MakeRef<ManagedVariable<V>>(variable));
  return managed;
}

template <typename V>
std::vector<V> VariablesOf(const std::vector<rt::Ref<ManagedVariable<V>>>& managed) {
  std::vector<V> variables;
  for (const auto& variable : managed) {
    if (!variable) rt::Throw(rt::ExceptionKind::kArgumentNull, "A variable of the list is none.");
    variables.push_back(variable->variable);
  }
  return variables;
}

// A three-component vector as the module holds it.
class ManagedVector3 final : public rt::Object {
 public:
  explicit ManagedVector3(wire::Vector3Value value) : value(value) {}
  const wire::Vector3Value value;
};

inline rt::Ref<ManagedVector3> Managed(const std::optional<wire::Vector3Value>& value) {
  return value ? rt::MakeRef<ManagedVector3>(*value) : nullptr;
}

inline std::optional<wire::Vector3Value> VectorOf(const rt::Ref<ManagedVector3>& value) {
  if (!value) return std::nullopt;
  return value->value;
}

// The commands, the room settings and the match expressions.
void RegisterCommandTypes(rt::TypeRegistry& registry);

}  // namespace client::bindings
