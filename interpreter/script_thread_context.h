// The per-thread execution context: the environment, the interpreter stack, the chain of frames
// of the interpreted calls in progress, the caches of resolved member references, the trace level
// and the handler-bypass switch. Interpreted methods run only through ExecuteFunc.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "interpreter/script_frame.h"
#include "interpreter/script_slot.h"
#include "interpreter/script_stack.h"

namespace rt {
class Exception;
class Object;
template <typename T>
class Ref;
}  // namespace rt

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

  // Reference resolution with caches keyed by the reference object's identity.
  IScriptType* GetType(const void* type_reference);
  IScriptType* ResolveTypeName(const std::string& full_name);
  IScriptMethod* GetMethod(const void* method_reference);
  IScriptField* GetField(const void* field_reference);

  // The interpreted calls in progress, innermost first, then the frames a fault left on its way
  // out. Values of arguments and locals appear only above debug level 8.
  std::string StackTraceText() const;
  // Forgets the frames recorded while the last fault unwound.
  void ClearFaultTrace() { fault_trace_.clear(); }

  // Runs the body of a frame already set up, until ret.
  void RunCode(ScriptFrame& frame);

 private:
  friend class ScriptFrameOps;
  // Notes a frame that `exception` (none for a fault that is not managed) leaves.
  void RecordFaultFrame(const ScriptFrame& frame, rt::Exception* exception);
  void TraceInstruction(const ScriptInstruction& instruction);
  // The pc after a leave from `from` to `target`: the first finally block it exits, or target.
  int32_t Leave(ScriptFrame& frame, int32_t from, int32_t target);
  int32_t EndFinally(ScriptFrame& frame);
  // Finds the handler for an exception raised at fault_pc, looking at clauses from
  // first_clause on; sets the frame up to run it and returns true, or returns false.
  bool DispatchException(ScriptFrame& frame, const rt::Ref<rt::Object>& exception,
                         int32_t fault_pc, size_t first_clause);
  [[noreturn]] void Rethrow(ScriptFrame& frame);
  static void ClearStack(ScriptFrame& frame);
  std::string DescribeFrame(const ScriptFrame& frame) const;

  ScriptRuntime* runtime_;
  int32_t debug_level_;
  bool handler_bypass_ = false;
  ScriptFrame* frames_ = nullptr;
  int32_t depth_ = 0;
  ScriptStack stack_;
  std::unordered_map<const void*, IScriptMethod*> method_cache_;
  std::unordered_map<const void*, IScriptField*> field_cache_;
  std::vector<std::string> fault_trace_;
  const rt::Exception* last_fault_ = nullptr;
};

}  // namespace interp
