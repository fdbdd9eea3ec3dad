// System.Random as the module reaches it through the registry: argument faults, the ranges of
// each draw, the platform's sequence for a seed, and uniform bounded draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/type_registry.h"

namespace rt {
namespace {

// Constructs generators through the reflected constructors and draws from them with reflected
// calls, where the number of bounds given to Next selects the overload. The tests cover ranges and
// faults, repeatability, fixed expected sequences and the spread of the results. A generator is
// stateful: each draw moves it on, so where exact values are expected the order and kind of the
// earlier calls matter as much as the seed.
Type* RandomType() { return TypeRegistry::Instance().Find("System.Random"); }

Ref<Object> Seeded(int32_t seed) {
  Type* int32 = Core().Int32;
  std::vector<Ref<Object>> args = {Box(seed)};
  // The parameter list is passed as a pointer and a count, which is why the type sits in a named
  // local. A constructor has no target yet, so Invoke gets null and returns the new object.
  return RandomType()->GetConstructor({&int32, 1})->Invoke(nullptr, args);
}

Ref<Object> Call(const Ref<Object>& random, const std::string& name, std::vector<Type*> types,
                 std::vector<Ref<Object>> args) {
  MethodInfo* method = RandomType()->GetMethod(name, types);
  EXPECT_NE(method, nullptr) << name;
  // Only the vector of references was copied, not the objects, so a byte array passed to NextBytes
  // is filled where the caller can see it.
  return method->Invoke(random, args);
}

int32_t Next(const Ref<Object>& random, std::vector<int32_t> bounds) {
  // One Int32 parameter type per bound: {} selects Next(), {7} selects Next(Int32) and {-3, 9}
  // selects the overload with two.
  std::vector<Type*> types(bounds.size(), Core().Int32);
  std::vector<Ref<Object>> args;
  for (int32_t b : bounds) args.push_back(Box(b));
  return Unbox<int32_t>(Call(random, "Next", types, args));
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(CorelibRandomTest, BoundsAndFaults) {
  struct Case {
    std::vector<int32_t> bounds;
    // Held in 64 bits, as is the drawn value below, so both ends of the Int32 range compare
    // without conversion trouble.
    int64_t low, high;  // every draw in [low, high); low == high: always low
    bool faults;
  };
  // The rows sit on the edges: a bound of 0 or two equal bounds give the low value instead of a
  // fault, while a negative or reversed bound faults. From kMin to kMax the width is 2^32 - 1,
  // which does not fit in an Int32, so computing it in 32 bits would overflow.
  const Case cases[] = {
      {{}, 0, kMax, false},
      {{1}, 0, 0, false},
      {{0}, 0, 0, false},
      {{7}, 0, 7, false},
      {{kMax}, 0, kMax, false},
      {{-1}, 0, 0, true},
      {{kMin}, 0, 0, true},
      {{3, 3}, 3, 3, false},
      {{-5, 5}, -5, 5, false},
      {{kMin, kMax}, kMin, kMax, false},
      {{kMin, kMin + 1}, kMin, kMin, false},
      {{5, 4}, 0, 0, true},
      {{kMax, kMin}, 0, 0, true},
  };
  Ref<Object> random = Seeded(1);
  for (const Case& c : cases) {
    std::string label = std::to_string(c.bounds.size()) + " bounds from " +
                        std::to_string(c.bounds.empty() ? 0 : c.bounds[0]);
    if (c.faults) {
      try {
        Next(random, c.bounds);
        ADD_FAILURE() << label;
      } catch (const ManagedException& e) {
        EXPECT_TRUE(e.Is(ExceptionKind::kArgumentOutOfRange)) << label;
      }
      // A faulting row has no range to check; its low and high are just fillers.
      continue;
    }
    for (int i = 0; i < 200; ++i) {
      int64_t v = Next(random, c.bounds);
      if (c.low == c.high) {
        EXPECT_EQ(v, c.low) << label;
      } else {
        EXPECT_GE(v, c.low) << label;
        EXPECT_LT(v, c.high) << label;
      }
    }
  }
  for (int i = 0; i < 200; ++i) {
    double d = Unbox<double>(Call(random, "NextDouble", {}, {}));
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
  }
  std::vector<Ref<Object>> none = {nullptr};
  try {
    Call(random, "NextBytes", {Core().Byte->MakeArrayType()}, none);
    ADD_FAILURE() << "NextBytes(null)";
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is(ExceptionKind::kArgumentNull));
  }
}

TEST(CorelibRandomTest, SameSeedSameSequence) {
  // Mixes the forms of draw on one generator, so a call that used up a different amount of state
  // would also shift the values after it.
  auto draws = [](const Ref<Object>& random) {
    std::vector<int64_t> out;
    for (int i = 0; i < 10; ++i) {
      out.push_back(Next(random, {}));
      out.push_back(Next(random, {52}));
      out.push_back(Next(random, {-3, 9}));
      // Scaled to nine decimal places and truncated so that it fits in the same integer vector as
      // the other draws.
      out.push_back(static_cast<int64_t>(Unbox<double>(Call(random, "NextDouble", {}, {})) * 1e9));
    }
    Ref<Array> bytes = Array::New(Core().Byte, 16);
    std::vector<Ref<Object>> args = {bytes};
    Call(random, "NextBytes", {Core().Byte->MakeArrayType()}, args);
    for (uint8_t b : bytes->ToVector<uint8_t>()) out.push_back(b);
    return out;
  };
  EXPECT_EQ(draws(Seeded(42)), draws(Seeded(42)));
  EXPECT_EQ(draws(Seeded(-42)), draws(Seeded(-42)));
  EXPECT_NE(draws(Seeded(42)), draws(Seeded(43)));
  // Unseeded sources draw too.
  Ref<Object> unseeded = RandomType()->GetConstructor({})->Invoke(nullptr, {});
  // Without a seed no particular value can be expected, so only the range is checked.
  int32_t v = Next(unseeded, {10});
  EXPECT_GE(v, 0);
  EXPECT_LT(v, 10);
}

TEST(CorelibRandomTest, SeedsGiveThePlatformsSequence) {
  // What the platform draws for the same seeds and calls.
  Ref<Object> first = Seeded(42);
  std::vector<int32_t> hundred;
  for (int i = 0; i < 5; ++i) hundred.push_back(Next(first, {100}));
  EXPECT_EQ(hundred, (std::vector<int32_t>{66, 14, 12, 52, 16}));
  Ref<Object> deck = Seeded(1000);
  EXPECT_EQ(Next(deck, {52}), 7);
  EXPECT_EQ(Next(deck, {52}), 12);
  EXPECT_EQ(Next(deck, {52}), 39);
  Ref<Object> mixed = Seeded(7);
  // The three kinds of draw and the byte fill share one generator, so they must stay in this
  // order. The second covers nearly the whole Int32 range, and its result shows that it can go far
  // below zero.
  EXPECT_EQ(Next(mixed, {-5, 5}), -2);
  EXPECT_EQ(Next(mixed, {kMin, kMax}), -1871007333);
  // Compared exactly, not within a tolerance: the same arithmetic has to be done in the same order
  // to arrive at this double.
  EXPECT_EQ(Unbox<double>(Call(mixed, "NextDouble", {}, {})), 0.052261705534654534);
  Ref<Array> bytes = Array::New(Core().Byte, 4);
  std::vector<Ref<Object>> args = {bytes};
  Call(mixed, "NextBytes", {Core().Byte->MakeArrayType()}, args);
  EXPECT_EQ(bytes->ToVector<uint8_t>(), (std::vector<uint8_t>{149, 98, 225, 104}));
  // The smallest seed counts as the largest.
  EXPECT_EQ(Next(Seeded(kMin), {}), Next(Seeded(kMax), {}));
}

TEST(CorelibRandomTest, BoundedDrawsAreUniform) {
  // With 60000 draws over 6 values each count is 10000 give or take 0.4 percent standard
  // deviation; 5 percent off would be a biased draw, not chance.
  Ref<Object> random = Seeded(7);
  std::vector<int> counts(6);
  // The draw is used directly as an index, so it must stay between 0 and 5.
  for (int i = 0; i < 60000; ++i) ++counts[Next(random, {6})];
  for (int count : counts) {
    EXPECT_GT(count, 9500);
    EXPECT_LT(count, 10500);
  }
  // A bound near 2^31 is where reducing a 31-bit draw by modulo skews most: the lower half
  // would win 5 to 3.
  int low = 0;
  // Counts the draws in the lower half, since each comparison adds 0 or 1. A fair draw gives about
  // 3000 of 6000. Plain modulo would fold the top quarter of the 31-bit values onto the lower half
  // and give about 3750, well outside the limits below.
  for (int i = 0; i < 6000; ++i) low += Next(random, {0x60000000}) < 0x30000000;
  EXPECT_GT(low, 2700);
  EXPECT_LT(low, 3300);
}

}  // namespace
}  // namespace rt
