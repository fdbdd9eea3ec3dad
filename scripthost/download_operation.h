// Download operations of the content update. Each fetches one file with the engine's web
// download, checks it against the MD5 text of the content document and stores it in the content
// folder. An operation is also a coroutine step: a routine that yields it waits until IsDone.
//
//   ContentFileDownload     one listed content file (made by FileBatch)
//   FileListSync            the content document: parse, delete files that left the list, save
//                           the local copy, queue the files whose cached copy is missing or stale
//   FileDownloadOperation   the Android app package named by the app record
#pragma once

#include <string>
#include <vector>

#include "engine/coroutine.h"
#include "engine/json_utility.h"
#include "engine/web_download.h"
#include "framework/package_downloader.h"
#include "scripthost/content_document.h"

namespace host {

// The User-Agent header the package downloads send.
inline constexpr const char* kPackageUserAgent = fw::kPackageUserAgent;

class DownloadOperation : public engine::Enumerator {
 public:
  // Coroutine step: continue while not done.
  bool MoveNext() override { return !IsDone(); }
  rt::Ref<rt::Object> Current() override { return nullptr; }

  virtual bool IsDone() = 0;
  // True while running and on the call that finishes the operation, false afterwards.
  virtual bool Update() = 0;

  const std::string& Name() const { return name_; }
  const std::string& Md5() const { return md5_; }
  const std::string& Folder() const { return folder_; }
  // Empty while all is well.
  const std::string& Error() const { return error_; }
  const std::string& Status() const { return status_; }
  float Progress() const { return progress_; }
  bool Finished() const { return done_; }
  const rt::Ref<engine::WebDownload>& Request() const { return request_; }

 protected:
  DownloadOperation(std::string folder, std::string name, std::string md5)
      : name_(std::move(name)), md5_(std::move(md5)), folder_(std::move(folder)) {}
  // Drops the request (stopping it if it still runs) and marks the operation finished.
  void Finish();
  // For a request that wrote its body to a file: renames the file over the content file (false
  // with the reason when it cannot), and removes a body file that was not moved.
  bool MoveIntoPlace(std::string& error);
  void DropBodyFile();

  std::string name_;
  std::string md5_;
  std::string error_;
  bool done_ = false;
  std::string status_;
  float progress_ = 0;
  rt::Ref<engine::WebDownload> request_;
  std::string folder_;
};

// Fetches address base + "/" + name: into memory up to max_body_bytes, or with to_file straight
// into the name's temporary file in the folder. A name that would leave the folder starts no
// request; the operation then finishes with a refusal at its first update.
class WebFileOperation : public DownloadOperation {
 public:
  const std::string& AddressBase() const { return address_base_; }

 protected:
  WebFileOperation(std::string address_base, std::string folder, std::string name, std::string md5,
                   bool to_file, size_t max_body_bytes);
  std::string address_base_;
};

class ContentFileDownload : public WebFileOperation {
 public:
  ContentFileDownload(std::string address_base, std::string folder, std::string name,
                      std::string md5)
      : WebFileOperation(std::move(address_base), std::move(folder), std::move(name),
                         std::move(md5), true, engine::WebDownload::kDefaultMaxFileBytes) {}
  bool IsDone() override { return done_; }
  bool Update() override;
};

class FileListSync : public WebFileOperation {
 public:
  FileListSync(std::string address_base, std::string folder, std::string name)
      : WebFileOperation(std::move(address_base), std::move(folder), std::move(name), "", false,
                         engine::JsonUtility::kMaxTextBytes) {}
  // Each query advances the operation.
  bool IsDone() override { return !Update(); }
  bool Update() override;

  // Valid once the sync has finished without error.
  const std::vector<rt::Ref<ContentFileEntry>>& Queue() const { return queue_; }
  void SetQueue(std::vector<rt::Ref<ContentFileEntry>> queue) { queue_ = std::move(queue); }
  const std::vector<std::string>& BundleList() const { return bundle_list_; }
  void SetBundleList(std::vector<std::string> list) { bundle_list_ = std::move(list); }
  const rt::Ref<ContentDocument>& Document() const { return document_; }
  void SetDocument(rt::Ref<ContentDocument> document) { document_ = std::move(document); }

 private:
  // Throws ContentError, UnsafeNameError or file-system errors; the caller turns them into the
  // error text.
  void Sync(const std::vector<uint8_t>& received);

  std::vector<rt::Ref<ContentFileEntry>> queue_;
  std::vector<std::string> bundle_list_;
  rt::Ref<ContentDocument> document_;
};

class FileDownloadOperation : public DownloadOperation {
 public:
  FileDownloadOperation(const AppRecord& record, std::string folder);
  bool IsDone() override { return !Update(); }
  bool Update() override;

  const std::string& Version() const { return version_; }
  int64_t Size() const { return size_; }

 private:
  std::string version_;
  int64_t size_ = 0;
};

}  // namespace host
