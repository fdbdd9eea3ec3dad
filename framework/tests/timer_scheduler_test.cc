// The timer scheduler on the hand-driven clock: firing times, pooling, the bounded visit,
// pausing, handle binding and staleness, faults in callbacks, names and cancellation.
#include "framework/timer_scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/time.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace fw {
namespace {

// Tests schedule callbacks, move the game clock in fixed steps and compare call times, handle
// state and record counts. The timers live in records that are reused, and a handle refers to its
// timer by id, so much of the checking is about old handles and running callbacks not disturbing a
// record's next timer. No test creates a scheduler for its timers; scheduling is enough. Record
// counts are read at chosen moments, because some releases happen at once and others only when a
// frame visits the record.
class TimerSchedulerTest : public ::testing::Test {
 protected:
  // Frames of 0.1 s until the game time reaches `seconds`.
  void RunUntil(float seconds) {
    while (engine::Time::GetTime() < seconds - 1e-4f) world_.Frame(0.1);
  }
  // The callback keeps only the pointer, so the vector must outlive the last call.
  TimerAction Record(std::vector<float>* times) {
    return [times] { times->push_back(engine::Time::GetTime()); };
  }

  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
};

TEST_F(TimerSchedulerTest, RepeatingTimerFiresOnScheduleAndIsPooled) {
  std::vector<float> times;
  auto handle = rt::MakeRef<TimerHandle>();
  // First call after 1 s, then every 2 s, three calls in all: 1 + 2 * 2 = 5 s in total, with calls
  // at 1, 3 and 5.
  TimerScheduler::Schedule(Record(&times), 1.0f, 2.0f, 3, handle.get());
  EXPECT_FLOAT_EQ(handle->TotalDuration(), 5.0f);
  EXPECT_FLOAT_EQ(handle->Delay(), 1.0f);
  EXPECT_EQ(handle->RepeatCount(), 3);
  RunUntil(6);
  ASSERT_EQ(times.size(), 3u);
  // A call can come up to one 0.1 s frame late, hence the tolerance just above 0.1.
  EXPECT_NEAR(times[0], 1.0f, 0.101f);
  EXPECT_NEAR(times[1], 3.0f, 0.101f);
  EXPECT_NEAR(times[2], 5.0f, 0.101f);
  auto counts = TimerScheduler::GetCounts();
  // The finished record still counts in the total; it has moved from active to pooled.
  EXPECT_EQ(counts.total, 1);
  EXPECT_EQ(counts.pooled, 1);
  EXPECT_EQ(counts.active, 0);
  EXPECT_FALSE(handle->IsActive());
}

TEST_F(TimerSchedulerTest, AtMost500RecordsAreVisitedPerFrame) {
  std::vector<rt::Ref<TimerHandle>> handles;
  for (int i = 0; i < 600; ++i) {
    handles.push_back(rt::MakeRef<TimerHandle>());
    // The 100 s delay keeps all 600 timers from firing, so only their running time changes.
    TimerScheduler::Schedule([] {}, 100.0f, handles.back().get());
  }
  // Gives the index of the first timer whose running time is off, or -1 if all agree, so a failure
  // names the timer.
  auto visited = [&](float expected_first, float expected_rest) {
    for (int i = 0; i < 600; ++i) {
      float expected = i < 500 ? expected_first : expected_rest;
      if (std::abs(handles[i]->RunningTime() - expected) > 1e-4f) return i;
    }
    return -1;
  };
  world_.Frame(0.1);
  EXPECT_EQ(visited(0.1f, 0.0f), -1);
  world_.Frame(0.1);
  // The second frame visits only the last 100 records and does not wrap round to the front. They
  // gain 0.1 s, the length of that one frame, not the 0.2 s since they were scheduled.
  EXPECT_EQ(visited(0.1f, 0.1f), -1);
  world_.Frame(0.1);
  // The pass starts again at the front: after 0.3 s of game time the first 500 have run 0.2 s and
  // the rest 0.1 s.
  EXPECT_EQ(visited(0.2f, 0.1f), -1);
}

TEST_F(TimerSchedulerTest, PausedTimerFiresWithTheTimeItHadLeft) {
  std::vector<float> times;
  auto handle = rt::MakeRef<TimerHandle>();
  TimerScheduler::Schedule(Record(&times), 1.0f, handle.get());
  RunUntil(0.3f);
  EXPECT_TRUE(handle->SetPaused(true).IsPaused());
  RunUntil(1.5f);
  EXPECT_TRUE(times.empty());
  handle->SetPaused(false);
  RunUntil(3);
  ASSERT_EQ(times.size(), 1u);
  // About 0.3 s had run before the pause, leaving 0.7 s; resumed at about 1.5 s, the timer fires
  // near 2.2 s.
  EXPECT_NEAR(times[0], 2.2f, 0.101f);
}

TEST_F(TimerSchedulerTest, SchedulingWithABoundHandleCancelsItsTimer) {
  std::vector<float> first, second;
  auto handle = rt::MakeRef<TimerHandle>();
  TimerScheduler::Schedule(Record(&first), 0.5f, handle.get());
  int first_id = handle->Id();
  TimerScheduler::Schedule(Record(&second), 1.0f, handle.get());
  EXPECT_NE(handle->Id(), first_id);
  EXPECT_TRUE(handle->IsActive());
  // No frame has run since the second call, so the replaced timer left the active count at once.
  EXPECT_EQ(TimerScheduler::GetCounts().active, 1);
  RunUntil(2);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second.size(), 1u);
}

