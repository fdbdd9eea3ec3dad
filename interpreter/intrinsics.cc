// Intrinsic calls.
#include "interpreter/intrinsics.h"

#include <cstring>

#include "interpreter/boxing.h"
#include "interpreter/delegate_factories.h"
#include "interpreter/exact_class.h"
#include "interpreter/faults.h"
#include "interpreter/generic_names.h"
#include "interpreter/script_address.h"
#include "interpreter/script_object.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "modulereader/module.h"
#include "runtime/array.h"
#include "runtime/corelib_collections.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace interp {

// Answers chosen platform calls with lambdas instead of the native members. IntrinsicMethod::Find
// matches the type name, method name and parameter count case by case, resolves the types it needs
// and returns a new method whose body runs at the call, or null when no case fits. Bodies receive
// slots that hold either a cell or an object reference, hence the IsCell tests before Object.
// Members of type objects go through FindTypeMember, while comparisons on interpreted objects go
// through InvokeInterpreted. Array literals are filled by InitializeArray from raw bytes, and
// WidenedEnumData produces four-byte copies of narrow enum data.
IntrinsicMethod::IntrinsicMethod(IScriptType* declaring_type, std::string name, bool is_static,
                                 ScriptTypeList parameters, IScriptType* return_type, Body body)
    : declaring_(declaring_type),
      name_(std::move(name)),
      is_static_(is_static),
      parameters_(std::move(parameters)),
      return_type_(return_type),
      body_(std::move(body)) {}

