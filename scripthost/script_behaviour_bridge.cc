// The script behaviour bridge: instance creation, method lookup and the forwarded messages.
#include "scripthost/script_behaviour_bridge.h"

#include <vector>

#include "engine/log.h"
#include "engine/transform.h"
#include "interpreter/boxing.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_slot.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_types.h"
#include "runtime/exception.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"
#include "scripthost/script_host.h"

namespace host {

namespace {

// Turns a call by name into a call of an interpreted method. The usual path checks CanCall, runs
// Init, derives a parameter type list from the arguments, looks the method up and passes it to
// CallScript, which moves values into script slots and boxes the result. Init makes the instance
// once and triggers Awake, whose own calls come back through Init. InvokeStatic leaves the
// instance out, and InvokeMethod runs a method that was looked up earlier.
constexpr const char* kOddPairs =
    "ScriptBehaviourBridge.InvokeTyped: the value and type pairs have an odd length";
constexpr const char* kNoContext = "ScriptBehaviourBridge.Invoke: the script host has no context";

rt::Ref<rt::Array> NewArguments(int64_t length) {
  return rt::Array::New(rt::Core().Object, length);
}

}  // namespace

// Without none entries the type's own lookup decides. Otherwise each overload with the same
// parameter count has the gaps filled from its declared types: [none, String] against (Object,
// String) becomes [Object, String], while a value type in the gap's place rules the overload out.
interp::IScriptMethod* FindMethod(interp::IScriptType* type, const std::string& name,
                                  const interp::ScriptTypeList& parameters) {
  bool has_none = false;
  for (interp::IScriptType* entry : parameters.Entries()) has_none |= entry == nullptr;
  if (!has_none) return type->GetMethod(name, &parameters);
  for (interp::IScriptMethod* candidate : type->GetMethods(name)) {
    const interp::ScriptTypeList& declared = candidate->ParameterTypes();
    if (declared.Count() != parameters.Count()) continue;
    std::vector<interp::IScriptType*> wanted;
    bool fits = true;
    for (size_t i = 0; i < parameters.Count() && fits; ++i) {
      interp::IScriptType* entry = parameters[i];
      if (!entry) {
        fits = declared[i] && !declared[i]->IsValueType();
        entry = declared[i];
      }
      wanted.push_back(entry);
    }
    if (!fits) continue;
    interp::ScriptTypeList list(std::move(wanted));
    // Only the gaps came from this overload, so the lookup still has to judge the other entries.
    // Getting a different method back, or none, rejects the candidate.
    if (type->GetMethod(name, &list) == candidate) return candidate;
  }
  return nullptr;
}

// Unwraps only an inner array whose element type is exactly Object: [[a, b]] becomes [a, b], but a
// single string array stays one argument.
rt::Ref<rt::Array> UnwrapArguments(rt::Ref<rt::Array> arguments) {
  if (!arguments) return NewArguments(1);
  if (arguments->Length() == 1) {
    rt::Ref<rt::Object> only = arguments->GetValue(0);
    auto* inner = dynamic_cast<rt::Array*>(only.get());
    if (inner && inner->ElementType() == rt::Core().Object) return rt::Ref<rt::Array>(inner);
  }
  return arguments;
}

rt::Ref<rt::Object> CallScript(interp::ScriptThreadContext* context, interp::IScriptMethod* method,
                               const rt::Object* instance, const rt::Array* arguments,
                               bool logged) {
  std::vector<interp::ScriptSlot> slots;
  if (arguments) {
    slots.reserve(static_cast<size_t>(arguments->Length()));
    for (int32_t i = 0; i < arguments->Length(); ++i) slots.emplace_back(arguments->GetValue(i));
  }
  interp::ScriptSlot self(rt::Ref<rt::Object>(const_cast<rt::Object*>(instance)));
  interp::ScriptSlot result = logged ? method->InvokeLogged(context, self, slots, true)
                                     : method->Invoke(context, self, slots);
  // A reference result is passed on as it is. A cell is boxed by the declared return type, or from
  // the cell alone when the method has none.
  if (!result.IsCell()) return result.TakeRef();
  interp::IScriptType* type = method->ReturnType();
  return type ? interp::BoxCellAs(result.Cell(), type->PlatformType())
              : interp::BoxCell(result.Cell());
}

bool ScriptBehaviourBridge::CanCall(const std::string& name) const {
  return HasClass() && !name.empty() && ScriptHost::Instance()->IsLoaded();
}

void ScriptBehaviourBridge::CopyFromHost() {
  ScriptHost* host = ScriptHost::Instance();
  runtime_ = host->Runtime();
  context_ = host->ThreadContext();
}

interp::IScriptType* ScriptBehaviourBridge::RequireType() const {
  if (!type_) rt::Throw(rt::ExceptionKind::kNullReference, "No script class " + class_name);
  return type_;
}

// Without a context or runtime this returns quietly and makes no instance. Type and instance are
// each obtained once and then kept until OnDestroy, while the host's pointers are fetched again
// every time.
void ScriptBehaviourBridge::Init() {
  CopyFromHost();
  if (!context_ || !runtime_) return;
  if (!type_) type_ = runtime_->GetType(class_name);
  if (!instance_) {
    constructor_ = RequireType()->GetMethod(kConstructor, &interp::ScriptTypeList::Empty());
    if (!constructor_) {
      rt::Throw(rt::ExceptionKind::kNullReference, "No parameterless constructor in " + class_name);
    }
    instance_ = CallScript(context_, constructor_, nullptr, nullptr, true);
  }
  // Comes last so that the instance exists when Attach and Awake are called on it.
  Awake();
}

rt::Ref<rt::Object> ScriptBehaviourBridge::Invoke(const std::string& name,
                                                  rt::Ref<rt::Array> arguments) {
  if (!arguments) arguments = NewArguments(1);
  if (!CanCall(name)) return nullptr;
  Init();
  std::unique_ptr<interp::ScriptTypeList> types =
      ScriptHost::Instance()->GetParameterTypes(*arguments);
  if (!types) return nullptr;
  // A null argument has no run-time type, so the lookup goes through FindMethod, which can match
  // around such gaps.
  interp::IScriptMethod* method = FindMethod(RequireType(), name, *types);
  if (!method) return nullptr;
  return CallScript(context_, method, instance_.get(), arguments.get(), true);
}

rt::Ref<rt::Object> ScriptBehaviourBridge::Invoke(const std::string& name) {
  if (!CanCall(name)) return nullptr;
  Init();
  // Init returns early without a context and may leave the type unset, in which case RequireType
  // below would throw.
  if (!context_) {
    engine::Debug::LogError(kNoContext);
    return nullptr;
  }
  interp::IScriptMethod* method = RequireType()->GetMethod(name, &interp::ScriptTypeList::Empty());
  if (!method) return nullptr;
  return CallScript(context_, method, instance_.get(), nullptr, true);
}

void ScriptBehaviourBridge::InvokeParams(const std::string& name, rt::Ref<rt::Array> arguments) {
  arguments = UnwrapArguments(std::move(arguments));
  if (!CanCall(name)) return;
  Init();
  interp::ScriptTypeList types = ScriptHost::Instance()->GetArgumentTypes(*arguments);
  // Asks the type directly, without the matching of none entries that FindMethod does for Invoke.
  interp::IScriptMethod* method = RequireType()->GetMethod(name, &types);
  if (!method) return;
  CallScript(context_, method, instance_.get(), arguments.get(), true);
}

void ScriptBehaviourBridge::InvokeTyped(const std::string& name, rt::Ref<rt::Array> pairs) {
  if (!CanCall(name)) return;
  if (pairs && pairs->Length() % 2 != 0) {
    engine::Debug::LogError(kOddPairs);
    return;
  }
  Init();
  interp::ScriptTypeList types;
  rt::Ref<rt::Array> values;
  if (pairs && pairs->Length() > 0) {
    // Splits [v0, T0, v1, T1] into values [v0, v1] and types [T0, T1]: at i = 2 the value goes to
    // index 1 and the type is read from position 3.
    values = NewArguments(pairs->Length() / 2);
    std::vector<const rt::Type*> platform_types;
    for (int32_t i = 0; i < pairs->Length(); i += 2) {
      values->SetValue(i / 2, pairs->GetValue(i));
      rt::Ref<rt::Object> type = pairs->GetValue(i + 1);
      auto* platform = dynamic_cast<const rt::Type*>(type.get());
      // A null type passes as a null entry; an object that is not a platform type throws.
      if (type && !platform) rt::ThrowInvalidCast(type->GetType(), rt::Core().Type);
      platform_types.push_back(platform);
    }
    types = ScriptHost::Instance()->GetTypeList(&platform_types);
  }
  interp::IScriptMethod* method = RequireType()->GetMethod(name, &types);
  if (!method) return;
  CallScript(context_, method, instance_.get(), values.get(), true);
}

void ScriptBehaviourBridge::InvokeStatic(const std::string& name) {
  // Fetches runtime and context directly instead of through Init, which would make an instance and
  // run Awake.
  CopyFromHost();
  if (!CanCall(name)) return;
  if (!type_) type_ = runtime_->GetType(class_name);
  interp::IScriptMethod* method = RequireType()->GetMethod(name, &interp::ScriptTypeList::Empty());
  if (!method) return;
  CallScript(context_, method, nullptr, nullptr, true);
}

// Prepares nothing itself: context and instance must already be set, as the Init inside GetMethod
// does. Faults are passed on without being logged here.
rt::Ref<rt::Object> ScriptBehaviourBridge::InvokeMethod(interp::IScriptMethod* method,
                                                        rt::Ref<rt::Array> arguments) {
  if (!method) rt::Throw(rt::ExceptionKind::kNullReference, "No method to invoke");
  return CallScript(context_, method, instance_.get(), arguments.get(), false);
}

interp::IScriptMethod* ScriptBehaviourBridge::GetMethod(const std::string& name,
                                                        const interp::ScriptTypeList* parameters) {
  Init();
  return RequireType()->GetMethod(name, parameters);
}

void ScriptBehaviourBridge::Awake() {
  // The calls wait until they can reach the module: a bridge woken before its class is named or
  // before the module is loaded gets them on its first call after that.
  if (awake_done_ || !HasClass() || !ScriptHost::Instance()->IsLoaded()) return;
  // Set before the calls, because Invoke runs Init and Init calls Awake again; set afterwards,
  // that would recurse without end. If Attach or Awake throws, neither is tried again.
  awake_done_ = true;
  rt::Ref<rt::Array> arguments = NewArguments(1);
  arguments->SetValue(0, GetTransform().Ref());
  Invoke(kAttachMethod, arguments);
  Invoke(kAwakeMethod);
}

// Any of these messages can be the first to reach the module: Invoke then makes the instance and
// runs Attach and Awake before the named method.
void ScriptBehaviourBridge::Start() { Invoke(kStartMethod); }
void ScriptBehaviourBridge::OnEnable() { Invoke(kEnableMethod); }
void ScriptBehaviourBridge::OnDisable() { Invoke(kDisableMethod); }
void ScriptBehaviourBridge::OnExtraMessage() { Invoke(kExtraMethod); }

void ScriptBehaviourBridge::OnDestroy() {
  // Has to come before the fields are cleared, since the script method runs on the current
  // instance and context.
  Invoke(kDestroyMethod);
  instance_ = nullptr;
  runtime_ = nullptr;
  context_ = nullptr;
  type_ = nullptr;
  constructor_ = nullptr;
}

}  // namespace host
