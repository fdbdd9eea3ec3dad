// Registration of the tween kit under its managed names (namespace Tweening): the Ease and
// LoopType enumerations, the TweenCallback delegate, Tween with its settings and controls as
// chainable instance methods, Sequence, the static Tweens face, and the transform shortcuts as
// Transform methods (DOMove, DOLocalMove, DORotate, DOLocalRotate, DOScale).
#include <string>
#include <typeindex>

#include "engine/bindings.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace engine {
namespace {

using rt::ClassBinder;
using rt::Ref;

// Class() puts this into each declaration it makes, so the types defined here all land in one
// assembly. The transform shortcuts don't take it, because they extend a class that is already
// registered.
constexpr const char* kAssembly = "Tweening";

// The base is given by managed name, as in "Tweening.Tween" for Sequence; left out, the
// declaration carries an empty reference. Callers pass string literals, so the name pointers stay
// valid for the whole run.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// Adapts a managed delegate to the callback type the tween stores. A null delegate has to become
// an empty std::function: wrapped in the lambda it would test as set, and firing it would invoke
// nothing.
Tween::Callback ToCallback(Ref<rt::Delegate> d) {
  if (!d) return nullptr;
  // The lambda holds its own counted reference, so the delegate lives as long as the stored
  // callback does. The call passes no arguments and expects no result, which must stay in step
  // with the TweenCallback signature defined below.
  return [d] { rt::InvokeDelegate<void>(d); };
}

// The settings return Tween&, while managed code needs a counted reference. Wrapping the address
// gives back the same tween and not a copy, so a chain such as SetEase(...).SetDelay(...) keeps
// working on one object.
Ref<Tween> Self(Tween& t) { return Ref<Tween>(&t); }

// Argument faults of the kit reach the module as ArgumentException.
template <typename F>
void Checked(F&& f) {
  try {
    // Runs at once, before Checked returns, so callers can capture their arguments by reference.
    f();
  } catch (const std::invalid_argument& fault) {
    // Only std::invalid_argument is translated. Its base class std::logic_error, which the kit
    // documents for a missing player, isn't caught here and passes through unchanged.
    rt::Throw(rt::ExceptionKind::kArgument, fault.what());
  }
}

}  // namespace

