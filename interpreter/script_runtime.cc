// The script runtime: module loading and the type registry.
#include "interpreter/script_runtime.h"

#include <algorithm>
#include <functional>

#include "interpreter/cross_binding.h"
#include "interpreter/faults.h"
#include "interpreter/generic_names.h"
#include "interpreter/module_delegates.h"
#include "interpreter/native_type_wrapper.h"
#include "interpreter/script_object.h"
#include "interpreter/script_type_wrapper.h"
#include "modulereader/module.h"
#include "runtime/exception.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// Turns type names into wrappers and remembers the answers. Loading a module puts wrappers for its
// types into cache_, and later requests by name go through GetType, which answers from cache_ or
// hands the name to Lookup. Lookup takes the name apart (array and by-reference suffixes, nesting,
// generic arguments), calling GetType again for the parts, and ends with a search of the
// platform's registry. cache_ holds plain pointers and may have several names for one wrapper,
// while owned_ keeps the wrappers alive. The assembly names collected while loading are the last
// fallbacks of that search, so modules should be added before names that depend on them are
// resolved.
constexpr const char* kStartPrefix = "CIL interpreter ";
constexpr const char* kStartSuffix = " started.";
constexpr const char* kResolutionFault = "Could not resolve the type ";

// The length test must come first: for a shorter s the subtraction would wrap around and substr
// would throw.
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsPlaceholder(std::string_view name) {
  return PlaceholderIndex(name, "!!") >= 0 || PlaceholderIndex(name, "!") >= 0;
}

}  // namespace

ScriptRuntime::ScriptRuntime(IScriptLogger* logger) : logger_(logger) {
  if (!logger_) ThrowNullReference("The runtime needs a logger.");
  logger_->Warning(std::string(kStartPrefix) + kVersion + kStartSuffix);
  // Factories are keyed by the type they serve, so a later registration for the same type takes
  // the place of one of these.
  RegisterCrossBindFactory(std::make_unique<DisposableAdapterFactory>());
  RegisterCrossBindFactory(std::make_unique<EnumerableAdapterFactory>());
  RegisterCrossBindFactory(std::make_unique<EnumeratorAdapterFactory>());
  RegisterCrossBindFactory(std::make_unique<ComparerAdapterFactory>());
  RegisterCrossBindFactory(std::make_unique<UntypedComparerAdapterFactory>());
  RegisterCrossBindFactory(std::make_unique<EqualityComparerAdapterFactory>());
}

// Defined here because the header only forward-declares the module and factory classes, and
// destroying the unique_ptr members needs their full definitions.
ScriptRuntime::~ScriptRuntime() = default;

// Drops duplicates but keeps the order of first arrival, which is the order in which Lookup tries
// the assemblies.
void ScriptRuntime::AddReferencedName(const std::string& name) {
  if (std::find(referenced_names_.begin(), referenced_names_.end(), name) ==
      referenced_names_.end()) {
    referenced_names_.push_back(name);
  }
}

void ScriptRuntime::LoadModule(std::span<const uint8_t> module, std::span<const uint8_t> symbols) {
  module_ = cil::Module::Read(module);
  if (!symbols.empty()) module_->ReadSymbols(symbols);
  for (const cil::AssemblyName* reference : module_->AssemblyReferences()) {
    // Both the simple and the full name are kept, so Lookup can try either form after the type's
    // name.
    AddReferencedName(std::string(reference->Name()));
    AddReferencedName(reference->FullName());
  }
  // Every top-level type is registered before any resolves its base and interfaces, so a base
  // later in module order is found.
  std::vector<ScriptTypeWrapper*> loaded;
  std::vector<const cil::TypeDefinition*> delegates;
  for (const cil::TypeDefinition* definition : module_->Types()) {
    if (IsDelegateDefinition(definition)) {
      delegates.push_back(definition);
      continue;
    }
    auto wrapper = rt::MakeRef<ScriptTypeWrapper>(this, definition);
    loaded.push_back(wrapper.get());
    // The key is copied out before the wrapper is moved into Store, which leaves the local
    // reference empty.
    std::string key = wrapper->FullName();
    Store(key, std::move(wrapper));
  }
  // Delegate signatures name the module's other types, so they come once those are known.
  for (const cil::TypeDefinition* definition : delegates) {
    Store(definition->FullName(), WrapModuleDelegate(this, definition));
  }
  // The plain pointers in loaded are still valid here because Store put the references into
  // owned_.
  for (ScriptTypeWrapper* type : loaded) type->Resolve();
}

// Contributes assembly names alone: none of this module's types are entered in cache_. The module
// itself is kept for the runtime's lifetime.
void ScriptRuntime::AddReferenceModule(std::span<const uint8_t> module) {
  std::unique_ptr<cil::Module> reference = cil::Module::Read(module);
  AddReferencedName(std::string(reference->Name()));
  for (const cil::AssemblyName* name : reference->AssemblyReferences()) {
    AddReferencedName(std::string(name->Name()));
  }
  reference_modules_.push_back(std::move(reference));
}

void ScriptRuntime::AddNativeAssembly(std::string assembly) {
  native_assemblies_.push_back(std::move(assembly));
}

