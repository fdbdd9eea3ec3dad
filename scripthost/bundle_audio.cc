// The bundle clip routine and the two players over it.
#include "scripthost/bundle_audio.h"

#include "framework/tween_util.h"
#include "runtime/exception.h"
#include "scripthost/bundle_manager.h"

namespace host {
namespace {

// Loads one clip from a bundle and passes it to a callback; the public functions wrap this routine
// and start it on a host component with the music or sound player as that callback. The parameters
// are taken by value because the coroutine frame must own them across its yields. A failed load
// still ends the wait, since the operation reports done once it has an error, and the clip is then
// none. With no manifest loaded, LoadAssetAsync throws out of the routine.
engine::Routine LoadClip(std::string bundle, std::string asset,
                         BundleAudio::ClipCallback callback) {
  auto operation = BundleManager::LoadAssetAsync(bundle, asset, engine::AudioClip::kTypeName);
  if (!operation) co_return;
  while (!operation->IsDone()) co_yield nullptr;
  auto clip = operation->GetAsset<engine::AudioClip>();
  if (clip && callback) callback(clip);
}

// The two callbacks, made once and reused by every call.
const BundleAudio::ClipCallback& MusicCallback() {
  static const BundleAudio::ClipCallback callback = &fw::TweenUtil::PlayMusicClip;
  return callback;
}

const BundleAudio::ClipCallback& SoundCallback() {
  static const BundleAudio::ClipCallback callback = &fw::TweenUtil::PlaySoundClip;
  return callback;
}

// The host is checked before it is dereferenced, so a missing one faults here and no routine is
// created. The shared callback is copied into the new routine.
rt::Ref<engine::Coroutine> StartOn(const engine::Handle<engine::MonoBehaviour>& host,
                                   std::string bundle, std::string asset,
                                   const BundleAudio::ClipCallback& callback) {
  if (!host) rt::Throw(rt::ExceptionKind::kNullReference, "the host component is none");
  return host->StartCoroutine(
      BundleAudio::LoadBundleAsset(std::move(bundle), std::move(asset), callback));
}

}  // namespace

rt::Ref<fw::ServiceRoutine> BundleAudio::LoadBundleAsset(std::string bundle, std::string asset,
                                                         ClipCallback callback) {
  return fw::ServiceRoutine::From(
      LoadClip(std::move(bundle), std::move(asset), std::move(callback)));
}

rt::Ref<engine::Coroutine> BundleAudio::PlayMusicFromBundle(
    const engine::Handle<engine::MonoBehaviour>& host, std::string bundle, std::string asset) {
  return StartOn(host, std::move(bundle), std::move(asset), MusicCallback());
}

rt::Ref<engine::Coroutine> BundleAudio::PlaySoundFromBundle(
    const engine::Handle<engine::MonoBehaviour>& host, std::string bundle, std::string asset) {
  return StartOn(host, std::move(bundle), std::move(asset), SoundCallback());
}

}  // namespace host
