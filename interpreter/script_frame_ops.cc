// The object-level instruction handlers.
#include "interpreter/script_frame_ops.h"

#include "interpreter/boxing.h"
#include "interpreter/conversions.h"
#include "interpreter/exact_class.h"
#include "interpreter/faults.h"
#include "interpreter/native_type_wrapper.h"
#include "interpreter/opcodes.h"
#include "interpreter/script_address.h"
#include "interpreter/script_members.h"
#include "interpreter/script_object.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/nullable.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// TargetObject and the call handlers use this test as the guard for a plain static_cast to
// ScriptObject. It has to give false for null, because TargetObject tells null from a foreign
// object only after the test fails.
inline bool IsScriptObject(const rt::Object* o) { return IsExactly<ScriptObject>(o); }
inline bool IsAddress(const rt::Object* o) { return IsExactly<ScriptAddress>(o); }

// Releases the slots from `from` up to `to`.
inline void Drop(ScriptSlot* from, ScriptSlot* to) {
  while (to > from) (--to)->Pop();
}

// The member name comes from the instruction's text operand, or reads "?" when there is none. Both
// paths throw, so a handler that calls this on an unresolved member can use the member afterwards
// without another check.
[[noreturn]] void MissingMember(const ScriptInstruction& ins, const char* what) {
  std::string text = ins.text_operand ? static_cast<rt::String*>(ins.text_operand.get())->ToUtf8()
                                      : std::string("?");
  if (ins.code == kLdfld || ins.code == kStfld || ins.code == kLdsfld || ins.code == kStsfld ||
      ins.code == kLdflda || ins.code == kLdsflda) {
    rt::Throw(rt::ExceptionKind::kMissingMethod, std::string(what) + " not found: " + text);
  }
  ThrowMissingMethod(std::string(what) + " not found: " + text);
}

// The interpreted object a field instruction works on: the object itself or the one an address
// refers to; none raises NullReference.
ScriptObject* TargetObject(ScriptSlot& target, size_t slot) {
  rt::Object* o = target.Object();
  if (IsAddress(o)) {
    ScriptSlot* s = static_cast<ScriptAddress*>(o)->Slot();
    if (s) {
      o = s->Object();
    } else {
      // An address without a slot behind it yields its value through Read. The value replaces the
      // operand on the stack, so the stack holds the object while the caller works with the raw
      // pointer returned here.
      target = static_cast<ScriptAddress*>(o)->Read();
      o = target.Object();
    }
  }
  if (!IsScriptObject(o)) {
    if (!o) ThrowNullReference();
    ThrowInvalidCast("The object is not an instance of an interpreted type.");
  }
  auto* obj = static_cast<ScriptObject*>(o);
  // The cast to size_t at the callers turns a negative slot into a huge number, so this one
  // comparison rejects both ends. An object with 3 fields accepts slots 0 to 2.
  if (slot >= obj->FieldCount()) ThrowInvalidCast("The object has no such field.");
  return obj;
}

// The result is a raw pointer kept alive by the slot it came from. A handler must finish with the
// array, or take its own reference, before it overwrites that slot.
rt::Array* ArrayOf(const ScriptSlot& slot) {
  rt::Object* o = slot.Object();
  if (!o) ThrowNullReference();
  if (!IsExactly<rt::Array>(o)) ThrowInvalidCast("The object is not an array.");
  return static_cast<rt::Array*>(o);
}

int32_t IndexOf(const ScriptSlot& slot, const rt::Array* array) {
  // The index is compared as 64 bits and narrowed afterwards. Narrowing first would turn
  // 4294967296 into 0 and let it pass as the first element.
  int64_t index = slot.IsCell() ? slot.Cell().AsInt64() : ScriptFrameOps::ToCell(slot).AsInt64();
  if (index < 0 || index >= array->Length()) ThrowIndexOutOfRange();
  return static_cast<int32_t>(index);
}

template <typename T>
T* Storage(rt::Array* array) {
  return array->Data<T>();
}

