// Loopback frame peer for the transport tests.
#include "netwire/tests/frame_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace wire::testing {

// Runs a small TCP server on the loopback address that serves one client at a time on its own
// thread. That thread does the socket work after construction: public calls such as Send or GoAway
// queue an action, wake the thread through an eventfd and block until the action has run. Received
// bytes are either echoed or recorded and cut into frames. The mutex guards the queue, the
// counters and the recorded data, and each change to them is announced on one condition variable
// that the Wait methods use.
FramePeer::FramePeer() {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Listen();
  thread_ = std::thread([this] { Run(); });
}

// The thread must be joined before the descriptors are closed, since it may still be polling them.
// The write to the eventfd gets it out of a poll that has no timeout.
FramePeer::~FramePeer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  thread_.join();
  if (client_fd_ >= 0) ::close(client_fd_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  ::close(wake_fd_);
}

// Binds to port_, where zero lets the system choose, and stores the port actually bound. ComeBack
// therefore listens on the same port again, and clients can reconnect to the address they know.
void FramePeer::Listen() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error(std::string("peer: cannot listen: ") + std::strerror(errno));
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

// Builds one frame: header byte, big-endian length, body. The length counts the bytes as sent,
// after compression. A plain 300-byte body starts with 0x80 0x01 0x2C. Without big the length has
// 16 bits, so the sent body must not exceed 65535 bytes.
FramePeer::Bytes FramePeer::Frame(const Bytes& body, bool compress, bool big) {
  Bytes sent = body;
  if (compress) {
    uLongf size = compressBound(body.size());
    sent.resize(size);
    ::compress2(sent.data(), &size, body.data(), body.size(), 9);
    sent.resize(size);
  }
  Bytes frame;
  frame.push_back(static_cast<uint8_t>(0x80 | (compress ? 0x20 : 0) | (big ? 0x08 : 0)));
  uint32_t n = static_cast<uint32_t>(sent.size());
  if (big) {
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(n >> shift));
  } else {
    frame.push_back(static_cast<uint8_t>(n >> 8));
    frame.push_back(static_cast<uint8_t>(n));
  }
  frame.insert(frame.end(), sent.begin(), sent.end());
  return frame;
}

void FramePeer::Do(std::function<void()> action) {
  bool done = false;
  std::unique_lock<std::mutex> lock(mutex_);
  // The action captures locals by reference, which holds because this call does not return before
  // the action has run. It must not be called from the peer thread, which would wait for itself.
  actions_.push_back([&] {
    action();
    done = true;
  });
  uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  changed_.wait(lock, [&] { return done; });
}

void FramePeer::Send(const Bytes& bytes, size_t chunk) {
  Do([this, &bytes, chunk] {
    if (client_fd_ < 0) return;
    // TCP_NODELAY makes each chunk go out at once instead of being merged with the next, so the
    // receiver can see a frame arrive in pieces.
    int yes = 1;
    ::setsockopt(client_fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // A chunk of zero sends everything in one step; 10 bytes in chunks of 4 go out as 4, 4 and 2.
    size_t step = chunk == 0 ? bytes.size() : chunk;
    for (size_t at = 0; at < bytes.size(); at += step) {
      size_t size = std::min(step, bytes.size() - at);
      size_t sent = 0;
      while (sent < size) {
        ssize_t n = ::send(client_fd_, bytes.data() + at + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
    }
  });
}

void FramePeer::CloseConnection() {
  Do([this] { DropClient(); });
}

// Closes the listener as well, so new connections are refused until ComeBack, unlike after
// CloseConnection.
void FramePeer::GoAway() {
  Do([this] {
    DropClient();
    ::close(listen_fd_);
    listen_fd_ = -1;
  });
}

void FramePeer::ComeBack() {
  Do([this] { Listen(); });
}

void FramePeer::SetEcho(bool echo) {
  Do([this, echo] { echo_ = echo; });
}

// While reading is off the client is not polled: its data piles up in the socket buffers and its
// closing goes unnoticed.
void FramePeer::SetReading(bool reading) {
  Do([this, reading] { reading_ = reading; });
}

void FramePeer::DropClient() {
  if (client_fd_ < 0) return;
  ::close(client_fd_);
  client_fd_ = -1;
  // Half a frame from the old connection must not be joined to the first bytes of the next one.
  // Bodies, headers and captured bytes are kept.
  pending_.clear();
}

bool FramePeer::WaitAccepted(int count, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return accepted_ >= count; });
}

// Becomes true when a read from the client ends or fails, not when this side drops the connection,
// and false again on the next accept.
bool FramePeer::WaitClientClosed(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return client_closed_; });
}

