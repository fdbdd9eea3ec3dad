// Content sync benchmark: the content update of 200 files totalling 50 MB from a loopback
// http.server, cold (empty content folder) and warm (nothing changed), against the same work
// done by the standard tools in the same run: one curl process fetching every file, then
// md5sum over them (cold), and md5sum alone (warm).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "engine/bundle_container.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/test_player.h"
#include "engine/tests/loopback_http_server.h"
#include "framework/hash_helpers.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_paths.h"
#include "scripthost/content_updater.h"

namespace {

namespace fs = std::filesystem;

// The byte total divides evenly by the file count: 52,428,800 / 200 gives files of 262,144 bytes
// each, so the integer division in Site loses nothing.
constexpr int kFiles = 200;
constexpr size_t kTotalBytes = 50u << 20;

// Builds the served tree and the client's data folder under one temporary root named by process
// id, so concurrent runs do not share files. Members initialise in declaration order, and content
// needs root to be set first.
struct Site {
  fs::path root = fs::temp_directory_path() / ("content_sync_bench_" + std::to_string(getpid()));
  fs::path content = root / "www" / "1.2" / "iOS" / host::kContentFolderName;
  std::unique_ptr<engine::testing::LoopbackHttpServer> server;
  std::vector<std::string> names;

  Site() {
    fs::remove_all(root);
    fs::create_directories(content);
    // The fixed seed gives the same file bytes, and so the same hashes, in every run.
    std::mt19937 random(7);
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (int i = 0; i < kFiles; ++i) {
      std::string body(kTotalBytes / kFiles, '\0');
      for (auto& c : body) c = static_cast<char>(random());
      const std::string name = "file" + std::to_string(i) + ".bin";
      std::ofstream(content / name, std::ios::binary) << body;
      files.push_back({{"name", name},
                       {"md5", fw::Md5HexHelper::HashBytes(std::span(
                                   reinterpret_cast<const uint8_t*>(body.data()), body.size()))}});
      names.push_back(name);
    }
    // The app version equals the "1.2" that RunUpdate puts in its settings, so the update goes on
    // to the content instead of treating the app as outdated.
    nlohmann::ordered_json doc = {{"files", files}, {"app", {{"version", "1.2"}}}};
    std::ofstream(content / host::kContentDocumentName) << doc.dump();
    std::vector<engine::ManifestEntry> entries;
    for (const char* name : {"localization", "ui", "cards", "audio", host::kMainSceneBundle}) {
      engine::BundleContents c;
      c.name = name;
      if (c.name == host::kMainSceneBundle) c.scenes = {{host::kMainSceneName, {"Root"}}};
      // Write comes before the entry is pushed because it hands c by non-const reference to
      // WriteBundle, and c.hash is read for the manifest only afterwards.
      Write(c);
      entries.push_back({c.name, c.hash, {}});
    }
    // The manifest bundle is written last, since it needs the finished entries of the other five.
    engine::BundleContents manifest;
    manifest.name = "iOS";
    manifest.assets = {{"AssetBundleManifest", "AssetBundleManifest", WriteManifest(entries)}};
    Write(manifest);
    server = std::make_unique<engine::testing::LoopbackHttpServer>(root / "www");
  }
  ~Site() {
    // Stops the server before the folder it serves is deleted.
    server.reset();
    fs::remove_all(root);
  }
  void Write(engine::BundleContents& c) {
    auto bytes = engine::WriteBundle(c);
    std::ofstream(root / "www" / "1.2" / "iOS" / c.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  fs::path Data() const { return root / "data"; }
};

// The site is built on the first call and shared by the benchmarks. Each of them calls this before
// its timed part, so generating 50 MB is not measured. As a function-local static it is destroyed
// at normal exit and also through std::exit, which removes the temporary folder.
Site& TheSite() {
  static Site site;
  return site;
}

// One update from start to the main scene.
void RunUpdate(Site& site) {
  host::BundleManager::Reset();
  engine::TestPlayer world(site.Data().string());
  auto go = engine::GameObject::Create("Updater");
  // The object stays inactive until the settings and the error handler are attached, so that the
  // updater has both when SetActive(true) below sets it going.
  go->SetActive(false);
  auto updater = go->AddComponent<host::ContentUpdater>();
  updater->SetSettings(rt::MakeRef<host::ContentSettings>("1.2", site.server->BaseUrl()));
  bool failed = false;
  updater->Error.Add([&](const std::string& message) {
    std::fprintf(stderr, "update failed: %s\n", message.c_str());
    failed = true;
  });
  go->SetActive(true);
  // Ends when the main scene is active or when the handler has set failed. The handler only sets
  // the flag, and the process exits from here, once the frame has returned.
  for (;;) {
    world.Frame(1.0 / 60);
    auto scene = engine::SceneManager::GetActiveScene();
    if (scene && scene->Name() == host::kMainSceneName) break;
    if (failed) std::exit(1);
  }
  host::BundleManager::Reset();
}

// A failed command ends the whole run, because the time of a tool that stopped early would distort
// the comparison.
void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "command failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Puts all files into one command line, so curl starts only once. Each -o names the output of the
// URL that follows it, as in "-o <out>/file0.bin <base>file0.bin".
std::string CurlCommand(Site& site, const fs::path& out) {
  std::string command = "curl -sS --fail";
  const std::string base = site.server->BaseUrl() + "/1.2/iOS/" + host::kContentFolderName + "/";
  for (const auto& name : site.names) {
    command += " -o " + (out / name).string() + " " + base + name;
  }
  return command;
}

// The pattern matches the generated names, file0.bin to file199.bin, and leaves out the content
// document, which may lie in the same folder.
std::string Md5sumCommand(const fs::path& folder) {
  return "cd " + folder.string() + " && md5sum file*.bin > /dev/null";
}

// Mean seconds per iteration by benchmark name, filled by Record and read by main for the ratios.
std::map<std::string, double> seconds;

void Record(benchmark::State& state, const std::string& name, double total) {
  seconds[name] = total / static_cast<double>(state.iterations());
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_SyncCold(benchmark::State& state) {
  Site& site = TheSite();
  double total = 0;
  for (auto _ : state) {
    // Emptying the data folder makes each iteration cold; it happens before the clock starts, so
    // deletion is not counted.
    fs::remove_all(site.Data());
    double start = Now();
    RunUpdate(site);
    double took = Now() - start;
    state.SetIterationTime(took);
    total += took;
  }
  Record(state, "cold", total);
}

void BM_SyncWarm(benchmark::State& state) {
  Site& site = TheSite();
  fs::remove_all(site.Data());
  // One untimed update fills the data folder, so even the first measured iteration finds nothing
  // to download.
  RunUpdate(site);
  double total = 0;
  for (auto _ : state) {
    double start = Now();
    RunUpdate(site);
    double took = Now() - start;
    state.SetIterationTime(took);
    total += took;
  }
  Record(state, "warm", total);
}

void BM_CurlPlusMd5sum(benchmark::State& state) {
  Site& site = TheSite();
  const fs::path out = site.root / "curl";
  double total = 0;
  for (auto _ : state) {
    fs::remove_all(out);
    // curl does not create missing folders for -o, so the emptied folder is made again before
    // timing.
    fs::create_directories(out);
    double start = Now();
    Shell(CurlCommand(site, out));
    Shell(Md5sumCommand(out));
    double took = Now() - start;
    state.SetIterationTime(took);
    total += took;
  }
  Record(state, "curl+md5sum", total);
}

// Hashes the files a sync benchmark has left in the data folder and does not fetch them itself, so
// BM_SyncCold or BM_SyncWarm must run earlier in the same process.
void BM_Md5sum(benchmark::State& state) {
  Site& site = TheSite();
  const fs::path folder = site.Data() / host::kContentFolderName;
  double total = 0;
  for (auto _ : state) {
    double start = Now();
    Shell(Md5sumCommand(folder));
    double took = Now() - start;
    state.SetIterationTime(took);
    total += took;
  }
  Record(state, "md5sum", total);
}

// Benchmarks run in the order registered here, which puts BM_Md5sum after the syncs whose files it
// reads. Manual time makes the library report the spans passed to SetIterationTime, without the
// clean-up between them.
BENCHMARK(BM_CurlPlusMd5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SyncCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SyncWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Md5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The update's log lines would drown the report.
class QuietSink : public engine::LogSink {
 public:
  void Write(const engine::LogEntry&) override {}
};

int main(int argc, char** argv) {
  QuietSink quiet;
  engine::Debug::SetSink(&quiet);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The sink is a local of main, so it is detached before it goes out of scope.
  engine::Debug::SetSink(nullptr);
  // A command-line filter can leave a benchmark out, so both keys are checked first. With 0.9 s
  // cold and 0.6 s for the tools, the line shows 1.50.
  if (seconds.count("cold") && seconds.count("curl+md5sum")) {
    std::printf("cold sync / (curl + md5sum): %.2f (target <= 1.5)\n",
                seconds["cold"] / seconds["curl+md5sum"]);
  }
  if (seconds.count("warm") && seconds.count("md5sum")) {
    std::printf("warm sync / md5sum: %.2f (target <= 1.2)\n", seconds["warm"] / seconds["md5sum"]);
  }
  return 0;
}