// The storage kind selects how the bytes are read, while the cell's code comes from the element
// type. Small integers widen to an Int32 cell and floats to a Double cell, and the code keeps
// track of the element's own type.
ScriptValue ReadElement(rt::Array* array, int32_t i) {
  const rt::Type* element = array->ElementType();
  int32_t code = CellCodeOf(element);
  switch (array->StorageKind()) {
    case rt::Primitive::kBoolean:
      return ScriptValue::Int32(Storage<bool>(array)[i] ? 1 : 0, code);
    case rt::Primitive::kChar:
      return ScriptValue::Int32(Storage<char16_t>(array)[i], code);
    case rt::Primitive::kSByte:
      return ScriptValue::Int32(Storage<int8_t>(array)[i], code);
    case rt::Primitive::kByte:
      return ScriptValue::Int32(Storage<uint8_t>(array)[i], code);
    case rt::Primitive::kInt16:
      return ScriptValue::Int32(Storage<int16_t>(array)[i], code);
    case rt::Primitive::kUInt16:
      return ScriptValue::Int32(Storage<uint16_t>(array)[i], code);
    case rt::Primitive::kInt32:
      return ScriptValue::Int32(Storage<int32_t>(array)[i], code);
    case rt::Primitive::kUInt32:
      // The bits are kept and the sign is reinterpreted: 4294967295 is held as -1, and the cell's
      // code tells that it is unsigned. The UInt64 case does the same in 64 bits.
      return ScriptValue::Int32(static_cast<int32_t>(Storage<uint32_t>(array)[i]), code);
    case rt::Primitive::kInt64:
      return ScriptValue::Int64(Storage<int64_t>(array)[i], code);
    case rt::Primitive::kUInt64:
      return ScriptValue::Int64(static_cast<int64_t>(Storage<uint64_t>(array)[i]), code);
    case rt::Primitive::kSingle:
      return ScriptValue::Double(Storage<float>(array)[i], code);
    case rt::Primitive::kDouble:
      return ScriptValue::Double(Storage<double>(array)[i], code);
    default:
      ThrowInvalidCast("The array does not hold numbers.");
  }
}

void WriteElement(rt::Array* array, int32_t i, const ScriptValue& v) {
  switch (array->StorageKind()) {
    case rt::Primitive::kBoolean:
      // The test is against zero on the full value, not on a narrowed one. 256 therefore stores
      // true, where its low byte alone would give false.
      Storage<bool>(array)[i] = v.AsInt64() != 0;
      break;
    case rt::Primitive::kChar:
      Storage<char16_t>(array)[i] = v.AsChar();
      break;
    case rt::Primitive::kSByte:
      Storage<int8_t>(array)[i] = v.AsSByte();
      break;
    case rt::Primitive::kByte:
      Storage<uint8_t>(array)[i] = v.AsByte();
      break;
    case rt::Primitive::kInt16:
      Storage<int16_t>(array)[i] = v.AsInt16();
      break;
    case rt::Primitive::kUInt16:
      Storage<uint16_t>(array)[i] = v.AsUInt16();
      break;
    case rt::Primitive::kInt32:
      Storage<int32_t>(array)[i] = v.AsInt32();
      break;
    case rt::Primitive::kUInt32:
      Storage<uint32_t>(array)[i] = v.AsUInt32();
      break;
    case rt::Primitive::kInt64:
      Storage<int64_t>(array)[i] = v.AsInt64();
      break;
    case rt::Primitive::kUInt64:
      Storage<uint64_t>(array)[i] = v.AsUInt64();
      break;
    case rt::Primitive::kSingle:
      Storage<float>(array)[i] = v.AsSingle();
      break;
    case rt::Primitive::kDouble:
      Storage<double>(array)[i] = v.AsDouble();
      break;
    default:
      ThrowArrayTypeMismatch();
  }
}

// The platform type a type operand stands for (interpreted classes as ScriptObject, interpreted
// enums as Int32).
const rt::Type* PlatformOf(IScriptType* type) {
  if (!type) ThrowNullReference("The type did not resolve.");
  return type->PlatformType();
}

}  // namespace

ScriptValue ScriptFrameOps::ToCell(const ScriptSlot& slot) {
  if (slot.IsCell()) return slot.Cell();
  ScriptValue cell;
  // A boxed number is unpacked into the cell. When that fails, null raises NullReference and an
  // object that is not a number raises an invalid cast naming its type, so null must be tested
  // before GetType is called.
  if (!CellFromBoxed(slot.Object(), &cell)) {
    if (!slot.Object()) ThrowNullReference();
    ThrowInvalidCast("Unable to cast object of type '" + slot.Object()->GetType()->FullName() +
                     "' to a number.");
  }
  return cell;
}

