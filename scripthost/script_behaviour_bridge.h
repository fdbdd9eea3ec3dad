// The script behaviour bridge: an engine component that stands for one object of the loaded
// module. It names an interpreted class by its full name, creates one instance of it on first
// need, forwards the engine's lifecycle messages to methods of that instance by fixed names and
// lets native code call any method of the instance (or a static method of the class) by name.
//
//   auto bridge = object->AddComponent<host::ScriptBehaviourBridge>();
//   bridge->class_name = "Game.Lobby";
//   bridge->Invoke("OnMessage", args);        // instance method by the arguments' run-time types
//   bridge->InvokeTyped("Show", pairs);       // [value, type, value, type, ...]
//
// Engine messages map to methods: Awake to Attach(transform) then Awake (once, as soon as the
// class is named and the module is loaded), Start, OnEnable, OnDisable, Update, OnDestroy.
// Every call is skipped (result none) while the class name or method name is empty or the module
// is not loaded; a method that does not exist is skipped too. Faults of interpreted code reach
// the caller after being logged with the interpreted stack trace. Main thread only.
#pragma once

#include <string>

#include "engine/component.h"
#include "interpreter/script_type_list.h"
#include "runtime/array.h"
#include "runtime/object.h"

namespace interp {
class IScriptMethod;
class IScriptType;
class ScriptRuntime;
class ScriptThreadContext;
}  // namespace interp

namespace host {

class ScriptBehaviourBridge : public engine::MonoBehaviour {
 public:
  static constexpr const char* kAttachMethod = "Attach";
  static constexpr const char* kAwakeMethod = "Awake";
  static constexpr const char* kStartMethod = "Start";
  static constexpr const char* kEnableMethod = "OnEnable";
  static constexpr const char* kDisableMethod = "OnDisable";
  static constexpr const char* kExtraMethod = "Update";
  static constexpr const char* kDestroyMethod = "OnDestroy";
  static constexpr const char* kConstructor = ".ctor";

  // Full name of the interpreted class.
  std::string class_name;

  bool HasClass() const { return !class_name.empty(); }
  // Makes sure runtime, context, type and instance exist, then runs the awake handler.
  void Init();

  // By the arguments' run-time types; none arguments match any reference parameter. An absent
  // array stands for one none argument. More than nine arguments call nothing.
  rt::Ref<rt::Object> Invoke(const std::string& name, rt::Ref<rt::Array> arguments);
  rt::Ref<rt::Object> Invoke(const std::string& name);
  // A single object-array argument is unwrapped into the arguments.
  void InvokeParams(const std::string& name, rt::Ref<rt::Array> arguments);
  // Values at even positions, each followed by the platform type of its parameter.
  void InvokeTyped(const std::string& name, rt::Ref<rt::Array> pairs);
  // A parameterless static method of the class; no instance is made.
  void InvokeStatic(const std::string& name);
  rt::Ref<rt::Object> InvokeMethod(interp::IScriptMethod* method, rt::Ref<rt::Array> arguments);
  interp::IScriptMethod* GetMethod(const std::string& name,
                                   const interp::ScriptTypeList* parameters);
  void RunAwake() { Awake(); }

  const rt::Ref<rt::Object>& ScriptInstance() const { return instance_; }
  bool AwakeDone() const { return awake_done_; }

  // The six overridable handlers; the engine's Update is the extra message.
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  virtual void OnExtraMessage();
  void OnDestroy() override;
  void Update() final { OnExtraMessage(); }

 private:
  // The common guard of the method-calling operations.
  bool CanCall(const std::string& name) const;
  void CopyFromHost();
  interp::IScriptType* RequireType() const;

  interp::ScriptRuntime* runtime_ = nullptr;
  interp::ScriptThreadContext* context_ = nullptr;
  interp::IScriptType* type_ = nullptr;
  interp::IScriptMethod* constructor_ = nullptr;
  rt::Ref<rt::Object> instance_;
  bool awake_done_ = false;
};

// Finds a method by name for parameter types whose none entries stand for none arguments, which
// any reference parameter takes.
interp::IScriptMethod* FindMethod(interp::IScriptType* type, const std::string& name,
                                  const interp::ScriptTypeList& parameters);

// The arguments of a call with a single object array unwrapped into them; an absent array is
// one none argument.
rt::Ref<rt::Array> UnwrapArguments(rt::Ref<rt::Array> arguments);

// Runs `method` with the arguments (none: no arguments); the logged form writes a fault with the
// interpreted stack trace to the runtime's logger before passing it on.
rt::Ref<rt::Object> CallScript(interp::ScriptThreadContext* context, interp::IScriptMethod* method,
                               const rt::Object* instance, const rt::Array* arguments, bool logged);

}  // namespace host
