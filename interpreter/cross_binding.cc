// The cross-binding adapters.
#include "interpreter/cross_binding.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "interpreter/boxing.h"
#include "interpreter/faults.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/script_types.h"
#include "runtime/binding.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// Lets native code call interpreted objects through native interfaces. A request for an interface
// picks a factory, which wraps the object in an adapter; when the adapter's own type does not
// cover the requested interface, the adapter claims a derived type that does. Adapters look up the
// interpreted methods by name and parameter count, some on each call and others once at
// construction, then invoke them on the calling thread's context. That context must therefore
// exist on whichever thread makes the call, or a null-reference fault is raised. Lookups go from
// the object's own type towards its bases, so an override is found before what it replaces.
ScriptThreadContext* CurrentContext() {
  ScriptThreadContext* context = ScriptThreadContext::Current();
  if (!context) ThrowNullReference("No interpreter context on this thread.");
  return context;
}

// The parameterless interpreted method named `name` (exactly) on the object's type or a base.
IScriptMethod* FindMethod(ScriptObject* object, const std::string& name) {
  for (ScriptTypeWrapper* t = object->Type(); t; t = t->BaseType()) {
    if (IScriptMethod* m = t->GetMethod(name, &ScriptTypeList::Empty())) return m;
  }
  return nullptr;
}

// The method implementing an interface member: the explicit implementation ("Ns.IFace.Member")
// when the type has one, else the public method of the member's own name (an implicit one).
IScriptMethod* FindImplementation(ScriptObject* object, const std::string& interface_name,
                                  const std::string& member) {
  if (IScriptMethod* m = FindMethod(object, interface_name + "." + member)) return m;
  return FindMethod(object, member);
}

// The last parameterless method in definition order whose name contains `marker`.
IScriptMethod* FindByMarker(ScriptObject* object, std::string_view marker) {
  // Within one type a later match overwrites an earlier one, while the outer loop stops at the
  // first type that gave any match. A type with two names containing "get_Current" thus yields the
  // later one, and its base is not consulted.
  IScriptMethod* found = nullptr;
  for (ScriptTypeWrapper* t = object->Type(); t && !found; t = t->BaseType()) {
    for (const std::string& name : t->MethodNames()) {
      if (name.find(marker) == std::string::npos) continue;
      // A name that contains the marker but has no parameterless overload leaves the earlier find
      // in place.
      if (IScriptMethod* m = t->GetMethod(name, &ScriptTypeList::Empty())) found = m;
    }
  }
  return found;
}

// Common path for parameterless members. A null method is accepted here and turned into a fault,
// so callers can pass a lookup result on unchecked.
ScriptSlot Run(IScriptMethod* method, const rt::Ref<ScriptObject>& object) {
  if (!method) ThrowNullReference("The interpreted object does not implement the member.");
  return method->Invoke(CurrentContext(), ScriptSlot(object), {}, true);
}

// Registers the native type of an adapter on first use. The static belongs to the template
// instance, so there is one type per Adapter class, and name and served count only on the first
// call for that class.
template <typename Adapter>
rt::Type* BoundAdapterType(const char* name, rt::Type* served) {
  static rt::Type* type = [&] {
    rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
    return rt::ClassBinder<Adapter>(registry, {.full_name = name, .assembly = "Interpreter"})
        .Implements(served)
        .type();
  }();
  return type;
}

// The type of an adapter handed out as `requested`, made once per adapter type and interface.
rt::Type* ClaimingType(rt::Type* adapter_type, const rt::Type* requested) {
  static std::mutex mutex;
  static std::map<std::pair<const rt::Type*, const rt::Type*>, rt::Type*> made;
  // The lock is held across the definition as well as the lookup, so two threads asking for the
  // same pair cannot both define the type.
  std::lock_guard lock(mutex);
  // Indexing inserts a null entry for a new pair. Because type is a reference into the map, the
  // assignment below fills that entry and later calls return it.
  rt::Type*& type = made[{adapter_type, requested}];
  if (!type) {
    // The name joins both parts, for example
    // "Interpreter.ComparerAdapter[System.Collections.IComparer]". The adapter's type is the base,
    // so members bound there stay reachable through the claimed type.
    type = rt::TypeRegistry::Instance().Define(
        {.full_name = adapter_type->FullName() + "[" + requested->FullName() + "]",
         .assembly = "Interpreter",
         .base = adapter_type,
         .interfaces = {const_cast<rt::Type*>(requested)}});
  }
  return type;
}

}  // namespace

