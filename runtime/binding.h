// The binding layer: registers C++ classes and their members under managed names in a few lines
// per class, and generates the thunks that unbox arguments, call, write back by-ref arguments and
// box the result.
//
// API overview:
//   ClassBinder<C>(registry, {.full_name = "Ns.Name", .assembly = "Asm"})
//       .Constructor<int, std::string>()              MakeRef<C>(...) (value types: C{...})
//       .Constructor([](int x) { return ...; })       a factory
//       .Method("Name", &C::Name)                     instance method (or a lambda taking C&)
//       .StaticMethod("Name", &Free)                  static method (function or lambda)
//       .Field("x", &C::x)   .StaticField("Y", &y)   .StaticReadOnlyField("Z", [] { ... })
//       .Property("name", &C::name, &C::set_name)    registers get_name / set_name too
//       .StaticProperty(...)
//       .Event("onClick", &C::on_click, "System.Action")   a Ref<Delegate> member, or add/remove
//       .Implements("System.IDisposable")
//   C derived from rt::Object is a class; any other struct is a value type boxed as ValueBox<C>.
//   Overloads are several registrations under one name. MemberOptions gives managed parameter or
//   result types where the C++ type does not say them (a delegate type, a generic parameter).
//   Marshalling (Marshal<T>): primitives with the platform's widening, std::string/u16string <->
//   String (none arrives as ""), Ref<C> and C* for bound classes, bound enums and structs,
//   std::vector<T> <-> T[], Ref<Object> as it is. Non-const lvalue references are by-ref (ref and
//   out) parameters, written back after the call; none arrives as the default value. A mismatch
//   raises InvalidCast naming both types.
//   BindEnum<E>(registry, decl, {{"A", E::A}, ...}), MakeDelegate(type, lambda),
//   InvokeDelegate<R>(delegate, args...).
// Each library registers its bindings explicitly from one function of its own that takes the
// registry; nothing registers itself during static initialisation.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/object.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace rt {

namespace detail {
[[noreturn]] void ThrowUnboundNative(std::type_index native);
Type* VoidType();
}  // namespace detail

namespace detail {
// dynamic_cast, trying the exact class first by the address of its type_info: the common case in
// marshalling, and one compare where the cast walks the class hierarchy comparing mangled names.
// The libraries link statically, so a class has one type_info; a subclass takes the general cast.
template <typename C>
C* CastToClass(Object* o) {
  if (&typeid(*o) == &typeid(C)) return static_cast<C*>(o);
  return dynamic_cast<C*>(o);
}
// CastToClass, then the same on the native object an object of a module class stands on: an
// instance of a module class derived from C is a C to native code.
template <typename C>
C* CastToClassOrBase(Object* o) {
  if (C* c = CastToClass<C>(o)) return c;
  Object* base = o->NativeBaseInstance();
  return base ? CastToClass<C>(base) : nullptr;
}
}  // namespace detail

template <typename C>
Type* NativeTypeOf() {
  Type* type = detail::Registry().TypeOfNative(std::type_index(typeid(C)));
  if (!type) detail::ThrowUnboundNative(std::type_index(typeid(C)));
  return type;
}

template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {
  using Element = T;
};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {
  using Element = T;
};

template <typename T>
inline constexpr bool kIsValueStruct =
    std::is_class_v<T> && !std::is_base_of_v<Object, T> && !kIsBoxablePrimitive<T> &&
    !IsRef<T>::value && !IsVector<T>::value && !std::is_same_v<T, std::string> &&
    !std::is_same_v<T, std::u16string>;

template <typename T, typename Enable = void>
struct Marshal {
  static_assert(sizeof(T) == 0, "no managed form for this C++ type");
};

