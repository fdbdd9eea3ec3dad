// The engine's surface for the loaded module: registers the engine classes under the names a
// game module compiles against (UnityEngine.Object, GameObject, Transform, MonoBehaviour, Time,
// Application, Debug, PlayerPrefs, Resources, UnityEngine.SceneManagement.SceneManager, the
// yield instructions, Vector2/Vector3/Quaternion/Color, the UI widgets (Text, Slider, Button,
// Toggle, ToggleGroup, Dropdown, InputField, Scrollbar, ScrollRect, Image) with UnityEvent and
// UnityAction, Canvas, CanvasGroup, RectTransform, PointerEventData, Input and KeyCode, the tween
// kit (engine/tween_bindings.cc), AssetBundle with its manifest, requests and TextAsset, Caching,
// the web download WWW, and AudioClip, AudioSource and AudioListener), and marshals engine handles.
//
//   engine::RegisterBindings(rt::TypeRegistry::Instance());   once, before the module runs
//
// Destroyed objects equal none for the module too (UnityEngine.Object's op_Equality and its
// conversion to bool). Lookups by type (GetComponent(Type), FindObjectsOfType(Type), the generic
// GetComponent<T>) match the run-time type of each component.
#pragma once

#include "engine/object.h"
#include "runtime/binding.h"
#include "runtime/type_registry.h"

namespace engine {

void RegisterBindings(rt::TypeRegistry& registry);
// The tween kit's part of RegisterBindings (after the transform).
void RegisterTweenBindings(rt::TypeRegistry& registry);
// Textures, sprites, the raw image, the screen, renderers and cameras, the media player and the
// web view (engine/image_bindings.cc).
void RegisterImageBindings(rt::TypeRegistry& registry);
// The spawn-pool kit (engine/pool_bindings.cc).
void RegisterPoolBindings(rt::TypeRegistry& registry);

}  // namespace engine

namespace rt {

// Handles cross the boundary as the objects they hold, not as value structs.
template <typename T>
inline constexpr bool kIsValueStruct<engine::Handle<T>> = false;

template <typename T>
struct Marshal<engine::Handle<T>> {
  static Type* ManagedType() { return Marshal<Ref<T>>::ManagedType(); }
  static Ref<Object> To(const engine::Handle<T>& handle) {
    return Marshal<Ref<T>>::To(handle.Ref());
  }
  static engine::Handle<T> From(const Ref<Object>& value) {
    return engine::Handle<T>(Marshal<Ref<T>>::From(value));
  }
};

}  // namespace rt
