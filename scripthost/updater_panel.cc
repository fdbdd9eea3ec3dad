// The updater panel's event handlers and progress display.
#include "scripthost/updater_panel.h"

#include <cstdio>

#include "engine/game_object.h"

namespace host {

namespace {

const char kCheckingText[] = "Checking for updates...";

}  // namespace

engine::Handle<ContentUpdater> UpdaterPanel::FindUpdater() {
  return engine::Object::FindObjectOfType<ContentUpdater>();
}

bool UpdaterPanel::HasUpdater() { return static_cast<bool>(FindUpdater()); }

void UpdaterPanel::ShowButton(const engine::Handle<engine::Button>& button, bool shown) {
  if (button) button->GetGameObject()->SetActive(shown);
}

void UpdaterPanel::Awake() {
  ShowButton(retry_button, false);
  ShowButton(install_button, false);
}

void UpdaterPanel::OnEnable() {
  ShowProgress(0, 0, "", 0);
  if (!clicks_added_) {
    if (retry_button) retry_button->OnClick().AddListener(this, &UpdaterPanel::OnRetryClicked);
    if (install_button) {
      install_button->OnClick().AddListener(this, &UpdaterPanel::OnInstallClicked);
    }
    clicks_added_ = true;
  }
  auto updater = FindUpdater();
  if (!updater) return;
  Unsubscribe();
  subscribed_ = updater;
  // The handlers run only while this panel is subscribed, which it is only while alive.
  tokens_[0] =
      updater->Progress.Add([this](int done, int total, const std::string& label, float fraction) {
        ShowProgress(done, total, label, fraction);
      });
  tokens_[1] = updater->Error.Add([this](const std::string& message) {
    if (progress_text) progress_text->SetText(message);
    ShowButton(retry_button, true);
  });
  tokens_[2] = updater->Status.Add([this](const std::string& message) {
    if (status_text) status_text->SetText(message);
  });
  tokens_[3] = updater->PackageReady.Add([this](const std::string& path) {
    ShowButton(install_button, true);
    ShowProgress(0, 0, "", 1);
    package_path_ = path;
  });
  tokens_[4] = updater->Event1.Add([this] {
    if (progress_text) progress_text->SetText(kCheckingText);
  });
  tokens_[5] = updater->Event2.Add([this] { ShowProgress(0, 0, "", 0); });
  tokens_[6] = updater->Event3.Add([this] { ShowProgress(0, 0, "", 0); });
  tokens_[7] = updater->Event5.Add([this] { ShowProgress(0, 0, "", 1); });
  ShowButton(retry_button, false);
  ShowButton(install_button, false);
}

void UpdaterPanel::Unsubscribe() {
  if (auto* updater = subscribed_.get()) {
    updater->Progress.Remove(tokens_[0]);
    updater->Error.Remove(tokens_[1]);
    updater->Status.Remove(tokens_[2]);
    updater->PackageReady.Remove(tokens_[3]);
    updater->Event1.Remove(tokens_[4]);
    updater->Event2.Remove(tokens_[5]);
    updater->Event3.Remove(tokens_[6]);
    updater->Event5.Remove(tokens_[7]);
  }
  subscribed_ = nullptr;
}

void UpdaterPanel::OnDisable() {
  Unsubscribe();
  if (clicks_added_) {
    if (retry_button.get()) {
      retry_button.get()->OnClick().RemoveListener(this, &UpdaterPanel::OnRetryClicked);
    }
    if (install_button.get()) {
      install_button.get()->OnClick().RemoveListener(this, &UpdaterPanel::OnInstallClicked);
    }
    clicks_added_ = false;
  }
}

void UpdaterPanel::ShowProgress(int done, int total, const std::string& label, float fraction) {
  if (progress_text) {
    char line[256];
    if (total < 1) {
      std::snprintf(line, sizeof line, "%.0f%%", fraction * 100.0f);
    } else {
      std::snprintf(line, sizeof line, "%.0f%% (%d/%d) %s", fraction * 100.0f, done, total,
                    label.c_str());
    }
    progress_text->SetText(line);
  }
  if (progress_bar) progress_bar->SetValue(fraction);
}

void UpdaterPanel::OnRetryClicked() {
  ShowProgress(0, 0, "", 0);
  auto updater = subscribed_ ? subscribed_ : FindUpdater();
  if (updater) updater->Retry();
  ShowButton(retry_button, false);
}

void UpdaterPanel::OnInstallClicked() {
  if (package_path_.empty()) return;
  auto updater = subscribed_ ? subscribed_ : FindUpdater();
  if (updater) updater->OpenPackage(package_path_);
}

}  // namespace host
