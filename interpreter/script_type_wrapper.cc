// Interpreted types.
#include "interpreter/script_type_wrapper.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "interpreter/boxing.h"
#include "interpreter/cross_binding.h"
#include "interpreter/faults.h"
#include "interpreter/generic_names.h"
#include "interpreter/module_delegates.h"
#include "interpreter/script_members.h"
#include "interpreter/script_object.h"
#include "interpreter/script_thread_context.h"
#include "modulereader/module.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// Presents one type definition of a module to the interpreter: its layout, its members, its
// relations to other types and its static state. The constructor wraps the methods at once, while
// base, interfaces and fields wait for Resolve, which NewInstance, StaticInstance and FieldWrapper
// run on demand. Lookups match methods by name and parameter types, and FindOverride maps a called
// virtual or interface method to this type's implementation and remembers it. An enum gets a
// platform type for its boxes at first use. RunStaticConstructor and ResetStatics manage the
// pending flag and the stored fault of the type initializer.
bool SameType(IScriptType* a, IScriptType* b) {
  return a == b || (a && b && a->PlatformType() == b->PlatformType() && !a->AsInterpreted() &&
                    !b->AsInterpreted());
}

// Entries match by identity, so two nulls are the same and a null never matches a type. Native
// wrappers also match by platform type; interpreted ones cannot, because unrelated classes share
// theirs.
bool SameParameters(const ScriptTypeList& a, const ScriptTypeList& b) {
  if (a.Count() != b.Count()) return false;
  for (size_t i = 0; i < a.Count(); ++i) {
    if (!SameType(a[i], b[i])) return false;
  }
  return true;
}

// Whether a value of type `given` can be passed for a parameter of type `declared`.
bool Accepts(IScriptType* declared, IScriptType* given) {
  // A type that did not resolve accepts nothing and is accepted nowhere, not even against another
  // null.
  if (!declared || !given) return false;
  if (declared == given) return true;
  // The platform type of an interpreted class says nothing about its bases, so the wrapper itself
  // is asked. Only a platform Object parameter takes it without asking.
  if (ScriptTypeWrapper* g = given->AsInterpreted()) {
    if (declared->AsInterpreted()) return g->IsAssignableTo(declared);
    return declared->PlatformType() == rt::Core().Object || g->IsAssignableTo(declared);
  }
  // A native type is never passed for a parameter of an interpreted type.
  if (declared->AsInterpreted()) return false;
  return declared->PlatformType()->IsAssignableFrom(given->PlatformType());
}

// The type's name as the compiler writes it before the member of an explicit implementation
// ("Ns.IShape" for "Ns.IShape.Area"), without generic arguments.
std::string ExplicitPrefix(IScriptType* interface_type) {
  // "Ns.IMap`2<K,V>" becomes "Ns.IMap", and the nested "Ns.Outer/IShape" becomes
  // "Ns.Outer.IShape".
  std::string name = interface_type->FullName();
  size_t tick = name.find('`');
  if (tick != std::string::npos) name = name.substr(0, tick);
  for (char& c : name) {
    if (c == '/' || c == '+') c = '.';
  }
  return name;
}

}  // namespace

namespace {

// A native class an interpreted class can derive from: one the module makes itself, so that the
// base constructor the derived constructor calls makes the native part of the object. Engine
// objects made only by native code, interfaces, value types and abstract classes are not.
bool IsPlainNativeClass(const rt::Type* type) {
  if (type->IsInterface() || type->IsValueType() || type->IsAbstract() || type->IsDelegate() ||
      type->IsArray()) {
    return false;
  }
  // Throwing and catching go by the native exception object, which a module class cannot carry.
  if (rt::Core().Exception->IsAssignableFrom(type)) return false;
  // One parameterless constructor is enough; a class whose constructors all take arguments is
  // refused.
  for (rt::MethodInfo* constructor : type->GetConstructors()) {
    if (constructor->Parameters().empty()) return true;
  }
  return false;
}

}  // namespace

// The null test lets the other constructor raise its null-reference fault, instead of reading the
// name through a null pointer here.
ScriptTypeWrapper::ScriptTypeWrapper(IScriptEnvironment* environment,
                                     const cil::TypeDefinition* definition)
    : ScriptTypeWrapper(environment, definition, definition ? definition->FullName() : "", {}) {}

