// The asset-bundle manager against a loopback http.server: reference counts, dependencies,
// variants, one request per bundle, failures and their stale entries, level loads.
#include "scripthost/bundle_manager.h"

#include <gtest/gtest.h>

#include "scripthost/tests/content_site.h"

namespace host::testing {
namespace {

// Drives BundleManager against bundles that SetUp writes into the served folder. The manifest
// lists them with hashes and dependencies, plus two entries that have no bundle file, so that
// loads can fail. StartWorld creates the player and completes the manifest load before a test asks
// for bundles. The manager is reached through static calls and its state is not tied to a player,
// so the base fixture resets it around each test. Tests run frames until a load ends, then inspect
// the manager's tables, the log or the server's request list.
class BundleManagerTest : public ContentSite {
 protected:
  void SetUp() override {
    std::vector<engine::ManifestEntry> entries;
    auto add = [&](const std::string& name, std::vector<std::string> deps,
                   std::vector<engine::BundleScene> scenes = {}) {
      engine::BundleContents c;
      c.name = name;
      c.dependencies = deps;
      c.scenes = std::move(scenes);
      // The asset's text is the bundle's own name, so a test that reads "ui" knows which bundle
      // answered.
      c.assets = {{"greeting", "TextAsset", {name.begin(), name.end()}}};
      // The manifest entry has to be built after this call: the helper never sets c.hash itself,
      // and the entry copies what is there afterwards.
      auto bytes = engine::WriteBundle(c);
      WriteFile(PlatformDir() / name, std::string(bytes.begin(), bytes.end()));
      entries.push_back({name, c.hash, deps});
    };
    add("ui", {"fonts"});
    add("fonts", {});
    add("cards", {});
    add("skin.sd", {});
    add("skin.hd", {});
    add("scene_lobby", {}, {{"Lobby", {"LobbyRoot"}}});
    // Neither of these entries has a file on the server. The second also depends on the first, so
    // its load fails through a dependency as well.
    entries.push_back({"missing", std::string(32, '0'), {}});
    entries.push_back({"broken_user", std::string(32, '1'), {"missing"}});
    WriteManifestBundle(entries);
    // Stays last: a fatal assertion inside StartWorld returns from StartWorld alone, and SetUp
    // would carry on with whatever followed. After a fatal failure in SetUp, gtest skips the test
    // body.
    StartWorld();
  }

  void StartWorld() {
    world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string(), platform_);
    BundleManager::SetLogMode(0);
    // The address stops at the version; the platform folder is added later, so cards is requested
    // as /1.2/iOS/cards. It must be set before Initialize, which fetches the manifest from it.
    BundleManager::SetSourceUrl(server_->BaseUrl() + "/" + local_version_);
    auto manifest = BundleManager::Initialize();
    ASSERT_TRUE(manifest);
    ASSERT_TRUE(RunUntil([&] { return manifest->IsDone(); }));
    // IsDone says that the operation ended, not that it succeeded, so the manifest itself is
    // checked too.
    ASSERT_TRUE(BundleManager::Manifest());
  }

  // Adds 1 for each request whose whole path matches. The path spells out the fixture's default
  // version and platform, so a test that changes either would count 0.
  int RequestsFor(const std::string& name) {
    int n = 0;
    for (const auto& p : server_->Requests()) n += p == "/1.2/iOS/" + name;
    return n;
  }
};

TEST_F(BundleManagerTest, ReferenceCountsKeepABundleUntilTheLastUnload) {
  BundleManager::LoadAssetBundle("cards");
  ASSERT_TRUE(RunUntil([] { return BundleManager::IsBundleLoaded("cards"); }));
  BundleManager::LoadAssetBundle("cards");
  // A load of a bundle that is already there counts at once, with no frame in between: 1 becomes
  // 2.
  EXPECT_EQ(BundleManager::LoadedBundles()["cards"]->ReferenceCount(), 2);
  bool unloaded = false;
  BundleManager::LoadedBundles()["cards"]->OnUnload.Add([&] { unloaded = true; });
  // The count goes from 2 to 1, so the bundle stays and OnUnload is silent; the next unload takes
  // it to 0 and fires the event.
  BundleManager::UnloadAssetBundle("cards");
  EXPECT_TRUE(BundleManager::IsBundleLoaded("cards"));
  EXPECT_FALSE(unloaded);
  BundleManager::UnloadAssetBundle("cards");
  EXPECT_FALSE(BundleManager::IsBundleLoaded("cards"));
  EXPECT_TRUE(unloaded);
}

TEST_F(BundleManagerTest, AssetLoadsWaitForDependenciesAndKeepThemWhileUsed) {
  auto op = BundleManager::LoadAssetAsync("ui", "greeting", "TextAsset");
  ASSERT_TRUE(RunUntil([&] { return op->IsDone(); }));
  EXPECT_TRUE(BundleManager::IsBundleLoaded("fonts"));
  auto text = op->GetAsset<engine::TextAsset>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "ui");

