// Registration of the engine classes under their managed names.
#include "engine/bindings.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/asset_bundle.h"
#include "engine/audio.h"
#include "engine/coroutine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/scroll_list.h"
#include "engine/text_mesh.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "engine/ui_events.h"
#include "engine/ui_widgets.h"
#include "engine/web_download.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace engine {
namespace {

using rt::BindEnum;
using rt::ClassBinder;
using rt::Ref;
using rt::Type;

// Assembly name that Class puts on the type declarations below, so managed code finds them all
// under one assembly.
constexpr const char* kAssembly = "UnityEngine";

// Builds the declaration handed to ClassBinder, BindEnum and DefineDelegate. The base is given by
// its full managed name, as in Class("UnityEngine.Behaviour", "UnityEngine.Component"), and stays
// empty for types that declare none. The functions below bind a base before the classes that name
// it; keep that order when adding a type.
Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// The text Debug.Log writes for a message object.
std::string MessageText(const Ref<rt::Object>& message) {
  // A null reference has no ToString to call, so the literal text "Null" is logged in its place.
  // Other objects supply their own text, converted to UTF-8 for the engine's log.
  return message ? message->ToString()->ToUtf8() : std::string("Null");
}

// The liveness test comes first, so a null or destroyed component is never offered to the type
// check. Instances of derived types match too: asking for Behaviour accepts an AudioSource, which
// is bound with Behaviour as its base.
bool Matches(Type* type, const Component* component) {
  return IsAlive(component) && type->IsInstanceOfType(component);
}

// Returns the first match in the order Components() lists them, so with two components of one type
// the earlier wins. The type is used unchecked; callers taking it from a managed argument pass it
// through RequireType first.
Ref<Component> FindOn(const GameObject& go, Type* type) {
  for (auto& c : go.Components()) {
    if (Matches(type, c.get())) return c;
  }
  return nullptr;
}

// The search begins on the object itself and climbs one parent at a time, so the nearest match
// wins. Unlike FindInChildren, it does not look at whether the objects are active.
Ref<Component> FindInParents(GameObject& go, Type* type) {
  for (Transform* t = go.TransformPtr(); t; t = t->Parent().get()) {
    if (auto found = FindOn(*t->Owner(), type)) return found;
  }
  return nullptr;
}

// Depth-first search with the object itself first: for A with children B and C, where B has a
// child D, the order is A, B, D, C. An inactive object ends its branch, so nothing on it or
// beneath it is found, and an inactive starting object gives none.
Ref<Component> FindInChildren(GameObject& go, Type* type) {
  if (!go.ActiveInHierarchy()) return nullptr;
  if (auto found = FindOn(go, type)) return found;
  Transform* t = go.TransformPtr();
  // The null test on t sits in the loop condition, so an object without a transform is treated as
  // having no children.
  for (int i = 0; t && i < t->ChildCount(); ++i) {
    if (auto found = FindInChildren(*t->GetChild(i).get()->Owner(), type)) return found;
  }
  return nullptr;
}

// Turns a null type argument into a managed argument-null exception before anything dereferences
// it. The type is returned so that the check can be written inside a call, as in FindOn(go,
// RequireType(type)).
Type* RequireType(Type* type) {
  if (!type) rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.");
  return type;
}

// Shared by the AddComponent overload taking a Type and by the generic one, so both apply the same
// checks. The component is attached only after its class has been verified, so a wrong type throws
// and leaves the game object as it was.
Ref<Component> AddByType(GameObject& go, Type* type) {
  RequireType(type);
  Ref<rt::Object> made = type->CreateInstance();
  // The cast gives none both for a null instance and for an object that is not a Component, so one
  // test below covers the two cases.
  auto component = rt::DynamicRefCast<Component>(made);
  if (!component) {
    rt::Throw(rt::ExceptionKind::kArgument, type->FullName() + " is not a component type");
  }
  go.AddComponent(component);
  return component;
}

// Goes through the engine's active components only, so a type that is not a component, such as
// GameObject or TextAsset, gives an empty list and no error. A null type throws.
std::vector<Ref<Object>> FindAllOfType(Type* type) {
  RequireType(type);
  std::vector<Ref<Object>> found;
  for (auto& c : Object::ActiveComponents()) {
    if (Matches(type, c.get())) found.push_back(c);
  }
  return found;
}

// One test for both null and destroyed references; the comparison operators and EventHandle rely
// on treating those two alike.
bool Live(const Ref<Object>& o) { return IsAlive(o.get()); }

// A widget's event as the module holds it (Button.onClick): it keeps its widget and reaches the
// event only while the widget lives.
class EventHandle final : public rt::Object {
 public:
  EventHandle(Ref<engine::Object> owner, UnityEvent* event)
      : owner_(std::move(owner)), event_(event) {}
  UnityEvent& Event() const {
    // The reference in owner_ keeps the widget's memory, but an object can be destroyed while
    // references to it remain. The check therefore runs at each use, not just when the handle is
    // made.
    if (!Live(owner_)) throw MissingReferenceError("the event's object has been destroyed");
    return *event_;
  }