template <typename T>
struct Marshal<T, std::enable_if_t<kIsBoxablePrimitive<T>>> {
  static Type* ManagedType() { return PrimitiveTypeOf<T>(); }
  static T From(const Ref<Object>& value) {
    if (!value) return T{};
    const Object& object = *value;
    // Boxed<T> is final and has one type_info; any other box is converted below.
    if (&typeid(object) == &typeid(Boxed<T>)) return static_cast<const Boxed<T>&>(object).Value();
    return Unbox<T>(CoerceArgument(ManagedType(), value));
  }
  static Ref<Object> To(T value) { return Box(value); }
};

template <>
struct Marshal<std::string> {
  static Type* ManagedType();
  static std::string From(const Ref<Object>& value);
  static Ref<Object> To(const std::string& value);
};
template <>
struct Marshal<std::u16string> {
  static Type* ManagedType();
  static std::u16string From(const Ref<Object>& value);
  static Ref<Object> To(const std::u16string& value);
};
template <>
struct Marshal<Ref<Object>> {
  static Type* ManagedType();
  static Ref<Object> From(const Ref<Object>& value) { return value; }
  static Ref<Object> To(const Ref<Object>& value) { return value; }
};

template <typename C>
Type* ManagedTypeOfClass() {
  if constexpr (std::is_same_v<C, Object>) {
    return Core().Object;
  } else if constexpr (std::is_same_v<C, String>) {
    return Core().String;
  } else {
    return NativeTypeOf<C>();
  }
}

template <typename C>
struct Marshal<Ref<C>,
               std::enable_if_t<std::is_base_of_v<Object, C> && !std::is_same_v<C, Object>>> {
  static Type* ManagedType() { return ManagedTypeOfClass<C>(); }
  static Ref<C> From(const Ref<Object>& value) {
    if (!value) return nullptr;
    if (auto* c = detail::CastToClassOrBase<C>(value.get())) return Ref<C>(c);
    ThrowInvalidCast(value->GetType(), ManagedType());
  }
  static Ref<Object> To(const Ref<C>& value) { return value; }
};

template <typename C>
struct Marshal<C*, std::enable_if_t<std::is_base_of_v<Object, C>>> {
  static Type* ManagedType() { return ManagedTypeOfClass<std::remove_const_t<C>>(); }
  static C* From(const Ref<Object>& value) {
    if (!value) return nullptr;
    if (auto* c = detail::CastToClassOrBase<C>(value.get())) return c;
    ThrowInvalidCast(value->GetType(), ManagedType());
  }
  static Ref<Object> To(C* value) {
    return Ref<Object>(const_cast<std::remove_const_t<C>*>(value));
  }
};

template <typename E>
struct Marshal<E, std::enable_if_t<std::is_enum_v<E>>> {
  static Type* ManagedType() { return NativeTypeOf<E>(); }
  static E From(const Ref<Object>& value) {
    if (!value) return E{};
    Ref<Object> fitted = CoerceArgument(ManagedType(), value);
    return static_cast<E>(static_cast<std::underlying_type_t<E>>(EnumOrIntegerBits(fitted.get())));
  }
  static Ref<Object> To(E value) {
    return Ref<Object>(new EnumBox(
        ManagedType(), static_cast<uint64_t>(static_cast<std::underlying_type_t<E>>(value))));
  }
};

template <typename T>
struct Marshal<T, std::enable_if_t<kIsValueStruct<T>>> {
  static Type* ManagedType() { return NativeTypeOf<T>(); }
  static T From(const Ref<Object>& value) {
    if (!value) return T{};
    if (auto* box = detail::CastToClass<ValueBox<T>>(value.get())) return box->Value();
    ThrowInvalidCast(value->GetType(), ManagedType());
  }
  static Ref<Object> To(const T& value) {
    return Ref<Object>(new ValueBox<T>(ManagedType(), value));
  }
};

