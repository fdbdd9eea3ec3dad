// One HTTP POST of a form field over a TCP connection of its own; the reply body comes back
// through a callback, exactly once per request, also on failure. Used by the HTTP tunnel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace wire {

class HttpPostClient {
 public:
  // error, and the reply body (or the failure's text).
  using ReplyCallback = std::function<void(bool error, const std::string& text)>;

  // Texts the legacy client's tunnel writes and reads the same way.
  static constexpr const char* kHeaderLines =
      "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\nConnection: close\r\n";
  static constexpr const char* kContentLengthPrefix = "Content-Length: ";
  static constexpr const char* kLineBreak = "\r\n";
  static constexpr const char* kHeaderBodySeparator = "\r\n\r\n";

  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
  static constexpr size_t kDefaultReplyCap = 32u << 20;

  // Blocks the calling thread for the whole exchange. The URI is http://host:port/path.
  void Post(const std::string& uri, const std::string& key, const std::string& value);

  const ReplyCallback& Callback() const { return callback_; }
  void SetCallback(ReplyCallback callback) { callback_ = std::move(callback); }
  // Bounds the connect, each write and read, and the whole reply.
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  void SetReplyCap(size_t bytes) { reply_cap_ = bytes; }

  // One request written as it stands over a TCP connection of its own, and everything the
  // server sends until it closes. The connect, the write and the read share one deadline; a
  // stall past it, a reply longer than reply_cap and every socket error throw ClientFault
  // with the reason. When cancel is given, setting it ends the exchange the same way within
  // kCancelCheck.
  static constexpr std::chrono::milliseconds kCancelCheck{50};
  static std::string SendAndReadAll(const std::string& host, const std::string& port,
                                    std::string_view request, std::chrono::milliseconds timeout,
                                    size_t reply_cap, const std::atomic<bool>* cancel = nullptr);

 private:
  // The reply body; throws std::runtime_error with the reason on any failure.
  std::string Exchange(const std::string& uri, const std::string& key, const std::string& value);

  ReplyCallback callback_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
  size_t reply_cap_ = kDefaultReplyCap;
};

}  // namespace wire
