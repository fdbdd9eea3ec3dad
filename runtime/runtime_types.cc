// Registration of the runtime's own managed types: Object, ValueType, Enum, the primitives,
// String's storage members, Array, Type and reflection, the delegate families, the exception
// kinds, the core interfaces and Convert.
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/convert.h"
#include "runtime/corelib_format.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/interfaces.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace rt {

// Builds the managed type system's starting set: RegisterRuntimeTypes defines the root types and
// primitives, stores them in the registry's CoreTypes slots, then runs the Register helpers, which
// attach members to those types. ClassBinder wraps a C++ lambda as a managed member, while the
// interface helpers build a MethodInfo whose invoker finds the implementation on the target at
// call time. Order matters, because a helper reads slots that earlier steps filled: the array
// enumerator, for instance, needs the generic IEnumerator that RegisterInterfaces defines. Generic
// types are given a callback that completes a construction from its type arguments.
// IEnumerator::Reset is the default for enumerators that cannot restart.
void IEnumerator::Reset() { Throw(ExceptionKind::kNotSupported); }

namespace {

// Builds the declaration that Define, DefineGeneric and DefineDelegate take. The defaults describe
// a concrete class with no base named, so static holders such as System.Convert pass an empty base
// explicitly to reach is_abstract.
Type::Decl Decl(std::string full_name, TypeKind kind = TypeKind::kClass, TypeRef base = {},
                bool is_abstract = false) {
  Type::Decl decl;
  decl.full_name = std::move(full_name);
  decl.kind = kind;
  decl.base = std::move(base);
  decl.is_abstract = is_abstract;
  return decl;
}

// An interface method served by a C++ mixin when the target has it, and otherwise by the
// method of the same name and parameters on the target's own type.
template <typename Mixin, typename Call>
Ref<MethodInfo> InterfaceMethod(std::string name, TypeRef result, Call call) {
  MethodInfo::Decl decl;
  decl.name = name;
  decl.return_type = std::move(result);
  // The name is captured by value because the invoker outlives this function. The dynamic_cast
  // crosses from Object to the mixin, which succeeds for native classes that inherit it; the mixin
  // path ignores args, as the interface methods built this way take none.
  decl.invoker = [name, call](Object* self, std::span<Ref<Object>> args) -> Ref<Object> {
    if (auto* mixin = dynamic_cast<Mixin*>(self)) return call(*mixin);
    // The empty list asks for the overload without parameters. A result declared by an interface
    // is refused: it could be this very method, and invoking it would come back into this invoker
    // without end.
    MethodInfo* impl = self->GetType()->GetMethod(name, {});
    if (!impl || impl->DeclaringType()->IsInterface()) {
      Throw(ExceptionKind::kNotSupported,
            self->GetType()->FullName() + " does not implement " + name + ".");
    }
    return impl->Invoke(Ref<Object>(self), args);
  };
  return MakeRef<MethodInfo>(std::move(decl));
}

// Binds the members that other types inherit. The static Equals goes through rt::Equals, which
// settles nulls before it calls the virtual Equals, while ReferenceEquals compares the two
// pointers, so two separate boxes of the number 5 are not the same reference.
void RegisterObject(TypeRegistry& registry) {
  ClassBinder<Object>(registry.Core().Object)
      .Constructor([] { return MakeRef<Object>(); })
      .Method("ToString", [](Object& o) { return o.ToString(); })
      .Method("Equals", [](Object& o, Ref<Object> other) { return o.Equals(other.get()); })
      .Method("GetHashCode", [](Object& o) { return o.GetHashCode(); })
      .Method("GetType", [](Object& o) { return Ref<Type>(o.GetType()); })
      .StaticMethod("Equals",
                    [](Ref<Object> a, Ref<Object> b) { return rt::Equals(a.get(), b.get()); })
      .StaticMethod("ReferenceEquals", [](Ref<Object> a, Ref<Object> b) { return a == b; });
}

void RegisterString(TypeRegistry& registry) {
  ClassBinder<String>(registry.Core().String)
      .Constructor([](char16_t c, int32_t count) {
        // Both bounds are tested before the cast to size_t and before memory is taken: a count of
        // -1 would turn into an enormous size. A count of 0 passes and gives an empty string.
        if (count < 0) {
          Throw(ExceptionKind::kArgumentOutOfRange,
                "Count cannot be less than zero.\nParameter name: count");
        }
        if (count > kMaxStringLength) Throw(ExceptionKind::kOutOfMemory);
        return String::FromUtf16(std::u16string(static_cast<size_t>(count), c));
      })
      .Property("Length", [](const String& s) { return s.Length(); })
      .Property("Chars", [](const String& s, int32_t index) { return s.CharAt(index); })
      .StaticReadOnlyField("Empty", [] { return String::Empty(); });
}

void RegisterEnum(TypeRegistry& registry) {
  // Shared guard of the static Enum methods: null and non-enum types raise here. The pointer it
  // returns is borrowed; the Ref parameter of the calling lambda keeps the type alive for the
  // length of the call.
  auto enum_type = [](const Ref<Type>& type) {
    if (!type)
      Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: enumType");
    if (!type->IsEnum()) Throw(ExceptionKind::kArgument, "Type provided must be an Enum.");
    return type.get();
  };
  // Reads a comma-separated list of names or numbers and joins the parts with a bitwise or. With
  // Read = 1 and Write = 2, "Read, Write" gives 1 | 2 = 3, which is boxed as the enum type at the
  // end.
  auto parse = [enum_type](Ref<Type> type, std::string text, bool ignore_case) -> Ref<Object> {
    Type* t = enum_type(type);
    // Compares bytes, so names of different UTF-8 length differ at once. The cast to unsigned char
    // is required: tolower is undefined for the negative values that bytes above 127 have where
    // char is signed.
    auto same = [ignore_case](const std::string& a, const std::string& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (ignore_case) {
          x = static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
          y = static_cast<char>(std::tolower(static_cast<unsigned char>(y)));
        }
        if (x != y) return false;
      }
      return true;
    };
    uint64_t bits = 0;
    size_t start = 0;
    bool any = false;
    // The comparison includes the end of the text so that a trailing comma leads to one more,
    // empty part and is refused: "Read," has size 5, start becomes 5, and the part is empty. Empty
    // text is refused in the same way on the first pass.
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      std::string part =
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // Trims spaces at both ends and no other white space. For "  A " b and e are both 2, so one
      // character is kept; a part of spaces alone has no b and becomes empty, which raises below.
      size_t b = part.find_first_not_of(' ');
      size_t e = part.find_last_not_of(' ');
      part = b == std::string::npos ? std::string() : part.substr(b, e - b + 1);
      if (part.empty())
        Throw(ExceptionKind::kArgument,
              "Must specify valid information for parsing in the string.");
      bool found = false;
      // The first declared name that matches wins. With ignore_case, two names that differ just in
      // case are therefore told apart by declaration order.
      for (const auto& v : t->EnumValues()) {
        if (same(v.name, part)) {
          bits |= v.bits;
          found = true;
          break;
        }
      }
      // A part that names no value is read as an Int64, so names and numbers can be mixed: with
      // Read = 1, "Read,4" gives 5. A negative number keeps its two's complement form, so "-1"
      // sets all 64 bits. Text that is not a number either fails inside ChangeType.
      if (!found) {
        Ref<Object> number = Convert::ChangeType(String::FromUtf8(part), Core().Int64);
        bits |= static_cast<uint64_t>(Unbox<int64_t>(number));
      }
      any = true;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (!any)
      Throw(ExceptionKind::kArgument, "Must specify valid information for parsing in the string.");
    return EnumToObject(t, bits);
  };
  // The binder uses Object as the C++ class, so the instance methods below receive the boxed enum
  // value as an Object and read its number with EnumOrIntegerBits.
  ClassBinder<Object>(registry.Core().Enum)
      .StaticMethod("ToObject",
                    [enum_type](Ref<Type> type, Ref<Object> value) {
                      if (!value)
                        Throw(ExceptionKind::kArgumentNull,
                              "Value cannot be null.\nParameter name: value");
                      return EnumToObject(enum_type(type), EnumOrIntegerBits(value.get()));
                    })
      .StaticMethod("ToObject",
                    [enum_type](Ref<Type> type, int32_t value) {
                      // Widening through int64_t keeps the sign, so -1 sets all 64 bits, exactly
                      // as the int64_t overload does for -1. Both overloads then hand the same
                      // bits to EnumToObject.
                      return EnumToObject(enum_type(type),
                                          static_cast<uint64_t>(static_cast<int64_t>(value)));
                    })
      .StaticMethod("ToObject",
                    [enum_type](Ref<Type> type, int64_t value) {
                      return EnumToObject(enum_type(type), static_cast<uint64_t>(value));
                    })
      .StaticMethod(
          "GetUnderlyingType",
          [enum_type](Ref<Type> type) { return Ref<Type>(enum_type(type)->EnumUnderlyingType()); })
      .StaticMethod("GetNames",
                    [enum_type](Ref<Type> type) {
                      std::vector<std::string> names;
                      for (const auto& v : enum_type(type)->EnumValues()) names.push_back(v.name);
                      return names;
                    })
      .StaticMethod(
          "GetValues",
          [enum_type](Ref<Type> type) {
            // The array has the enum itself as element type and its elements are boxed as that
            // enum, in the order of EnumValues. Two names with the same number give two elements,
            // so positions line up with those of GetNames.
            Type* t = enum_type(type);
            Ref<Array> values = Array::New(t, static_cast<int64_t>(t->EnumValues().size()));
            for (size_t i = 0; i < t->EnumValues().size(); ++i) {
              values->SetValue(static_cast<int64_t>(i), EnumToObject(t, t->EnumValues()[i].bits));
            }
            return values;
          })
      .StaticMethod("GetName",
                    [enum_type](Ref<Type> type, Ref<Object> value) -> Ref<String> {
                      Type* t = enum_type(type);
                      // The argument is boxed as the enum and read back before the search, so it
                      // is compared in the form a value of this enum has and not in the form of
                      // whatever integer type the caller passed.
                      uint64_t bits =
                          EnumOrIntegerBits(EnumToObject(t, EnumOrIntegerBits(value.get())).get());
                      for (const auto& v : t->EnumValues()) {
                        // Where several names share a number, the first one in EnumValues is
                        // returned. A number without a name, such as a combination of flags, gives
                        // null and no exception.
                        if (v.bits == bits) return String::FromUtf8(v.name);
                      }
                      return nullptr;
                    })
      .StaticMethod("IsDefined",
                    [enum_type](Ref<Type> type, Ref<Object> value) {
                      Type* t = enum_type(type);
                      // A string is looked up as one exact name: case counts, spaces are not
                      // trimmed and commas do not separate. "Read, Write" is thus not defined here
                      // even though Parse accepts it.
                      if (auto* s = dynamic_cast<String*>(value.get())) {
                        std::string name = s->ToUtf8();
                        for (const auto& v : t->EnumValues()) {
                          if (v.name == name) return true;
                        }
                        return false;
                      }
                      uint64_t bits =
                          EnumOrIntegerBits(EnumToObject(t, EnumOrIntegerBits(value.get())).get());
                      // The whole number has to belong to one declared value. If the enum declares
                      // 1 and 2 but not 3, the combination 3 is not defined.
                      for (const auto& v : t->EnumValues()) {
                        if (v.bits == bits) return true;
                      }
                      return false;
                    })
      .StaticMethod("Parse",
                    [parse](Ref<Type> type, std::string text) { return parse(type, text, false); })
      .StaticMethod("Parse", parse)
      .Method("ToString",
              [](Object& self, Ref<String> format) {
                // A null format is passed on as an empty view, so ToString(null) and ToString("")
                // format the same way.
                return String::FromUtf16(
                    FormatItem(&self, format ? format->View() : std::u16string_view()));
              })
      .Method(
          "HasFlag",
          [](Object& self, Ref<Object> flag) {
            if (!flag)
              Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: flag");
            // Types are compared by pointer. Flags of two different enums raise even when their
            // numbers agree, because the bits alone would no longer show which enum they came
            // from.
            if (flag->GetType() != self.GetType()) {
              Throw(ExceptionKind::kArgument, "The argument type, '" + flag->GetType()->FullName() +
                                                  "', is not the same as the enum type '" +
                                                  self.GetType()->FullName() + "'.");
            }
            // The flag is present when all of its bits are. With a value of 6, flag 2 gives 6 & 2
            // = 2 and true, while flag 3 gives 6 & 3 = 2 and false. A flag of 0 is true for every
            // value, as 0 equals 0.
            uint64_t f = EnumOrIntegerBits(flag.get());
            return (EnumOrIntegerBits(&self) & f) == f;
          },
          {.parameters = {"System.Enum"}})
      .Method("CompareTo", [](Object& self, Ref<Object> other) -> int32_t {
        // A null sorts before a value, so the comparison with it gives 1 and does not raise.
        if (!other) return 1;
        Type* type = self.GetType();
        if (other->GetType() != type) {
          Throw(ExceptionKind::kArgument,
                "Object must be the same type as the enum. The type passed in was '" +
                    other->GetType()->FullName() + "'; the enum type was '" + type->FullName() +
                    "'.");
        }
        // The bits are extended from the underlying type, so they order as it does.
        Type* underlying = type->IsEnum() ? type->EnumUnderlyingType() : type;
        const CoreTypes& core = Core();
        uint64_t a = EnumOrIntegerBits(&self);
        uint64_t b = EnumOrIntegerBits(other.get());
        // The unsigned branch matters for UInt64 above all: a value with the top bit set, such as
        // 9223372036854775808, would turn negative as int64_t and sort before 0. The narrower
        // unsigned types would order the same either way.
        if (underlying == core.Byte || underlying == core.UInt16 || underlying == core.UInt32 ||
            underlying == core.UInt64) {
          return a < b ? -1 : a > b ? 1 : 0;
        }
        // The signed types need the conversion back to int64_t: as unsigned bits -1 is the largest
        // number there is, and it would sort after 1.
        int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b);
        return sa < sb ? -1 : sa > sb ? 1 : 0;
      });
}

