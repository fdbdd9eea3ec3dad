// Download operations: MD5-checked, confined writes into the content folder.
#include "scripthost/download_operation.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/log.h"
#include "framework/hash_helpers.h"
#include "scripthost/content_files.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Runs the downloads of the content update as polled operations. A constructor either starts a
// request, records a refusal or, for a package already in place, finishes at once; repeated Update
// calls then follow the request to its end. Files go to a temporary path and are moved over the
// target only after their MD5 matches, while the content document stays in memory and is handed to
// Sync. Failures end up in error_, and Finish closes every operation that Update brings to an end.
const char kDownloadPrefix[] = "Downloading ";
const char kFailureSuffix[] = " failed";
const char kMismatchSuffix[] = " failed: MD5 mismatch";
const char kStoreSuffix[] = " failed: cannot store the file: ";
const char kRefusedSuffix[] = " refused: unsafe file name";
const char kNotWebSuffix[] = " refused: the address is not http or https";

// Names, addresses and server texts as they appear in messages: on one line, with no control
// character that a terminal would act on.
std::string Shown(const std::string& outside) { return engine::EscapeControls(outside); }

// The package address comes from the content document: only a web address may be fetched, never
// a file of this machine or another protocol's resource.
bool IsWebAddress(const std::string& url) {
  std::string scheme;
  for (char c : url.substr(0, url.find(':'))) {
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const size_t colon = url.find(':');
  return colon != std::string::npos && (scheme == "http" || scheme == "https") &&
         url.compare(colon, 3, "://") == 0;
}

std::string DocumentError(const std::string& error, const std::string& url) {
  return "Cannot fetch " + Shown(url) + ": " + Shown(error);
}

}  // namespace

// The temporary file lies in the same folder as the target, so the rename replaces the old file in
// one step. ContentPath can throw, but a request exists only for a name that passed the check.
bool DownloadOperation::MoveIntoPlace(std::string& error) {
  std::error_code failure;
  fs::rename(request_->BodyPath(), ContentPath(folder_, name_), failure);
  if (failure) error = failure.message();
  return !failure;
}

// Must run before Finish, which drops the request that knows the path. After a successful move the
// path no longer exists and the removal has no effect.
void DownloadOperation::DropBodyFile() {
  std::error_code ignored;
  if (request_ && !request_->BodyPath().empty()) fs::remove(request_->BodyPath(), ignored);
}

void DownloadOperation::Finish() {
  if (request_) {
    request_->Dispose();
    request_ = nullptr;
  }
  // Progress becomes 1 after a failure as well, so only Error() tells the two outcomes apart.
  progress_ = 1;
  done_ = true;
}

WebFileOperation::WebFileOperation(std::string address_base, std::string folder, std::string name,
                                   std::string md5, bool to_file, size_t max_body_bytes)
    : DownloadOperation(std::move(folder), std::move(name), std::move(md5)),
      address_base_(std::move(address_base)) {
  // The parameters were moved from in the initialiser list, so the members are used from here on.
  if (IsSafeContentName(name_)) {
    // Escaping keeps special characters of the name inside one segment of the address.
    std::string url = address_base_ + "/" + engine::WebDownload::EscapePathSegment(name_);
    if (to_file) {
      std::error_code error;
      fs::create_directories(folder_, error);
      request_ = engine::WebDownload::ToFile(std::move(url), TemporaryContentPath(folder_, name_),
                                             {}, max_body_bytes);
    } else {
      request_ = rt::MakeRef<engine::WebDownload>(std::move(url), engine::WebDownload::Headers{},
                                                  max_body_bytes);
    }
  } else {
    // request_ stays null and done_ false, so the first Update goes straight to Finish and keeps
    // this error.
    error_ = kDownloadPrefix + Shown(name_) + kRefusedSuffix;
  }
}

bool ContentFileDownload::Update() {
  if (done_) return false;
  if (request_) {
    progress_ = request_->Progress();
    if (!request_->IsDone()) return true;
    if (request_->Error().empty()) {
      std::string store_error;
      // The hash is checked before the move, so a damaged body never replaces a good older file.
      // The texts must match exactly, including the case of the hex digits.
      if (request_->BodyMd5() != md5_) {
        error_ = kDownloadPrefix + Shown(name_) + kMismatchSuffix;
      } else if (!MoveIntoPlace(store_error)) {
        error_ = kDownloadPrefix + Shown(name_) + kStoreSuffix + store_error;
      }
      DropBodyFile();
    } else {
      error_ = kDownloadPrefix + Shown(name_) +
               (request_->BodyFileFailed() ? kStoreSuffix : kFailureSuffix + std::string(": ")) +
               Shown(request_->Error());
    }
  }
  Finish();
  return true;
}

