// The tween kit over the engine clock: eases, the frame a tween starts and ends on, delays, loops,
// sequences with callbacks, killing, faults, destroyed targets, unscaled time and the transform
// shortcuts. Frames are 1/8 s so the clock sums exactly.
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace engine {
namespace {

// Drives tweens one clock frame at a time and compares the values their setters receive with
// hand-worked numbers. A test creates a tween through Tweens, chains its settings, then calls
// Frames; the tween writes nothing at creation, so settings and callbacks added before the first
// frame still count. The getters and setters are lambdas over the test's own locals, which is how
// progress becomes visible. The fixture supplies the player that owns the clock and a log sink
// that the fault test reads, while the ease curves are checked as plain functions without either.
constexpr double kFrame = 0.125;

// Members are constructed in order and destroyed in reverse, so log_ exists for the whole life of
// world_. Keep it declared first.
class TweenTest : public ::testing::Test {
 protected:
  void Frames(int n) { world_.Frames(n, kFrame); }
  MemoryLogSink log_;
  TestPlayer world_;
};

TEST(EaseTest, CurvesRunFromZeroToOneAndShapeTheirMiddle) {
  // The loop walks the enum by integer value, so an ease numbered after kInOutBounce would not be
  // covered.
  for (int e = 0; e <= static_cast<int>(Ease::kInOutBounce); ++e) {
    SCOPED_TRACE(e);
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 0), 0);
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 1), 1);
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), -3), 0);  // clamped
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 7), 1);
  }
  // Expected values come from the usual formulas. kInOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125,
  // kInExpo at 0.5 is 2 to the power -5 = 0.03125, and kOutCirc at 0.5 is the root of 1 - 0.25.
  struct Case {
    Ease ease;
    float t, expected;
  } cases[] = {
      {Ease::kLinear, 0.25f, 0.25f},
      {Ease::kInQuad, 0.5f, 0.25f},
      {Ease::kOutQuad, 0.5f, 0.75f},
      {Ease::kUnset, 0.5f, 0.75f},  // the default ease
      {Ease::kInOutQuad, 0.25f, 0.125f},
      {Ease::kInOutQuad, 0.75f, 0.875f},
      {Ease::kInCubic, 0.5f, 0.125f},
      {Ease::kOutCubic, 0.5f, 0.875f},
      {Ease::kInQuart, 0.5f, 0.0625f},
      {Ease::kInQuint, 0.5f, 0.03125f},
      {Ease::kInSine, 0.5f, 1 - std::cos(0.785398163f)},
      {Ease::kInOutSine, 0.5f, 0.5f},
      {Ease::kInExpo, 0.5f, 0.03125f},
      {Ease::kOutCirc, 0.5f, std::sqrt(0.75f)},
      {Ease::kOutBounce, 0.5f, 0.765625f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ease));
    EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5);
  }
  // Back and elastic pass beyond the ends on the way.
  EXPECT_LT(EaseValue(Ease::kInBack, 0.2f), 0);
  EXPECT_GT(EaseValue(Ease::kOutBack, 0.8f), 1);
  EXPECT_GT(EaseValue(Ease::kOutElastic, 0.1f), 1);
}

