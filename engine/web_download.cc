// libcurl worker of the web-download object. Each request owns one easy handle on one thread; the
// transfer checks an abort flag from its progress callback so Dispose never waits for a slow peer.
#include "engine/web_download.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "engine/asset_bundle.h"
#include "engine/log.h"

namespace engine {

namespace {

// Every constructor that starts a worker calls this first, so curl's global setup is finished
// before any thread creates a handle.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Process-wide limits in milliseconds, atomic because they can be set while other threads read
// them.
std::atomic<int64_t> connect_timeout_ms{WebDownload::Timeouts().connect.count()};
std::atomic<int64_t> stall_ms{WebDownload::Timeouts().stall.count()};

// Gives Bytes something to refer to before the request is done, so callers never see the vector
// the worker is still filling.
const std::vector<uint8_t>& EmptyBytes() {
  static const std::vector<uint8_t> empty;
  return empty;
}

}  // namespace

// The functions curl calls during a transfer. They run on the worker thread inside
// curl_easy_perform, and each gets the State back through its user pointer.
struct WebDownloadCallbacks {
  // Lives on the stack of Run for one transfer. The flags record why a callback refused to go on,
  // because curl's own result code does not tell these causes apart.
  struct State {
    WebDownload* owner = nullptr;
    // The body's file and running digest, for a request made with ToFile.
    std::FILE* file = nullptr;
    EVP_MD_CTX* md5 = nullptr;
    // Counts the bytes in file mode, where body_ stays empty.
    size_t written = 0;
    bool write_failed = false;
    std::string status_line;
    bool too_large = false;
    bool stalled = false;
    // The last time bytes arrived (headers or body), or the start of the request.
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  };

  // Takes one chunk of the body, into the file or into memory. Returning anything but n makes curl
  // end the transfer with a write error, which Run then explains from the flags.
  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    WebDownload* d = state->owner;
    size_t n = size * count;
    const size_t held = state->file ? state->written : d->body_.size();
    // Subtracting avoids the overflow that held + n could have, and cannot wrap because accepted
    // chunks never take held past the limit. With a limit of 1000 and 900 held, 100 more bytes
    // pass and 101 are refused.
    if (n > d->max_body_bytes_ - held) {
      state->too_large = true;
      return 0;
    }
    state->last_activity = std::chrono::steady_clock::now();
    if (state->file) {
      if (std::fwrite(data, 1, n, state->file) != n) {
        state->write_failed = true;
        return 0;
      }
      // Hashed only after the write succeeded, so the digest covers the bytes handed to the file.
      EVP_DigestUpdate(state->md5, data, n);
      state->written += n;
      // Relaxed order is enough: the number only feeds Progress, and no other data is read on the
      // strength of it.
      d->received_.store(state->written, std::memory_order_relaxed);
      return n;
    }
    d->body_.insert(d->body_.end(), data, data + n);
    d->received_.store(d->body_.size(), std::memory_order_relaxed);
    return n;
  }

