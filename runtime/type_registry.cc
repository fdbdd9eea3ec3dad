// The type registry: definitions, generic construction, array and by-ref types, name lookup.
#include "runtime/type_registry.h"

#include <algorithm>

#include "runtime/box.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/type_name.h"

namespace rt {

namespace detail {
// Creates and owns the run-time types and finds them again by name, by native C++ type, or by
// generic definition and arguments. Insert registers named types, while Construct, ArrayOf and
// ByRefOf derive further types and cache them, so type identity can be compared by pointer. Find
// parses text into a TypeName, and Resolve turns that into a type through the same paths. One
// recursive mutex guards the tables of types because these steps call back into each other; the
// native map has its own lock.
std::atomic<TypeRegistry*> g_ready{nullptr};
Type* g_registry_exception_types[static_cast<int>(ExceptionKind::kCount)] = {};
namespace {
thread_local TypeRegistry* t_building = nullptr;
}  // namespace
TypeRegistry& SlowRegistry() {
  // Registration code that asks for the registry while its constructor is still running gets it
  // here; calling Instance() then would re-enter the initialization of its static local, which C++
  // leaves undefined.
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
  // Published only after both registrations are done, so a thread that loads the pointer with
  // acquire ordering sees the filled tables.
  detail::g_ready.store(this, std::memory_order_release);
}

// Takes no lock itself, so callers must hold mutex_. The reference in owned_ keeps the type alive,
// which is why raw Type pointers can be handed out. The type is not entered in by_name_.
Type* TypeRegistry::Create(Type::Decl decl) {
  auto* type = new Type(this, std::move(decl));
  owned_.push_back(Ref<Type>(type));
  return type;
}

Type* TypeRegistry::Insert(Type::Decl decl) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (by_name_.count(decl.full_name)) {
    Throw(ExceptionKind::kInvalidOperation,
          "The type '" + decl.full_name + "' is already registered.");
  }
  // The core_ slots are null until filled, so a type registered before its default base exists,
  // such as the root class itself, keeps an empty base.
  if (decl.base.empty()) {
    if (decl.kind == TypeKind::kClass && core_.Object) decl.base = core_.Object;
    if (decl.kind == TypeKind::kValueType && core_.ValueType) decl.base = core_.ValueType;
    if (decl.kind == TypeKind::kEnum && core_.Enum) decl.base = core_.Enum;
    if (decl.kind == TypeKind::kDelegate && core_.MulticastDelegate) {
      decl.base = core_.MulticastDelegate;
    }
  }
  std::string full_name = decl.full_name;
  Type* type = Create(std::move(decl));
  // The last '+' splits off the innermost name: "Ns.A+B+C" nests in "Ns.A+B". The outer type must
  // be registered first, or declaring_ stays null.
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

Type* TypeRegistry::Define(Type::Decl decl) { return Insert(std::move(decl)); }

Type* TypeRegistry::DefineGeneric(Type::Decl decl, std::vector<std::string> parameter_names,
                                  GenericFactory factory) {
  // Held across Insert, which locks again, so no other thread can look up the definition before
  // its parameters and factory are set.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Type* type = Insert(std::move(decl));
  for (size_t i = 0; i < parameter_names.size(); ++i) {
    Type::Decl p;
    p.full_name = parameter_names[i];
    p.assembly = type->assembly_;
    p.kind = TypeKind::kGenericParameter;
    // Made with Create, not Insert, so parameter names such as "T" can repeat across definitions
    // without a duplicate error.
    type->generic_arguments_.push_back(Create(std::move(p)));
  }
  type->generic_factory_ = std::move(factory);
  return type;
}

Type* TypeRegistry::DefineEnum(Type::Decl decl, Type* underlying, std::vector<EnumValueSpec> values,
                               bool flags) {
  decl.kind = TypeKind::kEnum;
  Type* type = Insert(std::move(decl));
  type->element_ = underlying;
  type->is_flags_ = flags;
  // The cast wraps a negative value modulo 2^64, so -1 is stored with all 64 bits set.
  for (auto& v : values) type->AddEnumValue(std::move(v.name), static_cast<uint64_t>(v.value));
  // The default is zero even when no named value equals zero. Capturing the raw pointer is fine
  // because the registry owns the type.
  type->SetDefaultValueFactory([type] { return EnumToObject(type, 0); });
  return type;
}

void TypeRegistry::SetDelegateSignature(Type* type, TypeRef return_type,
                                        std::vector<TypeRef> parameters) {
  MethodInfo::Decl invoke;
  invoke.name = "Invoke";
  for (size_t i = 0; i < parameters.size(); ++i) {
    ParameterInfo p;
    p.name = "arg" + std::to_string(i);
    p.type = std::move(parameters[i]);
    invoke.parameters.push_back(std::move(p));
  }
  invoke.return_type = std::move(return_type);
  invoke.invoker = [](Object* self, std::span<Ref<Object>> args) {
    // The cast is unchecked, so self must already be known to be a delegate.
    return static_cast<Delegate*>(self)->Invoke(args);
  };
  type->AddMethod(MakeRef<MethodInfo>(std::move(invoke)));
}

Type* TypeRegistry::DefineDelegate(Type::Decl decl, TypeRef return_type,
                                   std::vector<TypeRef> parameters) {
  decl.kind = TypeKind::kDelegate;
  Type* type = Insert(std::move(decl));
  SetDelegateSignature(type, std::move(return_type), std::move(parameters));
  return type;
}

void TypeRegistry::MapNative(std::type_index native, Type* type) {
  std::unique_lock<std::shared_mutex> lock(native_mutex_);
  // Mapping the same native type again replaces the earlier entry.
  native_[native] = type;
}

Type* TypeRegistry::TypeOfNative(std::type_index native) const {
  std::shared_lock<std::shared_mutex> lock(native_mutex_);
  auto it = native_.find(native);
  return it == native_.end() ? nullptr : it->second;
}

std::vector<Type*> TypeRegistry::RegisteredTypes() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Returns a copy made under the lock. Constructed, array, by-ref and generic parameter types are
  // absent, since they bypass Insert.
  return registered_;
}

Type* TypeRegistry::Construct(Type* definition, std::span<Type* const> arguments) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The key compares pointers, so the same definition with the same argument types finds the one
  // existing construction.
  auto key = std::make_pair(definition, std::vector<Type*>(arguments.begin(), arguments.end()));
  auto it = constructed_.find(key);
  if (it != constructed_.end()) return it->second;
  // Each argument gets its own brackets inside an outer pair, giving the form "Ns.Map`2[[A],[B]]"
  // that ParseTypeName reads.
  std::string name = definition->full_name_;
  name.push_back('[');
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) name.push_back(',');
    name.push_back('[');
    name.append(arguments[i]->AssemblyQualifiedName());
    name.push_back(']');
  }
  name.push_back(']');
  Type::Decl decl;
  decl.full_name = std::move(name);
  decl.assembly = definition->assembly_;
  decl.kind = definition->kind_;
  decl.base = definition->base_;
  decl.is_abstract = definition->is_abstract_;
  Type* type = Create(std::move(decl));
  // Copied from the definition because the full name now also contains the arguments' dots and
  // commas.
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
    // The next request then builds afresh instead of getting a half-filled type. The object stays
    // in owned_, so pointers the factory passed on do not dangle.
    constructed_.erase(it);
    throw;
  }
  return type;
}

