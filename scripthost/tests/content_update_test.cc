// The content update end to end against a loopback http.server on the hand-driven clock: file
// sync, MD5 checks, deletions, unsafe names, the app-update paths, errors with retry, stalled
// servers, and an update killed in the middle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "scripthost/download_operation.h"
#include "scripthost/tests/content_site.h"

namespace host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using ContentUpdateTest = ContentSite;

TEST_F(ContentUpdateTest, SyncDownloadsWhatChangedAndNothingElse) {
  WriteStandardSite();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());
  EXPECT_THAT(FileRequests(), UnorderedElementsAre("game.dll", "game.pdb", "cards.json"));
  EXPECT_EQ(ReadFile(CacheDir() / "game.dll"), "module bytes");
  EXPECT_TRUE(engine::GameObject::Find("MainRoot"));
  EXPECT_THAT(errors_, IsEmpty());

  // Nothing changed: no file and no bundle is fetched again (bundles come from the cache).
  server_->ClearRequests();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());
  EXPECT_THAT(FileRequests(), IsEmpty());
  for (const auto& p : server_->Requests()) {
    EXPECT_TRUE(p == ContentUrlPath(kContentDocumentName) || p == "/1.2/iOS/iOS") << p;
  }

  // One listed MD5 changed: only that file is fetched.
  server_->ClearRequests();
  SetFile("game.pdb", "new symbol bytes");
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());
  EXPECT_THAT(FileRequests(), ElementsAre("game.pdb"));
  EXPECT_EQ(ReadFile(CacheDir() / "game.pdb"), "new symbol bytes");
}

TEST_F(ContentUpdateTest, WrongBodyLeavesTheOldFileAndReportsTheMismatch) {
  WriteStandardSite();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());

  listed_["game.dll"] = Md5("the module we expect");
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToError());
  world_->Frames(5);
  EXPECT_THAT(errors_, ElementsAre("The content update failed"));
  EXPECT_TRUE(log_.Contains("Downloading game.dll failed: MD5 mismatch"));
  EXPECT_EQ(ReadFile(CacheDir() / "game.dll"), "module bytes");
  EXPECT_FALSE(MainSceneActive());
}

TEST_F(ContentUpdateTest, FilesThatLeftTheListAreDeletedOnlyWithAPreviousCopy) {
  WriteStandardSite();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());

  Unlist("cards.json");
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());
  EXPECT_FALSE(fs::exists(CacheDir() / "cards.json"));

  // Listed again and fetched; then dropped while no previous copy of the document exists.
  SetFile("cards.json", "cards");
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());
  fs::remove(CacheDir() / kContentDocumentName);
  Unlist("cards.json");
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());
  EXPECT_EQ(ReadFile(CacheDir() / "cards.json"), "cards");
}

TEST_F(ContentUpdateTest, NamesThatLeaveTheContentFolderAreRefused) {
  WriteStandardSite();
  WriteFile(PlatformDir() / "escape.txt", "outside");
  listed_["../escape.txt"] = Md5("outside");
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToError());
  EXPECT_NE(errors_[0].find("unsafe file name"), std::string::npos) << errors_[0];
  EXPECT_FALSE(fs::exists(root_ / "data" / "escape.txt"));
  EXPECT_FALSE(fs::exists(CacheDir() / kContentDocumentName));

  // A saved document naming a file outside the folder deletes nothing there.
  WriteFile(root_ / "data" / "victim.txt", "keep me");
  WriteFile(CacheDir() / kContentDocumentName,
            R"({"files": [{"name": "../victim.txt", "md5": "x"}], "app": {"version": "1.2"}})");
  Unlist("../escape.txt");
  WriteDocument();
  errors_.clear();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());
  EXPECT_EQ(ReadFile(root_ / "data" / "victim.txt"), "keep me");
  EXPECT_TRUE(log_.Contains("Ignoring the saved content document"));
}

