// The resource table: prefabs and assets that code and tests register under a path, and that
// Resources::Load finds again. A Prefab is a named builder; Object::Instantiate makes a new game
// object named "<name>(Clone)" from it, whose behaviours wake after the builder has run.
//
//   Resources::Add("ui/Panel", rt::MakeRef<Prefab>("Panel", [](GameObject& go) { ... }));
//   auto prefab = Resources::Load("ui/Panel");          // none when absent
//   auto copy = Object::Instantiate(prefab);
#pragma once

#include <functional>
#include <string>

#include "engine/object.h"

namespace engine {

class GameObject;

class Prefab : public Object {
 public:
  using Builder = std::function<void(GameObject&)>;
  // `active` is the new copy's own active flag once built.
  Prefab(std::string name, Builder builder, bool active = true)
      : Object(std::move(name)), builder_(std::move(builder)), active_(active) {}

 private:
  friend class Player;
  Builder builder_;
  bool active_;
};

class Resources {
 public:
  // Replaces what the path held before.
  static void Add(const std::string& path, rt::Ref<Object> asset);
  static rt::Ref<Object> Load(const std::string& path);
  template <typename T>
  static rt::Ref<T> Load(const std::string& path) {
    return rt::DynamicRefCast<T>(Load(path));
  }
};

}  // namespace engine
