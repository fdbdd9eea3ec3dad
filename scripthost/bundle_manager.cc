// The asset-bundle manager's tables, operations and per-frame update.
#include "scripthost/bundle_manager.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace host {

namespace {

// Loads asset bundles by name, counts their users and serves assets and scenes from them. A
// request maps the name to a variant, queues a fetch for the bundle and its dependencies, then
// queues an operation that waits for them. BundleManager::Update polls that queue once per call
// and moves finished fetches into the loaded or error table, where the waiting operations look.
// Initialize has to come first, and its manifest has to arrive, because variant and dependency
// lookups read it. Everything is kept in one process-wide State without a lock.
const char kOdrPrefix[] = "odr://";
const char kResourcePrefix[] = "res://";
const char kFileScheme[] = "file://";
const char kLogPrefix[] = "[BundleManager] ";
const char kManagerObjectName[] = "BundleManager";
const char kManifestAssetName[] = "AssetBundleManifest";
const char kDevelopmentServerAsset[] = "BundleServerURL";

// The tables are keyed by the name after variant mapping. A name sits in downloading from its
// request until its fetch ends, then moves to loaded or errors. overrides pairs each handler with
// the token that removes it.
struct State {
  int log_mode = 1;
  std::string base_url;
  std::vector<std::string> active_variants;
  rt::Ref<engine::AssetBundleManifest> manifest;
  std::map<std::string, rt::Ref<LoadedBundle>> loaded;
  std::map<std::string, std::string> errors;
  std::vector<std::string> downloading;
  std::vector<rt::Ref<BundleOperation>> in_progress;
  std::map<std::string, std::vector<std::string>> dependencies;
  std::vector<std::pair<int, BundleManager::UrlOverride>> overrides;
  int next_override = 1;
};

// Built on first use and shared by the static functions, so it outlives any manager component.
State& S() {
  static State state;
  return state;
}

// A text shorter than the prefix compares unequal and does not throw, because the compared range
// is cut at the end of the text.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char can hold.
std::string Lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string DownloadErrorText(const std::string& name, const std::string& url,
                              const std::string& error) {
  return "Failed downloading bundle " + engine::EscapeControls(name) + " from " +
         engine::EscapeControls(url) + ": " + engine::EscapeControls(error);
}

}  // namespace

// The event is raised after the bundle is released, and also when there was no bundle to release.
void LoadedBundle::Unload() {
  if (bundle_) bundle_->Unload(false);
  OnUnload.Raise();
}

// True means "poll again". FinishDownload runs once: done_ makes later calls return at once.
bool BundleFetchBase::Update() {
  if (done_) return false;
  if (!IsDownloadFinished()) return true;
  FinishDownload();
  done_ = true;
  return false;
}

// The address is stored now because FinishDownload drops the request, while the text for a failed
// download is built after that. The request is checked in the body, before its first use.
BundleDownloadOperation::BundleDownloadOperation(std::string bundle_name,
                                                 rt::Ref<engine::WebDownload> request)
    : BundleFetchBase(std::move(bundle_name)), request_(std::move(request)) {
  if (!request_) throw std::invalid_argument("a bundle download needs a request");
  source_url_ = request_->Url();
}

// A transport error wins over the content, and a reply without an error that yields no bundle is
// an error too. Either way the request is disposed of, and a second call finds none and returns.
void BundleDownloadOperation::FinishDownload() {
  if (!request_) return;
  if (!request_->Error().empty()) {
    error_ = request_->Error();
  } else if (auto bundle = request_->GetAssetBundle()) {
    loaded_bundle_ = rt::MakeRef<LoadedBundle>(std::move(bundle));
  } else {
    error_ = "bundle " + engine::EscapeControls(bundle_name_) + " is not a valid asset bundle";
  }
  request_->Dispose();
  request_ = nullptr;
}

