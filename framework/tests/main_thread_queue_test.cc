// The main-thread queue: posting from other threads, ordering across frames, faults.
#include "framework/main_thread_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/test_player.h"

namespace fw {
namespace {

// Steps the queue by hand: closures posted with Enqueue are held until world_.Frame() runs, so the
// tests look at a local vector before and after frames to see which actions ran and in what order.
// The log sink is built before the player and so outlives it. Each test gets a new sink and a new
// player.
class MainThreadQueueTest : public ::testing::Test {
 protected:
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
};

TEST_F(MainThreadQueueTest, ActionsFromAThreadRunInOrderOnTheNextTick) {
  auto queue = MainThreadQueue::Instance();
  std::vector<int> ran;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) queue->Enqueue([&ran, i] { ran.push_back(i); });
  });
  // Joining first means the three posts are finished, so an empty vector shows that they wait for
  // a frame.
  worker.join();
  EXPECT_TRUE(ran.empty());
  world_.Frame();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST_F(MainThreadQueueTest, ActionPostedByAnActionRunsOneTickLater) {
  auto queue = MainThreadQueue::Instance();
  std::vector<int> ran;
  queue->Enqueue([&] {
    ran.push_back(1);
    // This post is made while the queue is running, and it must wait for the next frame; otherwise
    // an action that reposts itself would never let the frame end.
    queue->Enqueue([&] { ran.push_back(2); });
  });
  world_.Frame();
  EXPECT_EQ(ran, (std::vector<int>{1}));
  world_.Frame();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(MainThreadQueueTest, AfterAFailingActionTheRestRunFirstNextTick) {
  auto queue = MainThreadQueue::Instance();
  std::vector<int> ran;
  queue->Enqueue([&] { ran.push_back(1); });
  queue->Enqueue([] { throw std::runtime_error("action failed"); });
  queue->Enqueue([&] { ran.push_back(3); });
  // The throw ends this frame's run: 1 has run, the error goes to the log instead of out of Frame,
  // and 3 stays queued.
  world_.Frame();
  EXPECT_EQ(ran, (std::vector<int>{1}));
  EXPECT_TRUE(log_.Contains("action failed"));
  // 4 is posted behind the leftover 3, hence 1, 3, 4.
  queue->Enqueue([&] { ran.push_back(4); });
  world_.Frame();
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST_F(MainThreadQueueTest, RefusesANoneAction) {
  EXPECT_THROW(MainThreadQueue::Instance()->Enqueue(nullptr), std::invalid_argument);
}

TEST_F(MainThreadQueueTest, InstanceIsOneKeptObject) {
  engine::SceneManager::RegisterBuilder("Next", [](engine::Scene&) {});
  auto queue = MainThreadQueue::Instance();
  EXPECT_EQ(MainThreadQueue::Instance(), queue);
  engine::SceneManager::LoadScene("Next");
  EXPECT_TRUE(queue);
  EXPECT_EQ(MainThreadQueue::Instance(), queue);
  EXPECT_EQ(engine::Object::FindObjectsOfType<MainThreadQueue>().size(), 1u);
}

}  // namespace
}  // namespace fw
