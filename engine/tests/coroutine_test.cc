// Coroutines: the frame on which each wait kind resumes, stopping, dying with the host, faults,
// and enumerators that are not C++ routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/time.h"

namespace engine {
namespace {

// Starts routines on a host component in a TestPlayer world and checks when their bodies continue.
// StartCoroutine runs a body up to its first yield at once; later steps come only as the test
// advances frames. WaitOnce notes the frame count before and after a single wait in a Steps the
// test owns, while other tests append to a trace to check order within a frame.
class Host : public MonoBehaviour {};

// Frames on which the routine's body ran (one entry per step, the first step included).
struct Steps {
  std::vector<int> frames;
  bool finished = false;
};

// The coroutine keeps its own copy of both parameters, but steps is a bare pointer, so the Steps
// must outlive the routine. A null wait resumes on the next frame.
Routine WaitOnce(Steps* steps, rt::Ref<rt::Object> wait) {
  steps->frames.push_back(Time::FrameCount());
  co_yield wait;
  steps->frames.push_back(Time::FrameCount());
  steps->finished = true;
}

class CoroutineTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the log and the world exist before
  // GameObject::Create runs, and they outlive both handles.
  CoroutineTest() : go_(GameObject::Create("Host")), host_(go_->AddComponent<Host>()) {}
  MemoryLogSink log_;
  TestPlayer world_;
  Handle<GameObject> go_;
  Handle<Host> host_;
};

TEST(CoroutineWaitTest, EachWaitResumesOnItsFrame) {
  MemoryLogSink log;
  struct Case {
    std::string name;
    // A factory rather than a wait, so that each wait is made only once its own world is running.
    std::function<rt::Ref<rt::Object>()> wait;
    float time_scale;
    int resume_frame;  // frames are 0.1 s; the routine starts after frame 1
  };
  auto done_op = rt::MakeRef<AsyncOperation>();
  // Finished before it is yielded, yet the routine still resumes on frame 2 and not within the
  // starting step.
  done_op->Finish();
  // For 0.25 s at scale 1, frames 2, 3 and 4 add up to 0.3 s, so the routine resumes on frame 4.
  // At half speed each frame adds 0.05 s, so five frames are needed and it resumes on frame 6. The
  // realtime wait ignores the scale and stays at 4.
  std::vector<Case> cases = {
      {"a frame", [] { return rt::Ref<rt::Object>(); }, 1, 2},
      {"0.25 s scaled", [] { return rt::Ref<rt::Object>(rt::MakeRef<WaitForSeconds>(0.25f)); }, 1,
       4},
      {"0.25 s scaled at half speed",
       [] { return rt::Ref<rt::Object>(rt::MakeRef<WaitForSeconds>(0.25f)); }, 0.5f, 6},
      {"0.25 s unscaled at half speed",
       [] { return rt::Ref<rt::Object>(rt::MakeRef<WaitForSecondsRealtime>(0.25f)); }, 0.5f, 4},
      {"end of frame", [] { return rt::Ref<rt::Object>(rt::MakeRef<WaitForEndOfFrame>()); }, 1, 2},
      {"a fixed step", [] { return rt::Ref<rt::Object>(rt::MakeRef<WaitForFixedUpdate>()); }, 1, 2},
      {"a fixed step at time scale 2",
       [] { return rt::Ref<rt::Object>(rt::MakeRef<WaitForFixedUpdate>()); }, 2, 2},
      {"a finished operation", [&] { return rt::Ref<rt::Object>(done_op); }, 1, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlayer world;
    auto host = GameObject::Create("H")->AddComponent<Host>();
    Time::SetTimeScale(c.time_scale);
    world.Frame();
    Steps steps;
    host->StartCoroutine(WaitOnce(&steps, c.wait()));
    // Eight frames go past the latest expected resume, frame 6, so a slightly late one shows up as
    // a wrong number and not just as unfinished.
    world.Frames(8);
    EXPECT_TRUE(steps.finished);
    EXPECT_EQ(steps.frames, (std::vector<int>{1, c.resume_frame}));
  }
}

TEST_F(CoroutineTest, EndOfFrameRunsAfterLateUpdate) {
  // Static because the local class below cannot use the function's automatic variables; cleared in
  // case the test is repeated in one process.
  static std::vector<std::string> trace;
  trace.clear();
  class Late : public MonoBehaviour {
   public:
    void LateUpdate() override { trace.push_back("late"); }
  };
  go_->AddComponent<Late>();
  world_.Frame();
  // The trace comes in as a parameter because parameters are copied into the coroutine's frame,
  // whereas captures would stay in the lambda object.
  auto routine = [](std::vector<std::string>* t) -> Routine {
    co_yield rt::MakeRef<WaitForEndOfFrame>();
    t->push_back("end of frame");
  };
  class Starter : public MonoBehaviour {
   public:
    std::function<void()> f;
    void Update() override {
      // Emptying f before the call makes the routine start in one Update only.
      if (f) std::exchange(f, nullptr)();
    }
  };
  auto starter = go_->AddComponent<Starter>();
  starter->f = [&] { starter->StartCoroutine(routine(&trace)); };
  world_.Frame();
  world_.Frame();
  // The first "late" is from the frame before Starter existed. The routine starts in the second
  // frame's Update and resumes in that same frame, after its LateUpdate.
  EXPECT_EQ(trace, (std::vector<std::string>{"late", "late", "end of frame", "late"}));
}

TEST_F(CoroutineTest, FixedStepWaitResumesOncePerFixedStepAfterFixedUpdate) {
  static std::vector<std::string> trace;
  trace.clear();
  class Fixed : public MonoBehaviour {
   public:
    void FixedUpdate() override { trace.push_back("fixed"); }
    void Update() override { trace.push_back("update"); }
  };
  go_->AddComponent<Fixed>();
  world_.Frame(0.02);
  // Drops whatever the first frame recorded, so the expected trace starts with the routine.
  trace.clear();
  auto routine = [](std::vector<std::string>* t) -> Routine {
    for (int i = 0; i < 3; ++i) {
      co_yield rt::MakeRef<WaitForFixedUpdate>();
      t->push_back("routine");
    }
  };
  host_->StartCoroutine(routine(&trace));
  // 0.04 s holds two fixed steps of 0.02 s, so the routine resumes twice before the single Update;
  // the next frame brings the third.
  world_.Frame(0.04);
  world_.Frame(0.02);
  EXPECT_EQ(trace, (std::vector<std::string>{"fixed", "routine", "fixed", "routine", "update",
                                             "fixed", "routine", "update"}));
}

TEST_F(CoroutineTest, WaitsForOperationsAndOtherRoutines) {
  auto op = rt::MakeRef<AsyncOperation>();
  Steps on_op;
  host_->StartCoroutine(WaitOnce(&on_op, op));
  Steps inner;
  auto inner_handle = host_->StartCoroutine(WaitOnce(&inner, rt::MakeRef<WaitForSeconds>(0.25f)));
  Steps outer;
  // The handle of a running routine is itself a wait, which ends when that routine finishes.
  host_->StartCoroutine(WaitOnce(&outer, inner_handle));
  world_.Frames(5);
  EXPECT_EQ(on_op.frames.size(), 1u);
  op->Finish();
  world_.Frame();
  // Started before any frame, hence 0. The operation is still open after five frames and is
  // finished by hand, so the routine resumes on frame 6.
  EXPECT_EQ(on_op.frames, (std::vector<int>{0, 6}));
  EXPECT_EQ(inner.frames, (std::vector<int>{0, 3}));
  // The outer routine is stepped after the inner one, so it resumes in the same step.
  EXPECT_EQ(outer.frames, (std::vector<int>{0, 3}));
}

TEST_F(CoroutineTest, NestedEnumeratorRunsAsAChildRoutine) {
  std::vector<int> order;
  auto child = [](std::vector<int>* o) -> Routine {
    o->push_back(2);
    co_yield nullptr;
    o->push_back(3);
  };
  auto parent = [&](std::vector<int>* o) -> Routine {
    o->push_back(1);
    co_yield child(o);
    o->push_back(4);
  };
  host_->StartCoroutine(parent(&order));
  // The child runs to its own first yield inside StartCoroutine, so 2 is there before any frame
  // has passed.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  world_.Frames(3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(CoroutineTest, StoppedOrOrphanedRoutinesNeverResume) {
  Steps stopped, all_a, all_b, deactivated, destroyed;
  auto wait = [] { return rt::Ref<rt::Object>(rt::MakeRef<WaitForSeconds>(0.25f)); };
  auto handle = host_->StartCoroutine(WaitOnce(&stopped, wait()));
  host_->StopCoroutine(handle);
  EXPECT_TRUE(handle->IsFinished());

  auto other = GameObject::Create("Other")->AddComponent<Host>();
  other->StartCoroutine(WaitOnce(&all_a, wait()));
  // A null wait would resume on the very next frame, so this routine shows that stopping takes
  // effect at once.
  other->StartCoroutine(WaitOnce(&all_b, nullptr));
  other->StopAllCoroutines();

  auto inactive = GameObject::Create("Inactive");
  inactive->AddComponent<Host>()->StartCoroutine(WaitOnce(&deactivated, wait()));
  inactive->SetActive(false);

  auto doomed = GameObject::Create("Doomed");
  doomed->AddComponent<Host>()->StartCoroutine(WaitOnce(&destroyed, wait()));
  Object::Destroy(doomed);

  world_.Frames(3);
  // Three frames are 0.3 s, longer than the wait. Three more after reactivation show that the
  // routine was ended and not merely paused.
  inactive->SetActive(true);
  world_.Frames(3);
  for (auto* s : {&stopped, &all_a, &all_b, &deactivated, &destroyed}) {
    // The one entry is the first step, which ran inside StartCoroutine.
    EXPECT_EQ(s->frames.size(), 1u);
    EXPECT_FALSE(s->finished);
  }
}

TEST_F(CoroutineTest, FaultEndsTheRoutineAndIsLogged) {
  int steps = 0;
  auto faulty = [](int* n) -> Routine {
    ++*n;
    co_yield nullptr;
    ++*n;
    throw std::runtime_error("routine failed");
    co_yield nullptr;
    ++*n;
  };
  auto handle = host_->StartCoroutine(faulty(&steps));
  world_.Frames(4);
  // The first step runs at the start and the second in the next frame, where it throws. The
  // remaining frames must neither step the routine again nor log a second exception.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(handle->IsFinished());
  EXPECT_EQ(log_.Count(LogType::kException), 1u);
  EXPECT_TRUE(log_.Contains("routine failed"));
}

// An enumerator written against the runtime's interface alone, as the interpreter's adapters
// over interpreted iterators are.
class CountingEnumerator : public rt::Object, public rt::IEnumerator {
 public:
  explicit CountingEnumerator(int limit) : limit_(limit) {}
  // The failing call is counted too: with a limit of 3, calls 1 to 3 return true and the fourth
  // returns false, leaving count_ at 4.
  bool MoveNext() override { return ++count_ <= limit_; }
  rt::Ref<rt::Object> Current() override { return nullptr; }
  int count() const { return count_; }

 private:
  int limit_;
  int count_ = 0;
};

TEST_F(CoroutineTest, RunsAnyEnumerator) {
  auto e = rt::MakeRef<CountingEnumerator>(3);
  auto handle = host_->StartCoroutine(e);
  // Starting makes the first MoveNext call, and each frame makes one more because Current returns
  // null.
  EXPECT_EQ(e->count(), 1);
  world_.Frames(2);
  EXPECT_EQ(e->count(), 3);
  EXPECT_FALSE(handle->IsFinished());
  world_.Frame();
  EXPECT_EQ(e->count(), 4);
  EXPECT_TRUE(handle->IsFinished());
}

TEST_F(CoroutineTest, StartingOnAnInactiveObjectFails) {
  go_->SetActive(false);
  EXPECT_THROW(host_->StartCoroutine(rt::MakeRef<CountingEnumerator>(1)), std::logic_error);
  // Active again, so the next two refusals are due to the argument and not to the host.
  go_->SetActive(true);
  EXPECT_THROW(host_->StartCoroutine(rt::Ref<Enumerator>()), std::invalid_argument);
  // A wait object may be yielded by a routine but is not an enumerator, so it cannot be started as
  // one.
  EXPECT_THROW(host_->StartCoroutine(rt::MakeRef<WaitForEndOfFrame>()), std::invalid_argument);
}

}  // namespace
}  // namespace engine