ScriptTypeWrapper::ScriptTypeWrapper(IScriptEnvironment* environment,
                                     const cil::TypeDefinition* definition, std::string full_name,
                                     std::vector<std::string> type_arguments)
    : environment_(environment),
      definition_(definition),
      full_name_(std::move(full_name)),
      type_arguments_(std::move(type_arguments)) {
  // No other type is looked up in this constructor, so a wrapper can be registered before the
  // types it refers to are resolved.
  if (!definition) ThrowNullReference();
  is_enum_ = definition->IsEnum();
  // An enum does not count as a value type here: the two flags are never both set, and enums take
  // paths of their own.
  is_value_type_ = definition->IsValueType() && !is_enum_;
  // The wrappers keep the order of the definition's methods, which WrapperOf relies on to pair
  // them by index.
  for (const cil::MethodDefinition* m : definition->Methods()) {
    methods_.push_back(rt::MakeRef<ScriptMethodWrapper>(this, m));
    if (m->Name() == ".cctor") static_constructor_pending_ = true;
  }
}

// Works once; later calls return at once. Meeting the type again while it is being resolved means
// its layout needs itself, as when structure A has an instance field of structure B and B has one
// of A.
void ScriptTypeWrapper::Resolve() {
  if (resolved_) return;
  if (resolving_) ThrowInvalidProgram("The type " + full_name_ + " contains itself.");
  resolving_ = true;
  // Binds this construction's own arguments, so that a "!0" in the names of its base, interfaces
  // and fields resolves to them.
  TypeArgumentScope scope(environment_, type_arguments_);
  // Clears the mark on a throw as well; otherwise a later call would wrongly report that the type
  // contains itself.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{resolving_};
  const rt::CoreTypes& core = rt::Core();
  if (const cil::Type* base = definition_->BaseType()) {
    IScriptType* resolved = environment_->GetType(base->FullName());
    if (resolved && resolved->AsInterpreted()) {
      base_ = resolved->AsInterpreted();
      // The base has to be complete first: its native base is read on the next line and its field
      // templates are copied below.
      base_->Resolve();
      native_base_type_ = base_->NativeBaseType();
    } else if (resolved) {
      const rt::Type* p = resolved->PlatformType();
      // These three are the ordinary roots of classes, structures and enums and bring no native
      // part to the object.
      if (p != core.Object && p != core.ValueType && p != core.Enum) {
        has_platform_interfaces_ = true;
        if (!IsPlainNativeClass(p)) {
          environment_->Logger()->Error(
              "The interpreted type " + std::string(definition_->Name()) +
              " derives from the native type " + resolved->Name() +
              ", which is not supported: only a class the module can make with a parameterless "
              "constructor can be a base.");
          ThrowInvalidOperation("An interpreted type cannot derive from the native type " +
                                resolved->FullName() + ".");
        }
        native_base_type_ = p;
      }
    }
  }
  bool warn = true;
  for (const cil::Type* declared : definition_->Interfaces()) {
    IScriptType* resolved = environment_->GetType(declared->FullName());
    if (resolved && resolved->AsNative()) {
      has_platform_interfaces_ = true;
      const rt::Type* p = resolved->PlatformType();
      // Without a factory the type still resolves, but native code cannot call it through this
      // interface. An extended interface that has a factory is enough to keep the warning away.
      if (warn && !environment_->GetCrossBindFactory(p)) {
        bool served_base = false;
        for (rt::Type* extended : p->Interfaces()) {
          if (environment_->GetCrossBindFactory(extended)) served_base = true;
        }
        if (served_base) {
          warn = false;
        } else {
          environment_->Logger()->Warning("The interpreted type " +
                                          std::string(definition_->Name()) +
                                          " implements the native interface " + resolved->Name() +
                                          ", which native code cannot call.");
        }
      }
    }
    // An interface that did not resolve is kept as null, so whoever walks this list has to test
    // for it.
    interfaces_.push_back(resolved);
  }
  // Field layout: the base's instance fields first, so a field's slot is the same in every
  // derived object; a derived field of the same name as a base field has a slot of its own.
  if (base_) instance_templates_ = base_->InstanceTemplates();
  for (const cil::FieldDefinition* f : definition_->Fields()) {
    IScriptType* type = environment_->GetType(f->FieldType()->FullName());
    // A structure's static field of its own type starts empty: making its value needs this
    // layout first.
    ScriptSlot initial = type == this ? ScriptSlot() : InitialValue(type);
    // Static and instance fields are numbered apart, each by the length of its own list before the
    // push. After a base with two instance fields, the first instance field here gets slot 2 and
    // the first static one slot 0.
    std::vector<ScriptSlot>& templates = f->IsStatic() ? static_templates_ : instance_templates_;
    // The field wrappers follow the order of the definition, static and instance mixed, so an
    // index into them is not a slot number.
    fields_.push_back(
        rt::MakeRef<ScriptFieldWrapper>(this, f, static_cast<int32_t>(templates.size())));
    templates.push_back(std::move(initial));
  }
  resolved_ = true;
}

std::string ScriptTypeWrapper::Name() const { return std::string(definition_->Name()); }