// Replaces whatever the key named before. The replaced wrapper stays in owned_, so pointers handed
// out earlier remain valid, but new lookups get the new one.
IScriptType* ScriptRuntime::Store(const std::string& key, rt::Ref<IScriptType> type) {
  IScriptType* raw = type.get();
  cache_[key] = raw;
  owned_.push_back(std::move(type));
  return raw;
}

void ScriptRuntime::RegisterType(rt::Ref<IScriptType> type) {
  if (!type) ThrowNullReference();
  std::string key = type->FullName();
  Store(key, std::move(type));
}

// Keyed by full name, so a type already registered under that name is returned in place of a new
// native wrapper.
IScriptType* ScriptRuntime::GetType(const rt::Type* type) {
  if (!type) ThrowNullReference();
  const std::string& key = type->FullName();
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  return Store(key, rt::MakeRef<NativeTypeWrapper>(this, const_cast<rt::Type*>(type),
                                                   std::vector<IScriptType*>()));
}

// Installs the new arguments and returns the previous ones. A caller puts the old scope back by
// passing the returned value in again.
GenericArgumentNames ScriptRuntime::ExchangeGenericArguments(GenericArgumentNames arguments) {
  std::swap(arguments, generic_arguments_);
  return arguments;
}

// An empty list gives a null function, which leaves that kind of placeholder in the text. With
// type arguments {System.Int32} and no method arguments, "!0" becomes "System.Int32", "!!0" stays,
// and "!1" raises. The functions refer to the member lists directly, so they must not outlive this
// call.
std::string ScriptRuntime::BindPlaceholders(std::string_view name) const {
  auto bound = [](const std::vector<std::string>& names) -> std::function<std::string(size_t)> {
    if (names.empty()) return nullptr;
    return [&names](size_t i) {
      if (i >= names.size()) ThrowIndexOutOfRange();
      return names[i];
    };
  };
  return SubstitutePlaceholders(name, bound(generic_arguments_.type),
                                bound(generic_arguments_.method));
}

IScriptType* ScriptRuntime::GetType(std::string_view name) {
  if (HasGenericArguments() && name.find('!') != std::string_view::npos) {
    // Substitution comes before the cache is consulted. Otherwise the first construction to ask
    // for "!0" would fix its meaning for the others.
    std::string substituted = BindPlaceholders(name);
    if (substituted != name) return GetType(substituted);
  }
  auto it = cache_.find(std::string(name));
  if (it != cache_.end()) return it->second;
  // A name that is not found comes back as null and is not cached, so a later request searches
  // again. A fault is wrapped with the name being resolved and keeps the original as its inner
  // exception; nested names add one layer for each GetType call passed through.
  try {
    return Lookup(name);
  } catch (const rt::ManagedException& fault) {
    rt::Throw(rt::NewException(rt::ExceptionKind::kException, kResolutionFault + std::string(name),
                               fault.Object()));
  }
}

IScriptType* ScriptRuntime::Lookup(std::string_view name) {
  // Arrays and by-reference types of interpreted types stand for their native counterparts.
  if (EndsWith(name, "[]") || EndsWith(name, "&")) {
    bool array = EndsWith(name, "[]");
    // Suffixes come off from the right, one per call: "System.Int32[]&" first loses "&", and the
    // GetType call below then handles "System.Int32[]".
    std::string_view element_name = name.substr(0, name.size() - (array ? 2 : 1));
    IScriptType* element = GetType(element_name);
    if (!element) return nullptr;
    // A by-reference to an interpreted type is represented by that type's own wrapper.
    if (!array && element->AsInterpreted()) return element;
    rt::Type* platform = const_cast<rt::Type*>(element->PlatformType());
    rt::Type* made = array ? platform->MakeArrayType() : platform->MakeByRefType();
    IScriptType* wrapper = GetType(made);
    // Adds the requested spelling as a second key for a wrapper that is already owned.
    cache_[std::string(name)] = wrapper;
    return wrapper;
  }
  // Nested interpreted types: outer name, '/', inner names.
  size_t slash = name.find('/');
  // Generic names skip the nested walk, since their first '/' may lie inside an argument, as in
  // "List`1<Outer/Inner>".
  const bool generic = IsGenericInstanceName(name);
  if (slash != std::string_view::npos && !generic) {
    IScriptType* outer = GetType(name.substr(0, slash));
    if (outer && outer->AsInterpreted()) {
      IScriptType* current = outer;
      std::string_view rest = name.substr(slash + 1);
      // For "Outer/Inner/Leaf", rest starts as "Inner/Leaf": the first pass finds Inner, the
      // second finds Leaf and stops. A missing type in the middle raises, while a missing last one
      // returns null.
      while (true) {
        size_t next = rest.find('/');
        std::string_view part = rest.substr(0, next);
        if (!current) ThrowNullReference("A nested type along the name does not exist.");
        current = current->GetNestedType(this, part);
        if (next == std::string_view::npos) break;
        rest = rest.substr(next + 1);
      }
      return current;
    }
  }
  if (generic) {
    if (IScriptType* construction = LookupInterpretedConstruction(name)) return construction;
  }
  std::vector<IScriptType*> arguments;
  std::string platform_name(name);
  if (generic) {
    platform_name = ToReflectionSyntax(name, [&](std::string_view argument) {
      // Outside a construction (in the generic definition itself, and in the one wrapper of an
      // interpreted generic method) a generic parameter stands for any value: System.Object.
      IScriptType* resolved =
          IsPlaceholder(argument) ? GetType(rt::Core().Object) : GetType(argument);
      if (!resolved)
        ThrowNullReference("The generic argument " + std::string(argument) + " does not resolve.");
      arguments.push_back(resolved);
      // The platform cannot construct over an interpreted class, so its name gets the script
      // object type instead, while arguments keeps the real wrapper.
      if (resolved->AsInterpreted() && !resolved->IsEnum()) {
        return GetType(ScriptObject::PlatformType())->ReflectionName();
      }
      return resolved->ReflectionName();
    });
  }
  platform_name = PlatformTypeName(std::move(platform_name));
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  rt::Type* found = registry.Find(platform_name);
  // The bare name goes first, then native assemblies, then referenced names; the first match wins.
  for (size_t i = 0; !found && i < native_assemblies_.size(); ++i) {
    found = registry.Find(platform_name + ", " + native_assemblies_[i]);
  }
  for (size_t i = 0; !found && i < referenced_names_.size(); ++i) {
    found = registry.Find(platform_name + ", " + referenced_names_[i]);
  }
  if (!found) return nullptr;
  // Stored under the requested name, not the found type's: lists of two different interpreted
  // classes share one platform type but need separate wrappers with their own arguments.
  if (found->IsConstructedGenericType()) {
    return Store(std::string(name), rt::MakeRef<NativeTypeWrapper>(this, found, arguments));
  }
  auto cached = cache_.find(found->FullName());
  if (cached != cache_.end()) return cached->second;
  return Store(found->FullName(), rt::MakeRef<NativeTypeWrapper>(this, found, arguments));
}

