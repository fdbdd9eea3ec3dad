// The package downloader against a loopback Python peer: progress on the slider and text, the
// MD5 check before anything is written or opened, the hand-over to Android, one download at a
// time, and the refused addresses, names and writes.
#include "framework/package_downloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/android_bridge.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "framework/hash_helpers.h"
#include "framework/tests/web_peer.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Downloads over real HTTP into a temporary data folder and checks what reaches the slider, the
// text, the disk, the log and the started intents. The fixture wires up one downloader whose
// expected digest is computed from the very bytes the peer serves, so a test causes a refusal by
// changing a single input. Each download test calls StartDownload, pumps frames with RunUntilIdle
// and only then looks at the results. The last test stands outside the fixture because it needs
// another platform and no peer.
class PackageDownloaderTest : public ::testing::Test {
 protected:
  // The process id and the test name keep the folders of cases that run side by side apart.
  PackageDownloaderTest()
      : root_(fs::temp_directory_path() /
              ("package_downloader_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        peer_(root_ / "www"),
        world_((root_ / "data").string(), engine::RuntimePlatform::kAndroid) {
    package_ = std::string(300000, 'p');
    peer_.Serve("cards.apk", package_);
    auto go = engine::GameObject::Create("Downloader");
    slider_ = go->AddComponent<engine::Slider>();
    text_ = go->AddComponent<engine::Text>();
    downloader_ = go->AddComponent<PackageDownloader>();
    downloader_->file_name = "cards.apk";
    downloader_->expected_md5 = Md5HexHelper::HashString(package_);
    downloader_->progress_slider = slider_;
    downloader_->progress_text = text_;
  }
  // This body runs before the members are destroyed, so the peer and the player still exist while
  // their folder is deleted.
  ~PackageDownloaderTest() override { fs::remove_all(root_); }

  // At least one frame runs before Busy is asked, so a start that was refused at once still
  // returns true. Game time advances 0.05 s a frame, while the real 1 ms sleep gives the peer time
  // to answer. After 20 real seconds the result is false, which turns a hanging download into a
  // failed assertion instead of an endless loop.
  bool RunUntilIdle() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      world_.Frame(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (std::chrono::steady_clock::now() > deadline) return false;
    } while (downloader_->Busy());
    return true;
  }
  fs::path Target() const {
    return root_ / "data" / PackageDownloader::kDefaultFolder / "cards.apk";
  }

  // Members are initialised in declaration order, and peer_ and world_ are both built from root_,
  // so it must stay above them.
  fs::path root_;
  testing::WebPeer peer_;
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
  std::string package_;
  engine::Handle<engine::Slider> slider_;
  engine::Handle<engine::Text> text_;
  engine::Handle<PackageDownloader> downloader_;
};

TEST_F(PackageDownloaderTest, DownloadsShowsProgressChecksAndHandsOver) {
  downloader_->StartDownload(peer_.BaseUrl() + "/cards.apk");
  downloader_->StartDownload(peer_.BaseUrl() + "/other.apk");  // one at a time
  // The second call stores its address but starts nothing. The file contents and the single intent
  // checked below belong to the first call.
  EXPECT_EQ(downloader_->url, peer_.BaseUrl() + "/other.apk");
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(slider_->Value(), 1.0f);
  EXPECT_EQ(text_->GetText(), "100.0%");
  std::ifstream in(Target(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), package_);
  auto intents = engine::AndroidBridge::StartedIntents();
  ASSERT_EQ(intents.size(), 1u);
  EXPECT_EQ(intents[0]->action, "android.intent.action.VIEW");
  EXPECT_EQ(intents[0]->data_uri, "file://" + Target().string());
  EXPECT_EQ(intents[0]->mime_type, PackageDownloader::kPackageMime);
  EXPECT_EQ(intents[0]->flags, 0x10000000);
  EXPECT_TRUE(log_.Contains("saved " + Target().string()));

  // Progress can be set directly with no download running. The text carries one decimal: 0.257
  // becomes 25.7%, just as 1 became 100.0% above.
  downloader_->SetProgress(0.257f);
  EXPECT_EQ(text_->GetText(), "25.7%");
  EXPECT_FLOAT_EQ(slider_->Value(), 0.257f);
  EXPECT_TRUE(PackageDownloader::ConstantFlag());
}

TEST_F(PackageDownloaderTest, AWrongDigestIsNeitherWrittenNorOpened) {
  // Only the expected digest differs from the fixture's, so the request itself succeeds and the
  // refusal has to come from the comparison with the received bytes.
  downloader_->expected_md5 = std::string(32, '0');
  downloader_->StartDownload(peer_.BaseUrl() + "/cards.apk");
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_FALSE(fs::exists(Target()));
  EXPECT_TRUE(engine::AndroidBridge::StartedIntents().empty());
  EXPECT_TRUE(log_.Contains("is not the expected"));
  downloader_->expected_md5 = "";  // none set: refused as well
  downloader_->StartDownload(peer_.BaseUrl() + "/cards.apk");
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_FALSE(fs::exists(Target()));
}

TEST_F(PackageDownloaderTest, RefusedAddressesNamesAndFailedRequests) {
  // The first four rows fail on the address, the next three on the file or folder name, and the
  // last on the request, as the peer serves no such file. Row three starts with the loopback
  // address but its host goes on after it, so comparing only the beginning of the text would let
  // it through. In row four the real host follows the @.
  struct Case {
    std::string url, file, folder;
  } cases[] = {
      {"http://example.com/cards.apk", "cards.apk", "Downloads"},
      {"ftp://127.0.0.1/cards.apk", "cards.apk", "Downloads"},
      {"http://127.0.0.1.example.com/cards.apk", "cards.apk", "Downloads"},
      {"http://user@evil.example/cards.apk", "cards.apk", "Downloads"},
      {peer_.BaseUrl() + "/cards.apk", "../cards.apk", "Downloads"},
      {peer_.BaseUrl() + "/cards.apk", "cards.apk", ".."},
      {peer_.BaseUrl() + "/cards.apk", "", "Downloads"},
      {peer_.BaseUrl() + "/missing.apk", "cards.apk", "Downloads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.file + " " + c.folder);
    // Clearing the log for each row makes the count below belong to that row alone: exactly one
    // error per refusal.
    log_.Clear();
    downloader_->file_name = c.file;
    downloader_->folder_name = c.folder;
    downloader_->StartDownload(c.url);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(log_.Count(engine::LogType::kError), 1u);
  }
  EXPECT_TRUE(engine::AndroidBridge::StartedIntents().empty());
  // With ".." as the folder, the joined path data/../cards.apk would land here, directly under
  // root_.
  EXPECT_FALSE(fs::exists(root_ / "cards.apk"));
  // A remote host passes over https, while the table shows plain http to a remote host refused.
  // Plain http passes for the loopback names, with a port and with a bracketed IPv6 address too.
  EXPECT_TRUE(PackageDownloader::AddressAllowed("https://cdn.example.com/a.apk"));
  EXPECT_TRUE(PackageDownloader::AddressAllowed("http://localhost:8080/a.apk"));
  EXPECT_TRUE(PackageDownloader::AddressAllowed("http://[::1]:99/a.apk"));
}

TEST_F(PackageDownloaderTest, AFailedWriteIsNotOpened) {
  // A file where the folder should be.
  fs::create_directories(root_ / "data");
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // download starts and the folder of that name cannot be created.
  std::ofstream(root_ / "data" / PackageDownloader::kDefaultFolder) << "in the way";
  downloader_->StartDownload(peer_.BaseUrl() + "/cards.apk");
  ASSERT_TRUE(RunUntilIdle());
  // A failed write is reported through warnings, unlike the single error logged for a refused
  // address or name.
  EXPECT_EQ(log_.Count(engine::LogType::kWarning), 2u);
  EXPECT_TRUE(engine::AndroidBridge::StartedIntents().empty());
}

TEST(PackageOpenTest, OffAndroidTheOpenIsRefused) {
  engine::MemoryLogSink log;
  engine::TestPlayer world("", engine::RuntimePlatform::kIPhonePlayer);
  auto downloader = engine::GameObject::Create("D")->AddComponent<PackageDownloader>();
  // OpenPackage is called directly, without a download before it. The refusal comes back as false
  // plus a log line, not as an exception.
  EXPECT_FALSE(downloader->OpenPackage("/tmp/cards.apk"));
  EXPECT_TRUE(log.Contains("could not be opened"));
}

}  // namespace
}  // namespace fw
