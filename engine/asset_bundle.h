// Asset bundles as engine objects: a loaded bundle container (see bundle_container.h) whose
// assets load as engine objects (assets of type "AudioClip" as decoded audio clips) and whose
// scenes become loadable by name; assets of type "GameObject" are prefabs (see AssetBundle). Also
// the two asset kinds bundles carry (text assets and the bundle manifest) and the bundle cache that
// WebDownload::LoadFromCacheOrDownload keeps, keyed by address and hash.
//
//   auto bundle = AssetBundle::LoadFromFile(path);      // none (and an error line) on failure
//   auto manifest = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
//   auto request = bundle->LoadAssetAsync("logo", "TextAsset");   // an AsyncOperation
//   bundle->Unload(false);
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/bundle_container.h"
#include "engine/coroutine.h"
#include "engine/object.h"

namespace engine {

// Raw bytes of an asset (any type the bundle names other than the manifest).
class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::vector<uint8_t> bytes)
      : Object(std::move(name)), bytes_(std::move(bytes)) {}
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<uint8_t> bytes_;
};

// Every bundle of a build with its hash and direct dependencies. A bundle's variant is the part
// of its name after the first dot ("ui.hd" is variant "hd" of "ui").
class AssetBundleManifest : public Object {
 public:
  static constexpr const char* kTypeName = "AssetBundleManifest";

  AssetBundleManifest(std::string name, std::vector<ManifestEntry> entries)
      : Object(std::move(name)), entries_(std::move(entries)) {}

  std::vector<std::string> GetAllAssetBundles() const;
  std::vector<std::string> GetAllAssetBundlesWithVariant() const;
  std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
  // Dependencies of dependencies included, each once, nearest first.
  std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
  // Empty when the manifest does not list the bundle.
  std::string GetAssetBundleHash(const std::string& bundle) const;

 private:
  const ManifestEntry* Find(const std::string& bundle) const;
  std::vector<ManifestEntry> entries_;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  explicit AssetBundleRequest(rt::Ref<engine::Object> asset) : asset_(std::move(asset)) {
    Finish();
  }
  const rt::Ref<engine::Object>& Asset() const { return asset_; }

 private:
  rt::Ref<engine::Object> asset_;
};

// A "GameObject" asset is a prefab described by a JSON document naming its components; the
// loaded prefab is an inactive game object kept across scene loads (no scene shows it). The one
// component known is the localisation kit's language source:
//   {"LanguageSource": {"<term>": {"<language>": "<text>", ...}, ...}}
// A document that is not of that shape loads nothing (an error line).
class AssetBundle : public Object {
 public:
  static constexpr const char* kGameObjectType = "GameObject";

  explicit AssetBundle(BundleContents contents);

  // None, with an error line in the log, for data that is not a valid bundle.
  static rt::Ref<AssetBundle> LoadFromMemory(std::span<const uint8_t> bytes);
  static rt::Ref<AssetBundle> LoadFromFile(const std::string& path);

  const std::string& BundleName() const { return contents_.name; }
  const std::string& Hash() const { return contents_.hash; }
  const std::vector<std::string>& Dependencies() const { return contents_.dependencies; }
  std::vector<std::string> GetAllScenePaths() const;
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(const std::string& asset) const;
  bool IsUnloaded() const { return unloaded_; }

  // The asset of that name when its stored type is `type` (any type when `type` is empty);
  // none otherwise or once unloaded. The same object is returned on each call.
  rt::Ref<Object> LoadAsset(const std::string& asset, const std::string& type = "");
  template <typename T>
  rt::Ref<T> LoadAsset(const std::string& asset) {
    return rt::DynamicRefCast<T>(LoadAsset(asset, T::kTypeName));
  }
  rt::Ref<AssetBundleRequest> LoadAssetAsync(const std::string& asset, const std::string& type);

  // Frees the bundle; with `unload_all_loaded_objects` its loaded assets are destroyed too.
  void Unload(bool unload_all_loaded_objects);

 private:
  BundleContents contents_;
  std::map<std::string, rt::Ref<Object>> loaded_;
  bool unloaded_ = false;
};

// The bundle cache: files under the persistent data folder, one per (address, hash).
class Caching {
 public:
  // The cache file for a bundle address and hash; empty when the hash is not 32 hex digits.
  static std::string PathFor(const std::string& url, const std::string& hash);
  // Removes every cached bundle; true on success.
  static bool CleanCache();
};

}  // namespace engine
