// TCP socket channel over POSIX sockets.
#include "netwire/stream_socket_layer.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "netwire/client_log.h"
#include "netwire/faults.h"
#include "netwire/socket_errors.h"
#include "netwire/transfer_threads.h"

namespace wire {

namespace {

// Runs one TCP connection at a time: a connect thread resolves, connects and calls the connect
// handler, then starts a read thread, and received bytes and errors are queued to the transfer
// thread. generation_ ties these together: it rises when a connect starts and when a connection is
// given up, so threads and queued items with an older number step aside. mutex_ guards the fields
// for short spans, while io_mutex_ is held shared through a recv or send so that CloseSocket
// cannot close a descriptor in use.
std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

std::atomic<int> StreamSocketLayer::connect_thread_counter_{0};

std::optional<SocketState> NextSocketState(SocketState state, SocketTransition transition) {
  switch (state) {
    case SocketState::kDisconnected:
      if (transition == SocketTransition::kConnectStarted) return SocketState::kConnecting;
      break;
    case SocketState::kConnecting:
      if (transition == SocketTransition::kConnectSucceeded) return SocketState::kConnected;
      if (transition == SocketTransition::kConnectFailed) return SocketState::kDisconnected;
      break;
    case SocketState::kConnected:
      if (transition == SocketTransition::kClosed) return SocketState::kDisconnected;
      break;
  }
  return std::nullopt;
}

SocketState SocketChannelBase::Transition(SocketTransition transition) {
  SocketState state = state_.load();
  for (;;) {
    std::optional<SocketState> next = NextSocketState(state, transition);
    if (!next) return state;
    // A failed exchange loads the current value into state, so the table is asked again from
    // there.
    if (state_.compare_exchange_weak(state, *next)) return *next;
  }
}

StreamSocketLayer::StreamSocketLayer(ClientLog& log, TransferThreads& transfer,
                                     std::function<bool()> tcp_no_delay)
    : log_(log), transfer_(transfer), tcp_no_delay_(std::move(tcp_no_delay)) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw ClientFault("socket layer: no event descriptor: {}", ErrnoText(errno));
}

StreamSocketLayer::~StreamSocketLayer() {
  Shutdown();
  ::close(wake_fd_);
}

void StreamSocketLayer::Shutdown() {
  quitting_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Two transitions cover three states: kConnected takes kClosed, kConnecting takes
    // kConnectFailed, and kDisconnected takes neither and stays.
    Transition(State() == SocketState::kConnected ? SocketTransition::kClosed
                                                  : SocketTransition::kConnectFailed);
    ++generation_;
  }
  uint64_t one = 1;
  // The event is never read back, so the descriptor stays readable and any later poll in
  // OpenConnection is cancelled at once.
  [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  // Closing comes before joining: the reader may be blocked in recv and would not end by itself.
  CloseSocket();
  JoinThreads();
}

uint64_t StreamSocketLayer::Generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

void StreamSocketLayer::Connect(const std::string& host, int port) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quitting_.load()) {
      log_.Warn({"socket: connect ignored, the layer is shut down"});
      return;
    }
    if (State() != SocketState::kDisconnected) {
      log_.Warn({"socket: connect ignored, a connection is already open or under way"});
      return;
    }
    host_ = host;
    port_ = port;
    Transition(SocketTransition::kConnectStarted);
    generation = ++generation_;
  }
  // Called without mutex_, which JoinThreads locks itself. It also empties the thread members,
  // because assigning to a joinable std::thread terminates the program.
  JoinThreads();
  std::lock_guard<std::mutex> lock(mutex_);
  connect_thread_ =
      std::thread([this, generation, host, port] { ConnectThread(generation, host, port); });
}

void StreamSocketLayer::JoinThreads() {
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handles are moved out under the lock and joined outside it, since the ending threads may
    // need mutex_ themselves.
    ended = std::move(retired_);
    retired_.clear();
    if (connect_thread_.joinable()) ended.push_back(std::move(connect_thread_));
    if (read_thread_.joinable()) ended.push_back(std::move(read_thread_));
  }
  for (std::thread& thread : ended) {
    // A handler on the connect thread can lead here, and a thread cannot join itself; its handle
    // waits in retired_ for a later call.
    if (thread.get_id() == std::this_thread::get_id()) {
      std::lock_guard<std::mutex> lock(mutex_);
      retired_.push_back(std::move(thread));
    } else {
      thread.join();
    }
  }
}