// The path is built from the member bundle_name_, since the parameter has already been moved into
// the base class. The file is loaded here in the constructor, so the result or the error is known
// before the first Update. Names containing ".." are refused anywhere in the text, so "a..b" fails
// as well as "../a".
LocalBundleLoad::LocalBundleLoad(std::string bundle_name, std::string folder)
    : BundleFetchBase(std::move(bundle_name)), path_(std::move(folder) + bundle_name_) {
  if (bundle_name_.find("..") != std::string::npos) {
    error_ = "bundle name " + engine::EscapeControls(bundle_name_) + " leaves the bundle folder";
  } else if (auto bundle = engine::AssetBundle::LoadFromFile(path_)) {
    loaded_bundle_ = rt::MakeRef<LoadedBundle>(std::move(bundle));
  } else {
    error_ = "cannot load the bundle file " + engine::EscapeControls(path_);
  }
}

// A failed operation counts as done, so callers polling IsDone do not wait forever. The caller's
// logged flag keeps repeated polls from logging the same error again.
bool BundleOperation::DoneWithError(const std::string& error, bool& logged) {
  if (error.empty()) return false;
  if (!logged) BundleManager::LogError(error);
  logged = true;
  return true;
}

// Returns false as soon as the asset request exists, which takes the operation off the manager's
// queue. From then on the holder's reference keeps it alive and IsDone asks the request directly.
bool BundleLoadOperation::Update() {
  if (request_) return false;
  auto loaded = BundleManager::GetLoadedAssetBundle(bundle_name_, error_);
  // A bundle that failed ends the operation; one still on its way keeps it waiting.
  if (!loaded) return error_.empty();
  request_ = loaded->Bundle()->LoadAssetAsync(asset_name_, asset_type_);
  return false;
}

bool BundleLoadOperation::IsDone() {
  if (request_) return request_->IsDone();
  return DoneWithError(error_, error_logged_);
}

// None until the request has finished, and none for an operation that failed.
rt::Ref<engine::Object> BundleLoadOperation::GetAsset() {
  return request_ && request_->IsDone() ? request_->Asset() : nullptr;
}

// The base update usually only starts the request, and the manager then drops the operation.
// Storing here covers a request that is finished at once; otherwise the manifest is stored by a
// later IsDone call, so the caller has to keep polling.
bool BundleManifestOperation::Update() {
  bool more = BundleLoadOperation::Update();
  StoreManifest();
  return more;
}

bool BundleManifestOperation::IsDone() {
  StoreManifest();
  return BundleLoadOperation::IsDone();
}

// Hands the loaded manifest to the manager. If the asset is of another type, the request is
// cleared so that IsDone falls through to the error path, which logs it and reports done.
void BundleManifestOperation::StoreManifest() {
  if (!request_ || !request_->IsDone() || !error_.empty()) return;
  auto manifest = rt::DynamicRefCast<engine::AssetBundleManifest>(request_->Asset());
  if (manifest) {
    BundleManager::SetManifest(manifest);
  } else {
    error_ = "bundle " + engine::EscapeControls(bundle_name_) + " holds no manifest";
    request_ = nullptr;
  }
}

bool BundleLevelOperation::Update() {
  if (request_) return false;
  auto loaded = BundleManager::GetLoadedAssetBundle(bundle_name_, error_);
  if (!loaded) return error_.empty();
  const auto scenes = loaded->Bundle()->GetAllScenePaths();
  // The scene has to be listed under exactly this name in the bundle; otherwise the operation
  // fails before the scene manager is asked.
  if (std::find(scenes.begin(), scenes.end(), level_name_) == scenes.end()) {
    error_ = "bundle " + engine::EscapeControls(bundle_name_) + " holds no scene " +
             engine::EscapeControls(level_name_);
    return false;
  }
  request_ = engine::SceneManager::LoadSceneAsync(
      level_name_, additive_ ? engine::LoadSceneMode::kAdditive : engine::LoadSceneMode::kSingle);
  // A refused load leaves request_ empty, so the error is what lets IsDone become true.
  if (!request_) error_ = "scene " + engine::EscapeControls(level_name_) + " cannot be loaded";
  return false;
}

