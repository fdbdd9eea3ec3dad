// Types and members: assignability, member lookup in registration order, reflective invocation
// and the argument rules it applies.
#include "runtime/type.h"

#include <algorithm>

#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace rt {

// Models types at run time and runs their members by reflection. A Type keeps lists of its
// members, filled through the Add methods, which also set the declaring type that later checks
// read. Lookups go from a type up its BaseType chain, so a nearer member is found before an
// inherited one. Property and event access ends in MethodInfo::Invoke, which coerces arguments and
// then runs the stored invoker or, where there is none, the implementation found on the target's
// type. Types name each other through TypeRef, which resolves on first use, so a type can be
// referred to before it is registered.
Type* TypeRef::Get() const {
  // Pairs with the release store below: a thread that sees the pointer also sees what was written
  // to the type before it was published.
  Type* type = resolved_.load(std::memory_order_acquire);
  if (type) return type;
  // A resolver takes precedence over a name. If it returns null, it runs again on the next call,
  // because null also means "not resolved yet".
  if (resolver_) {
    type = resolver_();
  } else if (!name_.empty()) {
    type = detail::Registry().Find(name_);
    if (!type)
      Throw(ExceptionKind::kInvalidOperation, "The type '" + name_ + "' is not registered.");
  } else {
    // A reference with neither resolver nor name stands for "no type"; callers test for null or
    // empty().
    return nullptr;
  }
  // Two threads may both resolve and both store, so a resolver has to give the same type each
  // time.
  resolved_.store(type, std::memory_order_release);
  return type;
}

// ---- argument rules ----

namespace {

// Whether a primitive widens to another without loss, as reflective invocation allows.
bool Widens(Primitive from, Primitive to) {
  // Also settles kinds the switch does not list, such as kBoolean to itself.
  if (from == to) return true;
  using P = Primitive;
  // No signed source lists an unsigned target, since a negative value has no counterpart there:
  // kInt16 reaches kInt32 but not kUInt32.
  switch (from) {
    case P::kChar:
      return to == P::kUInt16 || to == P::kUInt32 || to == P::kInt32 || to == P::kUInt64 ||
             to == P::kInt64 || to == P::kSingle || to == P::kDouble;
    case P::kSByte:
      return to == P::kInt16 || to == P::kInt32 || to == P::kInt64 || to == P::kSingle ||
             to == P::kDouble;
    case P::kByte:
      // kByte is the one other kind that widens to kChar. kUInt16 does not, although kChar widens
      // to kUInt16.
      return to == P::kChar || to == P::kUInt16 || to == P::kInt16 || to == P::kUInt32 ||
             to == P::kInt32 || to == P::kUInt64 || to == P::kInt64 || to == P::kSingle ||
             to == P::kDouble;
    case P::kInt16:
      return to == P::kInt32 || to == P::kInt64 || to == P::kSingle || to == P::kDouble;
    case P::kUInt16:
      return to == P::kUInt32 || to == P::kInt32 || to == P::kUInt64 || to == P::kInt64 ||
             to == P::kSingle || to == P::kDouble;
    case P::kInt32:
      return to == P::kInt64 || to == P::kSingle || to == P::kDouble;
    case P::kUInt32:
      return to == P::kUInt64 || to == P::kInt64 || to == P::kSingle || to == P::kDouble;
    case P::kInt64:
    case P::kUInt64:
      return to == P::kSingle || to == P::kDouble;
    case P::kSingle:
      return to == P::kDouble;
    // kDouble lands here because nothing is wider.
    default:
      return false;
  }
}

// The primitive kind behind a value for widening: its own, or an enum's underlying one.
Primitive WideningKind(const Type* type) {
  if (type->IsEnum()) return type->EnumUnderlyingType()->PrimitiveKind();
  return type->PrimitiveKind();
}

// Boxes value again as the kind to. The source is read either as a floating value or as 64 raw
// bits and then cast. The casts check no range, so the caller must first have made sure, through
// CanCoerceArgument, that the kinds widen.
Ref<Object> BoxAs(Primitive to, const Object* value) {
  Primitive from = WideningKind(value->GetType());
  double f = 0;
  uint64_t bits = 0;
  bool is_single = from == Primitive::kSingle;
  bool is_double = from == Primitive::kDouble;
  if (is_single) {
    f = Unbox<float>(value);
  } else if (is_double) {
    f = Unbox<double>(value);
  } else {
    bits = EnumOrIntegerBits(value);
  }
  bool is_signed = from == Primitive::kSByte || from == Primitive::kInt16 ||
                   from == Primitive::kInt32 || from == Primitive::kInt64;
  auto as_double = [&] {
    if (is_single || is_double) return f;
    // Int32 -5 arrives as sign-extended bits; read as unsigned it would become about 1.8e19. The
    // signed cast brings back -5.0.
    return is_signed ? static_cast<double>(static_cast<int64_t>(bits)) : static_cast<double>(bits);
  };
  switch (to) {
    case Primitive::kChar:
      return Box(static_cast<char16_t>(bits));
    case Primitive::kInt16:
      return Box(static_cast<int16_t>(bits));
    case Primitive::kUInt16:
      return Box(static_cast<uint16_t>(bits));
    case Primitive::kInt32:
      return Box(static_cast<int32_t>(bits));
    case Primitive::kUInt32:
      return Box(static_cast<uint32_t>(bits));
    case Primitive::kInt64:
      return Box(static_cast<int64_t>(bits));
    case Primitive::kUInt64:
      return Box(static_cast<uint64_t>(bits));
    case Primitive::kSingle:
      // A float source survives the detour through double, because a double holds each float value
      // exactly.
      return Box(static_cast<float>(as_double()));
    case Primitive::kDouble:
      return Box(as_double());
    default:
      // kSByte and kByte are reached from the same kind only, so no conversion is due and the
      // result shares the caller's object instead of copying it.
      return Ref<Object>(const_cast<Object*>(value));
  }
}

}  // namespace

