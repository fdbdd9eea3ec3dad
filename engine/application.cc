// The application's static face over the player.
#include "engine/application.h"

#include "engine/player.h"

namespace engine {

// Forwards to fields of the current Player, so settings and requests belong to that player.
// IsPlaying and IsQuitting use Player::Current and answer false when there is none, while the
// other calls go through Player::Require and depend on a player being there.
bool Application::IsPlaying() {
  Player* p = Player::Current();
  return p && !p->shut_down_;
}
int Application::TargetFrameRate() { return Player::Require().target_frame_rate_; }
void Application::SetTargetFrameRate(int rate) { Player::Require().target_frame_rate_ = rate; }
bool Application::RunInBackground() { return Player::Require().run_in_background_; }
void Application::SetRunInBackground(bool run) { Player::Require().run_in_background_ = run; }
std::string Application::PersistentDataPath() { return Player::Require().persistent_data_path_; }
std::string Application::StreamingAssetsPath() { return Player::Require().streaming_assets_path_; }
RuntimePlatform Application::Platform() { return Player::Require().platform_; }
void Application::OpenURL(const std::string& url) { Player::Require().opened_urls_.push_back(url); }
// Returns a copy, so a caller has to ask again to see URLs opened later.
std::vector<std::string> Application::OpenedUrls() { return Player::Require().opened_urls_; }
void Application::Quit() { Player::Require().quit_requested_ = true; }
bool Application::QuitRequested() { return Player::Require().quit_requested_; }
bool Application::IsQuitting() {
  Player* p = Player::Current();
  // Without the null test, asking after the player is gone would dereference null.
  return p && p->quitting_;
}

}  // namespace engine