IScriptMethod* ScriptFrameOps::CallTarget(ScriptThreadContext& context, ScriptInstruction& ins,
                                          ScriptSlot* a, bool is_virtual) {
  IScriptMethod* m = ins.resolved_method;
  if (!m) MissingMember(ins, "Method");
  // Interpreted methods are told by their class, so their flags are read without virtual calls.
  auto* method = ExactCast<ScriptMethodWrapper>(m);
  // The call's target decides whether a[0] is a receiver. For a static method a[0] is an ordinary
  // argument, or lies past the arguments, and must not be tested for null or replaced.
  if (method ? !method->IsStatic() : !m->IsStatic()) {
    ScriptSlot& self = a[0];
    if (self.IsNull()) ThrowNullReference();
    rt::Object* o = self.Object();
    // A native constructor is left out here and keeps the address as its receiver, because
    // CallNative later writes the constructed value through it. Reading the address now would lose
    // the location to build in.
    if (IsAddress(o) && (method || !m->IsConstructor())) {
      auto* address = static_cast<ScriptAddress*>(o);
      ScriptSlot value = address->Read();
      // An empty location that an interpreted method is called on gets a new instance, which is
      // written back to the location as well as used as `this`. Without it the method would start
      // on a null structure.
      if (value.IsNull() && method) {
        value = ScriptSlot(m->DeclaringType()->NewInstance());
        address->Write(value);
      }
      self = std::move(value);
      o = self.Object();
    }
    // A non-virtual call to an interpreted method keeps the method the instruction names, so an
    // override that calls its base does not land in itself again. A native method on an
    // interpreted object goes through the lookup even when the call is not virtual.
    if (IsScriptObject(o) && (is_virtual || !method)) {
      ScriptTypeWrapper* receiver = static_cast<ScriptObject*>(o)->Type();
      if (IScriptMethod* cached = ins.CachedTarget(receiver)) {
        m = cached;
      } else {
        // On a miss the newest pair moves to the previous place before it is overwritten, so the
        // order of these assignments matters. After receivers A, B and C in turn the instruction
        // holds C and B, and the pair for A is gone.
        ins.previous_receiver = ins.cached_receiver;
        ins.previous_target = ins.cached_target;
        ins.cached_target = receiver->FindOverride(m);
        ins.cached_receiver = receiver;
        m = ins.cached_target;
      }
      // The override may be interpreted where the named method was native, or the other way round.
      // The checks below and the way the call is entered depend on the final target, so its kind
      // is worked out again.
      method = ExactCast<ScriptMethodWrapper>(m);
    }
  }
  if (method) {
    if (!method->HasBody()) {
      ThrowMissingMethod("Method has no body: " + method->DeclaringType()->FullName() +
                         "::" + method->Name());
    }
    if (method->IsStatic()) method->Owner()->EnsureInitialized(&context);
    // The indexes count from `a`, with `this` at 0 for an instance method. Copying here keeps a
    // callee that changes its structure parameter from changing the caller's structure.
    for (int32_t i : method->ValueTypeArguments()) CopyIfValueType(a[i]);
  }
  return m;
}

ScriptSlot* ScriptFrameOps::CallNative(ScriptThreadContext& context, const ScriptInstruction& ins,
                                       IScriptMethod* m, ScriptSlot* a, ScriptSlot* sp,
                                       bool is_virtual) {
  // Bound native methods, the common case here, are called without virtual hops.
  auto* native = ExactCast<NativeMethodWrapper>(m);
  const bool has_this = native ? !native->IsStatic() : !m->IsStatic();
  // The receiver is moved out and the span starts behind it. With `this` and two arguments, sp is
  // a + 3 and the span covers a[1] and a[2]; for a static method it starts at a[0].
  ScriptSlot self = has_this ? std::move(a[0]) : ScriptSlot();
  std::span<ScriptSlot> args(a + (has_this ? 1 : 0), sp);
  ScriptSlot result = native ? native->InvokeNative(&context, self, args)
                             : m->Invoke(&context, self, args, is_virtual);
  if (has_this && m->IsConstructor()) {
    // A native constructor run on an existing location: a value type built through the
    // location's address, or the native base of an interpreted object.
    if (IsAddress(self.Object())) {
      static_cast<ScriptAddress*>(self.Object())->Write(result);
    } else if (IsScriptObject(self.Object()) && !result.IsNull()) {
      // The object was created by Newobj before its constructor ran, so a native base constructor
      // called on it yields a separate object. That object is attached here as the native part of
      // the existing instance.
      static_cast<ScriptObject*>(self.Object())->SetNativeBase(result.Ref());
    }
  }
  // The result waits in a local while the argument slots are popped, since it goes into the first
  // of them. The new top is `a` for a call without a result and a + 1 otherwise.
  Drop(a, sp);
  if (!ins.call_returns) return a;
  *a = std::move(result);
  return a + 1;
}