  // A second user of ui: one unload keeps ui and its dependency usable.
  BundleManager::LoadAssetBundle("ui");
  // The asset load holds one reference and the explicit load a second, so this takes ui from 2 to
  // 1.
  BundleManager::UnloadAssetBundle("ui");
  std::string error;
  EXPECT_TRUE(BundleManager::GetLoadedAssetBundle("ui", error));
  BundleManager::UnloadAssetBundle("ui");
  EXPECT_FALSE(BundleManager::IsBundleLoaded("ui"));
  // fonts was never unloaded by name; it goes with the last reference to ui, which depends on it.
  EXPECT_FALSE(BundleManager::IsBundleLoaded("fonts"));
}

TEST_F(BundleManagerTest, VariantsRemapToTheBestActiveOne) {
  // The order of this list is the preference: hd wins although skin.sd was added to the manifest
  // first.
  BundleManager::SetActiveVariants({"hd", "sd"});
  EXPECT_EQ(BundleManager::RemapVariantName("skin"), "skin.hd");
  BundleManager::SetActiveVariants({"sd"});
  EXPECT_EQ(BundleManager::RemapVariantName("skin"), "skin.sd");
  BundleManager::SetActiveVariants({});
  // With no active variant a real bundle name still comes back, and the log records the fallback.
  EXPECT_EQ(BundleManager::RemapVariantName("skin"), "skin.sd");
  EXPECT_TRUE(log_.Contains("No active variant of skin"));
  EXPECT_EQ(BundleManager::RemapVariantName("cards"), "cards");
}

TEST_F(BundleManagerTest, ASecondLoadDuringTheDownloadStartsNoRequest) {
  // The first call starts the download and returns false; the second comes before a frame has run,
  // finds it under way and returns true.
  EXPECT_FALSE(BundleManager::LoadBundleInternal("cards", false));
  EXPECT_TRUE(BundleManager::LoadBundleInternal("cards", false));
  ASSERT_TRUE(RunUntil([] { return BundleManager::IsBundleLoaded("cards"); }));
  EXPECT_EQ(RequestsFor("cards"), 1);
  // The call made during the download added no reference either, unlike a load of an already
  // loaded bundle, which raises the count.
  EXPECT_EQ(BundleManager::LoadedBundles()["cards"]->ReferenceCount(), 1);
}

TEST_F(BundleManagerTest, FailuresEndTheirOperationsAndClearWhenRequestedAgain) {
  auto asset = BundleManager::LoadAssetAsync("broken_user", "greeting", "TextAsset");
  auto level = BundleManager::LoadLevelAsync("missing", "Nowhere", false);
  ASSERT_TRUE(RunUntil([&] { return asset->IsDone() && level->IsDone(); }));
  // A failed operation still becomes done, so waiting code does not hang; it has to test the asset
  // for null.
  EXPECT_EQ(asset->GetAsset(), nullptr);
  EXPECT_NE(level->Error().find("404"), std::string::npos) << level->Error();
  EXPECT_TRUE(BundleManager::DownloadErrors().count("missing"));
  // Gives the manager frames in which to drop the finished operations from its list.
  world_->Frames(2);
  EXPECT_TRUE(BundleManager::InProgress().empty());
  EXPECT_NE(engine::SceneManager::GetActiveScene()->Name(), "Nowhere");

  // The bundle appears on the server; asking again drops the stale failure and loads it.
  engine::BundleContents c;
  c.name = "missing";
  auto bytes = engine::WriteBundle(c);
  WriteFile(PlatformDir() / "missing", std::string(bytes.begin(), bytes.end()));
  BundleManager::LoadAssetBundle("missing");
  // Checked before another frame runs: the request itself removes the old error, not the download
  // that follows.
  EXPECT_FALSE(BundleManager::DownloadErrors().count("missing"));
  ASSERT_TRUE(RunUntil([] { return BundleManager::IsBundleLoaded("missing"); }));
}

