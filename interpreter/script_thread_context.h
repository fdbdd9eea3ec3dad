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
  // The pc after a leave from `from` to `target`: the first finally block it exits, or target.
  int32_t Leave(ScriptFrame& frame, int32_t from, int32_t target);
  int32_t EndFinally(ScriptFrame& frame);
  // Finds the handler for an exception raised at fault_pc, looking at clauses from
  // first_clause on; sets the frame up to run it and returns true, or returns false.
  bool DispatchException(ScriptFrame& frame, const rt::Ref<rt::Object>& exception, int32_t fault_pc,
                         size_t first_clause);
  // Runs the catch handler of `clause` for `exception`.
  void EnterCatch(ScriptFrame& frame, size_t clause, const rt::Ref<rt::Object>& exception);
  // The pc after a filter's endfilter: its handler when the filter accepted the exception, else
  // the next handler that takes it (or the exception leaves the frame).
  int32_t EndFilter(ScriptFrame& frame, bool accepted);
  // A fault raised while the frame runs a filter counts as the filter declining: the exception
  // the filter judged goes on looking for a handler from the clause after the filter's, and the
  // filter's own fault is dropped.
  void DeclineFaultedFilter(ScriptFrame& frame, rt::Ref<rt::Object>& exception, int32_t& fault_pc,
                            size_t& first_clause);
  [[noreturn]] void Rethrow(ScriptFrame& frame);
  static void ClearStack(ScriptFrame& frame);
  std::string DescribeFrame(const ScriptFrame& frame) const;

  ScriptRuntime* runtime_;
  int32_t debug_level_;
  bool handler_bypass_ = false;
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
