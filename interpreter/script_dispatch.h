// The handlers of the dispatch loop. Every prepared instruction names the handler that runs it,
// reached by a direct jump from the instruction before: its code's own, or a fused one. A few short
// sequences that read a local or an argument and use it at once (a field, an array's length or
// element) are fused into one handler, which leaves the value's reference count alone. A load whose
// value is used within the same straight run of code, by an instruction that takes or drops it,
// before anything can store to or take the address of its local or argument, borrows the object
// instead of counting a reference. The address of a local or argument taken only to call a bound
// native instance method on it is loaded as the value held there.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/opcodes.h"
#include "interpreter/script_instruction.h"
#include "interpreter/stack_check.h"

namespace interp {

// The fused handlers, in the order of their ops:
// - SlotField: a local or argument, then ldfld of an interpreted instance field.
// - SlotDupField: a local or argument, dup, then ldfld of an interpreted instance field (the
//   object stays below the field's value, as compound assignments to a field need it).
// - SlotLength: a local or argument, then ldlen.
// - SlotElement: two locals or arguments (array, index), then ldelem.i4.
// - SlotConstAdd..SlotConstShrUn: a local or argument, ldc.i4, then a binary operation of the two
//   (in code order: add, sub, mul, and, or, xor, shl, shr, shr.un).
// - LocalStep: a local, ldc.i4, add or sub, then stloc to the same local (a counter step).
// - SlotConstBeq..SlotConstBltUn: a local or argument, ldc.i4, then a compare-and-branch (in code
//   order: beq, bge, bgt, ble, blt, bne.un, bge.un, bgt.un, ble.un, blt.un).
// - SlotBorrow: a local or argument loaded with `borrows` set.
// - StlocReturn: stloc, a br to ldloc of the same local, then ret (how a method compiled for
//   debugging returns its value).
// clang-format off
#define INTERP_FUSED_OPS(X) \
  X(SlotField) \
  X(SlotDupField) \
  X(SlotLength) \
  X(SlotElement) \
  X(SlotConstAdd) \
  X(SlotConstSub) \
  X(SlotConstMul) \
  X(SlotConstAnd) \
  X(SlotConstOr) \
  X(SlotConstXor) \
  X(SlotConstShl) \
  X(SlotConstShr) \
  X(SlotConstShrUn) \
  X(LocalStep) \
  X(SlotConstBeq) \
  X(SlotConstBge) \
  X(SlotConstBgt) \
  X(SlotConstBle) \
  X(SlotConstBlt) \
  X(SlotConstBneUn) \
  X(SlotConstBgeUn) \
  X(SlotConstBgtUn) \
  X(SlotConstBleUn) \
  X(SlotConstBltUn) \
  X(SlotBorrow) \
  X(StlocReturn)
// clang-format on

// A record's handler: below kCodeCount, the handler of that instruction code (opcodes.def names
// it); then the fused sequences; then the handler of a code outside the instruction set.
enum DispatchOp : int32_t {
  kOpNone = -1,  // no fused handler fits
  kOpLastCode = kCodeCount - 1,
#define INTERP_FUSED_OP_ENUM(name) kOp##name,
  INTERP_FUSED_OPS(INTERP_FUSED_OP_ENUM)
#undef INTERP_FUSED_OP_ENUM
      kOpUnknown,
  kOpCount
};

// The handler of an instruction code on its own.
int32_t DispatchOpOf(int32_t code);

// Sets every record's handler, fusing the sequences above where no branch or handler enters
// their later instructions.
void AssignDispatch(std::vector<ScriptInstruction>& code,
                    const std::vector<ScriptHandlerClause>& clauses);

}  // namespace interp
