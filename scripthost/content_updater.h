// The content updater: the single-instance component of the update scene that brings the
// downloadable content up to date before the game starts. It fetches the content document,
// decides by its app version whether this app may run (else leads the user to the new app),
// downloads the changed content files, loads the listed asset bundles and finally loads the main
// scene from its bundle. Progress, status and errors go out through its events; Retry starts
// over after a failure. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/coroutine.h"
#include "framework/event.h"
#include "framework/singleton_behaviour.h"
#include "scripthost/content_document.h"
#include "scripthost/update_task.h"

namespace host {

// The settings the update scene gives the updater: the installed app's version and the content
// server's address.
class ContentSettings : public engine::Object {
 public:
  ContentSettings(std::string local_version, std::string base_url)
      : Object("ContentSettings"),
        local_version_(std::move(local_version)),
        base_url_(std::move(base_url)) {}
  const std::string& LocalVersion() const { return local_version_; }
  const std::string& BaseUrl() const { return base_url_; }

 private:
  std::string local_version_;
  std::string base_url_;
};

class ContentUpdater : public fw::SingletonBehaviour<ContentUpdater> {
 public:
  static constexpr int kBundleNameCount = 5;

  ContentUpdater();

  void Start() override;
  void Update() override;
  void Restart();
  void Retry() { Restart(); }
  // Hands a downloaded Android package to the platform for installation.
  bool OpenPackage(const std::string& path);

  std::string CacheDir() const;
  // Throws engine::MissingReferenceError when no settings are assigned.
  const ContentSettings& Settings() const;
  std::string RemoteBase() const;

  void SetSettings(engine::Handle<ContentSettings> settings) { settings_ = std::move(settings); }
  bool HasSettings() const { return static_cast<bool>(settings_); }
  const rt::Ref<ContentDocument>& Document() const { return content_document_; }
  void SetDocument(rt::Ref<ContentDocument> document) { content_document_ = std::move(document); }
  const std::vector<std::string>& BundleNames() const { return bundle_names_; }
  // How many content files download at the same time.
  int MaxConcurrentDownloads() const { return max_concurrent_downloads_; }
  void SetMaxConcurrentDownloads(int count) { max_concurrent_downloads_ = count; }

  const std::vector<rt::Ref<UpdateTask>>& Tasks() const { return tasks_; }
  const std::vector<rt::Ref<UpdateTask>>& FailedTasks() const { return failed_tasks_; }
  bool AllDone() const { return all_done_; }
  bool Running() const { return running_; }

  fw::Event<> Event1;
  fw::Event<> Event2;
  fw::Event<> Event3;
  fw::Event<int, int, const std::string&, float> Progress;
  fw::Event<> Event5;
  fw::Event<const std::string&> Error;
  fw::Event<const std::string&> Status;
  fw::Event<const std::string&> PackageReady;

 private:
  static engine::Routine VersionCheck(rt::Ref<ContentUpdater> self);
  static engine::Routine Completion(rt::Ref<ContentUpdater> self);
  void StartVersionCheck();

  std::vector<std::string> bundle_names_;
  engine::Handle<ContentSettings> settings_;
  std::vector<rt::Ref<UpdateTask>> tasks_;
  std::vector<rt::Ref<UpdateTask>> failed_tasks_;
  bool all_done_ = false;
  bool running_ = false;
  rt::Ref<ContentDocument> content_document_;
  int max_concurrent_downloads_ = FileBatch::kDefaultMaxConcurrentDownloads;
  rt::Ref<engine::Coroutine> version_check_;
};

}  // namespace host
