// The loaded module's own classes as native services see them (the object serialiser): which
// instances may be serialised, their type names and fields, and making an instance by name. The
// script host installs an implementation while a module is loaded; with none installed no
// object is a module object and no name makes one. Main thread only.
//
//   if (rt::IModuleClasses* classes = rt::ModuleClasses())
//     if (auto name = classes->SerializableClassOf(o)) ... classes->InstanceFields(o) ...
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/object.h"

namespace rt {

class IModuleClasses {
 public:
  virtual ~IModuleClasses() = default;
  // The class's full name when `o` is an instance of a module class marked serialisable (its
  // module base classes too, and no native base); none otherwise.
  virtual std::optional<std::string> SerializableClassOf(const Object* o) = 0;
  // Every instance field (name, value), a base class's first. Numbers come boxed.
  virtual std::vector<std::pair<std::string, Ref<Object>>> InstanceFields(const Object* o) = 0;
  // A new instance of the serialisable module class of that name, its fields at their defaults
  // (no constructor runs); none when there is no such class.
  virtual Ref<Object> NewInstance(const std::string& full_name) = 0;
  // Stores an instance field; false when the class has no such field or the value does not fit
  // the field's type.
  virtual bool SetField(Object* o, const std::string& name, const Ref<Object>& value) = 0;
};

IModuleClasses* ModuleClasses();
void InstallModuleClasses(IModuleClasses* classes);
// Removes `classes` if it is the one installed.
void UninstallModuleClasses(IModuleClasses* classes);

}  // namespace rt