void StreamSocketLayer::ConnectThread(uint64_t generation, std::string host, int port) {
  int number = connect_thread_counter_.fetch_add(1);
  std::string name = "netconn-" + std::to_string(number);
  // Linux takes thread names of at most 15 characters; "netconn-" leaves room for 7 digits.
  name.resize(std::min<size_t>(name.size(), 15));
  pthread_setname_np(pthread_self(), name.c_str());

  int fd = OpenConnection(generation, host, port);
  if (fd < 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The attempt may have been given up meanwhile. The descriptor is not in fd_ yet, so
    // CloseSocket could not see it and it is closed here.
    if (generation != generation_) {
      ::close(fd);
      return;
    }
    fd_ = fd;
    Transition(SocketTransition::kConnectSucceeded);
  }
  try {
    // Runs without a lock, so the handler may call back into the layer, and before the reader
    // exists, so no data is queued ahead of it.
    on_connect_();
  } catch (const std::exception& fault) {
    // The connection is not handed on half-open: close it, then report as a failed connect.
    CloseSocket();
    // The state is still kConnected when the report is handled, so OnErrorQueued calls
    // on_disconnect_ as well.
    ReportError(generation, std::string("socket: connect handler failed: ") + fault.what(),
                kSocketErrorNotSocket);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // The handler may have disconnected; then no reader is started.
  if (generation != generation_) return;
  read_thread_ = std::thread([this, generation] { ReadLoop(generation); });
}

int StreamSocketLayer::OpenConnection(uint64_t generation, const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0) {
    ReportError(generation, "socket: host not resolved: " + host + ": " + gai_strerror(resolved),
                SocketErrorFromResolver(resolved));
    return -1;
  }
  int last_error = ECONNREFUSED;
  int fd = -1;
  for (addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
    // Non-blocking, so that connect returns at once and the wait can be cancelled through
    // wake_fd_.
    int candidate = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                             entry->ai_protocol);
    if (candidate < 0) {
      last_error = errno;
      continue;
    }
    int result = ::connect(candidate, entry->ai_addr, entry->ai_addrlen);
    if (result < 0 && errno == EINPROGRESS) {
      pollfd waits[2] = {{candidate, POLLOUT, 0}, {wake_fd_, POLLIN, 0}};
      while ((result = ::poll(waits, 2, -1)) < 0 && errno == EINTR) {
      }
      if (waits[1].revents != 0 || quitting_.load()) {
        ::close(candidate);
        ::freeaddrinfo(found);
        return -1;
      }
      // POLLOUT tells only that the attempt is over; SO_ERROR tells how it ended. The code is put
      // into errno so that both kinds of failure share the branch below.
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(candidate, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) {
        errno = error;
        result = -1;
      } else {
        result = 0;
      }
    }
    if (result < 0) {
      // Saved before close, which may overwrite errno. Only the last address's error is reported.
      last_error = errno;
      ::close(candidate);
      continue;
    }
    fd = candidate;
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    ReportError(generation,
                "socket: connect to " + host + ":" + service + " failed: " + ErrnoText(last_error),
                SocketErrorFromErrno(last_error));
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int no_delay = tcp_no_delay_ && tcp_no_delay_() ? 1 : 0;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
  // The descriptor is blocking again here: ReadLoop and Write take every error but EINTR as the
  // end of the connection, so EAGAIN would end it.
  return fd;
}

void StreamSocketLayer::ReadLoop(uint64_t generation) {
  std::vector<uint8_t> buffer(kReadBufferSize);
  while (true) {
    ssize_t n;
    int error = 0;
    {
      // Held through the blocking recv. CloseSocket shuts the socket down first, which wakes recv
      // and frees this lock.
      std::shared_lock<std::shared_mutex> io(io_mutex_);
      int fd;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation != generation_ || State() != SocketState::kConnected) return;
        fd = fd_;
      }
      if (fd < 0) return;
      n = ::recv(fd, buffer.data(), buffer.size(), 0);
      // Saved before the unlocking, which might change errno.
      if (n < 0) error = errno;
    }
    if (n < 0 && error == EINTR) continue;
    if (n == 0) {
      ReportError(generation, "socket: connection closed by the peer", kSocketErrorNotSocket);
      return;
    }
    if (n < 0) {
      ReportError(generation, "socket: read failed: " + ErrnoText(error), kSocketErrorNotSocket);
      return;
    }
    // Copied because the next recv reuses the buffer.
    std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
    transfer_.EnqueueIn([weak = weak_from_this(), generation, bytes = std::move(bytes)] {
      auto self = weak.lock();
      // Checked again when the item runs, so bytes queued before a disconnect do not reach the
      // handler after it.
      if (self && self->Generation() == generation) self->on_data_(bytes);
    });
  }
}