ScriptSlot* ScriptFrameOps::Newobj(ScriptThreadContext& context, ScriptFrame&,
                                   const ScriptInstruction& ins, ScriptSlot* sp) {
  IScriptMethod* m = ins.resolved_method;
  if (!m) MissingMember(ins, "Constructor");
  ScriptSlot* a = sp - ins.call_arguments;
  if (m->IsInterpreted()) {
    auto* method = static_cast<ScriptMethodWrapper*>(m);
    ScriptTypeWrapper* type = method->Owner();
    // The type's initialiser has to finish before the instance exists and its constructor runs,
    // because both may depend on static fields.
    type->EnsureInitialized(&context);
    if (!method->HasBody()) ThrowMissingMethod("Constructor has no body: " + type->FullName());
    // This local reference is what the instruction returns, not a[0], which belongs to the
    // constructor while it runs. The arguments then move up from the top down: with two of them
    // a[1] goes to a[2] first and a[0] to a[1] after, so none is overwritten before it has moved.
    ScriptSlot instance(type->NewInstance());
    // `this` goes below the arguments; the frame reserved one slot more for it.
    for (ScriptSlot* p = sp; p > a; --p) *p = std::move(p[-1]);
    *a = instance;
    for (int32_t i : method->ValueTypeArguments()) CopyIfValueType(a[i]);
    context.ExecuteInPlace(method, a);
    // The arguments now end one slot higher than before the shift, hence sp + 1. a[0] is left out
    // because the instance is stored there next.
    Drop(a + 1, sp + 1);
    *a = std::move(instance);
    return a + 1;
  }
  // Here the native constructor gets an empty receiver and its result is the new object.
  // CallNative handles the other case, a constructor run on a location or object that already
  // exists.
  ScriptSlot result = m->Invoke(&context, ScriptSlot(), std::span<ScriptSlot>(a, sp), false);
  Drop(a, sp);
  *a = std::move(result);
  return a + 1;
}

ScriptSlot* ScriptFrameOps::Ldfld(ScriptThreadContext&, const ScriptInstruction& ins,
                                  ScriptSlot* sp) {
  IScriptField* f = ins.resolved_field;
  if (!f) MissingMember(ins, "Field");
  ScriptSlot& target = sp[-1];
  if (f->IsInterpreted() && !f->IsStatic()) {
    auto* field = static_cast<ScriptFieldWrapper*>(f);
    ScriptObject* obj = TargetObject(target, static_cast<size_t>(field->Slot()));
    // The field is copied into a local before the operand is replaced. The operand may hold the
    // last reference to the object, and overwriting it first would free the field being read.
    ScriptSlot value = obj->Fields()[field->Slot()];
    target = std::move(value);
    return sp;
  }
  // A static field may be named by this instruction too; its operand is then ignored as a receiver
  // and may be null.
  if (target.IsNull() && !f->IsStatic()) ThrowNullReference();
  ScriptSlot value = f->GetValue(target);
  target = std::move(value);
  return sp;
}

ScriptSlot* ScriptFrameOps::Ldflda(const ScriptInstruction& ins, ScriptSlot* sp) {
  IScriptField* f = ins.resolved_field;
  if (!f) MissingMember(ins, "Field");
  ScriptSlot& target = sp[-1];
  rt::Ref<rt::Object> object;
  if (f->IsInterpreted() && !f->IsStatic()) {
    // The address takes its own reference to the object, so it stays usable after the operand slot
    // that held the object has been overwritten with the address itself.
    object = rt::Ref<rt::Object>(
        TargetObject(target, static_cast<size_t>(static_cast<ScriptFieldWrapper*>(f)->Slot())));
  } else {
    if (IsAddress(target.Object())) target = static_cast<ScriptAddress*>(target.Object())->Read();
    if (target.IsNull() && !f->IsStatic()) ThrowNullReference();
    object = SlotToObject(target);
  }
  target = ScriptSlot(ScriptAddress::OfField(std::move(object), f));
  return sp;
}

ScriptSlot* ScriptFrameOps::Stfld(ScriptThreadContext&, const ScriptInstruction& ins,
                                  ScriptSlot* sp) {
  IScriptField* f = ins.resolved_field;
  if (!f) MissingMember(ins, "Field");
  ScriptSlot& value = sp[-1];
  ScriptSlot& target = sp[-2];
  if (f->IsInterpreted() && !f->IsStatic()) {
    auto* field = static_cast<ScriptFieldWrapper*>(f);
    ScriptObject* obj = TargetObject(target, static_cast<size_t>(field->Slot()));
    // Coerce fits the value to the field before the store. TargetObject has already checked the
    // slot against the object's field count, so the index is in range here.
    obj->Fields()[field->Slot()] = field->Coerce(value);
  } else if (IsAddress(target.Object())) {
    // A field of a value type held in a location: change a copy, then write it back so the
    // location holds the changed value.
    auto* address = static_cast<ScriptAddress*>(target.Object());
    ScriptSlot holder = address->Read();
    // A location that holds nothing yet gets a new instance of the declaring type, so that storing
    // one field works before the whole structure has been initialised.
    if (holder.IsNull()) holder = ScriptSlot(f->DeclaringType()->NewInstance());
    f->SetValue(holder, value);
    address->Write(holder);
  } else {
    if (target.IsNull() && !f->IsStatic()) ThrowNullReference();
    f->SetValue(target, value);
  }
  // Popped slots are cleared as well as passed over, since a reference left above the top would
  // keep its object alive.
  value = nullptr;
  target = nullptr;
  return sp - 2;
}

