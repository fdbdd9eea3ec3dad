// Transfer threads: queues swapped out under their lock and processed outside it.
#include "netwire/transfer_threads.h"

#include <iostream>

namespace wire {

TransferThreads::~TransferThreads() {
  Stop();
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(life_mutex_);
    ended = TakeEndedLocked();
  }
  for (std::thread& thread : ended) thread.join();
}

void TransferThreads::SetFaultHandler(FaultHandler handler) {
  std::lock_guard<std::mutex> lock(handler_mutex_);
  fault_handler_ = std::move(handler);
}

void TransferThreads::Start() {
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(life_mutex_);
    if (running_.load()) return;
    ended = TakeEndedLocked();
    uint64_t run = run_.fetch_add(1) + 1;
    running_.store(true);
    in_thread_ = std::thread([this, run] { Loop(inbound_, run, true); });
    out_thread_ = std::thread([this, run] { Loop(outbound_, run, false); });
  }
  Join(std::move(ended));
}

void TransferThreads::StopAsync() {
  {
    std::lock_guard<std::mutex> lock(life_mutex_);
    if (!running_.load()) return;
    running_.store(false);
    run_.fetch_add(1);
  }
  // Taking each queue's lock orders the change of run before the loops' next look at it.
  for (Queue* queue : {&inbound_, &outbound_}) {
    { std::lock_guard<std::mutex> q(queue->mutex); }
    queue->work.notify_all();
  }
}

void TransferThreads::Stop() {
  StopAsync();
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(life_mutex_);
    if (running_.load()) return;
    ended = TakeEndedLocked();
  }
  Join(std::move(ended));
}

std::vector<std::thread> TransferThreads::TakeEndedLocked() {
  std::vector<std::thread> ended = std::move(retired_);
  retired_.clear();
  if (in_thread_.joinable()) ended.push_back(std::move(in_thread_));
  if (out_thread_.joinable()) ended.push_back(std::move(out_thread_));
  return ended;
}

// Joined outside the life lock: an ending loop may still finish an item that stops or starts.
void TransferThreads::Join(std::vector<std::thread> ended) {
  for (std::thread& thread : ended) {
    if (thread.get_id() == std::this_thread::get_id()) {
      std::lock_guard<std::mutex> lock(life_mutex_);
      retired_.push_back(std::move(thread));
    } else {
      thread.join();
    }
  }
}

void TransferThreads::Enqueue(Queue& queue, Item item) {
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.items.push_back(std::move(item));
  }
  // All: a loop of an ending run may still wait on the queue beside the current one.
  queue.work.notify_all();
}

void TransferThreads::Loop(Queue& queue, uint64_t run, bool inbound) {
  std::deque<Item> batch;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(queue.mutex);
      // New items and changes of run pass this lock and are then signalled, so the wait needs
      // no timeout and an idle transport's threads stay asleep.
      queue.work.wait(lock, [&] { return !queue.items.empty() || run_.load() != run; });
      if (run_.load() != run) return;
    }
    std::lock_guard<std::mutex> processing(queue.processing);
    {
      std::lock_guard<std::mutex> lock(queue.mutex);
      batch.swap(queue.items);
    }
    for (Item& item : batch) {
      try {
        if (item) item();
      } catch (const std::exception& fault) {
        Report(inbound, fault.what());
      } catch (...) {
        Report(inbound, "unknown fault");
      }
    }
    batch.clear();
  }
}

void TransferThreads::Report(bool inbound, const std::string& message) {
  FaultHandler handler;
  {
    std::lock_guard<std::mutex> lock(handler_mutex_);
    handler = fault_handler_;
  }
  try {
    if (handler) {
      handler(inbound, message);
      return;
    }
  } catch (...) {
  }
  std::cerr << "[transfer] " << (inbound ? "inbound" : "outbound")
            << " item failed, not reported: " << message << '\n';
}

}  // namespace wire