namespace {

// Runs, with virtual dispatch, the first interpreted method `name` of the object's type or a
// base that takes one argument accepting the one given; false when there is none.
bool InvokeInterpreted(ScriptObject* self, std::string_view name, const ScriptSlot& instance,
                       std::span<ScriptSlot> args, ScriptSlot* result) {
  // A cell or a null reference leaves `other` null, and then the first instance method with a
  // single resolved parameter is taken, whatever that parameter's type.
  const rt::Object* other = args[0].IsCell() ? nullptr : args[0].Object();
  for (ScriptTypeWrapper* t = self->Type(); t; t = t->BaseType()) {
    for (IScriptMethod* m : t->GetMethods(name)) {
      if (m->IsStatic() || m->ParameterTypes().Count() != 1) continue;
      IScriptType* parameter = m->ParameterTypes()[0];
      if (parameter && (!other || parameter->IsInstance(other))) {
        *result = m->Invoke(nullptr, instance, args, true);
        return true;
      }
    }
  }
  return false;
}

// An interpreted type stands for itself in type objects: the platform's run-time types of its
// objects are not native types.
ScriptTypeWrapper* InterpretedType(const ScriptSlot& slot) {
  // Null comes back for a cell, a null reference and an object that is no IScriptType, so callers
  // can use the result as the test for an interpreted type.
  if (slot.IsCell()) return nullptr;
  auto* type = dynamic_cast<IScriptType*>(slot.Object());
  return type ? type->AsInterpreted() : nullptr;
}

// Type objects are equal when they stand for one type: an interpreted enum's type token and the
// type of its boxes are the same type.
const rt::Object* TypeIdentity(const ScriptSlot& slot) {
  if (ScriptTypeWrapper* interpreted = InterpretedType(slot)) {
    if (interpreted->IsEnum()) return interpreted->BoxType();
  }
  // Two null references both give null here and so compare as equal types.
  return slot.IsCell() ? nullptr : slot.Object();
}

// Object.GetType and the members that read names of type objects, answered for interpreted
// types and passed on to the native member for the others.
rt::Ref<IntrinsicMethod> FindTypeMember(IScriptEnvironment* environment, std::string_view type_name,
                                        std::string_view name, size_t parameter_count) {
  const rt::CoreTypes& core = rt::Core();
  const bool type_member =
      type_name == "System.Type" || type_name == "System.Reflection.MemberInfo";
  if (type_member && parameter_count == 2 && (name == "op_Equality" || name == "op_Inequality")) {
    const bool equal = name == "op_Equality";
    IScriptType* type = environment->GetType(core.Type);
    return rt::MakeRef<IntrinsicMethod>(
        type, std::string(name), true, ScriptTypeList{type, type},
        environment->GetType(core.Boolean), [equal](const ScriptSlot&, std::span<ScriptSlot> args) {
          // For op_Inequality `equal` is false, which flips the outcome: two different types give
          // false == false, hence true.
          return ScriptSlot(
              ScriptValue::Boolean((TypeIdentity(args[0]) == TypeIdentity(args[1])) == equal));
        });
  }
  // Still null after the chain below only for Object.GetType; the other accepted members set it,
  // and the rest return.
  std::string (ScriptTypeWrapper::*answer)() const = nullptr;
  if (type_member && name == "get_Name") {
    answer = &ScriptTypeWrapper::Name;
  } else if (type_member && name == "get_FullName") {
    answer = &ScriptTypeWrapper::RuntimeFullName;
  } else if (type_member && name == "get_Namespace") {
    answer = &ScriptTypeWrapper::RuntimeNamespace;
  } else if (type_name != "System.Object" || name != "GetType") {
    return nullptr;
  }
  if (parameter_count != 0) return nullptr;
  IScriptType* declaring = environment->GetType(type_name);
  if (!declaring) return nullptr;
  // Looked up once, while the call is bound, and captured by pointer. The bodies fall back to it
  // for receivers that are not interpreted, with the final false asking for no virtual dispatch.
  IScriptMethod* native = declaring->GetMethod(name, &ScriptTypeList::Empty());
  auto pass_on = [native](const ScriptSlot& instance, std::span<ScriptSlot> args) {
    return native->Invoke(ScriptThreadContext::Current(), instance, args, false);
  };
  if (!answer) {
    return rt::MakeRef<IntrinsicMethod>(
        declaring, "GetType", false, ScriptTypeList(), environment->GetType(core.Type),
        [pass_on](const ScriptSlot& instance, std::span<ScriptSlot> args) {
          auto* script = instance.IsCell() ? nullptr : ExactCast<ScriptObject>(instance.Object());
          // The type wrapper is itself the type object handed out, which is how the name getters
          // and the equality operators can recognise it later through InterpretedType. A cell, a
          // null or another kind of object goes to the native GetType.
          if (script) return ScriptSlot(rt::Ref<rt::Object>(script->Type()));
          return pass_on(instance, args);
        });
  }
  return rt::MakeRef<IntrinsicMethod>(
      declaring, std::string(name), false, ScriptTypeList(), environment->GetType(core.String),
      [pass_on, answer](const ScriptSlot& instance, std::span<ScriptSlot> args) {
        if (ScriptTypeWrapper* type = InterpretedType(instance)) {
          return ScriptSlot(rt::String::FromUtf8((type->*answer)()));
        }
        return pass_on(instance, args);
      });
}

}  // namespace