ScriptSlot* ScriptFrameOps::Ldsfld(ScriptThreadContext& context, const ScriptInstruction& ins,
                                   ScriptSlot* sp) {
  IScriptField* f = ins.resolved_field;
  if (!f) MissingMember(ins, "Field");
  if (f->IsInterpreted()) {
    auto* field = static_cast<ScriptFieldWrapper*>(f);
    // The type's initialiser runs before the field's slot is read, so the first access sees the
    // value it assigned and not the empty one.
    field->Owner()->EnsureInitialized(&context);
    *sp = *field->SlotIn(ScriptSlot());
    return sp + 1;
  }
  *sp = f->GetValue(ScriptSlot());
  return sp + 1;
}

ScriptSlot* ScriptFrameOps::Ldsflda(ScriptThreadContext& context, const ScriptInstruction& ins,
                                    ScriptSlot* sp) {
  IScriptField* f = ins.resolved_field;
  if (!f) MissingMember(ins, "Field");
  // Initialisation happens when the address is taken, because later reads and writes through the
  // address come from instructions that do not initialise the type.
  if (f->IsInterpreted()) static_cast<ScriptFieldWrapper*>(f)->Owner()->EnsureInitialized(&context);
  *sp = ScriptSlot(ScriptAddress::OfField(nullptr, f));
  return sp + 1;
}

ScriptSlot* ScriptFrameOps::Stsfld(ScriptThreadContext& context, const ScriptInstruction& ins,
                                   ScriptSlot* sp) {
  IScriptField* f = ins.resolved_field;
  if (!f) MissingMember(ins, "Field");
  ScriptSlot& value = sp[-1];
  if (f->IsInterpreted()) {
    auto* field = static_cast<ScriptFieldWrapper*>(f);
    // The initialiser must run before the store. If it ran afterwards, its own assignment to the
    // field would replace the value stored here.
    field->Owner()->EnsureInitialized(&context);
    *field->SlotIn(ScriptSlot()) = field->Coerce(value);
  } else {
    f->SetValue(ScriptSlot(), value);
  }
  value = nullptr;
  return sp - 1;
}

ScriptSlot* ScriptFrameOps::Box(const ScriptInstruction& ins, ScriptSlot* sp) {
  ScriptSlot& v = sp[-1];
  const rt::Type* target = PlatformOf(ins.resolved_type);
  if (v.IsCell()) {
    // The platform type of an interpreted enum is plain Int32, so boxing by it would lose the
    // enum. The wrapper's BoxType keeps the box tied to the interpreted type.
    ScriptTypeWrapper* interpreted = ins.resolved_type->AsInterpreted();
    v = ScriptSlot(BoxCellAs(v.Cell(), interpreted ? interpreted->BoxType() : target));
  } else if (rt::IsNullableType(target)) {
    // A nullable value boxes as its value, or as none.
    auto* nullable = dynamic_cast<rt::NullableValue*>(v.Object());
    v = nullable ? ScriptSlot(nullable->Boxed()) : ScriptSlot();
  } else if (ins.resolved_type->IsValueType()) {
    // Boxing copies the value.
    CopyIfValueType(v);
  }
  return sp;
}

void ScriptFrameOps::BoxConstrained(const ScriptInstruction& ins, ScriptSlot* sp) {
  // The operand counts `this` and the arguments above it. For a call with one argument it is 2:
  // sp[-2] is the receiver and sp[-1] the argument.
  ScriptSlot& self = sp[-ins.int32_operand];
  auto* address = ExactCast<ScriptAddress>(self.Object());
  if (!address) return;
  ScriptSlot value = address->Read();
  // A value that is not a cell leaves the address in place, and CallTarget reads it when the call
  // is resolved.
  if (value.IsCell()) {
    ScriptTypeWrapper* interpreted = ins.resolved_type->AsInterpreted();
    self = ScriptSlot(BoxCellAs(
        value.Cell(), interpreted ? interpreted->BoxType() : ins.resolved_type->PlatformType()));
  }
}

