// The preparation-time check of a body's evaluation stack: every path is walked once with the
// instructions' stack effects, so a body that would pop an empty stack, grow past its frame's
// room, reach an instruction with two different depths or fall off its end is refused before it
// runs, and the dispatch loop needs no checks of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interpreter/script_instruction.h"

namespace interp {

// A protected region and its handler, as list indexes (end indexes are exclusive).
struct ScriptHandlerClause {
  enum Kind : int32_t { kCatch = 0, kFilter = 1, kFinally = 2, kFault = 4 };
  Kind kind = kCatch;
  int32_t try_start = 0;
  int32_t try_end = 0;
  int32_t handler_start = 0;
  int32_t handler_end = 0;
  int32_t filter_start = -1;
  IScriptType* catch_type = nullptr;
};

struct CallEffect {
  int32_t pops;
  int32_t pushes;
};

// Returns the largest depth any instruction reaches; raises an invalid-program fault naming
// `method` when the body is not well formed. `call_effect` gives the effect of a call, callvirt
// or newobj at an index; `returns_value` says whether ret pops the result.
int32_t CheckStack(const std::vector<ScriptInstruction>& code,
                   const std::vector<ScriptHandlerClause>& clauses, bool returns_value,
                   const std::function<CallEffect(const ScriptInstruction&)>& call_effect,
                   const std::string& method);

}  // namespace interp
