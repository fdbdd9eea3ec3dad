// The file task and the bundle task of the content update.
#include "scripthost/update_task.h"

#include <algorithm>

#include "engine/asset_bundle.h"
#include "engine/log.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_paths.h"

namespace host {

FileBatch::FileBatch(std::string platform_root, std::string cache_folder,
                     std::vector<rt::Ref<ContentFileEntry>> queue, int max_concurrent)
    : platform_root_(std::move(platform_root)),
      cache_folder_(std::move(cache_folder)),
      queue_(std::move(queue)),
      max_concurrent_(std::max(1, max_concurrent)) {}

void FileBatch::Start() {
  address_base_ = platform_root_ + "/" + kContentFolderName;
  pending_.assign(queue_.begin(), queue_.end());
  engine::Debug::Log("Files to download: " + std::to_string(queue_.size()));
  total_ = static_cast<int>(pending_.size());
  started_ = true;
  StartMore();
}

void FileBatch::StartMore() {
  int active = 0;
  for (const auto& op : running_) active += op->IsDone() ? 0 : 1;
  while (active < max_concurrent_ && !pending_.empty()) {
    const auto& entry = pending_.front();
    running_.push_back(
        rt::MakeRef<ContentFileDownload>(address_base_, cache_folder_, entry->name, entry->md5));
    pending_.pop_front();
    ++active;
  }
}

void FileBatch::Update() {
  if (done_) return;
  float sum = 0;
  for (size_t i = 0; i < running_.size();) {
    if (running_[i]->Update()) {
      sum += running_[i]->Progress();
      ++i;
    } else {
      if (!running_[i]->Error().empty()) messages_.push_back(running_[i]->Error());
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  StartMore();
  if (!started_) return;
  const size_t left = running_.size() + pending_.size();
  progress_ =
      total_ == 0 ? 1.0f : (sum + static_cast<float>(total_ - static_cast<int>(left))) / total_;
  if (left == 0) {
    done_ = true;
    progress_ = 1;
    OnComplete();
  }
}

BundleBatch::BundleBatch(engine::MonoBehaviour* owner, std::string remote_base,
                         std::vector<std::string> bundle_names)
    : owner_(rt::Ref<engine::MonoBehaviour>(owner)),
      remote_base_(std::move(remote_base)),
      bundle_names_(std::move(bundle_names)) {
  BundleManager::SetSourceUrl(remote_base_);
}

void BundleBatch::Start() {
  messages_.clear();
  done_ = false;
  if (auto owner = owner_.Lock(); owner && engine::IsAlive(owner.get())) {
    owner->StartCoroutine(Run(rt::Ref<BundleBatch>(this)));
  } else {
    messages_.push_back("The bundle task has no live owner");
    done_ = true;
  }
}

void BundleBatch::CleanStart() {
  engine::Caching::CleanCache();
  BundleManager::DownloadErrors().clear();
  Start();
}

engine::Routine BundleBatch::Run(rt::Ref<BundleBatch> self) {
  self->progress_ = 0;
  auto manifest = BundleManager::Initialize();
  if (!manifest) {
    self->messages_.push_back("The bundle manager has no platform to load bundles for");
    self->done_ = true;
    co_return;
  }
  co_yield rt::Ref<engine::Enumerator>(manifest);
  if (!manifest->IsDone() || !BundleManager::Manifest()) {
    self->messages_.push_back("The bundle manifest did not load: " + manifest->Error());
    self->done_ = true;
    co_return;
  }

  for (auto& [name, loaded] : BundleManager::LoadedBundles()) loaded->Unload();
  BundleManager::LoadedBundles().clear();
  for (const auto& name : self->bundle_names_) BundleManager::LoadBundleInternal(name, false);

  const auto& names = self->bundle_names_;
  for (;;) {
    size_t loaded = 0;
    for (const auto& name : names) loaded += BundleManager::IsBundleLoaded(name) ? 1 : 0;
    float total = static_cast<float>(loaded);
    for (const auto& op : BundleManager::InProgress()) {
      auto* download = dynamic_cast<BundleDownloadOperation*>(op.get());
      if (!download || !download->Request()) continue;
      if (std::find(names.begin(), names.end(), download->BundleName()) == names.end()) continue;
      total += download->Request()->Progress();
    }
    self->progress_ = names.empty() ? 1.0f : total / static_cast<float>(names.size());
    // Counted by loaded bundles, not by the progress sum: a request can report all its bytes
    // before it is done and before the manager has taken its bundle in.
    const bool finished = loaded == names.size() || BundleManager::InProgress().empty();
    co_yield nullptr;
    if (finished) break;
  }
  // Every listed bundle that did not load is a failure of this run.
  for (const auto& name : names) {
    if (BundleManager::IsBundleLoaded(name)) continue;
    auto error = BundleManager::DownloadErrors().find(name);
    self->messages_.push_back(error != BundleManager::DownloadErrors().end()
                                  ? error->second
                                  : "Bundle " + name + " did not load");
  }
  self->done_ = true;
  self->progress_ = 1;
  self->OnComplete();
}

}  // namespace host