ScriptSlot* ScriptFrameOps::Unbox(const ScriptInstruction& ins, ScriptSlot* sp) {
  ScriptSlot& v = sp[-1];
  IScriptType* type = ins.resolved_type;
  const rt::Type* target = PlatformOf(type);
  int32_t code = CellCodeOf(target);
  if (code != kNotNumeric) {
    if (v.IsCell()) return sp;
    rt::Object* o = v.Object();
    if (!o) ThrowNullReference();
    ScriptValue cell;
    const rt::Type* actual = o->GetType();
    // Types match when they are equal, when one is the enum over the other, or when both are enums
    // over the same type. A boxed Int32 unboxes to an enum based on Int32, but not to Int64, as no
    // widening takes place here.
    bool same = actual == target || (actual->IsEnum() && actual->EnumUnderlyingType() == target) ||
                (target->IsEnum() && target->EnumUnderlyingType() == actual) ||
                (actual->IsEnum() && target->IsEnum() &&
                 actual->EnumUnderlyingType() == target->EnumUnderlyingType());
    if (!same || !CellFromBoxed(o, &cell)) rt::ThrowInvalidCast(actual, target);
    // The cell is retagged with the code of the requested type, since the box may have been an
    // enum or its underlying type instead.
    cell.code = code;
    v = cell;
    return sp;
  }
  if (rt::IsNullableType(target)) {
    v = ScriptSlot(rt::NullableFromBoxed(const_cast<rt::Type*>(target), SlotToObject(v)));
    return sp;
  }
  if (v.IsNull()) {
    // A null passes through unbox.any for a reference type, where the instruction acts as a cast.
    // For a value type there is no value to take out, so null faults.
    if (ins.code == kUnbox_Any && !type->IsValueType()) return sp;
    ThrowNullReference();
  }
  if (!type->IsInstance(v.Object())) {
    rt::ThrowInvalidCast(v.Object()->GetType(), target);
  }
  return sp;
}

ScriptSlot* ScriptFrameOps::Newarr(ScriptThreadContext& context, const ScriptInstruction& ins,
                                   ScriptSlot* sp) {
  ScriptSlot& length_slot = sp[-1];
  int64_t length = ToCell(length_slot).AsInt64();
  // A limit of zero or less means no limit. The test comes before the allocation, so with a limit
  // of 1000 a request for 1001 elements takes no memory.
  if (context.array_limit_ > 0 && length > context.array_limit_) {
    rt::Throw(rt::ExceptionKind::kOutOfMemory);
  }
  IScriptType* element = ins.resolved_type;
  rt::Ref<rt::Array> array = rt::Array::New(const_cast<rt::Type*>(PlatformOf(element)), length);
  if (ScriptTypeWrapper* t = element->AsInterpreted(); t && t->IsValueType() && !t->IsEnum()) {
    // Elements of an interpreted structure are held as references and would start as null. Each
    // gets an instance of its own, because one shared instance would make a change to one element
    // show in the others.
    for (rt::Ref<rt::Object>& e : array->References()) e = t->NewInstance();
  }
  length_slot = ScriptSlot(std::move(array));
  return sp;
}

ScriptSlot* ScriptFrameOps::Ldlen(ScriptSlot* sp) {
  rt::Array* array = ArrayOf(sp[-1]);
  sp[-1] = ScriptValue::Int32(array->Length());
  return sp;
}

ScriptSlot* ScriptFrameOps::Ldelema(ScriptSlot* sp) {
  rt::Array* array = ArrayOf(sp[-2]);
  // Both operands are checked before a slot is changed, so a null array or a bad index faults with
  // the stack still as it was.
  int32_t index = IndexOf(sp[-1], array);
  sp[-2] = ScriptSlot(ScriptAddress::OfElement(rt::Ref<rt::Object>(array), index));
  sp[-1] = nullptr;
  return sp - 1;
}

ScriptSlot* ScriptFrameOps::Ldelem(int32_t code, ScriptSlot* sp) {
  rt::Array* array = ArrayOf(sp[-2]);
  int32_t index = IndexOf(sp[-1], array);
  sp[-1] = nullptr;
  if (array->StorageKind() != rt::Primitive::kNone) {
    if (code == kLdelem_Ref) {
      sp[-2] = ScriptSlot(array->GetValue(index));
    } else {
      sp[-2] = ReadElement(array, index);
    }
  } else {
    if (code != kLdelem_Ref && code != kLdelem_Any) ThrowInvalidCast("The array holds objects.");
    // The element gets its own reference first. sp[-2] may hold the last reference to the array,
    // and replacing it would free the element's place while it is being read.
    ScriptSlot element(array->References()[static_cast<size_t>(index)]);
    sp[-2] = std::move(element);
  }
  return sp - 1;
}

