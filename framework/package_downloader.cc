// The download routine with its checks, the progress display and the Android hand-over.
#include "framework/package_downloader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/android_bridge.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/web_download.h"
#include "framework/hash_helpers.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Upper and lower case digits both pass; DownloadRoutine lowers the expected digest before
// comparing.
bool IsHexDigest(const std::string& text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Writes next to the target and renames over it, so a failed write leaves no half package.
void WriteAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // "app.apk" is written as "app.apk.part" in the same folder, so the rename stays within one file
  // system.
  fs::path temporary = path;
  temporary += ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + temporary.string());
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a late write error shows in the stream state tested
    // next. It also ends the use of the file before the rename.
    out.close();
    if (!out) {
      std::error_code ignored;
      // The error code overload keeps a failed removal from throwing in place of the write error
      // reported below.
      fs::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  fs::rename(temporary, path);
}

}  // namespace

bool PackageDownloader::AddressAllowed(const std::string& address) {
  const std::string lower = Lower(address);
  // The scheme alone is 8 characters, so more than 8 means something follows it.
  if (lower.rfind("https://", 0) == 0) return lower.size() > 8;
  if (lower.rfind("http://", 0) != 0) return false;
  size_t start = 7;
  // The authority (host and optional port) starts after the 7 characters of the scheme and ends at
  // the path, query or fragment, or at the end of the text.
  size_t end = lower.find_first_of("/?#", start);
  std::string authority =
      lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // What stands before an '@' is user information, not the host. For "localhost:80@other" the cut
  // at ':' below would yield localhost although the host is other.
  if (authority.find('@') != std::string::npos) return false;
  std::string host;
  // An IPv6 host contains colons itself, so it is cut at its closing bracket: "[::1]:8080" gives
  // "[::1]".
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(0, close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  // The whole host must match, so a longer name that merely starts with localhost is refused.
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

bool PackageDownloader::NameAllowed(const std::string& name) {
  // The explicit length 3 keeps the NUL in the set of refused characters; a plain literal would
  // end before it. Dots inside a longer name, as in "a..b", are allowed.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void PackageDownloader::StartDownload(std::string address) {
  url = std::move(address);
  StartCoroutine(DownloadRoutine());
}

// Slider and text are each optional. A progress of 0.375 sets the slider to 0.375 and the text to
// "37.5%".
void PackageDownloader::SetProgress(float progress) {
  if (progress_slider) progress_slider->SetValue(progress);
  if (progress_text) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(progress) * 100.0);
    progress_text->SetText(std::string(text) + kProgressSuffix);
  }
}

engine::Routine PackageDownloader::DownloadRoutine() {
  if (busy_) co_return;
  busy_ = true;
  // Clears the busy flag on each way out of the routine, early returns and exceptions included,
  // and also when the suspended coroutine is destroyed.
  struct Idle {
    bool& busy;
    ~Idle() { busy = false; }
  } idle{busy_};
  // Copied because StartDownload may replace url while this routine is suspended; the running
  // download keeps its own address.
  const std::string address = url;
  if (!NameAllowed(file_name) || !NameAllowed(folder_name)) {
    engine::Debug::LogError("PackageDownloader: refused the file name \"" + file_name +
                            "\" in folder \"" + folder_name + "\"");
    co_return;
  }
  if (!AddressAllowed(address)) {
    engine::Debug::LogError("PackageDownloader: refused the address " + address +
                            " (https, or http on the loopback host)");
    co_return;
  }
  if (!IsHexDigest(expected_md5)) {
    engine::Debug::LogError("PackageDownloader: no expected MD5 for the package");
    co_return;
  }
  const fs::path target =
      fs::path(engine::Application::PersistentDataPath()) / folder_name / file_name;
  auto request = rt::MakeRef<engine::WebDownload>(
      address, engine::WebDownload::Headers{{"User-Agent", kPackageUserAgent}});
  // Each yield hands control back to the engine, so the wait does not block and the progress is
  // refreshed on every resume.
  while (!request->IsDone()) {
    SetProgress(request->Progress());
    co_yield nullptr;
  }
  if (!request->Error().empty()) {
    engine::Debug::LogError("PackageDownloader: " + request->Error());
    request->Dispose();
    co_return;
  }
  SetProgress(1.0f);
  // The digest is taken from the bytes in memory, before anything touches the disk, so a mismatch
  // leaves an earlier package in place.
  const std::string digest = Md5HexHelper::HashBytes(request->Bytes());
  if (digest != Lower(expected_md5)) {
    engine::Debug::LogError("PackageDownloader: the package's MD5 " + digest +
                            " is not the expected " + Lower(expected_md5));
    request->Dispose();
    co_return;
  }
  bool written = false;
  // A folder, write or rename failure is logged as a warning and leaves written false, which keeps
  // the package from being opened.
  try {
    fs::create_directories(target.parent_path());
    WriteAtomically(target, request->Bytes());
    written = true;
    engine::Debug::Log("PackageDownloader: saved " + target.string());
  } catch (const std::exception& fault) {
    engine::Debug::LogWarning("PackageDownloader: cannot save " + target.string());
    engine::Debug::LogWarning(fault.what());
  }
  // Comes after the write because the bytes are read from the request until then.
  request->Dispose();
  // Cleared ahead of the hand-over, so Busy() is already false while the package is being opened;
  // the guard clears it once more at the end.
  busy_ = false;
  if (written) OpenPackage(target.string());
}

bool PackageDownloader::OpenPackage(const std::string& path) {
  engine::Debug::Log("PackageDownloader: opening the package");
  try {
    using engine::AndroidBridge;
    const std::string intent_class = "android.content.Intent";
    // The action and flag values are read from Android's own Intent class instead of being copied
    // here.
    std::string action = AndroidBridge::GetStaticText(intent_class, "ACTION_VIEW");
    int32_t flags = AndroidBridge::GetStaticInt(intent_class, "FLAG_ACTIVITY_NEW_TASK");
    auto intent = AndroidBridge::NewIntent(intent_class, action);
    std::string uri = AndroidBridge::UriFromFile(path);
    // Data and type go in together because on Android setting either one alone clears the other.
    intent->SetDataAndType(uri, kPackageMime);
    // Android requires the new-task flag when an activity is started from a context that is not
    // itself an activity.
    intent->AddFlags(flags);
    intent->PutExtra("android.intent.extra.NOT_UNKNOWN_SOURCE", "true");
    AndroidBridge::StartActivity(intent);
    return true;
  } catch (const std::exception& fault) {
    engine::Debug::Log(fault.what());
    engine::Debug::Log("PackageDownloader: the package could not be opened");
    return false;
  }
}

}  // namespace fw
