// Registration of the framework services under their managed names.
#include "framework/bindings.h"

#include <string>
#include <vector>

#include "engine/bindings.h"
#include "framework/hash_helpers.h"
#include "framework/main_thread_queue.h"
#include "framework/persistent_object_host.h"
#include "framework/preference_store.h"
#include "framework/timer_scheduler.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"

namespace fw {
namespace {

using rt::ClassBinder;
using rt::Ref;

constexpr const char* kAssembly = "Framework";

rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

std::string MethodName(const Ref<rt::Delegate>& d) { return d ? d->MethodName() : std::string(); }

TimerAction ToAction(Ref<rt::Delegate> d) {
  if (!d) return {};
  std::string name = MethodName(d);
  return TimerAction([d] { rt::InvokeDelegate<void>(d); }, std::move(name));
}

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
  const rt::MemberOptions action{.parameters = {"TimerAction"}, .result = {}};
  const rt::MemberOptions callback{.parameters = {"TimerActionWithArg"}, .result = {}};

  ClassBinder<TimerCounts>(r, Class("TimerCounts"))
      .Field("total", &TimerCounts::total)
      .Field("pooled", &TimerCounts::pooled)
      .Field("active", &TimerCounts::active);

  ClassBinder<TimerHandle>(r, Class("TimerHandle"))
      .Constructor<>()
      .Property("Id", &TimerHandle::Id, &TimerHandle::SetId)
      .Property("IsActive", &TimerHandle::IsActive)
      .Property("IsPaused", &TimerHandle::IsPaused)
      .Method("SetPaused",
              [](TimerHandle& h, bool paused) {
                h.SetPaused(paused);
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
            TimerScheduler::CancelByName(name ? std::optional(name->ToUtf8()) : std::nullopt);
          })
      .StaticMethod("ClearAll", &TimerScheduler::ClearAll)
      .StaticMethod("GetCounts", &TimerScheduler::GetCounts)
      .StaticMethod("DescribeAt", &TimerScheduler::DescribeAt)
      .StaticMethod("GetIdAt", &TimerScheduler::GetIdAt);
}

void BindServices(rt::TypeRegistry& r) {
  ClassBinder<MainThreadQueue>(r, Class("MainThreadQueue", "UnityEngine.MonoBehaviour"))
      .StaticProperty("Instance", &MainThreadQueue::Instance)
      .Method("Enqueue",
              [](MainThreadQueue& q, Ref<rt::Delegate> action) {
                if (!action) rt::Throw(rt::ExceptionKind::kArgumentNull, "action is null");
                q.Enqueue([action] { rt::InvokeDelegate<void>(action); });
              },
              {.parameters = {"System.Action"}, .result = {}});

  ClassBinder<PersistentObjectHost>(r, Class("PersistentObjectHost"))
      .StaticMethod("Keep",
                    [](Ref<engine::Object> o) { PersistentObjectHost::Keep(engine::Handle(o)); })
      .StaticMethod("DestroyAll", &PersistentObjectHost::DestroyAll)
      .StaticMethod("SetHideFlags", &PersistentObjectHost::SetHideFlags);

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
  ClassBinder<PreferenceStore>(r, Class("PreferenceStore"))
      .StaticProperty("Instance", &PreferenceStore::Instance)
      .Method("Load", &PreferenceStore::Load)
      .Method("LoadAll", &PreferenceStore::LoadAll)
      .Method("SaveAll", &PreferenceStore::SaveAll)
      .Method("Set", &PreferenceStore::Set)
      .Method("GetRaw",
              [](PreferenceStore& s, PreferenceKey k) { return s.GetRaw(k).value_or(""); })
      .Method("GetString", &PreferenceStore::GetString)
      .Method("GetBool", &PreferenceStore::GetBool)
      .Method("GetShort", &PreferenceStore::GetShort)
      .Method("GetInt", &PreferenceStore::GetInt)
      .Method("GetLong", &PreferenceStore::GetLong)
      .Method("GetFloat", &PreferenceStore::GetFloat)
      .Method("GetDouble", &PreferenceStore::GetDouble)
      .StaticMethod("DefaultFor", &PreferenceStore::DefaultFor);

  ClassBinder<Md5HexHelper>(r, Class("Md5HexHelper"))
      .StaticMethod("HashString", [](std::string text) { return Md5HexHelper::HashString(text); })
      .StaticMethod("HashBytes",
                    [](std::vector<uint8_t> bytes) { return Md5HexHelper::HashBytes(bytes); })
      .StaticMethod("HashFile", &Md5HexHelper::HashFile);
  ClassBinder<VersionHelper>(r, Class("VersionHelper"))
      .StaticMethod("NormalizeVersion",
                    [](std::string version, int count, std::string fill) {
                      if (count < 0) {
                        rt::Throw(rt::ExceptionKind::kArgumentOutOfRange,
                                  "Count cannot be less than zero.");
                      }
                      return VersionHelper::NormalizeVersion(version, count, fill);
                    })
      .StaticMethod("VersionCompare", [](std::string a, std::string b, int count) {
        if (count < 0) {
          rt::Throw(rt::ExceptionKind::kArgumentOutOfRange, "Count cannot be less than zero.");
        }
        return VersionHelper::VersionCompare(a, b, count);
      });
}

}  // namespace

void RegisterBindings(rt::TypeRegistry& registry) {
  BindTimers(registry);
  BindServices(registry);
  RegisterAudioBindings(registry);
  RegisterTweenUtilBindings(registry);
}

}  // namespace fw