// System.Reflection.MemberInfo declares the members every kind of member has, types among
// them; C# reads a type's or a method's Name through it.
void RegisterMemberInfo(Type* member_info) {
  // The two properties below test for Type first and come here for the other members. An object
  // that is not a MemberInfo in C++ either raises an invalid cast that names its own type and the
  // MemberInfo type. The returned reference is good for as long as the object lives.
  auto member = [member_info](Object& m) -> const MemberInfo& {
    auto* info = dynamic_cast<MemberInfo*>(&m);
    if (!info) ThrowInvalidCast(m.GetType(), member_info);
    return *info;
  };
  ClassBinder<Object>(member_info)
      .Property("Name",
                [member](Object& m) -> std::string {
                  if (auto* type = dynamic_cast<Type*>(&m)) return type->Name();
                  return member(m).Name();
                })
      .Property("DeclaringType", [member](Object& m) {
        if (auto* type = dynamic_cast<Type*>(&m)) return Ref<Type>(type->DeclaringType());
        return Ref<Type>(member(m).DeclaringType());
      });
}

void RegisterType(TypeRegistry& registry) {
  // Turns the registry's raw type pointers into a managed array of System.Type. Core() is read
  // when the lambda runs, and the loop wraps the pointers in Ref so that the array stores counted
  // references.
  auto types_array = [](const std::vector<Type*>& types) {
    Ref<Array> array = Array::New(Core().Type, static_cast<int64_t>(types.size()));
    for (size_t i = 0; i < types.size(); ++i)
      array->SetValue(static_cast<int64_t>(i), Ref<Type>(types[i]));
    return array;
  };
  ClassBinder<Type>(registry.Core().Type)
      .Property("Name", [](const Type& t) { return t.Name(); })
      .Property("FullName", [](const Type& t) { return t.FullName(); })
      .Property("Namespace", [](const Type& t) { return t.Namespace(); })
      .Property("AssemblyQualifiedName", [](const Type& t) { return t.AssemblyQualifiedName(); })
      .Property("BaseType", [](const Type& t) { return Ref<Type>(t.BaseType()); })
      .Property("IsValueType", [](const Type& t) { return t.IsValueType(); })
      .Property("IsEnum", [](const Type& t) { return t.IsEnum(); })
      .Property("IsInterface", [](const Type& t) { return t.IsInterface(); })
      .Property("IsArray", [](const Type& t) { return t.IsArray(); })
      .Property("IsClass",
                [](const Type& t) {
                  // Class is what remains after value types, interfaces and type parameters are
                  // taken away, so a delegate type counts as a class although it is declared with
                  // a kind of its own.
                  return !t.IsValueType() && !t.IsInterface() && !t.IsGenericParameter();
                })
      .Property("IsPrimitive", [](const Type& t) { return t.IsPrimitive(); })
      .Property("IsAbstract", [](const Type& t) { return t.IsAbstract(); })
      .Property(
          "IsGenericType",
          [](const Type& t) { return t.IsGenericTypeDefinition() || t.IsConstructedGenericType(); })
      .Property("IsGenericTypeDefinition",
                [](const Type& t) { return t.IsGenericTypeDefinition(); })
      .Method("GetGenericArguments",
              [types_array](const Type& t) { return types_array(t.GenericArguments()); })
      .Method("GetGenericTypeDefinition",
              [](const Type& t) {
                // A definition answers with itself, and a constructed type with the definition it
                // was made from: for a list of Int32 that is the open list type. The const_cast is
                // needed because Ref holds a pointer to a non-const type.
                if (t.IsGenericTypeDefinition()) return Ref<Type>(const_cast<Type*>(&t));
                if (!t.IsConstructedGenericType())
                  Throw(ExceptionKind::kInvalidOperation,
                        "This operation is only valid on generic types.");
                return Ref<Type>(t.GenericTypeDefinition());
              })
      .Method("GetElementType", [](const Type& t) { return Ref<Type>(t.ElementType()); })
      .Method("GetEnumUnderlyingType",
              [](const Type& t) {
                if (!t.IsEnum()) Throw(ExceptionKind::kArgument, "Type provided must be an Enum.");
                return Ref<Type>(t.EnumUnderlyingType());
              })
      .Method("GetInterfaces", [types_array](const Type& t) { return types_array(t.Interfaces()); })
      .Method("IsAssignableFrom",
              [](const Type& t, Ref<Type> other) { return t.IsAssignableFrom(other.get()); })
      .Method("IsSubclassOf",
              [](const Type& t, Ref<Type> other) {
                if (!other)
                  Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: c");
                return t.IsSubclassOf(other.get());
              })
      .Method("IsInstanceOfType",
              [](const Type& t, Ref<Object> o) { return t.IsInstanceOfType(o.get()); })
      .Method("MakeArrayType", [](Type& t) { return Ref<Type>(t.MakeArrayType()); })
      .Method("MakeByRefType", [](Type& t) { return Ref<Type>(t.MakeByRefType()); })
      .Method("MakeGenericType",
              [](Type& t, std::vector<Ref<Type>> arguments) {
                if (!t.IsGenericTypeDefinition()) {
                  Throw(ExceptionKind::kInvalidOperation,
                        t.FullName() + " is not a GenericTypeDefinition.");
                }
                // The raw pointers are borrowed from arguments, which lives until the call ends.
                // Nulls are refused in this loop, before MakeGenericType would receive one among
                // its type arguments.
                std::vector<Type*> raw;
                for (const auto& a : arguments) {
                  if (!a) Throw(ExceptionKind::kArgumentNull);
                  raw.push_back(a.get());
                }
                Type* made = t.MakeGenericType(raw);
                // A null result is how MakeGenericType reports arguments it cannot use; it is
                // turned into the managed exception here, so the caller does not receive a null
                // type.
                if (!made) {
                  Throw(ExceptionKind::kArgument,
                        "The number of generic arguments provided doesn't equal "
                        "the arity of the generic type definition.");
                }
                return Ref<Type>(made);
              })
      .Method("GetMethod",
              [](const Type& t, std::string name) { return Ref<MethodInfo>(t.FindMethod(name)); })
      .Method("GetMethod",
              [](const Type& t, std::string name, std::vector<Ref<Type>> types) {
                // This overload chooses among methods of one name by their parameter types, passed
                // as a list of raw pointers; the overload before it has nothing but the name to go
                // by.
                std::vector<Type*> raw;
                for (const auto& a : types) raw.push_back(a.get());
                return Ref<MethodInfo>(t.GetMethod(name, raw));
              })
      .Method("GetField",
              [](const Type& t, std::string name) { return Ref<FieldInfo>(t.GetField(name)); })
      .Method(
          "GetProperty",
          [](const Type& t, std::string name) { return Ref<PropertyInfo>(t.GetProperty(name)); })
      .Method("GetEvent",
              [](const Type& t, std::string name) { return Ref<EventInfo>(t.GetEvent(name)); })
      .StaticMethod("GetType",
                    [](std::string name) { return Ref<Type>(detail::Registry().Find(name)); })
      .StaticMethod("op_Equality", [](Ref<Type> a, Ref<Type> b) { return a == b; })
      .StaticMethod("op_Inequality", [](Ref<Type> a, Ref<Type> b) { return !(a == b); });

  // Ref<Array> does not tell its element type, so the bindings that take an argument array spell
  // out System.Object[] in their options. The other parameters are left empty there, since their
  // C++ types say enough.
  ClassBinder<MethodInfo>(registry.Core().MethodInfo)
      .Property("Name", [](const MethodInfo& m) { return m.Name(); })
      .Property("IsStatic", [](const MethodInfo& m) { return m.IsStatic(); })
      .Property("ReturnType", [](const MethodInfo& m) { return Ref<Type>(m.ReturnType()); })
      .Property("DeclaringType", [](const MethodInfo& m) { return Ref<Type>(m.DeclaringType()); })
      .Method("Invoke",
              [](const MethodInfo& m, Ref<Object> target, Ref<Array> args) {
                // Null in place of the argument array means a call without arguments, which lets
                // managed code invoke a parameterless method without creating an empty array.
                if (!args) return m.Invoke(target, {});
                return m.Invoke(target, args->References());
              },
              {.parameters = {{}, "System.Object[]"}})
      .Method("MakeGenericMethod", [](MethodInfo& m, std::vector<Ref<Type>> types) {
        // As with MakeGenericType, the managed type references are unwrapped to raw pointers that
        // stay valid while types holds them.
        std::vector<Type*> raw;
        for (const auto& a : types) raw.push_back(a.get());
        return Ref<MethodInfo>(m.MakeGenericMethod(raw));
      });
  ClassBinder<FieldInfo>(registry.Core().FieldInfo)
      .Property("Name", [](const FieldInfo& f) { return f.Name(); })
      .Property("FieldType", [](const FieldInfo& f) { return Ref<Type>(f.FieldType()); })
      .Method("GetValue", [](const FieldInfo& f, Ref<Object> target) { return f.GetValue(target); })
      .Method("SetValue", [](const FieldInfo& f, Ref<Object> target, Ref<Object> value) {
        f.SetValue(target, value);
      });
  ClassBinder<PropertyInfo>(registry.Core().PropertyInfo)
      .Property("Name", [](const PropertyInfo& p) { return p.Name(); })
      .Property("PropertyType", [](const PropertyInfo& p) { return Ref<Type>(p.PropertyType()); })
      .Method(
          "GetValue",
          [](const PropertyInfo& p, Ref<Object> target, Ref<Array>) { return p.GetValue(target); },
          {.parameters = {{}, "System.Object[]"}})
      .Method("SetValue",
              [](const PropertyInfo& p, Ref<Object> target, Ref<Object> value, Ref<Array>) {
                p.SetValue(target, value);
              },
              {.parameters = {{}, {}, "System.Object[]"}});
  ClassBinder<EventInfo>(registry.Core().EventInfo)
      .Property("Name", [](const EventInfo& e) { return e.Name(); })
      .Method("AddEventHandler", [](const EventInfo& e, Ref<Object> target,
                                    Ref<Delegate> handler) { e.AddEventHandler(target, handler); })
      .Method("RemoveEventHandler",
              [](const EventInfo& e, Ref<Object> target, Ref<Delegate> handler) {
                e.RemoveEventHandler(target, handler);
              });
}

