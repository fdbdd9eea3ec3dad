// Cells to boxes and back.
#include "interpreter/boxing.h"

#include "interpreter/faults.h"
#include "runtime/box.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// Looks at the primitive kind alone, so callers must test for an enumeration first.
int32_t CodeOfPrimitive(rt::Primitive p) {
  switch (p) {
    case rt::Primitive::kBoolean:
      return kBooleanCode;
    case rt::Primitive::kChar:
      return kCharCode;
    case rt::Primitive::kSByte:
      return kSByteCode;
    case rt::Primitive::kByte:
      return kByteCode;
    case rt::Primitive::kInt16:
      return kInt16Code;
    case rt::Primitive::kUInt16:
      return kUInt16Code;
    case rt::Primitive::kInt32:
      return kInt32Code;
    case rt::Primitive::kUInt32:
      return kUInt32Code;
    case rt::Primitive::kInt64:
      return kInt64Code;
    case rt::Primitive::kUInt64:
      return kUInt64Code;
    case rt::Primitive::kSingle:
      return kSingleCode;
    case rt::Primitive::kDouble:
      return kDoubleCode;
    case rt::Primitive::kIntPtr:
      // CellFromBoxed refuses IntPtr boxes, so a type can have this code although its boxes do not
      // become cells.
      return 11;
    case rt::Primitive::kNone:
      return kNotNumeric;
  }
  return kNotNumeric;
}

// The cast keeps all 64 bits, so -1 from AsInt64 becomes 0xFFFFFFFFFFFFFFFF.
uint64_t CellBits(const ScriptValue& cell) { return static_cast<uint64_t>(cell.AsInt64()); }

}  // namespace

// A null type raises here, whereas CellCodeOf answers kNotNumeric for it.
int32_t TypeCodeOf(const rt::Type* type) {
  if (!type) ThrowNullReference();
  if (type->IsEnum()) return kEnumCode;
  return CodeOfPrimitive(type->PrimitiveKind());
}

int32_t CellCodeOf(const rt::Type* type) {
  if (!type) return kNotNumeric;
  if (type->IsEnum()) {
    // An enumeration over Int64 gives kInt64Code and one over UInt64 gives kUInt64Code; one over
    // Byte or Int32 gives kEnumCode.
    int32_t underlying = CodeOfPrimitive(type->EnumUnderlyingType()->PrimitiveKind());
    return underlying == kInt64Code || underlying == kUInt64Code ? underlying : kEnumCode;
  }
  int32_t code = CodeOfPrimitive(type->PrimitiveKind());
  // A code without a cell kind counts as not numeric, which makes ObjectToSlot keep the value as
  // an object.
  return KindOfCode(code) == kNoKind ? kNotNumeric : code;
}

// The code alone picks the box type. A code outside the list, kNotNumeric included, gives a null
// reference and no fault.
rt::Ref<rt::Object> BoxCell(const ScriptValue& cell) {
  switch (cell.code) {
    case kSByteCode:
      return rt::Box<int8_t>(cell.AsSByte());
    case kByteCode:
      return rt::Box<uint8_t>(cell.AsByte());
    case kInt16Code:
      return rt::Box<int16_t>(cell.AsInt16());
    case kUInt16Code:
      return rt::Box<uint16_t>(cell.AsUInt16());
    case kInt32Code:
    // The cell does not know which enumeration it came from, so the box is a plain Int32.
    // BoxCellAs, which is given the type, keeps the enumeration.
    case kEnumCode:
      return rt::Box<int32_t>(cell.AsInt32());
    case kUInt32Code:
      return rt::Box<uint32_t>(cell.AsUInt32());
    case kInt64Code:
      return rt::Box<int64_t>(cell.AsInt64());
    case kUInt64Code:
      return rt::Box<uint64_t>(cell.AsUInt64());
    case kSingleCode:
      return rt::Box<float>(cell.AsSingle());
    case kDoubleCode:
      return rt::Box<double>(cell.AsDouble());
    case kCharCode:
      return rt::Box<char16_t>(cell.AsChar());
    case kBooleanCode:
      // A boolean cell can hold its value as a double. It is compared with zero and not cut to an
      // integer, so 0.5 is true.
      return rt::Box<bool>(cell.kind == kDoubleKind ? cell.double_value != 0 : cell.AsBoolean());
    default:
      return nullptr;
  }
}

rt::Ref<rt::Object> BoxCellAs(const ScriptValue& cell, const rt::Type* type) {
  if (!type) ThrowNullReference();
  // Enumerations leave first, before the primitive path could box them as bare numbers. The
  // const_cast is there because EnumToObject takes a non-const type.
  if (type->IsEnum()) return rt::EnumToObject(const_cast<rt::Type*>(type), CellBits(cell));
  int32_t code = CodeOfPrimitive(type->PrimitiveKind());
  if (KindOfCode(code) == kNoKind) return BoxCell(cell);
  // Goes through a cell that already has the target's code, so BoxCell picks the target's box: an
  // Int32 cell of 5 boxed as Double ends in Box<double>.
  ScriptValue typed(KindOfCode(code), code);
  typed.SetFromValue(cell);
  return BoxCell(typed);
}

