// The resource table: prefabs and assets that code and tests register under a path, and that
// Resources::Load finds again. A Prefab is a named builder; Object::Instantiate makes a new game
// object named "<name>(Clone)" from it, whose behaviours wake after the builder has run.
//
//   Resources::Add("ui/Panel", rt::MakeRef<Prefab>("Panel", [](GameObject& go) { ... }));
//   auto prefab = Resources::Load("ui/Panel");          // none when absent
//   auto copy = Object::Instantiate(prefab);
//   auto request = Resources::LoadAsync("audio/theme");  // done from the next frame on
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/coroutine.h"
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

// An asynchronous load: the asset (none when absent) is there once the request is done, which is
// from the frame after the one that started it.
class ResourceRequest : public AsyncOperation {
 public:
  explicit ResourceRequest(rt::Ref<Object> asset);
  bool IsDone() const override;
  float Progress() const override { return IsDone() ? 1.0f : 0.0f; }
  rt::Ref<Object> Asset() const { return IsDone() ? asset_ : nullptr; }

 private:
  rt::Ref<Object> asset_;
  int32_t frame_;
};

class Resources {
 public:
  // Replaces what the path held before.
  static void Add(const std::string& path, rt::Ref<Object> asset);
  static rt::Ref<Object> Load(const std::string& path);
  static rt::Ref<ResourceRequest> LoadAsync(const std::string& path);
  template <typename T>
  static rt::Ref<T> Load(const std::string& path) {
    return rt::DynamicRefCast<T>(Load(path));
  }
};

}  // namespace engine
