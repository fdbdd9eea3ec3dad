// The keep-alive registry: every engine object handed to Keep survives scene loads and is
// remembered, so that all of them can be destroyed together (a restart of the game's object
// world) or have their hide flags changed together. Main thread only.
#pragma once

#include <vector>

#include "engine/object.h"

namespace fw {

class PersistentObjectHost {
 public:
  // Marks the object to survive scene loads and lists it; duplicates and none are listed too.
  static void Keep(const engine::Handle<engine::Object>& object);
  // Destroys every listed object that is still alive, then empties the list.
  static void DestroyAll();
  static void SetHideFlags(engine::HideFlags flags);
  static size_t KeptCount() { return Kept().size(); }

 private:
  static std::vector<engine::Handle<engine::Object>>& Kept();
};

}  // namespace fw