bool BundleLevelOperation::IsDone() {
  if (request_) return request_->IsDone();
  return DoneWithError(error_, error_logged_);
}

// The name doubles as the default manifest bundle and as the platform folder in SetSourceUrl.
// Other platforms have none, so there Initialize needs an explicit manifest name.
std::optional<std::string> BundlePlatformName(engine::RuntimePlatform platform) {
  switch (platform) {
    case engine::RuntimePlatform::kIPhonePlayer:
      return "iOS";
    case engine::RuntimePlatform::kAndroid:
      return "Android";
    default:
      return std::nullopt;
  }
}

// Operations run in queue order. Requests queue fetches ahead of the operation that needs them, so
// a fetch finishing in this pass can already serve its waiter later in the same pass. The index
// moves on only past operations that stay, because an erase shifts the next one into the current
// slot.
void BundleManager::Update() {
  auto& s = S();
  for (size_t i = 0; i < s.in_progress.size();) {
    // This copy keeps the operation alive after the erase below; name further down refers into it.
    rt::Ref<BundleOperation> op = s.in_progress[i];
    if (op->Update()) {
      ++i;
      continue;
    }
    s.in_progress.erase(s.in_progress.begin() + static_cast<std::ptrdiff_t>(i));
    auto* fetch = dynamic_cast<BundleFetchBase*>(op.get());
    if (!fetch) continue;
    const std::string& name = fetch->BundleName();
    if (fetch->Error().empty()) {
      s.loaded[name] = fetch->Loaded();
      s.errors.erase(name);
    } else {
      s.errors[name] = DownloadErrorText(name, fetch->SourceUrl(), fetch->Error());
    }
    // Done after the result is recorded, in either case, so that a later request for a failed name
    // can start a new fetch.
    std::erase(s.downloading, name);
  }
}

rt::Ref<BundleManifestOperation> BundleManager::Initialize(std::optional<std::string> manifest) {
  if (!manifest) manifest = BundlePlatformName(engine::Application::Platform());
  if (!manifest) return nullptr;
  // Only the components are replaced; the shared tables carry over from an earlier initialisation.
  // Clearing them is the job of Reset.
  for (auto& existing : engine::Object::FindObjectsOfType<BundleManager>()) {
    engine::Object::Destroy(existing->GetGameObject());
  }
  auto go = engine::GameObject::Create(kManagerObjectName);
  go->AddComponent<BundleManager>();
  engine::Object::DontDestroyOnLoad(go);
  // The manifest bundle is fetched without a variant lookup or dependencies, as both would need
  // the manifest itself. Its fetch is queued ahead of the operation that reads it.
  LoadAssetBundle(*manifest, true);
  auto op = rt::MakeRef<BundleManifestOperation>(*manifest, kManifestAssetName,
                                                 engine::AssetBundleManifest::kTypeName);
  S().in_progress.push_back(op);
  return op;
}

void BundleManager::LoadAssetBundle(const std::string& name, bool is_manifest) {
  auto& s = S();
  LogInfo("Loading asset bundle " + name);
  if (!is_manifest && !s.manifest) {
    LogError("No manifest is loaded; initialise the bundle manager first");
    return;
  }
  // True means the bundle is already loaded or on its way, so its dependencies were dealt with by
  // the earlier request and are not requested again.
  if (LoadBundleInternal(name, is_manifest) || is_manifest) return;
  std::vector<std::string> dependencies;
  for (const auto& d : s.manifest->GetAllDependencies(name)) {
    dependencies.push_back(RemapVariantName(d));
  }
  // Recorded before the dependencies are fetched, and stored under their mapped names.
  // GetLoadedAssetBundle withholds the bundle until all of them are loaded, so the order in which
  // the fetches finish does not matter.
  s.dependencies[name] = dependencies;
  for (const auto& d : dependencies) LoadBundleInternal(d, false);
}

