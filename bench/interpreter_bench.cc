// The interpreter against its peers: every workload of bench/interpreter/workloads.cs runs in this
// process through the interpreter (the module loaded as cilrun loads it), then under
// `mono --interpreter` and `mono` (JIT) through the driver program, in the same run. Each runner
// takes the best of a few rounds in one process, so start-up and first-use preparation are left
// out for all three alike; the three runners take turns for a few trials and each keeps its best,
// so a slow spell of a shared machine does not fall on one of them only. The table gives each time
// and the interpreter's ratio to both peers (target: within 1.5x of mono --interpreter), the spread
// of each runner's trials, and whether the checksums agree. Heap allocations (global operator new)
// are counted over one warm run of the arithmetic loop; the target is zero. Peak memory is measured
// by running a workload alone in a fresh process (cilrun, and mono --interpreter through the
// driver) and reading the child's maximum resident set: an empty program and the collection fill
// (target: within 1.5x of mono --interpreter).
//   interpreter_bench [--rounds N] [--trials N] [workload...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "interpreter/script_members.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "runtime/exception.h"
#include "runtime/type.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions. They stay out of line so the compiler
// does not pair an inlined malloc with an inlined free across a new/delete boundary.
[[gnu::noinline]] void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

const char* const kWorkloads[] = {"Recursion",   "Arithmetic",   "Arrays",
                                  "Fields",      "VirtualCalls", "Strings",
                                  "Collections", "Structures",   "Allocation"};
// Run alone in a process each, for the peak memory of the runner and of what the workload holds.
const char* const kMemoryWorkloads[] = {"Empty", "CollectionFill"};

extern "C" char** environ;

