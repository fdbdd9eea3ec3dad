// Choosing each prepared instruction's handler, and fusing the short sequences the dispatch loop
// runs at once.
#include "interpreter/script_dispatch.h"

#include <algorithm>

#include "interpreter/exact_class.h"
#include "interpreter/intrinsics.h"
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

// The fused handler of a local or argument, ldc.i4 and `code`; kOpNone when none fits.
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
      return kOpNone;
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

bool IsPlainLoad(int32_t op) {
  return (op >= kLdarg_0 && op <= kLdloc_3) || op == kLdarg_S || op == kLdloc_S || op == kLdarg ||
         op == kLdloc;
}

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

// The handler of an address load that can load the value instead (kOpNone when it cannot): an
// interpreted instance field read at once through the address reads it from the value; a
// bound native instance method called with no argument but the address reads the value there
// (a struct's box itself, not a copy) and never keeps the address, so the call works on the value
// alike and no address object is made per call (foreach over a native collection calls MoveNext
// and Current so). Constructors write through the address, static methods take it as an argument.
int32_t AddressLoadOp(const std::vector<ScriptInstruction>& code, const std::vector<bool>& entered,
                      size_t i) {
  const int32_t load = code[i].code;
  const bool local = load == kLdloca_S || load == kLdloca;
  if ((!local && load != kLdarga_S && load != kLdarga) || i + 1 >= code.size() || entered[i + 1]) {
    return kOpNone;
  }
  const ScriptInstruction& call = code[i + 1];
  // ldfld reads the field of a structure as it stands in the slot, whether given the slot's
  // address or the structure itself.
  if (call.code == kLdfld && call.field_slot >= 0) return local ? kLdloc : kLdarg;
  if ((call.code != kCall && call.code != kCallvirt) || call.call_arguments != 1) return kOpNone;
  const auto* native = ExactCast<NativeMethodWrapper>(call.resolved_method);
  if (!native || native->IsStatic() || native->IsConstructor()) return kOpNone;
  return local ? kLdloc : kLdarg;
}

}  // namespace

int32_t DispatchOpOf(int32_t code) {
  return code >= 0 && code < kCodeCount ? code : static_cast<int32_t>(kOpUnknown);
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
    if (ins.code == kCall) {
      // A call of Object's constructor from a constructor only takes `this` off the stack.
      const auto* intrinsic = ExactCast<IntrinsicMethod>(ins.resolved_method);
      if (intrinsic && intrinsic->IsEmptyBaseConstructor()) {
        ins.op = kPop;
        continue;
      }
    }
    if (int32_t op = AddressLoadOp(code, entered, i); op != kOpNone) {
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
      } else if (int32_t op = SlotConstOp(operation.code); op != kOpNone) {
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