TEST_F(ContentUpdateTest, BrokenDocumentsRaiseTheErrorEvent) {
  WriteBundles();
  const char* documents[] = {
      "{not json",
      R"({"files": [{"name": "a", "md5": "1"}, {"name": "a", "md5": "2"}], "app": {}})",
      R"({"files": []})",
  };
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    WriteFile(ServedContent() / kContentDocumentName, text);
    errors_.clear();
    StartPlayer();
    ASSERT_TRUE(RunToError());
    EXPECT_TRUE(panel_->retry_button->GetGameObject()->ActiveSelf());
  }
  // An unreadable saved copy counts as absent.
  WriteFile(CacheDir() / kContentDocumentName, "\x01garbage");
  SetFile("a.txt", "a");
  WriteDocument();
  errors_.clear();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene());
}

TEST_F(ContentUpdateTest, BundleFailuresOfThisRunFailTheUpdate) {
  WriteStandardSite();
  fs::remove(PlatformDir() / "audio");
  StartPlayer();
  ASSERT_TRUE(RunToError());
  world_->Frames(5);
  EXPECT_THAT(errors_, ElementsAre("The content update failed"));
  EXPECT_TRUE(log_.Contains("Failed downloading bundle audio"));

  // Every bundle loads, but the main scene's bundle does not hold the main scene.
  WriteBundles();
  engine::BundleContents scene;
  scene.name = kMainSceneBundle;
  scene.scenes = {{"Elsewhere", {}}};
  auto bytes = engine::WriteBundle(scene);
  WriteFile(PlatformDir() / kMainSceneBundle, std::string(bytes.begin(), bytes.end()));
  std::vector<engine::ManifestEntry> entries;
  for (const char* name : {"localization", "ui", "cards", "audio"}) {
    entries.push_back({name, "", {}});
  }
  entries.push_back({kMainSceneBundle, scene.hash, {}});
  WriteManifestBundle(entries);
  errors_.clear();
  StartPlayer();
  ASSERT_TRUE(RunToError());
  world_->Frames(5);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("The main scene did not load"), std::string::npos) << errors_[0];
}

TEST_F(ContentUpdateTest, NewerAppOnIPhoneOpensTheStoreAndQuits) {
  WriteStandardSite();
  app_["version"] = "1.3";
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunUntil([] { return engine::Application::QuitRequested(); }));
  EXPECT_THAT(engine::Application::OpenedUrls(), ElementsAre("https://store.example/app"));
  EXPECT_THAT(FileRequests(), IsEmpty());
}

TEST_F(ContentUpdateTest, AndroidInAppPackageIsDownloadedAndChecked) {
  platform_ = engine::RuntimePlatform::kAndroid;
  WriteStandardSite();
  const std::string package = std::string(300000, 'p');
  WriteFile(root_ / "www" / "app" / "game.apk", package);
  app_ = {{"packageName", "game"},
          {"version", "1.3"},
          {"downloadUrl", server_->BaseUrl() + "/app/game.apk"},
          {"md5", Md5("other")},
          {"inApp", true}};
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToError());
  EXPECT_THAT(errors_, ElementsAre("Downloading game.apk failed: MD5 mismatch"));
  EXPECT_FALSE(fs::exists(CacheDir() / "game.apk"));

  app_["md5"] = Md5(package);
  WriteDocument();
  errors_.clear();
  server_->ClearRequests();
  StartPlayer();
  ASSERT_TRUE(RunUntil([this] { return !packages_.empty(); }));
  EXPECT_THAT(packages_, ElementsAre((CacheDir() / "game.apk").string()));
  EXPECT_EQ(ReadFile(CacheDir() / "game.apk"), package);
  EXPECT_THAT(server_->UserAgents(), ::testing::Contains(kPackageUserAgent));
  // No installer here: the cache folder is opened instead.
  EXPECT_THAT(engine::Application::OpenedUrls(), ElementsAre(CacheDir().string()));
  EXPECT_EQ(panel_->status_text->GetText(),
            "Install the downloaded package from the opened folder");
  EXPECT_TRUE(panel_->install_button->GetGameObject()->ActiveSelf());

  // Already cached with the right MD5: ready at once, no request.
  server_->ClearRequests();
  packages_.clear();
  StartPlayer();
  ASSERT_TRUE(RunUntil([this] { return !packages_.empty(); }));
  for (const auto& p : server_->Requests()) EXPECT_NE(p, "/app/game.apk");
}