template <typename T>
struct Marshal<std::vector<T>> {
  static Type* ManagedType() { return Marshal<T>::ManagedType()->MakeArrayType(); }
  static std::vector<T> From(const Ref<Object>& value) {
    if (!value) return {};
    auto* array = dynamic_cast<Array*>(value.get());
    if (!array) ThrowInvalidCast(value->GetType(), ManagedType());
    std::vector<T> out;
    out.reserve(static_cast<size_t>(array->Length()));
    for (int32_t i = 0; i < array->Length(); ++i)
      out.push_back(Marshal<T>::From(array->GetValue(i)));
    return out;
  }
  static Ref<Object> To(const std::vector<T>& values) {
    Ref<Array> array = Array::New(Marshal<T>::ManagedType(), static_cast<int64_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      array->SetValue(static_cast<int64_t>(i), Marshal<T>::To(values[i]));
    }
    return array;
  }
};

// Per C++ parameter type: the value the thunk holds, and whether it is a by-ref parameter.
template <typename A>
struct ParamTraits {
  using Value = std::remove_cvref_t<A>;
  static constexpr bool kByRef =
      std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
  static Type* ManagedType() {
    if constexpr (kByRef) {
      return Marshal<Value>::ManagedType()->MakeByRefType();
    } else {
      return Marshal<Value>::ManagedType();
    }
  }
};

template <typename R>
Type* ResultTypeOf() {
  if constexpr (std::is_void_v<R>) {
    return detail::VoidType();
  } else {
    return Marshal<std::remove_cvref_t<R>>::ManagedType();
  }
}

// Signatures of functions, member functions and (non-generic) lambdas.
template <typename F>
struct Signature : Signature<decltype(&F::operator())> {
  static constexpr bool kMember = false;
};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  using Class = void;
  static constexpr bool kMember = false;
};
template <typename R, typename... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <typename R, typename L, typename... A>
struct Signature<R (L::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
  using Class = L;
  static constexpr bool kMember = true;
};
template <typename R, typename L, typename... A>
struct Signature<R (L::*)(A...)> : Signature<R (L::*)(A...) const> {};
template <typename R, typename L, typename... A>
struct Signature<R (L::*)(A...) const noexcept> : Signature<R (L::*)(A...) const> {};
template <typename R, typename L, typename... A>
struct Signature<R (L::*)(A...) noexcept> : Signature<R (L::*)(A...) const> {};

template <typename F>
inline constexpr bool kIsMemberFunction = std::is_member_function_pointer_v<F>;

// Extra managed types for a member whose C++ signature does not name them.
struct MemberOptions {
  std::vector<TypeRef> parameters = {};  // per parameter; an empty entry keeps the deduced type
  TypeRef result = {};
};

