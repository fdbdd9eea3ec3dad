// The root of every engine object (game objects, components, prefabs, assets) and the handle
// through which code holds them.
//
//   engine::Object        name, instance id, hide flags, destroyed state
//   Object::Destroy(o)    takes effect at the end of the frame; DestroyImmediate at once
//   Object::DontDestroyOnLoad(o)   keeps o's root game object across single scene loads
//   Object::Instantiate(o)         a new copy of a prefab, or of a live game object's tree (the
//                                  components that offer Component::Clone are copied)
//   Object::FindObjectsOfType<T>() components of type T on active game objects, in a stable
//                                  order (loaded scenes in load order, then the kept objects)
//   engine::Handle<T>     a strong reference that compares equal to none once its object is
//                         destroyed; `->` on a none or destroyed handle throws
//                         MissingReferenceError
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/object.h"

namespace engine {

enum class HideFlags : int32_t {
  kNone = 0,
  kHideInHierarchy = 1,
  kHideInInspector = 2,
  kDontSaveInEditor = 4,
  kNotEditable = 8,
  kDontSaveInBuild = 16,
  kDontUnloadUnusedAsset = 32,
  kDontSave = 52,
  kHideAndDontSave = 61,
};

// Access to an engine object that is none or destroyed.
class MissingReferenceError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Component;
class Object;

bool IsAlive(const Object* object);

template <typename T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}                         // NOLINT(google-explicit-constructor)
  Handle(rt::Ref<T> ref) : ref_(std::move(ref)) {}  // NOLINT(google-explicit-constructor)
  explicit Handle(T* object) : ref_(object) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : ref_(other.Ref()) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return IsAlive(ref_.get()); }
  // The object even when it is destroyed (its memory lives while the handle does).
  T* get() const { return ref_.get(); }
  const rt::Ref<T>& Ref() const { return ref_; }
  operator rt::Ref<T>() const { return ref_; }  // NOLINT(google-explicit-constructor)
  T* operator->() const {
    if (!ref_) throw MissingReferenceError("the engine object is none");
    if (ref_->IsDestroyed()) throw MissingReferenceError("the engine object has been destroyed");
    return ref_.get();
  }
  T& operator*() const { return *operator->(); }

  // Destroyed objects equal none and each other, as the engine's object equality has it.
  friend bool operator==(const Handle& a, const Handle& b) {
    bool alive_a = static_cast<bool>(a), alive_b = static_cast<bool>(b);
    if (!alive_a || !alive_b) return alive_a == alive_b;
    return a.ref_.get() == b.ref_.get();
  }
  friend bool operator==(const Handle& a, std::nullptr_t) { return !a; }

 private:
  rt::Ref<T> ref_;
};

class Object : public rt::Object {
 public:
  ~Object() override;

  virtual std::string Name() const { return name_; }
  virtual void SetName(std::string name) { name_ = std::move(name); }
  int32_t GetInstanceID() const { return instance_id_; }
  HideFlags GetHideFlags() const { return hide_flags_; }
  void SetHideFlags(HideFlags flags) { hide_flags_ = flags; }
  bool IsDestroyed() const { return destroyed_; }

  static void Destroy(const Handle<Object>& object);
  static void DestroyImmediate(const Handle<Object>& object);
  static void DontDestroyOnLoad(const Handle<Object>& object);
  // Throws std::invalid_argument for none, a destroyed original, and an object that is neither a
  // prefab nor a game object.
  static Handle<Object> Instantiate(const Handle<Object>& original);
  template <typename T>
  static Handle<T> Instantiate(const Handle<Object>& original) {
    return Handle<T>(rt::DynamicRefCast<T>(Instantiate(original).Ref()));
  }

  // Defined in component.h.
  template <typename T>
  static std::vector<Handle<T>> FindObjectsOfType();
  template <typename T>
  static Handle<T> FindObjectOfType();
  // Every component on an active game object, in the order FindObjectsOfType uses.
  static std::vector<rt::Ref<Component>> ActiveComponents();

 protected:
  Object();
  explicit Object(std::string name);
  // The engine's teardown of this object; runs once, from DestroyImmediate or the frame end.
  virtual void DestroyNow() { destroyed_ = true; }
  void MarkDestroyed() { destroyed_ = true; }

 private:
  friend class Player;

  std::string name_;
  int32_t instance_id_;
  HideFlags hide_flags_ = HideFlags::kNone;
  bool destroyed_ = false;
};

inline bool IsAlive(const Object* object) { return object && !object->IsDestroyed(); }

}  // namespace engine