namespace {

// A construction's argument as the platform writes it in the construction's full name.
std::string AssemblyQualifiedName(IScriptEnvironment* environment, std::string_view name) {
  // A name that does not resolve is used as written. An interpreted argument is named through
  // RuntimeFullName, which comes back here for its own arguments, so nested constructions are
  // written out in full.
  IScriptType* type = environment->GetType(name);
  if (!type) return std::string(name);
  const ScriptTypeWrapper* interpreted = type->AsInterpreted();
  if (!interpreted) return type->PlatformType()->AssemblyQualifiedName();
  std::string qualified = interpreted->RuntimeFullName();
  if (const cil::AssemblyName* assembly = interpreted->Definition()->OwnerModule().Assembly()) {
    qualified += ", " + assembly->FullName();
  }
  return qualified;
}

}  // namespace

// Each argument gets its own brackets inside an outer pair: "Ns.Pair`2" over A and B gives
// "Ns.Pair`2[[A],[B]]", where A and B stand for their assembly-qualified names.
std::string ScriptTypeWrapper::RuntimeFullName() const {
  std::string name = PlatformTypeName(definition_->FullName());
  for (size_t i = 0; i < type_arguments_.size(); ++i) {
    name += i == 0 ? "[[" : "],[";
    name += AssemblyQualifiedName(environment_, type_arguments_[i]);
  }
  if (!type_arguments_.empty()) name += "]]";
  return name;
}

// Walks out to the outermost declaring type and gives its namespace for all the types nested in
// it.
std::string ScriptTypeWrapper::RuntimeNamespace() const {
  const cil::TypeDefinition* outer = definition_;
  while (outer->DeclaringType()) outer = outer->DeclaringType();
  return std::string(outer->Namespace());
}

rt::Ref<rt::String> ScriptTypeWrapper::ToString() const {
  return rt::String::FromUtf8(RuntimeFullName());
}

// An enum goes by the type its boxes really have, which is the underlying number type when its own
// name was already taken by a different enum.
std::string ScriptTypeWrapper::ReflectionName() const {
  if (is_enum_) return PlatformType()->FullName();
  return full_name_;
}

// Interpreted classes and structures all give the platform type of ScriptObject, so it cannot tell
// two of them apart. The cast is there because BoxType fills its cache on the first call.
const rt::Type* ScriptTypeWrapper::PlatformType() const {
  if (!is_enum_) return ScriptObject::PlatformType();
  return const_cast<ScriptTypeWrapper*>(this)->BoxType();
}

const rt::Type* ScriptTypeWrapper::UnderlyingType() const {
  // The enum's storage is its instance field; 64-bit enums keep their width.
  for (const cil::FieldDefinition* f : definition_->Fields()) {
    // The static fields are the enum's members; only the instance field tells the width.
    if (f->IsStatic()) continue;
    const std::string& n = f->FieldType()->FullName();
    if (n == "System.Int64") return rt::Core().Int64;
    if (n == "System.UInt64") return rt::Core().UInt64;
    if (n == "System.UInt32") return rt::Core().UInt32;
  }
  // Every other storage type ends here, so an enum stored in a byte or in 16 bits is given Int32
  // as well.
  return rt::Core().Int32;
}

// Makes or finds the platform type of this enum's boxes, once. A registered enum of the same name
// is reused if it agrees in every respect, a differing one makes the boxes plain numbers, and
// otherwise a new enum is registered.
const rt::Type* ScriptTypeWrapper::BoxType() {
  if (!is_enum_) return PlatformType();
  if (box_type_) return box_type_;
  // Boxes keep the width interpreted code gives the enum's values.
  auto* underlying = const_cast<rt::Type*>(UnderlyingType());
  std::vector<rt::TypeRegistry::EnumValueSpec> members;
  for (const cil::FieldDefinition* f : definition_->Fields()) {
    // Skips the instance field that holds the value, and any static field that is not a constant.
    if (!f->IsStatic() || !f->IsLiteral()) continue;
    std::optional<cil::ConstantValue> constant = f->Constant();
    std::optional<int64_t> value = constant ? constant->Integer() : std::nullopt;
    if (!value) {
      ThrowInvalidProgram("The enum member " + full_name_ + "::" + std::string(f->Name()) +
                          " has no integer value.");
    }
    members.push_back({std::string(f->Name()), *value});
  }
  bool flags = false;
  for (const cil::MethodReference* attribute : definition_->CustomAttributes()) {
    const cil::Type* type = attribute->DeclaringType();
    flags = flags || (type && type->FullName() == "System.FlagsAttribute");
  }
  const std::string name = PlatformTypeName(full_name_);
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  if (rt::Type* known = registry.Find(name)) {
    // Another load of a module declaring the same enum.
    bool same = known->IsEnum() && known->EnumUnderlyingType() == underlying &&
                known->IsFlagsEnum() == flags && known->EnumValues().size() == members.size();
    // The loop is entered only when the counts agree, so indexing the known members stays in
    // range. Order matters, and values are compared as 64-bit patterns: -1 is all ones.
    for (size_t i = 0; same && i < members.size(); ++i) {
      same = known->EnumValues()[i].name == members[i].name &&
             known->EnumValues()[i].bits == static_cast<uint64_t>(members[i].value);
    }
    if (!same) {
      environment_->Logger()->Warning("The type " + name +
                                      " is registered already with other members: the values of "
                                      "the module's enum box as numbers.");
    }
    box_type_ = same ? known : underlying;
    return box_type_;
  }
  rt::Type::Decl decl{.full_name = name, .kind = rt::TypeKind::kEnum};
  if (const cil::AssemblyName* assembly = definition_->OwnerModule().Assembly()) {
    decl.assembly = std::string(assembly->Name());
  }
  box_type_ = registry.DefineEnum(std::move(decl), underlying, std::move(members), flags);
  return box_type_;
}

