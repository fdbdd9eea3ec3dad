// The engine's web-download object: one GET request (http, https or file URLs) that runs on a
// libcurl worker thread while the main thread polls it for progress, completion and the result.
// Nothing here calls back into the main thread; owners ask IsDone once per frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/object.h"

namespace engine {

class AssetBundle;

class WebDownload : public rt::Object {
 public:
  using Headers = std::map<std::string, std::string>;

  // Bodies beyond this size end the request with an error rather than exhausting memory.
  static constexpr size_t kDefaultMaxBodyBytes = size_t{1} << 30;
  // A body written to a file costs disk, not memory; this bounds what a server can fill.
  static constexpr size_t kDefaultMaxFileBytes = size_t{64} << 30;

  // How long a request may take to connect, and how long it may go without receiving a byte
  // (waiting for the reply included), before it fails. One setting for every download of the
  // process; a request keeps the values it started with.
  struct Timeouts {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds stall{30000};
  };
  static void SetTimeouts(const Timeouts& timeouts);
  static Timeouts CurrentTimeouts();

  // A name as one path segment of an address: every byte but letters, digits and "-._~"
  // percent-encoded, so that "a#b" or "a b" is requested as itself.
  static std::string EscapePathSegment(std::string_view segment);

  // The body of a POST request (http and https only).
  struct PostBody {
    std::vector<uint8_t> bytes;
  };

  // Starts the request at once on its own worker thread.
  explicit WebDownload(std::string url, Headers headers = {},
                       size_t max_body_bytes = kDefaultMaxBodyBytes);
  WebDownload(std::string url, PostBody body, Headers headers = {},
              size_t max_body_bytes = kDefaultMaxBodyBytes);
  // A request whose body goes to the file at body_path as it arrives, with its MD5 computed on
  // the way, so memory stays at a few buffers whatever the size. After a success the file holds
  // the body and BodyMd5 its digest; the caller moves or removes the file. After any failure
  // (the release included) the file is removed. Bytes stays empty.
  static rt::Ref<WebDownload> ToFile(std::string url, std::string body_path, Headers headers = {},
                                     size_t max_body_bytes = kDefaultMaxFileBytes);

  // Aborts a running transfer and joins the worker.
  ~WebDownload() override;

  const std::string& Url() const { return url_; }
  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  // 0 to 1: received bytes over the announced length (0 while the length is unknown), 1 once done.
  float Progress() const;
  size_t BytesDownloaded() const { return received_.load(std::memory_order_relaxed); }

  // The results below are empty until IsDone. Error is empty after a successful request; it names
  // the HTTP status ("404 Not Found") or the transfer failure otherwise.
  const std::string& Error() const;
  const std::vector<uint8_t>& Bytes() const;
  // For a request made with ToFile: the body's MD5 as 32 lowercase hex digits once done without
  // error, else empty.
  const std::string& BodyMd5() const;
  const std::string& BodyPath() const { return body_path_; }
  // True when the request failed because its body file could not be written.
  bool BodyFileFailed() const { return IsDone() && body_file_failed_; }
  std::string Text() const;
  long ResponseCode() const;  // NOLINT(runtime/int): the HTTP status, 0 for file URLs or failures

  // A bundle download through the bundle cache: done at once when the cache holds a loadable
  // bundle for (url, hash); otherwise a download whose bundle is stored in the cache when it is
  // first read. A hash that is not 32 hex digits bypasses the cache.
  static rt::Ref<WebDownload> LoadFromCacheOrDownload(const std::string& url,
                                                      const std::string& hash);
  // The body as an asset bundle; none while running, after an error, after Dispose, or when the
  // body is not a bundle. The same bundle on every call.
  rt::Ref<AssetBundle> GetAssetBundle();

  // Stops the transfer if it still runs, joins the worker and frees the body. Afterwards the
  // request reports done with the error "request released" and no bytes.
  void Dispose();

 private:
  friend struct WebDownloadCallbacks;

  WebDownload(std::string url, rt::Ref<AssetBundle> cached);
  struct ToFileTag {};
  WebDownload(ToFileTag, std::string url, std::string body_path, Headers headers,
              size_t max_body_bytes);
  void Run();
  void Join();

  const std::string url_;
  const Headers headers_;
  const size_t max_body_bytes_;
  const bool post_ = false;
  const std::vector<uint8_t> post_body_;
  const Timeouts timeouts_ = CurrentTimeouts();
  const std::string body_path_;

  std::atomic<bool> done_{false};
  std::atomic<bool> abort_{false};
  std::atomic<size_t> received_{0};
  std::atomic<size_t> expected_{0};

  // Written by the worker before done_ is published, read by the main thread after.
  std::string error_;
  std::vector<uint8_t> body_;
  std::string body_md5_;
  bool body_file_failed_ = false;
  long response_code_ = 0;  // NOLINT(runtime/int)

  // Main thread only.
  std::string cache_path_;
  rt::Ref<AssetBundle> bundle_;
  bool bundle_read_ = false;

  std::mutex join_mutex_;
  std::thread worker_;
};

}  // namespace engine