Type* TypeRegistry::ArrayOf(Type* element) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (Type* t = element->array_type_.load()) return t;
  Type::Decl decl;
  decl.full_name = element->full_name_ + "[]";
  decl.assembly = element->assembly_;
  decl.kind = TypeKind::kArray;
  decl.base = core_.Array;
  Type* type = Create(std::move(decl));
  type->name_ = element->name_ + "[]";
  type->namespace_ = element->namespace_;
  type->element_ = element;
  // Arrays made before IEnumerableT is set, and arrays of by-ref types, get no interfaces here.
  if (core_.IEnumerableT && !element->IsByRef()) {
    type->AddInterface(TypeRef(core_.IEnumerableT->MakeGenericType({element})));
    if (!element->IsGenericParameter()) {
      // The list interfaces of the element type, found when first asked for: the collections
      // register after the first arrays are made.
      for (const char* list : {"IList`1", "IReadOnlyList`1"}) {
        type->AddInterface(TypeRef(std::string("System.Collections.Generic.") + list + "[[" +
                                   element->AssemblyQualifiedName() + "]]"));
      }
      type->AddInterface(TypeRef("System.Collections.IList"));
    }
  }
  // Stored after the interfaces are added, so a reader that acquires the pointer sees the finished
  // type.
  element->array_type_.store(type, std::memory_order_release);
  return type;
}

// Uses Create directly, so no default base is filled in: a by-ref type has neither base nor
// interfaces.
Type* TypeRegistry::ByRefOf(Type* element) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (Type* t = element->by_ref_type_.load()) return t;
  Type::Decl decl;
  decl.full_name = element->full_name_ + "&";
  decl.assembly = element->assembly_;
  decl.kind = TypeKind::kByRef;
  Type* type = Create(std::move(decl));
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
  // An empty assembly matches any; otherwise the names must agree ignoring case. A full name has
  // only one entry, so a mismatch means not found.
  if (!assembly.empty()) {
    const std::string& own = it->second->assembly_;
    bool same = own.size() == assembly.size() &&
                std::equal(own.begin(), own.end(), assembly.begin(), [](char a, char b) {
                  // tolower is undefined for negative values other than EOF, hence the cast to
                  // unsigned char.
                  return std::tolower(static_cast<unsigned char>(a)) ==
                         std::tolower(static_cast<unsigned char>(b));
                });
    if (!same) return nullptr;
  }
  return it->second;
}

// Builds from the inside out: for "Ns.List`1[[System.Int32]][]&" it finds the definition, resolves
// the argument, constructs the list, then wraps it as an array and finally as by-ref. An unknown
// name or a wrong argument count gives null.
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
  // Malformed text and unknown names both give null, so callers cannot tell them apart.
  if (!parsed) return nullptr;
  return Resolve(*parsed);
}

}  // namespace rt
