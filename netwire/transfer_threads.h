// The inbound and outbound transfer threads of the TCP transport. Received data and socket
// errors are processed on the inbound thread, frame writing on the outbound thread, so neither
// the socket's read thread nor a sender ever runs protocol work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wire {

class TransferThreads {
 public:
  using Item = std::function<void()>;
  // Told about a fault that escaped an item; inbound is true for the inbound thread.
  using FaultHandler = std::function<void(bool inbound, const std::string& message)>;

  TransferThreads() = default;
  ~TransferThreads();
  TransferThreads(const TransferThreads&) = delete;
  TransferThreads& operator=(const TransferThreads&) = delete;

  void SetFaultHandler(FaultHandler handler);

  // Starts both threads; nothing while running. Threads of an earlier run are joined first.
  void Start();
  // Asks both threads to end after their current batch and returns at once, so a transfer
  // thread may call it; the threads are joined by the next Start, Stop or the destructor.
  void StopAsync();
  // StopAsync, then waits for both threads (a transfer thread calling it is not waited for).
  void Stop();
  bool IsRunning() const { return running_.load(); }

  // Items stay queued while the threads are stopped and run after the next Start.
  void EnqueueIn(Item item) { Enqueue(inbound_, std::move(item)); }
  void EnqueueOut(Item item) { Enqueue(outbound_, std::move(item)); }

 private:
  struct Queue {
    std::mutex mutex;  // guards items; never held while an item runs
    std::condition_variable work;
    std::deque<Item> items;
    // Held while a batch runs, so the loop of an ending run and that of the next one never
    // process items at the same time or out of order.
    std::mutex processing;
  };

  void Enqueue(Queue& queue, Item item);
  void Loop(Queue& queue, uint64_t run, bool inbound);
  void Report(bool inbound, const std::string& message);
  std::vector<std::thread> TakeEndedLocked();
  void Join(std::vector<std::thread> ended);

  Queue inbound_;
  Queue outbound_;
  std::atomic<uint64_t> run_{0};
  std::atomic<bool> running_{false};
  std::mutex life_mutex_;  // guards the thread objects
  std::thread in_thread_;
  std::thread out_thread_;
  std::vector<std::thread> retired_;
  std::mutex handler_mutex_;  // apart from life_mutex_: a retired loop may report while joined
  FaultHandler fault_handler_;
};

}  // namespace wire
