// The border between cells and the runtime's boxes: a cell leaves the interpreter as a box of its
// type, and a boxed number, character, boolean or enumeration becomes a cell when it enters.
// Floating values are carried bit for bit (NaN and infinities survive); 64-bit enumerations keep
// their full value.
#pragma once

#include <cstdint>

#include "interpreter/script_slot.h"
#include "interpreter/script_value.h"
#include "runtime/object.h"

namespace rt {
class Type;
}

namespace interp {

// The type code of a native type (enumerations 16; IntPtr 11; non-numeric types 0).
int32_t TypeCodeOf(const rt::Type* type);
// The cell code a value of `type` is held in: the type code, except that an enumeration over a
// 64-bit integer is held as that integer so its full value survives.
int32_t CellCodeOf(const rt::Type* type);

// ScriptValue::ToObject: the value boxed as the CLI type of its code.
rt::Ref<rt::Object> BoxCell(const ScriptValue& cell);
// The value boxed as `type`: a primitive, an enumeration (its bits), or by its own code for
// Object, ValueType and other non-numeric targets.
rt::Ref<rt::Object> BoxCellAs(const ScriptValue& cell, const rt::Type* type);
// A cell for a boxed number, character, boolean or enumeration; false for anything else.
bool CellFromBoxed(const rt::Object* object, ScriptValue* cell);
// A cell of `code` set from `object` (a box of any numeric type, or none for zero); raises
// InvalidCast for any other object.
ScriptValue CellFromObject(const rt::Object* object, int32_t code);

// The slot as an object: cells boxed by their code, objects as they are.
rt::Ref<rt::Object> SlotToObject(const ScriptSlot& slot);
// The slot a value of `type` is held in: boxed numbers of a numeric type become cells.
ScriptSlot ObjectToSlot(rt::Ref<rt::Object> object, const rt::Type* type);

}  // namespace interp