ScriptSlot* ScriptFrameOps::Stelem(int32_t code, ScriptSlot* sp) {
  rt::Array* array = ArrayOf(sp[-3]);
  int32_t index = IndexOf(sp[-2], array);
  ScriptSlot& value = sp[-1];
  if (array->StorageKind() != rt::Primitive::kNone) {
    if (code == kStelem_Ref && !value.IsCell()) {
      array->SetValue(index, value.Ref());
    } else {
      WriteElement(array, index, ToCell(value));
    }
  } else {
    if (code != kStelem_Ref && code != kStelem_Any) ThrowArrayTypeMismatch();
    rt::Object* o = value.Object();
    if (value.IsCell()) {
      array->SetValue(index, BoxCellAs(value.Cell(), array->ElementType()));
    } else if (!o || array->ElementType()->IsInstanceOfType(o)) {
      ScriptSlot stored = value;
      // A structure is copied so that later changes to the source do not reach the array. The
      // second test is needed because the platform type of an interpreted structure is
      // ScriptObject, which does not show that it is a value type.
      if (array->ElementType()->IsValueType() ||
          (IsScriptObject(o) && static_cast<ScriptObject*>(o)->Type()->IsValueType())) {
        CopyIfValueType(stored);
      }
      array->References()[static_cast<size_t>(index)] = stored.TakeRef();
    } else {
      ThrowArrayTypeMismatch();
    }
  }
  sp[-1] = nullptr;
  sp[-2] = nullptr;
  sp[-3] = nullptr;
  return sp - 3;
}

ScriptSlot* ScriptFrameOps::Isinst(const ScriptInstruction& ins, ScriptSlot* sp) {
  ScriptSlot& v = sp[-1];
  if (!ins.resolved_type) ThrowNullReference("The type did not resolve.");
  // A cell has no object to test, so it is boxed first and a successful test leaves the box on the
  // stack. A failed one leaves null, where Castclass would throw.
  if (v.IsCell()) v = ScriptSlot(BoxCell(v.Cell()));
  if (!v.IsNull() && !ins.resolved_type->IsInstance(v.Object())) v = nullptr;
  return sp;
}

ScriptSlot* ScriptFrameOps::Castclass(const ScriptInstruction& ins, ScriptSlot* sp) {
  ScriptSlot& v = sp[-1];
  IScriptType* type = ins.resolved_type;
  if (!type) ThrowNullReference("The type did not resolve.");
  if (v.IsCell()) v = ScriptSlot(BoxCell(v.Cell()));
  if (v.IsNull() || type->IsInstance(v.Object())) return sp;
  rt::Object* o = v.Object();
  // Interpreted objects share one platform type, so the message takes the name from their own type
  // wrapper.
  std::string from = IsScriptObject(o) ? static_cast<ScriptObject*>(o)->Type()->FullName()
                                       : o->GetType()->FullName();
  ThrowInvalidCast("Unable to cast object of type '" + from + "' to type '" + type->FullName() +
                   "'.");
}

void ScriptFrameOps::Throw(ScriptSlot* sp) {
  rt::Object* o = sp[-1].Object();
  // The dynamic_cast gives null both for a null operand and for an object that is not an
  // exception, so the two raise the same NullReference.
  auto* exception = dynamic_cast<rt::Exception*>(o);
  if (!exception) ThrowNullReference();
  rt::Throw(rt::Ref<rt::Exception>(exception));
}

ScriptSlot* ScriptFrameOps::Ldtoken(ScriptThreadContext&, const ScriptInstruction& ins,
                                    ScriptSlot* sp) {
  *sp = ScriptSlot(rt::Ref<rt::Object>(ins.token_operand));
  return sp + 1;
}

ScriptSlot* ScriptFrameOps::Ldftn(const ScriptInstruction& ins, ScriptSlot* sp, bool is_virtual) {
  IScriptMethod* m = ins.resolved_method;
  if (!m) MissingMember(ins, "Method");
  if (is_virtual) {
    ScriptSlot& target = sp[-1];
    if (target.IsNull()) ThrowNullReference();
    if (IsScriptObject(target.Object())) {
      // The override is chosen now, from the receiver's type, and the pointer then stands for that
      // method. The virtual form replaces the receiver and leaves the stack depth unchanged; the
      // other form pushes one slot.
      m = static_cast<ScriptObject*>(target.Object())->Type()->FindOverride(m);
    }
    target = ScriptSlot(rt::MakeRef<ScriptMethodPointer>(m));
    return sp;
  }
  *sp = ScriptSlot(rt::MakeRef<ScriptMethodPointer>(m));
  return sp + 1;
}