TEST_F(TweenTest, ValueTweenStepsFromTheNextFrameAndEndsExactly) {
  float value = 2;
  std::vector<float> seen;
  int completed = 0, killed = 0;
  // The getter returns the same variable the setter writes, so this also shows that the start is
  // read once. From a fixed start of 2 the second frame gives 2 + 8 * 0.5 = 6; reading the start
  // again at 4 would give 7.
  auto tween = Tweens::To<float>([&] { return value; },
                                 [&](float v) {
                                   value = v;
                                   seen.push_back(v);
                                 },
                                 10.0f, 0.5f);
  tween->SetEase(Ease::kLinear).OnComplete([&] { ++completed; }).OnKill([&] { ++killed; });
  EXPECT_EQ(tween->Duration(), 0.5f);
  EXPECT_TRUE(seen.empty());  // nothing before its first frame
  // The 0.5 s duration is four frames, and the distance of 8 makes each linear step 2.
  Frames(3);
  EXPECT_EQ(seen, (std::vector<float>{4, 6, 8}));
  EXPECT_TRUE(tween->IsPlaying());
  Frames(1);
  EXPECT_EQ(seen.back(), 10.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(killed, 1);
  // Completion also kills the tween, but the reference held here can still be asked about its
  // state.
  EXPECT_FALSE(tween->IsActive());
  EXPECT_TRUE(tween->IsComplete());
  // Further frames must not call the setter again: the count stays at four.
  Frames(3);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, TypedValuesInterpolateAndRound) {
  int32_t i = 0;
  int64_t l = 0;
  double d = 0;
  Vector3 v;
  Tweens::To<int32_t>([] { return 0; }, [&](int32_t x) { i = x; }, 5, 1.0f)->SetEase(Ease::kLinear);
  // At 2^40 neighbouring floats are 131072 apart, so the steps of 1 checked here would be lost if
  // the value went through float.
  Tweens::To<int64_t>([] { return int64_t{1} << 40; }, [&](int64_t x) { l = x; },
                      (int64_t{1} << 40) + 8, 1.0f)
      ->SetEase(Ease::kLinear);
  Tweens::To<double>([] { return 1.0; }, [&](double x) { d = x; }, 3.0, 1.0f)
      ->SetEase(Ease::kInQuad);
  Tweens::To<Vector3>(
      [] {
        return Vector3{0, 0, 0};
      },
      [&](Vector3 x) { v = x; }, Vector3{8, -8, 4}, 1.0f)
      ->SetEase(Ease::kLinear);
  Frames(1);        // 1/8 of the way
  EXPECT_EQ(i, 1);  // 0.625 rounds to 1
  EXPECT_EQ(l, (int64_t{1} << 40) + 1);
  // kInQuad at 1/8 is 1/64, applied to the distance of 2 from 1 to 3.
  EXPECT_DOUBLE_EQ(d, 1.0 + 2.0 / 64);
  EXPECT_EQ(v, (Vector3{1, -1, 0.5f}));
  Frames(3);  // half way: 2.5 rounds to the even 2
  EXPECT_EQ(i, 2);
  Frames(4);
  EXPECT_EQ(i, 5);
  // The end value is reached exactly, with no drift from the eight steps.
  EXPECT_EQ(l, (int64_t{1} << 40) + 8);
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(v, (Vector3{8, -8, 4}));
}

TEST_F(TweenTest, DelayRunsFirstAndTheStartValueIsReadWhenItEnds) {
  float value = 0;
  int started = 0;
  auto tween = Tweens::To<float>([&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.25f);
  // Two frames of delay, then two frames of movement.
  tween->SetDelay(0.25f).SetEase(Ease::kLinear).OnStart([&] { ++started; });
  value = 0.5f;  // changed before the tween starts: it starts from here
  Frames(1);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(value, 0.5f);
  Frames(1);  // the delay is over: started, at its start
  EXPECT_EQ(started, 1);
  EXPECT_EQ(value, 0.5f);
  Frames(1);
  // Half way from 0.5 to 1. A start value read at creation would have been 0 and given 0.5 here.
  EXPECT_EQ(value, 0.75f);
  Frames(1);
  EXPECT_EQ(value, 1.0f);
  EXPECT_FALSE(tween->IsActive());
}

TEST_F(TweenTest, LoopsRestartOrYoyoAndReportEachStep) {
  float a = 0, b = 0;
  int steps_a = 0, steps_b = 0;
  // Three loops of two frames each, so this tween ends on the sixth frame.
  Tweens::To<float>([] { return 0.0f; }, [&](float v) { a = v; }, 1.0f, 0.25f)
      ->SetLoops(3)
      .SetEase(Ease::kLinear)
      .OnStepComplete([&] { ++steps_a; });
  auto yoyo = Tweens::To<float>([] { return 0.0f; }, [&](float v) { b = v; }, 1.0f, 0.25f);
  yoyo->SetLoops(2, LoopType::kYoyo).SetEase(Ease::kLinear).OnStepComplete([&] { ++steps_b; });
  // The duration includes the loops, 2 * 0.25; passing false gives the length of a single loop.
  EXPECT_EQ(yoyo->Duration(), 0.5f);
  EXPECT_EQ(yoyo->Duration(false), 0.25f);
  Frames(3);  // a: loop 2 half way; b: on its way back
  // 0.375 s is one whole loop plus half of the next. Restarting gives 0 + 0.5, and the yoyo coming
  // back gives 1 - 0.5.
  EXPECT_EQ(a, 0.5f);
  EXPECT_EQ(b, 0.5f);
  EXPECT_EQ(steps_a, 1);
  EXPECT_EQ(steps_b, 1);
  Frames(1);
  EXPECT_EQ(b, 0.0f);  // two yoyo loops end where they began
  EXPECT_EQ(steps_b, 2);
  Frames(2);
  // Restarting loops finish on the end value, unlike an even number of yoyo loops.
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(steps_a, 3);
  // A long frame crosses several loops at once.
  int steps = 0;
  auto endless = Tweens::To<float>([] { return 0.0f; }, [](float) {}, 1.0f, 0.125f);
  endless->SetLoops(-1).OnStepComplete([&] { ++steps; });
  EXPECT_TRUE(std::isinf(endless->Duration()));
  // 1.0 / 0.125 = 8 loops in one frame. The step callback runs once per loop crossed, not once per
  // frame.
  world_.Frame(1.0);
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(endless->CompletedLoops(), 8);
  endless->Complete();  // endless: not completable
  EXPECT_TRUE(endless->IsActive());
}

TEST_F(TweenTest, SequencePlacesTweensAndCallbacksInTime) {
  std::string trace;
  float a = 0, b = 0, c = 0;
  // The slot pointer is captured by value because the lambdas outlive the call to make. The
  // variable it points to must outlive the tween.
  auto make = [](float* slot, float end, float duration) {
    auto t =
        Tweens::To<float>([slot] { return *slot; }, [slot](float v) { *slot = v; }, end, duration);
    t->SetEase(Ease::kLinear);
    return t;
  };
  auto sequence = Tweens::NewSequence();
  auto first = make(&a, 1, 0.25f);
  first->OnComplete([&] { trace += "a;"; });
  // The timeline that results: a from 0 to 0.25, a gap to 0.5, b from 0.5 to 1.0, and c joined to
  // b's start, from 0.5 to 0.75. The callback "cb" sits at 0.125 whatever the append order, and
  // "end" at 1.0.
  sequence->Append(first)
      .AppendInterval(0.25f)
      .Append(make(&b, 1, 0.5f))
      .Join(make(&c, 2, 0.25f))
      .InsertCallback(0.125f, [&] { trace += "cb;"; })
      .AppendCallback([&] { trace += "end;"; });
  sequence->OnComplete([&] { trace += "done;"; });
  EXPECT_EQ(sequence->Duration(), 1.0f);
  EXPECT_EQ(Tweens::ActiveCount(), 1);  // the nested ones take no steps of their own
  // A tween that is already nested cannot be added again, and a sequence cannot contain itself.
  EXPECT_THROW(sequence->Append(first), std::invalid_argument);
  EXPECT_THROW(sequence->Append(sequence), std::invalid_argument);
  Frames(1);
  EXPECT_EQ(a, 0.5f);
  EXPECT_EQ(trace, "cb;");
  Frames(1);
  EXPECT_EQ(a, 1.0f);
  // A nested tween still reports its own completion, at its place in the timeline.
  EXPECT_EQ(trace, "cb;a;");
  Frames(2);  // the interval: b and c not started
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 0.0f);
  Frames(1);
  // At 0.625 s both are 0.125 s in: b has covered a quarter of 0.5 s, and c half of 0.25 s on its
  // way to 2.
  EXPECT_EQ(b, 0.25f);
  EXPECT_EQ(c, 1.0f);
  first->Kill();  // nested: ignored
  EXPECT_TRUE(first->IsActive());
  Frames(3);
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(c, 2.0f);
  // A callback at the very end of the timeline runs before the sequence's own OnComplete.
  EXPECT_EQ(trace, "cb;a;end;done;");
  EXPECT_FALSE(sequence->IsActive());
  EXPECT_FALSE(first->IsActive());  // killed with its sequence, captures released
}

TEST_F(TweenTest, NestedDelaysCountInTheSpanAndPrependShifts) {
  float a = 0;
  auto inner = Tweens::To<float>([] { return 0.0f; }, [&](float v) { a = v; }, 1.0f, 0.25f);
  inner->SetDelay(0.25f).SetEase(Ease::kLinear);
  auto sequence = Tweens::NewSequence();
  // Prepending moves the tween already placed at 0 to 0.125. The total is 0.125 + 0.25 of delay +
  // 0.25 of movement = 0.625.
  sequence->Append(inner).PrependInterval(0.125f);
  EXPECT_EQ(sequence->Duration(), 0.625f);
  Frames(3);  // 0.375 s: 0.125 of prepended interval and 0.25 of delay
  EXPECT_EQ(a, 0.0f);
  Frames(1);
  // At 0.5 s the movement, which began at 0.375, is half done.
  EXPECT_EQ(a, 0.5f);
}

TEST_F(TweenTest, EveryNestedSequenceCompletesWithItsSequence) {
  // Places and spans that do not add up exactly in floating point.
  auto main = Tweens::NewSequence();
  std::vector<int> completed;
  for (int k = 0; k < 5; ++k) {
    auto sub = Tweens::NewSequence();
    // Each sub-sequence spans 0.4625 s plus its delay. The five add up to 2.3125 + 0.75 = 3.0625
    // s, well inside the 40 frames of 5 s.
    sub->AppendInterval(0.25f).AppendInterval(0.2125f);
    sub->SetDelay(0.1f * static_cast<float>(k) * 0.75f);
    // k is captured by value, since the loop variable is gone by the time the callback runs.
    sub->OnComplete([&completed, k] { completed.push_back(k); });
    main->Append(sub);
  }
  Frames(40);
  // Comparing the whole list catches a missing completion, a repeated one and a wrong order alike.
  EXPECT_EQ(completed, (std::vector<int>{0, 1, 2, 3, 4}));

  // The last one ends with the sequence: its place plus its span is the sequence's end.
  completed.clear();
  auto pair = Tweens::NewSequence();
  for (int k = 0; k < 2; ++k) {
    auto sub = Tweens::NewSequence();
    sub->AppendInterval(0.25f).AppendInterval(0.2125f);
    sub->SetDelay(0.075f * static_cast<float>(k));
    sub->OnComplete([&completed, k] { completed.push_back(k); });
    pair->Append(sub);
  }
  // A step of 0.05 has no exact binary form, so here the clock rounds as well as the spans. The
  // pair lasts 1.0 s and the frames cover 1.5 s.
  world_.Frames(30, 0.05);
  EXPECT_EQ(completed, (std::vector<int>{0, 1}));
}

TEST_F(TweenTest, KillCompletePauseAndRestart) {
  auto target = rt::MakeRef<rt::Object>();
  float a = 0, b = 0;
  int completed = 0;
  auto ta = Tweens::To<float>([] { return 0.0f; }, [&](float v) { a = v; }, 1.0f, 1.0f);
  ta->SetTarget(target).SetId("chips").OnComplete([&] { ++completed; });
  auto tb = Tweens::To<float>([] { return 0.0f; }, [&](float v) { b = v; }, 1.0f, 1.0f);
  tb->SetTarget(target).SetEase(Ease::kLinear);
  Frames(1);
  EXPECT_TRUE(Tweens::IsTweening(target));
  // Passing true moves the tween to its end value and runs OnComplete before killing it. The
  // result is the number of tweens killed.
  EXPECT_EQ(Tweens::KillById("chips", true), 1);  // completed first
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(completed, 1);
  tb->Pause();
  Frames(2);
  // The two paused frames add nothing, so b still has the value from its single running frame.
  EXPECT_EQ(b, 0.125f);
  tb->Play();
  Frames(1);
  EXPECT_EQ(b, 0.25f);
  tb->Restart();
  // Restart writes the start value at once, without waiting for a frame.
  EXPECT_EQ(b, 0.0f);
  Frames(1);
  EXPECT_EQ(b, 0.125f);
  tb->Goto(0.75f);
  EXPECT_EQ(b, 0.75f);
  // Goto places the tween at 0.75 s and leaves it paused.
  EXPECT_FALSE(tb->IsPlaying());
  // Both tweens had this target, but the first was already killed by its id, so one is left.
  EXPECT_EQ(Tweens::Kill(target), 1);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
  EXPECT_EQ(Tweens::KillAll(), 0);
}

TEST_F(TweenTest, FaultsAndDestroyedTargetsKillTheTween) {
  int kills = 0;
  auto faulty = Tweens::To<float>([] { return 0.0f; },
                                  [](float v) {
                                    // The first frame passes 0.125 and is accepted; the second
                                    // passes 0.25 and throws.
                                    if (v > 0.2f) throw std::runtime_error("setter broke");
                                  },
                                  1.0f, 1.0f);
  faulty->SetEase(Ease::kLinear).OnKill([&] { ++kills; });
  auto go = GameObject::Create("Card");
  Vector3 seen;
  auto moving = Tweens::Move(go->GetTransform(), {4, 0, 0}, 1.0f);
  moving->OnUpdate([&] { seen = go->GetTransform()->Position(); });
  Frames(1);
  EXPECT_GT(seen.x, 0);
  Frames(1);
  // The exception does not escape Frames. It is logged, the tween is killed and OnKill still runs.
  EXPECT_FALSE(faulty->IsActive());
  EXPECT_EQ(kills, 1);
  EXPECT_TRUE(log_.Contains("setter broke"));
  // Nothing kills this tween by hand: it ends because the object it moves is gone.
  Object::Destroy(go);
  Frames(2);
  EXPECT_FALSE(moving->IsActive());
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, UnscaledTweensRunWhileTimeIsStopped) {
  float scaled = 0, unscaled = 0;
  Tweens::To<float>([] { return 0.0f; }, [&](float v) { scaled = v; }, 1.0f, 1.0f)
      ->SetEase(Ease::kLinear);
  Tweens::To<float>([] { return 0.0f; }, [&](float v) { unscaled = v; }, 1.0f, 1.0f)
      ->SetEase(Ease::kLinear)
      .SetUpdate(true);
  // The scale is set after both tweens exist, so it acts on running tweens. The one with
  // SetUpdate(true) still advances two frames, 2 * 0.125 = 0.25.
  Time::SetTimeScale(0);
  Frames(2);
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_EQ(unscaled, 0.25f);
}

TEST_F(TweenTest, TransformShortcutsMoveRotateAndScale) {
  auto go = GameObject::Create("Card");
  auto t = go->GetTransform();
  Tweens::LocalMove(t, {0, 2, 0}, 0.25f)->SetEase(Ease::kLinear);
  Tweens::Scale(t, {2, 2, 2}, 0.25f);
  // From 350 degrees to 10 the short way passes 0, not 180.
  t->SetLocalEulerAngles({0, 350, 0});
  Tweens::Rotate(t, {0, 10, 0}, 0.25f)->SetEase(Ease::kLinear);
  Frames(1);
  EXPECT_EQ(t->LocalPosition(), (Vector3{0, 1, 0}));
  // The short way is 20 degrees, so after one of two frames the angle is 350 + 10, which is 0
  // again.
  EXPECT_NEAR(t->Rotation().EulerAngles().y, 0.0f, 1e-3);
  Frames(1);
  EXPECT_NEAR(t->Rotation().EulerAngles().y, 10.0f, 1e-3);
  // The scale tween keeps the default ease, so just its end value is checked.
  EXPECT_EQ(t->LocalScale(), (Vector3{2, 2, 2}));
  // An empty handle is refused when the tween is created, not on its first frame.
  EXPECT_THROW(Tweens::Move(Handle<Transform>(), {}, 1), MissingReferenceError);
}

}  // namespace
}  // namespace engine
