// Music and sounds whose clip lives in an asset bundle, for the loaded module (the managed
// TweenUtil's LoadBundleAsset, PlayMusicFromBundle and PlaySoundFromBundle): the clip is loaded
// through the bundle manager and handed to the audio manager.
//
//   BundleAudio::PlayMusicFromBundle(host, "audio", "theme");   // a routine on host
//
// A bundle or asset that cannot be loaded, or an asset that is no audio clip, ends the routine
// without a callback; the bundle manager logs the cause.
#pragma once

#include <functional>
#include <string>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/coroutine.h"
#include "framework/service_routine.h"

namespace host {

class BundleAudio {
 public:
  using ClipCallback = std::function<void(const rt::Ref<engine::AudioClip>&)>;

  // The loading routine, not started.
  static rt::Ref<fw::ServiceRoutine> LoadBundleAsset(std::string bundle, std::string asset,
                                                     ClipCallback callback);
  // Start the routine on host with TweenUtil::PlayMusicClip (PlaySoundClip) as its callback; a
  // missing host is a null-reference fault.
  static rt::Ref<engine::Coroutine> PlayMusicFromBundle(
      const engine::Handle<engine::MonoBehaviour>& host, std::string bundle, std::string asset);
  static rt::Ref<engine::Coroutine> PlaySoundFromBundle(
      const engine::Handle<engine::MonoBehaviour>& host, std::string bundle, std::string asset);
};

}  // namespace host
