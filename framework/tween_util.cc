// The six typed value tweens and the clip players.
#include "framework/tween_util.h"

#include "framework/audio_manager.h"

namespace fw {

using engine::Ease;
using engine::Tween;
using engine::Vector2;
using engine::Vector3;

// Starts typed value tweens and hands clips to the audio manager. The six tween functions differ
// only in value type: each forwards to the TweenValue template, which puts the start value and
// step callback in a shared adapter, attaches a completion if one is given, sets the ease and
// returns the tween. This class keeps no state of its own; the adapter lives as long as the getter
// and setter that hold it.
rt::Ref<Tween> TweenUtil::TweenDouble(double start, double end, float duration, Ease ease,
                                      std::function<void(double)> step, Completion completion) {
  return TweenValue<double>(start, end, duration, ease, std::move(step), std::move(completion));
}

// An empty step is allowed, since the adapter tests it before each call.
rt::Ref<Tween> TweenUtil::TweenFloat(float start, float end, float duration, Ease ease,
                                     std::function<void(float)> step, Completion completion) {
  return TweenValue<float>(start, end, duration, ease, std::move(step), std::move(completion));
}

rt::Ref<Tween> TweenUtil::TweenInt(int32_t start, int32_t end, float duration, Ease ease,
                                   std::function<void(int32_t)> step, Completion completion) {
  return TweenValue<int32_t>(start, end, duration, ease, std::move(step), std::move(completion));
}

// For whole amounts past 2,147,483,647, the largest that TweenInt can take.
rt::Ref<Tween> TweenUtil::TweenLong(int64_t start, int64_t end, float duration, Ease ease,
                                    std::function<void(int64_t)> step, Completion completion) {
  return TweenValue<int64_t>(start, end, duration, ease, std::move(step), std::move(completion));
}

rt::Ref<Tween> TweenUtil::TweenVector2(Vector2 start, Vector2 end, float duration, Ease ease,
                                       std::function<void(Vector2)> step, Completion completion) {
  return TweenValue<Vector2>(start, end, duration, ease, std::move(step), std::move(completion));
}

rt::Ref<Tween> TweenUtil::TweenVector3(Vector3 start, Vector3 end, float duration, Ease ease,
                                       std::function<void(Vector3)> step, Completion completion) {
  return TweenValue<Vector3>(start, end, duration, ease, std::move(step), std::move(completion));
}

// The null test comes first, so AudioManager is not called at all without a clip.
void TweenUtil::PlayMusicClip(const rt::Ref<engine::AudioClip>& clip) {
  if (clip) AudioManager::PlayMusicClip(clip);
}

void TweenUtil::PlaySoundClip(const rt::Ref<engine::AudioClip>& clip) {
  if (clip) AudioManager::PlayPausableSound(clip);
}

}  // namespace fw