 private:
  // Keeps the widget allocated for as long as the handle exists, which keeps the pointer below
  // usable.
  Ref<engine::Object> owner_;
  // Points at an event belonging to owner_ and is not owned here; it must never be paired with a
  // different owner.
  UnityEvent* event_;
};

// Listeners are told apart the way delegates are compared: by type, target and method.
UnityEvent::Key ListenerKey(const Ref<rt::Delegate>& d) {
  if (!d) rt::Throw(rt::ExceptionKind::kArgumentNull, "call is null");
  // Three addresses are packed as raw bytes into one string, 24 bytes on a 64-bit platform. The
  // string is created at full size first because addresses may contain zero bytes, which would cut
  // short a C string. The key has meaning only within the running process.
  const void* parts[] = {d->DelegateType(), d->Method(), d->Identity()};
  std::string method(sizeof parts, '\0');
  std::memcpy(method.data(), parts, sizeof parts);
  // The target is the other half of the key, so the same method on two objects makes two distinct
  // listeners. A second delegate object with the same type, target, method and identity yields an
  // equal key, which lets RemoveListener match a delegate that is not the very object added.
  return {d->Target().get(), std::move(method)};
}

// Asset types are named in bundles by their simple name ("TextAsset").
std::string AssetTypeName(Type* type) { return RequireType(type)->Name(); }

// Registers enums and the small math types. Their constructors, fields and operators map directly
// onto the C++ ones, with lambdas where no single C++ function has the needed shape.
void BindValues(rt::TypeRegistry& r) {
  BindEnum<HideFlags>(r, Class("UnityEngine.HideFlags"),
                      {{"None", HideFlags::kNone},
                       {"HideInHierarchy", HideFlags::kHideInHierarchy},
                       {"HideInInspector", HideFlags::kHideInInspector},
                       {"DontSaveInEditor", HideFlags::kDontSaveInEditor},
                       {"NotEditable", HideFlags::kNotEditable},
                       {"DontSaveInBuild", HideFlags::kDontSaveInBuild},
                       {"DontUnloadUnusedAsset", HideFlags::kDontUnloadUnusedAsset},
                       {"DontSave", HideFlags::kDontSave},
                       {"HideAndDontSave", HideFlags::kHideAndDontSave}},
                      true);
  // The strings are the managed member names and the C++ enumerators supply the values, so
  // changing an enumerator's number changes what modules see as well.
  BindEnum<LoadSceneMode>(
      r, Class("UnityEngine.SceneManagement.LoadSceneMode"),
      {{"Single", LoadSceneMode::kSingle}, {"Additive", LoadSceneMode::kAdditive}});
  BindEnum<RuntimePlatform>(r, Class("UnityEngine.RuntimePlatform"),
                            {{"LinuxPlayer", RuntimePlatform::kLinuxPlayer},
                             {"Android", RuntimePlatform::kAndroid},
                             {"IPhonePlayer", RuntimePlatform::kIPhonePlayer},
                             {"WindowsPlayer", RuntimePlatform::kWindowsPlayer},
                             {"WindowsEditor", RuntimePlatform::kWindowsEditor}});

  // Angle and Lerp are static on the managed side, and Vector3 repeats the pattern with the same
  // names; a change to one is usually wanted in the other.
  ClassBinder<Vector2>(r, Class("UnityEngine.Vector2"))
      .Constructor<float, float>()
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .StaticMethod("Angle", &Vector2::Angle)
      .StaticMethod("Lerp", &Vector2::Lerp);
  ClassBinder<Vector4>(r, Class("UnityEngine.Vector4"))
      .Constructor<float, float, float, float>()
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w);
  // .NET languages compile a + b into a call to op_Addition, so operators are bound under those
  // special names. Inequality is written as the negation of equality so that the two cannot
  // disagree.
  ClassBinder<Vector3>(r, Class("UnityEngine.Vector3"))
      .Constructor<float, float, float>()
      .Constructor([](float x, float y) {
        // The two-argument form lies in the z = 0 plane: (3, 4) becomes (3, 4, 0).
        return Vector3{x, y, 0};
      })
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .StaticProperty("zero", &Vector3::Zero)
      .StaticProperty("one", &Vector3::One)
      .Property("magnitude", &Vector3::Magnitude)
      .StaticMethod("Scale", &Vector3::Scale)
      .StaticMethod("Angle", &Vector3::Angle)
      .StaticMethod("Lerp", &Vector3::Lerp)
      .StaticMethod("op_Addition", [](Vector3 a, Vector3 b) { return a + b; })
      .StaticMethod("op_Subtraction", [](Vector3 a, Vector3 b) { return a - b; })
      .StaticMethod("op_Multiply", [](Vector3 a, float s) { return a * s; })
      .StaticMethod("op_Equality", [](Vector3 a, Vector3 b) { return a == b; })
      .StaticMethod("op_Inequality", [](Vector3 a, Vector3 b) { return !(a == b); });
  ClassBinder<Color>(r, Class("UnityEngine.Color"))
      .Constructor<float, float, float, float>()
      .Constructor([](float red, float green, float blue) {
        // A colour given without alpha is fully opaque, since alpha runs up to 1.
        return Color{red, green, blue, 1};
      })
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .StaticMethod("Lerp", &Color::Lerp)
      .StaticMethod("op_Equality", [](Color a, Color b) { return a == b; })
      .StaticMethod("op_Inequality", [](Color a, Color b) { return !(a == b); });
  // op_Multiply is bound twice and the overloads differ in the second operand: a quaternion
  // combines two rotations, while a Vector3 is rotated and a Vector3 comes back.
  ClassBinder<Quaternion>(r, Class("UnityEngine.Quaternion"))
      .Constructor<float, float, float, float>()
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .StaticProperty("identity", &Quaternion::Identity)
      .StaticMethod("Euler", &Quaternion::Euler)
      .Property("eulerAngles", &Quaternion::EulerAngles)
      .StaticMethod("Inverse", [](Quaternion q) { return q.Inverse(); })
      .StaticMethod("op_Multiply", [](Quaternion a, Quaternion b) { return a * b; })
      .StaticMethod("op_Multiply", [](Quaternion q, Vector3 v) { return q * v; });
}

