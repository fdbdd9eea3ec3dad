// Measures the managed object model's hot paths against direct C++ in the same run and prints
// the ratios: a bound two-argument instance call through the registry with boxed arguments
// against a direct virtual call, boxing and unboxing an Int32 against a plain copy, and UTF-8 to
// String conversion against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/binding.h"

namespace {

class Adder : public rt::Object {
 public:
  virtual int32_t Add(int32_t a, int32_t b) { return a + b + bias_; }
  int32_t bias_ = 0;
};

rt::Type* AdderType() {
  static rt::Type* type = [] {
    return rt::ClassBinder<Adder>(rt::TypeRegistry::Instance(), {.full_name = "Bench.Adder"})
        .Constructor<>()
        .Method("Add", &Adder::Add)
        .type();
  }();
  return type;
}

void BM_DirectVirtualCall(benchmark::State& state) {
  rt::Ref<Adder> adder = rt::MakeRef<Adder>();
  Adder* volatile target = adder.get();
  int32_t a = 1, b = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(target->Add(a, b));
  }
}
BENCHMARK(BM_DirectVirtualCall);

// The arguments are boxed once; the method neither widens nor writes them back, so the array is
// reused as it is.
void BM_BoundCallThroughRegistry(benchmark::State& state) {
  rt::Type* type = AdderType();
  rt::Ref<rt::Object> adder = type->CreateInstance();
  rt::MethodInfo* add = type->GetMethod("Add", {rt::Core().Int32, rt::Core().Int32});
  rt::Ref<rt::Object> args[2] = {rt::Box(int32_t{1000}), rt::Box(int32_t{2000})};
  for (auto _ : state) {
    rt::Ref<rt::Object> result = add->Invoke(adder, args);
    benchmark::DoNotOptimize(result.get());
  }
}
BENCHMARK(BM_BoundCallThroughRegistry);

// As an interpreter calls: each argument boxed from a plain value for the call.
void BM_BoundCallWithFreshBoxes(benchmark::State& state) {
  rt::Type* type = AdderType();
  rt::Ref<rt::Object> adder = type->CreateInstance();
  rt::MethodInfo* add = type->GetMethod("Add", {rt::Core().Int32, rt::Core().Int32});
  int32_t a = 1000, b = 2000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    rt::Ref<rt::Object> args[2] = {rt::Box(a), rt::Box(b)};
    rt::Ref<rt::Object> result = add->Invoke(adder, args);
    benchmark::DoNotOptimize(result.get());
  }
}
BENCHMARK(BM_BoundCallWithFreshBoxes);

void BM_CopyInt32(benchmark::State& state) {
  int32_t value = 12345;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    int32_t copy = value;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyInt32);

void BM_BoxUnboxInt32(benchmark::State& state) {
  rt::PrimitiveTypeOf<int32_t>();  // the registry is built outside the timed loop
  int32_t value = 12345;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    rt::Ref<rt::Object> box = rt::Box(value);
    int32_t back = rt::Unbox<int32_t>(box);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_BoxUnboxInt32);

std::string SampleText() {
  // Mostly ASCII with some accented letters and symbols, as game texts are.
  std::string unit =
      "Player joined the table \xE2\x80\x94 caf\xC3\xA9 bet 1,250 chips \xE2\x99\xA0 ";
  std::string text;
  while (text.size() < (1 << 20)) text += unit;
  return text;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  std::string text = SampleText();
  std::vector<char> out(text.size() * 2);
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyBaseline);

void BM_Utf8ToString(benchmark::State& state) {
  std::string text = SampleText();
  for (auto _ : state) {
    rt::Ref<rt::String> s = rt::String::FromUtf8(text);
    benchmark::DoNotOptimize(s.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToString);

// Collects each run's time per iteration and throughput for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
      auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) mbps_[run.benchmark_name()] = bytes->second / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nbound call / direct virtual call: %.1fx (target at most 20x)\n",
                ns_["BM_BoundCallThroughRegistry"] / ns_["BM_DirectVirtualCall"]);
    std::printf("box+unbox Int32: %.1f ns (target under 20 ns), %.1fx a plain copy\n",
                ns_["BM_BoxUnboxInt32"], ns_["BM_BoxUnboxInt32"] / ns_["BM_CopyInt32"]);
    std::printf("UTF-8 to String: %.0f MB/s (target over 500 MB/s), memcpy %.0f MB/s, ratio %.2f\n",
                mbps_["BM_Utf8ToString"], mbps_["BM_MemcpyBaseline"],
                mbps_["BM_Utf8ToString"] / mbps_["BM_MemcpyBaseline"]);
  }

 private:
  std::map<std::string, double> ns_;
  std::map<std::string, double> mbps_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