TEST_F(ContentUpdateTest, AFailingFileGivesOneErrorAndRetryFinishesAfterTheFix) {
  WriteStandardSite();
  listed_["late.bin"] = Md5("late");
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToError());
  world_->Frames(10);
  EXPECT_THAT(errors_, ElementsAre("The content update failed"));
  EXPECT_TRUE(panel_->retry_button->GetGameObject()->ActiveSelf());
  EXPECT_EQ(panel_->progress_text->GetText(), "The content update failed");

  // The server is fixed; the panel is disabled and enabled again before the retry.
  WriteFile(ServedContent() / "late.bin", "late");
  panel_->SetEnabled(false);
  panel_->SetEnabled(true);
  panel_->retry_button->GetGameObject()->SetActive(true);
  ASSERT_TRUE(panel_->retry_button->Click());
  EXPECT_FALSE(panel_->retry_button->GetGameObject()->ActiveSelf());
  ASSERT_TRUE(RunUntil([this] { return MainSceneActive() || errors_.size() > 1; }));
  EXPECT_TRUE(MainSceneActive());
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(ReadFile(CacheDir() / "late.bin"), "late");
}

TEST_F(ContentUpdateTest, AnUpdateKilledMidDownloadCompletesOnTheNextStart) {
  WriteStandardSite();
  SetFile("big.bin", std::string(1 << 20, 'b'));
  WriteDocument();
  WriteFile(ServedContent() / "big.bin.hold", "");
  StartPlayer();
  ASSERT_TRUE(RunUntil([this] {
    auto requests = server_->Requests();
    return std::find(requests.begin(), requests.end(), ContentUrlPath("big.bin")) != requests.end();
  }));
  StopPlayer();
  fs::remove(ServedContent() / "big.bin.hold");

  // What a process killed while writing leaves behind goes at the next start; files of other
  // names stay.
  WriteFile(CacheDir() / "big.bin..part", std::string(1000, 'b'));
  WriteFile(CacheDir() / "gone.dll..part", "half");
  WriteFile(CacheDir() / "notes.part", "mine");
  StartPlayer();
  world_->Frame(1.0 / 60);
  EXPECT_FALSE(fs::exists(CacheDir() / "big.bin..part"));
  EXPECT_FALSE(fs::exists(CacheDir() / "gone.dll..part"));
  ASSERT_TRUE(RunToMainScene());
  EXPECT_EQ(ReadFile(CacheDir() / "big.bin"), std::string(1 << 20, 'b'));
  EXPECT_EQ(ReadFile(CacheDir() / "game.dll"), "module bytes");
  EXPECT_EQ(ReadFile(CacheDir() / "notes.part"), "mine");
}

}  // namespace
}  // namespace host::testing

namespace host::testing {
namespace {

// A server that accepts and never answers the document, then one that stops in the middle of a
// file: each ends the update with an error and the retry button; the retry after the fix
// finishes.
TEST_F(ContentUpdateTest, StalledDownloadsFailAndRetryFinishesAfterTheFix) {
  engine::testing::ScopedDownloadTimeouts limits(std::chrono::milliseconds(500),
                                                 std::chrono::milliseconds(500));
  WriteStandardSite();
  WriteFile(ServedContent() / (std::string(kContentDocumentName) + ".hold"), "");
  StartPlayer();
  ASSERT_TRUE(RunToError());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("no data received for 500 ms"), std::string::npos) << errors_[0];
  EXPECT_TRUE(panel_->retry_button->GetGameObject()->ActiveSelf());

  fs::remove(ServedContent() / (std::string(kContentDocumentName) + ".hold"));
  WriteFile(ServedContent() / "cards.json.stall", "");
  ASSERT_TRUE(panel_->retry_button->Click());
  ASSERT_TRUE(RunUntil([this] { return errors_.size() > 1; }));
  EXPECT_EQ(errors_[1], "The content update failed");
  EXPECT_FALSE(fs::exists(CacheDir() / "cards.json"));

  fs::remove(ServedContent() / "cards.json.stall");
  errors_.clear();
  ASSERT_TRUE(panel_->retry_button->Click());
  EXPECT_TRUE(RunToMainScene()) << ::testing::PrintToString(errors_);
  EXPECT_TRUE(ReadFile(CacheDir() / "cards.json") == std::string(200000, 'c'));
}

}  // namespace
}  // namespace host::testing