// Binds the object model from the root class down to Transform. The lambdas mostly adapt argument
// types, turning plain references into the Handle form that the engine takes and handles back into
// references through Ref().
void BindObjects(rt::TypeRegistry& r) {
  ClassBinder<Object>(r, Class("UnityEngine.Object"))
      .Property(
          "name", [](Object& o) { return o.Name(); },
          [](Object& o, std::string name) { o.SetName(std::move(name)); })
      .Property("hideFlags", &Object::GetHideFlags, &Object::SetHideFlags)
      .Method("GetInstanceID", &Object::GetInstanceID)
      .StaticMethod("Destroy", [](Ref<Object> o) { Object::Destroy(o); })
      .StaticMethod("DestroyImmediate", [](Ref<Object> o) { Object::DestroyImmediate(o); })
      .StaticMethod("DontDestroyOnLoad", [](Ref<Object> o) { Object::DontDestroyOnLoad(o); })
      .StaticMethod("Instantiate",
                    [](Ref<Object> original) {
                      // Checked here so that managed code gets an argument exception with a
                      // readable message, and the engine's Instantiate is never called with none.
                      if (!original) {
                        rt::Throw(rt::ExceptionKind::kArgument,
                                  "The Object you want to instantiate is null.");
                      }
                      return Object::Instantiate(original).Ref();
                    })
      .StaticMethod("FindObjectsOfType", &FindAllOfType)
      .StaticMethod("FindObjectOfType",
                    [](Type* type) {
                      // The full list is built and its first entry returned, so this costs as much
                      // as FindObjectsOfType. When nothing matches the result is a null reference,
                      // not an exception.
                      auto all = FindAllOfType(type);
                      return all.empty() ? Ref<Object>() : all.front();
                    })
      .StaticMethod("op_Equality",
                    [](Ref<Object> a, Ref<Object> b) {
                      // A destroyed object compares equal to null, as managed code expects. With a
                      // destroyed and b null, both are not live and the result is true; with a
                      // live and b destroyed it is false. Addresses are compared only when both
                      // are live.
                      if (!Live(a) || !Live(b)) return Live(a) == Live(b);
                      return a.get() == b.get();
                    })
      .StaticMethod("op_Inequality",
                    [](Ref<Object> a, Ref<Object> b) {
                      // Mirrors op_Equality with the result negated; the two must change together.
                      // Two destroyed objects are therefore not unequal, even when they were
                      // different objects.
                      if (!Live(a) || !Live(b)) return Live(a) != Live(b);
                      return a.get() != b.get();
                    })
      .StaticMethod("op_Implicit", [](Ref<Object> o) { return Live(o); });

  // Has no members of its own: modules can hold a prefab, read what UnityEngine.Object offers and
  // pass it to Instantiate.
  ClassBinder<Prefab>(r, Class("UnityEngine.GameObjectPrefab", "UnityEngine.Object"));

  ClassBinder<Component>(r, Class("UnityEngine.Component", "UnityEngine.Object"))
      .Property("gameObject", &Component::GetGameObject)
      .Property("transform", &Component::GetTransform)
      .Method("GetComponent",
              [](Component& c, Type* type) {
                RequireType(type);
                // A component that is not attached to a game object has no siblings to search, so
                // the answer is none. The type is checked before this, so a null type throws even
                // on an unattached component.
                return c.Owner() ? FindOn(*c.Owner(), type) : Ref<Component>();
              })
      .GenericMethod("GetComponent", 1, false, [](std::span<Type* const> arguments) {
        // The factory receives the type argument of GetComponent<T> and returns a method bound to
        // that type, which the inner lambda captures by value because the span is valid only for
        // this call.
        Type* type = arguments[0];
        return rt::BindInstanceMethod<Component>(
            "GetComponent",
            [type](Component& c) {
              // The C++ return type is the general rt::Object; the options that follow declare the
              // actual type argument as the result, so callers see T and need no cast.
              return c.Owner() ? Ref<rt::Object>(FindOn(*c.Owner(), type)) : nullptr;
            },
            {.parameters = {}, .result = type});
      });

  // Being enabled is the component's own switch, which can be set; isActiveAndEnabled has no
  // setter because it is worked out by the engine.
  ClassBinder<Behaviour>(r, Class("UnityEngine.Behaviour", "UnityEngine.Component"))
      .Property("enabled", &Behaviour::Enabled, &Behaviour::SetEnabled)
      .Property("isActiveAndEnabled", &Behaviour::IsActiveAndEnabled);

  ClassBinder<MonoBehaviour>(r, Class("UnityEngine.MonoBehaviour", "UnityEngine.Behaviour"))
      .Method("StartCoroutine",
              [](MonoBehaviour& m, Ref<rt::Object> routine) {
                // The routine arrives as a plain rt::Object, so nothing about it has been verified
                // yet; null is refused before the engine takes it over. The options name
                // IEnumerator as the parameter type because the C++ type alone would not give that
                // signature.
                if (!routine) rt::Throw(rt::ExceptionKind::kArgumentNull, "routine is null");
                return m.StartCoroutine(std::move(routine));
              },
              {.parameters = {"System.Collections.IEnumerator"}, .result = {}})
      .Method("StopCoroutine", &MonoBehaviour::StopCoroutine)
      .Method("StopAllCoroutines", &MonoBehaviour::StopAllCoroutines);

  // Constructors go through GameObject::Create, so an object made from managed code is set up the
  // same way as one made in C++. The Type overloads check for null, whereas the generic ones
  // receive their type from the type argument.
  ClassBinder<GameObject>(r, Class("UnityEngine.GameObject", "UnityEngine.Object"))
      .Constructor([] { return GameObject::Create().Ref(); })
      .Constructor([](std::string name) { return GameObject::Create(std::move(name)).Ref(); })
      .Property("transform", &GameObject::GetTransform)
      .Property("activeSelf", &GameObject::ActiveSelf)
      .Property("activeInHierarchy", &GameObject::ActiveInHierarchy)
      .Property("scene", &GameObject::GetScene)
      .Method("SetActive", &GameObject::SetActive)
      .Method("AddComponent", &AddByType)
      .Method("GetComponent",
              [](GameObject& go, Type* type) { return FindOn(go, RequireType(type)); })
      .Method("GetComponentInParent",
              [](GameObject& go, Type* type) { return FindInParents(go, RequireType(type)); })
      .Method("GetComponentInChildren",
              [](GameObject& go, Type* type) { return FindInChildren(go, RequireType(type)); })
      .GenericMethod("GetComponent", 1, false,
                     [](std::span<Type* const> arguments) {
                       // Same scheme as Component's generic GetComponent, but without an owner
                       // test, since the game object itself is what gets searched.
                       Type* type = arguments[0];
                       return rt::BindInstanceMethod<GameObject>(
                           "GetComponent",
                           [type](GameObject& go) { return Ref<rt::Object>(FindOn(go, type)); },
                           {.parameters = {}, .result = type});
                     })
      .GenericMethod("AddComponent", 1, false,
                     [](std::span<Type* const> arguments) {
                       // Captured for the call below, which goes through AddByType. A type
                       // argument that is not a component therefore fails with the same argument
                       // exception as the non-generic overload.
                       Type* type = arguments[0];
                       return rt::BindInstanceMethod<GameObject>(
                           "AddComponent",
                           [type](GameObject& go) { return Ref<rt::Object>(AddByType(go, type)); },
                           {.parameters = {}, .result = type});
                     })
      .StaticMethod("Find", [](std::string name) { return GameObject::Find(name).Ref(); });

  // Parent setters wrap the reference in a Handle, because SetParent takes that form. IsChildOf
  // tests its argument before dereferencing it, so a null ancestor gives false and no failure.
  ClassBinder<Transform>(r, Class("UnityEngine.Transform", "UnityEngine.Component"))
      .Property("parent", &Transform::Parent,
                [](Transform& t, Ref<Transform> parent) { t.SetParent(Handle<Transform>(parent)); })
      .Method("SetParent",
              [](Transform& t, Ref<Transform> parent) { t.SetParent(Handle<Transform>(parent)); })
      .Method("SetParent",
              [](Transform& t, Ref<Transform> parent, bool world_position_stays) {
                // Passes the caller's choice on; the one-argument overload and the parent property
                // leave it to SetParent's default.
                t.SetParent(Handle<Transform>(parent), world_position_stays);
              })
      .Property("root", &Transform::Root)
      .Property("childCount", &Transform::ChildCount)
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", [](Transform& t, std::string path) { return t.Find(path).Ref(); })
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method(
          "IsChildOf",
          [](Transform& t, Ref<Transform> ancestor) { return ancestor && t.IsChildOf(*ancestor); })
      .Property("localPosition", &Transform::LocalPosition, &Transform::SetLocalPosition)
      .Property("position", &Transform::Position, &Transform::SetPosition)
      .Property("localRotation", &Transform::LocalRotation, &Transform::SetLocalRotation)
      .Property("rotation", &Transform::Rotation, &Transform::SetRotation)
      .Property("localScale", &Transform::LocalScale, &Transform::SetLocalScale)
      .Property("localEulerAngles", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles)
      .Property("lossyScale", &Transform::LossyScale)
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint);
}