IScriptType* ScriptRuntime::LookupInterpretedConstruction(std::string_view name) {
  std::string_view definition_name = GenericDefinitionName(name);
  // Checking the outermost name in cache_ first lets platform generics leave early, without a
  // search for their definition.
  auto outer = cache_.find(std::string(definition_name.substr(0, definition_name.find('/'))));
  if (outer == cache_.end() || !outer->second->AsInterpreted()) return nullptr;
  IScriptType* definition = GetType(definition_name);
  if (!definition || !definition->AsInterpreted()) return nullptr;
  std::vector<std::string> arguments;
  std::string key(definition_name);
  // Used here just to visit the arguments; the converted text is discarded. Placeholders become
  // System.Object, so "Box`1<!0>" shares the key "Box`1<System.Object>".
  ToReflectionSyntax(name, [&](std::string_view argument) {
    std::string text = IsPlaceholder(argument) ? "System.Object" : std::string(argument);
    if (!GetType(text)) ThrowNullReference("The generic argument " + text + " does not resolve.");
    // Must run before the push_back, which changes the separator test and moves text away.
    key += (arguments.empty() ? "<" : ",") + text;
    arguments.push_back(std::move(text));
    return std::string();
  });
  key += '>';
  // Checked before anything is stored, so a type whose members name ever deeper constructions of
  // itself ends in a fault instead of growing without limit.
  if (GenericNesting(key) > kMaxGenericNesting)
    ThrowInvalidProgram("The generic type " + key + " nests too deeply.");
  auto known = cache_.find(key);
  if (known != cache_.end()) return cache_[std::string(name)] = known->second;
  // Stored before it resolves, so members naming their own construction find it.
  IScriptType* construction =
      Store(key, rt::MakeRef<ScriptTypeWrapper>(this, definition->AsInterpreted()->Definition(),
                                                key, std::move(arguments)));
  cache_[std::string(name)] = construction;
  return construction;
}

// An exact registration wins over one for the generic definition. The result is null when neither
// exists, and the runtime keeps ownership.
CrossBindFactory* ScriptRuntime::GetCrossBindFactory(const rt::Type* type) const {
  auto it = cross_bind_.find(type);
  // A factory for a generic definition serves its constructions.
  if (it == cross_bind_.end() && type && type->IsConstructedGenericType()) {
    it = cross_bind_.find(type->GenericTypeDefinition());
  }
  return it == cross_bind_.end() ? nullptr : it->second.get();
}

void ScriptRuntime::RegisterCrossBindFactory(std::unique_ptr<CrossBindFactory> factory) {
  if (!factory) ThrowNullReference();
  const rt::Type* served = factory->ServedType();
  // Destroys any factory previously registered for this type, so pointers obtained for it earlier
  // must no longer be used.
  cross_bind_[served] = std::move(factory);
}

// Lists cache keys in no particular order; a type known under several spellings appears once for
// each.
std::vector<std::string> ScriptRuntime::GetTypeNames() const {
  std::vector<std::string> names;
  names.reserve(cache_.size());
  for (const auto& [key, type] : cache_) names.push_back(key);
  return names;
}

}  // namespace interp
