// The type registry: definitions, generic construction, array and by-ref types, name lookup.
#include "runtime/type_registry.h"

#include <algorithm>

#include "runtime/box.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/type_name.h"

namespace rt {

namespace detail {
std::atomic<TypeRegistry*> g_ready{nullptr};
Type* g_registry_exception_types[static_cast<int>(ExceptionKind::kCount)] = {};
namespace {
thread_local TypeRegistry* t_building = nullptr;
}  // namespace
TypeRegistry& SlowRegistry() {
  if (t_building) return *t_building;
  return TypeRegistry::Instance();
}
}  // namespace detail

const CoreTypes& Core() { return detail::Registry().core_; }

TypeRegistry& TypeRegistry::Instance() {
  static TypeRegistry* const registry = new TypeRegistry();  // lives for the whole process
  return *registry;
}

TypeRegistry::TypeRegistry() {
  detail::t_building = this;
  RegisterRuntimeTypes(*this);
  RegisterCoreLibrary(*this);
  detail::t_building = nullptr;
  detail::g_ready.store(this, std::memory_order_release);
}

Type* TypeRegistry::Create(Type::Spec spec) {
  auto* type = new Type(this, std::move(spec));
  owned_.push_back(Ref<Type>(type));
  return type;
}

Type* TypeRegistry::Insert(Type::Spec spec) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (by_name_.count(spec.full_name)) {
    Throw(ExceptionKind::kInvalidOperation,
          "The type '" + spec.full_name + "' is already registered.");
  }
  if (spec.base.empty()) {
    if (spec.kind == TypeKind::kClass && core_.Object) spec.base = core_.Object;
    if (spec.kind == TypeKind::kValueType && core_.ValueType) spec.base = core_.ValueType;
    if (spec.kind == TypeKind::kEnum && core_.Enum) spec.base = core_.Enum;
    if (spec.kind == TypeKind::kDelegate && core_.MulticastDelegate) {
      spec.base = core_.MulticastDelegate;
    }
  }
  std::string full_name = spec.full_name;
  Type* type = Create(std::move(spec));
  size_t plus = full_name.rfind('+');
  if (plus != std::string::npos) {
    auto outer = by_name_.find(full_name.substr(0, plus));
    if (outer != by_name_.end()) {
      type->declaring_ = outer->second;
      outer->second->nested_.push_back(type);
    }
  }
  by_name_.emplace(std::move(full_name), type);
  registered_.push_back(type);
  return type;
}

Type* TypeRegistry::Define(Type::Spec spec) { return Insert(std::move(spec)); }

Type* TypeRegistry::DefineGeneric(Type::Spec spec, std::vector<std::string> parameter_names,
                                  GenericFactory factory) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Type* type = Insert(std::move(spec));
  for (size_t i = 0; i < parameter_names.size(); ++i) {
    Type::Spec p;
    p.full_name = parameter_names[i];
    p.assembly = type->assembly_;
    p.kind = TypeKind::kGenericParameter;
    type->generic_arguments_.push_back(Create(std::move(p)));
  }
  type->generic_factory_ = std::move(factory);
  return type;
}

Type* TypeRegistry::DefineEnum(Type::Spec spec, Type* underlying, std::vector<EnumValueSpec> values,
                               bool flags) {
  spec.kind = TypeKind::kEnum;
  Type* type = Insert(std::move(spec));
  type->element_ = underlying;
  type->is_flags_ = flags;
  for (auto& v : values) type->AddEnumValue(std::move(v.name), static_cast<uint64_t>(v.value));
  type->SetDefaultValueFactory([type] { return EnumToObject(type, 0); });
  return type;
}

void TypeRegistry::SetDelegateSignature(Type* type, TypeRef return_type,
                                        std::vector<TypeRef> parameters) {
  MethodInfo::Spec invoke;
  invoke.name = "Invoke";
  for (size_t i = 0; i < parameters.size(); ++i) {
    ParameterInfo p;
    p.name = "arg" + std::to_string(i);
    p.type = std::move(parameters[i]);
    invoke.parameters.push_back(std::move(p));
  }
  invoke.return_type = std::move(return_type);
  invoke.invoker = [](Object* self, std::span<Ref<Object>> args) {
    return static_cast<Delegate*>(self)->Invoke(args);
  };
  type->AddMethod(MakeRef<MethodInfo>(std::move(invoke)));
}

Type* TypeRegistry::DefineDelegate(Type::Spec spec, TypeRef return_type,
                                   std::vector<TypeRef> parameters) {
  spec.kind = TypeKind::kDelegate;
  Type* type = Insert(std::move(spec));
  SetDelegateSignature(type, std::move(return_type), std::move(parameters));
  return type;
}

