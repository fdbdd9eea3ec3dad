// The asset-bundle manager: loads the app's asset bundles from the content server (through the
// engine's bundle cache) or from local files, with their dependencies and variants, counts their
// users, and serves asynchronous asset and scene loads out of them. Its tables are process-wide;
// a BundleManager component exists so the frame loop advances the operations in progress.
// Main thread only (the unload event's add and remove excepted).
//
// Base addresses that start with "res://" name a local folder ("res:///data/bundles/"): bundles
// load from the files there at once. Any other base address is fetched over the network.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/asset_bundle.h"
#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/web_download.h"
#include "framework/event.h"

namespace host {

// A loaded bundle with its users.
class LoadedBundle : public rt::Object {
 public:
  explicit LoadedBundle(rt::Ref<engine::AssetBundle> bundle) : bundle_(std::move(bundle)) {}

  const rt::Ref<engine::AssetBundle>& Bundle() const { return bundle_; }
  int ReferenceCount() const { return reference_count_; }
  void SetReferenceCount(int count) { reference_count_ = count; }

  // Unloads the bundle (keeping the objects loaded from it), then raises OnUnload.
  void Unload();

  fw::Event<> OnUnload;

 private:
  rt::Ref<engine::AssetBundle> bundle_;
  int reference_count_ = 1;
};

// An operation the manager advances every frame; also a coroutine step that continues while
// the operation is not done.
class BundleOperation : public engine::Enumerator {
 public:
  bool MoveNext() override { return !IsDone(); }
  rt::Ref<rt::Object> Current() override { return nullptr; }
  // True while the manager must advance the operation again.
  virtual bool Update() = 0;
  virtual bool IsDone() = 0;

 protected:
  // An operation without a request is done once it has an error, which is logged the first time.
  static bool DoneWithError(const std::string& error, bool& logged);
};

class BundleFetchBase : public BundleOperation {
 public:
  bool Update() override;
  bool IsDone() override { return done_; }
  virtual bool IsDownloadFinished() = 0;
  virtual void FinishDownload() = 0;
  virtual std::string SourceUrl() const = 0;

  const std::string& BundleName() const { return bundle_name_; }
  const rt::Ref<LoadedBundle>& Loaded() const { return loaded_bundle_; }
  const std::string& Error() const { return error_; }

 protected:
  explicit BundleFetchBase(std::string bundle_name) : bundle_name_(std::move(bundle_name)) {}
  bool done_ = false;
  std::string bundle_name_;
  rt::Ref<LoadedBundle> loaded_bundle_;
  std::string error_;
};

class BundleDownloadOperation : public BundleFetchBase {
 public:
  // Throws std::invalid_argument without a request.
  BundleDownloadOperation(std::string bundle_name, rt::Ref<engine::WebDownload> request);
  bool IsDownloadFinished() override { return !request_ || request_->IsDone(); }
  void FinishDownload() override;
  std::string SourceUrl() const override { return source_url_; }
  const rt::Ref<engine::WebDownload>& Request() const { return request_; }

 private:
  rt::Ref<engine::WebDownload> request_;
  std::string source_url_;
};

// Loads from a local folder while it is made; finished at once.
class LocalBundleLoad : public BundleFetchBase {
 public:
  LocalBundleLoad(std::string bundle_name, std::string folder);
  bool IsDownloadFinished() override { return true; }
  void FinishDownload() override {}
  std::string SourceUrl() const override { return path_; }

 private:
  std::string path_;
};

class BundleAssetOperation : public BundleOperation {
 public:
  virtual rt::Ref<engine::Object> GetAsset() = 0;
  template <typename T>
  rt::Ref<T> GetAsset() {
    return rt::DynamicRefCast<T>(GetAsset());
  }
};

class BundleLoadOperation : public BundleAssetOperation {
 public:
  BundleLoadOperation(std::string bundle_name, std::string asset_name, std::string asset_type)
      : bundle_name_(std::move(bundle_name)),
        asset_name_(std::move(asset_name)),
        asset_type_(std::move(asset_type)) {}
  bool Update() override;
  bool IsDone() override;
  using BundleAssetOperation::GetAsset;
  // The asset once loaded; none before and after a failure.
  rt::Ref<engine::Object> GetAsset() override;
  const std::string& Error() const { return error_; }