// Enumerates a one-dimensional array (System.Array's GetEnumerator). Its type is the
// construction of System.Array+ArrayEnumerator`1 for the array's element type, so the enumerator
// serves the array's IEnumerable<T> as well: it is an IEnumerator<T> and an IDisposable.
class ArrayEnumerator final : public Object, public IEnumerator, public IDisposable {
 public:
  // The type is passed in and not derived here, because GetEnumerator already builds the
  // construction for the element type. It is a plain pointer without a reference, whereas the
  // array is held by one.
  ArrayEnumerator(Ref<Array> array, Type* type) : array_(std::move(array)), type_(type) {}
  Type* GetType() const override { return type_; }
  // The index stops at Length and goes no further. For two elements it runs from -1 to 0 and 1
  // with true, then to 2 with false, and stays at 2 on later calls, so repeated calls cannot
  // overflow it and Current can still tell that the end was passed.
  bool MoveNext() override {
    if (index_ < array_->Length()) ++index_;
    return index_ < array_->Length();
  }
  // The two ends raise different messages: an index below 0 means MoveNext was not called since
  // construction or Reset, and an index at Length means it returned false. For an empty array the
  // first MoveNext leads straight to the second case.
  Ref<Object> Current() override {
    if (index_ < 0)
      Throw(ExceptionKind::kInvalidOperation, "Enumeration has not started. Call MoveNext.");
    if (index_ >= array_->Length())
      Throw(ExceptionKind::kInvalidOperation, "Enumeration already finished.");
    return array_->GetValue(index_);
  }
  void Reset() override { index_ = -1; }
  void Dispose() override {}
  // Reports the array, the one counted reference held here. The type is a plain pointer and is
  // left out.
  void VisitReferences(const std::function<void(Object*)>& visit) const override {
    visit(array_.get());
  }

 private:
  // The enumerator keeps the array alive and reads from it directly, so an element replaced during
  // the loop is seen when the index reaches it.
  Ref<Array> array_;
  Type* type_;
  // -1 is the place before the first element. Reset returns to it, and it is what makes the first
  // MoveNext arrive at element 0.
  int32_t index_ = -1;
};

// Shared by the members that would change an array's length. Because it is marked as not
// returning, the Add and Remove lambdas can declare an int32_t or bool result and still end in
// this call without a return statement.
[[noreturn]] void FixedSize() {
  Throw(ExceptionKind::kNotSupported, "Collection is of a fixed size");
}