// Finds the wrapper by the definition's position, as both lists have the same order. A method of
// another type, a base included, gives null.
ScriptMethodWrapper* ScriptTypeWrapper::WrapperOf(const cil::MethodDefinition* method) {
  std::span<const cil::MethodDefinition* const> all = definition_->Methods();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == method) return methods_[i].get();
  }
  return nullptr;
}

// Searches only this type's own methods, not those of its bases. Without `parameters` it looks for
// a method that takes none, not for any method of the name.
IScriptMethod* ScriptTypeWrapper::GetMethod(std::string_view name,
                                            const ScriptTypeList* parameters) {
  const ScriptTypeList& wanted = parameters ? *parameters : ScriptTypeList::Empty();
  // Every parameter is compared: an identical list wins over one that only accepts the types.
  ScriptMethodWrapper* accepting = nullptr;
  // The argument count is compared first, with `this` taken off for instance methods, so that the
  // entries of both lists can be read by the same index.
  for (const rt::Ref<ScriptMethodWrapper>& m : methods_) {
    if (m->Name() != name ||
        m->ArgumentSlots() - (m->IsStatic() ? 0 : 1) != static_cast<int32_t>(wanted.Count())) {
      continue;
    }
    const ScriptTypeList& declared = m->ParameterTypes();
    if (SameParameters(declared, wanted)) return m.get();
    // Only the first accepting method is kept, in order of declaration; the search goes on because
    // an identical list may still follow.
    if (!accepting) {
      bool all = true;
      for (size_t i = 0; i < wanted.Count() && all; ++i) all = Accepts(declared[i], wanted[i]);
      if (all) accepting = m.get();
    }
  }
  return accepting;
}

// Counts the steps from `actual` up to `declared`: 0 for the same type, 2 for the base of its
// base. A declared interface is not on the chain of bases and counts as 1, and types that do not
// fit give INT32_MAX.
int32_t ScriptTypeWrapper::InheritanceDistance(const rt::Type* declared, const rt::Type* actual) {
  if (declared == actual) return 0;
  if (!declared || !actual || !declared->IsAssignableFrom(actual)) return INT32_MAX;
  int32_t steps = 0;
  for (const rt::Type* t = actual; t; t = t->BaseType(), ++steps) {
    if (t == declared) return steps;
  }
  return 1;
}

// Of the own methods that accept the arguments, picks the closest, comparing distances from the
// first parameter on. Unlike GetMethod, it does not stop at the first one that accepts them.
IScriptMethod* ScriptTypeWrapper::GetBestMethod(std::string_view name,
                                                const ScriptTypeList* parameters) {
  const ScriptTypeList& wanted = parameters ? *parameters : ScriptTypeList::Empty();
  ScriptMethodWrapper* best = nullptr;
  std::vector<int32_t> best_distance;
  for (const rt::Ref<ScriptMethodWrapper>& m : methods_) {
    if (m->Name() != name ||
        m->ArgumentSlots() - (m->IsStatic() ? 0 : 1) != static_cast<int32_t>(wanted.Count())) {
      continue;
    }
    const ScriptTypeList& declared = m->ParameterTypes();
    std::vector<int32_t> distance;
    bool ok = true;
    for (size_t i = 0; i < wanted.Count() && ok; ++i) {
      if (!Accepts(declared[i], wanted[i])) {
        ok = false;
      } else if (declared[i] == wanted[i]) {
        distance.push_back(0);
      } else if (ScriptTypeWrapper* g = wanted[i]->AsInterpreted()) {
        int32_t steps = 0;
        // An interface or a native type is never met on the way, so the count is then the whole
        // chain of interpreted bases. For Dog derived from Animal, a parameter of type Animal
        // counts 1 and an interface 2, so the base class wins.
        for (ScriptTypeWrapper* t = g; t && t != declared[i]; t = t->BaseType()) ++steps;
        distance.push_back(steps);
      } else {
        distance.push_back(
            InheritanceDistance(declared[i]->PlatformType(), wanted[i]->PlatformType()));
      }
    }
    if (!ok) continue;
    if (!best) {
      best = m.get();
      best_distance = std::move(distance);
      continue;
    }
    // The first parameter that differs decides: distances 0, 5 beat 1, 0. When all are equal, the
    // method declared first stays.
    for (size_t i = 0; i < distance.size() && i < best_distance.size(); ++i) {
      if (distance[i] < best_distance[i]) {
        best = m.get();
        best_distance = std::move(distance);
        break;
      }
      if (distance[i] > best_distance[i]) break;
    }
  }
  return best;
}