void StreamSocketLayer::ReportError(uint64_t generation, std::string message, int code) {
  // Queued rather than handled on the spot: a handler that connects again joins the very threads
  // that report errors.
  transfer_.EnqueueIn([weak = weak_from_this(), generation, message = std::move(message), code] {
    if (auto self = weak.lock()) self->OnErrorQueued(generation, message, code);
  });
}

void StreamSocketLayer::OnErrorQueued(uint64_t generation, const std::string& message, int code) {
  bool was_connected;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A report of an earlier connection, or of one we closed ourselves, is no news.
    if (generation != generation_) return;
    // Taken only from kConnecting; a connected layer stays as it is, and the next line tells the
    // two cases apart.
    Transition(SocketTransition::kConnectFailed);
    was_connected = State() == SocketState::kConnected;
    if (was_connected) Transition(SocketTransition::kClosed);
    // Makes a second report of the same connection stale: if a write and a read both fail under
    // number 5, the first raises it to 6 and the second returns above.
    ++generation_;
  }
  // Closed before anyone hears of it, so a handler that connects again finds no old reader.
  if (was_connected) CloseSocket();
  log_.Error({"socket error:", message});
  try {
    on_error_(message, code);
  } catch (...) {
    // The connection is gone whatever the error's listeners did.
    if (was_connected) on_disconnect_();
    throw;
  }
  // A connect that never succeeded gets on_error_ alone.
  if (was_connected) on_disconnect_();
}

void StreamSocketLayer::Write(const std::vector<uint8_t>& bytes, uint64_t generation) {
  std::shared_lock<std::shared_mutex> io(io_mutex_);
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || State() != SocketState::kConnected || fd_ < 0) {
      log_.Error({"socket: write dropped, the connection it was meant for is gone"});
      return;
    }
    fd = fd_;
  }
  size_t sent = 0;
  // send may take only part: after 4000 of 10000 bytes the next call starts at offset 4000.
  // MSG_NOSIGNAL turns a broken pipe into an error instead of a signal.
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      // Released first, so a closer need not wait while the report is queued.
      io.unlock();
      ReportError(generation, "socket: write failed: " + ErrnoText(error),
                  SocketErrorFromErrno(error));
      return;
    }
    sent += static_cast<size_t>(n);
  }
}

void StreamSocketLayer::WriteText(const std::string&) {
  log_.Error({"socket: text frames are not supported on a stream socket"});
  throw NotSupportedFault("socket: text frames are not supported on a stream socket");
}

void StreamSocketLayer::Disconnect(std::optional<std::string> reason) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (State() != SocketState::kConnected) {
      log_.Warn({"socket: disconnect ignored, not connected"});
      return;
    }
    // State and number change before the close, so the error the woken reader reports is already
    // stale and is dropped.
    Transition(SocketTransition::kClosed);
    ++generation_;
  }
  CloseSocket();
  // With a reason given, the disconnect handler is not called.
  if (!reason) on_disconnect_();
}

void StreamSocketLayer::CloseSocket() {
  // Without this lock two closers could read the same descriptor and close it twice; the second
  // now finds -1.
  std::lock_guard<std::mutex> closing(close_mutex_);
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd = fd_;
  }
  if (fd < 0) return;
  ::shutdown(fd, SHUT_RDWR);
  // Exclusive, so it waits until each read and write has let go. The calling thread must not hold
  // io_mutex_ itself.
  std::unique_lock<std::shared_mutex> io(io_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the close, since the system may hand the same number to another descriptor at
    // once.
    fd_ = -1;
  }
  ::close(fd);
}

}  // namespace wire
