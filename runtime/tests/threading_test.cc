// The object model across threads: first use of the registry, boxes dropped on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/box.h"
#include "runtime/type_registry.h"

namespace rt {
namespace {

// Exercises the registry and boxed values from several threads at once. One test has threads reach
// the Int32 type by two routes and compares the pointers; the others pass boxes between threads,
// so that release happens away from the creating thread or is contested by several owners. Each
// test joins its threads before its final checks.
TEST(ThreadingTest, FirstUseOfTheRegistryFromManyThreadsSeesOneCompleteRegistry) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::vector<Type*> found(6, nullptr);
  for (size_t i = 0; i < found.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      found[i] = (i % 2) ? Core().Int32 : TypeRegistry::Instance().Find("System.Int32");
    });
  }
  // The threads spin until this store, so their registry calls overlap instead of following the
  // order of creation.
  go = true;
  for (auto& t : threads) t.join();
  for (Type* t : found) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, found[0]);
  }
  EXPECT_EQ(Box(int32_t{1})->GetType(), found[0]);
}

TEST(ThreadingTest, BoxesMadeOnOneThreadAndDroppedOnAnotherStayIntact) {
  constexpr int kCount = 20000;
  std::vector<Ref<Object>> boxes;
  boxes.reserve(kCount);
  for (int i = 0; i < kCount; ++i) boxes.push_back(Box(int32_t{i}));
  std::thread consumer([&] {
    int64_t sum = 0;
    for (auto& b : boxes) {
      sum += Unbox<int32_t>(b);
      // Drops the last reference here, on a thread other than the one that made the box.
      b = nullptr;
    }
    EXPECT_EQ(sum, int64_t{kCount} * (kCount - 1) / 2);
    // Blocks freed here are reused by this thread's next boxes.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(Unbox<int64_t>(Box(int64_t{i})), i);
  });
  consumer.join();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(Unbox<double>(Box(double{0.5} * i)), 0.5 * i);
}

TEST(ThreadingTest, SharedBoxReleasedByManyThreadsIsFreedOnce) {
  for (int round = 0; round < 100; ++round) {
    Ref<Object> shared = Box(int32_t{round});
    WeakRef<Object> weak(shared);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Each thread owns a separate strong reference through copy; mutable is needed so that the
      // lambda can clear it.
      threads.emplace_back([copy = shared, &weak, round]() mutable {
        EXPECT_EQ(Unbox<int32_t>(copy), round);
        Ref<Object> locked = weak.Lock();
        if (locked) {
          EXPECT_EQ(Unbox<int32_t>(locked), round);
        }
        copy = nullptr;
      });
    }
    shared = nullptr;
    for (auto& t : threads) t.join();
    EXPECT_TRUE(weak.Expired());
  }
}

}  // namespace
}  // namespace rt