namespace detail {

template <typename Tuple, size_t... I>
std::vector<ParameterInfo> ParametersOf(const MemberOptions& options, std::index_sequence<I...>) {
  std::vector<ParameterInfo> out;
  auto add = [&](size_t index, TypeRef deduced, bool by_ref) {
    ParameterInfo p;
    p.name = "arg" + std::to_string(index);
    p.by_ref = by_ref;
    if (index < options.parameters.size() && !options.parameters[index].empty()) {
      p.type = options.parameters[index];
      p.check = true;
    } else {
      p.type = deduced;
      // Typed marshalling checks and converts itself; an object parameter accepts anything.
      p.check = false;
    }
    out.push_back(std::move(p));
  };
  (void)add;
  (add(I, TypeRef::Resolver(&ParamTraits<std::tuple_element_t<I, Tuple>>::ManagedType),
       ParamTraits<std::tuple_element_t<I, Tuple>>::kByRef),
   ...);
  return out;
}

// Unboxes args into values, calls invoke(values...), writes back by-ref values, boxes the result.
template <typename R, typename Tuple, typename Invoke, size_t... I>
Ref<Object> CallBoxed(std::span<Ref<Object>> args, Invoke&& invoke, std::index_sequence<I...>) {
  (void)args;
  std::tuple<typename ParamTraits<std::tuple_element_t<I, Tuple>>::Value...> values{
      Marshal<typename ParamTraits<std::tuple_element_t<I, Tuple>>::Value>::From(args[I])...};
  Ref<Object> result;
  if constexpr (std::is_void_v<R>) {
    invoke(std::forward<std::tuple_element_t<I, Tuple>>(std::get<I>(values))...);
  } else {
    result = Marshal<std::remove_cvref_t<R>>::To(
        invoke(std::forward<std::tuple_element_t<I, Tuple>>(std::get<I>(values))...));
  }
  (
      [&] {
        using P = ParamTraits<std::tuple_element_t<I, Tuple>>;
        if constexpr (P::kByRef) args[I] = Marshal<typename P::Value>::To(std::get<I>(values));
      }(),
      ...);
  return result;
}

// The managed integer primitive of a C++ integer type's size and signedness.
template <typename U>
using SizedInteger = std::conditional_t<
    std::is_signed_v<U>,
    std::conditional_t<sizeof(U) == 1, int8_t,
                       std::conditional_t<sizeof(U) == 2, int16_t,
                                          std::conditional_t<sizeof(U) == 4, int32_t, int64_t>>>,
    std::conditional_t<sizeof(U) == 1, uint8_t,
                       std::conditional_t<sizeof(U) == 2, uint16_t,
                                          std::conditional_t<sizeof(U) == 4, uint32_t, uint64_t>>>>;

template <typename Tuple>
struct TupleTail;
template <typename H, typename... T>
struct TupleTail<std::tuple<H, T...>> {
  using Head = H;
  using Type = std::tuple<T...>;
};

// The C++ object behind a target: the class itself or, for a value type, the box's value.
template <typename C>
C& SelfOf(Object* self) {
  if (!self) ThrowNullReference();
  if constexpr (std::is_same_v<C, Object>) {
    return *self;
  } else if constexpr (std::is_base_of_v<Object, C>) {
    auto* c = CastToClassOrBase<C>(self);
    if (!c) ThrowInvalidCast(self->GetType(), NativeTypeOf<C>());
    return *c;
  } else {
    auto* box = CastToClass<ValueBox<C>>(self);
    if (!box) ThrowInvalidCast(self->GetType(), NativeTypeOf<C>());
    return box->Value();
  }
}

}  // namespace detail

// A static method (or constructor when is_constructor) over a function or lambda.
template <typename F>
Ref<MethodInfo> BindStaticMethod(std::string name, F fn, MemberOptions options = {},
                                 bool is_constructor = false) {
  using Sig = Signature<F>;
  using Args = typename Sig::Args;
  using R = typename Sig::Result;
  constexpr size_t kCount = std::tuple_size_v<Args>;
  MethodInfo::Decl decl;
  decl.name = std::move(name);
  decl.is_static = !is_constructor;
  decl.is_constructor = is_constructor;
  decl.parameters = detail::ParametersOf<Args>(options, std::make_index_sequence<kCount>());
  decl.return_type = options.result.empty() ? TypeRef::Resolver(&ResultTypeOf<R>) : options.result;
  decl.invoker = [fn](Object*, std::span<Ref<Object>> args) mutable {
    return detail::CallBoxed<R, Args>(
        args, [&](auto&&... a) -> decltype(auto) { return fn(std::forward<decltype(a)>(a)...); },
        std::make_index_sequence<kCount>());
  };
  return MakeRef<MethodInfo>(std::move(decl));
}