namespace {

// An object of a module class derived from a native class is an instance of that class.
bool StandsOn(const Object* value, const Type* type) {
  const Object* base = value->NativeBaseInstance();
  // Asks IsAssignableFrom and not IsInstanceOfType, which calls this function: one native base is
  // examined, without recursion.
  return base && type->IsAssignableFrom(base->GetType());
}

}  // namespace

// Answers whether CoerceArgument can turn value into type, without converting anything. Identity
// and assignability are tried first, then the native base, and widening last.
bool CanCoerceArgument(Type* type, const Object* value) {
  // A by-ref parameter is judged by the type it refers to.
  if (type->IsByRef()) type = type->ElementType();
  // Null passes even for a value type, because CoerceArgument replaces it with the type's default.
  if (!value) return true;
  Type* actual = value->GetType();
  if (actual == type || type->IsAssignableFrom(actual)) return true;
  if (StandsOn(value, type)) return true;
  Primitive from = WideningKind(actual);
  // A Boolean for a Boolean parameter was accepted above, so one that gets here is aimed at
  // another type, and it widens to nothing.
  if (from == Primitive::kNone || from == Primitive::kBoolean) return false;
  // Enums count as their underlying kind on both sides, so an Int16 value can go to a parameter
  // whose enum is based on Int32.
  Primitive to = WideningKind(type);
  if (to == Primitive::kNone) return false;
  return Widens(from, to);
}

Ref<Object> CoerceArgument(Type* type, const Ref<Object>& value) {
  if (type->IsByRef()) type = type->ElementType();
  if (!value) {
    // Null for an Int32 parameter becomes a default instance. CreateInstance throws if the value
    // type has no known default.
    if (type->IsValueType()) return type->CreateInstance();
    return nullptr;
  }
  Type* actual = value->GetType();
  // A fitting value is returned as the same object, so the common path allocates nothing.
  if (actual == type || type->IsAssignableFrom(actual) || StandsOn(value.get(), type)) return value;
  if (!CanCoerceArgument(type, value.get())) {
    Throw(ExceptionKind::kInvalidCast, "Object of type '" + actual->FullName() +
                                           "' cannot be converted to type '" + type->FullName() +
                                           "'.");
  }
  if (type->IsEnum()) {
    // Two steps: the value first widens to the enum's underlying kind, then its bits are wrapped
    // in the enum type. Int16 2 for an enum over Int32 becomes Int32 2 and then the member with
    // value 2.
    return EnumToObject(type, EnumOrIntegerBits(BoxAs(WideningKind(type), value.get()).get()));
  }
  return BoxAs(type->PrimitiveKind(), value.get());
}

