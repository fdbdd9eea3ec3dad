// The registry of every native type the module can reach by name: lookup in plain and reflection
// syntax, generic types constructed at run time from a definition's factory (one construction,
// one Type), and the map from C++ classes to their types. Lookup never loads code.
//
// API overview:
//   TypeRegistry::Instance()     the process-wide registry; the first call registers the
//                                runtime's own types and the core library
//   Find(name)                   "System.Int32", "Ns.Outer+Inner", "Ns.List`1[[System.Int32]]",
//                                "Ns.List`1[[System.Int32, mscorlib]]", "Ns.T, Assembly",
//                                "System.Int32[]", "System.Int32&"; none when unknown or malformed
//   Define(decl)                 registers a class, value type, interface (InvalidOperation when
//                                the full name is taken)
//   DefineGeneric(decl, params, factory)   a generic definition; factory fills each construction
//   DefineEnum(decl, underlying, values, flags)
//   DefineDelegate(decl, return, params)   a delegate type with its Invoke signature
//   MapNative<C>(type) / TypeOfNative(typeid)   the C++ class -> managed type map behind
//                                Object::GetType and the binding layer
//   Core()                       the built-in types (also rt::Core() anywhere)
// Registration functions take the registry as a parameter and must not call Instance(): they
// run inside its first call.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/type.h"

namespace rt {

struct CoreTypes {
  rt::Type* Object;
  rt::Type* ValueType;
  rt::Type* Enum;
  rt::Type* Void;
  rt::Type* String;
  rt::Type* Boolean;
  rt::Type* Char;
  rt::Type* SByte;
  rt::Type* Byte;
  rt::Type* Int16;
  rt::Type* UInt16;
  rt::Type* Int32;
  rt::Type* UInt32;
  rt::Type* Int64;
  rt::Type* UInt64;
  rt::Type* Single;
  rt::Type* Double;
  rt::Type* IntPtr;
  rt::Type* Array;
  rt::Type* Type;
  rt::Type* Delegate;
  rt::Type* MulticastDelegate;
  rt::Type* Exception;
  rt::Type* IDisposable;
  rt::Type* IEnumerable;
  rt::Type* IEnumerator;
  rt::Type* IEnumerableT;  // System.Collections.Generic.IEnumerable`1
  rt::Type* IEnumeratorT;  // System.Collections.Generic.IEnumerator`1
  rt::Type* Action;        // the parameterless System.Action
  rt::Type* MethodInfo;
  rt::Type* FieldInfo;
  rt::Type* PropertyInfo;
  rt::Type* EventInfo;
};

class TypeRegistry;
struct TypeName;

namespace detail {
// The registry once it is complete; before that, the thread building it sees it through
// SlowRegistry (so registration code never waits on Instance()) and other threads wait.
extern std::atomic<TypeRegistry*> g_ready;
TypeRegistry& SlowRegistry();
inline TypeRegistry& Registry() {
  if (TypeRegistry* r = g_ready.load(std::memory_order_acquire)) return *r;
  return SlowRegistry();
}
// The type of each ExceptionKind, indexed by the kind; filled while the registry is built.
extern Type* g_registry_exception_types[];
}  // namespace detail

const CoreTypes& Core();

class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  Type* Find(std::string_view name);

  Type* Define(Type::Decl decl);
  Type* DefineGeneric(Type::Decl decl, std::vector<std::string> parameter_names,
                      GenericFactory factory);
  struct EnumValueSpec {
    std::string name;
    int64_t value;
  };
  Type* DefineEnum(Type::Decl decl, Type* underlying, std::vector<EnumValueSpec> values,
                   bool flags = false);
  Type* DefineDelegate(Type::Decl decl, TypeRef return_type, std::vector<TypeRef> parameters);
  // Gives a delegate type (a construction of a generic delegate definition) its Invoke method.
  void SetDelegateSignature(Type* type, TypeRef return_type, std::vector<TypeRef> parameters);

  void MapNative(std::type_index native, Type* type);
  template <typename C>
  void MapNative(Type* type) {
    MapNative(std::type_index(typeid(C)), type);
  }
  // None when the class is not bound.
  Type* TypeOfNative(std::type_index native) const;

  const CoreTypes& Core() const { return core_; }
  friend const CoreTypes& rt::Core();
  // Every registered (not constructed) type, in registration order.
  std::vector<Type*> RegisteredTypes() const;

 private:
  friend class Type;
  friend void RegisterRuntimeTypes(TypeRegistry& registry);
  TypeRegistry();

  Type* Create(Type::Decl decl);
  Type* Insert(Type::Decl decl);
  Type* FindRegistered(std::string_view full_name, std::string_view assembly);
  Type* Resolve(const TypeName& name);
  Type* Construct(Type* definition, std::span<Type* const> arguments);
  Type* ArrayOf(Type* element);
  Type* ByRefOf(Type* element);

  mutable std::recursive_mutex mutex_;
  std::vector<Ref<Type>> owned_;
  std::vector<Type*> registered_;
  std::unordered_map<std::string, Type*> by_name_;
  std::map<std::pair<Type*, std::vector<Type*>>, Type*> constructed_;
  mutable std::shared_mutex native_mutex_;
  std::unordered_map<std::type_index, Type*> native_;
  CoreTypes core_{};
};

// Registers Object, ValueType, Enum, the primitives, String, Array, Type, the delegate families,
// the exception kinds, the core interfaces, Convert and reflection. Called by the registry.
void RegisterRuntimeTypes(TypeRegistry& registry);
// The core library's collections, text and number members (core_library.h). Called by the
// registry after RegisterRuntimeTypes.
void RegisterCoreLibrary(TypeRegistry& registry);

}  // namespace rt