// The static casts below rely on the box's own type having been matched first. On false the output
// cell is left untouched.
bool CellFromBoxed(const rt::Object* object, ScriptValue* cell) {
  if (!object) return false;
  const rt::Type* type = object->GetType();
  // Must precede the switch, because an enumeration's box is an EnumBox and not a Boxed<T>.
  if (type->IsEnum()) {
    auto* e = static_cast<const rt::EnumBox*>(object);
    int32_t code = CellCodeOf(type);
    // Narrower enumerations keep the low 32 bits, so bits 0xFFFFFFFF become -1. The 64-bit ones
    // take the other branch, where nothing is cut off.
    if (code == kEnumCode) {
      *cell = ScriptValue::Int32(static_cast<int32_t>(e->Bits()), kEnumCode);
    } else {
      *cell = ScriptValue::Int64(e->Int64(), code);
    }
    return true;
  }
  switch (type->PrimitiveKind()) {
    case rt::Primitive::kBoolean:
      *cell = ScriptValue::Int32(static_cast<const rt::Boxed<bool>*>(object)->Value() ? 1 : 0,
                                 kBooleanCode);
      return true;
    case rt::Primitive::kChar:
      *cell =
          ScriptValue::Int32(static_cast<const rt::Boxed<char16_t>*>(object)->Value(), kCharCode);
      return true;
    case rt::Primitive::kSByte:
      *cell =
          ScriptValue::Int32(static_cast<const rt::Boxed<int8_t>*>(object)->Value(), kSByteCode);
      return true;
    case rt::Primitive::kByte:
      *cell =
          ScriptValue::Int32(static_cast<const rt::Boxed<uint8_t>*>(object)->Value(), kByteCode);
      return true;
    case rt::Primitive::kInt16:
      *cell =
          ScriptValue::Int32(static_cast<const rt::Boxed<int16_t>*>(object)->Value(), kInt16Code);
      return true;
    case rt::Primitive::kUInt16:
      *cell =
          ScriptValue::Int32(static_cast<const rt::Boxed<uint16_t>*>(object)->Value(), kUInt16Code);
      return true;
    case rt::Primitive::kInt32:
      *cell = ScriptValue::Int32(static_cast<const rt::Boxed<int32_t>*>(object)->Value());
      return true;
    // The same 32 bits are stored as signed: 4294967295 is held as -1, and kUInt32Code records
    // that it is to be read as unsigned.
    case rt::Primitive::kUInt32:
      *cell = ScriptValue::Int32(
          static_cast<int32_t>(static_cast<const rt::Boxed<uint32_t>*>(object)->Value()),
          kUInt32Code);
      return true;
    case rt::Primitive::kInt64:
      *cell = ScriptValue::Int64(static_cast<const rt::Boxed<int64_t>*>(object)->Value());
      return true;
    // As with UInt32, only the code tells 18446744073709551615 from -1.
    case rt::Primitive::kUInt64:
      *cell = ScriptValue::Int64(
          static_cast<int64_t>(static_cast<const rt::Boxed<uint64_t>*>(object)->Value()),
          kUInt64Code);
      return true;
    // Widening a float to double is exact, and kSingleCode makes BoxCell return a float again.
    case rt::Primitive::kSingle:
      *cell =
          ScriptValue::Double(static_cast<const rt::Boxed<float>*>(object)->Value(), kSingleCode);
      return true;
    case rt::Primitive::kDouble:
      *cell = ScriptValue::Double(static_cast<const rt::Boxed<double>*>(object)->Value());
      return true;
    case rt::Primitive::kIntPtr:
    case rt::Primitive::kNone:
      return false;
  }
  return false;
}

ScriptValue CellFromObject(const rt::Object* object, int32_t code) {
  ValueKind kind = KindOfCode(code);
  // A code without a kind falls back to an Int32 cell, so the result has a usable kind before
  // anything is stored.
  ScriptValue result(kind == kNoKind ? kInt32Kind : kind, code);
  if (!object) return result;
  ScriptValue source;
  // Reads the box under its own type first; SetFromValue then brings it to the requested code, so
  // the box need not match that code.
  if (!CellFromBoxed(object, &source)) {
    ThrowInvalidCast("Unable to cast object of type '" + object->GetType()->FullName() +
                     "' to a numeric type.");
  }
  result.SetFromValue(source);
  return result;
}

// An object is handed on as the same reference, while a cell gets a new box. An enumeration cell
// comes out as a plain Int32, since no type is at hand.
rt::Ref<rt::Object> SlotToObject(const ScriptSlot& slot) {
  if (slot.IsCell()) return BoxCell(slot.Cell());
  return slot.Ref();
}

ScriptSlot ObjectToSlot(rt::Ref<rt::Object> object, const rt::Type* type) {
  int32_t code = CellCodeOf(type);
  if (code == kNotNumeric) return ScriptSlot(std::move(object));
  // For a numeric type a null object becomes a zero cell, not an empty reference, and an object
  // that is no number raises InvalidCast.
  return ScriptSlot(CellFromObject(object.get(), code));
}

}  // namespace interp