// An instance method of C over a member function of C (or of a base) or a lambda whose first
// parameter is C&, const C&, C* or const C*.
template <typename C, typename F>
Ref<MethodInfo> BindInstanceMethod(std::string name, F fn, MemberOptions options = {}) {
  using Sig = Signature<F>;
  using R = typename Sig::Result;
  MethodInfo::Decl decl;
  decl.name = std::move(name);
  if constexpr (kIsMemberFunction<F>) {
    using Args = typename Sig::Args;
    constexpr size_t kCount = std::tuple_size_v<Args>;
    decl.parameters = detail::ParametersOf<Args>(options, std::make_index_sequence<kCount>());
    decl.invoker = [fn](Object* self, std::span<Ref<Object>> args) {
      C& c = detail::SelfOf<C>(self);
      return detail::CallBoxed<R, Args>(
          args,
          [&](auto&&... a) -> decltype(auto) { return (c.*fn)(std::forward<decltype(a)>(a)...); },
          std::make_index_sequence<kCount>());
    };
  } else {
    using All = typename Sig::Args;
    using SelfParam = typename detail::TupleTail<All>::Head;
    using Args = typename detail::TupleTail<All>::Type;
    static_assert(
        std::is_same_v<std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<SelfParam>>>,
                       C>,
        "the first parameter of an instance lambda is the object");
    constexpr size_t kCount = std::tuple_size_v<Args>;
    decl.parameters = detail::ParametersOf<Args>(options, std::make_index_sequence<kCount>());
    decl.invoker = [fn](Object* self, std::span<Ref<Object>> args) mutable {
      C& c = detail::SelfOf<C>(self);
      return detail::CallBoxed<R, Args>(
          args,
          [&](auto&&... a) -> decltype(auto) {
            if constexpr (std::is_pointer_v<SelfParam>) {
              return fn(&c, std::forward<decltype(a)>(a)...);
            } else {
              return fn(c, std::forward<decltype(a)>(a)...);
            }
          },
          std::make_index_sequence<kCount>());
    };
  }
  decl.return_type = options.result.empty() ? TypeRef::Resolver(&ResultTypeOf<R>) : options.result;
  return MakeRef<MethodInfo>(std::move(decl));
}

template <typename C>
class ClassBinder {
 public:
  // Defines the type of C (a class when C derives from rt::Object, else a value type; the base
  // defaults to System.Object / System.ValueType) and maps C to it.
  ClassBinder(TypeRegistry& registry, Type::Decl decl) {
    if constexpr (!std::is_base_of_v<Object, C>) {
      if (decl.kind == TypeKind::kClass) decl.kind = TypeKind::kValueType;
    }
    type_ = registry.Define(std::move(decl));
    registry.template MapNative<C>(type_);
    if constexpr (!std::is_base_of_v<Object, C> && std::is_default_constructible_v<C>) {
      Type* type = type_;
      type_->SetDefaultValueFactory([type] { return Ref<Object>(new ValueBox<C>(type, C{})); });
    }
  }
  // Adds members to a type that exists (a core type, or a constructed generic type whose
  // instances are all of class C).
  explicit ClassBinder(Type* type) : type_(type) {}

  Type* type() const { return type_; }

  template <typename... A>
  ClassBinder& Constructor(MemberOptions options = {}) {
    return Constructor(
        [](A... a) {
          if constexpr (std::is_base_of_v<Object, C>) {
            return MakeRef<C>(std::move(a)...);
          } else if constexpr (std::is_constructible_v<C, A...>) {
            return C(std::move(a)...);
          } else {
            return C{std::move(a)...};
          }
        },
        std::move(options));
  }
  // A constructor over a factory returning Ref<C> (or C for value types).
  template <typename F>
  ClassBinder& Constructor(F factory, MemberOptions options = {}) {
    if (options.result.empty()) options.result = type_;
    type_->AddConstructor(BindStaticMethod(".ctor", std::move(factory), std::move(options), true));
    return *this;
  }

  template <typename F>
  ClassBinder& Method(std::string name, F fn, MemberOptions options = {}) {
    type_->AddMethod(BindInstanceMethod<C>(std::move(name), fn, std::move(options)));
    return *this;
  }
  template <typename F>
  ClassBinder& StaticMethod(std::string name, F fn, MemberOptions options = {}) {
    type_->AddMethod(BindStaticMethod(std::move(name), std::move(fn), std::move(options)));
    return *this;
  }
  // A generic method definition; maker builds the method for each list of type arguments (with
  // BindStaticMethod / BindInstanceMethod).
  ClassBinder& GenericMethod(std::string name, size_t arity, bool is_static,
                             GenericMethodMaker maker) {
    MethodInfo::Decl decl;
    decl.name = std::move(name);
    decl.is_static = is_static;
    decl.generic_arity = arity;
    decl.generic_maker = std::move(maker);
    type_->AddMethod(MakeRef<MethodInfo>(std::move(decl)));
    return *this;
  }

