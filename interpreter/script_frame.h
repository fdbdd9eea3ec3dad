// One interpreted method invocation: its program counter and its arguments, locals and
// evaluation stack, which all live in the thread's ScriptStack. Frames link to their caller so
// the context can describe the calls in progress without a separate list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/script_slot.h"

namespace interp {

class ScriptMethodBody;
class ScriptMethodWrapper;

class ScriptFrame;

// Where an endfinally goes: on to the leave target, or on with an exception's unwinding.
struct ScriptFinallyExit {
  int32_t leave_target = -1;  // -1 while unwinding an exception
  // The clauses still to run (indexes into the body's clauses), innermost first.
  std::vector<int32_t> pending;
  rt::Ref<rt::Object> exception;
  int32_t fault_pc = 0;
  int32_t next_clause = 0;
  int32_t running = -1;  // the clause whose handler runs now
  // The handler the exception's first pass chose: a frame and its clause; none when no frame of
  // the run takes it.
  ScriptFrame* target = nullptr;
  int32_t target_clause = -1;
};

// An exception between its two passes: where its unwinding stands (the pc it was raised at in the
// frame unwinding now, and the first clause of that frame still to look at) and where it goes.
struct ScriptUnwind {
  rt::Ref<rt::Object> exception;
  int32_t fault_pc = 0;
  int32_t first_clause = 0;
  ScriptFrame* target = nullptr;
  int32_t target_clause = -1;
};

// An exception a catch handler of the frame took, kept for rethrow.
struct ScriptCaughtException {
  int32_t clause;
  rt::Ref<rt::Object> exception;
};

class ScriptFrame {
 public:
  ScriptFrame() = default;
  ScriptFrame(ScriptMethodWrapper* method, ScriptMethodBody* body, ScriptSlot* arguments,
              int32_t argument_count) {
    Enter(method, body, arguments, argument_count);
  }
  // Starts the frame of a new call (a frame is reused once its call ended); the slots are set by
  // the caller.
  void Enter(ScriptMethodWrapper* method, ScriptMethodBody* body, ScriptSlot* arguments,
             int32_t argument_count);

  ScriptMethodWrapper* Method() const { return method_; }
  // Whether the method gives a result, which ret leaves in args[0].
  bool ReturnsValue() const { return returns_value_; }
  ScriptMethodBody* Body() const { return body_; }
  const std::string& Name() const;
  int32_t pc = 0;
  ScriptSlot* args() const { return args_; }
  int32_t ArgumentCount() const { return arg_count_; }
  ScriptSlot* locals = nullptr;
  int32_t local_count = 0;
  ScriptSlot* stack = nullptr;  // bottom of the evaluation stack
  ScriptSlot* sp = nullptr;     // one past its top
  ScriptFrame* caller = nullptr;
  // A filter's run: the frame shares the locals and arguments of the frame whose clause it
  // judges, and endfilter ends the run with its verdict in `filter_accepted`.
  bool runs_filter = false;
  bool filter_accepted = false;
  std::vector<ScriptFinallyExit> finally_exits;
  std::vector<ScriptCaughtException> caught;

 private:
  ScriptMethodWrapper* method_ = nullptr;
  ScriptMethodBody* body_ = nullptr;
  ScriptSlot* args_ = nullptr;
  int32_t arg_count_ = 0;
  bool returns_value_ = false;
};

}  // namespace interp