// ---- members ----

MethodInfo::MethodInfo(Decl decl)
    : MemberInfo(std::move(decl.name), nullptr, decl.is_static),
      is_constructor_(decl.is_constructor),
      parameters_(std::move(decl.parameters)),
      checks_arguments_(std::any_of(parameters_.begin(), parameters_.end(),
                                    [](const ParameterInfo& p) { return p.check; })),
      return_type_(std::move(decl.return_type)),
      invoker_(std::move(decl.invoker)),
      generic_arity_(decl.generic_arity),
      generic_maker_(std::move(decl.generic_maker)) {}

Type* MethodInfo::ReturnType() const {
  // With no return type given, a constructor reports the type it builds and a method reports Void.
  if (return_type_.empty()) return is_constructor_ ? DeclaringType() : Core().Void;
  return return_type_.Get();
}

// Compares types by identity and does no widening: a method taking Int64 is not found with Int32.
bool MethodInfo::HasParameterTypes(std::span<Type* const> types) const {
  if (types.size() != parameters_.size()) return false;
  for (size_t i = 0; i < types.size(); ++i) {
    if (parameters_[i].type.Get() != types[i]) return false;
  }
  return true;
}

// Returns the instantiation for these arguments, made on first request and cached, so the same
// arguments give the same MethodInfo pointer. The definition owns its instantiations.
MethodInfo* MethodInfo::MakeGenericMethod(std::span<Type* const> arguments) {
  if (!IsGenericMethodDefinition()) {
    Throw(ExceptionKind::kInvalidOperation, Name() + " is not a generic method definition.");
  }
  if (arguments.size() != generic_arity_) {
    Throw(ExceptionKind::kArgument,
          "The number of generic arguments provided doesn't equal the "
          "arity of the generic type definition.");
  }
  std::vector<Type*> key(arguments.begin(), arguments.end());
  // The lock stays held while the maker runs, so two threads cannot build the same instantiation
  // twice. std::mutex is not recursive, so a maker must not instantiate this same definition
  // again.
  std::lock_guard<std::mutex> lock(instantiations_mutex_);
  auto it = instantiations_.find(key);
  if (it != instantiations_.end()) return it->second.get();
  Ref<MethodInfo> made = generic_maker_(arguments);
  // The new method never passes through Type::AddMethod, so its declaring type is set here.
  made->SetDeclaringType(DeclaringType());
  made->generic_definition_ = this;
  made->generic_arity_ = generic_arity_;
  made->generic_arguments_ = key;
  // The raw pointer is taken before the reference moves into the map, which leaves made empty.
  MethodInfo* result = made.get();
  instantiations_.emplace(std::move(key), std::move(made));
  return result;
}

// Checks run in a fixed order: generic definition, argument count, target, argument types.
// Coercion writes into args, so the caller's span may hold different objects afterwards.
Ref<Object> MethodInfo::Invoke(const Ref<Object>& target, std::span<Ref<Object>> args) const {
  if (IsGenericMethodDefinition()) {
    Throw(ExceptionKind::kInvalidOperation,
          "Late bound operations cannot be performed on types or methods for which "
          "ContainsGenericParameters is true.");
  }
  if (args.size() != parameters_.size()) {
    Throw(ExceptionKind::kArgument, "Parameter count mismatch.");
  }
  Object* self = nullptr;
  // Static methods and constructors ignore the target, and their invoker gets a null self.
  if (!IsStatic() && !is_constructor_) {
    if (!target) Throw(ExceptionKind::kNullReference, "Non-static method requires a target.");
    self = target.get();
    Type* declaring = DeclaringType();
    // Instances of constructed generic types share one C++ class; the type tells them apart.
    if (declaring->IsConstructedGenericType() || declaring->IsInterface()) {
      if (!declaring->IsInstanceOfType(self)) ThrowInvalidCast(self->GetType(), declaring);
    }
  }
  if (checks_arguments_) CoerceArguments(args);
  // A method without an invoker is an interface method; the target's type supplies the code.
  if (!invoker_) return InvokeImplementation(target, args);
  try {
    return invoker_(self, args);
  } catch (const ManagedException&) {
    // Managed exceptions pass through unchanged. Handlers are tried in order, so the specific ones
    // must stand before std::exception.
    throw;
  } catch (const NativeFault& fault) {
    Throw(fault.ToManaged());
  } catch (const std::exception& e) {
    // Other standard exceptions become managed ones that keep just the message text.
    Throw(ExceptionKind::kException, e.what());
  }
}

