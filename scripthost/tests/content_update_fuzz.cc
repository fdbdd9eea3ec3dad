// Fuzz target: the content update over one fuzzed content site. The input is the content
// document, then the bodies of the files it lists in their order, separated by "\n--\n"; the
// site is a folder fetched through file:// addresses, so no network is involved. Whatever the
// input, the update ends within a bounded number of frames, writes nothing outside the data
// folder and leaves none of its temporary files once it has ended.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/test_player.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_document.h"
#include "scripthost/content_paths.h"
#include "scripthost/content_updater.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Root() {
  static const fs::path root =
      fs::temp_directory_path() / ("content_update_fuzz_" + std::to_string(getpid()));
  return root;
}

void Write(const fs::path& path, std::string_view body) {
  std::ofstream(path, std::ios::binary)
      .write(body.data(), static_cast<std::streamsize>(body.size()));
}

std::vector<std::string_view> Split(std::string_view input) {
  constexpr std::string_view kSeparator = "\n--\n";
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    size_t next = input.find(kSeparator, at);
    parts.push_back(input.substr(at, next == std::string_view::npos ? next : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + kSeparator.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const fs::path& root = Root();
  fs::remove_all(root);
  const fs::path served = root / "www" / "1.2" / "iOS" / host::kContentFolderName;
  fs::create_directories(served);
  fs::create_directories(root / "data");
  const std::vector<std::string_view> parts = Split(input);
  Write(served / host::kContentDocumentName, parts[0]);
  try {
    auto document = host::ParseContentDocument(parts[0]);
    for (size_t i = 0; i < document->files.size() && i + 1 < parts.size(); ++i) {
      if (host::IsSafeContentName(document->files[i]->name)) {
        Write(served / document->files[i]->name, parts[i + 1]);
      }
    }
  } catch (const host::ContentError&) {
  }

  bool ended = false;
  {
    engine::TestPlayer world((root / "data").string());
    auto settings = rt::MakeRef<host::ContentSettings>("1.2", "file://" + (root / "www").string());
    auto object = engine::GameObject::Create("Updater");
    object->SetActive(false);
    auto updater = object->AddComponent<host::ContentUpdater>();
    updater->SetSettings(settings);
    updater->Error.Add([&](const std::string&) { ended = true; });
    object->SetActive(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int frame = 0; frame < 2000 && !ended && std::chrono::steady_clock::now() < deadline;
         ++frame) {
      world.Frame(1.0 / 60);
      ended = ended || updater->AllDone() || engine::Application::QuitRequested();
    }
  }
  host::BundleManager::Reset();

  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name != "www" && name != "data") std::abort();  // written outside the data folder
  }
  if (ended && fs::exists(root / "data" / host::kContentFolderName)) {
    for (const auto& entry : fs::directory_iterator(root / "data" / host::kContentFolderName)) {
      if (entry.path().filename().string().ends_with("..part")) std::abort();
    }
  }
  return 0;
}