// Tries the factory for the exact type first, then those of the interfaces it extends. Returns
// null when neither gives a fitting adapter, which includes a type that has no factory and extends
// nothing.
rt::Ref<rt::Object> CreateCrossBindAdapter(IScriptEnvironment* environment,
                                           const rt::Ref<ScriptObject>& object,
                                           const rt::Type* type) {
  if (CrossBindFactory* factory = environment->GetCrossBindFactory(type)) {
    rt::Ref<rt::Object> adapter = factory->CreateAdapter(object);
    // A factory serving every construction of a generic interface: the adapter claims the one
    // asked for.
    auto* claiming = dynamic_cast<CrossBindAdapter*>(adapter.get());
    // Comparer adapter types are registered without any interface, so they take this branch, while
    // a DisposableAdapter requested as IDisposable already fits and keeps its plain type.
    if (claiming && !type->IsAssignableFrom(adapter->GetType())) {
      claiming->Claim(ClaimingType(adapter->GetType(), type));
    }
    return adapter;
  }
  const std::vector<rt::Type*>& extended = type->Interfaces();
  for (rt::Type* served : extended) {
    CrossBindFactory* factory = environment->GetCrossBindFactory(served);
    if (!factory) continue;
    rt::Ref<rt::Object> adapter = factory->CreateAdapter(object);
    auto* claiming = dynamic_cast<CrossBindAdapter*>(adapter.get());
    // Only a CrossBindAdapter can change the type it reports, so another kind of object could not
    // be presented as the requested interface.
    if (!claiming) continue;
    rt::Type* adapter_type = adapter->GetType();
    // One adapter has to cover all the extended interfaces. If they are IEnumerator and
    // IDisposable, a DisposableAdapter fails on IEnumerator and the loop moves on, whereas an
    // EnumeratorAdapter implements both and is accepted.
    if (std::all_of(extended.begin(), extended.end(),
                    [&](rt::Type* i) { return i->IsAssignableFrom(adapter_type); })) {
      claiming->Claim(ClaimingType(adapter_type, type));
      return adapter;
    }
  }
  return nullptr;
}

rt::Type* DisposableAdapterFactory::ServedType() const { return rt::Core().IDisposable; }
rt::Ref<rt::Object> DisposableAdapterFactory::CreateAdapter(rt::Ref<ScriptObject> object) const {
  return rt::MakeRef<DisposableAdapter>(std::move(object));
}
rt::Type* EnumerableAdapterFactory::ServedType() const { return rt::Core().IEnumerable; }
rt::Ref<rt::Object> EnumerableAdapterFactory::CreateAdapter(rt::Ref<ScriptObject> object) const {
  return rt::MakeRef<EnumerableAdapter>(std::move(object));
}
rt::Type* EnumeratorAdapterFactory::ServedType() const { return rt::Core().IEnumerator; }
rt::Ref<rt::Object> EnumeratorAdapterFactory::CreateAdapter(rt::Ref<ScriptObject> object) const {
  return rt::MakeRef<EnumeratorAdapter>(std::move(object));
}

rt::Type* ComparerAdapterFactory::ServedType() const {
  return rt::TypeRegistry::Instance().Find("System.Collections.Generic.IComparer`1");
}
rt::Ref<rt::Object> ComparerAdapterFactory::CreateAdapter(rt::Ref<ScriptObject> object) const {
  return rt::MakeRef<ComparerAdapter>(std::move(object));
}

rt::Type* UntypedComparerAdapterFactory::ServedType() const {
  return rt::TypeRegistry::Instance().Find("System.Collections.IComparer");
}
rt::Ref<rt::Object> UntypedComparerAdapterFactory::CreateAdapter(
    rt::Ref<ScriptObject> object) const {
  return rt::MakeRef<ComparerAdapter>(std::move(object));
}

rt::Type* EqualityComparerAdapterFactory::ServedType() const {
  return rt::TypeRegistry::Instance().Find("System.Collections.Generic.IEqualityComparer`1");
}
rt::Ref<rt::Object> EqualityComparerAdapterFactory::CreateAdapter(
    rt::Ref<ScriptObject> object) const {
  return rt::MakeRef<EqualityComparerAdapter>(std::move(object));
}

// The method is looked up again on each call; an object without a Dispose of either form raises a
// fault, unlike EnumeratorAdapter, which tolerates its absence.
void DisposableAdapter::Dispose() {
  Run(FindImplementation(object_.get(), "System.IDisposable", "Dispose"), object_);
}
rt::Type* DisposableAdapter::AdapterType() const {
  return BoundAdapterType<DisposableAdapter>("Interpreter.DisposableAdapter",
                                             rt::Core().IDisposable);
}