// Expects as many arguments as parameters, which Invoke has checked. Parameters whose check flag
// is off receive their argument as it came.
void MethodInfo::CoerceArguments(std::span<Ref<Object>> args) const {
  for (size_t i = 0; i < args.size(); ++i) {
    const ParameterInfo& p = parameters_[i];
    // An argument of exactly the parameter's type is the common case and stays as it is.
    if (p.check && !(args[i] && args[i]->GetType() == p.type.Get())) {
      args[i] = CoerceArgument(p.type.Get(), args[i]);
    }
  }
}

Ref<Object> MethodInfo::InvokeImplementation(const Ref<Object>& target,
                                             std::span<Ref<Object>> args) const {
  // An interface method: run the implementation the target's type registered under the same
  // name and parameter types.
  Type* runtime_type = target->GetType();
  // The lookup uses this method's exact parameter types, so an implementation with wider or
  // narrower parameters does not count.
  std::vector<Type*> types;
  for (const auto& p : parameters_) types.push_back(p.type.Get());
  MethodInfo* impl = runtime_type->GetMethod(Name(), types);
  // Finding this method itself would send Invoke straight back here without end, as it has no
  // invoker.
  if (!impl || impl == this) {
    Throw(ExceptionKind::kNotSupported, runtime_type->FullName() + " does not implement " +
                                            DeclaringType()->FullName() + "." + Name() + ".");
  }
  // Goes through Invoke again so that the implementation's own target and argument checks apply.
  return impl->Invoke(target, args);
}

Type* MethodInfo::GetType() const { return Core().MethodInfo; }

Ref<String> MethodInfo::ToString() const {
  // The return type is given by its short name and the parameters by full name, as in "Int32
  // CompareTo(System.Object)".
  std::string text = ReturnType()->Name() + " " + Name() + "(";
  for (size_t i = 0; i < parameters_.size(); ++i) {
    if (i) text += ", ";
    text += parameters_[i].type.Get()->FullName();
  }
  return String::FromUtf8(text + ")");
}

// An empty setter marks the field as read-only. The declaring type stays null until Type::AddField
// sets it, and CheckTarget needs it.
FieldInfo::FieldInfo(std::string name, bool is_static, TypeRef type, Getter getter, Setter setter)
    : MemberInfo(std::move(name), nullptr, is_static),
      type_(std::move(type)),
      getter_(std::move(getter)),
      setter_(std::move(setter)) {}

// Returns the object the accessor works on, or null for a static field, where a given target is
// ignored.
Object* FieldInfo::CheckTarget(const Ref<Object>& target) const {
  if (IsStatic()) return nullptr;
  if (!target) Throw(ExceptionKind::kNullReference, "Non-static field requires a target.");
  // IsInstanceOfType also accepts a module object whose native base has the field.
  if (!DeclaringType()->IsInstanceOfType(target.get())) {
    Throw(ExceptionKind::kArgument, "Field '" + Name() + "' defined on type '" +
                                        DeclaringType()->FullName() +
                                        "' is not a field on the target object which is of type '" +
                                        target->GetType()->FullName() + "'.");
  }
  return target.get();
}

Ref<Object> FieldInfo::GetValue(const Ref<Object>& target) const {
  return getter_(CheckTarget(target));
}