// Binds what a coroutine may yield. The wait types have constructors because scripts create them;
// Coroutine and AsyncOperation have none, as scripts receive those from calls such as
// StartCoroutine or LoadSceneAsync.
void BindRoutines(rt::TypeRegistry& r) {
  ClassBinder<YieldInstruction>(r, Class("UnityEngine.YieldInstruction")).Constructor<>();
  ClassBinder<WaitForSeconds>(r,
                              Class("UnityEngine.WaitForSeconds", "UnityEngine.YieldInstruction"))
      .Constructor<float>();
  // Bound as its own type with YieldInstruction as the base, not as a kind of WaitForSeconds, so a
  // type test for one does not match the other.
  ClassBinder<WaitForSecondsRealtime>(
      r, Class("UnityEngine.WaitForSecondsRealtime", "UnityEngine.YieldInstruction"))
      .Constructor<float>();
  ClassBinder<WaitForEndOfFrame>(
      r, Class("UnityEngine.WaitForEndOfFrame", "UnityEngine.YieldInstruction"))
      .Constructor<>();
  ClassBinder<WaitForFixedUpdate>(
      r, Class("UnityEngine.WaitForFixedUpdate", "UnityEngine.YieldInstruction"))
      .Constructor<>();
  ClassBinder<Coroutine>(r, Class("UnityEngine.Coroutine", "UnityEngine.YieldInstruction"));
  // Base for the requests bound later, including ResourceRequest and AssetBundleRequest, which
  // inherit isDone and progress from here and add just their asset.
  ClassBinder<AsyncOperation>(r,
                              Class("UnityEngine.AsyncOperation", "UnityEngine.YieldInstruction"))
      .Property("isDone", &AsyncOperation::IsDone)
      .Property("progress", &AsyncOperation::Progress);
}