rt::Ref<IntrinsicMethod> IntrinsicMethod::Find(IScriptEnvironment* environment,
                                               std::string_view type_name, std::string_view name,
                                               size_t parameter_count,
                                               std::span<const std::string> generic_arguments) {
  const rt::CoreTypes& core = rt::Core();
  IScriptType* object = environment->GetType(core.Object);
  if (type_name == "System.Activator" && name == "CreateInstance" && parameter_count == 0 &&
      generic_arguments.size() == 1) {
    // `new T()`: an interpreted class runs its parameterless constructor; a number, an enum or a
    // structure without one starts zeroed; a native class is made by its default construction.
    IScriptType* type = environment->GetType(generic_arguments[0]);
    // Tested while the call is bound, so the body can use `type` without a null test.
    if (!type) ThrowNullReference("The type " + generic_arguments[0] + " does not resolve.");
    return rt::MakeRef<IntrinsicMethod>(
        object, std::string(name), true, ScriptTypeList(), type,
        [type](const ScriptSlot&, std::span<ScriptSlot>) {
          if (ScriptTypeWrapper* interpreted = type->AsInterpreted()) {
            if (IScriptMethod* constructor = interpreted->GetMethod(".ctor", nullptr)) {
              // The constructor runs with an empty instance slot, and what it returns is taken as
              // the new object.
              return constructor->Invoke(nullptr, ScriptSlot(), {}, false);
            }
            // Only a class without the constructor faults; a structure or an enum goes on to its
            // zeroed value.
            if (!type->IsValueType() && !type->IsEnum()) {
              ThrowMissingMethod("The type " + type->FullName() +
                                 " has no parameterless constructor.");
            }
            return InitialValue(type);
          }
          if (type->IsValueType()) return InitialValue(type);
          return ScriptSlot(type->NewInstance());
        });
  }
  if (type_name == "System.Enum" && name == "TryParse" &&
      (parameter_count == 2 || parameter_count == 3) && generic_arguments.size() == 1) {
    // Enum.TryParse<TEnum>: a module enum's names are those of its box type, which the generic
    // argument (the enum's cells) does not carry.
    IScriptType* type = environment->GetType(generic_arguments[0]);
    if (!type || !type->IsEnum()) return nullptr;
    ScriptTypeWrapper* interpreted = type->AsInterpreted();
    rt::Type* enum_type =
        const_cast<rt::Type*>(interpreted ? interpreted->BoxType() : type->PlatformType());
    // The parameters are (text, result) or (text, ignore case, result), so the result's address is
    // last in both forms and the body can take it with args.back().
    ScriptTypeList parameters{environment->GetType(core.String)};
    if (parameter_count == 3) parameters.Add(environment->GetType(core.Boolean));
    parameters.Add(type);
    return rt::MakeRef<IntrinsicMethod>(
        environment->GetType(core.Enum), std::string(name), true, std::move(parameters),
        environment->GetType(core.Boolean),
        [type, enum_type](const ScriptSlot&, std::span<ScriptSlot> args) {
          auto* address = ExactCast<ScriptAddress>(args.back().Object());
          if (!address) ThrowNullReference();
          // Holds the enum's initial value until a parse succeeds, so text that does not parse
          // still writes a defined result through the address.
          ScriptSlot value = InitialValue(type);
          bool parsed = false;
          if (auto* text =
                  args[0].IsCell() ? nullptr : dynamic_cast<rt::String*>(args[0].Object())) {
            // With two arguments args[1] is the result's address, so the flag is read only from
            // the three-argument form and is otherwise false.
            const bool ignore_case =
                args.size() == 3 && args[1].IsCell() && args[1].Cell().AsBoolean();
            rt::Type* type_type = rt::Core().Type;
            rt::Type* string_type = rt::Core().String;
            rt::Type* boolean = rt::Core().Boolean;
            // The non-generic Enum.Parse takes the enum as a type object, which lets the box type
            // of a module enum be passed in.
            rt::MethodInfo* parse =
                rt::Core().Enum->GetMethod("Parse", {type_type, string_type, boolean});
            std::vector<rt::Ref<rt::Object>> parse_args = {
                rt::Ref<rt::Object>(enum_type), rt::Ref<rt::Object>(text), rt::Box(ignore_case)};
            try {
              rt::Ref<rt::Object> result = parse->Invoke(nullptr, parse_args);
              ScriptValue cell;
              // `parsed` turns true only when the boxed result could be unpacked into a cell;
              // otherwise the initial value is written and the call returns false.
              if (value.IsCell() && CellFromBoxed(result.get(), &cell)) {
                value.Cell().SetFromValue(cell);
                parsed = true;
              }
            } catch (const rt::ManagedException& fault) {
              // Parse reports bad text by throwing, for example an argument fault for an unknown
              // name or an overflow for a number out of the enum's range. These kinds become a
              // false result; others propagate, and the address is then not written.
              if (!fault.Is(rt::ExceptionKind::kArgument) &&
                  !fault.Is(rt::ExceptionKind::kFormat) &&
                  !fault.Is(rt::ExceptionKind::kOverflow)) {
                throw;
              }
            }
          }
          address->Write(value);
          return ScriptSlot(ScriptValue::Boolean(parsed));
        });
  }
  if (type_name == "System.Runtime.CompilerServices.RuntimeHelpers" && name == "InitializeArray" &&
      parameter_count == 2) {
    return rt::MakeRef<IntrinsicMethod>(object, std::string(name), true,
                                        ScriptTypeList{object, object}, nullptr,
                                        [](const ScriptSlot&, std::span<ScriptSlot> args) {
                                          InitializeArray(args[0].Object(), args[1].Object());
                                          return ScriptSlot();
                                        });
  }
  if (type_name == "System.String" && name == "Concat") {
    // Every overload of String.Concat, without reflection: an array argument (String[] or
    // Object[]) gives its elements' texts; none counts as empty.
    ScriptTypeList parameters;
    // Declared as plain objects for any count, so one body serves the string, object and array
    // overloads alike.
    for (size_t i = 0; i < parameter_count; ++i) parameters.Add(object);
    return rt::MakeRef<IntrinsicMethod>(
        environment->GetType(core.String), "Concat", true, std::move(parameters),
        environment->GetType(core.String), [](const ScriptSlot&, std::span<ScriptSlot> args) {
          std::u16string text;
          auto append = [&](const rt::Object* o) {
            if (o) text += rt::ToStringOrEmpty(o)->View();
          };
          if (args.size() == 1 && !args[0].IsCell()) {
            if (auto* array = dynamic_cast<rt::Array*>(args[0].Object())) {
              // Only arrays of references are spread out. An Int32[] given as the single argument
              // falls through to the loop below and contributes its own text, as any other object
              // does.
              if (!array->ElementType()->IsValueType()) {
                for (const rt::Ref<rt::Object>& e : array->References()) append(e.get());
                return ScriptSlot(rt::String::FromUtf16(std::move(text)));
              }
            }
          }
          // A cell has to become an object before it has a text. The temporary reference lives
          // until append returns, so the raw pointer stays valid for the call.
          for (const ScriptSlot& a : args) append(SlotToObject(a).get());
          return ScriptSlot(rt::String::FromUtf16(std::move(text)));
        });
  }
  if (name == ".ctor" && parameter_count == 2) {
    // A native delegate over (target, method pointer): the delegate construction of the
    // factories, not a native constructor.
    IScriptType* type = environment->GetType(type_name);
    // A name that does not resolve, or a type that is no native delegate, falls through to the
    // cases below.
    if (type && type->AsNative() && type->PlatformType()->IsDelegate()) {
      rt::Type* delegate_type = const_cast<rt::Type*>(type->PlatformType());
      return rt::MakeRef<IntrinsicMethod>(
          type, ".ctor", false, ScriptTypeList{object, object}, nullptr,
          [delegate_type](const ScriptSlot&, std::span<ScriptSlot> args) {
            auto* pointer = dynamic_cast<ScriptMethodPointer*>(args[1].Object());
            if (!pointer || !pointer->Method()) ThrowNullReference("The delegate has no method.");
            // The instance slot is not used: the finished delegate is the call's result, although
            // the method declares no return type.
            return ScriptSlot(ScriptDelegateFactories::Construct(delegate_type, args[0].Ref(),
                                                                 pointer->Method()));
          });
    }
  }
  if (type_name == "System.Type" && name == "GetTypeFromHandle" && parameter_count == 1) {
    return rt::MakeRef<IntrinsicMethod>(
        environment->GetType(core.Type), std::string(name), true, ScriptTypeList{object},
        environment->GetType(core.Type),
        [](const ScriptSlot&, std::span<ScriptSlot> args) { return args[0]; });
  }
  // Cutting the name down to its definition lets one case cover each construction:
  // "System.IComparable`1<System.Int32>" becomes "System.IComparable`1".
  if ((type_name == "System.IComparable" ||
       GenericDefinitionName(type_name) == "System.IComparable`1") &&
      name == "CompareTo" && parameter_count == 1) {
    // The platform's values compare through their own CompareTo without a bound interface; an
    // interpreted object through its CompareTo taking the other value.
    return rt::MakeRef<IntrinsicMethod>(
        object, std::string(name), false, ScriptTypeList{object}, environment->GetType(core.Int32),
        [](const ScriptSlot& instance, std::span<ScriptSlot> args) {
          if (instance.IsNull()) ThrowNullReference();
          if (auto* self = ExactCast<ScriptObject>(instance.Object())) {
            ScriptSlot result;
            // An interpreted object with no fitting method must not reach CompareValues below, so
            // it faults here instead.
            if (InvokeInterpreted(self, "CompareTo", instance, args, &result)) return result;
            rt::Throw(rt::ExceptionKind::kArgument,
                      "The type " + self->Type()->FullName() + " has no CompareTo.");
          }
          // Both sides are turned into objects first, so a number held in a cell is compared in
          // the same way as a boxed one.
          return ScriptSlot(
              ScriptValue::Int32(rt::CompareValues(SlotToObject(instance), SlotToObject(args[0]))));
        });
  }
  if (GenericDefinitionName(type_name) == "System.IEquatable`1" && name == "Equals" &&
      parameter_count == 1) {
    // As CompareTo: an interpreted object's own Equals taking the other value, else the
    // platform's equality (identity, or the values of value types).
    return rt::MakeRef<IntrinsicMethod>(
        object, std::string(name), false, ScriptTypeList{object},
        environment->GetType(core.Boolean),
        [](const ScriptSlot& instance, std::span<ScriptSlot> args) {
          if (instance.IsNull()) ThrowNullReference();
          if (auto* self = ExactCast<ScriptObject>(instance.Object())) {
            ScriptSlot result;
            // Unlike CompareTo, a missing Equals is no fault: the object falls through to the
            // platform's equality.
            if (InvokeInterpreted(self, "Equals", instance, args, &result)) return result;
          }
          return ScriptSlot(ScriptValue::Boolean(
              rt::Equals(SlotToObject(instance).get(), SlotToObject(args[0]).get())));
        });
  }
  if (rt::Ref<IntrinsicMethod> member =
          FindTypeMember(environment, type_name, name, parameter_count)) {
    return member;
  }
  if ((type_name == "System.Object" || type_name == "System.ValueType") && name == ".ctor" &&
      parameter_count == 0) {
    IScriptType* declaring =
        environment->GetType(type_name == "System.Object" ? core.Object : core.ValueType);
    // Chained to from an interpreted constructor it has nothing to do; with newobj it makes a
    // plain object.
    auto constructor =
        rt::MakeRef<IntrinsicMethod>(declaring, ".ctor", false, ScriptTypeList(), nullptr,
                                     [](const ScriptSlot& instance, std::span<ScriptSlot>) {
                                       // An instance that is present marks the chained call;
                                       // newobj arrives with a null one and takes the object
                                       // returned below.
                                       if (!instance.IsNull()) return ScriptSlot();
                                       return ScriptSlot(rt::MakeRef<rt::Object>());
                                     });
    constructor->SetEmptyBaseConstructor();
    return constructor;
  }
  return nullptr;
}

