// The socket-channel interface through which a transport connects, writes frame bytes and hears
// of data, connection, disconnection and errors, with the multicast callbacks it reports through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wire {

// A handler's registration with a Callback, held under a name of its owner's choosing: the
// handler is removed when the subscription goes. The callback must outlive it.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Cancel(); }

  void Cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};

// Handlers are called in the order added; a handler removed while a call is under way on
// another thread may still see that one call.
template <typename... Args>
class Callback {
 public:
  using Handler = std::function<void(Args...)>;

  [[nodiscard]] Subscription Subscribe(Handler handler) {
    int id = Add(std::move(handler));
    return Subscription([this, id] { Remove(id); });
  }

  int Add(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto handlers = std::make_shared<Handlers>(*handlers_);
    handlers->emplace_back(++last_id_, std::move(handler));
    handlers_ = std::move(handlers);
    return last_id_;
  }
  void Remove(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto handlers = std::make_shared<Handlers>(*handlers_);
    std::erase_if(*handlers, [id](const auto& entry) { return entry.first == id; });
    handlers_ = std::move(handlers);
  }
  bool IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !handlers_->empty();
  }
  // Runs on every received chunk: a call shares the current list instead of copying it.
  void operator()(Args... args) const {
    std::shared_ptr<const Handlers> handlers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handlers = handlers_;
    }
    for (const auto& entry : *handlers) entry.second(args...);
  }

 private:
  using Handlers = std::vector<std::pair<int, Handler>>;

  mutable std::mutex mutex_;
  // Replaced, never changed, once shared.
  std::shared_ptr<const Handlers> handlers_ = std::make_shared<const Handlers>();
  int last_id_ = 0;
};

using SocketNotifyCallback = Callback<>;
using SocketBytesCallback = Callback<const std::vector<uint8_t>&>;
// A received text message (WebSocket channels only).
using SocketTextCallback = Callback<const std::string&>;
// Message text and a socket error code (Windows Sockets numbering).
using SocketFailureCallback = Callback<const std::string&, int>;

enum class SocketState { kDisconnected = 0, kConnecting = 1, kConnected = 2 };
enum class SocketTransition {
  kConnectStarted = 0,
  kConnectSucceeded = 1,
  kConnectFailed = 2,
  kClosed = 3
};

// The connection state table: the state a transition leads to, none where the state does not
// take it.
std::optional<SocketState> NextSocketState(SocketState state, SocketTransition transition);

class ISocketChannel {
 public:
  virtual ~ISocketChannel() = default;

  virtual void Connect(const std::string& host, int port) = 0;
  virtual bool IsConnected() const = 0;
  // Without a reason OnDisconnect follows; with one the state changes silently.
  virtual void Disconnect(std::optional<std::string> reason = std::nullopt) = 0;
  // Each connection attempt and each end of a connection starts a new generation; writes and
  // reports that belong to an earlier one are dropped.
  virtual uint64_t Generation() const = 0;
  // Writes the bytes when the channel is still in that generation and connected.
  virtual void Write(const std::vector<uint8_t>& bytes, uint64_t generation) = 0;
  // Text frames belong to the WebSocket channel; the stream channel refuses them.
  virtual void WriteText(const std::string& text) = 0;

  virtual SocketNotifyCallback& OnConnect() = 0;
  virtual SocketNotifyCallback& OnDisconnect() = 0;
  virtual SocketBytesCallback& OnData() = 0;
  virtual SocketFailureCallback& OnError() = 0;
};

}  // namespace wire