// Transform must be in the registry before this runs, because the last step looks it up by name to
// add methods to it.
void RegisterTweenBindings(rt::TypeRegistry& r) {
  // Values come from the C++ enumerators, so the managed numbers follow their order: Unset is 0,
  // Linear 1, OutQuad 6 and InOutBounce 31. An ease added to the enumeration needs its name added
  // here as well.
  rt::BindEnum<Ease>(r, Class("Tweening.Ease"),
                     {{"Unset", Ease::kUnset},           {"Linear", Ease::kLinear},
                      {"InSine", Ease::kInSine},         {"OutSine", Ease::kOutSine},
                      {"InOutSine", Ease::kInOutSine},   {"InQuad", Ease::kInQuad},
                      {"OutQuad", Ease::kOutQuad},       {"InOutQuad", Ease::kInOutQuad},
                      {"InCubic", Ease::kInCubic},       {"OutCubic", Ease::kOutCubic},
                      {"InOutCubic", Ease::kInOutCubic}, {"InQuart", Ease::kInQuart},
                      {"OutQuart", Ease::kOutQuart},     {"InOutQuart", Ease::kInOutQuart},
                      {"InQuint", Ease::kInQuint},       {"OutQuint", Ease::kOutQuint},
                      {"InOutQuint", Ease::kInOutQuint}, {"InExpo", Ease::kInExpo},
                      {"OutExpo", Ease::kOutExpo},       {"InOutExpo", Ease::kInOutExpo},
                      {"InCirc", Ease::kInCirc},         {"OutCirc", Ease::kOutCirc},
                      {"InOutCirc", Ease::kInOutCirc},   {"InElastic", Ease::kInElastic},
                      {"OutElastic", Ease::kOutElastic}, {"InOutElastic", Ease::kInOutElastic},
                      {"InBack", Ease::kInBack},         {"OutBack", Ease::kOutBack},
                      {"InOutBack", Ease::kInOutBack},   {"InBounce", Ease::kInBounce},
                      {"OutBounce", Ease::kOutBounce},   {"InOutBounce", Ease::kInOutBounce}});
  rt::BindEnum<LoopType>(r, Class("Tweening.LoopType"),
                         {{"Restart", LoopType::kRestart}, {"Yoyo", LoopType::kYoyo}});
  r.DefineDelegate(Class("Tweening.TweenCallback"), {}, {});
  // The C++ signatures say only Ref<rt::Delegate>, which doesn't tell which delegate type is
  // meant. This names it for the methods that take a single callback.
  const rt::MemberOptions callback{.parameters = {"Tweening.TweenCallback"}, .result = {}};

  // Default arguments are lost when a method is bound by pointer, so each short form is a lambda
  // that lets C++ fill them in: Kill() passes complete = false, and Goto(2) passes and_play =
  // false. Controls that return void are bound directly, while settings go through Self to stay
  // chainable.
  ClassBinder<Tween>(r, Class("Tweening.Tween"))
      .Method("SetEase", [](Tween& t, Ease e) { return Self(t.SetEase(e)); })
      .Method("SetDelay", [](Tween& t, float s) { return Self(t.SetDelay(s)); })
      .Method("SetLoops", [](Tween& t, int32_t n) { return Self(t.SetLoops(n)); })
      .Method("SetLoops",
              [](Tween& t, int32_t n, LoopType type) { return Self(t.SetLoops(n, type)); })
      .Method("SetId", [](Tween& t, std::string id) { return Self(t.SetId(std::move(id))); })
      .Method("SetTarget",
              [](Tween& t, Ref<rt::Object> target) { return Self(t.SetTarget(std::move(target))); })
      .Method("SetUpdate", [](Tween& t, bool unscaled) { return Self(t.SetUpdate(unscaled)); })
      .Method("SetAutoKill", [](Tween& t, bool kill) { return Self(t.SetAutoKill(kill)); })
      .Method(
          "OnStart",
          [](Tween& t, Ref<rt::Delegate> d) { return Self(t.OnStart(ToCallback(std::move(d)))); },
          callback)
      .Method(
          "OnUpdate",
          [](Tween& t, Ref<rt::Delegate> d) { return Self(t.OnUpdate(ToCallback(std::move(d)))); },
          callback)
      .Method(
          "OnStepComplete",
          [](Tween& t, Ref<rt::Delegate> d) {
            return Self(t.OnStepComplete(ToCallback(std::move(d))));
          },
          callback)
      .Method(
          "OnComplete",
          [](Tween& t, Ref<rt::Delegate> d) {
            return Self(t.OnComplete(ToCallback(std::move(d))));
          },
          callback)
      .Method(
          "OnKill",
          [](Tween& t, Ref<rt::Delegate> d) { return Self(t.OnKill(ToCallback(std::move(d)))); },
          callback)
      .Method("Play", &Tween::Play)
      .Method("Pause", &Tween::Pause)
      .Method("Restart", &Tween::Restart)
      .Method("Complete", &Tween::Complete)
      .Method("Kill", [](Tween& t) { t.Kill(); })
      .Method("Kill", [](Tween& t, bool complete) { t.Kill(complete); })
      .Method("Goto", [](Tween& t, float position) { t.Goto(position); })
      .Method("Goto", &Tween::Goto)
      .Method("IsActive", &Tween::IsActive)
      .Method("IsPlaying", &Tween::IsPlaying)
      .Method("IsComplete", &Tween::IsComplete)
      .Method("Duration", [](Tween& t) { return t.Duration(); })
      .Method("Duration", &Tween::Duration)
      .Method("Elapsed", [](Tween& t) { return t.Elapsed(); })
      .Method("Elapsed", &Tween::Elapsed)
      .Method("ElapsedPercentage", [](Tween& t) { return t.ElapsedPercentage(); })
      .Method("CompletedLoops", &Tween::CompletedLoops)
      .Method("Loops", &Tween::Loops)
      .Method("Delay", &Tween::Delay)
      .Property(
          "id", [](Tween& t) { return t.Id(); },
          [](Tween& t, std::string id) { t.SetId(std::move(id)); })
      .Property("target", [](Tween& t) { return t.Target(); });

  // Value tweens of every type show as one managed class.
  rt::Type* tweener =
      ClassBinder<Tweener<float>>(r, Class("Tweening.Tweener", "Tweening.Tween")).type();
  // Each Tweener<T> is a separate C++ type with its own type_index, and the binder above covers
  // only float. These lines point the other value types at the same managed class; a new value
  // type needs its own line.
  r.MapNative(std::type_index(typeid(Tweener<double>)), tweener);
  r.MapNative(std::type_index(typeid(Tweener<int32_t>)), tweener);
  r.MapNative(std::type_index(typeid(Tweener<int64_t>)), tweener);
  r.MapNative(std::type_index(typeid(Tweener<Vector2>)), tweener);
  r.MapNative(std::type_index(typeid(Tweener<Vector3>)), tweener);
  r.MapNative(std::type_index(typeid(Tweener<Quaternion>)), tweener);
  r.MapNative(std::type_index(typeid(Tweener<Color>)), tweener);

  // Self would return a Ref<Tween> and end a chain of sequence calls after the first one. This
  // keeps the Sequence type, so Append(a).Join(b) works. It captures nothing, so the bound lambdas
  // can copy it and outlive this function.
  auto self = [](Sequence& s) { return Ref<Sequence>(&s); };
  ClassBinder<Sequence>(r, Class("Tweening.Sequence", "Tweening.Tween"))
      .Method("Append",
              [self](Sequence& s, Ref<Tween> t) {
                // The sequence refuses a null, killed or already nested tween, and itself, with
                // std::invalid_argument; Checked turns that into a managed exception. Join, Insert
                // and Prepend follow the same pattern.
                Checked([&] { s.Append(t); });
                return self(s);
              })
      .Method("Join",
              [self](Sequence& s, Ref<Tween> t) {
                Checked([&] { s.Join(t); });
                return self(s);
              })
      .Method("Insert",
              [self](Sequence& s, float at, Ref<Tween> t) {
                Checked([&] { s.Insert(at, t); });
                return self(s);
              })
      .Method("Prepend",
              [self](Sequence& s, Ref<Tween> t) {
                Checked([&] { s.Prepend(t); });
                return self(s);
              })
      .Method("AppendInterval",
              [self](Sequence& s, float seconds) { return self(s.AppendInterval(seconds)); })
      .Method("PrependInterval",
              [self](Sequence& s, float seconds) { return self(s.PrependInterval(seconds)); })
      .Method(
          "AppendCallback",
          [self](Sequence& s, Ref<rt::Delegate> d) {
            // No Checked here, as there is no tween to refuse. A null delegate arrives as an empty
            // callback.
            return self(s.AppendCallback(ToCallback(std::move(d))));
          },
          callback)
      .Method("InsertCallback",
              [self](Sequence& s, float at, Ref<rt::Delegate> d) {
                // The shared callback options list one parameter, but this method takes a time
                // first, so it spells out both types in order. The sequence itself isn't counted
                // among them.
                return self(s.InsertCallback(at, ToCallback(std::move(d))));
              },
              {.parameters = {"System.Single", "Tweening.TweenCallback"}, .result = {}});

  // The forms without a flag are lambdas for the same reason as on Tween: they leave complete at
  // false.
  ClassBinder<Tweens>(r, Class("Tweening.Tweens"))
      .StaticMethod("Sequence", [] { return Tweens::NewSequence(); })
      .StaticMethod("Kill", [](Ref<rt::Object> target) { return Tweens::Kill(target); })
      .StaticMethod("Kill", &Tweens::Kill)
      .StaticMethod("KillById", [](std::string id) { return Tweens::KillById(id); })
      .StaticMethod("KillAll", [] { return Tweens::KillAll(); })
      .StaticMethod("KillAll", &Tweens::KillAll)
      .StaticProperty("ActiveCount", &Tweens::ActiveCount)
      .StaticMethod("IsTweening", &Tweens::IsTweening);

  // Found and not defined, so the shortcuts join the existing class.
  rt::Type* transform = r.Find("UnityEngine.Transform");
  ClassBinder<Transform>(transform)
      .Method("DOMove",
              [](Transform& t, Vector3 end, float duration) {
                // The kit takes a handle, so one is made from the receiver. The transform becomes
                // the tween's target, which lets Tweens.Kill(transform) find it later.
                return Tweens::Move(Handle<Transform>(&t), end, duration);
              })
      .Method("DOLocalMove",
              [](Transform& t, Vector3 end, float duration) {
                return Tweens::LocalMove(Handle<Transform>(&t), end, duration);
              })
      .Method("DORotate",
              [](Transform& t, Vector3 euler, float duration) {
                return Tweens::Rotate(Handle<Transform>(&t), euler, duration);
              })
      .Method("DOLocalRotate",
              [](Transform& t, Vector3 euler, float duration) {
                return Tweens::LocalRotate(Handle<Transform>(&t), euler, duration);
              })
      .Method("DOScale", [](Transform& t, Vector3 end, float duration) {
        return Tweens::Scale(Handle<Transform>(&t), end, duration);
      });
}

}  // namespace engine
