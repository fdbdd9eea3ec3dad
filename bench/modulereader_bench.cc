// Opening mscorlib.dll and decoding all its method bodies. Targets: open (deferred) under 5 ms,
// open plus every body under 150 ms. The baseline is one copy of the image bytes, the least any
// reader that owns its input must do; counters give milliseconds and the ratio to it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "modulereader/module.h"

namespace {

constexpr const char* kMscorlib = "/usr/lib/mono/4.5/mscorlib.dll";

// The file is read on the first call and kept for the life of the process, so later calls return
// the same vector. A file that cannot be opened yields an empty one.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = [] {
    std::ifstream in(kMscorlib, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return image;
}

// Averages 20 copies. The target is allocated and zero-filled before the clock starts, so neither
// cost is counted.
double CopyMilliseconds() {
  const auto& image = Image();
  std::vector<uint8_t> copy(image.size());
  auto start = std::chrono::steady_clock::now();
  constexpr int kRounds = 20;
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(copy.data(), image.data(), image.size());
    // Nothing reads the copy, so without these two barriers the compiler could drop the memcpy.
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
}

// Takes the sum over all iterations, so it must run after the loop: 400 ms over 100 iterations
// gives reader_ms 4, and against a 2 ms copy a ratio of 2.
void Report(benchmark::State& state, double total_ms) {
  double per_iteration = total_ms / static_cast<double>(state.iterations());
  double baseline = CopyMilliseconds();
  state.counters["reader_ms"] = per_iteration;
  state.counters["copy_ms"] = baseline;
  state.counters["ratio"] = per_iteration / baseline;
}

void BM_Open(benchmark::State& state) {
  if (!std::filesystem::exists(kMscorlib)) {
    state.SkipWithError("mscorlib.dll is not installed");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto module = cil::Module::Read(std::span<const uint8_t>(Image()));
    benchmark::DoNotOptimize(module->Types().size());
    // The clock is read while the module is still alive, so its destruction is left out of
    // reader_ms but counts in the library's own time.
    total +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, total);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_OpenAndDecodeAllBodies(benchmark::State& state) {
  if (!std::filesystem::exists(kMscorlib)) {
    state.SkipWithError("mscorlib.dll is not installed");
    return;
  }
  double total = 0;
  size_t instructions = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto module = cil::Module::Read(std::span<const uint8_t>(Image()));
    // Restarted each iteration, so the counter reports one pass and not the sum of all.
    instructions = 0;
    // Metadata rows count from 1, hence the inclusive bound; row 1 becomes token 0x06000001.
    for (uint32_t row = 1; row <= module->MethodDefinitionCount(); ++row) {
      const auto* method = module->ResolveMethod(0x06000000 | row)->As<cil::MethodDefinition>();
      // A method with a null body adds nothing to the count.
      if (const cil::MethodBody* body = method->Body()) instructions += body->Instructions().size();
    }
    benchmark::DoNotOptimize(instructions);
    total +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["instructions"] = static_cast<double>(instructions);
  Report(state, total);
}
BENCHMARK(BM_OpenAndDecodeAllBodies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