void RegisterArray(TypeRegistry& registry) {
  // The callback completes a construction of the enumerator for one element type. It needs
  // Core().IEnumeratorT, so RegisterInterfaces has to run before this function. The pointer to the
  // open definition is kept for the two GetEnumerator lambdas below.
  Type* enumerator =
      registry.DefineGeneric(Decl("System.Array+ArrayEnumerator`1"), {"T"}, [](Type& t) {
        Type* element = t.GenericArguments()[0];
        // This one interface brings IEnumerator and IDisposable with it, since the generic
        // interface adds both to itself when it is constructed.
        t.AddInterface(Core().IEnumeratorT->MakeGenericType({element}));
        ClassBinder<ArrayEnumerator>(&t)
            .Method("MoveNext", &ArrayEnumerator::MoveNext)
            .Property("Current", &ArrayEnumerator::Current, {.parameters = {}, .result = element})
            .Method("Reset", &ArrayEnumerator::Reset)
            .Method("Dispose", &ArrayEnumerator::Dispose);
      });
  // The C++ class is tied to the open definition, but a live enumerator overrides GetType and
  // reports the construction it was created with.
  registry.MapNative<ArrayEnumerator>(enumerator);
  // A string enumerates its characters (IEnumerable<char>) over a copy of them.
  ClassBinder<String>(registry.Core().String)
      .Method(
          "GetEnumerator",
          [enumerator](const String& s) {
            std::u16string_view text = s.View();
            Ref<Array> chars = Array::New(Core().Char, static_cast<int64_t>(text.size()));
            // An empty text is left out because memcpy must not be given null pointers even for a
            // length of 0, and the data of an empty view or array may be null. The length is in
            // bytes at two per UTF-16 unit, so "abc" copies 6.
            if (!text.empty()) {
              std::memcpy(chars->Data<char16_t>(), text.data(), text.size() * 2);
            }
            Type* type = enumerator->MakeGenericType({Core().Char});
            return Ref<Object>(MakeRef<ArrayEnumerator>(chars, type));
          },
          {.parameters = {}, .result = "System.Collections.Generic.IEnumerator`1[[System.Char]]"});
  // Takes the parameter's managed name so that the message can end with it. It checks the sign
  // alone; upper bounds are left to the callers.
  auto check_index = [](int64_t index, const char* what) {
    if (index < 0)
      Throw(ExceptionKind::kArgumentOutOfRange,
            std::string("Non-negative number required.\nParameter name: ") + what);
  };
  ClassBinder<Array>(registry.Core().Array)
      .Implements(registry.Core().IEnumerable)
      .Property("Length", [](const Array& a) { return a.Length(); })
      .Property("Rank", [](const Array&) { return int32_t{1}; })
      .Method("GetLength",
              [](const Array& a, int32_t dimension) {
                // Arrays here have one dimension, as Rank says, so 0 is the one index of a
                // dimension that exists.
                if (dimension != 0) Throw(ExceptionKind::kIndexOutOfRange);
                return a.Length();
              })
      .Method("GetValue", [](const Array& a, int32_t index) { return a.GetValue(index); })
      .Method("SetValue",
              [](Array& a, Ref<Object> value, int32_t index) { a.SetValue(index, value); })
      .Method("Clone", [](const Array& a) { return Ref<Object>(a.Clone()); })
      // The members an array serves as IList<T>, ICollection<T> and IReadOnlyList<T> (and the
      // non-generic IList): reading and searching; a fixed size refuses adding and removing.
      .Method("get_Count", [](const Array& a) { return a.Length(); })
      .Method("get_Item", [](const Array& a, int32_t index) { return a.GetValue(index); })
      .Method("set_Item",
              [](Array& a, int32_t index, Ref<Object> value) { a.SetValue(index, value); })
      .Method("IndexOf",
              [](const Array& a, Ref<Object> value) {
                // Elements are compared through rt::Equals, under which two nulls are equal:
                // searching for null finds the first null element. Boxed numbers match by value
                // because value types override Equals, so the boxes need not be the same object.
                for (int32_t i = 0; i < a.Length(); ++i) {
                  if (rt::Equals(a.GetValue(i).get(), value.get())) return i;
                }
                return int32_t{-1};
              })
      .Method("Contains",
              [](const Array& a, Ref<Object> value) {
                for (int32_t i = 0; i < a.Length(); ++i) {
                  if (rt::Equals(a.GetValue(i).get(), value.get())) return true;
                }
                return false;
              })
      .Method("CopyTo",
              [](const Array& a, Ref<Array> destination, int32_t index) {
                // The whole array is copied from its start, and index is the place in the
                // destination where the first element lands. The const_cast is there because Copy
                // takes a Ref, which counts references on a non-const object.
                Array::Copy(Ref<Array>(const_cast<Array*>(&a)), 0, destination, index, a.Length());
              })
      .Method("Add", [](Array&, Ref<Object>) -> int32_t { FixedSize(); })
      .Method("Insert", [](Array&, int32_t, Ref<Object>) { FixedSize(); })
      .Method("Remove", [](Array&, Ref<Object>) -> bool { FixedSize(); })
      .Method("RemoveAt", [](Array&, int32_t) { FixedSize(); })
      .Method("Clear", [](Array&) { FixedSize(); })
      .Method("GetEnumerator",
              [enumerator](Array& a) {
                // The element type is read from the array's run-time type, so the enumerator of an
                // Int32 array is typed for Int32. Making a new Ref from the address of a is sound
                // because the count lives in the object itself.
                Type* type = enumerator->MakeGenericType({a.GetType()->ElementType()});
                return Ref<Object>(MakeRef<ArrayEnumerator>(Ref<Array>(&a), type));
              },
              {.parameters = {}, .result = "System.Collections.IEnumerator"})
      .StaticMethod("Copy", [](Ref<Array> source, Ref<Array> destination,
                               int32_t length) { Array::Copy(source, 0, destination, 0, length); })
      .StaticMethod("Copy",
                    [](Ref<Array> source, int32_t source_index, Ref<Array> destination,
                       int32_t destination_index, int32_t length) {
                      Array::Copy(source, source_index, destination, destination_index, length);
                    })
      .StaticMethod("Clear",
                    [check_index](Ref<Array> array, int32_t index, int32_t length) {
                      if (!array)
                        Throw(ExceptionKind::kArgumentNull,
                              "Value cannot be null.\nParameter name: array");
                      // The signs are checked first, so the sum after them cannot be lowered by a
                      // negative value. That sum is formed in 64 bits: index 2147483647 with
                      // length 1 would overflow 32. Once it is known to be at most Length, the
                      // 32-bit sum in the loop cannot overflow.
                      check_index(index, "index");
                      check_index(length, "length");
                      if (index + static_cast<int64_t>(length) > array->Length())
                        Throw(ExceptionKind::kIndexOutOfRange);
                      for (int32_t i = index; i < index + length; ++i) array->SetValue(i, nullptr);
                    })
      .StaticMethod("IndexOf",
                    [](Ref<Array> array, Ref<Object> value) {
                      if (!array)
                        Throw(ExceptionKind::kArgumentNull,
                              "Value cannot be null.\nParameter name: array");
                      for (int32_t i = 0; i < array->Length(); ++i) {
                        if (rt::Equals(array->GetValue(i).get(), value.get())) return i;
                      }
                      return int32_t{-1};
                    })
      .StaticMethod("Reverse",
                    [](Ref<Array> array) {
                      if (!array)
                        Throw(ExceptionKind::kArgumentNull,
                              "Value cannot be null.\nParameter name: array");
                      // Swaps the outer pair and moves inwards. For three elements 0 and 2 are
                      // exchanged, then i and j meet at 1 and the middle stays. An empty array
                      // starts with j at -1 and does nothing.
                      for (int32_t i = 0, j = array->Length() - 1; i < j; ++i, --j) {
                        // The reference in a keeps the first element alive while its place is
                        // overwritten; without it the value would be lost before it is written to
                        // the other end.
                        Ref<Object> a = array->GetValue(i);
                        array->SetValue(i, array->GetValue(j));
                        array->SetValue(j, a);
                      }
                    })
      .StaticMethod("CreateInstance",
                    [check_index](Ref<Type> element, int32_t length) {
                      if (!element)
                        Throw(ExceptionKind::kArgumentNull,
                              "Value cannot be null.\nParameter name: elementType");
                      check_index(length, "length");
                      return Array::New(element.get(), length);
                    })
      .GenericMethod("Empty", 1, true,
                     [](std::span<Type* const> arguments) {
                       // Runs once the type argument is known and returns a method bound to it.
                       // The result type is stated in the options, because the lambda's own result
                       // would just say array and lose the element type.
                       Type* element = arguments[0];
                       return BindStaticMethod(
                           "Empty", [element] { return Array::New(element, 0); },
                           {.parameters = {}, .result = element->MakeArrayType()});
                     })
      .GenericMethod(
          "Resize", 1, true,
          [](std::span<Type* const> arguments) {
            Type* element = arguments[0];
            return BindStaticMethod(
                "Resize",
                [element](Ref<Array>& array, int32_t size) {
                  // The size is tested before the new array is created, so a failed call leaves
                  // the caller's variable as it was.
                  if (size < 0)
                    Throw(ExceptionKind::kArgumentOutOfRange,
                          "Non-negative number required.\nParameter name: newSize");
                  Ref<Array> resized = Array::New(element, size);
                  // Copies as much as fits both arrays: going from 3 to 5 elements copies 3, going
                  // from 3 to 2 copies 2. A null array is allowed and simply becomes a new one of
                  // the requested size.
                  if (array) Array::Copy(array, 0, resized, 0, std::min(size, array->Length()));
                  // The argument is by reference, so this replaces the array in the caller's
                  // variable. Other holders of the old array keep it unchanged, even when the size
                  // stays the same.
                  array = resized;
                },
                {.parameters = {element->MakeArrayType()->MakeByRefType()}, .result = {}});
          })
      .GenericMethod("IndexOf", 1, true, [](std::span<Type* const> arguments) {
        // The lambda works on boxed objects whatever T is, so one body serves all type arguments.
        // The declared parameter types carry T, which lets the method be matched against a typed
        // array and value.
        Type* element = arguments[0];
        return BindStaticMethod("IndexOf",
                                [](Ref<Array> array, Ref<Object> value) {
                                  if (!array)
                                    Throw(ExceptionKind::kArgumentNull,
                                          "Value cannot be null.\nParameter name: array");
                                  for (int32_t i = 0; i < array->Length(); ++i) {
                                    if (rt::Equals(array->GetValue(i).get(), value.get())) return i;
                                  }
                                  return int32_t{-1};
                                },
                                {.parameters = {element->MakeArrayType(), element}, .result = {}});
      });
}

