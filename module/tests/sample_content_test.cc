// The sample content tree is what the content update expects: per platform a content document
// that the host accepts, listing the module and its symbol file with their MD5 values, a
// manifest bundle that names every bundle with its hash, and the main scene in its bundle. The
// module loads from the tree under the names the host reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/asset_bundle.h"
#include "engine/bundle_container.h"
#include "framework/hash_helpers.h"
#include "interpreter/script_runtime.h"
#include "scripthost/content_document.h"
#include "scripthost/content_paths.h"

namespace {

namespace fs = std::filesystem;

// Reads the file whole. The stream check is an EXPECT because gtest's ASSERT macros cannot be used
// in a function that returns a value; after a failed open the caller gets an empty vector and goes
// on.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the bytes exactly as ReadFile gives them, with no line-end translation or decoding.
std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

class QuietLogger final : public interp::IScriptLogger {
 public:
  void Info(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Error(const std::string&) override {}
};

// The parameter is a platform name such as "iOS". It serves as the folder name, as the platform
// expected in the document, and as both the file name and the inner name of the manifest bundle.
class SampleContentTest : public ::testing::TestWithParam<std::string> {
 protected:
  fs::path PlatformRoot() const {
    return fs::path(HOST_SAMPLE_CONTENT_DIR) / HOST_SAMPLE_APP_VERSION / GetParam();
  }
  fs::path ContentFolder() const { return PlatformRoot() / host::kContentFolderName; }
};

TEST_P(SampleContentTest, DocumentListsTheModuleAndSymbolsWithTheirDigests) {
  auto document =
      host::ParseContentDocument(ReadText(ContentFolder() / host::kContentDocumentName));
  EXPECT_EQ(document->platform, GetParam());
  // Fatal, since the next lines index entries 0 and 1. The order of the two entries is part of the
  // check.
  ASSERT_EQ(document->files.size(), 2u);
  EXPECT_EQ(document->files[0]->name, "game.dll");
  EXPECT_EQ(document->files[1]->name, "game.pdb");
  for (const auto& file : document->files) {
    std::vector<uint8_t> bytes = ReadFile(ContentFolder() / file->name);
    EXPECT_EQ(file->md5, fw::Md5HexHelper::HashBytes(bytes)) << file->name;
    EXPECT_EQ(file->size, static_cast<int32_t>(bytes.size())) << file->name;
  }
  // The digests above tie the document to the served files; these two lines tie the served files
  // to the built module, so an outdated copy with matching digests still fails.
  EXPECT_EQ(ReadFile(ContentFolder() / "game.dll"), ReadFile(HOST_SAMPLE_MODULE_PATH));
  EXPECT_EQ(ReadFile(ContentFolder() / "game.pdb"), ReadFile(HOST_SAMPLE_SYMBOLS_PATH));
  // Compares four characters, which suits an app version of three: "1.2" expects "1.2.", so
  // "1.2.0" passes and "1.20" does not.
  EXPECT_EQ(document->app->version.substr(0, 4), std::string(HOST_SAMPLE_APP_VERSION) + ".");
}

TEST_P(SampleContentTest, ManifestNamesEveryBundleWithItsHash) {
  auto document =
      host::ParseContentDocument(ReadText(ContentFolder() / host::kContentDocumentName));
  // The platform name appears twice in this path: for iOS the file is iOS/iOS below the version
  // folder.
  engine::BundleContents manifest_bundle =
      engine::ReadBundle(ReadFile(PlatformRoot() / GetParam()));
  EXPECT_EQ(manifest_bundle.name, GetParam());
  // Fatal, because asset 0 is read next.
  ASSERT_EQ(manifest_bundle.assets.size(), 1u);
  EXPECT_EQ(manifest_bundle.assets[0].type, engine::AssetBundleManifest::kTypeName);
  std::vector<engine::ManifestEntry> manifest =
      engine::ReadManifest(manifest_bundle.assets[0].data);

  std::vector<std::string> names;
  for (const auto& entry : manifest) {
    names.push_back(entry.name);
    engine::BundleContents bundle = engine::ReadBundle(ReadFile(PlatformRoot() / entry.name));
    EXPECT_EQ(bundle.name, entry.name);
    EXPECT_EQ(bundle.hash, entry.hash) << entry.name;
    EXPECT_EQ(bundle.dependencies, entry.dependencies) << entry.name;
    for (const auto& dependency : entry.dependencies) {
      EXPECT_TRUE(fs::exists(PlatformRoot() / dependency)) << dependency;
    }
  }
  // Both comparisons are between vectors, so the order of the bundles counts as well as their
  // names.
  EXPECT_EQ(names, document->bundles);
  EXPECT_EQ(names, (std::vector<std::string>{"localization", "ui", "cards", "audio",
                                             host::kMainSceneBundle}));
}

TEST_P(SampleContentTest, MainSceneLivesInItsBundle) {
  engine::BundleContents bundle =
      engine::ReadBundle(ReadFile(PlatformRoot() / host::kMainSceneBundle));
  ASSERT_EQ(bundle.scenes.size(), 1u);
  EXPECT_EQ(bundle.scenes[0].name, host::kMainSceneName);
  EXPECT_FALSE(bundle.scenes[0].root_objects.empty());
}

TEST_P(SampleContentTest, ModuleLoadsWithItsSymbolFileUnderTheServedNames) {
  // Declared before the runtime so that it is destroyed after it, as the runtime is given a
  // pointer to it.
  QuietLogger logger;
  interp::ScriptRuntime runtime(&logger);
  runtime.LoadModule(ReadFile(ContentFolder() / "game.dll"),
                     ReadFile(ContentFolder() / "game.pdb"));
  interp::IScriptType* entry = runtime.GetType(HOST_SAMPLE_ENTRY_CLASS);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->AsInterpreted(), nullptr);
}

// Runs the four tests above once per platform, eight cases in all.
INSTANTIATE_TEST_SUITE_P(Platforms, SampleContentTest, ::testing::Values("iOS", "Android"));

}  // namespace