 protected:
  std::string bundle_name_;
  std::string asset_name_;
  std::string error_;
  std::string asset_type_;
  rt::Ref<engine::AssetBundleRequest> request_;
  bool error_logged_ = false;
};

class BundleManifestOperation : public BundleLoadOperation {
 public:
  using BundleLoadOperation::BundleLoadOperation;
  bool Update() override;
  bool IsDone() override;

 private:
  void StoreManifest();
};

class BundleLevelOperation : public BundleOperation {
 public:
  BundleLevelOperation(std::string bundle_name, std::string level_name, bool additive)
      : bundle_name_(std::move(bundle_name)),
        level_name_(std::move(level_name)),
        additive_(additive) {}
  bool Update() override;
  bool IsDone() override;
  const std::string& Error() const { return error_; }

 private:
  std::string bundle_name_;
  std::string level_name_;
  bool additive_;
  std::string error_;
  rt::Ref<engine::AsyncOperation> request_;
  bool error_logged_ = false;
};

// The platform folder name of a platform; none for platforms without bundles.
std::optional<std::string> BundlePlatformName(engine::RuntimePlatform platform);

class BundleManager : public engine::MonoBehaviour {
 public:
  using UrlOverride = std::function<std::optional<std::string>(const std::string& bundle)>;

  // Advances every operation in progress.
  void Update() override;

  // Replaces the manager's component and loads the manifest bundle (the platform folder name
  // when none is given). None when there is no such name.
  static rt::Ref<BundleManifestOperation> Initialize(std::optional<std::string> manifest = {});
  static void LoadAssetBundle(const std::string& name, bool is_manifest = false);
  // True when already loaded (one more user) or downloading.
  static bool LoadBundleInternal(const std::string& name, bool is_manifest);
  static rt::Ref<BundleLoadOperation> LoadAssetAsync(const std::string& bundle,
                                                     const std::string& asset,
                                                     const std::string& type);
  static rt::Ref<BundleLevelOperation> LoadLevelAsync(const std::string& bundle,
                                                      const std::string& level, bool additive);
  static rt::Ref<LoadedBundle> GetLoadedAssetBundle(const std::string& name, std::string& error);
  static bool IsBundleLoaded(const std::string& name);
  static void UnloadAssetBundle(const std::string& name);
  // Throws engine::MissingReferenceError when no manifest is loaded.
  static std::string RemapVariantName(const std::string& name);

  static void SetSourceUrl(const std::string& address);
  // Bundles load from a folder below the app's read-only data folder, as file URLs. Throws
  // std::invalid_argument for a path with a ".." part: it names no place below that folder.
  static void SetSourceDirectory(const std::string& relative_path);
  static void SetDevelopmentServer();

  static int LogMode();
  static void SetLogMode(int mode);
  static const std::string& BaseDownloadingUrl();
  static void SetBaseDownloadingUrl(std::string address);
  static const std::vector<std::string>& ActiveVariants();
  static void SetActiveVariants(std::vector<std::string> variants);
  static const rt::Ref<engine::AssetBundleManifest>& Manifest();
  static void SetManifest(rt::Ref<engine::AssetBundleManifest> manifest);
  static int AddUrlOverride(UrlOverride handler);
  static void RemoveUrlOverride(int token);

  // The tables the content update reads and clears.
  static std::map<std::string, rt::Ref<LoadedBundle>>& LoadedBundles();
  static std::map<std::string, std::string>& DownloadErrors();
  static const std::vector<std::string>& Downloading();
  static const std::vector<rt::Ref<BundleOperation>>& InProgress();

  // Forgets every table (a new engine world after the old one was torn down).
  static void Reset();

  static void LogInfo(const std::string& text);
  static void LogWarning(const std::string& text);
  static void LogError(const std::string& text);

 private:
  static std::string BaseAddressFor(const std::string& bundle);
  static void UnloadOne(const std::string& name);
};

}  // namespace host
