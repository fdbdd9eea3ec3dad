// The script host: the single owner of the loaded game module. Init reads the module and its
// symbol file from the content folder under the persistent data folder, loads them into a new
// interpreter runtime, creates the main thread's execution context (which lets faults of
// interpreted code pass straight out to the native caller) and registers the native types and
// delegate types the module needs. The bridges call into the module through it; it is also the
// interpreter's logger. Main thread only.
//
//   host::ScriptHost::Instance()->Init("game");   // reads <data>/content/game.dll and game.pdb
//   if (host::ScriptHost::Instance()->IsLoaded()) { ... }
//   host::ScriptHost::Instance()->ClearInstance();  // the next Instance() is a new, unloaded host
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interpreter/script_module_classes.h"
#include "interpreter/script_type_list.h"
#include "interpreter/script_types.h"
#include "runtime/array.h"
#include "runtime/object.h"

namespace interp {
class ScriptRuntime;
class ScriptThreadContext;
}  // namespace interp

namespace rt {
class Type;
}

namespace host {

class ScriptHost final : public interp::IScriptLogger {
 public:
  static constexpr const char* kModuleSuffix = ".dll";
  static constexpr const char* kSymbolSuffix = ".pdb";
  static constexpr size_t kMaxParameterTypes = 9;

  // Loading the module as native code has no counterpart here; Init refuses it when set.
  static bool native_load;
  // 2 or more writes warnings, 3 or more info lines. Errors are always written.
  static int log_level;

  ScriptHost();
  ~ScriptHost() override;
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  static ScriptHost* Instance();
  // Drops the one host. The dropped host (runtime and context) lives on for as long as a
  // bridge still holds it.
  void ClearInstance();

  interp::ScriptRuntime* Runtime() const { return runtime_.get(); }
  interp::ScriptThreadContext* ThreadContext() const { return context_.get(); }
  bool IsLoaded() const { return loaded_; }

  // Does nothing once a complete Init has run. A module or symbol file that cannot be read or
  // loaded is logged as an error with its path and leaves the host unloaded; Init may be called
  // again. Faults after the load (context, registrations) pass to the caller.
  void Init(const std::string& module_name);

  void Info(const std::string& text) override { LogInfo(text); }
  void Warning(const std::string& text) override { LogWarning(text); }
  void Error(const std::string& text) override { LogError(text); }
  void LogInfo(const std::string& message);
  void LogWarning(const std::string& message);
  void LogError(const std::string& message);

  // The interpreter types of the arguments' run-time types; a none argument gives a none entry,
  // which the bridges' lookup matches with any reference parameter. The array is not changed.
  // More than nine arguments: an error line and no list (nullptr).
  std::unique_ptr<interp::ScriptTypeList> GetParameterTypes(const rt::Array& arguments);
  // As above without a limit; a none argument stands for the root object type.
  interp::ScriptTypeList GetArgumentTypes(const rt::Array& arguments);
  interp::ScriptTypeList GetTypeList(const std::vector<const rt::Type*>* types);

  // The interpreter type of one value's run-time type (an interpreted object's own class).
  interp::IScriptType* TypeOfValue(const rt::Object* value);

  std::string ModulePath(const std::string& module_name) const;
  std::string SymbolPath(const std::string& module_name) const;

 private:
  void RegisterBindings();

  std::unique_ptr<interp::ScriptRuntime> runtime_;
  std::unique_ptr<interp::ScriptThreadContext> context_;
  // The module's serialisable classes, installed for native services while this host is current.
  std::unique_ptr<interp::ScriptModuleClasses> module_classes_;
  bool initialised_ = false;
  bool loaded_ = false;
};

}  // namespace host
