// Registration of TweenUtil: the six value tweens, in both argument orders the module uses
// (start, end, duration, ease, step, completion) and (ease, step, completion, start, end,
// duration), and the clip players.
#include <string>

#include "framework/bindings.h"
#include "framework/service_routine.h"
#include "framework/tween_util.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"

namespace fw {
namespace {

using rt::Ref;

// Makes the value tweens and the clip players callable by name from the managed module. Each tween
// name is registered twice with the arguments in different orders, and both forms end in the same
// TweenUtil::TweenValue<T> call. Delegates are wrapped in C++ callables on the way, each wrapper
// holding its own reference to the delegate, and a null delegate becomes an empty callable.
TweenUtil::Completion ToCompletion(const Ref<rt::Delegate>& d) {
  if (!d) return nullptr;
  return [d] { rt::InvokeDelegate<void>(d); };
}

template <typename T>
std::function<void(T)> ToStep(const Ref<rt::Delegate>& d) {
  // An empty function keeps "no step callback" visible to TweenValue; a wrapper around null would
  // look like a real callback.
  if (!d) return nullptr;
  return [d](T value) { rt::InvokeDelegate<void>(d, value); };
}

template <typename T>
void BindValueTween(rt::ClassBinder<TweenUtil>& binder, const char* name, const char* value_type) {
  // The lambdas below take an untyped delegate, so the closed type has to be spelled out: for
  // double it is System.Action`1[[System.Double]].
  const std::string step = std::string("System.Action`1[[") + value_type + "]]";
  binder.StaticMethod(
      name,
      [](T start, T end, float duration, engine::Ease ease, Ref<rt::Delegate> on_step,
         Ref<rt::Delegate> on_complete) {
        return TweenUtil::TweenValue<T>(start, end, duration, ease, ToStep<T>(on_step),
                                        ToCompletion(on_complete));
      },
      {.parameters = {"", "", "", "", step, "Tweening.TweenCallback"}, .result = {}});
  // Same name, other order: the arguments are put back in place here, and the step type moves from
  // the fifth parameter entry to the second.
  binder.StaticMethod(
      name,
      [](engine::Ease ease, Ref<rt::Delegate> on_step, Ref<rt::Delegate> on_complete, T start,
         T end, float duration) {
        return TweenUtil::TweenValue<T>(start, end, duration, ease, ToStep<T>(on_step),
                                        ToCompletion(on_complete));
      },
      {.parameters = {"", step, "Tweening.TweenCallback", "", "", ""}, .result = {}});
}

}  // namespace

void RegisterTweenUtilBindings(rt::TypeRegistry& r) {
  rt::ClassBinder<ServiceRoutine>(r, {.full_name = "ServiceRoutine", .assembly = "Framework"})
      .Implements("System.Collections.IEnumerator");
  rt::ClassBinder<TweenUtil> binder(
      r, {.full_name = "TweenUtil", .assembly = "Framework", .base = {}});
  BindValueTween<double>(binder, "TweenDouble", "System.Double");
  BindValueTween<float>(binder, "TweenFloat", "System.Single");
  BindValueTween<int32_t>(binder, "TweenInt", "System.Int32");
  BindValueTween<int64_t>(binder, "TweenLong", "System.Int64");
  BindValueTween<engine::Vector2>(binder, "TweenVector2", "UnityEngine.Vector2");
  BindValueTween<engine::Vector3>(binder, "TweenVector3", "UnityEngine.Vector3");
  binder.StaticMethod("PlayMusicClip", &TweenUtil::PlayMusicClip)
      .StaticMethod("PlaySoundClip", &TweenUtil::PlaySoundClip);
}

}  // namespace fw