namespace host::testing {
namespace {

// Names with characters that mean something in an address are requested as themselves, and a
// file that cannot be fetched says why.
TEST_F(ContentUpdateTest, NamesArePercentEncodedAndFailuresKeepTheirReason) {
  const std::string names[] = {"a#frag", "a b.dll", "100%.txt", "q?x=1&y", "caf\xc3\xa9.txt"};
  WriteStandardSite();
  for (const auto& name : names) SetFile(name, "body of " + name);
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToMainScene()) << ::testing::PrintToString(errors_);
  for (const auto& name : names) EXPECT_EQ(ReadFile(CacheDir() / name), "body of " + name);
  EXPECT_THAT(FileRequests(), ::testing::IsSupersetOf({"a%23frag", "a%20b.dll", "100%25.txt",
                                                       "q%3Fx%3D1%26y", "caf%C3%A9.txt"}));

  listed_["gone.bin"] = Md5("gone");
  WriteDocument();
  StartPlayer();
  ASSERT_TRUE(RunToError());
  EXPECT_TRUE(log_.Contains("Downloading gone.bin failed: 404"))
      << ::testing::PrintToString(errors_);
}

}  // namespace
}  // namespace host::testing

namespace host::testing {
namespace {

// The package address is the document's: anything but a web address is refused before a request
// is made, so no file of this machine is copied into the content folder.
TEST_F(ContentUpdateTest, AndroidPackagesComeOnlyFromWebAddresses) {
  platform_ = engine::RuntimePlatform::kAndroid;
  WriteStandardSite();
  const std::string secret = "a file of this machine";
  WriteFile(root_ / "secret.txt", secret);
  const std::string file_url = "file://" + (root_ / "secret.txt").string();
  const std::string refused[] = {file_url,
                                 "FILE://" + (root_ / "secret.txt").string(),
                                 " " + file_url,
                                 (root_ / "secret.txt").string(),
                                 "ftp://127.0.0.1/game.apk",
                                 "http:/127.0.0.1/game.apk"};
  for (const auto& url : refused) {
    SCOPED_TRACE(url);
    app_ = {{"packageName", "game"},
            {"version", "1.3"},
            {"downloadUrl", url},
            {"md5", Md5(secret)},
            {"inApp", true}};
    WriteDocument();
    errors_.clear();
    StartPlayer();
    ASSERT_TRUE(RunToError());
    EXPECT_THAT(errors_,
                ElementsAre("Downloading game.apk refused: the address is not http or https"));
    EXPECT_FALSE(fs::exists(CacheDir() / "game.apk"));
  }
}

}  // namespace
}  // namespace host::testing

namespace host::testing {
namespace {

// The process's resident set (kB) now and at its peak since the last reset.
size_t StatusKilobytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoul(line.substr(key.size() + 1));
  }
  return 0;
}
void ResetPeakResidentSet() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A large file goes to disk as it arrives: the update's memory grows by a few buffers, not by
// the file. The content document is capped at what its parser takes while it downloads.
TEST_F(ContentUpdateTest, BodiesStreamToDiskAndTheDocumentIsCappedWhileItDownloads) {
  constexpr uintmax_t kBig = uintmax_t{160} << 20;
  WriteStandardSite();
  WriteFile(ServedContent() / "big.bin", "");
  fs::resize_file(ServedContent() / "big.bin", kBig);
  listed_["big.bin"] = fw::Md5HexHelper::HashFile((ServedContent() / "big.bin").string());
  WriteDocument();

  ResetPeakResidentSet();
  const size_t before = StatusKilobytes("VmRSS");
  StartPlayer();
  ASSERT_TRUE(RunToMainScene()) << ::testing::PrintToString(errors_);
  const size_t growth = StatusKilobytes("VmHWM") - before;
  EXPECT_EQ(fs::file_size(CacheDir() / "big.bin"), kBig);
  EXPECT_LT(growth, size_t{48} << 10) << "peak grew by " << growth << " kB";

  fs::resize_file(ServedContent() / kContentDocumentName, engine::JsonUtility::kMaxTextBytes + 1);
  StartPlayer();
  ASSERT_TRUE(RunToError());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("response larger than 67108864 bytes"), std::string::npos)
      << errors_[0];
}

}  // namespace
}  // namespace host::testing
