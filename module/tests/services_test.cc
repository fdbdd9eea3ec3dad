// A game module built against the generated reference assembly calls the native services through
// the script host as a game would (timers, preferences, digests, the keyed registry, singletons,
// typed data, the content updater, the file-list sync, the bundle manager and scene flow) and
// logs what it sees; the lines are checked one by one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/bundle_container.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/test_player.h"
#include "framework/hash_helpers.h"
#include "framework/timer_scheduler.h"
#include "interpreter/boxing.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_list.h"
#include "interpreter/script_types.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_host.h"

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// Creates the parent folders first, because ofstream does not. The stream is a temporary, so the
// file is flushed and closed before the function returns.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Fills in the bundle's hash.
std::string BundleBytes(engine::BundleContents& contents) {
  // The hash is set during the write, so a caller that needs contents.hash must read it after this
  // call.
  std::vector<uint8_t> bytes = engine::WriteBundle(contents);
  return std::string(bytes.begin(), bytes.end());
}

class ServicesModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side in separate folders. remove_all
    // then clears whatever an earlier process with the same id left behind.
    root_ = fs::temp_directory_path() / ("services_test_" + std::to_string(getpid()));
    fs::remove_all(root_);
    const fs::path content = root_ / "data" / host::kContentFolderName;
    fs::create_directories(content);
    fs::copy_file(SERVICES_FIXTURE, content / "game.dll");
    // The fixture's symbols lie beside it with ".mdb" appended and are stored here under the name
    // game.pdb.
    fs::copy_file(std::string(SERVICES_FIXTURE) + ".mdb", content / "game.pdb");
    WriteBundles();
    WriteSite();

    // The script host is one shared instance, so what an earlier test left in it is cleared before
    // this test's player is built on the new data folder.
    host::ScriptHost::Instance()->ClearInstance();
    world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string());
    for (const char* name : {"Hall", "Cellar"}) {
      // The builder may run after this loop has ended, so it captures name by value; the pointer
      // stays good because it refers to a string literal. "Hall" gives an object called
      // "HallRoot".
      engine::SceneManager::RegisterBuilder(
          name, [name](engine::Scene&) { engine::GameObject::Create(std::string(name) + "Root"); });
    }
    // Hall is the starting scene. Cellar is just registered here, ready for the scene calls in
    // BundlesAndScenes.
    engine::SceneManager::LoadScene("Hall");
    host::ScriptHost* host = host::ScriptHost::Instance();
    host->Init(host::kModuleName);
    // Fatal, because the runtime is used for the type lookup right after.
    ASSERT_TRUE(host->IsLoaded());
    probe_ = host->Runtime()->GetType("Services.Probe");
    ASSERT_NE(probe_, nullptr);
  }

  void TearDown() override {
    // Timers, bundle manager and script host live outside the fixture, so they are cleared by hand
    // or their state would reach the next test. Timers go first, while the player still exists,
    // and the folder goes last, after the objects that were given paths in it.
    fw::TimerScheduler::ClearAll();
    world_.reset();
    host::BundleManager::Reset();
    host::ScriptHost::Instance()->ClearInstance();
    fs::remove_all(root_);
  }

  // Local bundles below <root>/bundles/iOS: the manifest, one with a text asset, one with a
  // scene.
  void WriteBundles() {
    const fs::path folder = root_ / "bundles" / "iOS";
    engine::BundleContents cards;
    cards.name = "cards";
    cards.assets = {{"ace", "TextAsset", {'s', 'p', 'a', 'd', 'e', 's'}}};
    engine::BundleContents vault;
    vault.name = "scene_Vault";
    vault.scenes = {{"Vault", {"VaultRoot"}}};
    // Both bundles are turned into bytes before the manifest is put together, because that step
    // fills in cards.hash and vault.hash, which the manifest entries copy. Building the manifest
    // first would record unset hashes.
    const std::string cards_bytes = BundleBytes(cards);
    const std::string vault_bytes = BundleBytes(vault);
    WriteFile(folder / "cards", cards_bytes);
    WriteFile(folder / "scene_Vault", vault_bytes);
    engine::BundleContents manifest;
    // The manifest bundle bears the name of the platform folder it lies in, which gives
    // bundles/iOS/iOS.
    manifest.name = "iOS";
    manifest.assets = {
        {"AssetBundleManifest", "AssetBundleManifest",
         engine::WriteManifest({{"cards", cards.hash, {}}, {"scene_Vault", vault.hash, {}}})}};
    WriteFile(folder / "iOS", BundleBytes(manifest));
  }

  // A content folder the file-list sync reads: a document listing two files, one of which is
  // already in the data folder with the listed MD5.
  void WriteSite() {
    // These are ten bytes, matching the size 10 written in the document below. fresh.txt has no
    // copy in the data folder, so the FileListSync test expects it alone in the queue.
    const std::string kept = "kept bytes";
    WriteFile(root_ / "data" / host::kContentFolderName / "kept.txt", kept);
    WriteFile(root_ / "site" / "content.json",
              R"({"platform": "iOS", "revision": "r9", "files": [)"
              R"({"name": "kept.txt", "md5": ")" +
                  fw::Md5HexHelper::HashString(kept) +
                  R"(", "size": 10}, {"name": "fresh.txt", "md5": "00", "size": 1}],)"
                  R"("bundles": ["ui", "cards"], "app": {"version": "1.2.0"}})");
  }

  // Invokes a method of Services.Probe with an empty instance slot and returns its result as an
  // object. The arguments' runtime types select the overload, so an argument must not be null.
  rt::Ref<rt::Object> Call(const char* name, std::vector<rt::Ref<rt::Object>> arguments = {}) {
    host::ScriptHost* host = host::ScriptHost::Instance();
    std::vector<interp::IScriptType*> types;
    std::vector<interp::ScriptSlot> slots;
    for (const auto& a : arguments) {
      types.push_back(host->Runtime()->GetType(a->GetType()));
      slots.push_back(interp::ObjectToSlot(a, a->GetType()));
    }
    interp::ScriptTypeList list(types);
    interp::IScriptMethod* method = probe_->GetMethod(name, &list);
    // Reports an unknown name and returns a null reference instead of invoking through a null
    // method.
    if (!method) {
      ADD_FAILURE() << "no method " << name;
      return nullptr;
    }
    interp::ScriptSlot result;
    try {
      result = method->Invoke(host->ThreadContext(), {}, slots, false);
    } catch (const rt::ManagedException&) {
      // Managed faults pass through with no failure added, because the test of refused calls
      // expects to catch them.
      throw;
    } catch (...) {
      // For other exceptions the lines logged so far are added as failures, since they show how
      // far the module got. Seen also empties the log.
      for (const auto& line : Seen()) ADD_FAILURE() << "seen before the fault: " << line;
      throw;
    }
    // A value held in a cell is boxed and a reference is passed on as it is, so a caller can unbox
    // a bool result directly.
    return result.IsCell() ? interp::BoxCell(result.Cell()) : result.Ref();
  }

  static rt::Ref<rt::Object> Text(const std::string& text) { return rt::String::FromUtf8(text); }

  // The module's lines since the last call.
  Lines Seen() {
    Lines lines;
    for (const auto& e : log_.Entries()) {
      // "[svc] " has six characters, hence substr(6).
      if (e.message.starts_with("[svc] ")) lines.push_back(e.message.substr(6));
    }
    // Empties the whole log, lines without the prefix included, so the next check sees just what
    // was logged after this one. Calling Seen twice in a row gives an empty second list.
    log_.Clear();
    return lines;
  }

  void Frames(int count) { world_->Frames(count); }
  // Downloads finish on their own threads in real time: frames until `done`, at most 10 s.
  template <typename Done>
  bool FramesUntil(Done done) {
    // The predicate runs after each frame and before the sleep, so it must bear repeated calls.
    // The limit comes from 1000 sleeps of 10 ms; the frames' own running time comes on top.
    for (int i = 0; i < 1000; ++i) {
      Frames(1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  fs::path root_;
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
  interp::IScriptType* probe_ = nullptr;
};

TEST_F(ServicesModuleTest, TimersAreNamedByTheirMethodsAndCancelledByName) {
  Call("Timers");
  EXPECT_EQ(Seen(), (Lines{"timer names: Named, anonymous, False",
                           "timer descriptions: Named(), anonymous()",
                           "after none and empty: True, True"}));
  // One frame leaves a single active timer, the anonymous one, and the next frame leaves none.
  // Running both frames at once would lose the middle state.
  Frames(1);
  Call("TimersAfter");
  EXPECT_EQ(Seen(), (Lines{"after Named: 1 active, anonymous()"}));
  Frames(1);
  Call("TimersEnd");
  EXPECT_EQ(Seen(), (Lines{"after anonymous: 0 active"}));
}

TEST_F(ServicesModuleTest, FrameworkServices) {
  Call("Preferences");
  EXPECT_EQ(Seen(), (Lines{"raw before load: none", "prefs loading True", "prefs loaded",
                           "raw after load: True", "prefs changed 1 TableTheme", "prefs saved",
                           "music False", "types: System.Boolean, TableTheme, none"}));
  Call("Hashes");
  // The MD5 digest of "abc" is printed by two routes, which have to agree.
  EXPECT_EQ(Seen(), (Lines{"md5 abc 900150983cd24fb0d6963f7d28e17f72",
                           "hex md5 abc 900150983cd24fb0d6963f7d28e17f72", "verify sha1 True False",
                           "sha256 length 32", "version 1.2.0 1.2."}));
  Call("Registry");
  EXPECT_EQ(Seen(), (Lines{"groups before: none",
                           "groups 2 lobby:seat=System.Object table=5 cashier:chips=many "}));
  Call("Typed");
  EXPECT_EQ(Seen(), (Lines{"d 7 2.5 s 3", "back f 6 1.5 flags 3 True keys 4", "array 5 7 8",
                           "json names 3 a none b"}));
}

TEST_F(ServicesModuleTest, MissingArgumentsAndOtherRefusalsAreManagedFaults) {
  struct Case {
    const char* call;
    const char* fault;  // none: any managed fault
  };
  // The position of a row is the number handed to Refused, from 0 for HashString(null) to 10 for
  // FindGroup. The module picks its call by that number, so a row added, removed or moved here
  // needs the same change there.
  const Case cases[] = {
      {"HashString(null)", "System.ArgumentNullException"},
      {"HashBytes(null)", "System.ArgumentNullException"},
      {"HexDigest(null, text)", "System.NullReferenceException"},
      {"HexDigest(md5, null)", "System.ArgumentNullException"},
      {"NormalizeVersion(null, 2, \"0\")", "System.NullReferenceException"},
      {"VersionCompare(text, null, 2)", "System.NullReferenceException"},
      {"FileListSync into another folder", "System.ArgumentException"},
      {"FileListSync into the data folder", "System.ArgumentException"},
      {"GetTypedValue of a missing key", nullptr},
      {"a text array value with a none text", "System.ArgumentNullException"},
      {"FindGroup before any group", "System.NullReferenceException"},
  };
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
    try {
      Call("Refused", {rt::Box(i)});
      // Reached when the call returns without a fault. The loop then goes on, so one run covers
      // all the cases.
      ADD_FAILURE() << cases[i].call << " was accepted";
    } catch (const rt::ManagedException& fault) {
      if (cases[i].fault) {
        // Compares the exact type name, so a derived type does not pass for its base:
        // System.ArgumentNullException would fail where System.ArgumentException is listed.
        EXPECT_EQ(fault.Object()->GetType()->FullName(), cases[i].fault) << cases[i].call;
      }
    }
  }
}

TEST_F(ServicesModuleTest, SingletonsAndTheContentUpdater) {
  Call("Singletons");
  EXPECT_EQ(Seen(), (Lines{"scene flow False True True False", "event bridge False True True False",
                           "connection manager True True False"}));
  // The bridge's two lines are not in the log checked above; they appear once frames have run.
  Frames(3);
  EXPECT_EQ(Seen(),
            (Lines{"event bridge attached to host::ScriptEventBridge", "event bridge started"}));

  Call("Updater");
  EXPECT_EQ(Seen(),
            (Lines{"updater False", "updater True False none", "remote base file:///nowhere/1.2",
                   "event1", "event5", "document none", "document r7 5"}));
  // The version check fetches the content document from the address the settings give.
  Lines seen;
  // Seen empties the log, so the predicate stores what it took in the outer variable; otherwise
  // the awaited line would be lost. The result is not tested here because a timeout leaves seen
  // empty and the comparison below fails.
  FramesUntil([&] {
    seen = Seen();
    return !seen.empty();
  });
  EXPECT_EQ(seen, (Lines{"updater error True"}));
}

TEST_F(ServicesModuleTest, FileListSync) {
  Call("Sync", {Text("file://" + (root_ / "site").string())});
  // Polls the module once per frame through a boxed bool. The assertion is fatal, so SyncEnd is
  // not asked for a result before the sync has finished.
  ASSERT_TRUE(FramesUntil([&] { return rt::Unbox<bool>(Call("SyncDone").get()); }));
  Call("SyncEnd");
  EXPECT_EQ(Seen(), (Lines{"sync error '' queue fresh.txt bundles 2 revision r9 app 1.2.0"}));
}

TEST_F(ServicesModuleTest, BundlesAndScenes) {
  Call("Bundles", {Text((root_ / "bundles").string())});
  EXPECT_EQ(Seen(), (Lines{"platform iOS none", "source dir True", "base ends True"}));
  // The calls come in stages with frames in between, because requests made in one stage need
  // frames to complete before the next stage uses them.
  Frames(2);
  Call("BundlesLoad");
  // Asked while the name is remapped and again when the bundle loads.
  EXPECT_EQ(Seen(),
            (Lines{"manifest True True", "override asked for cards", "override asked for cards"}));
  Frames(2);
  Call("BundlesUse");
  EXPECT_EQ(Seen(), (Lines{"ace True spades", "cards loaded True 1", "missing none",
                           "cards unloaded", "cards loaded False"}));
  Frames(4);
  Call("BundlesEnd");
  EXPECT_EQ(Seen(), (Lines{"vault: loaded, loading False"}));

  Call("Scenes");
  Frames(2);
  Call("ScenesRun");
  // Two frames after Scenes, Cellar is still not loaded; it counts as loaded after ScenesRun and
  // two more frames.
  EXPECT_EQ(Seen(), (Lines{"cellar after made: not loaded"}));
  Frames(2);
  Call("ScenesActivate");
  EXPECT_EQ(Seen(), (Lines{"cellar after run: loaded", "unload active: none"}));
  Frames(2);
  Call("ScenesEnd");
  // One scene is left: Hall, loaded in SetUp, and Vault, loaded from its bundle, are both gone.
  EXPECT_EQ(Seen(), (Lines{"scenes: 1 Cellar"}));
}

}  // namespace
