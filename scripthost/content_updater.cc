// The content updater's version check, per-frame task driving and completion.
#include "scripthost/content_updater.h"

#include <cmath>
#include <stdexcept>

#include "engine/application.h"
#include "engine/log.h"
#include "framework/hash_helpers.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_files.h"
#include "scripthost/content_paths.h"
#include "scripthost/download_operation.h"

namespace host {

namespace {

// Takes one content update from the version check to the main scene. Start and Restart reset the
// task lists and flags and launch VersionCheck, which syncs the content document and then either
// fills tasks_ and sets running_, or turns to the new app. While running_ is set, Update advances
// the tasks frame by frame and, when all are done, starts Completion, which reports failures or
// loads the main scene. Results reach the outside through the events.
const char* const kBundleNames[ContentUpdater::kBundleNameCount] = {"localization", "ui", "cards",
                                                                    "audio", kMainSceneBundle};
const char kPackageExtension[] = ".apk";
const char kVersionMismatch[] = "This version of the app is no longer supported";
const char kUpdateFailed[] = "The content update failed";
const char kSceneFailed[] = "The main scene did not load: ";
const char kUnsupportedPlatform[] = "Content updates are not available on this platform";
const char kOpeningStore[] = "A new version of the app is available";
const char kOpeningDownload[] = "Opening the download page of the new app";
const char kInstallFailed[] = "Install the downloaded package from the opened folder";
const char kContentLabel[] = "Updating content";
const char kPackageLabel[] = "Downloading the new app";
const char kFailurePrefix[] = "Update task failed: ";
const char kFailureSeparator[] = "; ";

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    // The casts matter because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Each event gets a listener that does nothing, so none is without one when it is raised. The
// names are copied from a table of exactly kBundleNameCount entries, so the constant and the table
// must change together.
ContentUpdater::ContentUpdater() : bundle_names_(kBundleNames, kBundleNames + kBundleNameCount) {
  for (auto* event : {&Event1, &Event2, &Event3, &Event5}) event->Add([] {});
  Progress.Add([](int, int, const std::string&, float) {});
  Error.Add([](const std::string&) {});
  Status.Add([](const std::string&) {});
  PackageReady.Add([](const std::string&) {});
}

std::string ContentUpdater::CacheDir() const {
  return engine::Application::PersistentDataPath() + "/" + kContentFolderName;
}

const ContentSettings& ContentUpdater::Settings() const {
  if (!settings_) throw engine::MissingReferenceError("The content updater has no settings");
  return *settings_;
}

// Drops one trailing slash before joining: base "root/" with version "1.2" gives "root/1.2".
// Settings() throws when no settings are assigned.
std::string ContentUpdater::RemoteBase() const {
  std::string base = Settings().BaseUrl();
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + Settings().LocalVersion();
}

void ContentUpdater::Start() {
  tasks_.clear();
  failed_tasks_.clear();
  all_done_ = false;
  running_ = false;
  StartVersionCheck();
}

void ContentUpdater::StartVersionCheck() {
  // Nothing of this updater's is being written now: whatever temporary file is there was left
  // by an update that was killed.
  RemoveStaleTemporaryFiles(CacheDir());
  version_check_ = StartCoroutine(VersionCheck(rt::Ref<ContentUpdater>(this)));
}

void ContentUpdater::Restart() {
  failed_tasks_.clear();
  tasks_.clear();
  all_done_ = false;
  running_ = false;
  // The old check must be stopped, or it could resume later and add its own tasks to the list the
  // new check fills.
  if (version_check_) StopCoroutine(version_check_);
  StartVersionCheck();
}

// Does nothing until VersionCheck has started the tasks, and nothing again once all are done. A
// task that finishes in its Update call here is counted as done on the next frame at the earliest.
void ContentUpdater::Update() {
  if (!running_ || all_done_) return;
  int done = 0;
  float sum = 0;
  for (const auto& task : tasks_) {
    if (task->IsDone()) {
      ++done;
    } else {
      task->Update();
    }
    sum += task->Progress();
  }
  const int count = static_cast<int>(tasks_.size());
  // With two tasks at 1.0 and 0.5, sum is 1.5, so the event carries 1 of 2 and the fraction 0.75.
  // With no tasks the fraction is 1, which avoids a division by zero, and the update counts as
  // done at once.
  const float fraction = count == 0 ? 1.0f : sum / static_cast<float>(count);
  Progress.Raise(static_cast<int>(std::floor(sum)), count, kContentLabel, fraction);
  all_done_ = done == count;
  // all_done_ is already set here, so later frames return early and Completion starts once per
  // run.
  if (all_done_) StartCoroutine(Completion(rt::Ref<ContentUpdater>(this)));
}

// self is passed by value, so the coroutine frame holds a reference that keeps the updater alive
// across the yields.
engine::Routine ContentUpdater::VersionCheck(rt::Ref<ContentUpdater> self) {
  co_yield rt::MakeRef<engine::WaitForEndOfFrame>();
  const auto platform = BundlePlatformName(engine::Application::Platform());
  if (!platform) {
    self->Error.Raise(kUnsupportedPlatform);
    co_return;
  }
  const std::string platform_root = self->RemoteBase() + "/" + *platform;
  const std::string content_address = platform_root + "/" + kContentFolderName;
  auto sync = rt::MakeRef<FileListSync>(content_address, self->CacheDir(), kContentDocumentName);
  // The sync is advanced by the waiting itself: each MoveNext asks IsDone, which calls Update.
  co_yield rt::Ref<engine::Enumerator>(sync);
  if (!sync->Error().empty()) {
    self->Error.Raise(sync->Error());
    co_return;
  }
  self->content_document_ = sync->Document();
  // app refers into the stored document, so changes made to it below also show in Document().
  AppRecord& app = *self->content_document_->app;

  if (fw::VersionHelper::VersionCompare(app.version, self->Settings().LocalVersion(), 2)) {
    auto files = rt::MakeRef<FileBatch>(platform_root, self->CacheDir(), sync->Queue(),
                                        self->max_concurrent_downloads_);
    auto bundles = rt::MakeRef<BundleBatch>(self.get(), self->RemoteBase(), self->bundle_names_);
    self->tasks_.push_back(files);
    self->tasks_.push_back(bundles);
    for (auto& task : self->tasks_) task->Start();
    // The routine ends here; from now on Update drives the tasks.
    self->running_ = true;
    co_return;
  }

  switch (engine::Application::Platform()) {
    case engine::RuntimePlatform::kAndroid: {
      // The suffix is added before the operation copies the name, so the stored file and the path
      // below agree. "shop" becomes "shop.apk", while "shop.APK" stays as it is, and a retry on
      // the same record would not add it twice.
      if (!EndsWithIgnoringCase(app.package_name, kPackageExtension)) {
        app.package_name += kPackageExtension;
      }
      if (!app.in_app) {
        self->Status.Raise(kOpeningDownload);
        engine::Application::OpenURL(app.download_url);
        co_return;
      }
      auto package = rt::MakeRef<FileDownloadOperation>(app, self->CacheDir());
      // IsDone also advances the download, so this loop must keep calling it. When a matching
      // package is already in the folder, the body never runs.
      while (!package->IsDone()) {
        self->Progress.Raise(0, 1, kPackageLabel, package->Progress());
        self->Status.Raise(package->Status());
        co_yield rt::MakeRef<engine::WaitForEndOfFrame>();
      }
      if (!package->Error().empty()) {
        self->Error.Raise(package->Error());
        co_return;
      }
      // Plain joining is enough here, since an unsafe name has already ended in the error branch
      // above.
      const std::string path = self->CacheDir() + "/" + app.package_name;
      self->PackageReady.Raise(path);
      if (!self->OpenPackage(path)) {
        self->Status.Raise(kInstallFailed);
        engine::Application::OpenURL(self->CacheDir());
      }
      co_return;
    }
    case engine::RuntimePlatform::kIPhonePlayer:
      self->Status.Raise(kOpeningStore);
      engine::Application::OpenURL(app.download_url);
      engine::Application::Quit();
      co_return;
    default:
      self->Error.Raise(kVersionMismatch);
      co_return;
  }
}

// Collects each task that left messages and logs them on one line, such as "Update task failed: a;
// b". One failed task is enough to keep the main scene from loading.
engine::Routine ContentUpdater::Completion(rt::Ref<ContentUpdater> self) {
  self->failed_tasks_.clear();
  for (const auto& task : self->tasks_) {
    const auto& messages = task->Messages();
    if (messages.empty()) continue;
    self->failed_tasks_.push_back(task);
    std::string line = kFailurePrefix;
    for (size_t i = 0; i < messages.size(); ++i) {
      if (i) line += kFailureSeparator;
      line += messages[i];
    }
    engine::Debug::Log(line);
  }
  if (!self->failed_tasks_.empty()) {
    self->Error.Raise(kUpdateFailed);
    co_return;
  }
  auto level = BundleManager::LoadLevelAsync(kMainSceneBundle, kMainSceneName, false);
  co_yield rt::Ref<engine::Enumerator>(level);
  if (!level->Error().empty()) self->Error.Raise(kSceneFailed + level->Error());
}

bool ContentUpdater::OpenPackage(const std::string& path) {
  // The headless engine has no bridge to Android's package installer: the install fails as a
  // missing bridge class would.
  engine::Debug::LogException(std::runtime_error("No Android bridge to install " + path));
  // The false result makes VersionCheck show the install hint and open the content folder instead.
  return false;
}

}  // namespace host
