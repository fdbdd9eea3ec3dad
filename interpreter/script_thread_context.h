// The per-thread execution context: the environment, the interpreter stack, the chain of frames
// of the interpreted calls in progress, the caches of resolved member references, the trace level
// and the handler-bypass switch. Interpreted methods run only through ExecuteFunc.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "interpreter/script_frame.h"
#include "interpreter/script_slot.h"
#include "interpreter/script_stack.h"
#include "modulereader/method_body.h"
#include "runtime/object.h"

namespace rt {
class Exception;
}  // namespace rt

namespace cil {
class Type;
class MethodReference;
class FieldReference;
}  // namespace cil

namespace interp {

class IScriptEnvironment;
class IScriptMethod;
class IScriptType;
class IScriptField;
class ScriptMethodWrapper;
class ScriptMethodBody;
class ScriptRuntime;
struct ScriptInstruction;

class ScriptThreadContext {
 public:
  // Deep enough for ordinary recursion, shallow enough for the native stack of a worker thread.
  static constexpr int32_t kMaxCallDepth = 2000;

  explicit ScriptThreadContext(ScriptRuntime* runtime, int32_t debug_level = 0);
  ~ScriptThreadContext();
  ScriptThreadContext(const ScriptThreadContext&) = delete;
  ScriptThreadContext& operator=(const ScriptThreadContext&) = delete;

  // The calling thread's current context, or none.
  static ScriptThreadContext* Current();

  ScriptRuntime* Runtime() const { return runtime_; }
  int32_t DebugLevel() const { return debug_level_; }
  void SetDebugLevel(int32_t level) { debug_level_ = level; }
  bool HandlerBypass() const { return handler_bypass_; }
  void SetHandlerBypass(bool on) { handler_bypass_ = on; }
  // The instruction budget: with a budget of n > 0, the runs of this context may dispatch n
  // instructions in all, and the next stops the run with InstructionBudgetExhausted (not a
  // managed exception, so no handler of the module catches it). 0, the default, is no budget.
  void SetInstructionBudget(int64_t instructions) {
    budget_ = instructions > 0 ? instructions : 0;
    budget_left_ = budget_;
  }
  int64_t InstructionBudget() const { return budget_; }
  // The most elements an array the module makes may have (0, the default: the platform's limit);
  // a longer one raises OutOfMemoryException. With the budget, it bounds what a run of hostile
  // code can take.
  void SetArrayLimit(int64_t elements) { array_limit_ = elements > 0 ? elements : 0; }
  ScriptFrame* InnermostFrame() const { return frames_; }
  ScriptStack& Stack() { return stack_; }

  // Runs an interpreted method with `instance` (none for static methods; for constructors the
  // object being built) and its arguments; numeric boxed arguments become cells. Gives the
  // method's result (a cell for a numeric result), the instance for a constructor.
  ScriptSlot ExecuteFunc(ScriptMethodWrapper* method, const ScriptSlot& instance,
                         std::span<const ScriptSlot> arguments);

  // Runs `method` on arguments already in place on the interpreter stack (`this` first); the
  // result replaces args[0]. The call path of the dispatch loop.
  void ExecuteInPlace(ScriptMethodWrapper* method, ScriptSlot* args);

  // Reference resolution; methods and fields are cached by the reference object's identity
  // (one object per token). Type initializers do not run here: they run when executing code
  // first uses the type.
  IScriptType* GetType(const cil::Type* reference);
  IScriptType* ResolveTypeName(const std::string& full_name);
  // None when the member does not resolve (the instruction that uses it then faults).
  IScriptMethod* GetMethod(const cil::MethodReference* reference);
  IScriptField* GetField(const cil::FieldReference* reference);
  // The object ldtoken pushes: an interpreted type's wrapper, a native type or a field's wrapper,
  // owned by this runtime or the type registry; or a field's initial data as a byte array, made
  // here and kept in `held`.
  rt::Object* GetToken(const cil::Operand& operand, rt::Ref<rt::Object>& held);

  // The interpreted calls in progress, innermost first, then the frames a fault left on its way
  // out. Values of arguments and locals appear only above debug level 8.
  std::string StackTraceText() const;
  // Forgets the frames recorded while the last fault unwound.
  void ClearFaultTrace() { fault_trace_.clear(); }

  // Runs the body of a frame already set up, until ret.
  void RunCode(ScriptFrame& frame);