// A method of an interface that only the platform's own types implement here: the target's
// method of that name taking that many arguments serves it.
Ref<MethodInfo> ForwardedMethod(std::string name, std::vector<TypeRef> parameters, TypeRef result) {
  MethodInfo::Decl decl;
  decl.name = name;
  decl.return_type = std::move(result);
  // The parameters get made-up names, arg0, arg1 and so on, since they are declared for their
  // types and count and the call passes arguments by position.
  for (size_t i = 0; i < parameters.size(); ++i) {
    decl.parameters.push_back({.name = "arg" + std::to_string(i), .type = parameters[i]});
  }
  const size_t count = parameters.size();
  decl.invoker = [name, count](Object* self, std::span<Ref<Object>> args) -> Ref<Object> {
    // An object of a module class derived from a native class: its native part serves it.
    if (Object* base = self->NativeBaseInstance()) self = base;
    // Candidates are matched by name, instance or static, and number of parameters; their types
    // are not compared, so the first fitting overload in the order of GetMethods is taken.
    // Interface declarations are skipped, because invoking this same method again would recurse
    // without end.
    for (MethodInfo* impl : self->GetType()->GetMethods(name)) {
      if (impl->IsStatic() || impl->Parameters().size() != count ||
          impl->DeclaringType()->IsInterface()) {
        continue;
      }
      return impl->Invoke(Ref<Object>(self), args);
    }
    Throw(ExceptionKind::kNotSupported,
          self->GetType()->FullName() + " does not implement " + name + ".");
  };
  return MakeRef<MethodInfo>(std::move(decl));
}

// The comparison, equality, copy and format interfaces of the platform's values, so type tests
// and casts against them answer as the platform does.
void RegisterValueInterfaces(TypeRegistry& registry, CoreTypes& core) {
  Type* comparable = registry.Define(Decl("System.IComparable", TypeKind::kInterface));
  comparable->AddMethod(ForwardedMethod("CompareTo", {core.Object}, core.Int32));
  // The callback sees the constructed type, so IComparable of Int32 declares a CompareTo that
  // takes an Int32. The call is forwarded by name and argument count like that of the plain
  // interface.
  Type* comparable_t = registry.DefineGeneric(
      Decl("System.IComparable`1", TypeKind::kInterface), {"T"}, [](Type& t) {
        t.AddMethod(ForwardedMethod("CompareTo", {t.GenericArguments()[0]}, Core().Int32));
      });
  Type* equatable_t =
      registry.DefineGeneric(Decl("System.IEquatable`1", TypeKind::kInterface), {"T"}, [](Type& t) {
        t.AddMethod(ForwardedMethod("Equals", {t.GenericArguments()[0]}, Core().Boolean));
      });
  Type* cloneable = registry.Define(Decl("System.ICloneable", TypeKind::kInterface));
  cloneable->AddMethod(ForwardedMethod("Clone", {}, core.Object));
  Type* formattable = registry.Define(Decl("System.IFormattable", TypeKind::kInterface));
  formattable->AddMethod(
      ForwardedMethod("ToString", {core.String, "System.IFormatProvider"}, core.String));
  // Gives a type the plain and the generic comparison interface and the equality interface, the
  // generic ones constructed over the type itself: String becomes comparable and equatable with
  // String. Capturing by reference is fine as the lambda is used within this function alone.
  auto comparisons = [&](Type* type) {
    type->AddInterface(comparable);
    type->AddInterface(comparable_t->MakeGenericType({type}));
    type->AddInterface(equatable_t->MakeGenericType({type}));
  };
  for (Type* type : {core.Boolean, core.Char, core.SByte, core.Byte, core.Int16, core.UInt16,
                     core.Int32, core.UInt32, core.Int64, core.UInt64, core.Single, core.Double}) {
    comparisons(type);
    // Boolean and Char compare but take no format string, so they are left without IFormattable,
    // and a type test against it answers false for them.
    if (type != core.Boolean && type != core.Char) type->AddInterface(formattable);
  }
  comparisons(core.String);
  core.String->AddInterface(cloneable);
  // This needs both Char and the generic IEnumerable, which is why the function is called at the
  // end of RegisterInterfaces. The enumerator that serves it is bound later, in RegisterArray.
  core.String->AddInterface(core.IEnumerableT->MakeGenericType({core.Char}));
  // The enum gets the plain interfaces and none of the generic ones. They are added to the base
  // type System.Enum, from which enum types derive, and the forwarded CompareTo finds the method
  // RegisterEnum binds there.
  core.Enum->AddInterface(comparable);
  core.Enum->AddInterface(formattable);
  core.Array->AddInterface(cloneable);
}

// Fills the interface slots in the order they depend on each other: IEnumerator before
// IEnumerable, which returns it, and both before the generic forms that extend them.
void RegisterInterfaces(TypeRegistry& registry, CoreTypes& core) {
  core.IDisposable = registry.Define(Decl("System.IDisposable", TypeKind::kInterface));
  // A method without a result still has to return a reference from its invoker, so void is an
  // empty return type together with a null Ref.
  core.IDisposable->AddMethod(InterfaceMethod<IDisposable>("Dispose", {}, [](IDisposable& d) {
    d.Dispose();
    return Ref<Object>();
  }));
  core.IEnumerator = registry.Define(Decl("System.Collections.IEnumerator", TypeKind::kInterface));
  core.IEnumerator->AddMethod(InterfaceMethod<IEnumerator>(
      "MoveNext", core.Boolean, [](IEnumerator& e) { return Box(e.MoveNext()); }));
  // The getter is kept because the property must refer to the same MethodInfo that was added as
  // get_Current. The null in the setter's place makes the property read-only.
  MethodInfo* current = core.IEnumerator->AddMethod(InterfaceMethod<IEnumerator>(
      "get_Current", core.Object, [](IEnumerator& e) { return e.Current(); }));
  core.IEnumerator->AddProperty(MakeRef<PropertyInfo>("Current", core.Object, current, nullptr));
  core.IEnumerator->AddMethod(InterfaceMethod<IEnumerator>("Reset", {}, [](IEnumerator& e) {
    e.Reset();
    return Ref<Object>();
  }));
  core.IEnumerable = registry.Define(Decl("System.Collections.IEnumerable", TypeKind::kInterface));
  core.IEnumerable->AddMethod(InterfaceMethod<IEnumerable>(
      "GetEnumerator", core.IEnumerator, [](IEnumerable& e) { return e.GetEnumerator(); }));

  // Copied to locals so that the callbacks hold plain pointers by value. A callback runs when a
  // generic type is constructed, which can be long after this function has returned.
  Type* ienumerator = core.IEnumerator;
  Type* idisposable = core.IDisposable;
  core.IEnumeratorT = registry.DefineGeneric(
      Decl("System.Collections.Generic.IEnumerator`1", TypeKind::kInterface), {"T"},
      [ienumerator, idisposable](Type& t) {
        t.AddInterface(idisposable);
        t.AddInterface(ienumerator);
        // The typed getter declares T as its result but is served by the same Current of the
        // mixin, so the value travels as an object, boxed where T is a value type.
        MethodInfo* get = t.AddMethod(InterfaceMethod<IEnumerator>(
            "get_Current", t.GenericArguments()[0], [](IEnumerator& e) { return e.Current(); }));
        t.AddProperty(MakeRef<PropertyInfo>("Current", t.GenericArguments()[0], get, nullptr));
      });
  Type* ienumerable = core.IEnumerable;
  Type* ienumerator_t = core.IEnumeratorT;
  core.IEnumerableT = registry.DefineGeneric(
      Decl("System.Collections.Generic.IEnumerable`1", TypeKind::kInterface), {"T"},
      [ienumerable, ienumerator_t](Type& t) {
        t.AddInterface(ienumerable);
        // The constructed result ties the two interfaces together: an enumerable of Char returns
        // an enumerator of Char. The definition of the enumerator therefore has to exist before
        // this one.
        Type* result = ienumerator_t->MakeGenericType({t.GenericArguments()[0]});
        t.AddMethod(InterfaceMethod<IEnumerable>("GetEnumerator", result,
                                                 [](IEnumerable& e) { return e.GetEnumerator(); }));
      });
  RegisterValueInterfaces(registry, core);
}

// System.EventArgs: carries nothing; its type is EventArgs.
class EventArgs final : public Object {
 public:
  // The type is handed in by the binding below, which has just defined it, so GetType needs no
  // lookup by C++ class.
  explicit EventArgs(Type* type) : type_(type) {}
  Type* GetType() const override { return type_; }

 private:
  Type* type_;
};

