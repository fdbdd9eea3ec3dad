// Execution contexts: registration per thread, entry into interpreted methods, the stack-trace
// text. The dispatch loop is in script_run.cc; reference resolution in script_resolution.cc.
#include "interpreter/script_thread_context.h"

#include <algorithm>
#include <cstdio>

#include "interpreter/boxing.h"
#include "interpreter/faults.h"
#include "interpreter/script_members.h"
#include "interpreter/script_method_body.h"
#include "interpreter/script_object.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_type_wrapper.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace interp {

namespace {

// Enters interpreted methods and describes their frames for stack traces. ExecuteFunc reserves
// argument slots on the context's stack, fills them and hands them to ExecuteInPlace, which pushes
// a frame, runs the body and leaves the result in the first slot. RecordFaultFrame, called for the
// frames a fault leaves, and StackTraceText both take their text from DescribeFrame. The
// constructor and destructor maintain this thread-local pointer, which is what Current gives back.
thread_local ScriptThreadContext* t_current = nullptr;

// The object is held by a reference of its own until its text has been copied out; a null slot
// gives the empty text.
std::string SlotText(const ScriptSlot& slot) {
  rt::Ref<rt::Object> o = SlotToObject(slot);
  if (!o) return "";
  return rt::ToStringOrEmpty(o.get())->ToUtf8();
}

// A number has no object in its slot, so it is boxed just to name its type. An interpreted object
// answers through its script type, because its platform type is shared with other interpreted
// classes.
std::string SlotTypeName(const ScriptSlot& slot) {
  if (slot.IsCell()) return BoxCell(slot.Cell())->GetType()->FullName();
  rt::Object* o = slot.Object();
  if (!o) return "null";
  if (auto* s = dynamic_cast<ScriptObject*>(o)) return s->Type()->FullName();
  return o->GetType()->FullName();
}

}  // namespace

ScriptThreadContext::ScriptThreadContext(ScriptRuntime* runtime, int32_t debug_level)
    : runtime_(runtime), debug_level_(debug_level) {
  if (t_current) {
    runtime_->Logger()->Error(
        "A second interpreter context was created on this thread; it replaces the first.");
  }
  t_current = this;
}

ScriptThreadContext::~ScriptThreadContext() {
  // A context that goes away must not stay reachable as the thread's current one.
  if (t_current == this) t_current = nullptr;
}

ScriptThreadContext* ScriptThreadContext::Current() { return t_current; }

ScriptSlot ScriptThreadContext::ExecuteFunc(ScriptMethodWrapper* method, const ScriptSlot& instance,
                                            std::span<const ScriptSlot> arguments) {
  const int32_t slots = method->ArgumentSlots();
  const int32_t first = method->IsStatic() ? 0 : 1;
  // `arguments` leaves out `this`, while the slot count includes it: an instance method with two
  // parameters has three slots and takes two arguments.
  if (static_cast<int32_t>(arguments.size()) != slots - first) {
    rt::Throw(
        rt::ExceptionKind::kArgument,
        "Parameter count mismatch calling " + method->Owner()->FullName() + "::" + method->Name());
  }
  // At least one slot: the result replaces the first.
  ScriptSlot* args = stack_.Reserve(static_cast<size_t>(std::max(slots, 1)));
  // Gives the argument slots back on every way out, including a throw from the null check, a
  // conversion, the type initializer or the method. On a normal return the result is moved out of
  // args[0] before this destructor runs.
  struct Release {
    ScriptStack& stack;
    ScriptSlot* base;
    ~Release() { stack.ReleaseTo(base); }
  } release{stack_, args};
  if (first) {
    args[0] = instance;
    if (args[0].IsNull()) ThrowNullReference();
  }
  const ScriptTypeList& parameters = method->ParameterTypes();
  for (size_t i = 0; i < arguments.size(); ++i) {
    ScriptSlot& slot = args[first + static_cast<int32_t>(i)];
    slot = arguments[i];
    IScriptType* type = i < parameters.Count() ? parameters[i] : nullptr;
    // Only an object slot whose parameter type is numeric is unpacked into a cell. A parameter
    // whose type did not resolve leaves its argument as it came.
    if (!slot.IsCell() && type) {
      int32_t code = CellCodeOf(type->PlatformType());
      if (code != kNotNumeric) slot = CellFromObject(slot.Object(), code);
    }
  }
  // Structures are passed by value: without the copy the method would write into the caller's own
  // structure. The indices count slots, so `this` is included.
  for (int32_t i : method->ValueTypeArguments()) CopyIfValueType(args[i]);
  // The initializer may run interpreted code itself; its slots are reserved above these arguments,
  // which stay untouched.
  if (method->IsStatic()) method->Owner()->EnsureInitialized(this);
  ExecuteInPlace(method, args);
  if (method->IsConstructor()) return instance;
  if (!method->ReturnsValue()) return ScriptSlot();
  return std::move(args[0]);
}