 private:
  friend class ScriptFrameOps;
  // Sets up the frame of a call to `method` on arguments already in place and makes it the
  // innermost; PopFrame ends the innermost frame and gives back its slots, of which only those
  // below `live` can hold references (the frame's top after ret; the stack's top after a fault).
  // Interpreted calls from interpreted code switch frames inside one dispatch loop.
  ScriptFrame* PushFrame(ScriptMethodWrapper* method, ScriptSlot* args);
  // PushFrame's body, inlined into the dispatch loop's calls.
  [[gnu::always_inline]] inline ScriptFrame* EnterFrame(ScriptMethodWrapper* method,
                                                        ScriptSlot* args);
  void TraceEnter(const ScriptMethodWrapper* method);
  void GrowFramePool();
  // Copies the structures a new frame's locals start from; a fault ends the frame.
  void CopyValueTypeLocals(const ScriptMethodBody* body, ScriptSlot* locals);
  [[gnu::always_inline]] void PopFrame(ScriptSlot* live) {
    ScriptFrame& frame = *frames_;
    frames_ = frame.caller;
    --depth_;
    stack_.ReleaseTo(frame.locals, live);
    // A reused frame must not keep the exceptions its handlers saw alive.
    frame.finally_exits.clear();
    frame.caught.clear();
  }
  // A frame's normal end at ret: its result replaces args[0].
  void Return(ScriptFrame& frame) {
    if (frame.ReturnsValue() && frame.sp > frame.stack) {
      ScriptSlot& result = frame.args()[0];
      ScriptSlot& value = frame.sp[-1];
      // A number, the common result, is copied; the cell left behind holds no reference.
      if (value.IsCell()) {
        result = value.Cell();
      } else {
        result = std::move(value);
      }
    }
    if (debug_level_ > 8) TraceLeave(frame);
  }
  void TraceLeave(const ScriptFrame& frame);
  // Notes a frame that `exception` (none for a fault that is not managed) leaves.
  void RecordFaultFrame(const ScriptFrame& frame, rt::Exception* exception);
  void TraceInstruction(const ScriptInstruction& instruction);
  // Counts one dispatch against the instruction budget; past it the run stops with the budget
  // fault.
  [[gnu::always_inline]] void CountInstruction() {
    if (--budget_left_ < 0) [[unlikely]]
      ThrowBudgetExhausted();
  }
  [[noreturn, gnu::cold]] void ThrowBudgetExhausted() const;

  // Exception handling (script_handlers.cc). A managed fault takes two passes: FindHandler looks
  // outward from the faulting frame to the run's entry for the catch clause that takes it, running
  // filters on the way; then UnwindFrame, frame by frame, runs the finally and fault blocks the
  // exception leaves, innermost first, and enters the chosen handler. Faults do not look past the
  // run's entry: native code lies between it and the interpreted frames outside.
  //
  // The pc after a leave from `from` to `target`: the first finally block it exits, or target.
  int32_t Leave(ScriptFrame& frame, int32_t from, int32_t target);
  // At endfinally: sets the frame's pc where the leave goes on, or gives true when an exception's
  // unwinding goes on (as `unwind` says).
  bool EndFinally(ScriptFrame& frame, ScriptUnwind& unwind);
  // The first pass for `exception`, raised in `frame` at its pc: fills `unwind`.
  void FindHandler(ScriptFrame& frame, const ScriptFrame& entry,
                   const rt::Ref<rt::Object>& exception, ScriptUnwind& unwind);
  // Runs the filter of `clause` of `owner` on `exception` as a run of its own, on the owner's
  // locals and arguments and a fresh evaluation stack, with the frames it judges still in place.
  // A fault inside the filter counts as the filter declining.
  bool RunFilter(ScriptFrame& owner, size_t clause, const rt::Ref<rt::Object>& exception);
  // The second pass in one frame: sets the frame up to run the next finally or fault block the
  // exception leaves, or the chosen handler, and gives true; false when the exception leaves the
  // frame.
  bool UnwindFrame(ScriptFrame& frame, ScriptUnwind& unwind);
  // The second pass moving out of `frame`, which the exception leaves: it ends, or at the run's
  // entry the exception goes on to the native caller.
  void LeaveFrameOf(ScriptFrame*& frame, const ScriptFrame& entry, ScriptUnwind& unwind);
  // For a fault that is not managed: every frame of the run ends and the fault goes on. Called
  // from a catch block.
  [[noreturn]] void AbandonFrames(ScriptFrame* frame, const ScriptFrame& entry);
  // Runs the catch handler of `clause` for `exception`.
  void EnterCatch(ScriptFrame& frame, size_t clause, const rt::Ref<rt::Object>& exception);
  [[noreturn]] void Rethrow(ScriptFrame& frame);
  static void ClearStack(ScriptFrame& frame);
  std::string DescribeFrame(const ScriptFrame& frame) const;

  ScriptRuntime* runtime_;
  int32_t debug_level_;
  bool handler_bypass_ = false;
  int64_t budget_ = 0;
  int64_t budget_left_ = 0;
  int64_t array_limit_ = 0;
  ScriptFrame* frames_ = nullptr;
  int32_t depth_ = 0;
  // The frames of the calls in progress by depth, kept for reuse.
  std::vector<std::unique_ptr<ScriptFrame>> frame_pool_;
  ScriptStack stack_;
  std::unordered_map<const cil::MethodReference*, IScriptMethod*> method_cache_;
  std::unordered_map<const cil::FieldReference*, IScriptField*> field_cache_;
  // Intrinsic methods made by resolution, kept alive with the context.
  std::vector<rt::Ref<IScriptMethod>> intrinsics_;
  std::vector<std::string> fault_trace_;
  const rt::Exception* last_fault_ = nullptr;
};

}  // namespace interp
