// Downloads an app package with a progress display, saves it under the persistent data folder
// and hands it to Android to open. One download at a time: a start while one runs only replaces
// the stored URL.
//
// What it accepts: an https address, or http on the loopback host only; a file name and folder
// name without path separators, "..", or NUL; and a package whose MD5 matches the expected one
// (32 hex digits, set before the download). A refused address, name or digest is logged as an
// error; the package is written (atomically, replacing the old one) and opened only when all
// hold, and never after a failed write.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/ui_widgets.h"

namespace fw {

// The User-Agent header of every package download (the content updater's too).
inline constexpr const char* kPackageUserAgent = "CardClientHost/1.0";

class PackageDownloader : public engine::MonoBehaviour {
 public:
  static constexpr const char* kDefaultFolder = "Downloads";
  static constexpr const char* kProgressSuffix = "%";
  static constexpr const char* kPackageMime = "application/vnd.android.package-archive";

  std::string file_name;
  std::string folder_name = kDefaultFolder;
  std::string url;
  std::string expected_md5;
  engine::Handle<engine::Slider> progress_slider;
  engine::Handle<engine::Text> progress_text;

  bool Busy() const { return busy_; }
  void StartDownload(std::string address);
  // The slider gets the progress; the text 100 x progress with one decimal and the suffix.
  void SetProgress(float progress);
  // True when the open request was handed to Android; false (logged) otherwise.
  bool OpenPackage(const std::string& path);
  static bool ConstantFlag() { return true; }

  // The address rule: https anywhere, http on the loopback host.
  static bool AddressAllowed(const std::string& address);
  // The name rule for file and folder names.
  static bool NameAllowed(const std::string& name);

 private:
  engine::Routine DownloadRoutine();
  bool busy_ = false;
};

}  // namespace fw
