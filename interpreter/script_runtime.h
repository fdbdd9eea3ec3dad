// The interpreter's environment for one loaded module: reads the module and its symbols through
// the module reader, keeps one registry of interpreted and native types keyed by name, resolves
// names in the module reader's naming form (nested '/', generic '<...>') against the module and
// the runtime's type registry, and holds the cross-binding factories.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interpreter/script_types.h"

namespace cil {
class Module;
}

namespace rt {
class Type;
}

namespace interp {

class CrossBindFactory;
class ScriptTypeWrapper;

class ScriptRuntime final : public IScriptEnvironment {
 public:
  static constexpr const char* kVersion = "1.0";

  explicit ScriptRuntime(IScriptLogger* logger);
  ~ScriptRuntime() override;
  ScriptRuntime(const ScriptRuntime&) = delete;
  ScriptRuntime& operator=(const ScriptRuntime&) = delete;

  IScriptLogger* Logger() const override { return logger_; }
  void SetLogger(IScriptLogger* logger) { logger_ = logger; }

  // Reads a module image and, when given, its symbol file (Portable PDB or .mdb, told apart by
  // their contents). Faults of the reader and of type construction propagate.
  void LoadModule(std::span<const uint8_t> module, std::span<const uint8_t> symbols = {});
  // Adds the assembly names of another module to the fallbacks of name resolution.
  void AddReferenceModule(std::span<const uint8_t> module);
  // Adds an assembly name whose types are searched by name (`Type, Assembly`).
  void AddNativeAssembly(std::string assembly);

  IScriptType* GetType(std::string_view name) override;
  IScriptType* GetType(const rt::Type* type) override;
  void RegisterType(rt::Ref<IScriptType> type) override;
  CrossBindFactory* GetCrossBindFactory(const rt::Type* type) const override;
  GenericArgumentNames ExchangeGenericArguments(GenericArgumentNames arguments) override;
  // Whether names resolve within a construction or an instantiation, where one reference can
  // mean another member in each.
  bool HasGenericArguments() const {
    return !generic_arguments_.type.empty() || !generic_arguments_.method.empty();
  }
  // `name` with the placeholders of the construction and instantiation whose names resolve
  // replaced (those of neither are left); an index out of range raises.
  std::string BindPlaceholders(std::string_view name) const;
  void RegisterCrossBindFactory(std::unique_ptr<CrossBindFactory> factory);

  std::vector<std::string> GetTypeNames() const;
  std::vector<std::string> GetReferencedAssemblyNames() const { return referenced_names_; }
  const cil::Module* Module() const { return module_.get(); }

 private:
  IScriptType* Lookup(std::string_view name);
  // The construction of an interpreted generic type a generic instance name stands for (made
  // once), or none when the definition is not interpreted.
  IScriptType* LookupInterpretedConstruction(std::string_view name);
  IScriptType* Store(const std::string& key, rt::Ref<IScriptType> type);
  void AddReferencedName(const std::string& name);

  IScriptLogger* logger_;
  std::unordered_map<std::string, IScriptType*> cache_;
  // Every wrapper ever made, so raw pointers held by prepared bodies never dangle.
  std::vector<rt::Ref<IScriptType>> owned_;
  std::vector<std::string> native_assemblies_;
  std::vector<std::string> referenced_names_;
  std::map<const rt::Type*, std::unique_ptr<CrossBindFactory>> cross_bind_;
  std::unique_ptr<cil::Module> module_;
  std::vector<std::unique_ptr<cil::Module>> reference_modules_;
  GenericArgumentNames generic_arguments_;
};

}  // namespace interp