TEST_F(TimerSchedulerTest, StaleHandleNeverTouchesTheRecordsNextTimer) {
  std::vector<float> reused;
  auto stale = rt::MakeRef<TimerHandle>();
  TimerScheduler::Schedule([] {}, 0.1f, stale.get());
  // Lets the first timer fire, so its record returns to the pool while the stale handle still
  // remembers the old id.
  RunUntil(0.5f);
  ASSERT_FALSE(stale->IsActive());
  auto fresh = rt::MakeRef<TimerHandle>();
  TimerScheduler::Schedule(Record(&reused), 10.0f, fresh.get());
  ASSERT_EQ(TimerScheduler::GetCounts().total, 1);  // the record was reused
  stale->FireNow();
  world_.Frame();
  EXPECT_TRUE(reused.empty());
  // Unbinding must not release the record either, since that now belongs to the fresh handle's
  // timer.
  stale->SetId(0);
  EXPECT_TRUE(fresh->IsActive());
  EXPECT_EQ(TimerScheduler::GetCounts().active, 1);
  fresh->Cancel();
  EXPECT_EQ(TimerScheduler::GetCounts().active, 0);
}

TEST_F(TimerSchedulerTest, CallbackThatCancelsItselfLeavesTheRecordsNextTimerAlone) {
  auto own = rt::MakeRef<TimerHandle>();
  auto next = rt::MakeRef<TimerHandle>();
  TimerScheduler::Schedule(
      [&] {
        own->Cancel();  // releases the record to the pool ...
        TimerScheduler::Schedule([] {}, 5.0f, 3, next.get());  // ... and this takes it again
      },
      0.1f, 1.0f, 3, own.get());
  RunUntil(0.5f);
  // Proves that the record really was reused; with a second record the checks below would show
  // nothing.
  ASSERT_EQ(TimerScheduler::GetCounts().total, 1);
  EXPECT_TRUE(next->IsActive());
  // After the callback returns, the scheduler must see that the record holds another timer and not
  // count a repeat against it. The time left is 5 - (0.5 - 0.1) = 4.6 s.
  EXPECT_EQ(next->RemainingRepeats(), 3);
  EXPECT_NEAR(next->TimeToNext(), 4.6f, 0.01f);  // scheduled at 0.1 s for 5 s, not advanced
}

TEST_F(TimerSchedulerTest, BindingToAnUnknownIdLogsAndLeavesTheHandleUnbound) {
  auto handle = rt::MakeRef<TimerHandle>();
  handle->SetId(12345);
  EXPECT_FALSE(handle->IsActive());
  // The handle keeps the id it was given even though no timer has it.
  EXPECT_EQ(handle->Id(), 12345);
  EXPECT_EQ(log_.Count(engine::LogType::kError), 1u);
}

TEST_F(TimerSchedulerTest, ThrowingCallbackIsLoggedAdvancesAndThePassGoesOn) {
  int throws = 0;
  std::vector<float> behind;
  TimerScheduler::Schedule(
      [&] {
        ++throws;
        throw std::runtime_error("timer callback failed");
      },
      1.0f, 1.0f, 3, nullptr);
  // Scheduled after the throwing timer, so it is visited later in the same pass and shows that the
  // pass went on.
  TimerScheduler::Schedule(Record(&behind), 1.0f, nullptr);
  // The extra 0.05 s makes the loop run one more frame past 1.0 s, so rounding in the clock can't
  // leave the timers just short of due.
  RunUntil(1.05f);
  EXPECT_EQ(throws, 1);
  EXPECT_EQ(behind.size(), 1u);
  RunUntil(1.55f);
  EXPECT_EQ(throws, 1);  // advanced to 2 s rather than retried every frame
  RunUntil(5);
  // A throwing call uses up its repeat like any other, so the calls at 1, 2 and 3 s end the timer.
  EXPECT_EQ(throws, 3);
  EXPECT_EQ(log_.Count(engine::LogType::kException), 3u);
  EXPECT_EQ(TimerScheduler::GetCounts().active, 0);
}