void TypeRegistry::MapNative(std::type_index native, Type* type) {
  std::unique_lock<std::shared_mutex> lock(native_mutex_);
  native_[native] = type;
}

Type* TypeRegistry::TypeOfNative(std::type_index native) const {
  std::shared_lock<std::shared_mutex> lock(native_mutex_);
  auto it = native_.find(native);
  return it == native_.end() ? nullptr : it->second;
}

std::vector<Type*> TypeRegistry::RegisteredTypes() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return registered_;
}

Type* TypeRegistry::Construct(Type* definition, std::span<Type* const> arguments) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto key = std::make_pair(definition, std::vector<Type*>(arguments.begin(), arguments.end()));
  auto it = constructed_.find(key);
  if (it != constructed_.end()) return it->second;
  std::string name = definition->full_name_ + "[";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) name += ",";
    name += "[" + arguments[i]->AssemblyQualifiedName() + "]";
  }
  name += "]";
  Type::Spec spec;
  spec.full_name = std::move(name);
  spec.assembly = definition->assembly_;
  spec.kind = definition->kind_;
  spec.base = definition->base_;
  spec.is_abstract = definition->is_abstract_;
  Type* type = Create(std::move(spec));
  type->name_ = definition->name_;
  type->namespace_ = definition->namespace_;
  type->declaring_ = definition->declaring_;
  type->generic_definition_ = definition;
  type->generic_arguments_ = key.second;
  // Published before the factory runs, so a factory that refers to its own construction (a
  // nested enumerator naming its list) finds it.
  it = constructed_.emplace(key, type).first;
  try {
    definition->generic_factory_(*type);
  } catch (...) {
    constructed_.erase(it);
    throw;
  }
  return type;
}

Type* TypeRegistry::ArrayOf(Type* element) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (Type* t = element->array_type_.load()) return t;
  Type::Spec spec;
  spec.full_name = element->full_name_ + "[]";
  spec.assembly = element->assembly_;
  spec.kind = TypeKind::kArray;
  spec.base = core_.Array;
  Type* type = Create(std::move(spec));
  type->name_ = element->name_ + "[]";
  type->namespace_ = element->namespace_;
  type->element_ = element;
  if (core_.IEnumerableT && !element->IsByRef()) {
    type->AddInterface(TypeRef(core_.IEnumerableT->MakeGenericType({element})));
  }
  element->array_type_.store(type, std::memory_order_release);
  return type;
}

Type* TypeRegistry::ByRefOf(Type* element) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (Type* t = element->by_ref_type_.load()) return t;
  Type::Spec spec;
  spec.full_name = element->full_name_ + "&";
  spec.assembly = element->assembly_;
  spec.kind = TypeKind::kByRef;
  Type* type = Create(std::move(spec));
  type->name_ = element->name_ + "&";
  type->namespace_ = element->namespace_;
  type->element_ = element;
  element->by_ref_type_.store(type, std::memory_order_release);
  return type;
}

Type* TypeRegistry::FindRegistered(std::string_view full_name, std::string_view assembly) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = by_name_.find(std::string(full_name));
  if (it == by_name_.end()) return nullptr;
  if (!assembly.empty()) {
    const std::string& own = it->second->assembly_;
    bool same = own.size() == assembly.size() &&
                std::equal(own.begin(), own.end(), assembly.begin(), [](char a, char b) {
                  return std::tolower(static_cast<unsigned char>(a)) ==
                         std::tolower(static_cast<unsigned char>(b));
                });
    if (!same) return nullptr;
  }
  return it->second;
}

Type* TypeRegistry::Resolve(const TypeName& name) {
  Type* type = FindRegistered(name.full_name, name.assembly);
  if (!type) return nullptr;
  if (!name.generic_arguments.empty()) {
    std::vector<Type*> arguments;
    for (const TypeName& a : name.generic_arguments) {
      Type* resolved = Resolve(a);
      if (!resolved) return nullptr;
      arguments.push_back(resolved);
    }
    type = type->MakeGenericType(arguments);
    if (!type) return nullptr;
  }
  for (int i = 0; i < name.array_rank; ++i) type = type->MakeArrayType();
  if (name.by_ref) type = type->MakeByRefType();
  return type;
}

Type* TypeRegistry::Find(std::string_view name) {
  std::optional<TypeName> parsed = ParseTypeName(name);
  if (!parsed) return nullptr;
  return Resolve(*parsed);
}

}  // namespace rt
