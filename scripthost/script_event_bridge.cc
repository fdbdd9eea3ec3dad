// The script event bridge: its waiting start routine and forwarded messages.
#include "scripthost/script_event_bridge.h"

#include "engine/transform.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_types.h"
#include "runtime/exception.h"
#include "runtime/type_registry.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/script_host.h"

namespace host {

// Creates one interpreted object on demand and passes it calls by method name. EnsureInstance
// takes the runtime and context from the current host, then resolves the type, its parameterless
// constructor and the object; Invoke relies on it before picking a method. The start routine and
// the engine's messages both end in Invoke, the latter through Forward with an empty argument
// array. The runtime and context pointers are static, so all bridges share them and each
// EnsureInstance call refreshes them, while type, constructor and object belong to one bridge.
interp::ScriptRuntime* ScriptEventBridge::runtime_ = nullptr;
interp::ScriptThreadContext* ScriptEventBridge::context_ = nullptr;

void ScriptEventBridge::EnsureInstance() {
  ScriptHost* host = ScriptHost::Instance();
  runtime_ = host->Runtime();
  context_ = host->ThreadContext();
  // A found type is kept for good, but a failed lookup is not: type_ stays null, the call throws
  // below, and the next call looks the class up again.
  if (!type_ && runtime_) type_ = runtime_->GetType(class_name);
  if (instance_) return;
  if (!type_) rt::Throw(rt::ExceptionKind::kNullReference, "No script class " + class_name);
  constructor_ =
      type_->GetMethod(ScriptBehaviourBridge::kConstructor, &interp::ScriptTypeList::Empty());
  if (!constructor_) {
    rt::Throw(rt::ExceptionKind::kNullReference, "No parameterless constructor in " + class_name);
  }
  instance_ = CallScript(context_, constructor_, nullptr, nullptr, false);
}

rt::Ref<rt::Object> ScriptEventBridge::Invoke(const std::string& name,
                                              rt::Ref<rt::Array> arguments) {
  ScriptHost* host = ScriptHost::Instance();
  if (!host->IsLoaded() || name.empty()) return nullptr;
  arguments = UnwrapArguments(std::move(arguments));
  EnsureInstance();
  if (!type_) return nullptr;
  interp::ScriptTypeList types = host->GetArgumentTypes(*arguments);
  // The argument types take part in the lookup, so a name the class lacks, or has only with other
  // parameters, ends in a null result and not a fault. This makes the forwarded messages optional
  // for a script class.
  interp::IScriptMethod* method = type_->GetMethod(name, &types);
  if (!method) return nullptr;
  return CallScript(context_, method, instance_.get(), arguments.get(), false);
}

void ScriptEventBridge::Start() {
  if (Instance().get() != this) return;
  StartCoroutine(StartRoutine(rt::Ref<ScriptEventBridge>(this)));
}

engine::Routine ScriptEventBridge::StartRoutine(rt::Ref<ScriptEventBridge> self) {
  while (!ScriptHost::Instance()->IsLoaded()) co_yield rt::MakeRef<engine::WaitForEndOfFrame>();
  rt::Ref<rt::Array> attach = rt::Array::New(rt::Core().Object, 1);
  attach->SetValue(0, self->GetTransform().Ref());
  self->Invoke(ScriptBehaviourBridge::kAttachMethod, attach);
  self->Invoke(ScriptBehaviourBridge::kAwakeMethod, rt::Array::New(rt::Core().Object, 0));
  self->Invoke(ScriptBehaviourBridge::kStartMethod, rt::Array::New(rt::Core().Object, 0));
  self->started_ = true;
  co_yield nullptr;
}

void ScriptEventBridge::Forward(const char* name) {
  if (ScriptHost::Instance()->IsLoaded()) Invoke(name, rt::Array::New(rt::Core().Object, 0));
}

void ScriptEventBridge::OnEnable() { Forward(ScriptBehaviourBridge::kEnableMethod); }
void ScriptEventBridge::OnDisable() { Forward(ScriptBehaviourBridge::kDisableMethod); }
void ScriptEventBridge::Update() {
  if (started_) Forward(ScriptBehaviourBridge::kExtraMethod);
}

void ScriptEventBridge::OnDestroy() {
  // Stopping comes first so that a start routine still waiting for the module cannot resume and
  // call the object after its destroy message.
  StopAllCoroutines();
  Forward(ScriptBehaviourBridge::kDestroyMethod);
  SingletonBehaviour<ScriptEventBridge>::OnDestroy();
}

}  // namespace host