  // Called for each header line. Only the status line is kept, but any header counts as activity
  // for the stall check.
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    size_t n = size * count;
    state->last_activity = std::chrono::steady_clock::now();
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      // "HTTP/1.1 404 Not Found\r\n" -> "404 Not Found"; a redirect's later status line wins.
      size_t space = line.find(' ');
      std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
      while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) {
        rest.pop_back();
      }
      // The reason phrase is the server's own text: it reaches messages and the terminal.
      state->status_line = EscapeControls(rest);
    }
    return n;
  }

  // Closes the body's file; keeps it with its digest after a success, removes it otherwise.
  static void Finish(WebDownload& d, State& state) {
    // Closing flushes buffered data, so a full disk may show up only here.
    bool ok = std::fclose(state.file) == 0;
    state.file = nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The call stands before && ok so that the digest is finalised even when closing failed.
    ok = EVP_DigestFinal_ex(state.md5, digest, &length) == 1 && ok;
    EVP_MD_CTX_free(state.md5);
    state.md5 = nullptr;
    // An error from the transfer itself is kept, since it is the earlier cause.
    if (!ok && d.error_.empty()) {
      d.error_ = "cannot write " + d.body_path_;
      d.body_file_failed_ = true;
    }
    if (d.error_.empty()) {
      static const char kHex[] = "0123456789abcdef";
      for (unsigned int i = 0; i < length; ++i) {
        // High half first, then low: byte 0xA7 becomes "a7", and the 16 bytes of an MD5 give 32
        // characters.
        d.body_md5_ += kHex[digest[i] >> 4];
        d.body_md5_ += kHex[digest[i] & 0xF];
      }
    } else {
      std::error_code ignored;
      // Also reached after an HTTP error status, so an error page is not left behind as the file.
      // A failed removal is ignored because error_ already holds the cause.
      std::filesystem::remove(d.body_path_, ignored);
    }
  }

  // curl calls this even when no data moves, which is what lets a silent connection be ended. A
  // nonzero result aborts the transfer.
  static int Progress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* state = static_cast<State*>(user);
    WebDownload* d = state->owner;
    // The total is 0 while the length is unknown; expected_ is then left alone, and Progress reads
    // 0 there as unknown.
    if (total > 0) d->expected_.store(static_cast<size_t>(total), std::memory_order_relaxed);
    // A peer that accepts and never answers, or stops in the middle of a body, must not hold
    // the request forever. Measured here rather than by curl's speed limit, which averages over
    // seconds and so lets a stall after a burst run on well past the limit.
    if (std::chrono::steady_clock::now() - state->last_activity > d->timeouts_.stall) {
      state->stalled = true;
      return 1;
    }
    return d->abort_.load(std::memory_order_relaxed) ? 1 : 0;
  }
};

void WebDownload::SetTimeouts(const Timeouts& timeouts) {
  connect_timeout_ms.store(timeouts.connect.count(), std::memory_order_relaxed);
  stall_ms.store(timeouts.stall.count(), std::memory_order_relaxed);
}

WebDownload::Timeouts WebDownload::CurrentTimeouts() {
  return {std::chrono::milliseconds(connect_timeout_ms.load(std::memory_order_relaxed)),
          std::chrono::milliseconds(stall_ms.load(std::memory_order_relaxed))};
}

// Takes a single segment, not a whole path, because a slash is escaped too: "a b/c" becomes
// "a%20b%2Fc". Bytes outside ASCII are escaped one by one.
std::string WebDownload::EscapePathSegment(std::string_view segment) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    // A plain char may be negative, which isalnum does not allow and which would break the table
    // lookups below.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// The thread starts in the body, after the initialisers have run, because Run reads the address,
// headers and limit at once.
WebDownload::WebDownload(std::string url, Headers headers, size_t max_body_bytes)
    : url_(std::move(url)), headers_(std::move(headers)), max_body_bytes_(max_body_bytes) {
  InitCurlOnce();
  worker_ = std::thread([this] { Run(); });
}

// A body path that is not empty is what switches Run to writing a file.
WebDownload::WebDownload(ToFileTag, std::string url, std::string body_path, Headers headers,
                         size_t max_body_bytes)
    : url_(std::move(url)),
      headers_(std::move(headers)),
      max_body_bytes_(max_body_bytes),
      body_path_(std::move(body_path)) {
  InitCurlOnce();
  worker_ = std::thread([this] { Run(); });
}

WebDownload::WebDownload(std::string url, PostBody body, Headers headers, size_t max_body_bytes)
    : url_(std::move(url)),
      headers_(std::move(headers)),
      max_body_bytes_(max_body_bytes),
      post_(true),
      post_body_(std::move(body.bytes)) {
  InitCurlOnce();
  worker_ = std::thread([this] { Run(); });
}

rt::Ref<WebDownload> WebDownload::ToFile(std::string url, std::string body_path, Headers headers,
                                         size_t max_body_bytes) {
  return rt::Ref<WebDownload>(new WebDownload(ToFileTag{}, std::move(url), std::move(body_path),
                                              std::move(headers), max_body_bytes));
}

// The flag goes first so that Join waits only until the next progress callback notices it. A
// thread still joinable at destruction would end the process.
WebDownload::~WebDownload() {
  abort_.store(true, std::memory_order_relaxed);
  Join();
}