void RegisterDelegates(TypeRegistry& registry, CoreTypes& core) {
  core.Delegate = registry.Define(Decl("System.Delegate", TypeKind::kClass, {}, true));
  core.MulticastDelegate =
      registry.Define(Decl("System.MulticastDelegate", TypeKind::kClass, core.Delegate, true));
  registry.MapNative<Delegate>(core.Delegate);
  ClassBinder<Delegate>(core.Delegate)
      .StaticMethod("Combine", &Delegate::Combine)
      .StaticMethod("Remove", &Delegate::Remove)
      .StaticMethod("CreateDelegate",
                    [](Ref<Type> type, Ref<Object> target, Ref<MethodInfo> method) {
                      if (!type)
                        Throw(ExceptionKind::kArgumentNull,
                              "Value cannot be null.\nParameter name: type");
                      return CreateDelegate(type.get(), target, method.get());
                    })
      .StaticMethod("op_Equality",
                    [](Ref<Delegate> a, Ref<Delegate> b) { return rt::Equals(a.get(), b.get()); })
      .StaticMethod("op_Inequality",
                    [](Ref<Delegate> a, Ref<Delegate> b) { return !rt::Equals(a.get(), b.get()); })
      .Property("Target", [](const Delegate& d) { return d.Target(); })
      .Property("Method", [](const Delegate& d) { return Ref<MethodInfo>(d.Method()); })
      .Method("GetInvocationList",
              [](const Delegate& d) {
                // The list is copied into a new array whose elements are declared as
                // System.Delegate. Changing that array does not alter the delegate.
                std::vector<Ref<Delegate>> list = d.InvocationList();
                Ref<Array> array = Array::New(Core().Delegate, static_cast<int64_t>(list.size()));
                for (size_t i = 0; i < list.size(); ++i)
                  array->SetValue(static_cast<int64_t>(i), list[i]);
                return array;
              })
      .Method("DynamicInvoke",
              [](const Delegate& d, Ref<Array> args) {
                // The call goes through the Invoke method of the delegate's own type, with the
                // delegate as the target, so the signature is that of the delegate type. Null in
                // place of the argument array leaves values empty.
                MethodInfo* invoke = d.DelegateType()->DelegateInvokeMethod();
                std::vector<Ref<Object>> values;
                if (args) values = args->References();
                Ref<Object> result = invoke->Invoke(Ref<Object>(const_cast<Delegate*>(&d)), values);
                return result;
              },
              {.parameters = {"System.Object[]"}, .result = {}});

  core.Action = registry.DefineDelegate(Decl("System.Action"), {}, {});
  // The callbacks below capture this pointer by value, since they may run after this function has
  // returned. The registry has to live as long as types can still be constructed from it.
  TypeRegistry* r = &registry;
  for (int n = 1; n <= 4; ++n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back("T" + std::to_string(i));
    registry.DefineGeneric(
        Decl("System.Action`" + std::to_string(n), TypeKind::kDelegate), names, [r](Type& t) {
          // For an Action the type arguments are exactly the parameters, and the empty result type
          // means void. Action`2 over Int32 and String thus takes an Int32 and a String.
          std::vector<TypeRef> parameters(t.GenericArguments().begin(), t.GenericArguments().end());
          r->SetDelegateSignature(&t, {}, std::move(parameters));
        });
  }
  // The number in the name includes the result, so the inner loop stops one short: n = 3 gives T1,
  // T2 and TResult, a function of two parameters. With n = 1 the loop adds nothing and TResult
  // stands alone.
  for (int n = 1; n <= 5; ++n) {
    std::vector<std::string> names;
    for (int i = 1; i < n; ++i) names.push_back("T" + std::to_string(i));
    names.push_back("TResult");
    registry.DefineGeneric(Decl("System.Func`" + std::to_string(n), TypeKind::kDelegate), names,
                           [r](Type& t) {
                             const auto& args = t.GenericArguments();
                             // The last argument is the result and is cut off the parameter list.
                             // Func`1 leaves an empty range here, which is a function without
                             // parameters.
                             std::vector<TypeRef> parameters(args.begin(), args.end() - 1);
                             r->SetDelegateSignature(&t, args.back(), std::move(parameters));
                           });
  }
  registry.DefineGeneric(Decl("System.Predicate`1", TypeKind::kDelegate), {"T"}, [r](Type& t) {
    r->SetDelegateSignature(&t, Core().Boolean, {t.GenericArguments()[0]});
  });
  // The standard event pattern: EventHandler and EventHandler<TEventArgs> with EventArgs.Empty.
  Type* event_args = registry.Define(Decl("System.EventArgs"));
  registry.MapNative<EventArgs>(event_args);
  ClassBinder<EventArgs>(event_args)
      .Constructor([event_args] { return MakeRef<EventArgs>(event_args); })
      .StaticReadOnlyField("Empty", [event_args] {
        // Created on the first read and shared from then on, so managed code that compares with
        // EventArgs.Empty by reference sees the same object each time.
        static Ref<EventArgs> empty = MakeRef<EventArgs>(event_args);
        return empty;
      });
  registry.DefineDelegate(Decl("System.EventHandler"), {}, {core.Object, event_args});
  registry.DefineGeneric(
      Decl("System.EventHandler`1", TypeKind::kDelegate), {"TEventArgs"}, [r](Type& t) {
        r->SetDelegateSignature(&t, {}, {Core().Object, t.GenericArguments()[0]});
      });
  registry.DefineGeneric(Decl("System.Converter`2", TypeKind::kDelegate), {"TInput", "TOutput"},
                         [r](Type& t) {
                           // The input comes first in the type arguments and the result second, so
                           // the signature takes them in reverse: result args[1], parameter
                           // args[0].
                           const auto& args = t.GenericArguments();
                           r->SetDelegateSignature(&t, args[1], {args[0]});
                         });
  registry.DefineGeneric(Decl("System.Comparison`1", TypeKind::kDelegate), {"T"}, [r](Type& t) {
    r->SetDelegateSignature(&t, Core().Int32, {t.GenericArguments()[0], t.GenericArguments()[0]});
  });
}

// Base kinds first: each entry names its base kind.
constexpr std::pair<ExceptionKind, ExceptionKind> kExceptionBases[] = {
    {ExceptionKind::kSystem, ExceptionKind::kException},
    {ExceptionKind::kNullReference, ExceptionKind::kSystem},
    {ExceptionKind::kInvalidCast, ExceptionKind::kSystem},
    {ExceptionKind::kIndexOutOfRange, ExceptionKind::kSystem},
    {ExceptionKind::kArgument, ExceptionKind::kSystem},
    {ExceptionKind::kArgumentOutOfRange, ExceptionKind::kArgument},
    {ExceptionKind::kArgumentNull, ExceptionKind::kArgument},
    {ExceptionKind::kKeyNotFound, ExceptionKind::kSystem},
    {ExceptionKind::kNotImplemented, ExceptionKind::kSystem},
    {ExceptionKind::kNotSupported, ExceptionKind::kSystem},
    {ExceptionKind::kArithmetic, ExceptionKind::kSystem},
    {ExceptionKind::kOverflow, ExceptionKind::kArithmetic},
    {ExceptionKind::kDivideByZero, ExceptionKind::kArithmetic},
    {ExceptionKind::kInvalidOperation, ExceptionKind::kSystem},
    {ExceptionKind::kObjectDisposed, ExceptionKind::kInvalidOperation},
    {ExceptionKind::kArrayTypeMismatch, ExceptionKind::kSystem},
    {ExceptionKind::kFormat, ExceptionKind::kSystem},
    {ExceptionKind::kIO, ExceptionKind::kSystem},
    {ExceptionKind::kMissingMethod, ExceptionKind::kSystem},
    {ExceptionKind::kTypeInitialization, ExceptionKind::kSystem},
    {ExceptionKind::kTimeout, ExceptionKind::kSystem},
    {ExceptionKind::kOutOfMemory, ExceptionKind::kSystem},
};

// Kept as an array, not a pointer, so that sizeof gives its length with the terminator.
// WithParameter writes this marker and ParamName searches for it, and the two must agree for the
// name to be found again.
constexpr char kParameterName[] = "\nParameter name: ";

// The platform's text of an argument fault naming its parameter.
std::string WithParameter(std::string message, const Ref<String>& parameter) {
  // A null or empty name leaves the message alone. With the name count, "Bad value." becomes "Bad
  // value.", a line break and "Parameter name: count".
  if (parameter && parameter->Length() > 0) message += kParameterName + parameter->ToUtf8();
  return message;
}

void RegisterExceptions(TypeRegistry& registry, CoreTypes& core) {
  // The table is indexed by ExceptionKind, and slot 0 is filled with the root before the loop. The
  // loop then reads the base from the same table, so an entry placed before its own base would
  // find an empty slot and pass a null base.
  Type** types = detail::g_registry_exception_types;
  types[0] = core.Exception = registry.Define(Decl(ExceptionTypeName(ExceptionKind::kException)));
  registry.MapNative<Exception>(core.Exception);
  for (auto [kind, base] : kExceptionBases) {
    types[static_cast<int>(kind)] = registry.Define(
        Decl(ExceptionTypeName(kind), TypeKind::kClass, types[static_cast<int>(base)]));
  }
  // These are bound to the root exception alone; the other kinds get them through their base
  // types.
  ClassBinder<Exception>(core.Exception)
      .Property("Message", [](const Exception& e) { return e.Message(); })
      .Property("InnerException", [](const Exception& e) { return e.InnerException(); })
      .Property("StackTrace", [](const Exception& e) { return e.StackTrace(); });
  // The parameter an argument fault names, as its message ends with it (also the faults the
  // core library raises); none without one.
  ClassBinder<Exception>(types[static_cast<int>(ExceptionKind::kArgument)])
      .Property("ParamName", [](const Exception& e) -> Ref<String> {
        std::string message = e.MessageUtf8();
        // Searches from the end because the marker is appended last, and the message itself may
        // contain the same words. For "Bad value." followed by the marker and count, it is found
        // at 10; the marker has 17 characters, so the name starts at 27.
        size_t at = message.rfind(kParameterName);
        if (at == std::string::npos) return nullptr;
        return String::FromUtf8(message.substr(at + sizeof(kParameterName) - 1));
      });
  // Goes over all kinds, the root included. A new kind added to the enum also needs its entry in
  // kExceptionBases, because the binder here takes a type that was defined above.
  for (int k = 0; k < static_cast<int>(ExceptionKind::kCount); ++k) {
    auto kind = static_cast<ExceptionKind>(k);
    ClassBinder<Exception> binder(types[k]);
    binder.Constructor([kind] { return NewException(kind); });
    if (kind == ExceptionKind::kArgumentNull || kind == ExceptionKind::kArgumentOutOfRange) {
      // The one text these take names the parameter; the message is the kind's own.
      binder
          .Constructor([kind](Ref<String> parameter) {
            // A first exception is created just to read the kind's default text, to which the
            // parameter's name is then appended.
            return NewException(kind, WithParameter(NewException(kind)->MessageUtf8(), parameter));
          })
          .Constructor([kind](Ref<String> parameter, Ref<String> message) {
            // These two kinds take the parameter's name first and the message second, the reverse
            // of what the kArgument constructors below take. Both are strings, so a swap would go
            // unnoticed by the compiler.
            return NewException(kind,
                                WithParameter(ToStringOrEmpty(message.get())->ToUtf8(), parameter));
          });
    } else {
      // The message is passed through as it came, so null reaches the exception as null. The
      // constructors that append a parameter name use ToStringOrEmpty instead, since they need
      // text to add to.
      binder.Constructor(
          [kind](Ref<String> message) { return MakeRef<Exception>(ExceptionType(kind), message); });
    }
    if (kind == ExceptionKind::kArgument) {
      binder
          .Constructor([kind](Ref<String> message, Ref<String> parameter) {
            return NewException(kind,
                                WithParameter(ToStringOrEmpty(message.get())->ToUtf8(), parameter));
          })
          .Constructor([kind](Ref<String> message, Ref<String> parameter, Ref<Exception> inner) {
            return NewException(
                kind, WithParameter(ToStringOrEmpty(message.get())->ToUtf8(), parameter), inner);
          });
    }
    // Bound for all kinds. It is told apart from the constructors taking two strings by its second
    // parameter, which is an exception.
    binder.Constructor([kind](Ref<String> message, Ref<Exception> inner) {
      return MakeRef<Exception>(ExceptionType(kind), message, inner);
    });
  }
}