// Binds classes used through static members, along with Scene and ResourceRequest, whose instances
// come from those static calls.
void BindServices(rt::TypeRegistry& r) {
  // A property given one function is read-only to modules. The fixed step and the time scale have
  // setters; the clock readings do not, so scripts cannot move time directly.
  ClassBinder<Time>(r, Class("UnityEngine.Time"))
      .StaticProperty("time", &Time::GetTime)
      .StaticProperty("deltaTime", &Time::DeltaTime)
      .StaticProperty("unscaledTime", &Time::UnscaledTime)
      .StaticProperty("unscaledDeltaTime", &Time::UnscaledDeltaTime)
      .StaticProperty("realtimeSinceStartup", &Time::RealtimeSinceStartup)
      .StaticProperty("fixedTime", &Time::FixedTime)
      .StaticProperty("fixedDeltaTime", &Time::FixedDeltaTime, &Time::SetFixedDeltaTime)
      .StaticProperty("timeScale", &Time::TimeScale, &Time::SetTimeScale)
      .StaticProperty("frameCount", &Time::FrameCount);

  // Frame rate and background running can be changed by scripts, while the platform and folder
  // paths are read-only.
  ClassBinder<Application>(r, Class("UnityEngine.Application"))
      .StaticProperty("isPlaying", &Application::IsPlaying)
      .StaticProperty("targetFrameRate", &Application::TargetFrameRate,
                      &Application::SetTargetFrameRate)
      .StaticProperty("runInBackground", &Application::RunInBackground,
                      &Application::SetRunInBackground)
      .StaticProperty("persistentDataPath", &Application::PersistentDataPath)
      .StaticProperty("streamingAssetsPath", &Application::StreamingAssetsPath)
      .StaticProperty("platform", &Application::Platform)
      .StaticMethod("OpenURL", &Application::OpenURL)
      .StaticMethod("Quit", &Application::Quit);

  // Messages may be any object or null, so each goes through MessageText. LogException logs the
  // exception's text through a string_view; the temporary string behind it lives until the call
  // returns, so the view must not be stored beyond that.
  ClassBinder<Debug>(r, Class("UnityEngine.Debug"))
      .StaticMethod("Log", [](Ref<rt::Object> m) { Debug::Log(MessageText(m)); })
      .StaticMethod("LogWarning", [](Ref<rt::Object> m) { Debug::LogWarning(MessageText(m)); })
      .StaticMethod("LogError", [](Ref<rt::Object> m) { Debug::LogError(MessageText(m)); })
      .StaticMethod(
          "LogException",
          [](Ref<rt::Object> e) { Debug::LogException(std::string_view(MessageText(e))); },
          {.parameters = {"System.Exception"}, .result = {}});

  // A C++ function pointer carries no default arguments, so the one-argument getters are lambdas
  // that let the C++ default apply, and the two-argument forms bind the function itself. Changing
  // a default in PlayerPrefs therefore changes what modules get for a missing key.
  ClassBinder<PlayerPrefs>(r, Class("UnityEngine.PlayerPrefs"))
      .StaticMethod("SetInt", &PlayerPrefs::SetInt)
      .StaticMethod("GetInt", [](std::string key) { return PlayerPrefs::GetInt(key); })
      .StaticMethod("GetInt", &PlayerPrefs::GetInt)
      .StaticMethod("SetFloat", &PlayerPrefs::SetFloat)
      .StaticMethod("GetFloat", [](std::string key) { return PlayerPrefs::GetFloat(key); })
      .StaticMethod("GetFloat", &PlayerPrefs::GetFloat)
      .StaticMethod("SetString", &PlayerPrefs::SetString)
      .StaticMethod("GetString", [](std::string key) { return PlayerPrefs::GetString(key); })
      .StaticMethod("GetString", &PlayerPrefs::GetString)
      .StaticMethod("HasKey", &PlayerPrefs::HasKey)
      .StaticMethod("DeleteKey", &PlayerPrefs::DeleteKey)
      .StaticMethod("DeleteAll", &PlayerPrefs::DeleteAll)
      .StaticMethod("Save", &PlayerPrefs::Save);

  // Both are wrapped so that modules see a signature with a single path argument.
  ClassBinder<Resources>(r, Class("UnityEngine.Resources"))
      .StaticMethod("Load", [](std::string path) { return Resources::Load(path); })
      .StaticMethod("LoadAsync", [](std::string path) { return Resources::LoadAsync(path); });
  // Lacks a constructor, so scripts obtain one from Resources.LoadAsync and read the asset through
  // this property.
  ClassBinder<ResourceRequest>(r,
                               Class("UnityEngine.ResourceRequest", "UnityEngine.AsyncOperation"))
      .Property("asset", &ResourceRequest::Asset);

  // The name lambda returns by value, so a module holds its own copy of the string and not a
  // reference into the scene.
  ClassBinder<Scene>(r, Class("UnityEngine.SceneManagement.Scene"))
      .Property("name", [](Scene& s) { return s.Name(); })
      .Property("isLoaded", &Scene::IsLoaded)
      .Property("rootCount", &Scene::RootCount)
      .Method("GetRootGameObjects", &Scene::GetRootGameObjects);

  // LoadScene and LoadSceneAsync each have a short form that uses the C++ default for the omitted
  // argument, and a full form bound directly. Both short forms ignore anything but the name.
  ClassBinder<SceneManager>(r, Class("UnityEngine.SceneManagement.SceneManager"))
      .StaticMethod("LoadScene", [](std::string name) { SceneManager::LoadScene(name); })
      .StaticMethod("LoadScene", &SceneManager::LoadScene)
      .StaticMethod("LoadSceneAsync",
                    [](std::string name) { return SceneManager::LoadSceneAsync(name); })
      .StaticMethod("LoadSceneAsync", &SceneManager::LoadSceneAsync)
      .StaticMethod("UnloadSceneAsync", &SceneManager::UnloadSceneAsync)
      .StaticMethod("GetActiveScene", &SceneManager::GetActiveScene)
      .StaticMethod("SetActiveScene", &SceneManager::SetActiveScene)
      .StaticMethod("GetSceneByName", &SceneManager::GetSceneByName)
      .StaticMethod("GetSceneAt", &SceneManager::GetSceneAt)
      .StaticProperty("sceneCount", &SceneManager::SceneCount);
}

