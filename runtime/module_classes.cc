// The installed view of the module's classes.
#include "runtime/module_classes.h"

namespace rt {
namespace {

IModuleClasses*& Installed() {
  static IModuleClasses* installed = nullptr;
  return installed;
}

}  // namespace

IModuleClasses* ModuleClasses() { return Installed(); }

void InstallModuleClasses(IModuleClasses* classes) { Installed() = classes; }

void UninstallModuleClasses(IModuleClasses* classes) {
  if (Installed() == classes) Installed() = nullptr;
}

}  // namespace rt