// Returns true when no new fetch was needed, and false when one was queued.
bool BundleManager::LoadBundleInternal(const std::string& name, bool is_manifest) {
  auto& s = S();
  if (auto it = s.loaded.find(name); it != s.loaded.end()) {
    it->second->SetReferenceCount(it->second->ReferenceCount() + 1);
    return true;
  }
  if (std::find(s.downloading.begin(), s.downloading.end(), name) != s.downloading.end()) {
    return true;
  }
  // A new request replaces the failure of an earlier one.
  s.errors.erase(name);
  std::string base = BaseAddressFor(name);
  rt::Ref<BundleOperation> op;
  if (StartsWith(Lower(base), kResourcePrefix)) {
    LogInfo("Loading " + name + " from local files");
    std::string folder = base.substr(sizeof kResourcePrefix - 1);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    op = rt::MakeRef<LocalBundleLoad>(name, folder);
  } else {
    if (!base.empty() && base.back() != '/') base += '/';
    const std::string url = base + engine::WebDownload::EscapePathSegment(name);
    rt::Ref<engine::WebDownload> request;
    // The cached path needs the bundle's hash from the manifest, so the manifest bundle itself,
    // and anything requested before a manifest exists, is downloaded plainly.
    if (is_manifest || !s.manifest) {
      request = rt::MakeRef<engine::WebDownload>(url);
    } else {
      request =
          engine::WebDownload::LoadFromCacheOrDownload(url, s.manifest->GetAssetBundleHash(name));
    }
    op = rt::MakeRef<BundleDownloadOperation>(name, request);
  }
  s.in_progress.push_back(op);
  s.downloading.push_back(name);
  return false;
}

// Picks the variant whose suffix comes earliest in active_variants. With active {"hd", "sd"} and
// bundles "ui.sd", "ui.4k" and "ui.hd", the ranks are 1, 2 and 0, so "ui.hd" is chosen, even if
// "ui.sd" was asked for.
std::string BundleManager::RemapVariantName(const std::string& name) {
  auto& s = S();
  if (!s.manifest) throw engine::MissingReferenceError("no asset-bundle manifest is loaded");
  const auto with_variant = s.manifest->GetAllAssetBundlesWithVariant();
  const std::string base_name = name.substr(0, name.find('.'));
  const std::string base = Lower(BaseAddressFor(base_name));
  // Bundles from these two sources are addressed by the base name alone, without a variant suffix.
  if (StartsWith(base, kResourcePrefix) || StartsWith(base, kOdrPrefix)) return base_name;
  const int unlisted = static_cast<int>(s.active_variants.size());
  // The start rank is one worse than "not listed", so an inactive variant can still win when
  // nothing better exists. With two active variants an unlisted one ranks 2, which beats 3. On
  // equal ranks the first in the manifest stays.
  int best = -1, best_rank = unlisted + 1;
  for (size_t i = 0; i < with_variant.size(); ++i) {
    const auto& candidate = with_variant[i];
    const size_t dot = candidate.find('.');
    if (candidate.substr(0, dot) != base_name) continue;
    const std::string variant = candidate.substr(dot + 1);
    auto it = std::find(s.active_variants.begin(), s.active_variants.end(), variant);
    const int rank = static_cast<int>(it - s.active_variants.begin());
    if (rank < best_rank) {
      best = static_cast<int>(i);
      best_rank = rank;
    }
  }
  // No variant exists under this base name, so the name is used as it was given.
  if (best < 0) return name;
  if (best_rank == unlisted) {
    LogWarning("No active variant of " + base_name + "; using " + with_variant[best]);
  }
  return with_variant[best];
}

rt::Ref<BundleLoadOperation> BundleManager::LoadAssetAsync(const std::string& bundle,
                                                           const std::string& asset,
                                                           const std::string& type) {
  LogInfo("Loading " + asset + " from bundle " + bundle);
  // Mapped once, so that the fetch and the waiting operation use the same table key. This throws
  // when no manifest is loaded.
  const std::string remapped = RemapVariantName(bundle);
  LoadAssetBundle(remapped);
  auto op = rt::MakeRef<BundleLoadOperation>(remapped, asset, type);
  S().in_progress.push_back(op);
  return op;
}

