// The script host's registrations: its classes under their managed names, the delegate types it
// names, and the table of ahead-made native types and delegate factories.
#include "scripthost/script_bindings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "connection/bindings.h"
#include "engine/bindings.h"
#include "framework/binding_helpers.h"
#include "framework/bindings.h"
#include "framework/tween_util.h"
#include "legacynet/bindings.h"
#include "netclient/netclient_bindings.h"
#include "netwire/netwire_bindings.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"
#include "runtime/type_registry.h"
#include "scripthost/bundle_audio.h"
#include "scripthost/content_bindings.h"
#include "scripthost/deferred_script_bridge.h"
#include "scripthost/keyed_value_registry.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/script_event_bridge.h"
#include "scripthost/six_field_record.h"

namespace host {

namespace {

using rt::ClassBinder;
using rt::Ref;

// Describes the host's native classes and delegate types to the runtime's type registry under
// their managed names. RegisterNativeSurface does this once: the libraries' registrations run
// first, then the host's delegate types, then its classes and the additions to TweenUtil.
// AddNativeSurface takes further registrations, which wait in a shared queue until the built-in
// ones are done, or run at once if they already are. HostBindings separately hands out a fixed
// table of type and delegate names.
constexpr const char* kAssembly = "ScriptHost";

// Generic names follow the .NET reflection form: the digit after the backtick counts the type
// arguments, and each argument has its own inner brackets, so the entry with 3 lists String,
// String and Boolean. The names are plain text that nothing here checks against the registry, so
// renaming a type means changing its entry too.
constexpr HostBinding kBindings[] = {
    {HostBinding::kHostType, "UnityEngine.MonoBehaviour"},
    {HostBinding::kHostType, "UnityEngine.GameObject"},
    {HostBinding::kHostType, "UnityEngine.Transform"},
    {HostBinding::kHostType, "UnityEngine.Component"},
    {HostBinding::kHostType, "UnityEngine.Object"},
    {HostBinding::kDelegate, "System.Action`1[[System.String]]"},
    {HostBinding::kDelegate, "System.Action`1[[System.Boolean]]"},
    {HostBinding::kDelegate, "ServerEvent10Handler"},
    {HostBinding::kDelegate, "ServerEvent13Handler"},
    {HostBinding::kDelegate, "HostTextCallback1"},
    {HostBinding::kDelegate, "HostTextCallback2"},
    {HostBinding::kDelegate, "System.Action`2[[System.String],[System.String]]"},
    {HostBinding::kDelegate, "System.Action"},
    {HostBinding::kDelegate, "System.Action`1[[UnityEngine.GameObject]]"},
    {HostBinding::kDelegate, "System.Action`1[[UnityEngine.Transform]]"},
    {HostBinding::kDelegate, "System.Action`1[[System.Object[]]]"},
    {HostBinding::kDelegate, "ServerEvent11Handler"},
    {HostBinding::kDelegate, "HostTextCallback3"},
    {HostBinding::kHostType, "UnityEngine.Debug"},
    {HostBinding::kHostType, "UnityEngine.Time"},
    {HostBinding::kHostType, "UnityEngine.Vector2"},
    {HostBinding::kHostType, "UnityEngine.Vector3"},
    {HostBinding::kHostType, "ScriptBehaviourBridge"},
    {HostBinding::kDelegate, "ServerEvent14Handler"},
    {HostBinding::kDelegate, "TimerActionWithArg"},
    {HostBinding::kDelegate, "System.Action`3[[System.String],[System.String],[System.Boolean]]"},
    {HostBinding::kDelegate, "ServerEvent01Handler"},
    {HostBinding::kDelegate, "ServerEvent02Handler"},
    {HostBinding::kDelegate, "ServerEvent05Handler"},
    {HostBinding::kDelegate, "ServerEvent06Handler"},
    {HostBinding::kDelegate, "ServerEvent04Handler"},
    {HostBinding::kDelegate, "ServerEvent16Handler"},
    {HostBinding::kDelegate, "ServerEvent17Handler"},
    {HostBinding::kDelegate, "ServerEvent18Handler"},
    {HostBinding::kDelegate, "ServerEvent07Handler"},
    {HostBinding::kDelegate, "ServerEvent15Handler"},
    {HostBinding::kDelegate, "ServerEvent09Handler"},
    {HostBinding::kDelegate, "ServerEvent08Handler"},
    {HostBinding::kDelegate, "HostTextCallback4"},
    {HostBinding::kDelegate, "TimerAction"},
    {HostBinding::kDelegate, "UnityEngine.Events.UnityAction"},
    {HostBinding::kDelegate, "HostCallback1"},
    {HostBinding::kDelegate, "HostCallback2"},
    {HostBinding::kDelegate, "HostCallback3"},
    {HostBinding::kDelegate, "HostCallback4"},
    {HostBinding::kDelegate, "HostCallback5"},
    {HostBinding::kDelegate, "HostCallback6"},
    {HostBinding::kDelegate, "System.Action`1[[UnityEngine.Vector2]]"},
    {HostBinding::kDelegate, "System.Action`1[[UnityEngine.Vector3]]"},
    {HostBinding::kDelegate, "System.Action`1[[System.Double]]"},
    {HostBinding::kDelegate, "System.Action`1[[System.Byte]]"},
    {HostBinding::kDelegate, "System.Action`1[[System.Int32]]"},
    {HostBinding::kDelegate, "System.Action`1[[System.Int64]]"},
    {HostBinding::kDelegate, "System.Action`1[[System.Single]]"},
    {HostBinding::kDelegate, "System.Action`1[[System.Int16]]"},
    {HostBinding::kDelegate, "HostTextCallback4"},
    {HostBinding::kDelegate, "WebSocketOpenCallback"},
    {HostBinding::kDelegate, "WebSocketClosedCallback"},
    {HostBinding::kDelegate, "WebSocketMessageCallback"},
    {HostBinding::kDelegate, "WebSocketBinaryCallback"},
    {HostBinding::kDelegate, "WebSocketErrorCallback"},
    {HostBinding::kDelegate, "SocketIoConnectCallback"},
    {HostBinding::kDelegate, "SocketIoDisconnectCallback"},
    {HostBinding::kDelegate, "SocketIoErrorCallback"},
    {HostBinding::kDelegate, "SocketIoEventCallback"},
};

// Puts the types declared in this file under one assembly name. The base stays empty for types
// that name none, such as the delegates and the keyed value items.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// An empty parameter list declares a delegate that takes no arguments.
struct DelegateDecl {
  const char* name;
  std::vector<rt::TypeRef> parameters;
};

// Delegate types the host names that no other library defines: text and parameterless
// callbacks of the module's own, and the callback shapes of the socket connection components.
// The server event types come from the connection manager's registration.
void DefineDelegateTypes(rt::TypeRegistry& r) {
  const std::vector<DelegateDecl> delegates = {
      {"HostTextCallback1", {"System.String"}},
      {"HostTextCallback2", {"System.String"}},
      {"HostTextCallback3", {"System.String"}},
      {"HostTextCallback4", {"System.String"}},
      {"HostCallback1", {}},
      {"HostCallback2", {}},
      {"HostCallback3", {}},
      {"HostCallback4", {}},
      {"HostCallback5", {}},
      {"HostCallback6", {}},
      {"WebSocketOpenCallback", {"System.Object"}},
      {"WebSocketClosedCallback", {"System.Object", "System.UInt16", "System.String"}},
      {"WebSocketMessageCallback", {"System.Object", "System.String"}},
      {"WebSocketBinaryCallback", {"System.Object", "System.Byte[]"}},
      {"WebSocketErrorCallback", {"System.Object", "System.Object"}},
      {"SocketIoConnectCallback", {"System.Boolean", "System.Object", "System.String"}},
      {"SocketIoDisconnectCallback", {"System.Boolean", "System.Object", "System.String"}},
      {"SocketIoErrorCallback", {"System.Boolean", "System.Object", "System.String"}},
      {"SocketIoEventCallback", {"System.String", "System.Object[]", "System.Int64"}},
  };
  for (const DelegateDecl& d : delegates) {
    // A name that a library has already defined keeps that definition and the row is skipped, so
    // this has to run after the libraries' registrations.
    if (!r.Find(d.name)) r.DefineDelegate(Class(d.name), {}, d.parameters);
  }
}

// The bundle audio operations join the framework's TweenUtil, which the module calls them on.
void BindBundleAudio(rt::TypeRegistry& r) {
  // Extends a type looked up by name instead of declaring one, so TweenUtil must be in the
  // registry before this runs.
  ClassBinder<fw::TweenUtil>(r.Find("TweenUtil"))
      .StaticMethod(
          "LoadBundleAsset",
          [](std::string bundle, std::string asset, rt::Ref<rt::Delegate> callback) {
            // Stays empty when the script passes no delegate, so a null one is never wrapped and
            // invoked.
            BundleAudio::ClipCallback call;
            if (callback) {
              // The lambda captures its own reference, which keeps the delegate alive for as long
              // as the callback is held.
              call = [callback](const rt::Ref<engine::AudioClip>& clip) {
                rt::InvokeDelegate<void>(callback, clip);
              };
            }
            return BundleAudio::LoadBundleAsset(std::move(bundle), std::move(asset),
                                                std::move(call));
          },
          {.parameters = {"", "", "System.Action`1[[UnityEngine.AudioClip]]"}, .result = {}})
      .StaticMethod("PlayMusicFromBundle",
                    [](rt::Ref<engine::MonoBehaviour> host, std::string bundle, std::string asset) {
                      return BundleAudio::PlayMusicFromBundle(
                          engine::Handle<engine::MonoBehaviour>(host), std::move(bundle),
                          std::move(asset));
                    })
      .StaticMethod("PlaySoundFromBundle", [](rt::Ref<engine::MonoBehaviour> host,
                                              std::string bundle, std::string asset) {
        return BundleAudio::PlaySoundFromBundle(engine::Handle<engine::MonoBehaviour>(host),
                                                std::move(bundle), std::move(asset));
      });
}

void BindClasses(rt::TypeRegistry& r) {
  // The C++ type of the array does not say what its elements are, so the signature is spelled out
  // as text plus object array. Both bridges share it for their calls that take a name and an
  // array.
  const rt::MemberOptions name_and_array{.parameters = {"System.String", "System.Object[]"},
                                         .result = {}};
  // Invoke is bound twice under one name, and the parameter lists tell the two apart. The lambdas
  // pick the C++ overload, since the address of an overloaded member would be ambiguous by itself.
  ClassBinder<ScriptBehaviourBridge>(r, Class("ScriptBehaviourBridge", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("className", &ScriptBehaviourBridge::class_name)
      .Method("HasClass", &ScriptBehaviourBridge::HasClass)
      .Method(
          "Invoke",
          [](ScriptBehaviourBridge& b, std::string name, Ref<rt::Array> arguments) {
            return b.Invoke(name, std::move(arguments));
          },
          name_and_array)
      .Method("Invoke", [](ScriptBehaviourBridge& b, std::string name) { return b.Invoke(name); })
      .Method(
          "InvokeParams",
          [](ScriptBehaviourBridge& b, std::string name, Ref<rt::Array> arguments) {
            b.InvokeParams(name, std::move(arguments));
          },
          name_and_array)
      .Method(
          "InvokeTyped",
          [](ScriptBehaviourBridge& b, std::string name, Ref<rt::Array> pairs) {
            b.InvokeTyped(name, std::move(pairs));
          },
          name_and_array)
      .Method("InvokeStatic",
              [](ScriptBehaviourBridge& b, std::string name) { b.InvokeStatic(name); });
  // Names ScriptBehaviourBridge as its base, so the members bound above are not repeated here.
  ClassBinder<DeferredScriptBridge>(r, Class("DeferredScriptBridge", "ScriptBehaviourBridge"))
      .Constructor<>()
      .Method("SetupWithClass",
              [](DeferredScriptBridge& b, std::string name) { b.SetupWithClass(name); });
  ClassBinder<ScriptEventBridge> event_bridge(
      r, Class("ScriptEventBridge", "UnityEngine.MonoBehaviour"));
  // BindSingleton takes the binder itself, which is why this one is a named variable and not a
  // chained temporary.
  fw::BindSingleton(event_bridge);
  event_bridge.Constructor<>()
      .Field("className", &ScriptEventBridge::class_name)
      .Method(
          "Invoke",
          [](ScriptEventBridge& b, std::string name, Ref<rt::Array> arguments) {
            return b.Invoke(name, std::move(arguments));
          },
          name_and_array);

  // Items and groups are bound without a constructor; the registry's Get and Set create them
  // natively when a key is missing.
  ClassBinder<KeyedValueItem>(r, Class("KeyedValueItem"))
      .Field("key", &KeyedValueItem::key)
      .Field("value", &KeyedValueItem::value);
  ClassBinder<KeyedValueGroup>(r, Class("KeyedValueGroup"))
      .Field("key", &KeyedValueGroup::key)
      .Field("description", &KeyedValueGroup::description)
      .Field("items", &KeyedValueGroup::items);
  // Before the first Get or Set, the groups property reads as none, whereas FindGroup throws. The
  // getter returns a plain object reference, so the array type is given by name in the options.
  ClassBinder<KeyedValueRegistry>(r, Class("KeyedValueRegistry", "UnityEngine.Object"))
      .Constructor<>()
      .Property("groups",
                [](KeyedValueRegistry& k) -> Ref<rt::Object> {
                  // None until the first Get or Set makes the list.
                  return k.Groups()
                             ? rt::Marshal<std::vector<Ref<KeyedValueGroup>>>::To(*k.Groups())
                             : nullptr;
                },
                {.result = "KeyedValueGroup[]"})
      .Method("FindGroup", &KeyedValueRegistry::FindGroup)
      .Method("Get", &KeyedValueRegistry::Get)
      .Method("Set", &KeyedValueRegistry::Set);
  // The strings are the names scripts see, and each is tied to its field by member address, so
  // reordering the C++ fields leaves the bindings intact.
  ClassBinder<SixFieldRecord>(r, Class("SixFieldRecord"))
      .Constructor<>()
      .Field("flag", &SixFieldRecord::flag)
      .Field("first", &SixFieldRecord::first)
      .Field("second", &SixFieldRecord::second)
      .Field("third", &SixFieldRecord::third)
      .Field("fourth", &SixFieldRecord::fourth)
      .Field("number", &SixFieldRecord::number)
      .Method("ToText", &SixFieldRecord::ToText);
}

}  // namespace

// The span points at an array with static lifetime, so a caller may keep it.
std::span<const HostBinding> HostBindings() { return kBindings; }

namespace {

// Entries below index registered have run and the rest are waiting. Nothing is removed from the
// list, so with three entries and registered at 1, the next run takes indices 1 and 2.
struct AddedSurface {
  std::vector<SurfaceRegistration> added;
  size_t registered = 0;  // how many of `added` have run
  bool host_registered = false;
};

// A function-local static is built on first use, so a surface can be added from another file's
// static initialiser, whatever the order in which files are initialised.
AddedSurface& Added() {
  static AddedSurface surface;
  return surface;
}

void RunAddedSurfaces() {
  AddedSurface& surface = Added();
  // The size is read afresh on each pass and entries are reached by index, so a registration may
  // add another one even if the vector then reallocates.
  while (surface.registered < surface.added.size()) {
    // The count moves on before the call. A registration that re-enters through AddNativeSurface
    // therefore starts the inner run at the next entry and not at itself, and one that throws is
    // not run again.
    surface.added[surface.registered++](rt::TypeRegistry::Instance());
  }
}

}  // namespace

// Once the static is initialised, later calls go straight to RunAddedSurfaces. No registration
// inside the initialiser may call this function back, because re-entering the initialisation of a
// local static is undefined in C++.
void RegisterNativeSurface() {
  // Libraries register their own classes first, so the delegate types named here that one of
  // them defines are found rather than defined again.
  static const bool registered = [] {
    rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
    engine::RegisterBindings(registry);
    fw::RegisterBindings(registry);
    wire::RegisterNetwireTypes(registry);
    client::RegisterNetclientTypes(registry);
    legacy::RegisterBindings(registry);
    conn::RegisterBindings(registry);
    DefineDelegateTypes(registry);
    BindClasses(registry);
    RegisterContentBindings(registry);
    BindBundleAudio(registry);
    // Set last, so that a surface added during the steps above only joins the queue; it then runs
    // below, when the built-in types are all in place.
    Added().host_registered = true;
    return true;
  }();
  (void)registered;
  RunAddedSurfaces();
}

// A registration runs at most once: null is ignored, and the search covers entries that have
// already run as well as waiting ones, so adding the same one twice has no further effect.
void AddNativeSurface(SurfaceRegistration registration) {
  AddedSurface& surface = Added();
  if (!registration ||
      std::find(surface.added.begin(), surface.added.end(), registration) != surface.added.end()) {
    return;
  }
  surface.added.push_back(registration);
  // Before the built-in types exist the entry just waits for RegisterNativeSurface. Afterwards it
  // runs here, so the caller need not register again.
  if (surface.host_registered) RunAddedSurfaces();
}

}  // namespace host