// Returns something native code can enumerate. An interpreted enumerator is wrapped in an adapter
// of its own, a native one is passed through, and a result that is not an enumerator becomes null.
rt::Ref<rt::Object> EnumerableAdapter::GetEnumerator() {
  ScriptSlot r =
      Run(FindImplementation(object_.get(), "System.Collections.IEnumerable", "GetEnumerator"),
          object_);
  rt::Ref<rt::Object> result = SlotToObject(r);
  if (auto* script = dynamic_cast<ScriptObject*>(result.get())) {
    return rt::MakeRef<EnumeratorAdapter>(rt::Ref<ScriptObject>(script));
  }
  return rt::AsEnumerator(result.get()) ? result : nullptr;
}
rt::Type* EnumerableAdapter::AdapterType() const {
  return BoundAdapterType<EnumerableAdapter>("Interpreter.EnumerableAdapter",
                                             rt::Core().IEnumerable);
}

// Resolves the four methods once, so stepping through a sequence needs no name lookups. Matching
// by marker also accepts explicit implementations, whose names carry an interface prefix. A method
// not found stays null and matters only when its member is called.
EnumeratorAdapter::EnumeratorAdapter(rt::Ref<ScriptObject> object) : object_(std::move(object)) {
  move_next_ = FindByMarker(object_.get(), "MoveNext");
  current_ = FindByMarker(object_.get(), "get_Current");
  reset_ = FindByMarker(object_.get(), "Reset");
  dispose_ = FindByMarker(object_.get(), "Dispose");
}

bool EnumeratorAdapter::MoveNext() {
  ScriptSlot r = Run(move_next_, object_);
  // A Boolean travels as a cell, so a slot holding a reference cannot be read as one and is
  // rejected before the conversion.
  if (!r.IsCell()) ThrowNullReference("MoveNext gave no Boolean.");
  return r.Cell().AsBoolean();
}

rt::Ref<rt::Object> EnumeratorAdapter::Current() { return SlotToObject(Run(current_, object_)); }

void EnumeratorAdapter::Reset() { Run(reset_, object_); }

void EnumeratorAdapter::Dispose() {
  // Dispose is optional for an enumerator: without the guard, Run would raise a fault for a null
  // method.
  if (dispose_) Run(dispose_, object_);
}

rt::Type* EnumeratorAdapter::AdapterType() const {
  static rt::Type* type = [] {
    rt::Type* t = BoundAdapterType<EnumeratorAdapter>("Interpreter.EnumeratorAdapter",
                                                      rt::Core().IEnumerator);
    // The binder helper declares one interface only, so the second is added here. The enclosing
    // static makes this run once, and CreateCrossBindAdapter relies on it when a requested type
    // extends both interfaces.
    t->AddInterface(rt::Core().IDisposable);
    return t;
  }();
  return type;
}

namespace {

// The interpreted method `name` (or an explicit implementation of it) of the object's type or a
// base taking `count` values.
IScriptMethod* FindTaking(ScriptObject* object, std::string_view name, size_t count) {
  // The first match wins, with derived types ahead of bases. The count tells overloads apart:
  // asking for "Equals" with 2 passes over a one-argument Equals, and "GetHashCode" with 1 passes
  // over the parameterless one.
  for (ScriptTypeWrapper* t = object->Type(); t; t = t->BaseType()) {
    for (const std::string& candidate : t->MethodNames()) {
      // The leading dot in the suffix test keeps a name such as "NotEquals" from matching
      // "Equals", while "Ns.IFace.Equals" does match.
      if (candidate != name && !candidate.ends_with("." + std::string(name))) continue;
      for (IScriptMethod* m : t->GetMethods(candidate)) {
        if (!m->IsStatic() && m->ParameterTypes().Count() == count) return m;
      }
    }
  }
  return nullptr;
}

// A value as the interpreted method takes it: numbers as cells.
ScriptSlot Argument(const rt::Ref<rt::Object>& value) {
  ScriptSlot slot(value);
  ScriptValue cell;
  // When the value is not a boxed number the conversion fails and the slot keeps the reference.
  // Null skips the conversion and is passed on as null.
  if (!slot.IsNull() && CellFromBoxed(slot.Object(), &cell)) slot = cell;
  return slot;
}

}  // namespace