// Chooses the managed method name from the C++ type at compile time. Each member of
// ConvertiblePrimitives has its line; a type added to that list needs one here too, or its
// conversions would be bound under an empty name.
template <typename T>
constexpr const char* ConvertName() {
  if constexpr (std::is_same_v<T, bool>) return "ToBoolean";
  if constexpr (std::is_same_v<T, char16_t>) return "ToChar";
  if constexpr (std::is_same_v<T, int8_t>) return "ToSByte";
  if constexpr (std::is_same_v<T, uint8_t>) return "ToByte";
  if constexpr (std::is_same_v<T, int16_t>) return "ToInt16";
  if constexpr (std::is_same_v<T, uint16_t>) return "ToUInt16";
  if constexpr (std::is_same_v<T, int32_t>) return "ToInt32";
  if constexpr (std::is_same_v<T, uint32_t>) return "ToUInt32";
  if constexpr (std::is_same_v<T, int64_t>) return "ToInt64";
  if constexpr (std::is_same_v<T, uint64_t>) return "ToUInt64";
  if constexpr (std::is_same_v<T, float>) return "ToSingle";
  if constexpr (std::is_same_v<T, double>) return "ToDouble";
  return "";
}

using ConvertiblePrimitives = std::tuple<bool, char16_t, int8_t, uint8_t, int16_t, uint16_t,
                                         int32_t, uint32_t, int64_t, uint64_t, float, double>;

// Binds the overloads that convert to one target type: from object, from each of the twelve
// primitives, and from string. The tuple pointer serves to deduce the source types and is not
// read, so callers may pass null.
template <typename To, typename... From>
void BindConvertTo(ClassBinder<Object>& binder, std::tuple<From...>*) {
  binder.StaticMethod(ConvertName<To>(),
                      [](Ref<Object> value) { return Convert::From<To>(value.get()); });
  (binder.StaticMethod(ConvertName<To>(), [](From value) { return Convert::Number<To>(value); }),
   ...);
  // Has its own overload so that a null string can be answered with the type's zero: ToInt32 gives
  // 0 and ToBoolean gives false.
  binder.StaticMethod(ConvertName<To>(), [](Ref<String> value) {
    if (!value) return To{};
    return Convert::From<To>(value.get());
  });
}

// Repeats the binding for each target in the list with the same list as the sources, which makes
// 12 names with 14 overloads each.
template <typename... To>
void BindConvert(ClassBinder<Object>& binder, std::tuple<To...>* all) {
  (BindConvertTo<To>(binder, all), ...);
  // The object overload and the primitive ones after it end in the same ToStringOrEmpty; the
  // primitives are boxed first, so a number gives the same text through either.
  binder.StaticMethod("ToString", [](Ref<Object> value) { return ToStringOrEmpty(value.get()); });
  (binder.StaticMethod("ToString", [](To value) { return ToStringOrEmpty(Box(value).get()); }),
   ...);
  // Here the target is a run-time value, so the result stays an object, in contrast to the named
  // conversions whose target is fixed when they are bound.
  binder.StaticMethod("ChangeType", [](Ref<Object> value, Ref<Type> type) {
    return Convert::ChangeType(value, type.get());
  });
}

// Convert.ToString(value, toBase): bases 2, 8 and 16 write the value's bits (two's complement
// of its width for negative values), base 10 its decimal text.
template <typename T>
Ref<String> ToStringInBase(T value, int32_t to_base) {
  // Other bases are refused before the digits are formed, so the digit string below, which has 16
  // characters, cannot be read past its end.
  if (to_base != 2 && to_base != 8 && to_base != 10 && to_base != 16) {
    Throw(ExceptionKind::kArgument, "Invalid Base.");
  }
  // Base 10 leaves early because it writes a minus sign. The code below works on unsigned bits,
  // where the sign is gone.
  if (to_base == 10) return Box(value)->ToString();
  using U = std::make_unsigned_t<T>;
  // The unsigned type has the same width as T, so a negative number keeps just the bits of that
  // width: -1 as int16_t becomes 65535 and gives "ffff" in base 16, not eight digits.
  U bits = static_cast<U>(value);
  std::string text;
  // The body runs at least once, so 0 gives "0" and not an empty text. Digits come out lowest
  // first and are inserted in front: 10 in base 2 gives 0, 1, 0, 1 and reads "1010".
  do {
    text.insert(text.begin(), "0123456789abcdef"[bits % static_cast<U>(to_base)]);
    bits = static_cast<U>(bits / static_cast<U>(to_base));
  } while (bits != 0);
  return String::FromUtf8(text);
}

void RegisterConvert(TypeRegistry& registry) {
  ClassBinder<Object> binder(registry.Define(Decl("System.Convert", TypeKind::kClass, {}, true)));
  // The null pointer does nothing but carry the tuple type, from which the templates deduce the
  // list of primitives.
  BindConvert(binder, static_cast<ConvertiblePrimitives*>(nullptr));
  binder.StaticMethod("ToString", &ToStringInBase<uint8_t>)
      .StaticMethod("ToString", &ToStringInBase<int16_t>)
      .StaticMethod("ToString", &ToStringInBase<int32_t>)
      .StaticMethod("ToString", &ToStringInBase<int64_t>);
}

// The interpreter runs managed code on one thread, so these need no hardware atomics: they are
// the read-compare-write sequences that field-like events and lock statements compile to, with
// by-ref arguments written back by the binding layer.
void RegisterThreading(TypeRegistry& registry) {
  Type* interlocked =
      registry.Define(Decl("System.Threading.Interlocked", TypeKind::kClass, {}, true));
  // The old value is copied before the location is overwritten. For an object reference the copy
  // also keeps the old object alive until it has been returned.
  auto exchange = [](auto& location, auto value) {
    auto old = location;
    location = value;
    return old;
  };
  // Returns the old value whether or not it stored the new one; the caller learns the outcome by
  // comparing the result with its comparand.
  auto compare_exchange = [](auto& location, auto value, auto comparand) {
    auto old = location;
    bool same;
    if constexpr (std::is_floating_point_v<decltype(old)>) {
      // Floating-point locations compare by their bits, as the processor does: a NaN matches
      // itself, 0.0 does not match -0.0.
      same = std::memcmp(&old, &comparand, sizeof old) == 0;
    } else {
      // For object references this compares the pointers, so two boxes holding the same number do
      // not match. Integers compare by value.
      same = old == comparand;
    }
    if (same) location = value;
    return old;
  };
  // The parameter is a null pointer used for its type, which lets a generic lambda bind both
  // methods for one number type. The lambdas take N by reference so that the write reaches the
  // managed variable.
  auto bind_number = [&](auto* number) {
    using N = std::remove_pointer_t<decltype(number)>;
    ClassBinder<Object>(interlocked)
        .StaticMethod("Exchange",
                      [exchange](N& location, N value) { return exchange(location, value); })
        .StaticMethod("CompareExchange", [compare_exchange](N& location, N value, N comparand) {
          return compare_exchange(location, value, comparand);
        });
  };
  ClassBinder<Object>(interlocked)
      .StaticMethod("Increment", [](int32_t& location) { return ++location; })
      .StaticMethod("Increment", [](int64_t& location) { return ++location; })
      .StaticMethod("Decrement", [](int32_t& location) { return --location; })
      .StaticMethod("Decrement", [](int64_t& location) { return --location; })
      .StaticMethod("Add", [](int32_t& location, int32_t value) { return location += value; })
      .StaticMethod("Add", [](int64_t& location, int64_t value) { return location += value; })
      .StaticMethod("Exchange", [exchange](Ref<Object>& location,
                                           Ref<Object> value) { return exchange(location, value); })
      .StaticMethod(
          "CompareExchange",
          [compare_exchange](Ref<Object>& location, Ref<Object> value, Ref<Object> comparand) {
            return compare_exchange(location, value, comparand);
          })
      .GenericMethod("Exchange", 1, true,
                     [exchange](std::span<Type* const> arguments) {
                       // References to objects serve whatever T is given, and the declared types
                       // restate T, with the location as a by-ref T. That is what lets a field of
                       // a specific class be passed.
                       Type* t = arguments[0];
                       return BindStaticMethod(
                           "Exchange",
                           [exchange](Ref<Object>& location, Ref<Object> value) {
                             return exchange(location, value);
                           },
                           {.parameters = {t->MakeByRefType(), t}, .result = t});
                     })
      .GenericMethod(
          "CompareExchange", 1, true, [compare_exchange](std::span<Type* const> arguments) {
            Type* t = arguments[0];
            return BindStaticMethod("CompareExchange",
                                    [compare_exchange](Ref<Object>& location, Ref<Object> value,
                                                       Ref<Object> comparand) {
                                      return compare_exchange(location, value, comparand);
                                    },
                                    {.parameters = {t->MakeByRefType(), t, t}, .result = t});
          });
  bind_number(static_cast<int32_t*>(nullptr));
  bind_number(static_cast<int64_t*>(nullptr));
  bind_number(static_cast<float*>(nullptr));
  bind_number(static_cast<double*>(nullptr));
  bind_number(static_cast<IntPtr*>(nullptr));

  // With one thread running managed code there is nobody to wait for, so the monitor keeps no
  // owner and no depth; what remains of Enter and Exit is the refusal of null.
  auto check = [](const Ref<Object>& o) {
    if (!o) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: obj");
  };
  ClassBinder<Object>(registry.Define(Decl("System.Threading.Monitor", TypeKind::kClass, {}, true)))
      .StaticMethod("Enter", [check](Ref<Object> o) { check(o); })
      .StaticMethod(
          "Enter",
          [check](Ref<Object> o, bool& taken) {
            // The flag is set after both checks have passed. If either raises, it still holds what
            // the caller put there, so a finally block that tests it does not leave a lock it did
            // not enter.
            check(o);
            if (taken)
              Throw(ExceptionKind::kArgument,
                    "The lockTaken argument must be set to false before calling this method.");
            taken = true;
          })
      .StaticMethod("Exit", [check](Ref<Object> o) { check(o); });
}