void FieldInfo::SetValue(const Ref<Object>& target, const Ref<Object>& value) const {
  Object* self = CheckTarget(target);
  // The target is checked first, so a wrong target is reported even for a read-only field.
  if (!setter_) Throw(ExceptionKind::kNotSupported, "The field '" + Name() + "' is read-only.");
  // Fields coerce on each store, with no check flag as parameters have. Null stored in a
  // value-type field becomes its default.
  setter_(self, CoerceArgument(FieldType(), value));
}

Type* FieldInfo::GetType() const { return Core().FieldInfo; }

// At least one accessor must be given: the setter is dereferenced when the getter is null. Whether
// the property is static follows the accessor that is read.
PropertyInfo::PropertyInfo(std::string name, TypeRef type, MethodInfo* getter, MethodInfo* setter)
    : MemberInfo(std::move(name), nullptr, getter ? getter->IsStatic() : setter->IsStatic()),
      type_(std::move(type)),
      getter_(getter),
      setter_(setter) {}

Ref<Object> PropertyInfo::GetValue(const Ref<Object>& target) const {
  if (!getter_) Throw(ExceptionKind::kArgument, "Property get method not found.");
  // Target checks are left to Invoke.
  return getter_->Invoke(target, {});
}

void PropertyInfo::SetValue(const Ref<Object>& target, const Ref<Object>& value) const {
  if (!setter_) Throw(ExceptionKind::kArgument, "Property set method not found.");
  // Coercion may replace the element, so the value goes into a local array and the caller's
  // reference stays as it was.
  Ref<Object> args[] = {value};
  setter_->Invoke(target, args);
}

Type* PropertyInfo::GetType() const { return Core().PropertyInfo; }

// The adder is required, as it decides whether the event is static.
EventInfo::EventInfo(std::string name, TypeRef handler_type, MethodInfo* adder, MethodInfo* remover)
    : MemberInfo(std::move(name), nullptr, adder->IsStatic()),
      handler_type_(std::move(handler_type)),
      adder_(adder),
      remover_(remover) {}

void EventInfo::AddEventHandler(const Ref<Object>& target, const Ref<Object>& handler) const {
  Ref<Object> args[] = {handler};
  adder_->Invoke(target, args);
}

void EventInfo::RemoveEventHandler(const Ref<Object>& target, const Ref<Object>& handler) const {
  Ref<Object> args[] = {handler};
  remover_->Invoke(target, args);
}

Type* EventInfo::GetType() const { return Core().EventInfo; }

// ---- Type ----

Type::Type(TypeRegistry* registry, Decl decl)
    : registry_(registry),
      full_name_(std::move(decl.full_name)),
      assembly_(std::move(decl.assembly)),
      kind_(decl.kind),
      primitive_(decl.primitive),
      is_abstract_(decl.is_abstract || decl.kind == TypeKind::kInterface),
      base_(std::move(decl.base)),
      interfaces_(std::move(decl.interfaces)) {
  // Splits the full name. "System.Nullable`1[[System.Int32]]" is cut at the first bracket, giving
  // name "Nullable`1" and namespace "System". Without a bracket the whole string is used.
  size_t plus = full_name_.rfind('+');
  size_t generic = full_name_.find('[');
  std::string_view plain = std::string_view(full_name_).substr(0, generic);
  // A plus beyond the plain part lies in the type arguments and does not make this type nested:
  // N.G`1[[N.A+B]] has the name G`1.
  if (plus != std::string::npos && plus < plain.size()) {
    // For a nested type, N.Outer+Inner gives the name Inner, and the namespace stays empty.
    name_ = std::string(plain.substr(plus + 1));
  } else {
    size_t dot = plain.rfind('.');
    if (dot == std::string_view::npos) {
      name_ = std::string(plain);
    } else {
      name_ = std::string(plain.substr(dot + 1));
      namespace_ = std::string(plain.substr(0, dot));
    }
  }
}

