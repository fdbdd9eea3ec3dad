// Transfer threads: order, prompt pick-up, fault survival, and restart after stop.
#include "netwire/transfer_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace wire {
namespace {

using namespace std::chrono_literals;

// Collects values from items and lets the test wait for a count.
struct Sink {
  // Guards values and threads while items run. The tests read both fields without it once WaitFor
  // has succeeded, which is sound only when no further Add is due by then.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> values;
  std::set<std::thread::id> threads;

  void Add(int value) {
    std::lock_guard<std::mutex> lock(mutex);
    values.push_back(value);
    threads.insert(std::this_thread::get_id());
    changed.notify_all();
  }
  // Waits for at least count values and returns false after ten seconds. The count is of
  // everything added since the sink was made, so a second wait passes the running total.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return values.size() >= count; });
  }
};

TEST(TransferThreadsTest, ItemsFromSeveralThreadsKeepEachProducersOrder) {
  TransferThreads transfer;
  transfer.Start();
  Sink sink;
  static constexpr int kProducers = 4;
  static constexpr int kEach = 500;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        // The value carries both producer and position: p * 500 + i is zero or more for the
        // inbound queue. The outbound form negates it and takes one more off, so that 0 becomes -1
        // and the sign alone tells the queues apart.
        transfer.EnqueueIn([&sink, p, i] { sink.Add(p * kEach + i); });
        transfer.EnqueueOut([&sink, p, i] { sink.Add(-(p * kEach + i) - 1); });
      }
    });
  }
  for (auto& producer : producers) producer.join();
  ASSERT_TRUE(sink.WaitFor(2 * kProducers * kEach));
  std::vector<int> last_in(kProducers, -1);
  std::vector<int> last_out(kProducers, -1);
  for (int value : sink.values) {
    bool inbound = value >= 0;
    // Undoes the encoding. Producer 2 with i = 3 gives 1003 inbound and -1004 outbound; both come
    // back to index 1003, which is 1003 / 500 = producer 2 and 1003 % 500 = position 3. Order is
    // checked per producer and per queue, since nothing fixes how producers interleave.
    int index = inbound ? value : -value - 1;
    int& last = (inbound ? last_in : last_out)[index / kEach];
    EXPECT_LT(last, index % kEach);
    last = index % kEach;
  }
  EXPECT_EQ(sink.threads.size(), 2u);  // one inbound, one outbound thread
}

TEST(TransferThreadsTest, ItemQueuedByAnItemOnItsOwnThreadRunsAndAFaultDoesNotStopTheLoop) {
  TransferThreads transfer;
  std::promise<std::string> reported;
  // A promise can be set just once, so this handler expects a single fault in the whole test.
  transfer.SetFaultHandler([&](bool inbound, const std::string& message) {
    EXPECT_TRUE(inbound);
    reported.set_value(message);
  });
  transfer.Start();
  Sink sink;
  transfer.EnqueueIn([&] { throw std::runtime_error("bad item"); });
  transfer.EnqueueIn([&] {
    // Queued before Add(1) but run after it: one thread serves the inbound queue, and it is still
    // busy with the outer item. That gives the order 1, 2.
    transfer.EnqueueIn([&] { sink.Add(2); });
    sink.Add(1);
  });
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(sink.values, (std::vector<int>{1, 2}));
  auto message = reported.get_future();
  ASSERT_EQ(message.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(message.get(), "bad item");
}

TEST(TransferThreadsTest, StopKeepsQueuedItemsAndStartMakesNewThreads) {
  TransferThreads transfer;
  transfer.Start();
  transfer.Start();  // nothing while running
  Sink sink;
  transfer.EnqueueIn([&] { sink.Add(1); });
  ASSERT_TRUE(sink.WaitFor(1));
  transfer.Stop();
  EXPECT_FALSE(transfer.IsRunning());
  // Queued while no thread is running. The item has to stay in the queue until the following
  // Start, which then delivers it as the second value.
  transfer.EnqueueIn([&] { sink.Add(2); });
  transfer.Start();
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(sink.values, (std::vector<int>{1, 2}));
}

TEST(TransferThreadsTest, AStopAskedForOnATransferThreadLetsALaterStartRunItems) {
  TransferThreads transfer;
  transfer.Start();
  std::promise<void> stopped;
  transfer.EnqueueIn([&] {
    // The stop is asked for on the thread that is to end, and a thread cannot join itself, so the
    // asynchronous form is used here.
    transfer.StopAsync();
    stopped.set_value();
  });
  ASSERT_EQ(stopped.get_future().wait_for(10s), std::future_status::ready);
  transfer.Start();
  Sink sink;
  transfer.EnqueueIn([&] { sink.Add(1); });
  EXPECT_TRUE(sink.WaitFor(1));
}

TEST(TransferThreadsTest, StartsRightAfterStopAsyncLoseNoItemOfEitherQueue) {
  TransferThreads transfer;
  Sink sink;
  static constexpr int kRuns = 20;
  for (int i = 0; i < kRuns; ++i) {
    transfer.Start();
    // Run i adds i and -i - 1, so the values of all runs differ. Twenty runs with one item per
    // queue make the 40 values awaited at the end.
    transfer.EnqueueIn([&sink, i] { sink.Add(i); });
    transfer.EnqueueOut([&sink, i] { sink.Add(-i - 1); });
    // The loops of this run may still be waiting when the next run's loops start.
    transfer.StopAsync();
  }
  transfer.Start();
  EXPECT_TRUE(sink.WaitFor(2 * kRuns));
}

}  // namespace
}  // namespace wire