// The pointers are borrowed from this wrapper. Instantiations of generic methods are kept
// elsewhere and are not listed.
std::vector<IScriptMethod*> ScriptTypeWrapper::GetMethods(std::string_view name) {
  std::vector<IScriptMethod*> out;
  for (const rt::Ref<ScriptMethodWrapper>& m : methods_) {
    if (m->Name() == name) out.push_back(m.get());
  }
  return out;
}

std::vector<IScriptMethod*> ScriptTypeWrapper::GetAllMethods() {
  std::vector<IScriptMethod*> out;
  for (const rt::Ref<ScriptMethodWrapper>& m : methods_) out.push_back(m.get());
  return out;
}

std::vector<std::string> ScriptTypeWrapper::MethodNames() const {
  std::vector<std::string> out;
  for (const rt::Ref<ScriptMethodWrapper>& m : methods_) out.push_back(m->Name());
  return out;
}

// Reads the definition, so it works without resolving the type.
std::vector<std::string> ScriptTypeWrapper::FieldNames() {
  std::vector<std::string> out;
  for (const cil::FieldDefinition* f : definition_->Fields()) out.emplace_back(f->Name());
  return out;
}

rt::Ref<rt::Object> ScriptTypeWrapper::NewInstance() {
  // The templates are filled by Resolve; before it the object would have no fields.
  Resolve();
  return ScriptObject::New(this, instance_templates_);
}

IScriptMethod* ScriptTypeWrapper::GetGenericMethod(std::string_view name,
                                                   const ScriptTypeList& generic_arguments,
                                                   const ScriptTypeList& parameters) {
  // Instantiations are keyed by the names of their arguments, so the types are turned into names
  // here and an unresolved one raises.
  std::vector<std::string> names;
  for (IScriptType* argument : generic_arguments.Entries()) {
    if (!argument) ThrowNullReference("A method argument did not resolve.");
    names.push_back(argument->FullName());
  }
  return GetGenericMethod(name, std::move(names), parameters);
}

ScriptMethodWrapper* ScriptTypeWrapper::GetGenericMethod(std::string_view name,
                                                         std::vector<std::string> generic_arguments,
                                                         const ScriptTypeList& parameters) {
  // A definition's parameter that names the method's own parameters is none in its signature.
  for (const rt::Ref<ScriptMethodWrapper>& m : methods_) {
    if (m->Name() != name ||
        m->Definition()->GenericParameters().size() != generic_arguments.size() ||
        m->ArgumentSlots() - (m->IsStatic() ? 0 : 1) != static_cast<int32_t>(parameters.Count())) {
      continue;
    }
    const ScriptTypeList& declared = m->ParameterTypes();
    bool fits = true;
    for (size_t i = 0; i < parameters.Count() && fits; ++i) {
      // A null entry fits any type, so among overloads that differ only in such parameters the
      // first declared is taken.
      fits = !declared[i] || SameType(declared[i], parameters[i]);
    }
    if (fits) return Instantiation(m.get(), std::move(generic_arguments));
  }
  return nullptr;
}

// Gives the one wrapper of a generic method for these arguments, made at the first request.
// `generic` has to be the definition's own wrapper in this very type; an instantiation or a method
// of a base raises.
ScriptMethodWrapper* ScriptTypeWrapper::Instantiation(ScriptMethodWrapper* generic,
                                                      std::vector<std::string> arguments) {
  const cil::MethodDefinition* definition = generic->Definition();
  if (generic->Owner() != this || generic->IsInstantiation() ||
      definition->GenericParameters().size() != arguments.size() || arguments.empty()) {
    ThrowInvalidProgram("The method " + full_name_ + "::" + generic->Name() + " takes " +
                        std::to_string(definition->GenericParameters().size()) +
                        " type arguments, not " + std::to_string(arguments.size()) + ".");
  }
  auto key = std::make_pair(definition, std::move(arguments));
  auto known = instantiations_.find(key);
  if (known != instantiations_.end()) return known->second.get();
  // A generic method that calls itself over a construction of its own argument would ask for ever
  // deeper types without end; the limit stops that. Known instantiations passed this check when
  // they were made.
  for (const std::string& argument : key.second) {
    if (GenericNesting(argument) >= kMaxGenericNesting) {
      ThrowInvalidProgram("The generic method " + full_name_ + "::" + generic->Name() +
                          " is instantiated over " + argument + ", which nests too deeply.");
    }
  }
  auto made = rt::MakeRef<ScriptMethodWrapper>(this, definition, key.second);
  // Taken before the reference moves into the map, which from then on keeps the wrapper alive.
  ScriptMethodWrapper* raw = made.get();
  instantiations_.emplace(std::move(key), std::move(made));
  return raw;
}

