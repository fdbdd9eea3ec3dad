// The updater panel's display without a running update: progress formats, the install button,
// subscription once per enable.
#include "scripthost/updater_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripthost/tests/content_site.h"

namespace host::testing {
namespace {

using UpdaterPanelTest = ContentSite;

TEST_F(UpdaterPanelTest, ShowsProgressAndReceivesEachEventOnce) {
  StartPlayer();
  panel_->ShowProgress(0, 0, "", 0.5f);
  EXPECT_EQ(panel_->progress_text->GetText(), "50%");
  panel_->ShowProgress(1, 2, "Updating content", 0.25f);
  EXPECT_EQ(panel_->progress_text->GetText(), "25% (1/2) Updating content");
  EXPECT_FLOAT_EQ(panel_->progress_bar->Value(), 0.25f);

  // Without a package path the install button does nothing.
  panel_->OnInstallClicked();
  EXPECT_THAT(engine::Application::OpenedUrls(), ::testing::IsEmpty());

  panel_->SetEnabled(false);
  panel_->SetEnabled(true);
  int statuses = 0;
  updater_->Status.Add([&](const std::string&) { ++statuses; });
  updater_->Status.Raise("Hello");
  EXPECT_EQ(statuses, 1);
  EXPECT_EQ(panel_->status_text->GetText(), "Hello");
  updater_->Event1.Raise();
  EXPECT_EQ(panel_->progress_text->GetText(), "Checking for updates...");
  updater_->PackageReady.Raise("/tmp/x.apk");
  EXPECT_EQ(panel_->PackagePath(), "/tmp/x.apk");
  EXPECT_TRUE(panel_->install_button->GetGameObject()->ActiveSelf());
  EXPECT_EQ(panel_->progress_text->GetText(), "100%");

  panel_->SetEnabled(false);
  updater_->Status.Raise("Ignored");
  EXPECT_EQ(panel_->status_text->GetText(), "Hello");
}

TEST_F(UpdaterPanelTest, NoUpdaterIsCreatedByThePanel) {
  world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string());
  auto panel = engine::GameObject::Create("Panel")->AddComponent<UpdaterPanel>();
  EXPECT_FALSE(UpdaterPanel::HasUpdater());
  panel->SetEnabled(false);
  panel->SetEnabled(true);
  EXPECT_FALSE(engine::Object::FindObjectOfType<ContentUpdater>());
}

}  // namespace
}  // namespace host::testing