std::string Type::AssemblyFullName() const {
  // The identity text depends on the assembly's name alone: these three share one version and key
  // token, and other names get zeros and a null token.
  if (assembly_ == "mscorlib" || assembly_ == "System" || assembly_ == "System.Core") {
    return assembly_ + ", Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
  }
  return assembly_ + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
}

std::string Type::AssemblyQualifiedName() const { return full_name_ + ", " + AssemblyFullName(); }

// Null marks the top of the chain. The loops that climb through BaseType stop on it, so base
// references must not form a cycle.
Type* Type::BaseType() const {
  if (kind_ == TypeKind::kInterface || kind_ == TypeKind::kByRef ||
      kind_ == TypeKind::kGenericParameter) {
    return base_.empty() ? nullptr : base_.Get();
  }
  if (base_.empty()) return nullptr;
  return base_.Get();
}

void Type::CollectInterfaces(std::vector<Type*>& out) const {
  for (const auto& ref : interfaces_) {
    Type* i = ref.Get();
    // Skips an interface already collected, and with it the walk through its parents, so one
    // reached by two routes is listed once.
    if (std::find(out.begin(), out.end(), i) != out.end()) continue;
    out.push_back(i);
    i->CollectInterfaces(out);
  }
  // Inherited interfaces follow the type's own, which keeps the declared ones at the front.
  if (Type* base = BaseType()) base->CollectInterfaces(out);
}

std::vector<Type*> Type::Interfaces() const {
  std::vector<Type*> out;
  CollectInterfaces(out);
  return out;
}

// Searches without building a list: each type on the base chain is tested with the interfaces its
// own interfaces extend. A type does not implement itself; IsAssignableFrom handles equality
// before it calls this.
bool Type::ImplementsInterface(const Type* interface_type) const {
  for (const Type* t = this; t; t = t->BaseType()) {
    for (const auto& ref : t->interfaces_) {
      Type* i = ref.Get();
      if (i == interface_type || i->ImplementsInterface(interface_type)) return true;
    }
  }
  return false;
}

bool Type::IsSubclassOf(const Type* other) const {
  // The relation is strict: a type is not its own subclass.
  if (!other || other == this) return false;
  for (const Type* t = BaseType(); t; t = t->BaseType()) {
    if (t == other) return true;
  }
  return false;
}

bool Type::IsAssignableFrom(const Type* other) const {
  if (!other) return false;
  if (other == this) return true;
  // Interfaces are not on the base chain of the classes that implement them, so they need their
  // own search.
  if (kind_ == TypeKind::kInterface) return other->ImplementsInterface(this);
  if (other->IsSubclassOf(this)) return true;
  // Arrays of reference types are covariant: string[] is an object[].
  if (kind_ == TypeKind::kArray && other->kind_ == TypeKind::kArray) {
    // Both element types must be references, because value arrays store raw values: Int32[] is not
    // an Object[] although an Int32 is an Object. The recursion covers nested arrays such as
    // String[][] to Object[][].
    return !element_->IsValueType() && !other->element_->IsValueType() &&
           element_->IsAssignableFrom(other->element_);
  }
  return false;
}

bool Type::IsInstanceOfType(const Object* value) const {
  if (!value) return false;
  Type* actual = value->GetType();
  // Wider than IsAssignableFrom, because it looks at the object and not just its type: a native
  // base instance counts too.
  return actual == this || IsAssignableFrom(actual) || StandsOn(value, this);
}

std::vector<MethodInfo*> Type::GetConstructors() const {
  std::vector<MethodInfo*> out;
  for (const auto& c : constructors_) out.push_back(c.get());
  return out;
}

// Exact parameter types, first match in registration order. Constructors of base types are not
// searched.
MethodInfo* Type::GetConstructor(std::span<Type* const> parameter_types) const {
  for (const auto& c : constructors_) {
    if (c->HasParameterTypes(parameter_types)) return c.get();
  }
  return nullptr;
}

namespace {

// Tells whether one method hides another. The return type plays no part, but generic arity does,
// so M() and M<T>() stand side by side.
bool SameSignature(const MethodInfo* a, const MethodInfo* b) {
  if (a->Name() != b->Name() || a->Parameters().size() != b->Parameters().size()) return false;
  for (size_t i = 0; i < a->Parameters().size(); ++i) {
    if (a->Parameters()[i].type.Get() != b->Parameters()[i].type.Get()) return false;
  }
  return a->GenericArity() == b->GenericArity();
}

}  // namespace