// The index is the field's position in the definition and is not checked against the range.
ScriptFieldWrapper* ScriptTypeWrapper::FieldWrapper(size_t index) {
  Resolve();
  return fields_[index].get();
}

// Starts at this type and goes outward through the bases, so a derived field hides a base field of
// the same name. The field's own type is the one that gets resolved.
IScriptField* ScriptTypeWrapper::GetField(std::string_view name) {
  for (ScriptTypeWrapper* t = this; t; t = t->BaseType()) {
    std::span<const cil::FieldDefinition* const> fields = t->definition_->Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i]->Name() == name) return t->FieldWrapper(i);
    }
  }
  return nullptr;
}

// Compares definitions by identity within this type only; a field declared by a base gives null.
IScriptField* ScriptTypeWrapper::FieldOf(const cil::FieldDefinition* field) {
  std::span<const cil::FieldDefinition* const> fields = definition_->Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == field) return FieldWrapper(i);
  }
  return nullptr;
}

bool ScriptTypeWrapper::IsInstance(const rt::Object* object) {
  // A module enum's values are boxes of its box type.
  if (is_enum_) return object && object->GetType() == BoxType();
  // Null and native objects fail the cast and are instances of no interpreted type.
  auto* script = dynamic_cast<const ScriptObject*>(object);
  return script && script->Type()->IsAssignableTo(this);
}

bool ScriptTypeWrapper::IsAssignableTo(IScriptType* other) {
  if (!other) return false;
  if (other == this) return true;
  // A native target is answered through platform types; the walk below compares wrappers only.
  if (!other->AsInterpreted()) return ImplementsPlatformType(other->PlatformType());
  for (ScriptTypeWrapper* t = this; t; t = t->BaseType()) {
    if (t == other) return true;
    // An interface can extend others, so each interpreted one is asked in turn. Null entries are
    // passed over.
    for (IScriptType* i : t->Interfaces()) {
      if (i == other) return true;
      if (ScriptTypeWrapper* ii = i ? i->AsInterpreted() : nullptr;
          ii && ii->IsAssignableTo(other)) {
        return true;
      }
    }
  }
  return false;
}

bool ScriptTypeWrapper::ImplementsPlatformType(const rt::Type* type) {
  if (!type) return false;
  // These answers do not depend on the layout, so they can be given even while the type is still
  // being resolved, when Resolve would throw.
  if (type == rt::Core().Object || type == ScriptObject::PlatformType()) return true;
  if (is_value_type_ && type == rt::Core().ValueType) return true;
  // The native base and the interfaces are known only after this.
  Resolve();
  if (native_base_type_ && type->IsAssignableFrom(native_base_type_)) return true;
  for (ScriptTypeWrapper* t = this; t; t = t->BaseType()) {
    for (IScriptType* i : t->Interfaces()) {
      if (!i) continue;
      // An interpreted interface can itself extend native ones, so the question is passed on to
      // it.
      if (ScriptTypeWrapper* ii = i->AsInterpreted()) {
        if (ii->ImplementsPlatformType(type)) return true;
      } else if (type->IsAssignableFrom(i->PlatformType())) {
        return true;
      }
    }
  }
  return false;
}

IScriptType* ScriptTypeWrapper::GetNestedType(IScriptEnvironment* environment,
                                              std::string_view name) {
  if (!environment) ThrowNullReference();
  for (const cil::TypeDefinition* nested : definition_->NestedTypes()) {
    if (nested->Name() != name) continue;
    // The registered wrapper keeps its statics and static-constructor state.
    for (const auto& [definition, known] : nested_) {
      if (definition == nested) return known;
    }
    // A delegate gets a wrapper of another kind, which is registered in the same way.
    if (IsDelegateDefinition(nested)) {
      rt::Ref<IScriptType> wrapper = WrapModuleDelegate(environment, nested);
      IScriptType* raw = wrapper.get();
      nested_.emplace_back(nested, raw);
      environment->RegisterType(std::move(wrapper));
      return raw;
    }
    auto wrapper = rt::MakeRef<ScriptTypeWrapper>(environment, nested);
    ScriptTypeWrapper* raw = wrapper.get();
    // Noted and registered before Resolve, so that a nested type that refers to itself finds this
    // wrapper instead of making a second one. The list keeps a plain pointer; the owning reference
    // goes to the environment.
    nested_.emplace_back(nested, raw);
    environment->RegisterType(std::move(wrapper));
    raw->Resolve();
    return raw;
  }
  return nullptr;
}