TEST_F(TimerSchedulerTest, RepeatCountZeroNeverCalls) {
  int calls = 0;
  // The timer is due at once but has no calls to make, so it is released without calling.
  TimerScheduler::Schedule([&] { ++calls; }, 0.0f, 0, nullptr);
  world_.Frames(3);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(TimerScheduler::GetCounts().active, 0);
}

TEST_F(TimerSchedulerTest, NamesDescriptionsAndCancellation) {
  // Names of this form are shown as "anonymous", so both timers answer to that one name when
  // cancelled.
  TimerScheduler::Schedule(TimerAction([] {}, "<Start>b__0"), 10.0f, nullptr);
  TimerScheduler::Schedule(TimerAction([] {}, "<Start>b__1"), 10.0f, nullptr);
  // Slot 1 is left unset and appears as "null". The array's elements are listed as separate
  // arguments.
  auto seats = rt::Array::New(rt::Core().Object, 3);
  seats->SetValue(0, rt::String::FromUtf8("north"));
  seats->SetValue(2, rt::Box(int32_t{7}));
  TimerScheduler::Schedule(TimerActionWithArg([](const rt::Ref<rt::Object>&) {}, "Refresh"), seats,
                           10.0f, nullptr);
  TimerScheduler::Schedule([] {}, 10.0f, nullptr);
  EXPECT_EQ(TimerScheduler::DescribeAt(0), "anonymous()");
  EXPECT_EQ(TimerScheduler::DescribeAt(2), "Refresh(north, null, 7)");
  EXPECT_EQ(TimerScheduler::DescribeAt(3), "(unnamed timer)");
  EXPECT_EQ(TimerScheduler::DescribeAt(4), "(no timer)");
  EXPECT_EQ(TimerScheduler::GetIdAt(-1), 0);
  // No name is none or empty, so neither takes the unnamed timer with it.
  TimerScheduler::CancelByName(std::nullopt);
  TimerScheduler::CancelByName("");
  EXPECT_NE(TimerScheduler::GetIdAt(3), 0);
  TimerScheduler::CancelByName("anonymous");
  // A cancelled timer reports id 0 but keeps its place until a frame visits it, so the indices of
  // the others don't shift yet.
  EXPECT_EQ(TimerScheduler::GetIdAt(0), 0);
  EXPECT_EQ(TimerScheduler::GetIdAt(1), 0);
  EXPECT_NE(TimerScheduler::GetIdAt(2), 0);
  TimerScheduler::CancelAll();
  EXPECT_EQ(TimerScheduler::GetCounts().active, 4);  // marked; released when visited
  // The pass releases slot 0, the second record moves into it, and the pass goes on at slot 1, so
  // every other record is skipped. Four records become two, then one, then none, which is why two
  // more frames are needed.
  world_.Frame();
  EXPECT_EQ(TimerScheduler::GetCounts().active, 2);  // a release moves the next record forward
  world_.Frames(2);
  EXPECT_EQ(TimerScheduler::GetCounts().active, 0);
  // An empty action is refused with a logged error.
  TimerScheduler::Schedule(TimerActionWithArg(), nullptr, 1.0f, nullptr);
  EXPECT_EQ(log_.Count(engine::LogType::kError), 1u);
}

TEST_F(TimerSchedulerTest, StraySchedulerComponentRemovesItselfAndLeavesTheTimers) {
  auto handle = rt::MakeRef<TimerHandle>();
  TimerScheduler::Schedule([] {}, 10.0f, handle.get());
  // Scheduling came first, so a scheduler is already at work when this one appears. The stray must
  // remove only itself and leave the shared timers alone.
  auto stray = engine::GameObject::Create("Stray")->AddComponent<TimerScheduler>();
  world_.Frame();
  EXPECT_FALSE(stray);
  EXPECT_TRUE(handle->IsActive());
}

TEST_F(TimerSchedulerTest, IdleTimerIsTenYearsOut) {
  auto handle = rt::MakeRef<TimerHandle>();
  TimerScheduler::ScheduleIdle(handle.get());
  // The time left equals the full delay because no frame has run since scheduling.
  EXPECT_FLOAT_EQ(handle->TimeToNext(), TimerScheduler::kIdleDelay);
  EXPECT_EQ(handle->Name(), std::optional<std::string>("anonymous"));
}

}  // namespace
}  // namespace fw
