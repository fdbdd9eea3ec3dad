// The script event bridge: a single-instance component that plays the behaviour bridge's part
// for one interpreted object without depending on when the module is loaded. Its start routine
// waits, frame end by frame end, until the script host has loaded the module, then creates the
// object of its class and calls Attach(transform), Awake and Start once; afterwards it forwards
// OnEnable, OnDisable, Update (once started) and OnDestroy. Only the registered instance runs the
// routine. Main thread only.
//
//   auto bridge = object->AddComponent<host::ScriptEventBridge>();
//   bridge->class_name = "Game.Events";
//   bridge->Invoke("Refresh", args);   // none until the module is loaded
#pragma once

#include <string>

#include "engine/coroutine.h"
#include "framework/singleton_behaviour.h"
#include "runtime/array.h"

namespace interp {
class IScriptMethod;
class IScriptType;
class ScriptRuntime;
class ScriptThreadContext;
}  // namespace interp

namespace host {

class ScriptEventBridge : public fw::SingletonBehaviour<ScriptEventBridge> {
 public:
  static constexpr const char* kDefaultClassName = "Game.ScriptEvents";

  std::string class_name = kDefaultClassName;

  // Makes sure the type and the instance exist.
  void EnsureInstance();
  // By the arguments' run-time types (a none argument stands for the root object type); a
  // single object-array argument is unwrapped, an absent array is one none argument.
  rt::Ref<rt::Object> Invoke(const std::string& name, rt::Ref<rt::Array> arguments);

  const rt::Ref<rt::Object>& ScriptInstance() const { return instance_; }

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static engine::Routine StartRoutine(rt::Ref<ScriptEventBridge> self);
  void Forward(const char* name);

  static interp::ScriptRuntime* runtime_;
  static interp::ScriptThreadContext* context_;
  interp::IScriptType* type_ = nullptr;
  interp::IScriptMethod* constructor_ = nullptr;
  rt::Ref<rt::Object> instance_;
  // Set once the start routine has called Attach, Awake and Start: Update goes to the module
  // only after them.
  bool started_ = false;
};

}  // namespace host