std::vector<MethodInfo*> Type::GetMethods() const {
  std::vector<MethodInfo*> out;
  for (const auto& m : methods_) out.push_back(m.get());
  // Inherited instance methods that no own method hides.
  for (const Type* t = BaseType(); t; t = t->BaseType()) {
    for (const auto& m : t->methods_) {
      // Static methods are listed only for the type that declares them.
      if (m->IsStatic()) continue;
      // Compares with what has been collected so far, so the override nearest to this type stays
      // and the ones further up are dropped.
      bool hidden = std::any_of(out.begin(), out.end(),
                                [&](const MethodInfo* o) { return SameSignature(o, m.get()); });
      if (!hidden) out.push_back(m.get());
    }
  }
  return out;
}

std::vector<MethodInfo*> Type::GetMethods(std::string_view name) const {
  std::vector<MethodInfo*> out;
  for (MethodInfo* m : GetMethods()) {
    if (m->Name() == name) out.push_back(m);
  }
  return out;
}

// Finds a callable overload by name and exact types, nearest type first. Generic definitions are
// passed over because Invoke refuses them.
MethodInfo* Type::GetMethod(std::string_view name, std::span<Type* const> parameter_types) const {
  for (const Type* t = this; t; t = t->BaseType()) {
    for (const auto& m : t->methods_) {
      if (t != this && m->IsStatic()) continue;
      if (m->Name() == name && !m->IsGenericMethodDefinition() &&
          m->HasParameterTypes(parameter_types)) {
        return m.get();
      }
    }
  }
  return nullptr;
}

// Matches by name alone and gives the first one registered, so among overloads the order of
// AddMethod decides. Unlike GetMethod it can return a generic definition.
MethodInfo* Type::FindMethod(std::string_view name) const {
  for (const Type* t = this; t; t = t->BaseType()) {
    for (const auto& m : t->methods_) {
      if (t != this && m->IsStatic()) continue;
      if (m->Name() == name) return m.get();
    }
  }
  return nullptr;
}

std::vector<FieldInfo*> Type::GetFields() const {
  std::vector<FieldInfo*> out;
  for (const auto& f : fields_) out.push_back(f.get());
  for (const Type* t = BaseType(); t; t = t->BaseType()) {
    for (const auto& f : t->fields_) {
      // Fields are not tested for hiding: a base field of the same name is listed too, but later,
      // so GetField still finds the nearest one.
      if (!f->IsStatic()) out.push_back(f.get());
    }
  }
  return out;
}

FieldInfo* Type::GetField(std::string_view name) const {
  for (FieldInfo* f : GetFields()) {
    if (f->Name() == name) return f;
  }
  return nullptr;
}

std::vector<PropertyInfo*> Type::GetProperties() const {
  std::vector<PropertyInfo*> out;
  for (const auto& p : properties_) out.push_back(p.get());
  for (const Type* t = BaseType(); t; t = t->BaseType()) {
    for (const auto& p : t->properties_) {
      if (p->IsStatic()) continue;
      // Properties hide by name only, unlike methods, so a redeclared property covers the
      // inherited one even if its type differs.
      bool hidden = std::any_of(out.begin(), out.end(),
                                [&](const PropertyInfo* o) { return o->Name() == p->Name(); });
      if (!hidden) out.push_back(p.get());
    }
  }
  return out;
}

PropertyInfo* Type::GetProperty(std::string_view name) const {
  for (PropertyInfo* p : GetProperties()) {
    if (p->Name() == name) return p;
  }
  return nullptr;
}

std::vector<EventInfo*> Type::GetEvents() const {
  std::vector<EventInfo*> out;
  for (const auto& e : events_) out.push_back(e.get());
  for (const Type* t = BaseType(); t; t = t->BaseType()) {
    for (const auto& e : t->events_) {
      if (!e->IsStatic()) out.push_back(e.get());
    }
  }
  return out;
}

