// A multicast event whose subscription is safe from any thread: handlers are called in the order
// they were added, from a snapshot, so a handler may add or remove handlers while it runs.
//
//   fw::Event<const PreferenceStore&> loaded;
//   auto id = loaded.Add([](const PreferenceStore&) { ... });
//   loaded.Raise(store);  loaded.Remove(id);
//   loaded.Add(handler, delegate);   // keyed: the module's -= removes it by an equal key
//   loaded.RemoveLast(*delegate);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/object.h"

namespace fw {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // Returns an id for Remove. The key is what a script subscribed (its delegate), kept so that
  // an equal delegate unsubscribes it.
  uint64_t Add(Handler handler, rt::Ref<rt::Object> key = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<List>(*handlers_);
    uint64_t id = ++last_id_;
    next->push_back({id, std::move(handler), std::move(key)});
    handlers_ = std::move(next);
    return id;
  }
  void Remove(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<List>(*handlers_);
    std::erase_if(*next, [&](auto& entry) { return entry.id == id; });
    handlers_ = std::move(next);
  }
  // Removes the handler added last under a key equal to this one; none such is ignored.
  void RemoveLast(const rt::Object& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<List>(*handlers_);
    for (auto it = next->rbegin(); it != next->rend(); ++it) {
      if (it->key && it->key->Equals(&key)) {
        next->erase(std::next(it).base());
        break;
      }
    }
    handlers_ = std::move(next);
  }
  // A fault raised by a handler reaches the caller; later handlers are not called.
  void Raise(Args... args) const {
    for (auto& entry : *Snapshot()) entry.handler(args...);
  }
  // The scripts' subscriptions, in order.
  std::vector<rt::Ref<rt::Object>> Keys() const {
    std::vector<rt::Ref<rt::Object>> keys;
    for (auto& entry : *Snapshot()) {
      if (entry.key) keys.push_back(entry.key);
    }
    return keys;
  }
  // Raises only the handlers that native code added (those without a key).
  void RaiseUnkeyed(Args... args) const {
    for (auto& entry : *Snapshot()) {
      if (!entry.key) entry.handler(args...);
    }
  }
  // Drops every keyed handler (they may hold what holds the event).
  void RemoveKeyed() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<List>(*handlers_);
    std::erase_if(*next, [](auto& entry) { return entry.key != nullptr; });
    handlers_ = std::move(next);
  }
  void VisitKeys(const std::function<void(rt::Object*)>& visit) const {
    for (auto& entry : *Snapshot()) {
      if (entry.key) visit(entry.key.get());
    }
  }

 private:
  struct Entry {
    uint64_t id;
    Handler handler;
    rt::Ref<rt::Object> key;
  };
  using List = std::vector<Entry>;
  std::shared_ptr<const List> Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handlers_;
  }
  mutable std::mutex mutex_;
  std::shared_ptr<const List> handlers_ = std::make_shared<List>();
  uint64_t last_id_ = 0;
};

}  // namespace fw
