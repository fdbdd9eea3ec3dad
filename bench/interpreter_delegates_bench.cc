// A native Action<int> bound to an interpreted handler, fired from C++, against the same handler
// called by interpreted code (a loop of calls in the module), per call. The native fire pays the
// boxed argument, the closure and the entry into the interpreter; the target is within 3x of the
// interpreted call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/script_members.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"

namespace {

constexpr int32_t kCalls = 100000;

class QuietLogger final : public interp::IScriptLogger {
 public:
  void Info(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Error(const std::string&) override {}
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Loaded {
  Loaded() : runtime(&logger) {
    runtime.LoadModule(ReadFile(DELEGATES_MODULE));
    context = std::make_unique<interp::ScriptThreadContext>(&runtime);
    type = runtime.GetType("BenchDelegates.Counter")->AsInterpreted();
    counter = interp::ScriptSlot(type->NewInstance());
  }
  interp::ScriptSlot Call(const char* method, std::vector<interp::ScriptSlot> args,
                          const interp::ScriptSlot& self = interp::ScriptSlot()) {
    return type->GetMethods(method)[0]->Invoke(context.get(), self, args, false);
  }
  QuietLogger logger;
  interp::ScriptRuntime runtime;
  std::unique_ptr<interp::ScriptThreadContext> context;
  interp::ScriptTypeWrapper* type;
  interp::ScriptSlot counter;
};

double NanosecondsPerCall(const std::chrono::steady_clock::time_point& start, int64_t calls) {
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(calls);
}

void BM_NativeFireOfInterpretedHandler(benchmark::State& state) {
  Loaded loaded;
  rt::Ref<rt::Delegate> handler = rt::Ref<rt::Delegate>(
      static_cast<rt::Delegate*>(loaded.Call("Handler", {}, loaded.counter).Object()));
  int64_t fired = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int32_t i = 0; i < kCalls; ++i) rt::InvokeDelegate(handler, i);
    fired += kCalls;
  }
  double fire_ns = NanosecondsPerCall(start, fired);
  // The same handler called by interpreted code, as many calls, in the same run.
  int64_t called = 0;
  start = std::chrono::steady_clock::now();
  for (int round = 0; round < 5; ++round) {
    loaded.Call("CallLoop", {loaded.counter, interp::ScriptValue::Int32(kCalls)});
    called += kCalls;
  }
  double call_ns = NanosecondsPerCall(start, called);
  state.counters["fire_ns"] = fire_ns;
  state.counters["interpreted_call_ns"] = call_ns;
  state.counters["ratio"] = fire_ns / call_ns;
}
BENCHMARK(BM_NativeFireOfInterpretedHandler)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
