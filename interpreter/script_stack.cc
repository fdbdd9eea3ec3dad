// The per-thread interpreter stack.
#include "interpreter/script_stack.h"

namespace interp {

ScriptStack::ScriptStack(size_t slots)
    : base_(new ScriptSlot[slots]), top_(base_.get()), limit_(base_.get() + slots) {}

void ScriptStack::Overflow() {
  ThrowInvalidOperation("The interpreter stack is exhausted (recursion too deep).");
}

}  // namespace interp