// The lookups read object_ because the parameter has already been moved from. This depends on
// object_ being declared before the two method fields, since members are initialised in
// declaration order.
EqualityComparerAdapter::EqualityComparerAdapter(rt::Ref<ScriptObject> object)
    : object_(std::move(object)),
      equals_(FindTaking(object_.get(), "Equals", 2)),
      hash_(FindTaking(object_.get(), "GetHashCode", 1)) {}

bool EqualityComparerAdapter::Same(const rt::Ref<rt::Object>& a, const rt::Ref<rt::Object>& b) {
  if (!equals_) ThrowNullReference("The interpreted comparer has no Equals.");
  ScriptSlot args[] = {Argument(a), Argument(b)};
  ScriptSlot r = equals_->Invoke(CurrentContext(), ScriptSlot(object_), args, true);
  // A result that is not a cell counts as unequal here, whereas Hash and Compare raise a fault for
  // one.
  return r.IsCell() && r.Cell().AsBoolean();
}

int32_t EqualityComparerAdapter::Hash(const rt::Ref<rt::Object>& value) {
  if (!hash_) ThrowNullReference("The interpreted comparer has no GetHashCode.");
  ScriptSlot args[] = {Argument(value)};
  ScriptSlot r = hash_->Invoke(CurrentContext(), ScriptSlot(object_), args, true);
  if (!r.IsCell()) ThrowNullReference("GetHashCode gave no Int32.");
  return r.Cell().AsInt32();
}

// Binds the names native callers use, Equals and GetHashCode, to Same and Hash. No interface is
// declared, so the adapter gains one through Claim.
rt::Type* EqualityComparerAdapter::AdapterType() const {
  static rt::Type* type = [] {
    rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
    return rt::ClassBinder<EqualityComparerAdapter>(
               registry,
               {.full_name = "Interpreter.EqualityComparerAdapter", .assembly = "Interpreter"})
        .Method("Equals", [](EqualityComparerAdapter& adapter, rt::Ref<rt::Object> a,
                             rt::Ref<rt::Object> b) { return adapter.Same(a, b); })
        .Method("GetHashCode", [](EqualityComparerAdapter& adapter,
                                  rt::Ref<rt::Object> v) { return adapter.Hash(v); })
        .type();
  }();
  return type;
}

ComparerAdapter::ComparerAdapter(rt::Ref<ScriptObject> object) : object_(std::move(object)) {
  for (ScriptTypeWrapper* t = object_->Type(); t && !compare_; t = t->BaseType()) {
    for (const std::string& name : t->MethodNames()) {
      if (name != "Compare" && !name.ends_with(".Compare")) continue;
      for (IScriptMethod* m : t->GetMethods(name)) {
        // Among overloads sharing a name the last instance method with two parameters is kept; the
        // first name that yields one ends the search, and so does the first type.
        if (!m->IsStatic() && m->ParameterTypes().Count() == 2) compare_ = m;
      }
      if (compare_) break;
    }
  }
}

int32_t ComparerAdapter::Compare(const rt::Ref<rt::Object>& a, const rt::Ref<rt::Object>& b) {
  if (!compare_) ThrowNullReference("The interpreted comparer has no Compare.");
  ScriptSlot args[] = {ScriptSlot(a), ScriptSlot(b)};
  // Iterating by reference is what lets the converted cell replace the boxed number in the array
  // handed to Invoke.
  for (ScriptSlot& arg : args) {
    ScriptValue cell;
    // Numbers reach the interpreted method as cells.
    if (!arg.IsNull() && CellFromBoxed(arg.Object(), &cell)) arg = cell;
  }
  ScriptSlot r = compare_->Invoke(CurrentContext(), ScriptSlot(object_), args, true);
  if (!r.IsCell()) ThrowNullReference("Compare gave no Int32.");
  return r.Cell().AsInt32();
}

// Serves both the generic and the untyped comparer factories, so no interface is declared here;
// each adapter claims the one it was requested as.
rt::Type* ComparerAdapter::AdapterType() const {
  static rt::Type* type = [] {
    rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
    return rt::ClassBinder<ComparerAdapter>(
               registry, {.full_name = "Interpreter.ComparerAdapter", .assembly = "Interpreter"})
        .Method("Compare", [](ComparerAdapter& adapter, rt::Ref<rt::Object> a,
                              rt::Ref<rt::Object> b) { return adapter.Compare(a, b); })
        .type();
  }();
  return type;
}

}  // namespace interp