bool FramePeer::WaitFrames(size_t count, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return bodies_.size() >= count; });
}

std::vector<FramePeer::Bytes> FramePeer::Bodies() {
  std::lock_guard<std::mutex> lock(mutex_);
  return bodies_;
}

// Holds one raw header byte per parsed frame, at the same index as its body in Bodies.
std::vector<uint8_t> FramePeer::Headers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return headers_;
}

FramePeer::Bytes FramePeer::Captured() {
  std::lock_guard<std::mutex> lock(mutex_);
  return captured_;
}

int FramePeer::Accepted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

void FramePeer::Run() {
  std::vector<uint8_t> buffer(65536);
  while (true) {
    std::deque<std::function<void()>> actions;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      // The queue is taken over under the lock and run without it, so callers can add actions
      // meanwhile; their write to the eventfd ends the next poll at once.
      actions.swap(actions_);
    }
    for (auto& action : actions) {
      action();
      std::lock_guard<std::mutex> lock(mutex_);
      changed_.notify_all();
    }
    pollfd waits[3];
    nfds_t count = 0;
    waits[count++] = {wake_fd_, POLLIN, 0};
    int listen_at = -1;
    int client_at = -1;
    // The listener is polled only while there is no client, so a second connection waits in the
    // backlog.
    if (client_fd_ < 0 && listen_fd_ >= 0) {
      listen_at = static_cast<int>(count);
      waits[count++] = {listen_fd_, POLLIN, 0};
    }
    if (client_fd_ >= 0 && reading_) {
      client_at = static_cast<int>(count);
      waits[count++] = {client_fd_, POLLIN, 0};
    }
    if (::poll(waits, count, -1) < 0) continue;
    if (waits[0].revents != 0) {
      // Reading resets the eventfd counter; otherwise each later poll would return immediately.
      uint64_t value;
      [[maybe_unused]] ssize_t ignored = ::read(wake_fd_, &value, sizeof value);
    }
    if (listen_at >= 0 && waits[listen_at].revents != 0) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        client_fd_ = fd;
        std::lock_guard<std::mutex> lock(mutex_);
        ++accepted_;
        client_closed_ = false;
        changed_.notify_all();
      }
    }
    if (client_at >= 0 && waits[client_at].revents != 0) {
      ssize_t n = ::recv(client_fd_, buffer.data(), buffer.size(), 0);
      if (n <= 0) {
        DropClient();
        std::lock_guard<std::mutex> lock(mutex_);
        client_closed_ = true;
        changed_.notify_all();
        continue;
      }
      if (echo_) {
        size_t sent = 0;
        while (sent < static_cast<size_t>(n)) {
          ssize_t w = ::send(client_fd_, buffer.data() + sent, n - sent, MSG_NOSIGNAL);
          if (w <= 0) break;
          sent += static_cast<size_t>(w);
        }
        continue;  // an echoing peer only mirrors; it neither records nor parses
      }
      Received(buffer.data(), static_cast<size_t>(n));
    }
  }
}

void FramePeer::Received(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  captured_.insert(captured_.end(), data, data + size);
  pending_.insert(pending_.end(), data, data + size);
  ParseFrames();
  changed_.notify_all();
}

// Takes complete frames off the front of pending_ and leaves a partial one for the next call.
// Neither return consumes anything, so the header and length are simply read again once more bytes
// have come.
void FramePeer::ParseFrames() {
  while (!pending_.empty()) {
    uint8_t header = pending_[0];
    size_t width = (header & 0x08) ? 4 : 2;
    if (pending_.size() < 1 + width) return;
    size_t length = 0;
    for (size_t i = 0; i < width; ++i) length = (length << 8) | pending_[1 + i];
    if (pending_.size() < 1 + width + length) return;
    Bytes body(pending_.begin() + 1 + width, pending_.begin() + 1 + width + length);
    pending_.erase(pending_.begin(), pending_.begin() + 1 + width + length);
    if (header & 0x20) {
      z_stream stream{};
      inflateInit(&stream);
      Bytes plain;
      uint8_t out[65536];
      stream.next_in = body.data();
      stream.avail_in = static_cast<uInt>(body.size());
      int result;
      // Ends on Z_STREAM_END or on an error. Broken data is not reported: the body then holds
      // whatever was inflated up to that point.
      do {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        plain.insert(plain.end(), out, out + (sizeof out - stream.avail_out));
      } while (result == Z_OK);
      inflateEnd(&stream);
      body = std::move(plain);
    }
    headers_.push_back(header);
    bodies_.push_back(std::move(body));
  }
}

}  // namespace wire::testing