// The static fields live in an object of their own, made on first use from the static templates.
// Making it does not run the static constructor.
ScriptObject* ScriptTypeWrapper::StaticInstance() {
  Resolve();
  if (!static_instance_) static_instance_ = ScriptObject::New(this, static_templates_);
  return static_instance_.get();
}

void ScriptTypeWrapper::RunStaticConstructor(ScriptThreadContext* context) {
  // A type whose initializer failed once stays unusable: each later use gets the same stored
  // exception, and the constructor does not run again.
  if (initialization_fault_) rt::Throw(initialization_fault_);
  // Cleared before the run, because the static constructor uses its own type's fields and methods
  // and would otherwise be started again from inside itself.
  static_constructor_pending_ = false;
  for (const rt::Ref<ScriptMethodWrapper>& m : methods_) {
    if (m->Name() == ".cctor" && m->IsStatic()) {
      if (!context) context = ScriptThreadContext::Current();
      if (!context) ThrowInvalidOperation("No interpreter context on this thread.");
      try {
        context->ExecuteFunc(m.get(), ScriptSlot(), {});
      } catch (const rt::ManagedException& fault) {
        // The original exception goes along as the inner one, so its cause is not lost.
        initialization_fault_ = rt::NewException(
            rt::ExceptionKind::kTypeInitialization,
            "The type initializer for '" + RuntimeFullName() + "' threw an exception.",
            fault.Object());
        // Set again so that the next use comes back here and meets the stored fault instead of
        // taking the type as initialized.
        static_constructor_pending_ = true;
        rt::Throw(initialization_fault_);
      }
      return;
    }
  }
  ThrowNullReference("The type has no type initializer.");
}

// Returns the type to its state before first use: the next access makes a new static object from
// the templates, and a static constructor, if there is one, runs again even after a failure.
void ScriptTypeWrapper::ResetStatics() {
  static_instance_ = nullptr;
  initialization_fault_ = nullptr;
  for (const rt::Ref<ScriptMethodWrapper>& m : methods_) {
    if (m->Name() == ".cctor") static_constructor_pending_ = true;
  }
}

// Remembers the answer for each called method, also when it is the method itself. The entry is
// added by a second lookup in the map, as LookupOverride can come back here and add entries of its
// own.
IScriptMethod* ScriptTypeWrapper::FindOverride(IScriptMethod* method) {
  auto it = overrides_.find(method);
  if (it != overrides_.end()) return it->second;
  IScriptMethod* found = LookupOverride(method);
  overrides_.emplace(method, found);
  return found;
}

