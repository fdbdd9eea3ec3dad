// Components: what game objects are made of.
//
//   Component       belongs to one game object; GetGameObject(), GetTransform()
//   Behaviour       a component that can be enabled and receives the lifecycle messages:
//                   Awake and OnEnable inside AddComponent (when the object is active; else on
//                   its first activation), Start before its first FixedUpdate/Update, then
//                   FixedUpdate, Update, LateUpdate every frame while enabled on an active
//                   object, OnDisable, OnDestroy (only after Awake), OnApplicationQuit
//   MonoBehaviour   a behaviour that hosts coroutines: StartCoroutine, StopCoroutine,
//                   StopAllCoroutines; routines end when the object is deactivated or destroyed
//
// An exception escaping a message is logged and the frame goes on.
#pragma once

#include <cstddef>
#include <string>

#include "engine/coroutine.h"
#include "engine/object.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
 public:
  ~Component() override;

  // A component's name is its game object's name.
  std::string Name() const override;
  void SetName(std::string name) override;

  Handle<GameObject> GetGameObject() const;
  Handle<Transform> GetTransform() const;
  // Shorthands for the same calls on the game object.
  template <typename T>
  Handle<T> GetComponent() const;
  template <typename T>
  Handle<T> GetComponentInParent() const;

  // Null before the component is added to a game object.
  GameObject* Owner() const { return game_object_.get(); }

  // A new, unattached component with this one's own settings, for Object::Instantiate of its
  // game object; none (the default) leaves the component out of the copy.
  virtual rt::Ref<Component> Clone() const { return nullptr; }

 protected:
  Component() = default;
  void DestroyNow() override;

 private:
  friend class GameObject;
  friend class Player;
  rt::Ref<GameObject> game_object_;
};

class Behaviour : public Component {
 public:
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an active object, and awake.
  bool IsActiveAndEnabled() const { return enable_state_; }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}

 private:
  friend class Player;
  bool enabled_ = true;
  bool awoken_ = false;
  bool start_pending_ = false;
  bool started_ = false;
  bool enable_state_ = false;  // OnEnable ran and OnDisable has not since
  ptrdiff_t slot_ = -1;        // index in the player's list of awake behaviours
};

class MonoBehaviour : public Behaviour {
 public:
  // Runs the routine's first step at once; later steps come from the frame loop. Throws
  // std::invalid_argument when the routine is none or no enumerator, std::logic_error when this
  // behaviour is not on an active game object.
  rt::Ref<Coroutine> StartCoroutine(rt::Ref<rt::Object> routine);
  rt::Ref<Coroutine> StartCoroutine(Routine routine) {
    return StartCoroutine(std::move(routine).ToEnumerator());
  }
  // A stopped routine is never stepped again. Unknown or finished routines are ignored.
  void StopCoroutine(const rt::Ref<Coroutine>& routine);
  void StopAllCoroutines();
};

template <typename T>
std::vector<Handle<T>> Object::FindObjectsOfType() {
  std::vector<Handle<T>> found;
  for (auto& c : ActiveComponents()) {
    if (auto* t = dynamic_cast<T*>(c.get())) found.emplace_back(t);
  }
  return found;
}

template <typename T>
Handle<T> Object::FindObjectOfType() {
  for (auto& c : ActiveComponents()) {
    if (auto* t = dynamic_cast<T*>(c.get())) return Handle<T>(t);
  }
  return nullptr;
}

}  // namespace engine
