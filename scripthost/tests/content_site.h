// Test support for the content update: a content site on disk (content document, listed files,
// asset bundles and their manifest) served by a loopback http.server, a persistent data folder,
// and a player on the hand-driven clock with the update scene's updater and panel.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/bundle_container.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/test_player.h"
#include "engine/tests/loopback_http_server.h"
#include "engine/ui_widgets.h"
#include "framework/hash_helpers.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_paths.h"
#include "scripthost/content_updater.h"
#include "scripthost/updater_panel.h"

namespace host::testing {

namespace fs = std::filesystem;

// Builds a content site in a temporary folder, serves its www part over loopback HTTP and runs a
// player whose data folder lies beside it. A test changes listed_ and app_, directly or through
// SetFile, and publishes them with WriteDocument; until then the server still gives out the old
// document. StartPlayer then begins an update, RunUntil steps it frame by frame, and the updater's
// events collect in errors_ and packages_. StopPlayer leaves the files on disk, so another
// StartPlayer behaves like a restart over the same cache.
inline std::string Md5(const std::string& body) {
  return fw::Md5HexHelper::HashBytes(
      std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty body also
// proves that the file exists.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates missing parent folders, which ofstream does not do, and replaces an existing file. The
// temporary stream closes at the end of its statement, so the server can read the whole body once
// this returns.
inline void WriteFile(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << body;
}

class ContentSite : public ::testing::Test {
 protected:
  // The process id and test name keep tests that run in parallel processes out of each other's
  // folders. The folder is emptied first in case an aborted run left one of the same name.
  ContentSite()
      : root_(fs::temp_directory_path() /
              ("content_site_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "www");
    fs::create_directories(root_ / "data");
    server_ = std::make_unique<engine::testing::LoopbackHttpServer>(root_ / "www");
    BundleManager::Reset();
  }
  // The order matters: the player and its downloads go before the server they talk to, and the
  // files go after the server that reads them.
  ~ContentSite() override {
    StopPlayer();
    server_.reset();
    fs::remove_all(root_);
  }

  // Every platform other than Android maps to iOS here.
  std::string PlatformName() const {
    return platform_ == engine::RuntimePlatform::kAndroid ? "Android" : "iOS";
  }
  fs::path PlatformDir() const { return root_ / "www" / local_version_ / PlatformName(); }
  fs::path ServedContent() const { return PlatformDir() / kContentFolderName; }
  fs::path CacheDir() const { return root_ / "data" / kContentFolderName; }
  // The name goes in as given, without percent-encoding, so "a b.dll" would not match its request,
  // which ends in a%20b.dll. An empty name gives the folder prefix that FileRequests uses.
  std::string ContentUrlPath(const std::string& name) const {
    return "/" + local_version_ + "/" + PlatformName() + "/" + kContentFolderName + "/" + name;
  }

  // Serves a file and lists it with the MD5 of its body.
  void SetFile(const std::string& name, const std::string& body) {
    WriteFile(ServedContent() / name, body);
    listed_[name] = Md5(body);
  }
  // Takes the name off the list but leaves the file on the server; the document changes with the
  // next WriteDocument.
  void Unlist(const std::string& name) { listed_.erase(name); }

  // Writes the content document from the listed files and the app record.
  void WriteDocument() {
    // Declared as an array so that an empty list is written as [] and not as null.
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto& [name, md5] : listed_) files.push_back({{"name", name}, {"md5", md5}});
    nlohmann::ordered_json doc = {
        {"platform", PlatformName()}, {"files", files}, {"bundles", {"ui"}}, {"app", app_}};
    WriteFile(ServedContent() / kContentDocumentName, doc.dump(2));
  }

  // The five bundles the updater loads (the main scene in its own) and the manifest.
  void WriteBundles() {
    std::vector<engine::ManifestEntry> entries;
    for (const auto& name : {"localization", "ui", "cards", "audio", kMainSceneBundle}) {
      engine::BundleContents c;
      c.name = name;
      if (c.name == kMainSceneBundle) c.scenes = {{kMainSceneName, {"MainRoot"}}};
      c.assets = {{"readme", "TextAsset", {'h', 'i'}}};
      auto bytes = engine::WriteBundle(c);
      WriteFile(PlatformDir() / name, std::string(bytes.begin(), bytes.end()));
      entries.push_back({c.name, c.hash, {}});
    }
    WriteManifestBundle(entries);
  }
  void WriteManifestBundle(const std::vector<engine::ManifestEntry>& entries) {
    engine::BundleContents manifest;
    // The manifest's bundle bears the platform's name inside the folder of the same name, so it is
    // requested as /1.2/iOS/iOS.
    manifest.name = PlatformName();
    manifest.assets = {
        {"AssetBundleManifest", "AssetBundleManifest", engine::WriteManifest(entries)}};
    auto bytes = engine::WriteBundle(manifest);
    WriteFile(PlatformDir() / PlatformName(), std::string(bytes.begin(), bytes.end()));
  }

  // A standard site: three files, the document, the bundles.
  void WriteStandardSite() {
    SetFile("game.dll", "module bytes");
    SetFile("game.pdb", "symbol bytes");
    SetFile("cards.json", std::string(200000, 'c'));
    WriteDocument();
    WriteBundles();
  }

  // Starts a player with the update scene: the updater (with settings) and the panel.
  void StartPlayer() {
    // Does not clear errors_ or packages_. A test that restarts after an error must clear them
    // itself, or RunToError returns true on the old entry after one frame.
    StopPlayer();
    world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string(), platform_);
    settings_ = rt::MakeRef<ContentSettings>(local_version_, server_->BaseUrl() + "/");
    auto updater_object = engine::GameObject::Create("Updater");
    // The object stays inactive until the settings and event handlers are attached, so the updater
    // does not start without them. The panel below gets its widgets the same way.
    updater_object->SetActive(false);
    updater_ = updater_object->AddComponent<ContentUpdater>();
    updater_->SetSettings(settings_);
    updater_->Error.Add([this](const std::string& message) { errors_.push_back(message); });
    updater_->PackageReady.Add([this](const std::string& path) { packages_.push_back(path); });
    updater_object->SetActive(true);

    auto panel_object = engine::GameObject::Create("Panel");
    panel_object->SetActive(false);
    panel_ = panel_object->AddComponent<UpdaterPanel>();
    panel_->progress_text = engine::GameObject::Create("Progress")->AddComponent<engine::Text>();
    panel_->status_text = engine::GameObject::Create("Status")->AddComponent<engine::Text>();
    panel_->progress_bar = engine::GameObject::Create("Bar")->AddComponent<engine::Slider>();
    panel_->retry_button = engine::GameObject::Create("Retry")->AddComponent<engine::Button>();
    panel_->install_button = engine::GameObject::Create("Install")->AddComponent<engine::Button>();
    panel_object->SetActive(true);
  }
  // Abandons the player (its downloads stop with it) and forgets the bundle tables.
  void StopPlayer() {
    // The handles into the player and the settings are let go before the player itself is
    // destroyed.
    updater_ = nullptr;
    panel_ = nullptr;
    settings_ = nullptr;
    world_.reset();
    BundleManager::Reset();
  }

  // Runs frames until the condition holds (bounded by a generous wall-clock guard).
  bool RunUntil(const std::function<bool()>& condition) {
    // The limit is real time, because the server answers in real time while each pass moves the
    // player's clock by 1/60 s. The short sleep leaves the server time to work. The condition is
    // tested after a frame, so at least one frame runs even if it already holds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      world_->Frame(1.0 / 60);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  static bool MainSceneActive() {
    auto scene = engine::SceneManager::GetActiveScene();
    return scene && scene->Name() == kMainSceneName;
  }
  bool RunToMainScene() {
    // Stops at an error too, instead of waiting out the full minute; the second check then tells
    // success from failure.
    return RunUntil([this] { return MainSceneActive() || !errors_.empty(); }) && MainSceneActive();
  }
  bool RunToError() {
    return RunUntil([this] { return !errors_.empty(); });
  }
  // Requests of listed content files (not the document, not bundles).
  std::vector<std::string> FileRequests() const {
    std::vector<std::string> paths;
    const std::string prefix = ContentUrlPath("");
    // rfind with position 0 matches only at the start, so this keeps paths below the content
    // folder. The names returned stay percent-encoded, and a file requested twice appears twice.
    for (const auto& p : server_->Requests()) {
      if (p.rfind(prefix, 0) == 0 && p != ContentUrlPath(kContentDocumentName)) {
        paths.push_back(p.substr(prefix.size()));
      }
    }
    return paths;
  }

  fs::path root_;
  std::unique_ptr<engine::testing::LoopbackHttpServer> server_;
  // Set this before writing files or starting the player: the served paths are worked out from it
  // on each call, so a later change points them at another folder.
  engine::RuntimePlatform platform_ = engine::RuntimePlatform::kIPhonePlayer;
  std::string local_version_ = "1.2";
  // File name to the MD5 the document will claim. A test may store a hash that does not fit the
  // served body to provoke a mismatch, or list a file that is not served.
  std::map<std::string, std::string> listed_;
  // Version 1.2.9 against the local 1.2 lets the file sync go ahead, while the 1.3 used by some
  // tests starts the app update instead.
  nlohmann::ordered_json app_ = {{"packageName", "game"},
                                 {"version", "1.2.9"},
                                 {"downloadUrl", "https://store.example/app"},
                                 {"md5", ""},
                                 {"inApp", false}};
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
  rt::Ref<ContentSettings> settings_;
  engine::Handle<ContentUpdater> updater_;
  engine::Handle<UpdaterPanel> panel_;
  std::vector<std::string> errors_;
  std::vector<std::string> packages_;
};

}  // namespace host::testing
