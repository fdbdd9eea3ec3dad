// The keep-alive registry's list and its walks.
#include "framework/persistent_object_host.h"

namespace fw {

// A function-local static is built on the first call, so the list is ready however early Keep is
// called.
std::vector<engine::Handle<engine::Object>>& PersistentObjectHost::Kept() {
  static std::vector<engine::Handle<engine::Object>> kept;
  return kept;
}

void PersistentObjectHost::Keep(const engine::Handle<engine::Object>& object) {
  engine::Object::DontDestroyOnLoad(object);
  Kept().push_back(object);
}

void PersistentObjectHost::DestroyAll() {
  for (auto& object : Kept()) {
    // A listed handle may be none or its object already destroyed, so it is tested first.
    if (object) engine::Object::Destroy(object);
  }
  Kept().clear();
}

void PersistentObjectHost::SetHideFlags(engine::HideFlags flags) {
  for (auto& object : Kept()) {
    if (object) object->SetHideFlags(flags);
  }
}

}  // namespace fw
