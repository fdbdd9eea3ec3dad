// One prepared instruction: the opcode's dense code with its operand already decoded into the
// form its handler reads (branch targets as list indexes, tokens as resolved interpreter members,
// constants as typed values), so the dispatch loop does no lookups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/object.h"

namespace interp {

class IScriptType;
class IScriptMethod;
class IScriptField;

struct ScriptInstruction {
  int32_t offset = 0;
  int32_t code = 0;
  // The dispatch loop's handler (a DispatchOp): the code's own, or a fused sequence's.
  int32_t op = 0;
  // Start line of the instruction's sequence point; -1 without one.
  int32_t line = -1;
  // List index of the branch target (branches and leave).
  int32_t branch_target = 0;
  union {
    int32_t int32_operand;
    int64_t int64_operand;
    float float32_operand;
    double float64_operand;
  };
  IScriptType* resolved_type = nullptr;
  IScriptField* resolved_field = nullptr;
  IScriptMethod* resolved_method = nullptr;
  // The text of ldstr, made once so every execution pushes the same string object.
  rt::Ref<rt::Object> text_operand;
  // What ldtoken pushes, not counted: a type or field of this runtime owns, through its methods,
  // the bodies that name it, and a count would keep both alive after the runtime is gone. Native
  // types belong to the registry; a field's initial data, a byte array made for this
  // instruction, is held by `token_data`.
  rt::Object* token_operand = nullptr;
  rt::Ref<rt::Object> token_data;
  std::vector<int32_t> switch_targets;
  // Stores to a local or an argument of a value type: the value is copied on the way in.
  bool copies_value = false;
  // Field instructions on an interpreted instance field: its slot and cell code; -1 otherwise.
  int32_t field_slot = -1;
  int32_t field_code = 0;
  // Calls and newobj: the argument slots popped (with `this`) and whether a result is pushed.
  int32_t call_arguments = 0;
  bool call_returns = false;
  // Fused sequences: the locals (index) or arguments (~index) they read.
  int32_t fused_slots[2] = {0, 0};
  // A load of a local or argument (fused or not) whose object value is used before anything can
  // change the local or argument: the value is pushed without a reference count of its own.
  bool borrows = false;
  // Inline cache of virtual dispatch: the receiver's type last seen and the method that ran, and
  // the pair before it (a call site often alternates between two types).
  const void* cached_receiver = nullptr;
  IScriptMethod* cached_target = nullptr;
  const void* previous_receiver = nullptr;
  IScriptMethod* previous_target = nullptr;

  ScriptInstruction() : int64_operand(0) {}

  // The method this call ran for a receiver of the given type, when the type is one of the two
  // last seen; none otherwise.
  IScriptMethod* CachedTarget(const void* receiver) const {
    if (cached_receiver == receiver) return cached_target;
    if (previous_receiver == receiver) return previous_target;
    return nullptr;
  }

  // The trace text: "IL_" and the offset as four hex digits, ": ", the code's name.
  std::string ToString() const;
};

}  // namespace interp