EventInfo* Type::GetEvent(std::string_view name) const {
  for (EventInfo* e : GetEvents()) {
    // The nearest type's events come first in the list, so its event wins over an inherited one of
    // the same name.
    if (e->Name() == name) return e;
  }
  return nullptr;
}

Type* Type::GetNestedType(std::string_view name) const {
  // Looks only at types nested directly in this one, not at those of its base types.
  for (Type* t : nested_) {
    if (t->Name() == name) return t;
  }
  return nullptr;
}

Ref<Object> Type::CreateInstance() const {
  // A registered default takes precedence over constructors. Value types depend on it, and without
  // one they fail on the next step.
  if (default_value_) return default_value_();
  if (IsValueType()) {
    Throw(ExceptionKind::kMissingMethod, "No default value is known for " + full_name_ + ".");
  }
  // An abstract type or interface skips the constructor search and ends in the same error as a
  // class without a parameterless constructor.
  if (!is_abstract_) {
    if (MethodInfo* ctor = GetConstructor({})) return ctor->Invoke(nullptr, {});
  }
  Throw(ExceptionKind::kMissingMethod,
        "No parameterless constructor defined for type '" + full_name_ + "'.");
}

Type* Type::MakeArrayType() {
  // The atomic load keeps repeated requests away from the registry, which is asked only while the
  // slot is empty.
  Type* t = array_type_.load(std::memory_order_acquire);
  if (t) return t;
  return registry_->ArrayOf(this);
}

Type* Type::MakeByRefType() {
  Type* t = by_ref_type_.load(std::memory_order_acquire);
  if (t) return t;
  return registry_->ByRefOf(this);
}

Type* Type::MakeGenericType(std::span<Type* const> arguments) {
  // Answers null for a wrong argument count, a null argument or a by-ref one, where
  // MakeGenericMethod throws, so callers must test the result.
  if (!IsGenericTypeDefinition() || arguments.size() != generic_arguments_.size()) return nullptr;
  for (Type* a : arguments) {
    if (!a || a->IsByRef()) return nullptr;
  }
  return registry_->Construct(this, arguments);
}

// The list keeps the constructor alive. The returned pointer stays valid when the vector grows,
// because growth moves the references and not the objects.
MethodInfo* Type::AddConstructor(Ref<MethodInfo> constructor) {
  constructor->SetDeclaringType(this);
  constructors_.push_back(std::move(constructor));
  return constructors_.back().get();
}

// Nothing here rejects a duplicate signature; lookups take the first one added. No lock is taken
// either, so registration must be over before other threads look up members.
MethodInfo* Type::AddMethod(Ref<MethodInfo> method) {
  method->SetDeclaringType(this);
  methods_.push_back(std::move(method));
  return methods_.back().get();
}

FieldInfo* Type::AddField(Ref<FieldInfo> field) {
  field->SetDeclaringType(this);
  fields_.push_back(std::move(field));
  return fields_.back().get();
}

// The accessor methods are separate objects that the property points to; adding the property does
// not add them to methods_.
PropertyInfo* Type::AddProperty(Ref<PropertyInfo> property) {
  property->SetDeclaringType(this);
  properties_.push_back(std::move(property));
  return properties_.back().get();
}

EventInfo* Type::AddEvent(Ref<EventInfo> event) {
  event->SetDeclaringType(this);
  events_.push_back(std::move(event));
  return events_.back().get();
}

// May be called after construction, since interface lists are read afresh on each query.
void Type::AddInterface(TypeRef interface_type) {
  interfaces_.push_back(std::move(interface_type));
}

// Searches the delegate type's own methods and returns null for a type that is no delegate, so
// callers can also use it as a test.
MethodInfo* Type::DelegateInvokeMethod() const {
  if (!IsDelegate()) return nullptr;
  for (const auto& m : methods_) {
    if (m->Name() == "Invoke") return m.get();
  }
  return nullptr;
}

Type* Type::GetType() const { return Core().Type; }

Ref<String> Type::ToString() const { return String::FromUtf8(full_name_); }

}  // namespace rt