// Reads the elements at the width of the enum's underlying type and writes each as a four-byte
// value into a new byte array: Byte data 01 02 becomes 01 00 00 00 02 00 00 00. Null means that no
// widening applies and the caller keeps the data it has.
rt::Ref<rt::Array> WidenedEnumData(const rt::Array& data, ScriptTypeWrapper& enum_type) {
  std::string underlying;
  for (const cil::FieldDefinition* f : enum_type.Definition()->Fields()) {
    // An enum's named constants are static fields; its one instance field holds the value and
    // gives the underlying type.
    if (!f->IsStatic()) underlying = f->FieldType()->FullName();
  }
  size_t width = 0;
  bool is_signed = false;
  if (underlying == "System.Byte" || underlying == "System.SByte") {
    width = 1;
    is_signed = underlying == "System.SByte";
  } else if (underlying == "System.Int16" || underlying == "System.UInt16") {
    width = 2;
    is_signed = underlying == "System.Int16";
  } else {
    return nullptr;
  }
  // Padding at the end of the data is widened along with the rest: three Byte elements padded to
  // four bytes give four values. InitializeArray later copies no more than the array's own length.
  const size_t count = static_cast<size_t>(data.Length()) / width;
  rt::Ref<rt::Array> widened = rt::Array::New(rt::Core().Byte, static_cast<int64_t>(count * 4));
  const uint8_t* in = const_cast<rt::Array&>(data).Data<uint8_t>();
  uint8_t* out = widened->Data<uint8_t>();
  for (size_t i = 0; i < count; ++i) {
    int32_t value = 0;
    if (width == 1) {
      // The cast to int8_t extends the sign, so the byte 0xFF becomes -1 for SByte but 255 for
      // Byte.
      value = is_signed ? static_cast<int8_t>(in[i]) : in[i];
    } else {
      // Puts the low byte first: 0xFE 0xFF gives 0xFFFE, which is -2 for Int16 and 65534 for
      // UInt16.
      uint16_t bits = static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8);
      value = is_signed ? static_cast<int16_t>(bits) : bits;
    }
    // The output is a byte buffer, so the value is copied in and not stored through an int32_t
    // pointer, which would break the aliasing rules.
    std::memcpy(out + 4 * i, &value, 4);
  }
  return widened;
}

