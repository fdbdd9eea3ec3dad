// The script host's two costs on the main road:
// - start-up: from the first tick (the launcher in the first scene, the main scene already
//   active) to the sample module's entry object's awake: the launcher's frame ends, the module
//   read and loaded, bindings registered, the entry bridge added and set up, the entry class's
//   constructor, Attach and Awake (which schedules a timer and starts a coroutine); against a
//   baseline of reading the two files and loading them into a bare interpreter runtime;
// - one forwarded engine message (the bridge's Update into an interpreted method that counts),
//   against a native virtual call doing the same and the interpreter's own invoke of that
//   method without the bridge.
// The counters give each figure, the baselines and the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The code module's file names, as the host reads them.
std::string ModuleFile(const char* suffix) { return std::string(host::kModuleName) + suffix; }

// A persistent data folder with `module` and its symbols where the host reads them.
fs::path DataFolder(const std::string& name, const std::string& module) {
  fs::path path =
      fs::temp_directory_path() / ("scripthost_bench_" + std::to_string(getpid())) / name;
  fs::create_directories(path / host::kContentFolderName);
  const fs::path content = path / host::kContentFolderName;
  fs::copy_file(module, content / ModuleFile(".dll"), fs::copy_options::overwrite_existing);
  fs::copy_file(module + ".mdb", content / ModuleFile(".pdb"),
                fs::copy_options::overwrite_existing);
  return path;
}

const fs::path& SampleFolder() {
  static const fs::path folder = DataFolder("sample", HOST_SAMPLE_MODULE_PATH);
  return folder;
}

const fs::path& CounterFolder() {
  static const fs::path folder = DataFolder("counter", SCRIPT_MODULE);
  return folder;
}

// Keeps the engine log quiet while a benchmark runs.
class QuietLog {
 public:
  QuietLog() : previous_(engine::Debug::SetSink(&sink_)) {}
  ~QuietLog() { engine::Debug::SetSink(previous_); }

 private:
  QuietSink sink_;
  engine::LogSink* previous_;
};

template <typename F>
double NanosecondsPerCall(F&& f, int calls) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / calls;
}

std::vector<uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The baseline: the two files read and loaded into a bare interpreter runtime.
void ReadAndLoad(interp::IScriptLogger* logger) {
  const fs::path folder = SampleFolder() / host::kContentFolderName;
  std::vector<uint8_t> module = Read(folder / ModuleFile(".dll"));
  std::vector<uint8_t> symbols = Read(folder / ModuleFile(".pdb"));
  interp::ScriptRuntime runtime(logger);
  runtime.LoadModule(module, symbols);
  benchmark::DoNotOptimize(runtime.Module());
}

constexpr int kMaxStartupFrames = 1000;

void BM_StartupToAwake(benchmark::State& state) {
  QuietLog quiet;
  double startup_ms = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    host::ScriptHost::Instance()->ClearInstance();
    auto world = std::make_unique<engine::TestPlayer>(SampleFolder().string());
    engine::SceneManager::RegisterBuilder(host::kUpdateSceneName, [](engine::Scene&) {});
    engine::SceneManager::RegisterBuilder(host::kMainSceneName, [](engine::Scene&) {});
    engine::Handle<host::AppLauncher> launcher;
    engine::SceneManager::RegisterBuilder("Boot", [&](engine::Scene&) {
      launcher = engine::GameObject::Create("Launcher")->AddComponent<host::AppLauncher>();
      launcher->entry_class_name = HOST_SAMPLE_ENTRY_CLASS;
      launcher->persist = true;
    });
    engine::SceneManager::LoadScene("Boot");
    engine::SceneManager::LoadScene(host::kMainSceneName);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    // A module that does not load never reaches the entry's awake: a bounded wait, then a
    // failed run rather than a benchmark that spins forever.
    for (int frame = 0; !launcher->EntryBridge() || !launcher->EntryBridge()->AwakeDone();
         ++frame) {
      if (frame == kMaxStartupFrames) {
        std::fprintf(stderr, "scripthost_bench: the sample module's entry never woke\n");
        std::exit(1);
      }
      world->Frame();
    }
    startup_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  host::ScriptHost::Instance()->ClearInstance();
  QuietLogger logger;
  const double baseline_ms = NanosecondsPerCall([&] { ReadAndLoad(&logger); }, 200) / 1e6;
  startup_ms /= static_cast<double>(runs);
  state.counters["startup_ms"] = startup_ms;
  state.counters["read_load_ms"] = baseline_ms;
  state.counters["ratio"] = startup_ms / baseline_ms;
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

// A loaded host with a bridge bound to the counting class.
struct LoadedBridge {
  LoadedBridge() : world(CounterFolder().string()) {
    host::ScriptHost::Instance()->ClearInstance();
    host::ScriptHost::Instance()->Init(host::kModuleName);
    bridge = engine::GameObject::Create("Counter")->AddComponent<host::ScriptBehaviourBridge>();
    bridge->class_name = "Fixture.Counter";
    bridge->Invoke(host::ScriptBehaviourBridge::kAwakeMethod);
    if (!bridge->ScriptInstance()) {
      std::fprintf(stderr, "scripthost_bench: the counting module did not load\n");
      std::exit(1);
    }
  }
  ~LoadedBridge() { host::ScriptHost::Instance()->ClearInstance(); }
  QuietLog quiet;
  engine::TestPlayer world;
  engine::Handle<host::ScriptBehaviourBridge> bridge;
};

void BM_MessageForwarded(benchmark::State& state) {
  LoadedBridge loaded;
  host::ScriptBehaviourBridge* bridge = loaded.bridge.get();
  for (auto _ : state) bridge->Update();

  constexpr int kCalls = 1000000;
  const double forwarded_ns = NanosecondsPerCall([&] { bridge->Update(); }, kCalls);
  host::ScriptHost* host = host::ScriptHost::Instance();
  interp::IScriptMethod* update = host->Runtime()
                                      ->GetType("Fixture.Counter")
                                      ->GetMethod("Update", &interp::ScriptTypeList::Empty());
  interp::ScriptSlot self(bridge->ScriptInstance());
  const double interpreter_ns =
      NanosecondsPerCall([&] { update->Invoke(host->ThreadContext(), self, {}); }, kCalls);
  std::unique_ptr<Updatable> counter = std::make_unique<NativeCounter>();
  Updatable* target = counter.get();
  benchmark::DoNotOptimize(target);
  const double native_ns = NanosecondsPerCall(
      [&] {
        target->Update();
        benchmark::ClobberMemory();
      },
      kCalls);
  state.counters["forwarded_ns"] = forwarded_ns;
  state.counters["interpreter_ns"] = interpreter_ns;
  state.counters["native_ns"] = native_ns;
  state.counters["bridge_ns"] = forwarded_ns - interpreter_ns;
  state.counters["ratio"] = forwarded_ns / native_ns;
}
BENCHMARK(BM_MessageForwarded);

}  // namespace

BENCHMARK_MAIN();
