// Registration of the framework services under their managed names.
#include "framework/bindings.h"

#include <string>
#include <vector>

#include "engine/bindings.h"
#include "framework/binding_helpers.h"
#include "framework/hash_helpers.h"
#include "framework/main_thread_queue.h"
#include "framework/package_downloader.h"
#include "framework/persistent_object_host.h"
#include "framework/preference_store.h"
#include "framework/timer_scheduler.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace fw {
namespace {

using rt::ClassBinder;
using rt::Ref;

// Publishes the framework's native services to loaded managed modules. Each Bind function declares
// types on the registry and attaches lambdas that turn managed arguments into native ones, call
// the service and turn the result back. A delegate that is handed over is captured by counted
// reference in a native callback, so it lives as long as that callback does. Where a lambda checks
// for null, it raises a managed exception before the service is reached. RegisterBindings, at the
// end, runs the groups in an order that matters, since later ones build on types declared earlier.
constexpr const char* kAssembly = "Framework";

rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

std::string MethodName(const Ref<rt::Delegate>& d) { return d ? d->MethodName() : std::string(); }

// A missing delegate becomes an empty TimerAction rather than a callable wrapping null, so the
// scheduler can tell that there is nothing to call. Otherwise the method name goes along with the
// callable: a delegate on a method Tick gives an action named "Tick", the text that CancelByName
// takes from modules.
TimerAction ToAction(Ref<rt::Delegate> d) {
  if (!d) return {};
  std::string name = MethodName(d);
  return TimerAction([d] { rt::InvokeDelegate<void>(d); }, std::move(name));
}

// The counterpart of ToAction for callbacks that take one object. The argument is not captured
// here; the scheduler supplies it at each call.
TimerActionWithArg ToCallback(Ref<rt::Delegate> d) {
  if (!d) return {};
  std::string name = MethodName(d);
  return TimerActionWithArg(
      [d](const Ref<rt::Object>& argument) { rt::InvokeDelegate<void>(d, argument); },
      std::move(name));
}

void BindTimers(rt::TypeRegistry& r) {
  r.DefineDelegate(Class("TimerAction"), {}, {});
  r.DefineDelegate(Class("TimerActionWithArg"), {}, {"System.Object"});
  // The Schedule lambdas take a bare rt::Delegate, which does not say which delegate type is
  // meant. These options name the managed type of the first parameter, and so keep the plain
  // overloads apart from those that carry an argument.
  const rt::MemberOptions action{.parameters = {"TimerAction"}, .result = {}};
  const rt::MemberOptions callback{.parameters = {"TimerActionWithArg"}, .result = {}};

  ClassBinder<TimerCounts>(r, Class("TimerCounts"))
      .Field("total", &TimerCounts::total)
      .Field("pooled", &TimerCounts::pooled)
      .Field("active", &TimerCounts::active);

  // A timer without a name reads as empty text in managed code, not as null, because Name falls
  // back through value_or.
  ClassBinder<TimerHandle>(r, Class("TimerHandle"))
      .Constructor<>()
      .Property("Id", &TimerHandle::Id, &TimerHandle::SetId)
      .Property("IsActive", &TimerHandle::IsActive)
      .Property("IsPaused", &TimerHandle::IsPaused)
      .Method("SetPaused",
              [](TimerHandle& h, bool paused) {
                h.SetPaused(paused);
                // Answers the same handle, not a copy, so that managed code can chain further
                // calls on it.
                return Ref<TimerHandle>(&h);
              })
      .Property("StartTime", &TimerHandle::StartTime)
      .Property("FirstDueTime", &TimerHandle::FirstDueTime)
      .Property("NextDueTime", &TimerHandle::NextDueTime)
      .Property("TimeToNext", &TimerHandle::TimeToNext)
      .Property("TotalRemaining", &TimerHandle::TotalRemaining)
      .Property("EndTime", &TimerHandle::EndTime)
      .Property("Delay", &TimerHandle::Delay)
      .Property("Interval", &TimerHandle::Interval)
      .Property("TotalDuration", &TimerHandle::TotalDuration)
      .Property("RunningTime", &TimerHandle::RunningTime)
      .Property("RepeatCount", &TimerHandle::RepeatCount)
      .Property("RemainingRepeats", &TimerHandle::RemainingRepeats)
      .Property("Name", [](TimerHandle& h) { return h.Name().value_or(""); })
      .Method("Describe", &TimerHandle::Describe)
      .Method("Cancel", &TimerHandle::Cancel)
      .Method("FireNow", &TimerHandle::FireNow);

  // Schedule has six overloads: delay alone, delay with repeats, and delay with interval and
  // repeats, each once for a plain action and once for a callback with its argument. Delay and
  // interval are floats and repeats an int, so the order of the parameters must stay as it is for
  // modules to bind to the right one.
  ClassBinder<TimerScheduler>(r, Class("TimerScheduler", "UnityEngine.MonoBehaviour"))
      .StaticMethod(
          "Schedule",
          [](Ref<rt::Delegate> a, float delay, TimerHandle* h) {
            TimerScheduler::Schedule(ToAction(a), delay, h);
          },
          action)
      .StaticMethod(
          "Schedule",
          [](Ref<rt::Delegate> a, float delay, int repeats, TimerHandle* h) {
            TimerScheduler::Schedule(ToAction(a), delay, repeats, h);
          },
          action)
      .StaticMethod(
          "Schedule",
          [](Ref<rt::Delegate> a, float delay, float interval, int repeats, TimerHandle* h) {
            TimerScheduler::Schedule(ToAction(a), delay, interval, repeats, h);
          },
          action)
      .StaticMethod(
          "Schedule",
          [](Ref<rt::Delegate> c, Ref<rt::Object> arg, float delay, TimerHandle* h) {
            // The lambda owns its argument reference by value, so it can be moved on to the
            // scheduler without touching the caller's.
            TimerScheduler::Schedule(ToCallback(c), std::move(arg), delay, h);
          },
          callback)
      .StaticMethod(
          "Schedule",
          [](Ref<rt::Delegate> c, Ref<rt::Object> arg, float delay, int repeats, TimerHandle* h) {
            TimerScheduler::Schedule(ToCallback(c), std::move(arg), delay, repeats, h);
          },
          callback)
      .StaticMethod(
          "Schedule",
          [](Ref<rt::Delegate> c, Ref<rt::Object> arg, float delay, float interval, int repeats,
             TimerHandle* h) {
            TimerScheduler::Schedule(ToCallback(c), std::move(arg), delay, interval, repeats, h);
          },
          callback)
      .StaticMethod("ScheduleIdle", &TimerScheduler::ScheduleIdle)
      .StaticMethod("Cancel", &TimerScheduler::Cancel)
      .StaticMethod("CancelAll", &TimerScheduler::CancelAll)
      .StaticMethod(
          "CancelByName",
          [](Ref<rt::String> name) {
            // Null becomes nullopt and not empty text, so the scheduler can tell "no name" from a
            // name that is empty.
            TimerScheduler::CancelByName(name ? std::optional(name->ToUtf8()) : std::nullopt);
          })
      .StaticMethod("ClearAll", &TimerScheduler::ClearAll)
      .StaticMethod("GetCounts", &TimerScheduler::GetCounts)
      .StaticMethod("DescribeAt", &TimerScheduler::DescribeAt)
      .StaticMethod("GetIdAt", &TimerScheduler::GetIdAt);
}

// The managed form of a preference type: the System.Type of its values, none for no type.
Ref<rt::Object> ManagedTypeOf(std::optional<PreferenceType> type) {
  if (!type) return nullptr;
  switch (*type) {
    case PreferenceType::kBool:
      return Ref<rt::Object>(rt::Core().Boolean);
    case PreferenceType::kShort:
      return Ref<rt::Object>(rt::Core().Int16);
    case PreferenceType::kInt:
      return Ref<rt::Object>(rt::Core().Int32);
    case PreferenceType::kLong:
      return Ref<rt::Object>(rt::Core().Int64);
    case PreferenceType::kFloat:
      return Ref<rt::Object>(rt::Core().Single);
    case PreferenceType::kDouble:
      return Ref<rt::Object>(rt::Core().Double);
    case PreferenceType::kTableTheme:
      // Unlike the cases above, this is not a core type. It is found through its native type, so
      // TableTheme has to be bound before this is called.
      return Ref<rt::Object>(rt::NativeTypeOf<TableTheme>());
  }
  // A value that matches no case answers null, just as an absent type does.
  return nullptr;
}

// The runtime's spelling of a generic type: `1 is the number of type arguments and the inner
// brackets hold the argument. The same text declares the parameter of PreferenceChangedHandler, so
// the set built below fits what handlers expect.
constexpr const char* kKeySetType = "System.Collections.Generic.HashSet`1[[PreferenceKey]]";

// The changed keys as the module's HashSet<PreferenceKey>.
Ref<rt::Object> ManagedKeySet(const std::set<PreferenceKey>& keys) {
  // Looked up when a set is built, not at registration, so a missing type shows up as an
  // InvalidOperationException at that moment and does not stop the bindings from loading.
  rt::Type* type = rt::TypeRegistry::Instance().Find(kKeySetType);
  if (!type) rt::Throw(rt::ExceptionKind::kInvalidOperation, std::string("No type ") + kKeySetType);
  Ref<rt::Object> set = type->CreateInstance();
  rt::MethodInfo* add = type->GetMethod("Add", {rt::NativeTypeOf<PreferenceKey>()});
  // Each key is boxed and passed as an argument list of one. The source is a std::set, so keys
  // come in ascending order without duplicates: a change of kMusic and kTableTheme makes exactly
  // two Add calls.
  for (PreferenceKey key : keys) {
    Ref<rt::Object> boxed = rt::Marshal<PreferenceKey>::To(key);
    add->Invoke(set, std::span<Ref<rt::Object>>(&boxed, 1));
  }
  return set;
}

// A fault handed to a managed handler: a managed exception as itself, any other as an
// InvalidOperationException with its text.
Ref<rt::Object> ManagedFault(const std::exception& fault) {
  // The pointer form of the cast gives null for other exception types instead of throwing. A
  // std::runtime_error with the text "disk full" therefore reaches the handler as an
  // InvalidOperationException with that message, while a managed exception keeps its identity.
  if (const auto* managed = dynamic_cast<const rt::ManagedException*>(&fault)) {
    return managed->Object();
  }
  return rt::NewException(rt::ExceptionKind::kInvalidOperation, fault.what());
}

void BindPreferenceStore(rt::TypeRegistry& r) {
  // The delegate types are declared first because the events below refer to them by name.
  r.DefineDelegate(Class("PreferenceStoreHandler"), {}, {"PreferenceStore"});
  r.DefineDelegate(Class("PreferenceErrorHandler"), {}, {"System.Exception"});
  r.DefineDelegate(Class("PreferenceChangedHandler"), {}, {"PreferenceStore", kKeySetType});
  using S = PreferenceStore;
  ClassBinder<S> b(r, Class("PreferenceStore"));
  b.StaticProperty("Instance", &S::Instance)
      .Method("Load", &S::Load)
      .Method("LoadAll", &S::LoadAll)
      .Method("SaveAll", &S::SaveAll)
      .Method("Set", &S::Set)
      .Method("GetRaw",
              [](S& s, PreferenceKey k) -> Ref<rt::Object> {
                // A key without a raw value gives null, while one stored as empty text gives an
                // empty string. The lambda returns a plain object reference to allow for null, so
                // the managed result type is named in the options.
                std::optional<std::string> raw = s.GetRaw(k);
                return raw ? Ref<rt::Object>(rt::String::FromUtf8(*raw)) : nullptr;
              },
              {.result = "System.String"})
      .Method("GetString", &S::GetString)
      .Method("GetBool", &S::GetBool)
      .Method("GetShort", &S::GetShort)
      .Method("GetInt", &S::GetInt)
      .Method("GetLong", &S::GetLong)
      .Method("GetFloat", &S::GetFloat)
      .Method("GetDouble", &S::GetDouble)
      .StaticMethod("DefaultFor", &S::DefaultFor)
      .StaticMethod("TypeFor", [](PreferenceKey k) { return ManagedTypeOf(S::TypeFor(k)); },
                    {.result = "System.Type"});
  // Shared by the events that pass only the store. The event hands out a const reference, but a
  // managed reference has no const form, hence the cast; the handler receives the live store
  // itself, not a copy.
  auto sender = [](const Ref<rt::Delegate>& handler, const S& store) {
    rt::InvokeDelegate<void>(handler, Ref<rt::Object>(const_cast<S*>(&store)));
  };
  BindEvent(b, "Loading", &S::Loading, "PreferenceStoreHandler", sender);
  BindEvent(b, "LoadFailed", &S::LoadFailed, "PreferenceErrorHandler",
            [](const Ref<rt::Delegate>& handler, const std::exception& fault) {
              rt::InvokeDelegate<void>(handler, ManagedFault(fault));
            });
  BindEvent(b, "Loaded", &S::Loaded, "PreferenceStoreHandler", sender);
  BindEvent(b, "Saved", &S::Saved, "PreferenceStoreHandler", sender);
  // BindEvent calls this once per subscribed handler, so each handler gets a newly built key set
  // and may alter it without affecting the others.
  BindEvent(
      b, "Changed", &S::Changed, "PreferenceChangedHandler",
      [](const Ref<rt::Delegate>& handler, const S& store, const std::set<PreferenceKey>& keys) {
        rt::InvokeDelegate<void>(handler, Ref<rt::Object>(const_cast<S*>(&store)),
                                 ManagedKeySet(keys));
      });
}

// Never returns, so callers may use the pointer right after their check. For "buffer" the message
// has two lines: "Value cannot be null." and "Parameter name: buffer".
[[noreturn]] void ThrowNullArgument(const char* name) {
  rt::Throw(rt::ExceptionKind::kArgumentNull,
            std::string("Value cannot be null.\nParameter name: ") + name);
}

// Only null is refused; empty text passes through as an empty string. The name is the parameter
// name shown in the exception.
std::string TextArgument(const Ref<rt::String>& text, const char* name) {
  if (!text) ThrowNullArgument(name);
  return text->ToUtf8();
}

// The platform's hash objects, each a HashAlgorithm of one kind.
struct Md5Algorithm : HashAlgorithm {
  // Each algorithm needs a C++ type of its own, since the binder ties one native type to one
  // managed class.
  Md5Algorithm() : HashAlgorithm("MD5") {}
};
struct Sha1Algorithm : HashAlgorithm {
  Sha1Algorithm() : HashAlgorithm("SHA1") {}
};
struct Sha256Algorithm : HashAlgorithm {
  Sha256Algorithm() : HashAlgorithm("SHA256") {}
};

// The hash objects are the core library's own classes, so modules name them from it.
constexpr const char* kCoreAssembly = "mscorlib";

// The base class is given by name, so HashAlgorithm itself is bound first in BindHashes. Create
// makes a new object on each call, so callers share no state through it.
template <typename A>
void BindAlgorithm(rt::TypeRegistry& r, const char* name) {
  ClassBinder<A>(r, {.full_name = name,
                     .assembly = kCoreAssembly,
                     .base = "System.Security.Cryptography.HashAlgorithm"})
      .StaticMethod("Create", [] { return rt::MakeRef<A>(); });
}

// A missing algorithm raises a null-reference fault rather than a null-argument one, as calling a
// method on a missing object would.
HashAlgorithm& AlgorithmArgument(HashAlgorithm* algorithm) {
  if (!algorithm) rt::Throw(rt::ExceptionKind::kNullReference, "The hash algorithm is missing.");
  return *algorithm;
}

void BindHashes(rt::TypeRegistry& r) {
  // Clear and Dispose do nothing, so disposing of a hash object from managed code is accepted and
  // leaves the object as it was.
  ClassBinder<HashAlgorithm>(
      r, {.full_name = "System.Security.Cryptography.HashAlgorithm", .assembly = kCoreAssembly})
      .Method("ComputeHash",
              [](HashAlgorithm& a, Ref<rt::Object> bytes) {
                if (!bytes) ThrowNullArgument("buffer");
                return a.ComputeHash(rt::Marshal<std::vector<uint8_t>>::From(bytes));
              },
              {.parameters = {"System.Byte[]"}})
      .Method("Clear", [](HashAlgorithm&) {})
      .Implements("System.IDisposable")
      .Method("Dispose", [](HashAlgorithm&) {});
  BindAlgorithm<Md5Algorithm>(r, "System.Security.Cryptography.MD5");
  BindAlgorithm<Sha1Algorithm>(r, "System.Security.Cryptography.SHA1");
  BindAlgorithm<Sha256Algorithm>(r, "System.Security.Cryptography.SHA256");

  ClassBinder<Md5HexHelper>(r, Class("Md5HexHelper"))
      .StaticMethod(
          "HashString",
          [](Ref<rt::String> text) { return Md5HexHelper::HashString(TextArgument(text, "s")); })
      .StaticMethod(
          "HashBytes",
          [](Ref<rt::Object> bytes) {
            if (!bytes) ThrowNullArgument("buffer");
            return Md5HexHelper::HashBytes(rt::Marshal<std::vector<uint8_t>>::From(bytes));
          },
          {.parameters = {"System.Byte[]"}})
      .StaticMethod("HashFile", [](Ref<rt::String> path) {
        return Md5HexHelper::HashFile(TextArgument(path, "path"));
      });
  // The digest helpers belong to the package downloader (registered before these services),
  // whose state they do not use.
  ClassBinder<PackageDownloader>(r.Find("PackageDownloader"))
      .StaticMethod("HexDigest",
                    [](HashAlgorithm* algorithm, Ref<rt::String> text) {
                      // Checked in its own statement, because C++ leaves the order of evaluating
                      // call arguments open. A missing algorithm is thus reported ahead of a
                      // missing text.
                      HashAlgorithm& a = AlgorithmArgument(algorithm);
                      return HexDigest(a, TextArgument(text, "s"));
                    })
      .StaticMethod("VerifyHexDigest", [](HashAlgorithm* algorithm, Ref<rt::String> text,
                                          Ref<rt::String> expected) {
        HashAlgorithm& a = AlgorithmArgument(algorithm);
        return VerifyHexDigest(a, TextArgument(text, "s"), TextArgument(expected, "expected"));
      });
  ClassBinder<VersionHelper>(r, Class("VersionHelper"))
      .StaticMethod("NormalizeVersion",
                    [](Ref<rt::String> version, int count, Ref<rt::String> fill) {
                      if (!version) {
                        rt::Throw(rt::ExceptionKind::kNullReference, "The version is missing.");
                      }
                      // The version is checked before the count, so a null version with a count of
                      // -1 reports the version. A count of 0 is let through.
                      if (count < 0) {
                        rt::Throw(rt::ExceptionKind::kArgumentOutOfRange,
                                  "Count cannot be less than zero.");
                      }
                      // A none fill joins as the empty text, as the platform joins it.
                      return VersionHelper::NormalizeVersion(version->ToUtf8(), count,
                                                             fill ? fill->ToUtf8() : "");
                    })
      .StaticMethod("VersionCompare", [](Ref<rt::String> a, Ref<rt::String> b, int count) {
        if (!a || !b) rt::Throw(rt::ExceptionKind::kNullReference, "The version is missing.");
        if (count < 0) {
          rt::Throw(rt::ExceptionKind::kArgumentOutOfRange, "Count cannot be less than zero.");
        }
        return VersionHelper::VersionCompare(a->ToUtf8(), b->ToUtf8(), count);
      });
}

void BindServices(rt::TypeRegistry& r) {
  ClassBinder<MainThreadQueue>(r, Class("MainThreadQueue", "UnityEngine.MonoBehaviour"))
      .StaticProperty("Instance", &MainThreadQueue::Instance)
      .Method("Enqueue",
              [](MainThreadQueue& q, Ref<rt::Delegate> action) {
                // Checked while the module is making its call, so the fault is raised there and
                // nothing is queued. The queued callback then holds the delegate until the queue
                // lets go of it.
                if (!action) rt::Throw(rt::ExceptionKind::kArgumentNull, "action is null");
                q.Enqueue([action] { rt::InvokeDelegate<void>(action); });
              },
              {.parameters = {"System.Action"}, .result = {}});

  ClassBinder<PersistentObjectHost>(r, Class("PersistentObjectHost"))
      .StaticMethod("Keep",
                    [](Ref<engine::Object> o) { PersistentObjectHost::Keep(engine::Handle(o)); })
      .StaticMethod("DestroyAll", &PersistentObjectHost::DestroyAll)
      .StaticMethod("SetHideFlags", &PersistentObjectHost::SetHideFlags);

  // The texts are the names modules see, separate from the C++ enumerators. Both enums are
  // registered before the preference store, whose methods and events use PreferenceKey.
  rt::BindEnum<PreferenceKey>(r, Class("PreferenceKey"),
                              {{"Music", PreferenceKey::kMusic},
                               {"Sound", PreferenceKey::kSound},
                               {"Vibration", PreferenceKey::kVibration},
                               {"FourColorDeck", PreferenceKey::kFourColorDeck},
                               {"Notifications", PreferenceKey::kNotifications},
                               {"TableTheme", PreferenceKey::kTableTheme}});
  rt::BindEnum<TableTheme>(r, Class("TableTheme"),
                           {{"Classic", TableTheme::kClassic},
                            {"Midnight", TableTheme::kMidnight},
                            {"Velvet", TableTheme::kVelvet}});
  BindPreferenceStore(r);

  BindHashes(r);
}

}  // namespace

// BindServices must follow the call that registers PackageDownloader, because BindHashes finds
// that class in the registry and adds its digest methods to it.
void RegisterBindings(rt::TypeRegistry& registry) {
  BindTimers(registry);
  RegisterWebBindings(registry);
  RegisterSceneComponentBindings(registry);
  BindServices(registry);
  RegisterAudioBindings(registry);
  RegisterTweenUtilBindings(registry);
  RegisterUtilityBindings(registry);
}

}  // namespace fw