  template <typename T>
  ClassBinder& Field(std::string name, T C::*member, TypeRef type = {}) {
    using V = std::remove_cv_t<T>;
    TypeRef field_type = type.empty() ? TypeRef::Resolver(&Marshal<V>::ManagedType) : type;
    FieldInfo::Setter setter;
    if constexpr (!std::is_const_v<T>) {
      setter = [member](Object* self, const Ref<Object>& value) {
        detail::SelfOf<C>(self).*member = Marshal<V>::From(value);
      };
    }
    type_->AddField(MakeRef<FieldInfo>(
        std::move(name), false, field_type,
        [member](Object* self) { return Marshal<V>::To(detail::SelfOf<C>(self).*member); },
        std::move(setter)));
    return *this;
  }
  template <typename T>
  ClassBinder& StaticField(std::string name, T* variable, TypeRef type = {}) {
    using V = std::remove_cv_t<T>;
    TypeRef field_type = type.empty() ? TypeRef::Resolver(&Marshal<V>::ManagedType) : type;
    FieldInfo::Setter setter;
    if constexpr (!std::is_const_v<T>) {
      setter = [variable](Object*, const Ref<Object>& value) {
        *variable = Marshal<V>::From(value);
      };
    }
    type_->AddField(MakeRef<FieldInfo>(
        std::move(name), true, field_type,
        [variable](Object*) { return Marshal<V>::To(*variable); }, std::move(setter)));
    return *this;
  }
  // A static read-only field whose value getter() gives on each read.
  template <typename F>
  ClassBinder& StaticReadOnlyField(std::string name, F getter, TypeRef type = {}) {
    using V = std::remove_cvref_t<decltype(getter())>;
    TypeRef field_type = type.empty() ? TypeRef::Resolver(&Marshal<V>::ManagedType) : type;
    type_->AddField(MakeRef<FieldInfo>(
        std::move(name), true, field_type, [getter](Object*) { return Marshal<V>::To(getter()); },
        nullptr));
    return *this;
  }

  // A property with get_/set_ accessor methods; the getter's extra parameters make an indexer.
  template <typename G>
  ClassBinder& Property(std::string name, G getter, MemberOptions options = {}) {
    return AddProperty(name, BindInstanceMethod<C>("get_" + name, getter, options), nullptr);
  }
  template <typename G, typename S>
  ClassBinder& Property(std::string name, G getter, S setter, MemberOptions options = {}) {
    MethodInfo* get = type_->AddMethod(BindInstanceMethod<C>("get_" + name, getter, options));
    MethodInfo* set =
        type_->AddMethod(BindInstanceMethod<C>("set_" + name, setter, SetterOptions(options)));
    type_->AddProperty(MakeRef<PropertyInfo>(name, TypeRef(get->ReturnTypeRef()), get, set));
    return *this;
  }
  template <typename G>
  ClassBinder& StaticProperty(std::string name, G getter, MemberOptions options = {}) {
    return AddProperty(name, BindStaticMethod("get_" + name, getter, options), nullptr);
  }
  template <typename G, typename S>
  ClassBinder& StaticProperty(std::string name, G getter, S setter, MemberOptions options = {}) {
    MethodInfo* get = type_->AddMethod(BindStaticMethod("get_" + name, getter, options));
    MethodInfo* set =
        type_->AddMethod(BindStaticMethod("set_" + name, setter, SetterOptions(options)));
    type_->AddProperty(MakeRef<PropertyInfo>(name, TypeRef(get->ReturnTypeRef()), get, set));
    return *this;
  }

