// A multicast event whose subscription is safe from any thread: handlers are called in the order
// they were added, from a snapshot, so a handler may add or remove handlers while it runs.
//
//   fw::Event<const PreferenceStore&> loaded;
//   auto id = loaded.Add([](const PreferenceStore&) { ... });
//   loaded.Raise(store);  loaded.Remove(id);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace fw {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // Returns an id for Remove.
  uint64_t Add(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<List>(*handlers_);
    uint64_t id = ++last_id_;
    next->emplace_back(id, std::move(handler));
    handlers_ = std::move(next);
    return id;
  }
  void Remove(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<List>(*handlers_);
    std::erase_if(*next, [&](auto& entry) { return entry.first == id; });
    handlers_ = std::move(next);
  }
  // A fault raised by a handler reaches the caller; later handlers are not called.
  void Raise(Args... args) const {
    std::shared_ptr<const List> snapshot;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      snapshot = handlers_;
    }
    for (auto& entry : *snapshot) entry.second(args...);
  }

 private:
  using List = std::vector<std::pair<uint64_t, Handler>>;
  mutable std::mutex mutex_;
  std::shared_ptr<const List> handlers_ = std::make_shared<List>();
  uint64_t last_id_ = 0;
};

}  // namespace fw
