// The legacy client's file upload: one multipart POST of a local file to the game server's web
// port, through libcurl, on the caller's thread.
#include <curl/curl.h>
#include <sys/stat.h>

#include <memory>

#include "legacynet/legacy_server_client.h"
#include "legacynet/protocol_texts.h"
#include "netwire/faults.h"

namespace legacy {

namespace {

constexpr std::string_view kUploaded = "File uploaded: ";
// The form field the file travels in.
constexpr const char* kFileField = "file";
constexpr long kConnectTimeoutSeconds = 15;
// An upload that moves fewer than this many bytes a second for the stall time is given up.
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 30;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// The server's answer is not used; it is read and dropped.
size_t DropBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

void LegacyServerClient::UploadFile(const std::string& file_path, int32_t user_id,
                                    const std::string& user_name, int32_t port) {
  struct stat info {};
  if (file_path.empty() || stat(file_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw wire::GeneralFault("UploadFile: '{}' is not a readable file.", file_path);
  }
  const std::string address = GetUploadAddress(user_id, user_name, port);
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  std::unique_ptr<CURL, CurlDeleter> curl(initialised ? curl_easy_init() : nullptr);
  if (!curl) throw wire::GeneralFault("UploadFile: the web client cannot start.");
  std::unique_ptr<curl_mime, CurlDeleter> form(curl_mime_init(curl.get()));
  curl_mimepart* part = curl_mime_addpart(form.get());
  curl_mime_name(part, kFileField);
  if (curl_mime_filedata(part, file_path.c_str()) != CURLE_OK) {
    throw wire::GeneralFault("UploadFile: '{}' cannot be read.", file_path);
  }
  char error[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(texts::kUploadMethod).c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DropBody);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK) {
    throw wire::GeneralFault("UploadFile: {}", error[0] ? error : curl_easy_strerror(result));
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) {
    throw wire::GeneralFault("UploadFile: the server answered {}.", status);
  }
  DebugMessage(std::string(kUploaded) + address.substr(texts::kAddressLead.size()));
}

}  // namespace legacy
