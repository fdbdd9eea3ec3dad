// The instruction handlers that the dispatch loop calls out of line: calls, object creation,
// fields, boxing, arrays, casts, addresses and the rest of the object-level instructions. Each
// takes the evaluation stack's top and returns the new top; a fault leaves the frame as it is.
#pragma once

#include "interpreter/script_frame.h"
#include "interpreter/script_instruction.h"
#include "interpreter/script_slot.h"

namespace interp {

class IScriptMethod;
class ScriptThreadContext;

class ScriptFrameOps {
 public:
  // The method a call runs on the arguments from `a` (`this` first): a null receiver faults, an
  // address receiver is read, a virtual call on an interpreted object takes the override (cached
  // on the instruction). An interpreted target comes back ready to enter on the arguments in
  // place: its body checked, its type initialised, its value-type arguments copied.
  static IScriptMethod* CallTarget(ScriptThreadContext& context, ScriptInstruction& ins,
                                   ScriptSlot* a, bool is_virtual);
  // Runs a native target on the arguments from `a` up to `sp`; the result replaces them.
  static ScriptSlot* CallNative(ScriptThreadContext& context, const ScriptInstruction& ins,
                                IScriptMethod* m, ScriptSlot* a, ScriptSlot* sp, bool is_virtual);
  static ScriptSlot* Newobj(ScriptThreadContext& context, ScriptFrame& frame,
                            const ScriptInstruction& ins, ScriptSlot* sp);
  static ScriptSlot* Ldfld(ScriptThreadContext& context, const ScriptInstruction& ins,
                           ScriptSlot* sp);
  static ScriptSlot* Ldflda(const ScriptInstruction& ins, ScriptSlot* sp);
  static ScriptSlot* Stfld(ScriptThreadContext& context, const ScriptInstruction& ins,
                           ScriptSlot* sp);
  static ScriptSlot* Ldsfld(ScriptThreadContext& context, const ScriptInstruction& ins,
                            ScriptSlot* sp);
  static ScriptSlot* Ldsflda(ScriptThreadContext& context, const ScriptInstruction& ins,
                             ScriptSlot* sp);
  static ScriptSlot* Stsfld(ScriptThreadContext& context, const ScriptInstruction& ins,
                            ScriptSlot* sp);
  static ScriptSlot* Box(const ScriptInstruction& ins, ScriptSlot* sp);
  // constrained. over a module enum: the value behind the call's `this` address, int32_operand
  // slots below the top, is boxed as the enum.
  static void BoxConstrained(const ScriptInstruction& ins, ScriptSlot* sp);
  static ScriptSlot* Unbox(const ScriptInstruction& ins, ScriptSlot* sp);
  static ScriptSlot* Newarr(ScriptThreadContext& context, const ScriptInstruction& ins,
                            ScriptSlot* sp);
  static ScriptSlot* Ldlen(ScriptSlot* sp);
  static ScriptSlot* Ldelema(ScriptSlot* sp);
  static ScriptSlot* Ldelem(int32_t code, ScriptSlot* sp);
  static ScriptSlot* Stelem(int32_t code, ScriptSlot* sp);
  static ScriptSlot* Isinst(const ScriptInstruction& ins, ScriptSlot* sp);
  static ScriptSlot* Castclass(const ScriptInstruction& ins, ScriptSlot* sp);
  [[noreturn]] static void Throw(ScriptSlot* sp);
  static ScriptSlot* Ldtoken(ScriptThreadContext& context, const ScriptInstruction& ins,
                             ScriptSlot* sp);
  static ScriptSlot* Ldftn(const ScriptInstruction& ins, ScriptSlot* sp, bool is_virtual);
  static ScriptSlot* Ldind(int32_t code, ScriptSlot* sp);
  static ScriptSlot* Stind(ScriptSlot* sp);
  static ScriptSlot* Ldobj(ScriptSlot* sp);
  static ScriptSlot* Initobj(const ScriptInstruction& ins, ScriptSlot* sp);
  static ScriptSlot* Ldloca(ScriptThreadContext& context, ScriptSlot* slot, bool argument,
                            ScriptSlot* sp);
  // Turns an object operand into a cell (boxed numbers); none and other objects raise
  // NullReference.
  static ScriptValue ToCell(const ScriptSlot& slot);
  [[noreturn]] static void Unsupported(const ScriptInstruction& ins);
};

}  // namespace interp
