// Choosing each prepared instruction's handler, and fusing the short sequences the dispatch loop
// runs at once.
#include "interpreter/script_dispatch.h"

#include <algorithm>

#include "interpreter/exact_class.h"
#include "interpreter/native_type_wrapper.h"
#include "interpreter/opcodes.h"
#include "interpreter/stack_effects.h"

namespace interp {

namespace {

// The local (>= 0) or argument (~index) a load reads; none (kNoSlot) for other codes.
constexpr int32_t kNoSlot = INT32_MIN;

int32_t LoadedSlot(const ScriptInstruction& ins) {
  switch (ins.code) {
    case kLdloc_0:
    case kLdloc_1:
    case kLdloc_2:
    case kLdloc_3:
      return ins.code - kLdloc_0;
    case kLdloc_S:
    case kLdloc:
      return ins.int32_operand;
    case kLdarg_0:
    case kLdarg_1:
    case kLdarg_2:
    case kLdarg_3:
      return ~(ins.code - kLdarg_0);
    case kLdarg_S:
    case kLdarg:
      return ~ins.int32_operand;
    default:
      return kNoSlot;
  }
}

bool IsBranch(int32_t code) {
  return (code >= kBr_S && code <= kBlt_Un) || code == kLeave || code == kLeave_S;
}

bool IsLdcI4(int32_t code) { return code >= kLdc_I4_M1 && code <= kLdc_I4; }

// The fused handler of a local or argument, ldc.i4 and `code`; kOpGeneral when none fits.
int32_t SlotConstOp(int32_t code) {
  switch (code) {
    case kAdd:
    case kSub:
    case kMul:
      return kOpSlotConstAdd + (code - kAdd);
    case kAnd:
    case kOr:
    case kXor:
    case kShl:
    case kShr:
    case kShr_Un:
      return kOpSlotConstAnd + (code - kAnd);
    default:
      if (code >= kBeq_S && code <= kBlt_Un_S) return kOpSlotConstBeq + (code - kBeq_S);
      if (code >= kBeq && code <= kBlt_Un) return kOpSlotConstBeq + (code - kBeq);
      return kOpGeneral;
  }
}

bool IsLdlocOf(const ScriptInstruction& ins, int32_t local) {
  if (ins.code >= kLdloc_0 && ins.code <= kLdloc_3) return ins.code - kLdloc_0 == local;
  return (ins.code == kLdloc_S || ins.code == kLdloc) && ins.int32_operand == local;
}

bool IsStlocOf(const ScriptInstruction& ins, int32_t local) {
  if (ins.code >= kStloc_0 && ins.code <= kStloc_3) return ins.code - kStloc_0 == local;
  return (ins.code == kStloc_S || ins.code == kStloc) && ins.int32_operand == local;
}

bool StoresTo(const ScriptInstruction& ins, int32_t slot) {
  if (slot >= 0) return IsStlocOf(ins, slot);
  return (ins.code == kStarg_S || ins.code == kStarg) && ins.int32_operand == ~slot;
}

// The locals and arguments (in LoadedSlot's form) whose address the body takes: code reached
// through the address may change them at any time.
std::vector<int32_t> AddressedSlots(const std::vector<ScriptInstruction>& code) {
  std::vector<int32_t> slots;
  for (const ScriptInstruction& ins : code) {
    if (ins.code == kLdloca_S || ins.code == kLdloca) slots.push_back(ins.int32_operand);
    if (ins.code == kLdarga_S || ins.code == kLdarga) slots.push_back(~ins.int32_operand);
  }
  return slots;
}

// Instructions that take an object operand off the stack and either drop it or keep what they
// need of it (a copy owns its reference), and whose use of it ends before they finish: a call's
// arguments are the callee's, which ends before the caller goes on.
bool TakesBorrowed(int32_t code) {
  switch (code) {
    case kLdfld:
    case kStfld:
    case kLdlen:
    case kLdelema:
    case kCall:
    case kCallvirt:
    case kPop:
    case kRet:
    case kBrfalse_S:
    case kBrfalse:
    case kBrtrue_S:
    case kBrtrue:
      return true;
    default:
      return (code >= kLdelem_I1 && code <= kLdelem_Ref) || code == kLdelem_Any ||
             (code >= kStelem_I && code <= kStelem_Ref) || code == kStelem_Any;
  }
}

// Whether the value of `slot` loaded just before `start`, with `above` values pushed over it, is
// used in the same straight run of code (nothing jumps in or out on the way) by an instruction that
// takes a borrowed object, with no store to `slot` before it.
bool UsedBeforeChange(const std::vector<ScriptInstruction>& code, const std::vector<bool>& entered,
                      size_t start, int32_t above, int32_t slot) {
  int32_t depth = above;
  for (size_t j = start; j < code.size(); ++j) {
    const ScriptInstruction& ins = code[j];
    if (entered[j] || StoresTo(ins, slot)) return false;
    const StackEffect effect = StackEffectOf(ins.code);
    int32_t pops = effect.pops;
    int32_t pushes = effect.pushes;
    if (ins.code == kDup) {
      // A copy of the top (which owns its reference) goes above it.
      pops = 0;
      pushes = 1;
    } else if (ins.code == kCall || ins.code == kCallvirt) {
      pops = ins.call_arguments;
      pushes = ins.call_returns ? 1 : 0;
    } else if (ins.code == kRet) {
      pops = depth + 1;
    }
    if (pops < 0 || pushes < 0) return false;
    if (pops > depth) return TakesBorrowed(ins.code);
    if (effect.flow != FlowKind::kNext) return false;
    depth += pushes - pops;
  }
  return false;
}

bool IsPlainLoad(int32_t op) { return op >= kOpLdarg0 && op <= kOpLdloc; }

// Whether code[i], a store to a local, is followed by a br to a load of that local and ret: the
// value stored is returned through the local without running the branch and the load.
bool StoresAndReturns(const std::vector<ScriptInstruction>& code, size_t i) {
  const ScriptInstruction& ins = code[i];
  if (!(ins.code >= kStloc_0 && ins.code <= kStloc_3) && ins.code != kStloc_S &&
      ins.code != kStloc) {
    return false;
  }
  const int32_t local = ins.code <= kStloc_3 ? ins.code - kStloc_0 : ins.int32_operand;
  if (i + 1 >= code.size() || (code[i + 1].code != kBr && code[i + 1].code != kBr_S)) {
    return false;
  }
  const size_t target = static_cast<size_t>(code[i + 1].branch_target);
  return target + 1 < code.size() && IsLdlocOf(code[target], local) &&
         code[target + 1].code == kRet;
}

// The handler of an address load that can load the value instead (kOpGeneral when it cannot): a
// bound native instance method called with no argument but the address reads the value there
// (a struct's box itself, not a copy) and never keeps the address, so the call works on the value
// alike and no address object is made per call (foreach over a native collection calls MoveNext
// and Current so). Constructors write through the address, static methods take it as an argument.
int32_t AddressLoadOp(const std::vector<ScriptInstruction>& code, const std::vector<bool>& entered,
                      size_t i) {
  const int32_t load = code[i].code;
  const bool local = load == kLdloca_S || load == kLdloca;
  if ((!local && load != kLdarga_S && load != kLdarga) || i + 1 >= code.size() || entered[i + 1]) {
    return kOpGeneral;
  }
  const ScriptInstruction& call = code[i + 1];
  if ((call.code != kCall && call.code != kCallvirt) || call.call_arguments != 1) return kOpGeneral;
  const auto* native = ExactCast<NativeMethodWrapper>(call.resolved_method);
  if (!native || native->IsStatic() || native->IsConstructor()) return kOpGeneral;
  return local ? kOpLdloc : kOpLdarg;
}

}  // namespace

int32_t DispatchOpOf(int32_t code) {
  switch (code) {
    case kLdarg_0:
      return kOpLdarg0;
    case kLdarg_1:
      return kOpLdarg1;
    case kLdarg_2:
      return kOpLdarg2;
    case kLdarg_3:
      return kOpLdarg3;
    case kLdarg_S:
    case kLdarg:
      return kOpLdarg;
    case kLdloc_0:
      return kOpLdloc0;
    case kLdloc_1:
      return kOpLdloc1;
    case kLdloc_2:
      return kOpLdloc2;
    case kLdloc_3:
      return kOpLdloc3;
    case kLdloc_S:
    case kLdloc:
      return kOpLdloc;
    case kStloc_0:
    case kStloc_1:
    case kStloc_2:
    case kStloc_3:
    case kStloc_S:
    case kStloc:
      return kOpStloc;
    case kStarg_S:
    case kStarg:
      return kOpStarg;
    case kLdnull:
      return kOpLdnull;
    case kLdc_I4_M1:
    case kLdc_I4_0:
    case kLdc_I4_1:
    case kLdc_I4_2:
    case kLdc_I4_3:
    case kLdc_I4_4:
    case kLdc_I4_5:
    case kLdc_I4_6:
    case kLdc_I4_7:
    case kLdc_I4_8:
    case kLdc_I4_S:
    case kLdc_I4:
      return kOpLdcI4;
    case kLdc_I8:
      return kOpLdcI8;
    case kLdc_R4:
      return kOpLdcR4;
    case kLdc_R8:
      return kOpLdcR8;
    case kLdstr:
      return kOpLdstr;
    case kDup:
      return kOpDup;
    case kPop:
      return kOpPop;
    case kRet:
      return kOpRet;
    case kBr_S:
    case kBr:
      return kOpBr;
    case kBrfalse_S:
    case kBrfalse:
      return kOpBrfalse;
    case kBrtrue_S:
    case kBrtrue:
      return kOpBrtrue;
    case kBeq_S:
    case kBeq:
      return kOpBeq;
    case kBne_Un_S:
    case kBne_Un:
      return kOpBneUn;
    case kBge_S:
    case kBge:
      return kOpBge;
    case kBge_Un_S:
    case kBge_Un:
      return kOpBgeUn;
    case kBgt_S:
    case kBgt:
      return kOpBgt;
    case kBgt_Un_S:
    case kBgt_Un:
      return kOpBgtUn;
    case kBle_S:
    case kBle:
      return kOpBle;
    case kBle_Un_S:
    case kBle_Un:
      return kOpBleUn;
    case kBlt_S:
    case kBlt:
      return kOpBlt;
    case kBlt_Un_S:
    case kBlt_Un:
      return kOpBltUn;
    case kCeq:
      return kOpCeq;
    case kCgt:
      return kOpCgt;
    case kCgt_Un:
      return kOpCgtUn;
    case kClt:
      return kOpClt;
    case kClt_Un:
      return kOpCltUn;
    case kAdd:
      return kOpAdd;
    case kSub:
      return kOpSub;
    case kMul:
      return kOpMul;
    case kAnd:
      return kOpAnd;
    case kOr:
      return kOpOr;
    case kXor:
      return kOpXor;
    case kDiv:
      return kOpDiv;
    case kDiv_Un:
      return kOpDivUn;
    case kRem:
      return kOpRem;
    case kRem_Un:
      return kOpRemUn;
    case kShl:
    case kShr:
    case kShr_Un:
      return kOpShift;
    case kConv_I4:
    case kConv_I:
      return kOpConvI4;
    case kConv_I8:
      return kOpConvI8;
    case kConv_R8:
      return kOpConvR8;
    case kCall:
    case kCallvirt:
      return kOpCall;
    case kNewobj:
      return kOpNewobj;
    case kLdfld:
      return kOpLdfld;
    case kStfld:
      return kOpStfld;
    case kLdsfld:
      return kOpLdsfld;
    case kStsfld:
      return kOpStsfld;
    case kLdlen:
      return kOpLdlen;
    case kLdelem_I1:
    case kLdelem_U1:
    case kLdelem_I2:
    case kLdelem_U2:
    case kLdelem_I4:
      return kOpLdelemI4;
    case kLdelem_Ref:
      return kOpLdelemRef;
    case kStelem_I4:
      return kOpStelemI4;
    case kNop:
      return kOpNop;
    default:
      return kOpGeneral;
  }
}

void AssignDispatch(std::vector<ScriptInstruction>& code,
                    const std::vector<ScriptHandlerClause>& clauses) {
  // Instructions that execution can enter other than from the one before.
  std::vector<bool> entered(code.size() + 1, false);
  auto enter = [&](int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < entered.size()) entered[index] = true;
  };
  for (const ScriptInstruction& ins : code) {
    if (IsBranch(ins.code)) enter(ins.branch_target);
    for (int32_t target : ins.switch_targets) enter(target);
  }
  for (const ScriptHandlerClause& c : clauses) {
    enter(c.try_start);
    enter(c.try_end);
    enter(c.handler_start);
    enter(c.handler_end);
    enter(c.filter_start);
  }
  for (size_t i = 0; i < code.size(); ++i) {
    ScriptInstruction& ins = code[i];
    ins.op = DispatchOpOf(ins.code);
    if (int32_t op = AddressLoadOp(code, entered, i); op != kOpGeneral) {
      ins.op = op;
      continue;
    }
    if (StoresAndReturns(code, i)) {
      ins.op = kOpStlocReturn;
      continue;
    }
    const int32_t first = LoadedSlot(ins);
    if (first == kNoSlot || i + 1 >= code.size() || entered[i + 1]) continue;
    const ScriptInstruction& next = code[i + 1];
    if (next.code == kLdfld && next.field_slot >= 0) {
      ins.op = kOpSlotField;
      ins.fused_slots[0] = first;
    } else if (next.code == kDup && i + 2 < code.size() && !entered[i + 2] &&
               code[i + 2].code == kLdfld && code[i + 2].field_slot >= 0) {
      ins.op = kOpSlotDupField;
      ins.fused_slots[0] = first;
    } else if (next.code == kLdlen) {
      ins.op = kOpSlotLength;
      ins.fused_slots[0] = first;
    } else if (const int32_t second = LoadedSlot(next); second != kNoSlot && i + 2 < code.size() &&
                                                        !entered[i + 2] &&
                                                        code[i + 2].code == kLdelem_I4) {
      ins.op = kOpSlotElement;
      ins.fused_slots[0] = first;
      ins.fused_slots[1] = second;
    } else if (IsLdcI4(next.code) && i + 2 < code.size() && !entered[i + 2]) {
      const ScriptInstruction& operation = code[i + 2];
      if (first >= 0 && (operation.code == kAdd || operation.code == kSub) && i + 3 < code.size() &&
          !entered[i + 3] && IsStlocOf(code[i + 3], first)) {
        // The step as an addend: subtracting k adds its two's complement.
        uint32_t k = static_cast<uint32_t>(next.int32_operand);
        ins.op = kOpLocalStep;
        ins.fused_slots[0] = first;
        ins.fused_slots[1] = static_cast<int32_t>(operation.code == kAdd ? k : 0u - k);
      } else if (int32_t op = SlotConstOp(operation.code); op != kOpGeneral) {
        ins.op = op;
        ins.fused_slots[0] = first;
      }
    }
  }
  const std::vector<int32_t> addressed = AddressedSlots(code);
  for (size_t i = 0; i < code.size(); ++i) {
    ScriptInstruction& ins = code[i];
    const int32_t slot = LoadedSlot(ins);
    if (slot == kNoSlot || std::find(addressed.begin(), addressed.end(), slot) != addressed.end()) {
      continue;
    }
    if (IsPlainLoad(ins.op) && UsedBeforeChange(code, entered, i + 1, 0, slot)) {
      ins.op = kOpSlotBorrow;
      ins.fused_slots[0] = slot;
      ins.borrows = true;
    } else if (ins.op == kOpSlotDupField) {
      // The object stays below the field's value until the store that ends the compound
      // assignment.
      ins.borrows = UsedBeforeChange(code, entered, i + 3, 1, slot);
    }
  }
}

}  // namespace interp