namespace {

// The `this` of a structure's own method is the structure itself, not an address of it: ldobj,
// stobj and initobj on it work on the structure it designates.
ScriptObject* StructureItself(const ScriptSlot& slot) {
  ScriptObject* structure = slot.IsCell() ? nullptr : ExactCast<ScriptObject>(slot.Object());
  return structure && structure->Type()->IsValueType() ? structure : nullptr;
}

}  // namespace

ScriptSlot* ScriptFrameOps::Ldind(int32_t, ScriptSlot* sp) {
  ScriptSlot& a = sp[-1];
  if (!IsAddress(a.Object())) {
    if (a.IsNull()) ThrowNullReference();
    if (ScriptObject* structure = StructureItself(a)) {
      // Loading a structure gives a copy, so changes to the loaded value do not reach the
      // structure that `this` stands for.
      a = ScriptSlot(structure->Clone());
      return sp;
    }
    ThrowInvalidProgram("ldind needs an address");
  }
  ScriptSlot value = static_cast<ScriptAddress*>(a.Object())->Read();
  a = std::move(value);
  return sp;
}

ScriptSlot* ScriptFrameOps::Stind(ScriptSlot* sp) {
  ScriptSlot& value = sp[-1];
  ScriptSlot& target = sp[-2];
  if (!IsAddress(target.Object())) {
    if (target.IsNull()) ThrowNullReference();
    ScriptObject* structure = StructureItself(target);
    ScriptObject* given = StructureItself(value);
    if (!structure || !given || given->Type() != structure->Type()) {
      ThrowInvalidProgram("stind needs an address");
    }
    // The contents are assigned in place instead of replacing the slot, because the method's
    // caller holds the same structure and has to see the change. Both sides must be of the same
    // interpreted type.
    structure->AssignFrom(*given);
    value = nullptr;
    target = nullptr;
    return sp - 2;
  }
  auto* address = static_cast<ScriptAddress*>(target.Object());
  ScriptSlot* slot = address->Slot();
  // A location that already holds a number is updated inside its cell, with a boxed value unpacked
  // by ToCell first. Other locations are written through the address.
  if (slot && slot->IsCell() && value.IsCell()) {
    slot->Cell().SetFromValue(value.Cell());
  } else if (slot && slot->IsCell()) {
    slot->Cell().SetFromValue(ToCell(value));
  } else {
    // A structure stored through an address (stobj) is the location's own copy.
    CopyIfValueType(value);
    address->Write(value);
  }
  value = nullptr;
  target = nullptr;
  return sp - 2;
}

ScriptSlot* ScriptFrameOps::Ldobj(ScriptSlot* sp) { return Ldind(kLdobj, sp); }

ScriptSlot* ScriptFrameOps::Initobj(const ScriptInstruction& ins, ScriptSlot* sp) {
  ScriptSlot& a = sp[-1];
  IScriptType* type = ins.resolved_type;
  if (!type) ThrowNullReference("The type did not resolve.");
  // When `this` is the structure itself there is no address to write through, so the initial
  // contents are assigned into it. The equal types make the cast of the initial value to
  // ScriptObject valid.
  if (ScriptObject* structure = StructureItself(a); structure && structure->Type() == type) {
    ScriptSlot initial = InitialValue(type);
    structure->AssignFrom(*static_cast<ScriptObject*>(initial.Object()));
    a = nullptr;
    return sp - 1;
  }
  if (!IsAddress(a.Object())) ThrowNullReference();
  static_cast<ScriptAddress*>(a.Object())->Write(InitialValue(type));
  a = nullptr;
  return sp - 1;
}

ScriptSlot* ScriptFrameOps::Ldloca(ScriptThreadContext& context, ScriptSlot* slot, bool argument,
                                   ScriptSlot* sp) {
  *sp = ScriptSlot(ScriptAddress::OfSlot(
      argument ? ScriptAddress::kArgument : ScriptAddress::kLocal, &context.Stack(), slot));
  return sp + 1;
}

void ScriptFrameOps::Unsupported(const ScriptInstruction& ins) {
  // The range is checked before CodeName is asked for a name, so a code outside the table is
  // reported by its number.
  if (ins.code < 0 || ins.code >= kCodeCount) {
    ThrowGeneral("Unknown instruction code " + std::to_string(ins.code));
  }
  ThrowNotImplemented("The instruction " + std::string(CodeName(ins.code)) +
                      " is not supported by the interpreter.");
}

}  // namespace interp