TEST_F(BundleManagerTest, LevelLoadsActivateTheBundleScene) {
  auto level = BundleManager::LoadLevelAsync("scene_lobby", "Lobby", false);
  ASSERT_TRUE(RunUntil([&] { return level->IsDone(); }));
  EXPECT_EQ(level->Error(), "");
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "Lobby");
  // The root object exists only if the scene's contents were created, which the active scene's
  // name alone would not show.
  EXPECT_TRUE(engine::GameObject::Find("LobbyRoot"));
}

TEST_F(BundleManagerTest, BundlesLoadFromAFolderBelowTheStreamingAssets) {
  const fs::path shipped = fs::path(engine::Application::StreamingAssetsPath()) / "Bundles";
  fs::create_directories(shipped);
  // Copying a directory into an existing one copies its contents, so the bundles lie directly in
  // Bundles, with no iOS level between.
  fs::copy(PlatformDir(), shipped, fs::copy_options::recursive);
  BundleManager::SetSourceDirectory("/Bundles/");
  EXPECT_EQ(BundleManager::BaseDownloadingUrl(),
            "file://" + engine::Application::StreamingAssetsPath() + "/Bundles/");
  // A missing leading slash is supplied, but the end is kept as given: "Bundles" gets no trailing
  // slash, "/Bundles/" keeps its own.
  BundleManager::SetSourceDirectory("Bundles");
  EXPECT_EQ(BundleManager::BaseDownloadingUrl(),
            "file://" + engine::Application::StreamingAssetsPath() + "/Bundles");
  // The manifest from SetUp came over HTTP, so it is loaded again from the new source; the zero
  // request count below shows that cards came from the folder.
  auto manifest = BundleManager::Initialize();
  ASSERT_TRUE(RunUntil([&] { return manifest->IsDone(); }));
  auto op = BundleManager::LoadAssetAsync("cards", "greeting", "TextAsset");
  ASSERT_TRUE(RunUntil([&] { return op->IsDone(); }));
  ASSERT_TRUE(op->GetAsset<engine::TextAsset>());
  EXPECT_EQ(op->GetAsset<engine::TextAsset>()->Text(), "cards");
  EXPECT_EQ(RequestsFor("cards"), 0);

  // Each of these has a segment of exactly two dots, with backslashes also taken as separators.
  // The last would resolve to b, still inside, and is refused all the same.
  for (const char* outside : {"..", "/../www/", "Bundles/../..", "a\\..\\b"}) {
    EXPECT_THROW(BundleManager::SetSourceDirectory(outside), std::invalid_argument) << outside;
  }
  // A refused directory leaves the previous setting in force.
  EXPECT_EQ(BundleManager::BaseDownloadingUrl(),
            "file://" + engine::Application::StreamingAssetsPath() + "/Bundles");
  BundleManager::SetSourceDirectory("/Bundles/..cards/");  // a name that starts with dots is fine
}

TEST(BundlePlatformNameTest, PlatformsWithBundles) {
  EXPECT_EQ(BundlePlatformName(engine::RuntimePlatform::kIPhonePlayer), "iOS");
  EXPECT_EQ(BundlePlatformName(engine::RuntimePlatform::kAndroid), "Android");
  // A platform without bundles yields no value instead of a default folder name.
  EXPECT_EQ(BundlePlatformName(engine::RuntimePlatform::kLinuxPlayer), std::nullopt);
}

}  // namespace
}  // namespace host::testing
