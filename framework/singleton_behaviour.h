// The base of single-instance components: a class derives from SingletonBehaviour<Itself>.
//
//   SceneFlow::Instance()   the registered component: found among the active components in the
//                           loaded scenes (extras beyond the first are destroyed with a warning),
//                           else instantiated from the prefab at T::kResourcePath when the class
//                           names one, else made on a new game object named after the type;
//                           none once the application is quitting
//   persist                 set before Awake (in a scene or prefab builder): keeps the registered
//                           object across scene loads (PersistentObjectHost::Keep)
//
// A subclass that handles Awake calls SingletonBehaviour<T>::Awake() first and carries on only
// when Instance() is itself. Static state exists once per T. Main thread only.
#pragma once

#include <string>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "framework/persistent_object_host.h"
#include "framework/type_name.h"

namespace fw {

template <typename T>
class SingletonBehaviour : public engine::MonoBehaviour {
 public:
  bool persist = false;

  static engine::Handle<T> Instance() {
    if (engine::Application::IsQuitting()) return nullptr;
    State& s = GetState();
    if (s.registered.get() && !s.registered) {
      // The registered component is gone without the base teardown having run (a subclass
      // replaced OnDestroy): end its registration here rather than answer a dead object.
      s.registered = nullptr;
      s.created = false;
      s.destroying = false;
    }
    if (!s.created) CreateInstance();
    return s.registered;
  }
  static bool IsCreated() { return GetState().created; }
  // Whether `component` is the registered instance; unlike Instance() this creates nothing.
  static bool IsRegistered(const T* component) {
    return component && GetState().registered.get() == component;
  }
  static bool IsDestroying() { return GetState().destroying; }

  void Awake() override {
    State& s = GetState();
    if (!s.registered) {
      if (!persist) return;
      CreateInstance();
      PersistentObjectHost::Keep(GetGameObject());
      return;
    }
    if (persist) PersistentObjectHost::Keep(GetGameObject());
    if (s.registered.get() == this) return;
    engine::Object::Destroy(GetGameObject());
  }

  void OnDestroy() override {
    State& s = GetState();
    s.destroying = true;
    s.created = false;
    if (s.registered && s.registered.get() != this) return;
    s.registered = nullptr;
    s.destroying = false;
  }

 protected:
  static void CreateInstance() {
    State& s = GetState();
    if (s.destroying || engine::Application::IsQuitting()) return;
    auto found = engine::Object::FindObjectsOfType<T>();
    if (!found.empty()) {
      if (found.size() > 1) {
        engine::Debug::LogWarning("singleton " + TypeFullName<T>() +
                                  " has more than one active instance; keeping the first");
        for (size_t i = 1; i < found.size(); ++i) {
          engine::Object::Destroy(found[i]->GetGameObject());
        }
      }
      s.registered = found[0];
      found[0]->GetGameObject()->SetActive(true);
    } else {
      engine::Handle<engine::GameObject> object;
      if constexpr (requires { T::kResourcePath; }) {
        std::string path = T::kResourcePath ? T::kResourcePath : "";
        if (!path.empty()) {
          // A missing prefab fails here with the engine's std::invalid_argument.
          object = engine::Object::Instantiate<engine::GameObject>(engine::Resources::Load(path));
          object->SetName(path);
        }
      }
      if (!object) object = engine::GameObject::Create(TypeFullName<T>());
      if (!s.registered) {
        auto component = object->GetComponent<T>();
        if (!component) component = object->AddComponent<T>();
        s.registered = component;
      }
    }
    s.created = true;
    s.destroying = false;
  }

 private:
  struct State {
    engine::Handle<T> registered;
    bool created = false;
    bool destroying = false;
  };
  static State& GetState() {
    static State state;
    return state;
  }
};

}  // namespace fw
