// The script host: loading the module, its log and the argument type lists of the bridges.
#include "scripthost/script_host.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/application.h"
#include "engine/log.h"
#include "interpreter/delegate_factories.h"
#include "interpreter/script_object.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "runtime/module_classes.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_bindings.h"

namespace host {

namespace {

// Loads a script module and its symbols from disk into an interpreter runtime, and turns native
// values and types into the interpreter types used to look up script methods. Init runs the whole
// path in order: native surface, runtime, file reads, load, execution context, module classes,
// then the binding table. There is one current host, built by the first Instance() call;
// ClearInstance moves it to a list that keeps it alive. Mapping a native type goes through the
// runtime that Init creates, so Init has to come first.
constexpr const char* kErrorPrefix = "[ScriptHost] error: ";
constexpr const char* kWarningPrefix = "[ScriptHost] warning: ";
constexpr const char* kInfoPrefix = "[ScriptHost] ";

std::unique_ptr<ScriptHost>& Current() {
  static std::unique_ptr<ScriptHost> instance;
  return instance;
}

// Dropped hosts stay alive: the module's objects, delegates and the bridges that copied the
// runtime and context still point into them.
std::vector<std::unique_ptr<ScriptHost>>& Dropped() {
  static std::vector<std::unique_ptr<ScriptHost>> dropped;
  return dropped;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  // The extra parentheses around the first iterator stop this from being parsed as a function
  // declaration. An empty file gives an empty vector, not an exception.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace

bool ScriptHost::native_load = false;
int ScriptHost::log_level = 0;

ScriptHost::ScriptHost() = default;
ScriptHost::~ScriptHost() { rt::UninstallModuleClasses(module_classes_.get()); }

ScriptHost* ScriptHost::Instance() {
  std::unique_ptr<ScriptHost>& current = Current();
  if (!current) current = std::make_unique<ScriptHost>();
  return current.get();
}

void ScriptHost::ClearInstance() {
  std::unique_ptr<ScriptHost>& current = Current();
  if (!current) return;
  // The classes are uninstalled here because the host is only set aside: its destructor, which
  // does the same, does not run at this point.
  rt::UninstallModuleClasses(current->module_classes_.get());
  // The current host is dropped, whichever host the call was made on. The move leaves the current
  // pointer null, which makes the next Instance() build a new host.
  Dropped().push_back(std::move(current));
}

std::string ScriptHost::ModulePath(const std::string& module_name) const {
  return engine::Application::PersistentDataPath() + "/" + kContentFolderName + "/" + module_name +
         kModuleSuffix;
}

std::string ScriptHost::SymbolPath(const std::string& module_name) const {
  return engine::Application::PersistentDataPath() + "/" + kContentFolderName + "/" + module_name +
         kSymbolSuffix;
}

void ScriptHost::Init(const std::string& module_name) {
  if (initialised_) return;
  if (native_load) {
    LogError("native loading of code modules is not supported; " + module_name + " is not loaded");
    return;
  }
  // This has to precede RegisterBindings, which throws for a table row whose type name the
  // registry cannot find.
  RegisterNativeSurface();
  runtime_ = std::make_unique<interp::ScriptRuntime>(this);
  const std::string module_path = ModulePath(module_name);
  const std::string symbol_path = SymbolPath(module_name);
  try {
    // Progress is written at warning level, so with log_level 2 the last such line shows which
    // file was being read when a load failed.
    LogWarning("reading " + module_path);
    std::vector<uint8_t> module = ReadWhole(module_path);
    LogWarning("reading " + symbol_path);
    // Both files are read before anything is loaded, so a missing symbol file stops the load just
    // as a missing module does.
    std::vector<uint8_t> symbols = ReadWhole(symbol_path);
    runtime_->LoadModule(module, symbols);
  } catch (const std::exception& fault) {
    LogError("cannot load " + module_path + " with symbols " + symbol_path + ": " + fault.what());
    // initialised_ is still false here, so a later Init gets past its first check and replaces
    // this runtime with a new one.
    return;
  }
  loaded_ = true;
  LogInfo("module " + module_name + " loaded");
  context_ = std::make_unique<interp::ScriptThreadContext>(runtime_.get());
  context_->SetHandlerBypass(true);
  module_classes_ = std::make_unique<interp::ScriptModuleClasses>(runtime_.get());
  rt::InstallModuleClasses(module_classes_.get());
  LogInfo("registering bindings");
  RegisterBindings();
  LogInfo("bindings registered");
  initialised_ = true;
}

void ScriptHost::RegisterBindings() {
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  for (const HostBinding& row : HostBindings()) {
    rt::Type* type = registry.Find(row.type_name);
    if (!type) throw std::logic_error(std::string("unbound host type ") + row.type_name);
    if (row.kind == HostBinding::kHostType) {
      // The returned wrapper is not used; the call is made for its effect on the runtime.
      runtime_->GetType(type);
    } else {
      interp::ScriptDelegateFactories::Register(type,
                                                std::make_shared<interp::ScriptDelegateFactory>());
    }
  }
}

void ScriptHost::LogError(const std::string& message) {
  engine::Debug::LogError(kErrorPrefix + message);
}

void ScriptHost::LogWarning(const std::string& message) {
  if (log_level >= 2) engine::Debug::LogWarning(kWarningPrefix + message);
}

void ScriptHost::LogInfo(const std::string& message) {
  if (log_level >= 3) engine::Debug::Log(kInfoPrefix + message);
}

interp::IScriptType* ScriptHost::TypeOfValue(const rt::Object* value) {
  // Tested first so that an interpreted object gives its script class and not what its native
  // GetType reports. The cast of a null pointer is null, so a null value falls through to the root
  // object type.
  if (auto* script = dynamic_cast<const interp::ScriptObject*>(value)) {
    return script->Type();
  }
  return runtime_->GetType(value ? value->GetType() : rt::Core().Object);
}

std::unique_ptr<interp::ScriptTypeList> ScriptHost::GetParameterTypes(const rt::Array& arguments) {
  const int32_t count = arguments.Length();
  if (count == 0) return std::make_unique<interp::ScriptTypeList>();
  // Nine arguments pass and ten are refused. The null returned here means refusal, while zero
  // arguments give an empty list, so callers must test the pointer before using it.
  if (static_cast<size_t>(count) > kMaxParameterTypes) {
    LogError("more than nine arguments: " + std::to_string(count));
    return nullptr;
  }
  std::vector<interp::IScriptType*> types;
  types.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    rt::Ref<rt::Object> value = arguments.GetValue(i);
    // TypeOfValue would turn null into the root object type, so null is kept apart here. For a
    // string and a null, this list holds the string's type and a null entry, where
    // GetArgumentTypes holds the string's type and the root object type.
    types.push_back(value ? TypeOfValue(value.get()) : nullptr);
  }
  return std::make_unique<interp::ScriptTypeList>(std::move(types));
}

interp::ScriptTypeList ScriptHost::GetArgumentTypes(const rt::Array& arguments) {
  std::vector<interp::IScriptType*> types;
  types.reserve(static_cast<size_t>(arguments.Length()));
  for (int32_t i = 0; i < arguments.Length(); ++i) {
    // The temporary reference lasts until the end of the statement, so the value is held while its
    // type is read.
    types.push_back(TypeOfValue(arguments.GetValue(i).get()));
  }
  return interp::ScriptTypeList(std::move(types));
}

interp::ScriptTypeList ScriptHost::GetTypeList(const std::vector<const rt::Type*>* types) {
  if (!types) return interp::ScriptTypeList();
  std::vector<interp::IScriptType*> mapped;
  mapped.reserve(types->size());
  for (const rt::Type* type : *types) mapped.push_back(runtime_->GetType(type));
  return interp::ScriptTypeList(std::move(mapped));
}

}  // namespace host
