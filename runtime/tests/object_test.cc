// Ownership of managed objects: strong references free, weak references observe.
#include "runtime/object.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace rt {
namespace {

// Checks that an object dies with its last strong reference, using a count in the test that
// Tracked raises on construction and lowers on destruction; weak references then yield null and
// must not bring it back.
struct Tracked : Object {
  explicit Tracked(int* alive) : alive_(alive) { ++*alive_; }
  ~Tracked() override { --*alive_; }
  int* alive_;
};

TEST(ObjectTest, LastStrongReferenceFreesAndWeakReferencesSeeIt) {
  int alive = 0;
  WeakRef<Tracked> weak;
  {
    Ref<Tracked> a = MakeRef<Tracked>(&alive);
    Ref<Object> b = a;
    EXPECT_EQ(a->RefCount(), 2u);
    weak = a;
    EXPECT_EQ(weak.Lock(), a);
  }
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(weak.Lock(), nullptr);
  EXPECT_TRUE(weak.Expired());
}

TEST(ObjectTest, WeakLockRacingTheLastReleaseNeverRevives) {
  int alive = 0;
  for (int round = 0; round < 200; ++round) {
    Ref<Tracked> strong = MakeRef<Tracked>(&alive);
    WeakRef<Tracked> weak(strong);
    std::thread locker([&] {
      for (int i = 0; i < 100; ++i) {
        if (Ref<Tracked> got = weak.Lock()) {
          EXPECT_GE(got->RefCount(), 1u);
        }
      }
    });
    // The locker may hold the last reference at this moment, so the object can die on either
    // thread; after the join no owner is left.
    strong = nullptr;
    locker.join();
    EXPECT_EQ(weak.Lock(), nullptr);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace rt