// typeof(T) compiles to a type token and Type.GetTypeFromHandle; the handle is a value holding
// the type.
struct RuntimeTypeHandle {
  // Null is the state of a default handle; GetTypeFromHandle then gives a null type and does not
  // raise.
  Type* type = nullptr;
  bool operator==(const RuntimeTypeHandle&) const = default;
};

void RegisterTypeHandle(TypeRegistry& registry) {
  // The value type is defined and bound first, because the two members added to System.Type below
  // use it as result and parameter.
  ClassBinder<RuntimeTypeHandle>(registry, Decl("System.RuntimeTypeHandle", TypeKind::kValueType));
  ClassBinder<Type>(registry.Core().Type)
      .Property("TypeHandle", [](Type& t) { return RuntimeTypeHandle{&t}; })
      .StaticMethod("GetTypeFromHandle",
                    [](RuntimeTypeHandle handle) { return Ref<Type>(handle.type); });
}

}  // namespace

// The order is part of the contract: a type has to be defined before another names it as base, and
// a CoreTypes slot has to be filled before a helper reads it. Pass a registry that does not hold
// these types yet, as they are defined here under fixed names.
void RegisterRuntimeTypes(TypeRegistry& registry) {
  // A reference, not a copy: the assignments below fill the registry's own slots, which the
  // helpers that take just the registry read back through Core().
  CoreTypes& core = registry.core_;
  core.Object = registry.Define(Decl("System.Object"));
  registry.MapNative<Object>(core.Object);
  core.ValueType = registry.Define(Decl("System.ValueType", TypeKind::kClass, core.Object, true));
  core.Enum = registry.Define(Decl("System.Enum", TypeKind::kClass, core.ValueType, true));
  core.Void = registry.Define(Decl("System.Void", TypeKind::kValueType));

  struct PrimitiveEntry {
    const char* name;
    Primitive kind;
    // A pointer to member lets a table row name the CoreTypes field it fills, so one loop can
    // define the primitives and store them.
    Type* CoreTypes::*slot;
  };
  const PrimitiveEntry primitives[] = {
      {"System.Boolean", Primitive::kBoolean, &CoreTypes::Boolean},
      {"System.Char", Primitive::kChar, &CoreTypes::Char},
      {"System.SByte", Primitive::kSByte, &CoreTypes::SByte},
      {"System.Byte", Primitive::kByte, &CoreTypes::Byte},
      {"System.Int16", Primitive::kInt16, &CoreTypes::Int16},
      {"System.UInt16", Primitive::kUInt16, &CoreTypes::UInt16},
      {"System.Int32", Primitive::kInt32, &CoreTypes::Int32},
      {"System.UInt32", Primitive::kUInt32, &CoreTypes::UInt32},
      {"System.Int64", Primitive::kInt64, &CoreTypes::Int64},
      {"System.UInt64", Primitive::kUInt64, &CoreTypes::UInt64},
      {"System.Single", Primitive::kSingle, &CoreTypes::Single},
      {"System.Double", Primitive::kDouble, &CoreTypes::Double},
      {"System.IntPtr", Primitive::kIntPtr, &CoreTypes::IntPtr},
  };
  for (const auto& p : primitives) {
    Type::Decl decl = Decl(p.name, TypeKind::kValueType);
    // Set before Define, because the declaration is moved into the registry there.
    decl.primitive = p.kind;
    Type* type = registry.Define(std::move(decl));
    // The type is recorded twice, in the named slot and in a table indexed by Primitive, so it can
    // be found from either a field or a kind.
    core.*p.slot = type;
    detail::g_primitive_types[static_cast<int>(p.kind)] = type;
  }
  // The argument serves for its type alone. What comes back is a factory that boxes that type's
  // zero when called, so zero(int8_t{}) gives a boxed Int8 and not an Int32; the width has to
  // match the type it is set on.
  auto zero = [](auto tag) { return [] { return Box(decltype(tag){}); }; };
  core.Boolean->SetDefaultValueFactory(zero(bool{}));
  core.Char->SetDefaultValueFactory(zero(char16_t{}));
  core.SByte->SetDefaultValueFactory(zero(int8_t{}));
  core.Byte->SetDefaultValueFactory(zero(uint8_t{}));
  core.Int16->SetDefaultValueFactory(zero(int16_t{}));
  core.UInt16->SetDefaultValueFactory(zero(uint16_t{}));
  core.Int32->SetDefaultValueFactory(zero(int32_t{}));
  core.UInt32->SetDefaultValueFactory(zero(uint32_t{}));
  core.Int64->SetDefaultValueFactory(zero(int64_t{}));
  core.UInt64->SetDefaultValueFactory(zero(uint64_t{}));
  core.Single->SetDefaultValueFactory(zero(float{}));
  core.Double->SetDefaultValueFactory(zero(double{}));
  core.IntPtr->SetDefaultValueFactory(zero(IntPtr{}));

  core.String = registry.Define(Decl("System.String"));
  registry.MapNative<String>(core.String);
  core.Array = registry.Define(Decl("System.Array", TypeKind::kClass, core.Object, true));
  registry.MapNative<Array>(core.Array);
  // Kept in a local because it has no CoreTypes slot. It has to exist before the types below,
  // which name it as their base, and it is passed on to RegisterMemberInfo later.
  Type* member_info =
      registry.Define(Decl("System.Reflection.MemberInfo", TypeKind::kClass, core.Object, true));
  // Type derives from MemberInfo on the managed side, so Name read through the base has to work
  // for types as well; this is why RegisterMemberInfo tests for Type first.
  core.Type = registry.Define(Decl("System.Type", TypeKind::kClass, member_info, true));
  registry.MapNative<Type>(core.Type);
  core.MethodInfo =
      registry.Define(Decl("System.Reflection.MethodInfo", TypeKind::kClass, member_info, true));
  registry.MapNative<MethodInfo>(core.MethodInfo);
  core.FieldInfo =
      registry.Define(Decl("System.Reflection.FieldInfo", TypeKind::kClass, member_info, true));
  registry.MapNative<FieldInfo>(core.FieldInfo);
  core.PropertyInfo =
      registry.Define(Decl("System.Reflection.PropertyInfo", TypeKind::kClass, member_info, true));
  registry.MapNative<PropertyInfo>(core.PropertyInfo);
  core.EventInfo =
      registry.Define(Decl("System.Reflection.EventInfo", TypeKind::kClass, member_info, true));
  registry.MapNative<EventInfo>(core.EventInfo);

  // The interfaces come first among the helpers because RegisterArray binds Array to IEnumerable
  // and builds enumerator types from the generic IEnumerator. They in turn need the primitives,
  // String, Array and Enum defined above.
  RegisterInterfaces(registry, core);
  RegisterDelegates(registry, core);
  RegisterExceptions(registry, core);
  RegisterObject(registry);
  RegisterString(registry);
  RegisterEnum(registry);
  RegisterMemberInfo(member_info);
  RegisterType(registry);
  RegisterArray(registry);
  RegisterConvert(registry);
  RegisterThreading(registry);
  RegisterTypeHandle(registry);
}

}  // namespace rt
