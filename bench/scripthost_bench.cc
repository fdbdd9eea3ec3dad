// The script host's two costs on the main road:
// - start-up: from the first tick with the main scene active to the entry object's awake (the
//   module read and loaded, bindings registered, the entry bridge added and set up), against a
//   baseline of reading the two files and loading them into a bare interpreter runtime;
// - one forwarded engine message (the bridge's Update into an interpreted method that counts),
//   against a native virtual call doing the same and the interpreter's own invoke of that
//   method without the bridge.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/test_player.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_types.h"
#include "scripthost/app_launcher.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/script_host.h"

namespace {

namespace fs = std::filesystem;

class QuietSink : public engine::LogSink {
 public:
  void Write(const engine::LogEntry&) override {}
};

class QuietLogger : public interp::IScriptLogger {
 public:
  void Info(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Error(const std::string&) override {}
};

fs::path DataFolder() {
  static const fs::path folder = [] {
    fs::path path = fs::temp_directory_path() / ("scripthost_bench_" + std::to_string(getpid()));
    fs::create_directories(path / host::kContentFolderName);
    fs::copy_file(SCRIPT_MODULE, path / host::kContentFolderName / "Game.dll",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(std::string(SCRIPT_MODULE) + ".mdb", path / host::kContentFolderName / "Game.pdb",
                  fs::copy_options::overwrite_existing);
    return path;
  }();
  return folder;
}

std::vector<uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BM_StartupBaseline_ReadAndLoad(benchmark::State& state) {
  const fs::path folder = DataFolder() / host::kContentFolderName;
  QuietLogger logger;
  for (auto _ : state) {
    std::vector<uint8_t> module = Read(folder / "Game.dll");
    std::vector<uint8_t> symbols = Read(folder / "Game.pdb");
    interp::ScriptRuntime runtime(&logger);
    runtime.LoadModule(module, symbols);
    benchmark::DoNotOptimize(runtime.Module());
  }
}
BENCHMARK(BM_StartupBaseline_ReadAndLoad)->Unit(benchmark::kMillisecond);

// Time from the tick that sees the main scene to the entry object's awake; the frames before
// (engine boot, the launcher's first steps) are outside the measurement.
void BM_StartupToAwake(benchmark::State& state) {
  QuietSink quiet;
  engine::LogSink* previous = engine::Debug::SetSink(&quiet);
  for (auto _ : state) {
    state.PauseTiming();
    host::ScriptHost::Instance()->ClearInstance();
    auto world = std::make_unique<engine::TestPlayer>(DataFolder().string());
    engine::SceneManager::RegisterBuilder(host::kUpdateSceneName, [](engine::Scene&) {});
    engine::SceneManager::RegisterBuilder(host::kMainSceneName, [](engine::Scene&) {});
    engine::Handle<host::AppLauncher> launcher;
    engine::SceneManager::RegisterBuilder("Boot", [&](engine::Scene&) {
      launcher = engine::GameObject::Create("Launcher")->AddComponent<host::AppLauncher>();
      launcher->entry_class_name = "Fixture.Counter";
      launcher->persist = true;
    });
    engine::SceneManager::LoadScene("Boot");
    world->Frame();
    engine::SceneManager::LoadScene(host::kMainSceneName);
    state.ResumeTiming();
    while (!launcher->EntryBridge() || !launcher->EntryBridge()->AwakeDone()) world->Frame();
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  host::ScriptHost::Instance()->ClearInstance();
  engine::Debug::SetSink(previous);
}
BENCHMARK(BM_StartupToAwake)->Unit(benchmark::kMillisecond);

struct Updatable {
  virtual ~Updatable() = default;
  virtual void Update() = 0;
};
struct NativeCounter : Updatable {
  void Update() override { ++frames; }
  int32_t frames = 0;
};

void BM_MessageBaseline_NativeUpdate(benchmark::State& state) {
  std::unique_ptr<Updatable> counter = std::make_unique<NativeCounter>();
  Updatable* target = counter.get();
  benchmark::DoNotOptimize(target);
  for (auto _ : state) {
    target->Update();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MessageBaseline_NativeUpdate);

// A loaded host with a bridge bound to the counting class.
struct LoadedBridge {
  LoadedBridge() : world(DataFolder().string()) {
    host::ScriptHost::Instance()->ClearInstance();
    host::ScriptHost::Instance()->Init(host::kModuleName);
    bridge = engine::GameObject::Create("Counter")->AddComponent<host::ScriptBehaviourBridge>();
    bridge->class_name = "Fixture.Counter";
    bridge->Invoke(host::ScriptBehaviourBridge::kAwakeMethod);
  }
  ~LoadedBridge() { host::ScriptHost::Instance()->ClearInstance(); }
  engine::TestPlayer world;
  engine::Handle<host::ScriptBehaviourBridge> bridge;
};

void BM_MessageInterpreterInvoke(benchmark::State& state) {
  LoadedBridge loaded;
  host::ScriptHost* host = host::ScriptHost::Instance();
  interp::IScriptMethod* update = host->Runtime()
                                      ->GetType("Fixture.Counter")
                                      ->GetMethod("Update", &interp::ScriptTypeList::Empty());
  interp::ScriptSlot self(loaded.bridge->ScriptInstance());
  for (auto _ : state) update->Invoke(host->ThreadContext(), self, {});
}
BENCHMARK(BM_MessageInterpreterInvoke);

void BM_MessageForwarded(benchmark::State& state) {
  LoadedBridge loaded;
  host::ScriptBehaviourBridge* bridge = loaded.bridge.get();
  for (auto _ : state) bridge->Update();
}
BENCHMARK(BM_MessageForwarded);

}  // namespace

BENCHMARK_MAIN();
