// One engine frame with 1,000 active components (an update each) and 1,000 live timers, against
// a baseline of the same work in plain C++: 1,000 virtual update calls and the 500 timer visits
// the scheduler makes per frame. The difference is the engine's per-frame overhead; the
// counters show it in microseconds and as a ratio to the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "framework/timer_scheduler.h"

namespace {

constexpr int kComponents = 1000;
constexpr int kTimers = 1000;
// Half of the timers, so a full pass over them takes two frames.
constexpr int kVisitsPerFrame = 500;

class Counter : public engine::MonoBehaviour {
 public:
  void Update() override { ++count; }
  int64_t count = 0;
};

struct Updatable {
  virtual ~Updatable() = default;
  virtual void Update() = 0;
};
struct PlainCounter : Updatable {
  void Update() override { ++count; }
  int64_t count = 0;
};
struct PlainTimer {
  // Far beyond the time the baseline reaches: 20,000 runs of 1/60 s come to about 333 s, so the
  // due branch in Run is tested but not taken.
  float due = 1e6f;
  float running = 0;
};

class BaselineFrame {
 public:
  BaselineFrame() : timers_(kTimers) {
    for (int i = 0; i < kComponents; ++i) components_.push_back(std::make_unique<PlainCounter>());
  }
  void Run() {
    now_ += dt_;
    for (auto& c : components_) c->Update();
    // next_ carries over between frames: one run visits timers 0 to 499, the next 500 to 999, and
    // then it wraps to 0.
    for (int visits = 0; visits < kVisitsPerFrame && next_ < timers_.size(); ++visits, ++next_) {
      auto& t = timers_[next_];
      if (now_ >= t.due) t.due = 0;
      t.running += dt_;
    }
    if (next_ >= timers_.size()) next_ = 0;
    // Keeps the compiler from dropping the timer writes, whose results nothing else reads.
    benchmark::DoNotOptimize(timers_.data());
  }

 private:
  std::vector<std::unique_ptr<Updatable>> components_;
  std::vector<PlainTimer> timers_;
  size_t next_ = 0;
  float now_ = 0, dt_ = 1.0f / 60;
};

template <typename F>
double MicrosecondsPerCall(F&& f, int calls) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / calls;
}

void BM_EngineFrame(benchmark::State& state) {
  // Declared before the world, so it is destroyed after it.
  engine::MemoryLogSink log;
  engine::TestPlayer world;
  for (int i = 0; i < kComponents; ++i) {
    engine::GameObject::Create("C")->AddComponent<Counter>();
  }
  // Schedule receives only raw pointers, so these references keep the handles alive while frames
  // run.
  std::vector<rt::Ref<fw::TimerHandle>> handles;
  for (int i = 0; i < kTimers; ++i) {
    handles.push_back(rt::MakeRef<fw::TimerHandle>());
    fw::TimerScheduler::Schedule([] {}, 1e6f, handles.back().get());
  }
  // An untimed frame first, so that work done only on a first frame stays out of the average.
  world.Frame(1.0 / 60);
  int64_t frames = 0;
  // Timed by hand beside the library's own clock, because the counters below need the mean frame
  // time as a number.
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    world.Frame(1.0 / 60);
    ++frames;
  }
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  double engine_us = elapsed.count() / static_cast<double>(frames);
  BaselineFrame baseline;
  double baseline_us = MicrosecondsPerCall([&] { baseline.Run(); }, 20000);
  state.counters["engine_us"] = engine_us;
  state.counters["baseline_us"] = baseline_us;
  // With 12 us for the engine and 4 us for the baseline, the overhead is 8 us and the ratio 3.
  state.counters["overhead_us"] = engine_us - baseline_us;
  state.counters["ratio"] = engine_us / baseline_us;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
