// The application's settings and requests as game code sees them. Opening a URL and quitting
// are recorded for the host (and tests) to read; quitting ends Player::Run after the frame.
//
//   Application::IsPlaying()                  a Player is running
//   Application::TargetFrameRate() / Set..    -1 (the default) means 60 for the real-time loop
//   Application::RunInBackground() / Set..
//   Application::PersistentDataPath(), StreamingAssetsPath(), Platform()
//   Application::OpenURL(url), OpenedUrls()
//   Application::Quit(), QuitRequested(), IsQuitting() (teardown has begun)
#pragma once

#include <string>
#include <vector>

namespace engine {

// The platforms the client meets; the Windows ones only where the media kit's byte order
// differs.
enum class RuntimePlatform {
  kLinuxPlayer,
  kAndroid,
  kIPhonePlayer,
  kWindowsPlayer,
  kWindowsEditor
};

class Application {
 public:
  static bool IsPlaying();
  static int TargetFrameRate();
  static void SetTargetFrameRate(int rate);
  static bool RunInBackground();
  static void SetRunInBackground(bool run);
  static std::string PersistentDataPath();
  // The read-only data folder shipped with the app.
  static std::string StreamingAssetsPath();
  static RuntimePlatform Platform();
  static void OpenURL(const std::string& url);
  static std::vector<std::string> OpenedUrls();
  static void Quit();
  static bool QuitRequested();
  static bool IsQuitting();
};

}  // namespace engine
