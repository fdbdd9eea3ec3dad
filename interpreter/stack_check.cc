// The evaluation-stack check of prepared bodies.
#include "interpreter/stack_check.h"

#include <algorithm>

#include "interpreter/faults.h"
#include "interpreter/opcodes.h"
#include "interpreter/stack_effects.h"

namespace interp {

namespace {

// Far above what compiled code needs, small enough that a frame's room stays modest.
constexpr int32_t kMaxDepth = 4096;

}  // namespace

// Walks the body with a worklist: an instruction is queued only when its entry depth is first set,
// so each is processed at most once and loops end. Code that no path or clause reaches is never
// checked.
int32_t CheckStack(const std::vector<ScriptInstruction>& code,
                   const std::vector<ScriptHandlerClause>& clauses, bool returns_value,
                   const std::function<CallEffect(const ScriptInstruction&)>& call_effect,
                   const std::string& method) {
  const int32_t n = static_cast<int32_t>(code.size());
  // The checks rely on this throwing: code after a failed range test indexes the vectors without
  // testing again.
  auto invalid = [&](const char* what, int32_t index) {
    std::string where = index >= 0 && index < n ? code[index].ToString() : "end of body";
    ThrowInvalidProgram("Invalid body of " + method + " at " + where + ": " + what);
  };
  if (n == 0) invalid("empty body", -1);
  // Depth on entry to each instruction; -1 means not reached yet.
  std::vector<int32_t> depth(n, -1);
  std::vector<int32_t> work;
  int32_t max_depth = 0;
  auto reach = [&](int32_t index, int32_t d, int32_t from) {
    if (index < 0 || index >= n) invalid("control leaves the body", from);
    if (depth[index] == -1) {
      depth[index] = d;
      work.push_back(index);
    } else if (depth[index] != d) {
      // A loop whose body nets one push comes back to its head with depth 1 against the recorded 0
      // and is refused here.
      invalid("stack depths differ where paths meet", index);
    }
  };
  reach(0, 0, 0);
  for (const ScriptHandlerClause& c : clauses) {
    if (c.try_start < 0 || c.try_start > c.try_end || c.try_end > n || c.handler_start < 0 ||
        c.handler_start >= n || c.handler_end < c.handler_start || c.handler_end > n) {
      invalid("exception clause out of range", -1);
    }
    const bool takes_exception =
        c.kind == ScriptHandlerClause::kCatch || c.kind == ScriptHandlerClause::kFilter;
    // No branch leads to a handler, so each is seeded as a further entry point: depth 1 for the
    // exception object, 0 for finally and fault.
    reach(c.handler_start, takes_exception ? 1 : 0, c.handler_start);
    if (c.kind == ScriptHandlerClause::kFilter) {
      if (c.filter_start < 0 || c.filter_start >= n) invalid("filter out of range", -1);
      reach(c.filter_start, 1, c.filter_start);
    }
  }
  while (!work.empty()) {
    int32_t i = work.back();
    work.pop_back();
    const ScriptInstruction& ins = code[i];
    StackEffect e = StackEffectOf(ins.code);
    int32_t pops = e.pops;
    int32_t pushes = e.pushes;
    // The table holds -1 where a count depends on the method, so the real counts must replace it
    // before the arithmetic below.
    if (ins.code == kCall || ins.code == kCallvirt || ins.code == kNewobj) {
      CallEffect c = call_effect(ins);
      pops = c.pops;
      pushes = c.pushes;
    } else if (ins.code == kCalli) {
      pops = 0;
      pushes = 0;
    } else if (ins.code == kRet) {
      pops = returns_value ? 1 : 0;
    }
    int32_t d = depth[i];
    if (d < pops) invalid("stack underflow", i);
    // Entering at depth 3, a call that pops 2 and pushes 1 leaves 2, the depth its successors are
    // entered with.
    d = d - pops + pushes;
    if (d > kMaxDepth) invalid("stack too deep", i);
    max_depth = std::max(max_depth, d);
    switch (e.flow) {
      case FlowKind::kNext:
        reach(i + 1, d, i);
        break;
      case FlowKind::kBranch:
        reach(ins.branch_target, d, i);
        break;
      case FlowKind::kCondBranch:
        reach(ins.branch_target, d, i);
        reach(i + 1, d, i);
        break;
      case FlowKind::kSwitch:
        for (int32_t t : ins.switch_targets) reach(t, d, i);
        reach(i + 1, d, i);
        break;
      case FlowKind::kLeave:
        // Leave discards what is on the stack, so paths leaving at depths 2 and 0 can share a
        // target.
        reach(ins.branch_target, 0, i);
        break;
      case FlowKind::kReturn:
        // The result is already popped from d, so a body returning a value must reach ret with
        // exactly one.
        if (d != 0 && ins.code == kRet) invalid("values left on the stack at ret", i);
        break;
      case FlowKind::kThrow:
      case FlowKind::kEndHandler:
        break;
    }
  }
  // Exception dispatch pushes the exception at a handler's start.
  return std::max(max_depth, 1);
}

}  // namespace interp