rt::Ref<BundleLevelOperation> BundleManager::LoadLevelAsync(const std::string& bundle,
                                                            const std::string& level,
                                                            bool additive) {
  LogInfo("Loading scene " + level + " from bundle " + bundle);
  const std::string remapped = RemapVariantName(bundle);
  LoadAssetBundle(remapped);
  auto op = rt::MakeRef<BundleLevelOperation>(remapped, level, additive);
  S().in_progress.push_back(op);
  return op;
}

// A none result has two meanings: with error set, the bundle or one of its dependencies failed;
// with error untouched, something is still on its way. The waiting operations depend on this
// difference to decide whether to stop.
rt::Ref<LoadedBundle> BundleManager::GetLoadedAssetBundle(const std::string& name,
                                                          std::string& error) {
  auto& s = S();
  if (auto e = s.errors.find(name); e != s.errors.end()) {
    error = e->second;
    return nullptr;
  }
  auto it = s.loaded.find(name);
  if (it == s.loaded.end()) return nullptr;
  auto deps = s.dependencies.find(name);
  // No dependency record, as for the manifest bundle, means there is nothing further to wait for.
  if (deps == s.dependencies.end()) return it->second;
  for (const auto& d : deps->second) {
    if (auto e = s.errors.find(d); e != s.errors.end()) {
      error = e->second;
      return nullptr;
    }
    if (!s.loaded.count(d)) return nullptr;
  }
  return it->second;
}

bool BundleManager::IsBundleLoaded(const std::string& name) { return S().loaded.count(name) > 0; }

// Drops one reference and releases the bundle when the count reaches zero. A count of 2 becomes 1
// and the bundle stays; the next call removes it. A bundle that GetLoadedAssetBundle does not hand
// out is left untouched.
void BundleManager::UnloadOne(const std::string& name) {
  std::string error;
  auto loaded = GetLoadedAssetBundle(name, error);
  if (!loaded) return;
  loaded->SetReferenceCount(loaded->ReferenceCount() - 1);
  if (loaded->ReferenceCount() > 0) return;
  loaded->Unload();
  S().loaded.erase(name);
  LogInfo("Unloaded asset bundle " + name);
}

void BundleManager::UnloadAssetBundle(const std::string& name) {
  auto& s = S();
  const std::string remapped = RemapVariantName(name);
  UnloadOne(remapped);
  // The dependencies were loaded once, by the first load of this bundle; they go only when the
  // bundle itself has gone, never while another user still holds it.
  if (s.loaded.count(remapped)) return;
  auto deps = s.dependencies.find(remapped);
  if (deps == s.dependencies.end()) return;
  // The names are copied because erasing the record destroys the list being walked.
  const std::vector<std::string> names = deps->second;
  s.dependencies.erase(deps);
  for (const auto& d : names) UnloadOne(d);
}

// Appends the platform folder: "host/data" becomes "host/data/Android/" on Android.
void BundleManager::SetSourceUrl(const std::string& address) {
  std::string base = address;
  if (base.empty() || base.back() != '/') base += '/';
  S().base_url = base + BundlePlatformName(engine::Application::Platform()).value_or("") + "/";
}

void BundleManager::SetSourceDirectory(const std::string& relative_path) {
  // Checks whole path segments, split at either kind of slash: "a/../b" is refused, while "a..b"
  // passes. The last step sets start one past the size, which ends the loop; a trailing slash
  // merely yields an empty segment.
  for (size_t start = 0; start <= relative_path.size();) {
    size_t end = relative_path.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative_path.size();
    if (relative_path.compare(start, end - start, "..") == 0) {
      throw std::invalid_argument("The bundle folder must lie below the streaming-assets folder: " +
                                  relative_path);
    }
    start = end + 1;
  }
  // The headless engine's streaming-assets location is a plain folder on every platform, so it
  // is always addressed through the file scheme.
  std::string base = kFileScheme + engine::Application::StreamingAssetsPath();
  if (!relative_path.empty() && relative_path.front() != '/' && base.back() != '/') base += '/';
  S().base_url = base + relative_path;
}

