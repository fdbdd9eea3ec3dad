// The handlers of the dispatch loop. Every prepared instruction names the handler that runs it:
// the frequent codes have handlers of their own, reached by a direct jump from the instruction
// before; the rest go through the general switch on the instruction code. A few short sequences
// that read a local or an argument and use it at once (a field, an array's length or element)
// are fused into one handler, which leaves the value's reference count alone. A load whose value
// is used within the same straight run of code, by an instruction that takes or drops it, before
// anything can store to or take the address of its local or argument, borrows the object instead
// of counting a reference. The address of a local or argument taken only to call a bound native
// instance method on it is loaded as the value held there.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/script_instruction.h"
#include "interpreter/stack_check.h"

namespace interp {

enum DispatchOp : int32_t {
  kOpGeneral,
  kOpLdarg0,
  kOpLdarg1,
  kOpLdarg2,
  kOpLdarg3,
  kOpLdarg,
  kOpLdloc0,
  kOpLdloc1,
  kOpLdloc2,
  kOpLdloc3,
  kOpLdloc,
  kOpStloc,
  kOpStarg,
  kOpLdnull,
  kOpLdcI4,
  kOpLdcI8,
  kOpLdcR4,
  kOpLdcR8,
  kOpLdstr,
  kOpDup,
  kOpPop,
  kOpRet,
  kOpBr,
  kOpBrfalse,
  kOpBrtrue,
  kOpBeq,
  kOpBneUn,
  kOpBge,
  kOpBgeUn,
  kOpBgt,
  kOpBgtUn,
  kOpBle,
  kOpBleUn,
  kOpBlt,
  kOpBltUn,
  kOpCeq,
  kOpCgt,
  kOpCgtUn,
  kOpClt,
  kOpCltUn,
  kOpAdd,
  kOpSub,
  kOpMul,
  kOpAnd,
  kOpOr,
  kOpXor,
  kOpDiv,
  kOpDivUn,
  kOpRem,
  kOpRemUn,
  kOpShift,
  kOpConvI4,
  kOpConvI8,
  kOpConvR8,
  kOpCall,
  kOpNewobj,
  kOpLdfld,
  kOpStfld,
  kOpLdsfld,
  kOpStsfld,
  kOpLdlen,
  kOpLdelemI4,
  kOpLdelemRef,
  kOpStelemI4,
  // Fused: a local or argument, then ldfld of an interpreted instance field.
  kOpSlotField,
  // Fused: a local or argument, dup, then ldfld of an interpreted instance field (the object
  // stays below the field's value, as compound assignments to a field need it).
  kOpSlotDupField,
  // Fused: a local or argument, then ldlen.
  kOpSlotLength,
  // Fused: two locals or arguments (array, index), then ldelem.i4.
  kOpSlotElement,
  // Fused: a local or argument, ldc.i4, then a binary operation of the two (in code order: add,
  // sub, mul, and, or, xor, shl, shr, shr.un).
  kOpSlotConstAdd,
  kOpSlotConstSub,
  kOpSlotConstMul,
  kOpSlotConstAnd,
  kOpSlotConstOr,
  kOpSlotConstXor,
  kOpSlotConstShl,
  kOpSlotConstShr,
  kOpSlotConstShrUn,
  // Fused: a local, ldc.i4, add or sub, then stloc to the same local (a counter step).
  kOpLocalStep,
  // Fused: a local or argument, ldc.i4, then a compare-and-branch (in code order: beq, bge, bgt,
  // ble, blt, bne.un, bge.un, bgt.un, ble.un, blt.un).
  kOpSlotConstBeq,
  kOpSlotConstBge,
  kOpSlotConstBgt,
  kOpSlotConstBle,
  kOpSlotConstBlt,
  kOpSlotConstBneUn,
  kOpSlotConstBgeUn,
  kOpSlotConstBgtUn,
  kOpSlotConstBleUn,
  kOpSlotConstBltUn,
  // A local or argument loaded with `borrows` set.
  kOpSlotBorrow,
  kOpNop,
  // Fused: stloc, a br to ldloc of the same local, then ret (how a method compiled for debugging
  // returns its value).
  kOpStlocReturn,
  kOpCount
};

// The handler of an instruction code on its own.
int32_t DispatchOpOf(int32_t code);

// Sets every record's handler, fusing the sequences above where no branch or handler enters
// their later instructions.
void AssignDispatch(std::vector<ScriptInstruction>& code,
                    const std::vector<ScriptHandlerClause>& clauses);

}  // namespace interp
