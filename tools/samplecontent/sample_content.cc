// samplecontent: builds a content tree as the content server serves it, from a description of
// its asset bundles, the game module and the module's symbol file:
//   samplecontent DESCRIPTION.json MODULE.dll SYMBOLS OUTPUT_DIR
// For each platform of the description it writes, below OUTPUT_DIR/<app version>/<platform>/:
//   content/game.dll, content/game.pdb   the module and its symbol file
//   content/content.json                 the content document with their MD5 values and sizes
//   <platform>                           the manifest bundle listing every bundle and its hash
//   <bundle name>                        each described bundle
// OUTPUT_DIR is replaced as a whole, so nothing of an earlier description stays behind.
//
// The description (paths of asset files are relative to the description's folder):
//   {"appVersion": "1.2", "platforms": ["iOS"], "revision": "...",
//    "app": {the content document's app record},
//    "bundles": [{"name": "scene_main", "dependencies": ["ui"],
//                 "scenes": [{"name": "Main", "roots": ["Table"]}],
//                 "assets": [{"name": "strings", "type": "TextAsset", "file": "a/strings.txt"}]}]}
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/asset_bundle.h"
#include "engine/bundle_container.h"
#include "framework/hash_helpers.h"
#include "scripthost/content_document.h"
#include "scripthost/content_paths.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kModuleFile = "game.dll";
constexpr const char* kSymbolFile = "game.pdb";
constexpr const char* kManifestAsset = "AssetBundleManifest";

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Names become file names in the tree.
const std::string& PlainName(const std::string& name, const char* what) {
  if (!host::IsSafeContentName(name)) {
    throw std::runtime_error(std::string(what) + " \"" + name + "\" is not a plain file name");
  }
  return name;
}

// Asset files stay inside the description's folder.
fs::path AssetPath(const fs::path& root, const std::string& file) {
  fs::path relative(file);
  if (file.empty() || relative.is_absolute()) {
    throw std::runtime_error("asset file \"" + file + "\" is not a relative path");
  }
  for (const auto& part : relative) {
    if (part == "..") throw std::runtime_error("asset file \"" + file + "\" leaves its folder");
  }
  return root / relative;
}

engine::BundleContents Bundle(const Json& description, const fs::path& root) {
  engine::BundleContents bundle;
  bundle.name = PlainName(description.at("name").get<std::string>(), "bundle");
  bundle.dependencies = description.value("dependencies", std::vector<std::string>());
  for (const Json& scene : description.value("scenes", Json::array())) {
    bundle.scenes.push_back(
        {scene.at("name").get<std::string>(), scene.value("roots", std::vector<std::string>())});
  }
  for (const Json& asset : description.value("assets", Json::array())) {
    bundle.assets.push_back({asset.at("name").get<std::string>(),
                             asset.at("type").get<std::string>(),
                             ReadFile(AssetPath(root, asset.at("file").get<std::string>()))});
  }
  return bundle;
}

Json FileEntry(const std::string& name, const std::vector<uint8_t>& bytes) {
  return {{"name", name},
          {"md5", fw::Md5HexHelper::HashBytes(bytes)},
          {"size", static_cast<int64_t>(bytes.size())}};
}

void WritePlatform(const Json& description, const fs::path& root, const std::string& platform,
                   const std::vector<uint8_t>& module, const std::vector<uint8_t>& symbols,
                   const fs::path& folder) {
  const fs::path content = folder / host::kContentFolderName;
  fs::create_directories(content);
  WriteFile(content / kModuleFile, module);
  WriteFile(content / kSymbolFile, symbols);

  std::vector<engine::ManifestEntry> manifest;
  Json bundle_names = Json::array();
  for (const Json& item : description.at("bundles")) {
    engine::BundleContents bundle = Bundle(item, root);
    WriteFile(folder / bundle.name, engine::WriteBundle(bundle));
    manifest.push_back({bundle.name, bundle.hash, bundle.dependencies});
    bundle_names.push_back(bundle.name);
  }
  engine::BundleContents manifest_bundle;
  manifest_bundle.name = platform;
  manifest_bundle.assets.push_back(
      {kManifestAsset, engine::AssetBundleManifest::kTypeName, engine::WriteManifest(manifest)});
  WriteFile(folder / platform, engine::WriteBundle(manifest_bundle));

  Json document = {{"platform", platform},
                   {"revision", description.at("revision")},
                   {"files", {FileEntry(kModuleFile, module), FileEntry(kSymbolFile, symbols)}},
                   {"bundles", bundle_names},
                   {"app", description.at("app")}};
  std::string text = document.dump(2) + "\n";
  // The host must accept what is served: parse it the way the content update will.
  host::ParseContentDocument(text);
  WriteFile(content / host::kContentDocumentName,
            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: samplecontent DESCRIPTION.json MODULE.dll SYMBOLS OUTPUT_DIR\n";
    return 2;
  }
  try {
    const fs::path description_path = argv[1];
    std::vector<uint8_t> text = ReadFile(description_path);
    Json description = Json::parse(text.begin(), text.end());
    std::vector<uint8_t> module = ReadFile(argv[2]);
    std::vector<uint8_t> symbols = ReadFile(argv[3]);
    const fs::path output = argv[4];
    fs::remove_all(output);
    const std::string version =
        PlainName(description.at("appVersion").get<std::string>(), "version");
    for (const Json& item : description.at("platforms")) {
      const std::string platform = PlainName(item.get<std::string>(), "platform");
      WritePlatform(description, description_path.parent_path(), platform, module, symbols,
                    output / version / platform);
    }
  } catch (const std::exception& error) {
    std::cerr << "samplecontent: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