void BundleManager::SetDevelopmentServer() {
  auto asset = engine::Resources::Load<engine::TextAsset>(kDevelopmentServerAsset);
  std::string url = asset ? asset->Text() : std::string();
  // Surrounding white space is trimmed, such as a line break at the end of the text asset. For "
  // host\n" first is 1 and the last kept index is 4, so four characters remain. Text made of white
  // space alone counts as empty.
  const auto first = url.find_first_not_of(" \t\r\n");
  url = first == std::string::npos ? std::string()
                                   : url.substr(first, url.find_last_not_of(" \t\r\n") - first + 1);
  if (url.empty()) {
    LogError("The development server address is missing or empty");
    return;
  }
  SetSourceUrl(url);
}

std::string BundleManager::BaseAddressFor(const std::string& bundle) {
  // Works on a copy so that a handler may add or remove overrides during the loop. They are asked
  // in order of registration, and the first to return an address wins, even an empty one; the base
  // address is the fallback.
  auto overrides = S().overrides;
  for (auto& [token, handler] : overrides) {
    if (auto url = handler(bundle)) return *url;
  }
  return S().base_url;
}

int BundleManager::LogMode() { return S().log_mode; }
void BundleManager::SetLogMode(int mode) { S().log_mode = mode; }
const std::string& BundleManager::BaseDownloadingUrl() { return S().base_url; }
void BundleManager::SetBaseDownloadingUrl(std::string address) {
  S().base_url = std::move(address);
}
const std::vector<std::string>& BundleManager::ActiveVariants() { return S().active_variants; }
void BundleManager::SetActiveVariants(std::vector<std::string> variants) {
  S().active_variants = std::move(variants);
}
const rt::Ref<engine::AssetBundleManifest>& BundleManager::Manifest() { return S().manifest; }
void BundleManager::SetManifest(rt::Ref<engine::AssetBundleManifest> manifest) {
  S().manifest = std::move(manifest);
}
// The returned token is the one stored with the handler, starting at 1 and rising by one per call.
int BundleManager::AddUrlOverride(UrlOverride handler) {
  auto& s = S();
  s.overrides.emplace_back(s.next_override, std::move(handler));
  return s.next_override++;
}
// A token that matches nothing leaves the list as it is.
void BundleManager::RemoveUrlOverride(int token) {
  std::erase_if(S().overrides, [token](const auto& o) { return o.first == token; });
}

// This map and the error map are handed out as the live tables, so changes made through them
// affect later lookups.
std::map<std::string, rt::Ref<LoadedBundle>>& BundleManager::LoadedBundles() { return S().loaded; }
std::map<std::string, std::string>& BundleManager::DownloadErrors() { return S().errors; }
const std::vector<std::string>& BundleManager::Downloading() { return S().downloading; }
const std::vector<rt::Ref<BundleOperation>>& BundleManager::InProgress() { return S().in_progress; }

// Replaces the tables, settings and overrides with their defaults. It does not call Unload on the
// loaded bundles, so their unload events are not raised from here.
void BundleManager::Reset() { S() = State(); }

// Information and warnings appear only in log mode 0, and the default mode is 1, so they are
// silent until SetLogMode(0). Errors are logged in any mode.
void BundleManager::LogInfo(const std::string& text) {
  if (S().log_mode == 0) engine::Debug::Log(kLogPrefix + text);
}
void BundleManager::LogWarning(const std::string& text) {
  if (S().log_mode == 0) engine::Debug::LogWarning(kLogPrefix + text);
}
void BundleManager::LogError(const std::string& text) {
  engine::Debug::LogError(kLogPrefix + text);
}

}  // namespace host