IScriptMethod* ScriptTypeWrapper::LookupOverride(IScriptMethod* method) {
  IScriptType* declaring = method->DeclaringType();
  auto* interpreted = dynamic_cast<ScriptMethodWrapper*>(method);
  // A method that is not virtual cannot be replaced and is its own answer.
  if (interpreted && !interpreted->IsVirtual()) return method;
  if (interpreted && interpreted->IsInstantiation()) {
    // The override of the generic definition, instantiated over the same arguments.
    ScriptMethodWrapper* generic = interpreted->Owner()->WrapperOf(interpreted->Definition());
    // Asks for the plain definition, which is no instantiation, so the recursion goes one level
    // deep. Without an override, the instantiation that was passed in stays the answer.
    auto* target = dynamic_cast<ScriptMethodWrapper*>(FindOverride(generic));
    if (!target || target == generic) return method;
    return target->Owner()->Instantiation(target, interpreted->MethodArguments());
  }
  const bool interface_method =
      declaring &&
      (declaring->AsInterpreted() ? declaring->AsInterpreted()->Definition()->IsInterface()
                                  : declaring->PlatformType()->IsInterface());
  const std::string explicit_name =
      declaring ? ExplicitPrefix(declaring) + "." + method->Name() : std::string();
  const ScriptTypeList& parameters = method->ParameterTypes();
  auto same_slot = [&](const ScriptMethodWrapper& m) {
    return m.IsVirtual() && m.Name() == method->Name() &&
           SameParameters(m.ParameterTypes(), parameters);
  };
  // The override of a class method for this type: overrides run down from the method's declaring
  // type; a newslot method of the same signature below starts a chain of its own, which the
  // method's callers do not reach.
  auto override_of = [&](IScriptMethod* slot) {
    std::vector<ScriptTypeWrapper*> below;
    // Collects the types from this one up to, but not including, the declaring type; read
    // backwards they run from base to derived.
    for (ScriptTypeWrapper* t = this; t && t != slot->DeclaringType(); t = t->BaseType()) {
      below.push_back(t);
    }
    IScriptMethod* found = slot;
    for (auto t = below.rbegin(); t != below.rend(); ++t) {
      auto m = std::find_if((*t)->methods_.begin(), (*t)->methods_.end(),
                            [&](const rt::Ref<ScriptMethodWrapper>& m) { return same_slot(*m); });
      if (m == (*t)->methods_.end()) continue;
      // Say A declares F, B overrides it, C declares a new F and D overrides that one. For A's F
      // on a D the walk takes B's, stops at C and never reaches D's.
      if ((*m)->IsNewSlot()) break;
      found = m->get();
    }
    return found;
  };
  if (!interface_method) return override_of(method);
  // An explicit implementation in `t`: of the same signature among overloads, else of the same
  // parameter types, else of the same count (those of a generic interface name its arguments).
  auto explicit_in = [&](ScriptTypeWrapper* t) {
    ScriptMethodWrapper* best = nullptr;
    int best_score = 0;
    for (const rt::Ref<ScriptMethodWrapper>& m : t->methods_) {
      if (m->IsStatic()) continue;
      const std::string& n = m->Name();
      // An explicit name may carry type arguments, as in "Ns.IBox<System.Int32>.Get", so it is
      // enough that it begins with "Ns.IBox" and ends in ".Get". The length test keeps the
      // subtraction from wrapping below zero.
      bool named = n == explicit_name ||
                   (n.size() > method->Name().size() &&
                    n.compare(n.size() - method->Name().size() - 1, std::string::npos,
                              "." + method->Name()) == 0 &&
                    n.compare(0, ExplicitPrefix(declaring).size(), ExplicitPrefix(declaring)) == 0);
      if (!named || m->ParameterTypes().Count() != parameters.Count()) continue;
      int score = 1;
      if (SameParameters(m->ParameterTypes(), parameters)) {
        // The return type separates implementations of two constructions of one interface: Get of
        // IBox over int and over string take the same parameters, and only the right one scores 3.
        score = SameType(m->ReturnType(), method->ReturnType()) ? 3 : 2;
      }
      // The comparison is strict, so of equal candidates the first declared stays.
      if (score > best_score) {
        best = m.get();
        best_score = score;
      }
    }
    return best;
  };
  // The types that list the interface themselves implement it: the nearest one with an explicit
  // implementation or a method of the member's signature of its own gives the slot. A type that
  // does not list it keeps its base's implementation, even beside a newslot method of that
  // signature.
  for (ScriptTypeWrapper* t = this; t; t = t->BaseType()) {
    const std::vector<IScriptType*>& listed = t->interfaces_;
    // The interface is compared by wrapper identity, so another construction of the same generic
    // interface does not count as listed.
    if (std::find(listed.begin(), listed.end(), declaring) == listed.end()) continue;
    if (ScriptMethodWrapper* m = explicit_in(t)) return m;
    for (const rt::Ref<ScriptMethodWrapper>& m : t->methods_) {
      // The method found may be overridden further down: if Base lists the interface with a
      // virtual Area and Derived overrides Area, a Derived object has to get its own.
      if (same_slot(*m)) return override_of(m.get());
    }
  }
  // Otherwise (an implementation inherited from a type that does not list the interface) the
  // nearest method of the signature.
  for (ScriptTypeWrapper* t = this; t; t = t->BaseType()) {
    if (ScriptMethodWrapper* m = explicit_in(t)) return m;
    for (const rt::Ref<ScriptMethodWrapper>& m : t->methods_) {
      // No override search is needed here: the walk starts at this type, so the first match is
      // already the most derived.
      if (same_slot(*m)) return m.get();
    }
  }
  // Nothing implements the member, so the interface's own method goes back to the caller.
  return method;
}

// Finds the nearest interpreted override of one of the three Object methods. Null is a valid
// answer, meaning none overrides it, so a separate flag tells that the search has been done.
IScriptMethod* ScriptTypeWrapper::ObjectOverride(ObjectVirtual which) {
  if (object_overrides_found_[which]) return object_overrides_[which];
  // Indexed by `which`, so the names have to stay in the order of the ObjectVirtual values.
  static const char* const kNames[] = {"ToString", "Equals", "GetHashCode"};
  IScriptMethod* found = nullptr;
  for (ScriptTypeWrapper* t = this; t && !found; t = t->BaseType()) {
    for (const rt::Ref<ScriptMethodWrapper>& m : t->methods_) {
      if (m->IsVirtual() && !m->IsStatic() && m->Name() == kNames[which] &&
          m->ParameterTypes().Count() == (which == kEquals ? 1u : 0u)) {
        found = m.get();
        break;
      }
    }
  }
  object_overrides_[which] = found;
  object_overrides_found_[which] = true;
  return found;
}

}  // namespace interp
