// A multicast event for native listeners: handlers are called in the order they were added and
// removed by the token Add returned. Raising calls the handlers present when it starts, so a
// handler may remove itself or others.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace host {

template <typename... Args>
class MulticastEvent {
 public:
  using Handler = std::function<void(Args...)>;

  int Add(Handler handler) {
    handlers_.emplace_back(next_token_, std::move(handler));
    return next_token_++;
  }
  void Remove(int token) {
    std::erase_if(handlers_, [token](const auto& h) { return h.first == token; });
  }
  int Count() const { return static_cast<int>(handlers_.size()); }
  void Raise(Args... args) const {
    auto snapshot = handlers_;
    for (auto& [token, handler] : snapshot) handler(args...);
  }

 private:
  int next_token_ = 1;
  std::vector<std::pair<int, Handler>> handlers_;
};

}  // namespace host