// Fills an array from the raw little-endian bytes of a field. A target that is null or no array
// faults, whereas data that is no array leaves the target as it was.
void InitializeArray(rt::Object* array_object, rt::Object* data_object) {
  auto* array = dynamic_cast<rt::Array*>(array_object);
  auto* data = dynamic_cast<rt::Array*>(data_object);
  if (!array) ThrowNullReference();
  if (!data) return;
  const uint8_t* bytes = data->Data<uint8_t>();
  // The length is used as a count of bytes, so the data has to be a byte array.
  size_t available = static_cast<size_t>(data->Length());
  size_t length = static_cast<size_t>(array->Length());
  size_t width = 0;
  // Kinds without a fixed width here throw in the default case, so `width` is never zero when the
  // length check divides by it.
  switch (array->StorageKind()) {
    case rt::Primitive::kBoolean:
    case rt::Primitive::kSByte:
    case rt::Primitive::kByte:
      width = 1;
      break;
    case rt::Primitive::kChar:
    case rt::Primitive::kInt16:
    case rt::Primitive::kUInt16:
      width = 2;
      break;
    case rt::Primitive::kInt32:
    case rt::Primitive::kUInt32:
    case rt::Primitive::kSingle:
      width = 4;
      break;
    case rt::Primitive::kInt64:
    case rt::Primitive::kUInt64:
    case rt::Primitive::kDouble:
      width = 8;
      break;
    default:
      ThrowNotImplemented("Arrays of " + array->ElementType()->FullName() +
                          " cannot be initialised from data.");
  }
  // The compiler pads the data to a multiple of four bytes, so it may hold more than the array
  // takes; the array's own length is what is copied.
  if (available / width < length) {
    // The check divides the available bytes instead of multiplying the length, which cannot
    // overflow. Twelve bytes at width 4 hold three elements, so an array of four ends here.
    rt::Throw(rt::ExceptionKind::kArgument, "The field's data is too short for the array.");
  }
  // Booleans are converted one at a time, since copying a byte other than 0 or 1 straight into a
  // bool would leave it with an invalid value.
  if (array->StorageKind() == rt::Primitive::kBoolean) {
    bool* out = array->Data<bool>();
    for (size_t i = 0; i < length; ++i) out[i] = bytes[i] != 0;
    return;
  }
  void* out = nullptr;
  switch (array->StorageKind()) {
    case rt::Primitive::kChar:
      out = array->Data<char16_t>();
      break;
    case rt::Primitive::kSByte:
      out = array->Data<int8_t>();
      break;
    case rt::Primitive::kByte:
      out = array->Data<uint8_t>();
      break;
    case rt::Primitive::kInt16:
      out = array->Data<int16_t>();
      break;
    case rt::Primitive::kUInt16:
      out = array->Data<uint16_t>();
      break;
    case rt::Primitive::kInt32:
      out = array->Data<int32_t>();
      break;
    case rt::Primitive::kUInt32:
      out = array->Data<uint32_t>();
      break;
    case rt::Primitive::kSingle:
      out = array->Data<float>();
      break;
    case rt::Primitive::kInt64:
      out = array->Data<int64_t>();
      break;
    case rt::Primitive::kUInt64:
      out = array->Data<uint64_t>();
      break;
    default:
      // Only kDouble can get here: Boolean has returned, and unsupported kinds threw in the first
      // switch. A kind added there needs a case here as well, or it would be fetched as double.
      out = array->Data<double>();
      break;
  }
  // The host is little-endian, as the data is.
  std::memcpy(out, bytes, length * width);
}

}  // namespace interp
