// The content updater's tasks: the file task downloads the queued content files, at most a set
// number at a time; the bundle task reloads the asset-bundle manifest and the listed bundles.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/component.h"
#include "scripthost/download_operation.h"

namespace host {

class UpdateTask : public rt::Object {
 public:
  bool IsDone() const { return done_; }
  float Progress() const { return progress_; }

  virtual void Start() = 0;
  virtual void CleanStart() = 0;
  virtual void Update() = 0;
  virtual void OnComplete() = 0;
  // What went wrong; empty when all went well.
  virtual const std::vector<std::string>& Messages() const = 0;

 protected:
  bool done_ = false;
  float progress_ = 0;
};

class FileBatch : public UpdateTask {
 public:
  static constexpr int kDefaultMaxConcurrentDownloads = 6;

  FileBatch(std::string platform_root, std::string cache_folder,
            std::vector<rt::Ref<ContentFileEntry>> queue,
            int max_concurrent = kDefaultMaxConcurrentDownloads);

  void Start() override;
  void CleanStart() override {}
  void Update() override;
  void OnComplete() override {}
  const std::vector<std::string>& Messages() const override { return messages_; }

  int Total() const { return total_; }
  // Operations started and not yet collected.
  const std::vector<rt::Ref<ContentFileDownload>>& Running() const { return running_; }

 private:
  void StartMore();

  std::vector<rt::Ref<ContentFileDownload>> running_;
  std::vector<std::string> messages_;
  std::string platform_root_;
  std::string cache_folder_;
  bool started_ = false;
  int total_ = 0;
  std::vector<rt::Ref<ContentFileEntry>> queue_;
  std::deque<rt::Ref<ContentFileEntry>> pending_;
  std::string address_base_;
  int max_concurrent_;
};

// Reloads the manifest and the listed bundles through the bundle manager. Its routine runs on
// the owner and holds the task, so a task dropped by a restart still runs to its end.
class BundleBatch : public UpdateTask {
 public:
  // Sets the bundle manager's base address from the remote base.
  BundleBatch(engine::MonoBehaviour* owner, std::string remote_base,
              std::vector<std::string> bundle_names);

  void Start() override;
  // Also clears the bundle cache and the bundle manager's download errors first.
  void CleanStart() override;
  void Update() override {}
  void OnComplete() override {}
  const std::vector<std::string>& Messages() const override { return messages_; }

 private:
  static engine::Routine Run(rt::Ref<BundleBatch> self);

  rt::WeakRef<engine::MonoBehaviour> owner_;
  std::string remote_base_;
  std::vector<std::string> bundle_names_;
  std::vector<std::string> messages_;
};

}  // namespace host
