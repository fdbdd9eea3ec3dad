// Registration of scene flow, the bundle manager, the content updater and the download
// operations under their managed names.
#include "scripthost/content_bindings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/bindings.h"
#include "framework/binding_helpers.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_document.h"
#include "scripthost/content_paths.h"
#include "scripthost/content_updater.h"
#include "scripthost/download_operation.h"
#include "scripthost/scene_flow.h"

namespace host {

namespace {

using rt::ClassBinder;
using rt::Ref;

constexpr const char* kAssembly = "ScriptHost";
// Managed name of the coroutine interface, given to BundleOperation and DownloadOperation as an
// implemented interface and to LoadSceneRoutine as its declared result.
constexpr const char* kEnumerator = "System.Collections.IEnumerator";

// Builds the declaration each class and delegate here is registered with. The base is a plain type
// name, not derived from the C++ template argument, so a change to a class's C++ base must be
// repeated in its Class call.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// For parameters bound as Ref<rt::String> instead of std::string, so that null can be told from
// empty text. Null raises an argument-null exception naming the parameter, such as "The address is
// missing."; empty text passes through.
std::string TextOf(const Ref<rt::String>& text, const char* what) {
  if (!text) rt::Throw(rt::ExceptionKind::kArgumentNull, std::string(what) + " is missing.");
  return text->ToUtf8();
}

void BindSceneFlow(rt::TypeRegistry& r) {
  ClassBinder<SceneFlow> b(r, Class("SceneFlow", "UnityEngine.MonoBehaviour"));
  fw::BindSingleton(b);
  b.StaticMethod("LoadScene", [](std::string name) { SceneFlow::LoadScene(name); })
      .Method("LoadSceneFromBundle",
              [](SceneFlow& f, std::string name) { return f.LoadSceneFromBundle(name); })
      .StaticMethod("LoadSceneAsync",
                    [](std::string name) { return SceneFlow::LoadSceneAsync(name); })
      .StaticMethod("LoadSceneRoutine",
                    [](std::string name, engine::LoadSceneMode mode) {
                      // The cast leaves only Ref<rt::Object> as the C++ result type, which says
                      // nothing about iteration, so the options after the lambda name the
                      // enumerator interface as the managed result.
                      return Ref<rt::Object>(SceneFlow::LoadSceneRoutine(name, mode));
                    },
                    {.result = kEnumerator})
      .Method("UnloadScene", [](SceneFlow& f, std::string name) { return f.UnloadScene(name); })
      .StaticMethod("ActivateScene", [](std::string name) { SceneFlow::ActivateScene(name); })
      .StaticMethod("UnloadOtherScenes", &SceneFlow::UnloadOtherScenes)
      .Property("Loading", [](SceneFlow& f) { return f.Loading(); });
}

// Registers each class after the one it names as its base; keep that order when adding one. No
// constructor is declared for these types: module code gets its instances from BundleManager calls
// such as LoadAssetAsync and GetLoadedAssetBundle.
void BindBundleOperations(rt::TypeRegistry& r) {
  // OnUnload is left out here because its delegate type does not exist yet; BindBundleManager adds
  // it later. Writing ReferenceCount only stores the number and does not unload anything.
  ClassBinder<LoadedBundle>(r, Class("LoadedBundle"))
      .Property("Bundle", [](LoadedBundle& b) { return b.Bundle(); })
      .Property("ReferenceCount", &LoadedBundle::ReferenceCount, &LoadedBundle::SetReferenceCount)
      .Method("Unload", &LoadedBundle::Unload);
  // Both pointers name virtual methods, so a call through this binding reaches the override of the
  // actual operation. The derived classes below therefore do not bind Update and IsDone again.
  ClassBinder<BundleOperation>(r, Class("BundleOperation"))
      .Implements(kEnumerator)
      .Method("Update", &BundleOperation::Update)
      .Method("IsDone", &BundleOperation::IsDone);
  // FinishDownload is not bound, so the module can ask whether a download has finished but has no
  // binding here to complete it. The property lambdas return by value: their deduced type drops
  // the const reference, so the strings are copied.
  ClassBinder<BundleFetchBase>(r, Class("BundleFetchBase", "BundleOperation"))
      .Method("IsDownloadFinished", &BundleFetchBase::IsDownloadFinished)
      .Method("SourceUrl", &BundleFetchBase::SourceUrl)
      .Property("BundleName", [](BundleFetchBase& o) { return o.BundleName(); })
      .Property("Loaded", [](BundleFetchBase& o) { return o.Loaded(); })
      .Property("Error", [](BundleFetchBase& o) { return o.Error(); });
  ClassBinder<BundleDownloadOperation>(r, Class("BundleDownloadOperation", "BundleFetchBase"))
      .Property("Request", [](BundleDownloadOperation& o) { return o.Request(); });
  ClassBinder<LocalBundleLoad>(r, Class("LocalBundleLoad", "BundleFetchBase"));
  // A lambda is needed because GetAsset is also a template, which makes a plain member pointer
  // ambiguous. The call picks the virtual overload, so a BundleLoadOperation answers with its own
  // asset, or null before it has loaded and after a failure.
  ClassBinder<BundleAssetOperation>(r, Class("BundleAssetOperation", "BundleOperation"))
      .Method("GetAsset", [](BundleAssetOperation& o) { return o.GetAsset(); });
  ClassBinder<BundleLoadOperation>(r, Class("BundleLoadOperation", "BundleAssetOperation"))
      .Property("Error", [](BundleLoadOperation& o) { return o.Error(); });
  ClassBinder<BundleManifestOperation>(r, Class("BundleManifestOperation", "BundleLoadOperation"));
  ClassBinder<BundleLevelOperation>(r, Class("BundleLevelOperation", "BundleOperation"))
      .Property("Error", [](BundleLevelOperation& o) { return o.Error(); });
}

// The address override's handlers, by the module's delegate, so that -= finds its token.
struct UrlOverrides {
  // One entry per added handler, in order of adding. A delegate added twice has two entries with
  // separate tokens. The reference keeps the delegate alive for later comparison.
  std::vector<std::pair<Ref<rt::Delegate>, int>> tokens;
};
// Created on first use and shared by the add and remove methods for the life of the process.
UrlOverrides& Overrides() {
  static UrlOverrides overrides;
  return overrides;
}

// Registers the two accessors as methods of the type first, because the event record refers to
// them through the raw pointers that AddMethod returns.
void AddStaticEvent(ClassBinder<BundleManager>& b, const std::string& name, rt::TypeRef handler,
                    Ref<rt::MethodInfo> add, Ref<rt::MethodInfo> remove) {
  rt::MethodInfo* adder = b.type()->AddMethod(std::move(add));
  rt::MethodInfo* remover = b.type()->AddMethod(std::move(remove));
  b.type()->AddEvent(rt::MakeRef<rt::EventInfo>(name, std::move(handler), adder, remover));
}

// The order matters: the operation types are registered first, since the methods below return them
// and the lookup of LoadedBundle near the end needs that type to exist.
void BindBundleManager(rt::TypeRegistry& r) {
  r.DefineDelegate(Class("BundleUrlOverride"), "System.String", {"System.String"});
  BindBundleOperations(r);
  using M = BundleManager;
  ClassBinder<M> b(r, Class("BundleManager", "UnityEngine.MonoBehaviour"));
  // Two overloads stand in for the optional argument. Without an argument the manifest name stays
  // unset and the platform folder name is used; with one it always counts as given, even when it
  // is empty text.
  b.StaticMethod("Initialize", [] { return M::Initialize(); })
      .StaticMethod("Initialize", [](std::string manifest) { return M::Initialize(manifest); })
      .StaticMethod("LoadAssetBundle", [](std::string name) { M::LoadAssetBundle(name); })
      .StaticMethod(
          "LoadAssetBundle",
          [](std::string name, bool is_manifest) { M::LoadAssetBundle(name, is_manifest); })
      .StaticMethod("LoadBundleInternal",
                    [](std::string name, bool is_manifest) {
                      return M::LoadBundleInternal(name, is_manifest);
                    })
      .StaticMethod("LoadAssetAsync",
                    [](std::string bundle, std::string asset, std::string type) {
                      return M::LoadAssetAsync(bundle, asset, type);
                    })
      .StaticMethod("LoadLevelAsync",
                    [](std::string bundle, std::string level, bool additive) {
                      return M::LoadLevelAsync(bundle, level, additive);
                    })
      .StaticMethod(
          "GetLoadedAssetBundle",
          [](std::string name, std::string& error) { return M::GetLoadedAssetBundle(name, error); })
      .StaticMethod("IsBundleLoaded", [](std::string name) { return M::IsBundleLoaded(name); })
      .StaticMethod("UnloadAssetBundle", [](std::string name) { M::UnloadAssetBundle(name); })
      .StaticMethod("RemapVariantName",
                    [](std::string name) {
                      // Checked here so that the module gets a managed null-reference exception;
                      // RemapVariantName itself would throw the C++ type
                      // engine::MissingReferenceError.
                      if (!M::Manifest()) {
                        rt::Throw(rt::ExceptionKind::kNullReference,
                                  "No bundle manifest is loaded.");
                      }
                      return M::RemapVariantName(name);
                    })
      .StaticMethod(
          "SetSourceUrl",
          [](Ref<rt::String> address) { M::SetSourceUrl(TextOf(address, "The address")); })
      .StaticMethod("SetSourceDirectory",
                    [](Ref<rt::String> path) {
                      // Read outside the try block: a null path raises its own argument-null
                      // exception, separate from the argument exception for a path that is
                      // refused.
                      const std::string text = TextOf(path, "The path");
                      try {
                        M::SetSourceDirectory(text);
                      } catch (const std::invalid_argument& fault) {
                        // Turns the native refusal of a path with a ".." part, such as
                        // "bundles/../other", into a managed argument exception with the same
                        // message.
                        rt::Throw(rt::ExceptionKind::kArgument, fault.what());
                      }
                    })
      .StaticMethod("SetDevelopmentServer", &M::SetDevelopmentServer)
      .StaticProperty("LogMode", &M::LogMode, &M::SetLogMode)
      .StaticProperty(
          "BaseDownloadingUrl", [] { return M::BaseDownloadingUrl(); },
          [](std::string address) { M::SetBaseDownloadingUrl(address); })
      .StaticProperty(
          "ActiveVariants", [] { return M::ActiveVariants(); },
          [](std::vector<std::string> variants) { M::SetActiveVariants(std::move(variants)); })
      .StaticProperty(
          "Manifest", [] { return M::Manifest(); },
          [](Ref<engine::AssetBundleManifest> manifest) { M::SetManifest(std::move(manifest)); });
  // The accessors take a plain rt::Delegate in C++, so the exact delegate type of their parameter
  // has to be named. Both share these options.
  const rt::MemberOptions handler{.parameters = {"BundleUrlOverride"}, .result = {}};
  AddStaticEvent(b, "UrlOverride", "BundleUrlOverride",
                 rt::BindStaticMethod(
                     "add_UrlOverride",
                     [](Ref<rt::Delegate> d) {
                       // Adding null does nothing, as with += on a managed event.
                       if (!d) return;
                       // The native handler captures the delegate by value and so keeps it alive.
                       // A std::function cannot be compared with another, so the returned token is
                       // the only means of removing it.
                       int token = M::AddUrlOverride([d](const std::string& bundle) {
                         Ref<rt::String> address = rt::InvokeDelegate<Ref<rt::String>>(
                             d, Ref<rt::Object>(rt::String::FromUtf8(bundle)));
                         // A null result means this handler gives no address for the bundle. Empty
                         // text is still passed on as an address.
                         return address ? std::optional<std::string>(address->ToUtf8())
                                        : std::nullopt;
                       });
                       Overrides().tokens.emplace_back(d, token);
                     },
                     handler),
                 rt::BindStaticMethod(
                     "remove_UrlOverride",
                     [](Ref<rt::Delegate> d) {
                       if (!d) return;
                       auto& tokens = Overrides().tokens;
                       // Searches from the newest entry so that removal takes the last matching
                       // addition, as managed delegates do. With A, B, A added as tokens 1, 2, 3,
                       // removing A drops token 3 and leaves 1 and 2. Without a match nothing
                       // changes.
                       for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
                         // Compares with Equals rather than by pointer, because += and -= may each
                         // receive a different delegate object for the same handler.
                         if (it->first->Equals(d.get())) {
                           M::RemoveUrlOverride(it->second);
                           // A reverse iterator's base() lies one element past the one it refers
                           // to, hence the step forward first. For the last of three entries,
                           // base() is index 3 and std::next(it).base() is index 2. Erasing
                           // invalidates the iterators, so the method returns at once.
                           tokens.erase(std::next(it).base());
                           return;
                         }
                       }
                     },
                     handler));
  r.DefineDelegate(Class("BundleUnloadHandler"), {}, {});
  // Reopens the type already registered by BindBundleOperations instead of declaring it again. The
  // delegate defined just above must exist before the event names it.
  ClassBinder<LoadedBundle> loaded(r.Find("LoadedBundle"));
  fw::BindEvent(loaded, "OnUnload", &LoadedBundle::OnUnload, "BundleUnloadHandler");
  b.StaticMethod("BundlePlatformName",
                 [](engine::RuntimePlatform platform) -> Ref<rt::Object> {
                   std::optional<std::string> name = BundlePlatformName(platform);
                   // A platform without bundles gives a null managed string. Returning
                   // Ref<rt::Object> allows for that, and the options below declare the real
                   // result type.
                   return name ? Ref<rt::Object>(rt::String::FromUtf8(*name)) : nullptr;
                 },
                 {.result = "System.String"});
}

void BindContentDocument(rt::TypeRegistry& r) {
  // The quoted names are what the module sees and differ from the C++ members in places, such as
  // packageName for package_name. Renaming a member leaves the managed name as it is; changing the
  // quoted text does not.
  ClassBinder<ContentFileEntry>(r, Class("ContentFileEntry"))
      .Constructor<>()
      .Field("name", &ContentFileEntry::name)
      .Field("md5", &ContentFileEntry::md5)
      .Field("size", &ContentFileEntry::size);
  ClassBinder<AppRecord>(r, Class("AppRecord"))
      .Constructor<>()
      .Field("title", &AppRecord::title)
      .Field("packageName", &AppRecord::package_name)
      .Field("version", &AppRecord::version)
      .Field("downloadUrl", &AppRecord::download_url)
      .Field("md5", &AppRecord::md5)
      .Field("size", &AppRecord::size)
      .Field("inApp", &AppRecord::in_app);
  ClassBinder<ContentDocument>(r, Class("ContentDocument"))
      .Constructor<>()
      .Field("platform", &ContentDocument::platform)
      .Field("revision", &ContentDocument::revision)
      .Field("files", &ContentDocument::files)
      .Field("bundles", &ContentDocument::bundles)
      .Field("app", &ContentDocument::app);
}

// A parameterless event of the updater as the module's field of its delegate type: reading it
// gives a delegate that raises the native handlers followed by the module's own; assigning it
// (as += and -= do) makes the module's handlers those of the assigned delegate.
void RaisableEvent(ClassBinder<ContentUpdater>& b, const char* name,
                   fw::Event<> ContentUpdater::*event, const char* handler_type) {
  // The raiser's identity: one per event, so an assigned list can be told from the handlers.
  static int tags[8];
  // Each call takes the next tag, so there may be at most eight calls in the process. One
  // registration of the updater uses four.
  static int next_tag = 0;
  // Only the address serves as identity; the integer's value is never read. Static storage keeps
  // it valid for as long as any delegate carries it.
  const void* tag = &tags[next_tag++];
  // Builds a new delegate on every read: first the raiser for the native handlers, then the
  // module's handlers in the order of their keys. With handlers M1 and M2 the result is raiser,
  // M1, M2.
  auto getter = [event, handler_type, tag](rt::Object* self) -> Ref<rt::Object> {
    auto* updater = dynamic_cast<ContentUpdater*>(self);
    if (!updater) rt::ThrowNullReference();
    // The raiser holds this reference, so a delegate the module has stored keeps the updater
    // alive.
    Ref<ContentUpdater> owner(updater);
    Ref<rt::Delegate> all = rt::MakeDelegate(
        rt::TypeRegistry::Instance().Find(handler_type),
        [owner, event] { ((*owner).*event).RaiseUnkeyed(); }, owner, tag);
    // The keys are the delegates that the setter below passed to Add, so the module's own handlers
    // can be listed again.
    for (const Ref<rt::Object>& key : (updater->*event).Keys()) {
      all = rt::Delegate::Combine(all, rt::DynamicRefCast<rt::Delegate>(key));
    }
    return all;
  };
  // Takes the assigned delegate as the full new list. With M1 present, += M2 reads raiser, M1 and
  // assigns raiser, M1, M2; the setter then clears M1, skips the raiser and adds M1 and M2.
  auto setter = [event, tag](rt::Object* self, const Ref<rt::Object>& value) {
    auto* updater = dynamic_cast<ContentUpdater*>(self);
    if (!updater) rt::ThrowNullReference();
    fw::Event<>& e = updater->*event;
    // Without this, handlers already present would be added a second time on each +=. Native
    // handlers have no key and stay.
    e.RemoveKeyed();
    auto assigned = rt::DynamicRefCast<rt::Delegate>(value);
    // Assigning null therefore removes the module's handlers and leaves the native ones.
    if (!assigned) return;
    for (const Ref<rt::Delegate>& d : assigned->InvocationList()) {
      // The raiser stands for the native handlers, which are still registered. Adding it as a
      // handler would run them twice per raise. Only this event's tag is skipped; a raiser read
      // from another event is kept as an ordinary handler.
      if (d->Identity() == tag) continue;
      // The delegate is both the call target and the key, which is how Keys and RemoveKeyed find
      // it later.
      e.Add([d] { rt::InvokeDelegate<void>(d); }, d);
    }
  };
  b.type()->AddField(
      rt::MakeRef<rt::FieldInfo>(name, false, rt::TypeRef(handler_type), getter, setter));
}

void BindContentUpdater(rt::TypeRegistry& r) {
  const std::pair<const char*, std::vector<rt::TypeRef>> delegates[] = {
      {"UpdaterCallback1", {}},
      {"UpdaterCallback2", {"System.String"}},
      {"UpdaterCallback3", {"System.String"}},
      {"UpdaterCallback4", {}},
      {"UpdaterCallback5", {"System.String"}},
      {"UpdaterCallback6", {}},
      {"UpdaterCallback7", {}},
      {"UpdaterCallback8", {"System.Int32", "System.Int32", "System.String", "System.Single"}},
  };
  // All eight return nothing. They must be defined before the events below, and the getter made by
  // RaisableEvent looks its type up by name on every read.
  for (const auto& [name, parameters] : delegates) r.DefineDelegate(Class(name), {}, parameters);

  // The properties have no setters: to change a value, the module builds a new ContentSettings and
  // assigns it to the updater's Settings.
  ClassBinder<ContentSettings>(r, Class("ContentSettings", "UnityEngine.Object"))
      .Constructor([](std::string local_version, std::string base_url) {
        return rt::MakeRef<ContentSettings>(local_version, base_url);
      })
      .Property("LocalVersion", [](ContentSettings& s) { return s.LocalVersion(); })
      .Property("BaseUrl", [](ContentSettings& s) { return s.BaseUrl(); });

  using U = ContentUpdater;
  ClassBinder<U> b(r, Class("ContentUpdater", "UnityEngine.MonoBehaviour"));
  fw::BindSingleton(b);
  b.Method("Retry", &U::Retry)
      .Method("Restart", &U::Restart)
      .Method("OpenPackage", [](U& u, std::string path) { return u.OpenPackage(path); })
      .Method("CacheDir", &U::CacheDir)
      .Method("RemoteBase",
              [](U& u) {
                // Raises a managed exception before RemoteBase is called on an updater that has no
                // settings.
                if (!u.HasSettings()) {
                  rt::Throw(rt::ExceptionKind::kNullReference,
                            "The content updater has no settings");
                }
                return u.RemoteBase();
              })
      .Property(
          "Settings",
          [](U& u) {
            // Settings returns a reference and cannot express "none", so its absence is tested
            // first and read as null. The const_cast is there because Ref needs a non-const
            // pointer; the bound class offers only getters.
            return u.HasSettings()
                       ? Ref<ContentSettings>(const_cast<ContentSettings*>(&u.Settings()))
                       : nullptr;
          },
          [](U& u, Ref<ContentSettings> settings) {
            u.SetSettings(engine::Handle<ContentSettings>(settings));
          })
      .Property(
          "Document", [](U& u) { return u.Document(); },
          [](U& u, Ref<ContentDocument> document) { u.SetDocument(std::move(document)); })
      .Property("BundleNames", [](U& u) { return u.BundleNames(); })
      .Property("AllDone", &U::AllDone)
      .Property("Running", &U::Running);
  // Event numbers and callback numbers do not correspond. RaisableEvent accepts only events
  // without arguments, so each of these four must be paired with a callback that has an empty
  // parameter list.
  RaisableEvent(b, "Event1", &U::Event1, "UpdaterCallback6");
  RaisableEvent(b, "Event2", &U::Event2, "UpdaterCallback7");
  RaisableEvent(b, "Event3", &U::Event3, "UpdaterCallback1");
  RaisableEvent(b, "Event5", &U::Event5, "UpdaterCallback4");
  // These events carry arguments and are bound as ordinary events, which the module can subscribe
  // to but not read as a delegate field. Each callback's parameter list in the table above must
  // match its event's arguments.
  fw::BindEvent(b, "Progress", &U::Progress, "UpdaterCallback8");
  fw::BindEvent(b, "Error", &U::Error, "UpdaterCallback3");
  fw::BindEvent(b, "Status", &U::Status, "UpdaterCallback2");
  fw::BindEvent(b, "PackageReady", &U::PackageReady, "UpdaterCallback5");
}

// The module's downloads write only into the content folder: a folder of its choosing would
// let it write and delete files anywhere the app may.
std::string ContentFolderArgument(const Ref<rt::String>& folder) {
  namespace fs = std::filesystem;
  const fs::path content = fs::path(engine::Application::PersistentDataPath()) / kContentFolderName;
  const fs::path given = fs::path(TextOf(folder, "The folder"));
  // Compares normalised text without looking at the disk, so links are not resolved. A trailing
  // slash survives normalisation, hence the second comparison. If the content folder were
  // /data/content, then /data/./content and /data/content/ would pass, while /data/content/sub
  // would be refused.
  if (given.lexically_normal() != content.lexically_normal() &&
      given.lexically_normal() != (content / "").lexically_normal()) {
    rt::Throw(rt::ExceptionKind::kArgument,
              "Downloads go to the content folder " + content.string() + " only.");
  }
  // Returns the path built here rather than the caller's spelling, so the operation gets the same
  // text whichever accepted form was given.
  return content.string();
}

// Base classes come first again. Of the three, only FileListSync declares a constructor, so it is
// the one download the module can create through these bindings.
void BindDownloads(rt::TypeRegistry& r) {
  using D = DownloadOperation;
  ClassBinder<D>(r, Class("DownloadOperation"))
      .Implements(kEnumerator)
      .Method("IsDone", &D::IsDone)
      .Method("Update", &D::Update)
      .Property("Name", [](D& d) { return d.Name(); })
      .Property("Md5", [](D& d) { return d.Md5(); })
      .Property("Folder", [](D& d) { return d.Folder(); })
      .Property("Error", [](D& d) { return d.Error(); })
      .Property("Status", [](D& d) { return d.Status(); })
      .Property("Progress", &D::Progress);
  ClassBinder<WebFileOperation>(r, Class("WebFileOperation", "DownloadOperation"))
      .Property("AddressBase", [](WebFileOperation& o) { return o.AddressBase(); });
  using S = FileListSync;
  // The folder arrives as a managed string so that the check can report null. The check runs while
  // the arguments are evaluated, so a refused folder raises before any operation is made.
  ClassBinder<S>(r, Class("FileListSync", "WebFileOperation"))
      .Constructor([](std::string address_base, Ref<rt::String> folder, std::string name) {
        return rt::MakeRef<S>(address_base, ContentFolderArgument(folder), name);
      })
      .Property(
          "Queue", [](S& s) { return s.Queue(); },
          [](S& s, std::vector<Ref<ContentFileEntry>> queue) { s.SetQueue(std::move(queue)); })
      .Property(
          "BundleList", [](S& s) { return s.BundleList(); },
          [](S& s, std::vector<std::string> list) { s.SetBundleList(std::move(list)); })
      .Property(
          "Document", [](S& s) { return s.Document(); },
          [](S& s, Ref<ContentDocument> document) { s.SetDocument(std::move(document)); });
}

}  // namespace

// The document types are registered before the updater and the downloads, whose properties
// exchange them with the module.
void RegisterContentBindings(rt::TypeRegistry& registry) {
  BindSceneFlow(registry);
  BindBundleManager(registry);
  BindContentDocument(registry);
  BindContentUpdater(registry);
  BindDownloads(registry);
}

}  // namespace host
