// Exception handling of the dispatch loop: leave and endfinally, the two passes of a managed fault
// (the search for its handler, running filters, then the unwinding that runs finally and fault
// blocks up to that handler), filters as runs of their own, catch entry and rethrow.
#include <string>
#include <utility>
#include <vector>

#include "interpreter/faults.h"
#include "interpreter/script_method_body.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_types.h"
#include "runtime/exception.h"
#include "runtime/type.h"

namespace interp {

namespace {

// Control moving to pc leaves every handler that does not hold it: the finally blocks and catch
// handlers left that way are forgotten. Handlers nest, so those are at the back of both lists.
void DropHandlersLeft(ScriptFrame& frame, int32_t pc) {
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  // Handler ranges are half open: one from 20 to 30 holds 29 but not 30. Each loop stops at the
  // first entry that holds pc, so with a finally at 20 to 30 inside a catch at 10 to 40, moving to
  // 35 drops the finally and keeps the catch.
  auto holds = [&](int32_t clause) {
    const ScriptHandlerClause& c = clauses[static_cast<size_t>(clause)];
    return pc >= c.handler_start && pc < c.handler_end;
  };
  while (!frame.finally_exits.empty() && !holds(frame.finally_exits.back().running)) {
    frame.finally_exits.pop_back();
  }
  while (!frame.caught.empty() && !holds(frame.caught.back().clause)) frame.caught.pop_back();
}

bool Protects(const ScriptHandlerClause& c, int32_t pc) {
  return pc >= c.try_start && pc < c.try_end;
}

bool Catches(const ScriptHandlerClause& c, const rt::Type* type) {
  // A clause whose type did not resolve, or has no platform type, catches nothing, and the search
  // goes on.
  return c.catch_type && c.catch_type->PlatformType() &&
         c.catch_type->PlatformType()->IsAssignableFrom(type);
}

}  // namespace

void ScriptThreadContext::ThrowBudgetExhausted() const {
  throw InstructionBudgetExhausted(budget_);
}

int32_t ScriptThreadContext::Leave(ScriptFrame& frame, int32_t from, int32_t target) {
  // The finally blocks of the protected regions the leave exits, innermost first.
  ScriptFinallyExit exit;
  exit.leave_target = target;
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  for (size_t i = 0; i < clauses.size(); ++i) {
    const ScriptHandlerClause& c = clauses[i];
    if (c.kind != ScriptHandlerClause::kFinally) continue;
    // A finally runs when the leave starts inside its try block and ends outside it. Leaving from
    // 5 to 15 with blocks 0 to 10 and 0 to 20 runs the first finally; leaving to 25 runs both in
    // table order.
    if (Protects(c, from) && !Protects(c, target)) exit.pending.push_back(static_cast<int32_t>(i));
  }
  // This has to come before the new exit is added. The target lies outside the finally about to
  // run, so pruning afterwards would remove the new entry at once.
  DropHandlersLeft(frame, target);
  if (exit.pending.empty()) return target;
  exit.running = exit.pending.front();
  int32_t first = clauses[exit.running].handler_start;
  exit.pending.erase(exit.pending.begin());
  frame.finally_exits.push_back(std::move(exit));
  return first;
}

// False means frame.pc has been set and the frame runs on. True means an exception was passing
// through, and `unwind` is filled for the caller to go on with UnwindFrame.
bool ScriptThreadContext::EndFinally(ScriptFrame& frame, ScriptUnwind& unwind) {
  if (frame.finally_exits.empty()) ThrowInvalidProgram("endfinally outside a finally block");
  ScriptFinallyExit& exit = frame.finally_exits.back();
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  if (!exit.pending.empty()) {
    exit.running = exit.pending.front();
    frame.pc = clauses[exit.running].handler_start;
    exit.pending.erase(exit.pending.begin());
    return false;
  }
  // Leave sets leave_target and UnwindFrame does not, which tells the two kinds of exit apart. The
  // target is read before pop_back, because `exit` refers into the list.
  if (exit.leave_target >= 0) {
    frame.pc = exit.leave_target;
    frame.finally_exits.pop_back();
    return false;
  }
  // An exception unwinding through this finally goes on to the handler its first pass chose.
  unwind.exception = std::move(exit.exception);
  unwind.fault_pc = exit.fault_pc;
  unwind.first_clause = exit.next_clause;
  unwind.target = exit.target;
  unwind.target_clause = exit.target_clause;
  frame.finally_exits.pop_back();
  return true;
}

void ScriptThreadContext::FindHandler(ScriptFrame& frame, const ScriptFrame& entry,
                                      const rt::Ref<rt::Object>& exception, ScriptUnwind& unwind) {
  unwind.exception = exception;
  unwind.fault_pc = frame.pc;
  unwind.first_clause = 0;
  // No target means that no handler was found. Unwinding still runs the finally and fault blocks
  // of the frames before the exception leaves the run.
  unwind.target = nullptr;
  unwind.target_clause = -1;
  if (handler_bypass_) return;
  const rt::Type* type = exception->GetType();
  for (ScriptFrame* f = &frame;; f = f->caller) {
    // A fault inside a filter never leaves it.
    if (f->runs_filter) return;
    const std::vector<ScriptHandlerClause>& clauses = f->Body()->Clauses();
    for (size_t i = 0; i < clauses.size(); ++i) {
      const ScriptHandlerClause& c = clauses[i];
      if (!Protects(c, f->pc)) continue;
      // Filters run here, while the frames between the fault and the handler are still in place
      // and their finally blocks have not run. Finally and fault clauses do not take the exception
      // and wait for the second pass.
      const bool takes = c.kind == ScriptHandlerClause::kCatch    ? Catches(c, type)
                         : c.kind == ScriptHandlerClause::kFilter ? RunFilter(*f, i, exception)
                                                                  : false;
      if (takes) {
        unwind.target = f;
        unwind.target_clause = static_cast<int32_t>(i);
        return;
      }
    }
    if (f == &entry) return;
  }
}

bool ScriptThreadContext::RunFilter(ScriptFrame& owner, size_t clause,
                                    const rt::Ref<rt::Object>& exception) {
  if (depth_ >= kMaxCallDepth) return false;
  ScriptMethodBody* body = owner.Body();
  ScriptSlot* stack;
  try {
    stack = stack_.Reserve(static_cast<size_t>(body->MaxStack()) + 1);
  } catch (const rt::ManagedException&) {
    // With no depth or stack left for the filter, the answer is a refusal, so the original
    // exception goes on instead of being replaced by a new fault.
    return false;
  }
  const size_t depth = static_cast<size_t>(depth_);
  if (depth == frame_pool_.size()) GrowFramePool();
  ScriptFrame& filter = *frame_pool_[depth];
  filter.Enter(owner.Method(), body, owner.args(), owner.ArgumentCount());
  // The filter shares the owner's arguments and locals but has its own evaluation stack. Its
  // caller is the current top frame and not the owner, since the faulting frames above the owner
  // are still alive.
  filter.locals = owner.locals;
  filter.local_count = owner.local_count;
  filter.stack = stack;
  filter.sp = stack;
  filter.caller = frames_;
  filter.runs_filter = true;
  filter.filter_accepted = false;
  filter.pc = body->Clauses()[clause].filter_start;
  *filter.sp++ = ScriptSlot(exception);
  frames_ = &filter;
  ++depth_;
  // The trace of the fault being judged stays as it is, whatever the filter does.
  std::vector<std::string> trace = std::move(fault_trace_);
  const rt::Exception* last = last_fault_;
  auto end = [&] {
    frames_ = filter.caller;
    --depth_;
    stack_.ReleaseTo(stack, stack_.Top());
    filter.runs_filter = false;
    filter.finally_exits.clear();
    filter.caught.clear();
    fault_trace_ = std::move(trace);
    last_fault_ = last;
  };
  bool accepted = false;
  try {
    RunCode(filter);
    accepted = filter.filter_accepted;
  } catch (const rt::ManagedException&) {
    // A managed exception in the filter counts as a refusal. Whatever else is thrown passes on,
    // but after end() has restored the frame list, depth, stack and trace.
    accepted = false;
  } catch (...) {
    end();
    throw;
  }
  end();
  return accepted;
}

bool ScriptThreadContext::UnwindFrame(ScriptFrame& frame, ScriptUnwind& unwind) {
  if (handler_bypass_ || frame.runs_filter) return false;
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  // The scan resumes at first_clause, so a finally that has run is not run again: a block at
  // clause 2 records 3 as the next clause.
  for (size_t i = static_cast<size_t>(unwind.first_clause); i < clauses.size(); ++i) {
    const ScriptHandlerClause& c = clauses[i];
    if (!Protects(c, unwind.fault_pc)) continue;
    if (&frame == unwind.target && static_cast<int32_t>(i) == unwind.target_clause) {
      EnterCatch(frame, i, unwind.exception);
      return true;
    }
    if (c.kind != ScriptHandlerClause::kFinally && c.kind != ScriptHandlerClause::kFault) continue;
    // The block runs with an empty stack; its endfinally goes on with the unwinding.
    ClearStack(frame);
    DropHandlersLeft(frame, c.handler_start);
    ScriptFinallyExit exit;
    exit.exception = unwind.exception;
    exit.fault_pc = unwind.fault_pc;
    exit.next_clause = static_cast<int32_t>(i + 1);
    exit.running = static_cast<int32_t>(i);
    exit.target = unwind.target;
    exit.target_clause = unwind.target_clause;
    frame.finally_exits.push_back(std::move(exit));
    frame.pc = c.handler_start;
    return true;
  }
  return false;
}

void ScriptThreadContext::LeaveFrameOf(ScriptFrame*& frame, const ScriptFrame& entry,
                                       ScriptUnwind& unwind) {
  auto* exception = static_cast<rt::Exception*>(unwind.exception.get());
  RecordFaultFrame(*frame, exception);
  // The entry frame is the bottom of this run, so the exception leaves as a C++ throw and the
  // frame is not popped here.
  if (frame == &entry) rt::Throw(rt::Ref<rt::Exception>(exception));
  PopFrame(stack_.Top());
  frame = frames_;
  // The caller stopped at its call.
  unwind.fault_pc = frame->pc;
  // Clause numbers belong to one method body, so the scan of the caller starts again from its
  // first clause.
  unwind.first_clause = 0;
}

void ScriptThreadContext::AbandonFrames(ScriptFrame* frame, const ScriptFrame& entry) {
  for (;;) {
    RecordFaultFrame(*frame, nullptr);
    // This rethrows the exception being handled, so the function must be called from inside a
    // catch block. No finally or handler runs on this way out.
    if (frame == &entry) throw;
    PopFrame(stack_.Top());
    frame = frames_;
  }
}

void ScriptThreadContext::EnterCatch(ScriptFrame& frame, size_t clause,
                                     const rt::Ref<rt::Object>& exception) {
  const ScriptHandlerClause& c = frame.Body()->Clauses()[clause];
  ClearStack(frame);
  // Older entries go before the new one is added. The pruning stops at the first entry that holds
  // pc, so with the new entry on top stale ones below it would stay.
  DropHandlersLeft(frame, c.handler_start);
  *frame.sp++ = ScriptSlot(exception);
  frame.pc = c.handler_start;
  frame.caught.push_back({static_cast<int32_t>(clause), exception});
  fault_trace_.clear();
}

void ScriptThreadContext::Rethrow(ScriptFrame& frame) {
  // The exception of the innermost catch handler that holds the rethrow.
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  // The search goes from the innermost catch outwards and takes the entry whose handler range
  // holds the rethrow, so a rethrow in nested handlers raises the inner exception.
  for (auto it = frame.caught.rbegin(); it != frame.caught.rend(); ++it) {
    const ScriptHandlerClause& c = clauses[it->clause];
    if (frame.pc >= c.handler_start && frame.pc < c.handler_end) {
      rt::Throw(rt::Ref<rt::Exception>(static_cast<rt::Exception*>(it->exception.get())));
    }
  }
  ThrowInvalidProgram("rethrow outside a catch handler");
}

void ScriptThreadContext::ClearStack(ScriptFrame& frame) {
  while (frame.sp > frame.stack) *--frame.sp = nullptr;
}

}  // namespace interp
