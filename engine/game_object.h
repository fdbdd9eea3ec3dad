// Game objects: named, activatable holders of components, placed in the transform tree of one
// scene.
//
//   auto go = GameObject::Create("Name");       // in the active scene (or the scene being built)
//   auto c = go->AddComponent<MyBehaviour>();   // Awake and OnEnable run here when go is active
//   go->GetComponent<T>(), GetComponents<T>(), GetComponentInParent<T>(),
//   GetComponentInChildren<T>()                 // in component order; none when absent
//   go->SetActive(false)                        // OnDisable below, routines stopped
//   GameObject::Find("Name" or "Root/Child")    // active objects only
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/transform.h"

namespace engine {

class Scene;

class GameObject : public Object {
 public:
  // Use Create; the constructor is public for rt::MakeRef.
  explicit GameObject(std::string name);
  ~GameObject() override;

  // Throws std::logic_error when no Player is running.
  static Handle<GameObject> Create(std::string name = "New Game Object");
  static Handle<GameObject> Find(std::string_view name_or_path);

  Handle<Transform> GetTransform() const { return Handle<Transform>(transform_); }
  Transform* TransformPtr() const { return transform_; }
  rt::Ref<Scene> GetScene() const;

  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  template <typename T>
  Handle<T> AddComponent() {
    auto component = rt::MakeRef<T>();
    AddComponent(rt::Ref<Component>(component));
    return Handle<T>(component);
  }
  // Attaches a component made elsewhere (bindings make components by type name). Throws
  // std::invalid_argument when it is none or already attached, std::logic_error on a destroyed
  // game object.
  void AddComponent(const rt::Ref<Component>& component);

  template <typename T>
  Handle<T> GetComponent() const {
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && IsAlive(t)) return Handle<T>(t);
    }
    return nullptr;
  }
  template <typename T>
  std::vector<Handle<T>> GetComponents() const {
    std::vector<Handle<T>> found;
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && IsAlive(t)) found.emplace_back(t);
    }
    return found;
  }
  // This object and its ancestors, nearest first.
  template <typename T>
  Handle<T> GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent_) {
      if (auto found = t->Owner()->GetComponent<T>()) return found;
    }
    return nullptr;
  }
  // This object and its descendants, depth first; inactive descendants are skipped unless
  // include_inactive.
  template <typename T>
  Handle<T> GetComponentInChildren(bool include_inactive = false) const {
    if (auto found = GetComponent<T>(); found && (include_inactive || active_in_hierarchy_)) {
      return found;
    }
    if (!transform_) return nullptr;
    for (auto& child : transform_->children_) {
      if (auto found = child->Owner()->GetComponentInChildren<T>(include_inactive)) return found;
    }
    return nullptr;
  }
  const std::vector<rt::Ref<Component>>& Components() const { return components_; }

 protected:
  void DestroyNow() override;

 private:
  friend class Player;
  friend class Transform;

  std::vector<rt::Ref<Component>> components_;  // the transform first
  Transform* transform_ = nullptr;
  Scene* scene_ = nullptr;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroying_ = false;  // teardown under way: messages are running
};

template <typename T>
Handle<T> Component::GetComponent() const {
  return game_object_ ? game_object_->GetComponent<T>() : nullptr;
}

template <typename T>
Handle<T> Component::GetComponentInParent() const {
  return game_object_ ? game_object_->GetComponentInParent<T>() : nullptr;
}

}  // namespace engine
