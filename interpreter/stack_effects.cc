// Stack effects of the instruction codes, from the opcode list.
#include "interpreter/stack_effects.h"

#include <array>

#include "interpreter/opcodes.h"

namespace interp {

namespace {

constexpr std::array<StackEffect, kCodeCount> kEffects = {{
#define OPCODE(member, reader, mnemonic, encoding, operand, pops, pushes, flow, ...) \
  {pops, pushes, FlowKind::k##flow},
#include "modulereader/opcodes.def"
#undef OPCODE
}};

}  // namespace

StackEffect StackEffectOf(int32_t code) {
  // A code past the instruction set ends the path, as an unknown instruction faults.
  if (code < 0 || code >= kCodeCount) return {0, 0, FlowKind::kThrow};
  return kEffects[static_cast<size_t>(code)];
}

}  // namespace interp