// Dispose and the destructor both come through here; the joinable test makes the second call
// harmless, and the mutex keeps two callers from joining at once.
void WebDownload::Join() {
  std::lock_guard<std::mutex> lock(join_mutex_);
  if (worker_.joinable()) worker_.join();
}

// Performs the whole request on the worker. The results are plain fields, so every exit stores
// done_ last, with release order, and the accessors look at them only once IsDone is true.
void WebDownload::Run() {
  WebDownloadCallbacks::State state;
  state.owner = this;
  CURL* curl = curl_easy_init();
  if (!curl) {
    error_ = "cannot create a transfer";
    done_.store(true, std::memory_order_release);
    return;
  }
  char error_buffer[CURL_ERROR_SIZE] = {0};
  curl_slist* header_list = nullptr;
  for (const auto& [name, value] : headers_) {
    // curl copies the string, so the temporary may go, but the list itself must live until the
    // transfer is over.
    header_list = curl_slist_append(header_list, (name + ": " + value).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  if (post_) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // An empty body still needs a pointer: none would make curl read one from a callback.
    static const char kEmpty[] = "";
    // curl keeps this pointer without copying, so post_body_ must not change during the transfer.
    curl_easy_setopt(
        curl, CURLOPT_POSTFIELDS,
        post_body_.empty() ? kEmpty : reinterpret_cast<const char*>(post_body_.data()));
    // The explicit size lets a body contain zero bytes; otherwise curl would measure it as a C
    // string.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body_.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  // Keeps curl from using signals for timeouts, which is not workable with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, post_ ? "http,https" : "http,https,file");
  // A server must not be able to redirect a request onto the local file system.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WebDownloadCallbacks::Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &WebDownloadCallbacks::Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &WebDownloadCallbacks::Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  // Turns the progress callback on. Without it neither the abort flag nor the stall limit would be
  // checked.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // Limits connecting only. There is no limit on the whole transfer, so a large body may take as
  // long as it keeps arriving.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));

  if (!body_path_.empty()) {
    state.file = std::fopen(body_path_.c_str(), "wb");
    state.md5 = EVP_MD_CTX_new();
    // Any of the three steps can fail, so the cleanup handles a partial setup: the file is closed
    // only if it opened, and freeing a null context does nothing.
    if (!state.file || !state.md5 || EVP_DigestInit_ex(state.md5, EVP_md5(), nullptr) != 1) {
      error_ = "cannot write " + body_path_;
      body_file_failed_ = true;
      if (state.file) std::fclose(state.file);
      EVP_MD_CTX_free(state.md5);
      std::error_code ignored;
      std::filesystem::remove(body_path_, ignored);
      curl_slist_free_all(header_list);
      curl_easy_cleanup(curl);
      done_.store(true, std::memory_order_release);
      return;
    }
  }

  CURLcode code = curl_easy_perform(curl);
  long status = 0;  // NOLINT(runtime/int)
  // Stays 0 when no HTTP response came, as with a file address, and so passes the test for error
  // statuses below.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response_code_ = status;
  if (code != CURLE_OK) {
    // The recorded causes are tested before curl's code, which would only report a write error or
    // an aborted callback.
    if (state.write_failed) {
      error_ = "cannot write " + body_path_;
      body_file_failed_ = true;
    } else if (state.too_large) {
      error_ = "response larger than " + std::to_string(max_body_bytes_) + " bytes";
    } else if (abort_.load(std::memory_order_relaxed)) {
      error_ = "request released";
    } else if (state.stalled) {
      error_ = "no data received for " + std::to_string(timeouts_.stall.count()) + " ms";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      // No overall time limit is set, so a timeout from curl is reported as a failure to connect.
      error_ = "no connection within " + std::to_string(timeouts_.connect.count()) + " ms";
    } else {
      error_ = error_buffer[0] ? std::string(error_buffer) : curl_easy_strerror(code);
    }
  } else if (status >= 400) {
    // curl counts a 404 as a completed transfer, so error statuses are turned into errors here.
    error_ = state.status_line.empty() ? std::to_string(status) : state.status_line;
  }
  // Must run before the error test below and before done_, because closing the file can still set
  // error_ and the digest has to be ready for readers.
  if (state.file) WebDownloadCallbacks::Finish(*this, state);
  if (!error_.empty()) body_.clear();
  curl_slist_free_all(header_list);
  curl_easy_cleanup(curl);
  done_.store(true, std::memory_order_release);
}

// Reports 1 for any finished request, failed ones included, and 0 while the length is unknown.
// With 300 of 1200 bytes received it gives 0.25.
float WebDownload::Progress() const {
  if (IsDone()) return 1.0f;
  size_t expected = expected_.load(std::memory_order_relaxed);
  if (expected == 0) return 0.0f;
  size_t received = received_.load(std::memory_order_relaxed);
  return std::min(1.0f, static_cast<float>(received) / static_cast<float>(expected));
}

const std::string& WebDownload::Error() const {
  static const std::string empty;
  return IsDone() ? error_ : empty;
}

const std::vector<uint8_t>& WebDownload::Bytes() const { return IsDone() ? body_ : EmptyBytes(); }

const std::string& WebDownload::BodyMd5() const {
  static const std::string empty;
  return IsDone() ? body_md5_ : empty;
}

std::string WebDownload::Text() const {
  const auto& bytes = Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// 0 means either not finished yet or no HTTP response.
long WebDownload::ResponseCode() const {  // NOLINT(runtime/int)
  return IsDone() ? response_code_ : 0;
}

void WebDownload::Dispose() {
  abort_.store(true, std::memory_order_relaxed);
  // After the join the worker can no longer touch the fields, so the lines below change them
  // without a lock.
  Join();
  if (error_.empty()) error_ = "request released";
  // Swapping with an empty vector gives the memory back; clear would keep the capacity.
  std::vector<uint8_t>().swap(body_);
  body_md5_.clear();
  bundle_ = nullptr;
  bundle_read_ = true;
}

// A request that is finished from the start: no thread and no transfer, only the bundle. Setting
// bundle_read_ makes GetAssetBundle return it instead of parsing the empty body.
WebDownload::WebDownload(std::string url, rt::Ref<AssetBundle> cached)
    : url_(std::move(url)), max_body_bytes_(kDefaultMaxBodyBytes), bundle_(std::move(cached)) {
  bundle_read_ = true;
  done_.store(true, std::memory_order_release);
}

rt::Ref<WebDownload> WebDownload::LoadFromCacheOrDownload(const std::string& url,
                                                          const std::string& hash) {
  std::string path = Caching::PathFor(url, hash);
  if (!path.empty() && std::filesystem::is_regular_file(path)) {
    // A damaged cache entry is logged by the loader and fetched again.
    if (auto bundle = AssetBundle::LoadFromFile(path)) {
      return rt::Ref<WebDownload>(new WebDownload(url, std::move(bundle)));
    }
  }
  auto download = rt::MakeRef<WebDownload>(url);
  // Set after the worker has started, which is fine because Run does not read it; only
  // GetAssetBundle does.
  download->cache_path_ = std::move(path);
  return download;
}

// Parses the body on the first call after a successful download and returns the same result from
// then on.
rt::Ref<AssetBundle> WebDownload::GetAssetBundle() {
  if (!IsDone() || !error_.empty()) return nullptr;
  if (bundle_read_) return bundle_;
  // Set before parsing, so a body that is no bundle is tried once and gives null afterwards.
  bundle_read_ = true;
  bundle_ = AssetBundle::LoadFromMemory(body_);
  // Only a body that parsed is stored. Failures from here on cost just the cache entry; the bundle
  // is still returned.
  if (bundle_ && !cache_path_.empty()) {
    // Written beside the entry and renamed, so a reader never sees half a bundle.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(cache_path_).parent_path(), error);
    const std::string temporary = cache_path_ + ".part";
    if (std::FILE* out = std::fopen(temporary.c_str(), "wb")) {
      bool ok = std::fwrite(body_.data(), 1, body_.size(), out) == body_.size();
      // The file is closed even after a short write, and a failure to flush also keeps it from
      // being renamed into place.
      ok = std::fclose(out) == 0 && ok;
      if (ok) std::filesystem::rename(temporary, cache_path_, error);
      if (!ok || error) std::filesystem::remove(temporary, error);
    }
  }
  return bundle_;
}

}  // namespace engine
