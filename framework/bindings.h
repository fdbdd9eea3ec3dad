// The framework services' surface for the loaded module: MainThreadQueue, TimerScheduler with
// TimerHandle, TimerCounts and the TimerAction / TimerActionWithArg delegate types,
// PreferenceStore with PreferenceKey, Md5HexHelper, VersionHelper, PersistentObjectHost, and
// AudioManager with AudioConfig, SoundHandle and AudioShortcuts, TweenUtil, DiskUtility,
// TextUtil, ObjectUtil, JsonTextUtil and the two name tables, WebRequestUtil, PackageDownloader
// and VideoAspectFitter, registered under their own names (no namespace) in the assembly
// "Framework". Managed callbacks become native callbacks that invoke the delegate; a timer's name
// is the name of the delegate's method.
//
//   fw::RegisterBindings(rt::TypeRegistry::Instance());   after engine::RegisterBindings
#pragma once

#include "runtime/type_registry.h"

namespace fw {

void RegisterBindings(rt::TypeRegistry& registry);

// Parts of RegisterBindings, one per group of services.
void RegisterAudioBindings(rt::TypeRegistry& registry);
void RegisterTweenUtilBindings(rt::TypeRegistry& registry);
void RegisterUtilityBindings(rt::TypeRegistry& registry);
void RegisterWebBindings(rt::TypeRegistry& registry);
void RegisterSceneComponentBindings(rt::TypeRegistry& registry);

}  // namespace fw
