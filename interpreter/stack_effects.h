// How each instruction changes the evaluation stack's depth and where control goes after it. Body
// preparation walks every path with these so the dispatch loop can trust a body never to pop an
// empty stack or to push past the room its frame reserved.
#pragma once

#include <cstdint>

namespace interp {

enum class FlowKind : uint8_t {
  kNext,        // falls through
  kBranch,      // unconditional jump to the branch target
  kCondBranch,  // branch target or fall through
  kSwitch,      // one of the switch targets or fall through
  kReturn,      // ret
  kThrow,       // throw, rethrow: leaves the body
  kLeave,       // leave: empties the stack, jumps
  kEndHandler,  // endfinally, endfilter
};

struct StackEffect {
  // -1 marks a count that depends on the resolved method (calls, newobj, ret).
  int8_t pops;
  int8_t pushes;
  FlowKind flow;
};

StackEffect StackEffectOf(int32_t code);

}  // namespace interp