  // An event over a Ref<Delegate> member: add_ combines, remove_ removes.
  ClassBinder& Event(std::string name, Ref<Delegate> C::*member, TypeRef handler_type) {
    return Event(
        name,
        [member](C& c, Ref<Delegate> handler) {
          c.*member = Delegate::Combine(c.*member, handler);
        },
        [member](C& c, Ref<Delegate> handler) { c.*member = Delegate::Remove(c.*member, handler); },
        handler_type);
  }
  // An event over add and remove functions taking the handler.
  template <typename Add, typename Remove>
  ClassBinder& Event(std::string name, Add add, Remove remove, TypeRef handler_type) {
    MemberOptions options{.parameters = {handler_type}, .result = {}};
    MethodInfo* adder = type_->AddMethod(BindInstanceMethod<C>("add_" + name, add, options));
    MethodInfo* remover =
        type_->AddMethod(BindInstanceMethod<C>("remove_" + name, remove, options));
    type_->AddEvent(MakeRef<EventInfo>(std::move(name), handler_type, adder, remover));
    return *this;
  }

  ClassBinder& Implements(TypeRef interface_type) {
    type_->AddInterface(std::move(interface_type));
    return *this;
  }

 private:
  ClassBinder& AddProperty(const std::string& name, Ref<MethodInfo> getter, MethodInfo* setter) {
    MethodInfo* get = type_->AddMethod(std::move(getter));
    type_->AddProperty(MakeRef<PropertyInfo>(name, TypeRef(get->ReturnTypeRef()), get, setter));
    return *this;
  }
  // The setter's value parameter comes after any index parameters and takes the result type.
  static MemberOptions SetterOptions(const MemberOptions& getter_options) {
    MemberOptions options;
    options.parameters = getter_options.parameters;
    if (!getter_options.result.empty()) options.parameters.push_back(getter_options.result);
    return options;
  }

  Type* type_;
};

// A managed enum over a C++ enum; maps E to it.
template <typename E>
Type* BindEnum(TypeRegistry& registry, Type::Decl decl,
               std::initializer_list<std::pair<const char*, E>> values, bool flags = false) {
  using U = std::underlying_type_t<E>;
  std::vector<TypeRegistry::EnumValueSpec> named;
  for (const auto& [name, value] : values) {
    named.push_back({name, static_cast<int64_t>(static_cast<U>(value))});
  }
  Type* underlying = PrimitiveTypeOf<detail::SizedInteger<U>>();
  Type* type = registry.DefineEnum(std::move(decl), underlying, std::move(named), flags);
  registry.MapNative<E>(type);
  return type;
}

// A delegate of type over a C++ callable; arguments and result are marshalled by its signature.
template <typename F>
Ref<Delegate> MakeDelegate(Type* type, F fn, Ref<Object> target = nullptr,
                           const void* identity = nullptr) {
  using Sig = Signature<F>;
  using Args = typename Sig::Args;
  using R = typename Sig::Result;
  constexpr size_t kCount = std::tuple_size_v<Args>;
  return Delegate::FromCallable(
      type,
      [fn](std::span<Ref<Object>> args) mutable -> Ref<Object> {
        if (args.size() != kCount) Throw(ExceptionKind::kArgument, "Parameter count mismatch.");
        return detail::CallBoxed<R, Args>(
            args,
            [&](auto&&... a) -> decltype(auto) { return fn(std::forward<decltype(a)>(a)...); },
            std::make_index_sequence<kCount>());
      },
      std::move(target), identity);
}

// Fires a delegate from native code with C++ arguments; R is the marshalled result.
template <typename R = void, typename... A>
R InvokeDelegate(const Ref<Delegate>& delegate, const A&... args) {
  if (!delegate) ThrowNullReference();
  std::array<Ref<Object>, sizeof...(A)> boxed{Marshal<A>::To(args)...};
  Ref<Object> result = delegate->Invoke(boxed);
  if constexpr (!std::is_void_v<R>) return Marshal<R>::From(result);
}

}  // namespace rt