void ScriptThreadContext::ExecuteInPlace(ScriptMethodWrapper* method, ScriptSlot* args) {
  // Kept outside the try: if the push fails there is no frame of this call, and the catch block
  // would pop the caller's.
  ScriptFrame* frame = PushFrame(method, args);
  try {
    RunCode(*frame);
    Return(*frame);
  } catch (...) {
    PopFrame(stack_.Top());
    throw;
  }
  // Return has already put the result into args[0]. That slot lies below the frame's locals, where
  // the release stops, so the result survives.
  PopFrame(frame->sp);
}

const std::string& ScriptFrame::Name() const { return method_->Name(); }

void ScriptThreadContext::TraceLeave(const ScriptFrame& frame) {
  runtime_->Logger()->Info("Leave " + frame.Name());
}

void ScriptThreadContext::TraceInstruction(const ScriptInstruction& instruction) {
  runtime_->Logger()->Info(instruction.ToString());
}

std::string ScriptThreadContext::DescribeFrame(const ScriptFrame& frame) const {
  std::string text = "  at " + frame.Method()->Owner()->FullName() + "::" + frame.Name();
  std::string document;
  int32_t line = -1;
  if (frame.Body()->SourcePosition(frame.pc, &document, &line)) {
    text += " in " + document + ":" + std::to_string(line);
  } else {
    text += " (no source position)";
  }
  const auto& code = frame.Body()->Instructions();
  if (frame.pc >= 0 && static_cast<size_t>(frame.pc) < code.size()) {
    text += " [" + code[static_cast<size_t>(frame.pc)].ToString() + "]";
  }
  text += "\n";
  // Argument and local values can hold passwords and tokens: their texts appear only when the
  // debug level is raised; otherwise their types.
  const bool values = debug_level_ > 8;
  auto describe = [&](const char* heading, const ScriptSlot* slots, int32_t count) {
    if (count <= 0) return;
    text += "    " + std::string(heading) + " (" + std::to_string(count) + "):\n";
    for (int32_t i = 0; i < count; ++i) {
      char index[16];
      std::snprintf(index, sizeof(index), "%02d", i);
      text += "      [" + std::string(index) + "] " +
              (values ? SlotText(slots[i]) : SlotTypeName(slots[i])) + "\n";
    }
  };
  describe("arguments", frame.args(), frame.ArgumentCount());
  describe("locals", frame.locals, frame.local_count);
  return text;
}

void ScriptThreadContext::RecordFaultFrame(const ScriptFrame& frame, rt::Exception* exception) {
  // The recorded trace belongs to one exception, told by identity; a different one starts it
  // afresh.
  if (exception != last_fault_) {
    fault_trace_.clear();
    last_fault_ = exception;
  }
  std::string line = DescribeFrame(frame);
  if (exception) exception->SetStackTrace(exception->StackTrace() + line);
  fault_trace_.push_back(std::move(line));
}

std::string ScriptThreadContext::StackTraceText() const {
  std::string text;
  // The frames a fault has left come first, since they were inside the ones still in progress;
  // those follow from the innermost outward.
  for (const std::string& line : fault_trace_) text += line;
  for (const ScriptFrame* f = frames_; f; f = f->caller) text += DescribeFrame(*f);
  return text;
}

}  // namespace interp
