// One-call value tweens for the loaded module, and playing a clip as music or as a sound.
//
//   TweenUtil::TweenFloat(0, 1, 0.5f, engine::Ease::kOutQuad, [](float v) { ... }, done);
//
// Each tween captures its start value and per-step callback in a ValueTweenAdapter owned by the
// tween's getter and setter: the getter always answers the captured start, the setter hands each
// eased value to the callback (when there is one) and stores nothing. The tween runs under the
// tween kit's own rules (engine/tween.h) and is returned for further chaining. Loading a clip
// from an asset bundle is the script host's part (scripthost/bundle_audio.h), since the bundle
// manager lives there.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "engine/audio.h"
#include "engine/math.h"
#include "engine/tween.h"

namespace fw {

// The capture record behind a value tween, one kind per value type.
template <typename T>
class ValueTweenAdapter {
 public:
  ValueTweenAdapter(T start, std::function<void(T)> setter)
      : start_(start), setter_(std::move(setter)) {}
  T Get() const { return start_; }
  void Set(T value) const {
    if (setter_) setter_(value);
  }

 private:
  T start_;
  std::function<void(T)> setter_;
};

using DoubleTweenAdapter = ValueTweenAdapter<double>;
using FloatTweenAdapter = ValueTweenAdapter<float>;
using IntTweenAdapter = ValueTweenAdapter<int32_t>;
using LongTweenAdapter = ValueTweenAdapter<int64_t>;
using Vector2TweenAdapter = ValueTweenAdapter<engine::Vector2>;
using Vector3TweenAdapter = ValueTweenAdapter<engine::Vector3>;

class TweenUtil {
 public:
  using Completion = std::function<void()>;

  template <typename T>
  static rt::Ref<engine::Tween> TweenValue(T start, T end, float duration, engine::Ease ease,
                                           std::function<void(T)> step, Completion completion) {
    auto adapter = std::make_shared<ValueTweenAdapter<T>>(start, std::move(step));
    auto tween = engine::Tweens::To<T>([adapter] { return adapter->Get(); },
                                       [adapter](T value) { adapter->Set(value); }, end, duration);
    if (completion) tween->OnComplete(std::move(completion));
    tween->SetEase(ease);
    return tween;
  }

  static rt::Ref<engine::Tween> TweenDouble(double start, double end, float duration,
                                            engine::Ease ease, std::function<void(double)> step,
                                            Completion completion);
  static rt::Ref<engine::Tween> TweenFloat(float start, float end, float duration,
                                           engine::Ease ease, std::function<void(float)> step,
                                           Completion completion);
  static rt::Ref<engine::Tween> TweenInt(int32_t start, int32_t end, float duration,
                                         engine::Ease ease, std::function<void(int32_t)> step,
                                         Completion completion);
  static rt::Ref<engine::Tween> TweenLong(int64_t start, int64_t end, float duration,
                                          engine::Ease ease, std::function<void(int64_t)> step,
                                          Completion completion);
  static rt::Ref<engine::Tween> TweenVector2(engine::Vector2 start, engine::Vector2 end,
                                             float duration, engine::Ease ease,
                                             std::function<void(engine::Vector2)> step,
                                             Completion completion);
  static rt::Ref<engine::Tween> TweenVector3(engine::Vector3 start, engine::Vector3 end,
                                             float duration, engine::Ease ease,
                                             std::function<void(engine::Vector3)> step,
                                             Completion completion);

  // None does nothing; otherwise the audio manager plays the clip as music, or as a sound that
  // pauses with the others.
  static void PlayMusicClip(const rt::Ref<engine::AudioClip>& clip);
  static void PlaySoundClip(const rt::Ref<engine::AudioClip>& clip);
};

}  // namespace fw