// Binds the UI widgets and their events. Property setters call the widgets' own setters, so
// whatever rules those apply hold equally for scripts and for engine code.
void BindWidgets(rt::TypeRegistry& r) {
  // UnityAction takes no arguments and returns nothing, which is why listeners are invoked below
  // with InvokeDelegate<void> and no parameters. A change to this signature must be matched there.
  r.DefineDelegate(Class("UnityEngine.Events.UnityAction"), {}, {});
  // Shared by AddListener and RemoveListener. Their C++ parameter is the general rt::Delegate, so
  // the managed parameter type has to be named explicitly.
  const rt::MemberOptions call{.parameters = {"UnityEngine.Events.UnityAction"}, .result = {}};
  ClassBinder<EventHandle>(r, Class("UnityEngine.Events.UnityEvent"))
      .Method(
          "AddListener",
          [](EventHandle& e, Ref<rt::Delegate> d) {
            // The stored callback holds the delegate by value, which keeps it alive until the
            // listener is removed or the event goes away. That also keeps the target address in
            // the key from being reused by another object. ListenerKey throws on a null delegate,
            // so none is ever added.
            e.Event().AddListener(ListenerKey(d), [d] { rt::InvokeDelegate<void>(d); });
          },
          call)
      .Method(
          "RemoveListener",
          [](EventHandle& e, Ref<rt::Delegate> d) { e.Event().RemoveListener(ListenerKey(d)); },
          call)
      .Method("RemoveAllListeners", [](EventHandle& e) { e.Event().RemoveAllListeners(); })
      .Method("Invoke", [](EventHandle& e) { e.Event().Invoke(); });

  // The getter returns a copy of the text; changing the label takes an assignment to the property,
  // which goes through SetText.
  ClassBinder<Text>(r, Class("UnityEngine.UI.Text", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "text", [](Text& t) { return t.GetText(); },
          [](Text& t, std::string text) { t.SetText(std::move(text)); });
  // The engine sets both bounds together, so each setter passes the other bound along unchanged.
  // On a slider ranging from 0 to 1, setting maxValue to 10 calls SetRange(0, 10).
  ClassBinder<Slider>(r, Class("UnityEngine.UI.Slider", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("value", &Slider::Value, &Slider::SetValue)
      .Property("minValue", &Slider::MinValue,
                [](Slider& s, float min) { s.SetRange(min, s.MaxValue()); })
      .Property("maxValue", &Slider::MaxValue,
                [](Slider& s, float max) { s.SetRange(s.MinValue(), max); });
  // Derives from Component, not from MonoBehaviour as UI.Text does, so it has no enabled property
  // and cannot start coroutines.
  ClassBinder<TextMesh>(r, Class("UnityEngine.TextMesh", "UnityEngine.Component"))
      .Constructor<>()
      .Property(
          "text", [](TextMesh& t) { return t.GetText(); },
          [](TextMesh& t, std::string text) { t.SetText(std::move(text)); });
  // Reading onClick makes a new EventHandle each time, but all of them lead to the button's one
  // event. A listener added through one handle can be removed through another; comparing the
  // handles themselves says nothing.
  ClassBinder<Button>(r, Class("UnityEngine.UI.Button", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("interactable", &Button::Interactable, &Button::SetInteractable)
      .Property("onClick",
                [](Button& b) { return rt::MakeRef<EventHandle>(Ref<Object>(&b), &b.OnClick()); });

  // A Behaviour, so it can be enabled and disabled, but it offers scripts no coroutines.
  ClassBinder<Animator>(r, Class("UnityEngine.Animator", "UnityEngine.Behaviour"))
      .Constructor<>()
      .Property("speed", &Animator::Speed, &Animator::SetSpeed)
      .Method("SetTrigger", [](Animator& a, std::string name) { a.SetTrigger(std::move(name)); });
  ClassBinder<Canvas>(r, Class("UnityEngine.Canvas", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("sortingOrder", &Canvas::SortingOrder, &Canvas::SetSortingOrder);
  // Bound directly under Component, so there is no enabled switch; scripts act on the group
  // through the three properties.
  ClassBinder<CanvasGroup>(r, Class("UnityEngine.CanvasGroup", "UnityEngine.Component"))
      .Constructor<>()
      .Property("alpha", &CanvasGroup::Alpha, &CanvasGroup::SetAlpha)
      .Property("blocksRaycasts", &CanvasGroup::BlocksRaycasts, &CanvasGroup::SetBlocksRaycasts)
      .Property("interactable", &CanvasGroup::Interactable, &CanvasGroup::SetInteractable);
  // rectSize is read-only because it is a result; scripts change the size through sizeDelta, the
  // offsets, the anchors or SetSizeWithCurrentAnchors. The base is Component, so Transform's
  // members are not inherited here.
  ClassBinder<RectTransform>(r, Class("UnityEngine.RectTransform", "UnityEngine.Component"))
      .Constructor<>()
      .Property("rectSize", &RectTransform::RectSize)
      .Property("pivot", &RectTransform::Pivot, &RectTransform::SetPivot)
      .Property("anchorMin", &RectTransform::AnchorMin, &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::AnchorMax, &RectTransform::SetAnchorMax)
      .Property("anchoredPosition", &RectTransform::AnchoredPosition,
                &RectTransform::SetAnchoredPosition)
      .Property("sizeDelta", &RectTransform::SizeDelta, &RectTransform::SetSizeDelta)
      .Property("offsetMin", &RectTransform::OffsetMin, &RectTransform::SetOffsetMin)
      .Property("offsetMax", &RectTransform::OffsetMax, &RectTransform::SetOffsetMax)
      .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors);
  // The plus sign is how .NET writes a nested type in a full name: Axis declared inside
  // RectTransform.
  BindEnum<RectTransform::Axis>(r, Class("UnityEngine.RectTransform+Axis"),
                                {{"Horizontal", RectTransform::Axis::kHorizontal},
                                 {"Vertical", RectTransform::Axis::kVertical}});
  // Scripts create a material from a name alone; its values are then read and written by property
  // name.
  ClassBinder<Material>(r, Class("UnityEngine.Material", "UnityEngine.Object"))
      .Constructor([](std::string name) { return rt::MakeRef<Material>(std::move(name)); })
      .Method("HasProperty", &Material::HasProperty)
      .Method("GetFloat", &Material::GetFloat)
      .Method("SetFloat", &Material::SetFloat);
  // Without a constructor it serves as a base: Image inherits color and material from here, so
  // they are not repeated there.
  ClassBinder<Graphic>(r, Class("UnityEngine.UI.Graphic", "UnityEngine.MonoBehaviour"))
      .Property("color", &Graphic::GetColor, &Graphic::SetColor)
      .Property("material", &Graphic::GetMaterial, &Graphic::SetMaterial);
  // The sprite is typed as a plain Object, so any engine object can be assigned, and the getter
  // hands it back as the same general type.
  ClassBinder<Image>(r, Class("UnityEngine.UI.Image", "UnityEngine.UI.Graphic"))
      .Constructor<>()
      .Property("type", &Image::ImageType, &Image::SetImageType)
      .Property(
          "sprite", [](Image& i) { return i.Sprite().Ref(); },
          [](Image& i, Ref<Object> sprite) { i.SetSprite(std::move(sprite)); })
      .Property("fillAmount", &Image::FillAmount, &Image::SetFillAmount)
      .Property("raycastTarget", &Image::RaycastTarget, &Image::SetRaycastTarget);
  BindEnum<Image::Type>(r, Class("UnityEngine.UI.Image+Type"),
                        {{"Simple", Image::Type::kSimple},
                         {"Sliced", Image::Type::kSliced},
                         {"Tiled", Image::Type::kTiled},
                         {"Filled", Image::Type::kFilled}});
  // Bound before Toggle, whose group property takes this type.
  ClassBinder<ToggleGroup>(r, Class("UnityEngine.UI.ToggleGroup", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("allowSwitchOff", &ToggleGroup::AllowSwitchOff, &ToggleGroup::SetAllowSwitchOff)
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn);
  // Assigning isOn goes through SetIsOn, not straight to a field, so the toggle can react to the
  // change.
  ClassBinder<Toggle>(r, Class("UnityEngine.UI.Toggle", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("isOn", &Toggle::IsOn, &Toggle::SetIsOn)
      .Property(
          "group", [](Toggle& t) { return t.Group().Ref(); },
          [](Toggle& t, Ref<ToggleGroup> group) { t.SetGroup(std::move(group)); });
  // The options getter returns a copy of the list. Adding an entry to what was read does not alter
  // the dropdown; the changed list has to be assigned back, which replaces the old one whole.
  ClassBinder<Dropdown>(r, Class("UnityEngine.UI.Dropdown", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("value", &Dropdown::Value, &Dropdown::SetValue)
      .Property(
          "options", [](Dropdown& d) { return d.Options(); },
          [](Dropdown& d, std::vector<std::string> options) { d.SetOptions(std::move(options)); });
  ClassBinder<InputField>(r, Class("UnityEngine.UI.InputField", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "text", [](InputField& f) { return f.GetText(); },
          [](InputField& f, std::string text) { f.SetText(std::move(text)); });
  ClassBinder<Scrollbar>(r, Class("UnityEngine.UI.Scrollbar", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("value", &Scrollbar::Value, &Scrollbar::SetValue)
      .Property("size", &Scrollbar::Size, &Scrollbar::SetSize);
  // The content is exchanged as a RectTransform reference, so passing a game object or a plain
  // Transform does not fit this property.
  ClassBinder<ScrollRect>(r, Class("UnityEngine.UI.ScrollRect", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property("normalizedPosition", &ScrollRect::NormalizedPosition,
                &ScrollRect::SetNormalizedPosition)
      .Property(
          "content", [](ScrollRect& s) { return s.Content().Ref(); },
          [](ScrollRect& s, Ref<RectTransform> content) { s.SetContent(std::move(content)); });

  // Has no constructor, so handlers work with the instance the event system passes them. Positions
  // and flags are writable fields, whereas the three object references are read-only and unwrapped
  // from their handles with Ref().
  ClassBinder<PointerEventData>(r, Class("UnityEngine.EventSystems.PointerEventData"))
      .Field("position", &PointerEventData::position)
      .Field("pressPosition", &PointerEventData::press_position)
      .Field("delta", &PointerEventData::delta)
      .Field("scrollDelta", &PointerEventData::scroll_delta)
      .Field("dragging", &PointerEventData::dragging)
      .Field("clickCount", &PointerEventData::click_count)
      .Property("pointerPress", [](PointerEventData& e) { return e.pointer_press.Ref(); })
      .Property("pointerDrag", [](PointerEventData& e) { return e.pointer_drag.Ref(); })
      .Property("pointerEnter", [](PointerEventData& e) { return e.pointer_enter.Ref(); });
  // Scripts can name just the six keys listed; supporting another key means adding a pair here as
  // well as the enumerator.
  BindEnum<KeyCode>(r, Class("UnityEngine.KeyCode"),
                    {{"None", KeyCode::kNone},
                     {"Backspace", KeyCode::kBackspace},
                     {"Tab", KeyCode::kTab},
                     {"Return", KeyCode::kReturn},
                     {"Escape", KeyCode::kEscape},
                     {"Space", KeyCode::kSpace}});
  ClassBinder<Input>(r, Class("UnityEngine.Input")).StaticMethod("GetKeyDown", &Input::GetKeyDown);
}

// Binds what bundles and downloads deliver. Loaders return null references on failure, so scripts
// have to test results before using them.
void BindContent(rt::TypeRegistry& r) {
  // The lambda's deduced return type is a value, so the bytes are copied and a script that edits
  // its array leaves the asset intact. Both properties build a fresh result on each read, so a
  // loop should keep the value it read.
  ClassBinder<TextAsset>(r, Class("UnityEngine.TextAsset", "UnityEngine.Object"))
      .Property("text", &TextAsset::Text)
      .Property("bytes", [](TextAsset& t) { return t.Bytes(); });
  // The lists are returned by value. An unlisted bundle gives an empty hash string, not null, so
  // scripts must test for emptiness.
  ClassBinder<AssetBundleManifest>(r,
                                   Class("UnityEngine.AssetBundleManifest", "UnityEngine.Object"))
      .Method("GetAllAssetBundles", &AssetBundleManifest::GetAllAssetBundles)
      .Method("GetAllAssetBundlesWithVariant", &AssetBundleManifest::GetAllAssetBundlesWithVariant)
      .Method("GetDirectDependencies", &AssetBundleManifest::GetDirectDependencies)
      .Method("GetAllDependencies", &AssetBundleManifest::GetAllDependencies)
      .Method("GetAssetBundleHash", &AssetBundleManifest::GetAssetBundleHash);
  // Its C++ constructor takes the asset and finishes the operation at once, so the asset can
  // already be read when LoadAssetAsync returns.
  ClassBinder<AssetBundleRequest>(
      r, Class("UnityEngine.AssetBundleRequest", "UnityEngine.AsyncOperation"))
      .Property("asset", &AssetBundleRequest::Asset);
  // The LoadAsset overload without a type relies on the C++ default, an empty type name, which
  // accepts an asset of any stored type. LoadFromMemory's byte vector lives for the length of the
  // call, and the engine views it as a span.
  ClassBinder<AssetBundle>(r, Class("UnityEngine.AssetBundle", "UnityEngine.Object"))
      .StaticMethod("LoadFromMemory",
                    [](std::vector<uint8_t> bytes) { return AssetBundle::LoadFromMemory(bytes); })
      .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
      .Method("GetAllScenePaths", &AssetBundle::GetAllScenePaths)
      .Method("Contains", &AssetBundle::Contains)
      .Method("LoadAsset", [](AssetBundle& b, std::string name) { return b.LoadAsset(name); })
      .Method("LoadAsset", [](AssetBundle& b, std::string name,
                              Type* type) { return b.LoadAsset(name, AssetTypeName(type)); })
      .Method("LoadAssetAsync",
              [](AssetBundle& b, std::string name) { return b.LoadAssetAsync(name, ""); })
      .Method("LoadAssetAsync",
              [](AssetBundle& b, std::string name, Type* type) {
                // A null type throws in AssetTypeName; it does not fall back to matching any type,
                // which is what the one-argument overload is for.
                return b.LoadAssetAsync(name, AssetTypeName(type));
              })
      .Method("Unload", &AssetBundle::Unload);
  ClassBinder<Caching>(r, Class("UnityEngine.Caching"))
      .StaticMethod("CleanCache", &Caching::CleanCache);

  // Appears to scripts as WWW and implements IDisposable, so it can stand in a C# using statement
  // that calls Dispose at the end. The byte count is narrowed to 32 bits to fit the managed int
  // property.
  ClassBinder<WebDownload>(r, Class("UnityEngine.WWW"))
      .Implements("System.IDisposable")
      .Constructor([](std::string url) { return rt::MakeRef<WebDownload>(std::move(url)); })
      .StaticMethod("LoadFromCacheOrDownload", &WebDownload::LoadFromCacheOrDownload)
      .Property("url", [](WebDownload& d) { return d.Url(); })
      .Property("isDone", &WebDownload::IsDone)
      .Property("progress", &WebDownload::Progress)
      .Property("bytesDownloaded",
                [](WebDownload& d) { return static_cast<int32_t>(d.BytesDownloaded()); })
      // None until a request has failed, as modules test it.
      .Property("error",
                [](WebDownload& d) {
                  // An empty C++ string means no error and becomes a null reference, so a script's
                  // test of error against null succeeds only after a failure. Returning an empty
                  // managed string would look like an error to such a test.
                  return d.Error().empty() ? Ref<rt::String>() : rt::String::FromUtf8(d.Error());
                })
      .Property("bytes", [](WebDownload& d) { return d.Bytes(); })
      .Property("text", &WebDownload::Text)
      .Property("assetBundle", &WebDownload::GetAssetBundle)
      .Method("Dispose", &WebDownload::Dispose);
}

// Binds clips, sources and the listener. Playback has no background update: isPlaying and time
// bring the source up to the engine clock when a script reads them.
void BindAudio(rt::TypeRegistry& r) {
  BindEnum<AudioDataLoadState>(r, Class("UnityEngine.AudioDataLoadState"),
                               {{"Unloaded", AudioDataLoadState::kUnloaded},
                                {"Loading", AudioDataLoadState::kLoading},
                                {"Loaded", AudioDataLoadState::kLoaded},
                                {"Failed", AudioDataLoadState::kFailed}});
  // Nothing beyond the inherited name is exposed, and without a constructor scripts can pass
  // groups around but not make them.
  ClassBinder<AudioMixerGroup>(r, Class("UnityEngine.Audio.AudioMixerGroup", "UnityEngine.Object"));
  ClassBinder<AudioClip>(r, Class("UnityEngine.AudioClip", "UnityEngine.Object"))
      .StaticMethod("Create",
                    [](std::string name, int32_t samples, int32_t channels, int32_t frequency,
                       bool /*stream*/) {
                      try {
                        // The stream argument is accepted to keep the managed signature and then
                        // ignored; the clip is made whole and silent either way.
                        return AudioClip::Create(std::move(name), samples, channels, frequency);
                      } catch (const std::invalid_argument& e) {
                        // A C++ exception must not pass into managed code, so it is rethrown as an
                        // argument exception with the same text. Create with 0 samples, for
                        // example, reports "AudioClip::Create: no samples".
                        rt::Throw(rt::ExceptionKind::kArgument, e.what());
                      }
                    })
      .Property("length", &AudioClip::Length)
      .Property("samples", &AudioClip::Samples)
      .Property("channels", &AudioClip::Channels)
      .Property("frequency", &AudioClip::Frequency)
      .Property("preloadAudioData", &AudioClip::PreloadAudioData)
      .Property("loadState", &AudioClip::LoadState)
      .Method("LoadAudioData", &AudioClip::LoadAudioData)
      .Method("UnloadAudioData", &AudioClip::UnloadAudioData);
  // Setters clamp silently, so a volume set to 1.5 reads back as 1 and a priority of 300 as 256.
  // Assigning a different clip stops playback; assigning the one already set leaves it running.
  ClassBinder<AudioSource>(r, Class("UnityEngine.AudioSource", "UnityEngine.Behaviour"))
      .Constructor<>()
      .Property("clip", &AudioSource::Clip, &AudioSource::SetClip)
      .Property("volume", &AudioSource::Volume, &AudioSource::SetVolume)
      .Property("mute", &AudioSource::Mute, &AudioSource::SetMute)
      .Property("loop", &AudioSource::Loop, &AudioSource::SetLoop)
      .Property("priority", &AudioSource::Priority, &AudioSource::SetPriority)
      .Property("playOnAwake", &AudioSource::PlayOnAwake, &AudioSource::SetPlayOnAwake)
      .Property("ignoreListenerPause", &AudioSource::IgnoreListenerPause,
                &AudioSource::SetIgnoreListenerPause)
      .Property("spatialBlend", &AudioSource::SpatialBlend, &AudioSource::SetSpatialBlend)
      .Property("outputAudioMixerGroup", &AudioSource::OutputAudioMixerGroup,
                &AudioSource::SetOutputAudioMixerGroup)
      .Property("isPlaying", &AudioSource::IsPlaying)
      .Property("time", &AudioSource::Time)
      .Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause);
  // Bound without a base, so it is not a component here: pause and volume are static and apply to
  // the whole listener.
  ClassBinder<AudioListener>(r, Class("UnityEngine.AudioListener"))
      .StaticProperty("pause", &AudioListener::Pause, &AudioListener::SetPause)
      .StaticProperty("volume", &AudioListener::Volume, &AudioListener::SetVolume);
}

}  // namespace

// Fills the registry group by group. Objects come before the groups whose classes derive from
// Component or Behaviour, and routines come before services and content, whose requests derive
// from AsyncOperation. The image, tween and pool registrations run last, when the types bound here
// are already present.
void RegisterBindings(rt::TypeRegistry& registry) {
  BindValues(registry);
  BindObjects(registry);
  BindRoutines(registry);
  BindServices(registry);
  BindWidgets(registry);
  BindContent(registry);
  BindAudio(registry);
  RegisterImageBindings(registry);
  RegisterTweenBindings(registry);
  RegisterPoolBindings(registry);
}

}  // namespace engine
