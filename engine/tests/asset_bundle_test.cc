// Asset bundles as engine objects: assets, the manifest, scenes supplied by a bundle, and the
// bundle cache keyed by address and hash.
#include "engine/asset_bundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/tests/loopback_http_server.h"
#include "engine/web_download.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Loads a small bundle, straight from memory in one test and through a local HTTP server and the
// cache in the other. SampleBundle supplies the bytes to both, and the hash that the cache test
// uses as a key. Downloads run in real time and not on the player's hand-driven clock, so
// AwaitDone polls them instead of ticking frames. The fixture's directory is both the player's
// data path and the parent of the folder that the server offers.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> SampleBundle(std::string* hash = nullptr) {
  BundleContents c;
  c.name = "ui";
  c.scenes = {{"Lobby", {"Canvas", "Camera"}}};
  // The manifest travels as an ordinary asset. Its entries form a loop, ui to fonts to base to ui,
  // so a dependency walk has to stop by itself, and ui.hd is the one name with a variant suffix.
  c.assets = {{"greeting", "TextAsset", Bytes("hello")},
              {"AssetBundleManifest", "AssetBundleManifest",
               WriteManifest({{"ui", "h1", {"fonts"}},
                              {"fonts", "h2", {"base"}},
                              {"base", "h3", {"ui"}},
                              {"ui.hd", "h4", {}}})}};
  auto bytes = WriteBundle(c);
  // Read after WriteBundle, since nothing in this function sets c.hash.
  if (hash) *hash = c.hash;
  return bytes;
}

// Gives up after 30 seconds, so a stuck download makes the caller's assertion fail instead of
// hanging the run.
bool AwaitDone(const WebDownload& d) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!d.IsDone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return d.IsDone();
}

class AssetBundleTest : public ::testing::Test {
 protected:
  // The process id and the test name keep parallel runs apart. The comma expression removes
  // leftovers and creates the folders before it yields the path, so they exist when the player is
  // built; this needs dir_ to be declared before world_.
  AssetBundleTest()
      : dir_(fs::temp_directory_path() /
             ("asset_bundle_test_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        world_((fs::remove_all(dir_), fs::create_directories(dir_ / "www"), dir_.string())) {}
  ~AssetBundleTest() override { fs::remove_all(dir_); }

  fs::path dir_;
  MemoryLogSink log_;
  TestPlayer world_;
};

TEST_F(AssetBundleTest, AssetsManifestAndScenes) {
  auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->GetAllScenePaths(), (std::vector<std::string>{"Lobby"}));
  auto text = rt::DynamicRefCast<TextAsset>(bundle->LoadAsset("greeting", "TextAsset"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "hello");
  // The name exists but the type does not match, which gives null and not the text asset.
  EXPECT_EQ(bundle->LoadAsset("greeting", "AudioClip"), nullptr);
  // A second load gives the same object, not another copy.
  EXPECT_EQ(bundle->LoadAsset("greeting").get(), text.get());

  auto manifest = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_TRUE(manifest);
  // The cycle base -> ui ends; nearest dependencies come first.
  EXPECT_EQ(manifest->GetAllDependencies("ui"), (std::vector<std::string>{"fonts", "base"}));
  EXPECT_EQ(manifest->GetAllAssetBundlesWithVariant(), (std::vector<std::string>{"ui.hd"}));
  EXPECT_EQ(manifest->GetAssetBundleHash("fonts"), "h2");
  EXPECT_EQ(manifest->GetAssetBundleHash("none"), "");

  SceneManager::LoadScene("Lobby");
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Lobby");
  EXPECT_TRUE(GameObject::Find("Canvas"));

  // With true, the assets already loaded are destroyed along with the bundle, which the text held
  // here shows.
  bundle->Unload(true);
  EXPECT_TRUE(text->IsDestroyed());
  EXPECT_EQ(bundle->LoadAsset("greeting"), nullptr);

  EXPECT_EQ(AssetBundle::LoadFromMemory(Bytes("not a bundle")), nullptr);
  EXPECT_TRUE(log_.Contains("Cannot load the asset bundle"));
}

TEST_F(AssetBundleTest, CachedDownloadsAreKeyedByAddressAndHash) {
  std::string hash;
  auto bytes = SampleBundle(&hash);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // server starts.
  std::ofstream(dir_ / "www" / "ui", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  testing::LoopbackHttpServer server(dir_ / "www");
  const std::string url = server.BaseUrl() + "/ui";

  auto first = WebDownload::LoadFromCacheOrDownload(url, hash);
  ASSERT_TRUE(AwaitDone(*first));
  ASSERT_TRUE(first->GetAssetBundle());
  EXPECT_TRUE(fs::is_regular_file(Caching::PathFor(url, hash)));

  auto second = WebDownload::LoadFromCacheOrDownload(url, hash);
  // No wait is needed: a cached bundle is done at once, and the server still counts one request.
  EXPECT_TRUE(second->IsDone());
  ASSERT_TRUE(second->GetAssetBundle());
  EXPECT_EQ(second->GetAssetBundle()->BundleName(), "ui");
  EXPECT_EQ(server.Requests().size(), 1u);

  // Another hash for the same address is another entry; a damaged entry is fetched again.
  auto other = WebDownload::LoadFromCacheOrDownload(url, std::string(32, 'a'));
  ASSERT_TRUE(AwaitDone(*other));
  std::ofstream(Caching::PathFor(url, hash), std::ios::trunc) << "torn";
  auto refetch = WebDownload::LoadFromCacheOrDownload(url, hash);
  ASSERT_TRUE(AwaitDone(*refetch));
  EXPECT_TRUE(refetch->GetAssetBundle());
  // The first download, the one under another hash and the refetch make three; the cache hit adds
  // none.
  EXPECT_EQ(server.Requests().size(), 3u);

  EXPECT_TRUE(Caching::CleanCache());
  EXPECT_FALSE(fs::exists(Caching::PathFor(url, hash)));
}

}  // namespace
}  // namespace engine
