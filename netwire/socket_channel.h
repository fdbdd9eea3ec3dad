// The socket-channel interface through which a transport connects, writes frame bytes and hears
// of data, connection, disconnection and errors, with the multicast callbacks it reports through.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wire {

// Handlers are called in the order added; a handler removed while a call is under way on
// another thread may still see that one call.
template <typename... Args>
class Callback {
 public:
  using Handler = std::function<void(Args...)>;

  int Add(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.emplace_back(++last_id_, std::move(handler));
    return last_id_;
  }
  void Remove(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
  }
  bool IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !handlers_.empty();
  }
  void operator()(Args... args) const {
    std::vector<std::pair<int, Handler>> handlers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handlers = handlers_;
    }
    for (auto& entry : handlers) entry.second(args...);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int, Handler>> handlers_;
  int last_id_ = 0;
};

using SocketNotifyCallback = Callback<>;
using SocketBytesCallback = Callback<const std::vector<uint8_t>&>;
// Message text and a socket error code (Windows Sockets numbering).
using SocketFailureCallback = Callback<const std::string&, int>;

enum class SocketState { kDisconnected = 0, kConnecting = 1, kConnected = 2 };
enum class SocketTransition {
  kConnectStarted = 0,
  kConnectSucceeded = 1,
  kConnectFailed = 2,
  kClosed = 3
};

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