// The call that finishes still returns true, so IsDone, its negation, first reports true on the
// query after it.
bool FileListSync::Update() {
  if (done_) return false;
  if (request_) {
    progress_ = request_->Progress();
    if (!request_->IsDone()) return true;
    if (request_->Error().empty()) {
      try {
        Sync(request_->Bytes());
      } catch (const std::exception& e) {
        error_ = e.what();
        queue_.clear();
      }
    } else {
      error_ = DocumentError(request_->Error(), request_->Url());
    }
  }
  Finish();
  return true;
}

// Parsing comes first, so an unusable document throws before any file is deleted or written. If
// the old list has a and b and the new one b and c, a is deleted, b is queued only if its hash
// differs, and c only if no matching copy exists.
void FileListSync::Sync(const std::vector<uint8_t>& received) {
  auto document = ParseContentDocument(std::string(received.begin(), received.end()));
  std::set<std::string> names;
  for (const auto& entry : document->files) names.insert(entry->name);

  const std::string local_copy = ContentPath(folder_, name_);
  // The previous copy only decides which files to delete; when it cannot be read or checked it
  // counts as absent and nothing is deleted.
  std::ifstream previous_in(local_copy, std::ios::binary);
  if (previous_in) {
    std::string previous_text((std::istreambuf_iterator<char>(previous_in)),
                              std::istreambuf_iterator<char>());
    try {
      auto previous = ParseContentDocument(previous_text);
      for (const auto& entry : previous->files) {
        // The document's own name is spared as well, because its local copy lives in the same
        // folder.
        if (names.count(entry->name) || entry->name == name_) continue;
        std::error_code ignored;
        fs::remove(ContentPath(folder_, entry->name), ignored);
      }
    } catch (const ContentError& e) {
      engine::Debug::LogWarning(std::string("Ignoring the saved content document: ") + e.what());
    }
  }

  std::vector<rt::Ref<ContentFileEntry>> queue;
  for (const auto& entry : document->files) {
    const std::string path = ContentPath(folder_, entry->name);
    // The file is hashed only if it exists, and the hash alone decides; the listed size is not
    // consulted.
    if (fs::is_regular_file(path) && fw::Md5HexHelper::HashFile(path) == entry->md5) continue;
    queue.push_back(entry);
  }

  engine::Debug::Log("Content document: " + local_copy);
  engine::Debug::Log("Content folder: " + folder_);
  if (!fs::exists(folder_)) engine::Debug::Log("Creating the content folder");
  // Saved only after the previous copy has been read, since it overwrites that copy. Queued files
  // need not be present yet: the next sync hashes the folder again and queues whatever is still
  // missing.
  WriteContentFile(folder_, name_, received);

  // The results are set only after the save has succeeded. The bundle list is copied before the
  // document pointer is moved away.
  queue_ = std::move(queue);
  bundle_list_ = document->bundles;
  document_ = std::move(document);
}

FileDownloadOperation::FileDownloadOperation(const AppRecord& record, std::string folder)
    : DownloadOperation(std::move(folder), record.package_name, record.md5),
      version_(record.version),
      size_(record.size) {
  if (!IsSafeContentName(name_)) {
    error_ = kDownloadPrefix + Shown(name_) + kRefusedSuffix;
    return;
  }
  if (!IsWebAddress(record.download_url)) {
    error_ = kDownloadPrefix + Shown(name_) + kNotWebSuffix;
    return;
  }
  const std::string path = ContentPath(folder_, name_);
  // A package already stored with the right hash needs no request, so the operation starts out
  // finished, without an error.
  if (fs::is_regular_file(path) && fw::Md5HexHelper::HashFile(path) == md5_) {
    done_ = true;
    progress_ = 1;
    return;
  }
  std::error_code error;
  fs::create_directories(folder_, error);
  request_ =
      engine::WebDownload::ToFile(record.download_url, TemporaryContentPath(folder_, name_),
                                  engine::WebDownload::Headers{{"User-Agent", kPackageUserAgent}});
  engine::Debug::LogError(Shown(record.download_url));
}

// A constructor refusal has no request, so the first call only finishes and leaves status_ empty.
bool FileDownloadOperation::Update() {
  if (done_) return false;
  if (request_) {
    progress_ = request_->Progress();
    status_ = kDownloadPrefix + Shown(name_);
    if (!request_->IsDone()) return true;
    if (request_->Error().empty()) {
      std::string store_error;
      if (request_->BodyMd5() != md5_) {
        error_ = kDownloadPrefix + Shown(name_) + kMismatchSuffix;
      } else if (MoveIntoPlace(store_error)) {
        status_ = "Downloaded " + Shown(name_);
      } else {
        error_ = kDownloadPrefix + Shown(name_) + kStoreSuffix + store_error;
      }
      DropBodyFile();
    } else {
      error_ = kDownloadPrefix + Shown(name_) +
               (request_->BodyFileFailed() ? kStoreSuffix : kFailureSuffix + std::string(": ")) +
               Shown(request_->Error());
    }
  }
  Finish();
  return true;
}

}  // namespace host