class QuietLogger final : public interp::IScriptLogger {
 public:
  void Info(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Error(const std::string& text) override {
    std::fprintf(stderr, "error: %s\n", text.c_str());
  }
};

struct Timing {
  double ms = 0;
  int32_t checksum = 0;
  double worst_ms = 0;  // the slowest trial's best, for the spread
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Interpreter {
 public:
  Interpreter() : runtime_(&logger_) {
    std::string module = WORKLOADS_MODULE;
    runtime_.LoadModule(ReadFile(module), ReadFile(module + ".mdb"));
    context_.emplace(&runtime_);
    type_ = runtime_.GetType("Bench.Workloads");
    if (!type_) throw std::runtime_error("no type Bench.Workloads");
  }

  interp::IScriptMethod* Method(const std::string& name) {
    for (interp::IScriptMethod* m : type_->GetMethods(name)) {
      if (m->IsStatic() && m->ParameterTypes().Count() == 0) return m;
    }
    throw std::runtime_error("no workload " + name);
  }

  int32_t Run(interp::IScriptMethod* method) {
    interp::ScriptSlot result = method->Invoke(&*context_, interp::ScriptSlot(), {}, false);
    return result.Cell().AsInt32();
  }

  Timing Best(const std::string& name, int rounds) {
    interp::IScriptMethod* method = Method(name);
    Timing best{1e300, 0};
    for (int i = 0; i < rounds; ++i) {
      auto start = std::chrono::steady_clock::now();
      best.checksum = Run(method);
      std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
      best.ms = std::min(best.ms, elapsed.count());
    }
    return best;
  }

  // Heap allocations of one run of `name` after a first run has prepared what it uses.
  uint64_t Allocations(const std::string& name) {
    interp::IScriptMethod* method = Method(name);
    Run(method);
    uint64_t before = g_allocations.load();
    Run(method);
    return g_allocations.load() - before;
  }

 private:
  QuietLogger logger_;
  interp::ScriptRuntime runtime_;
  std::optional<interp::ScriptThreadContext> context_;
  interp::IScriptType* type_ = nullptr;
};

// One workload under Mono through the driver, which prints "<best ms> <checksum>".
std::optional<Timing> RunMono(const std::string& flags, const std::string& name, int rounds) {
  std::string command = "mono " + flags + " " + DRIVER_PROGRAM + " " + name + " " +
                        std::to_string(rounds) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  Timing t;
  int fields = std::fscanf(pipe, "%lf %d", &t.ms, &t.checksum);
  int status = pclose(pipe);
  if (fields != 2 || status != 0) return std::nullopt;
  return t;
}

// Keeps the faster of two timings of one runner, and the slowest for the spread; a failed run
// leaves the best so far.
void KeepBest(std::optional<Timing>& best, const std::optional<Timing>& run) {
  if (!run) return;
  double worst = std::max(run->ms, best ? best->worst_ms : 0.0);
  if (!best || run->ms < best->ms) best = run;
  best->worst_ms = worst;
}

// The peak resident set of a child process running `argv`, in MiB; none when it did not run or
// exited with a signal.
std::optional<double> PeakMiB(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return std::nullopt;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string Spread(const std::optional<Timing>& t) {
  char text[32];
  if (!t || t->ms <= 0) return "-";
  std::snprintf(text, sizeof(text), "%.0f%%", 100.0 * (t->worst_ms - t->ms) / t->ms);
  return text;
}

std::string Cell(const std::optional<Timing>& t) {
  char text[32];
  if (!t) return "failed";
  std::snprintf(text, sizeof(text), "%.1f", t->ms);
  return text;
}

std::string Ratio(const Timing& ours, const std::optional<Timing>& peer) {
  char text[32];
  if (!peer || peer->ms <= 0) return "-";
  std::snprintf(text, sizeof(text), "%.2fx", ours.ms / peer->ms);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  int trials = 3;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--trials" && i + 1 < argc) {
      trials = std::max(1, std::atoi(argv[++i]));
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty()) names.assign(std::begin(kWorkloads), std::end(kWorkloads));
  try {
    Interpreter interpreter;
    std::printf("%-13s %10s %12s %9s %10s %9s  %-8s %s\n", "workload", "cilrun ms", "mono-int ms",
                "mono ms", "vs int", "vs jit", "checksum", "spread (cilrun / mono-int)");
    bool all_within = true;
    bool all_ran = true;
    for (const std::string& name : names) {
      std::optional<Timing> mono_interp;
      std::optional<Timing> mono_jit;
      std::optional<Timing> best_ours;
      try {
        for (int trial = 0; trial < trials; ++trial) {
          KeepBest(mono_interp, RunMono("--interpreter", name, rounds));
          KeepBest(mono_jit, RunMono("", name, rounds));
          KeepBest(best_ours, interpreter.Best(name, rounds));
        }
      } catch (const rt::ManagedException& fault) {
        std::printf("%-13s %10s %12s %9s  %s: %s\n", name.c_str(), "fault",
                    Cell(mono_interp).c_str(), Cell(mono_jit).c_str(),
                    fault.Object()->GetType()->FullName().c_str(),
                    fault.Object()->MessageUtf8().c_str());
        all_within = false;
        all_ran = false;
        continue;
      }
      const Timing& ours = *best_ours;
      bool same = (!mono_interp || mono_interp->checksum == ours.checksum) &&
                  (!mono_jit || mono_jit->checksum == ours.checksum);
      if (!same) all_ran = false;
      if (!mono_interp || ours.ms > 1.5 * mono_interp->ms) all_within = false;
      std::printf("%-13s %10.1f %12s %9s %10s %9s  %-8s %s / %s\n", name.c_str(), ours.ms,
                  Cell(mono_interp).c_str(), Cell(mono_jit).c_str(),
                  Ratio(ours, mono_interp).c_str(), Ratio(ours, mono_jit).c_str(),
                  same ? "same" : "DIFFERS", Spread(best_ours).c_str(),
                  Spread(mono_interp).c_str());
    }
    std::printf("heap allocations in one warm Arithmetic run: %llu (target 0)\n",
                static_cast<unsigned long long>(interpreter.Allocations("Arithmetic")));
    std::printf("every workload within 1.5x of mono --interpreter: %s\n",
                all_within ? "yes" : "no");
    std::printf("%-15s %12s %14s %8s\n", "peak memory", "cilrun MiB", "mono-int MiB", "ratio");
    bool memory_within = true;
    for (const char* name : kMemoryWorkloads) {
      std::optional<double> ours =
          PeakMiB({CILRUN_PROGRAM, WORKLOADS_MODULE, std::string("Bench.Workloads::") + name});
      std::optional<double> mono = PeakMiB({"mono", "--interpreter", DRIVER_PROGRAM, name, "1"});
      if (!ours) {
        std::printf("%-15s %12s\n", name, "failed");
        all_ran = false;
        continue;
      }
      char ratio[32] = "-";
      if (mono && *mono > 0) std::snprintf(ratio, sizeof(ratio), "%.2fx", *ours / *mono);
      if (!mono || *ours > 1.5 * *mono) memory_within = false;
      std::printf("%-15s %12.1f %14s %8s\n", name, *ours,
                  mono ? std::to_string(static_cast<int>(*mono)).c_str() : "failed", ratio);
    }
    std::printf("peak memory within 1.5x of mono --interpreter: %s\n",
                memory_within ? "yes" : "no");
    // A workload that faults or computes another checksum than its peers is a broken benchmark.
    if (!all_ran) return 1;
  } catch (const rt::ManagedException& fault) {
    const rt::Ref<rt::Exception>& e = fault.Object();
    std::fprintf(stderr, "%s: %s\n%s", e->GetType()->FullName().c_str(), e->MessageUtf8().c_str(),
                 e->StackTrace().c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "interpreter_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
