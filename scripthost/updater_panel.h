// The updater panel: shows the content updater's progress, status and errors, a retry button
// after a failure and, on Android, an install button for a downloaded package. It listens to the
// updater while enabled and never creates an updater itself.
#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/ui_widgets.h"
#include "scripthost/content_updater.h"

namespace host {

class UpdaterPanel : public engine::MonoBehaviour {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void ShowProgress(int done, int total, const std::string& label, float fraction);
  // True when a content updater exists.
  static bool HasUpdater();

  void OnRetryClicked();
  void OnInstallClicked();

  // The scene's widgets; each may be missing.
  engine::Handle<engine::Text> progress_text;
  engine::Handle<engine::Text> status_text;
  engine::Handle<engine::Slider> progress_bar;
  engine::Handle<engine::Button> retry_button;
  engine::Handle<engine::Button> install_button;
  const std::string& PackagePath() const { return package_path_; }

 private:
  static engine::Handle<ContentUpdater> FindUpdater();
  void ShowButton(const engine::Handle<engine::Button>& button, bool shown);
  void Unsubscribe();

  std::string package_path_;
  engine::Handle<ContentUpdater> subscribed_;
  uint64_t tokens_[8] = {};
  bool clicks_added_ = false;
};

}  // namespace host
