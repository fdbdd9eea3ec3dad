// The module's serialisable classes for native services: an instance of a module class whose
// definition (and every module base class's) carries the serialisable flag, with no native base
// class, can be taken apart into its instance fields and made again by name. Installed by the
// script host for the module it loaded.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/script_types.h"
#include "runtime/module_classes.h"

namespace interp {

class ScriptModuleClasses final : public rt::IModuleClasses {
 public:
  explicit ScriptModuleClasses(IScriptEnvironment* environment) : environment_(environment) {}

  std::optional<std::string> SerializableClassOf(const rt::Object* o) override;
  std::vector<std::pair<std::string, rt::Ref<rt::Object>>> InstanceFields(
      const rt::Object* o) override;
  rt::Ref<rt::Object> NewInstance(const std::string& full_name) override;
  bool SetField(rt::Object* o, const std::string& name, const rt::Ref<rt::Object>& value) override;

 private:
  IScriptEnvironment* environment_;
};

}  // namespace interp
