// The peer's one thread accepts and reads; tests write to the connection under the same lock.
#include "legacynet/tests/peer/legacy_server_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "legacynet/protocol_texts.h"

namespace legacy::testing {

namespace {

// Port 0 asks the system for a free port, and getsockname then tells which one it chose. The
// caller owns the returned descriptor.
int Listen(int backlog, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, backlog) != 0) {
    throw std::runtime_error("peer: cannot listen");
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

LegacyServerPeer::Script LegacyServerPeer::AcceptVersion() {
  return [](const std::string& message) -> std::vector<std::string> {
    // The test looks for the opening of the action attribute anywhere in the message. An empty
    // list means that no reply is sent.
    const std::string check = std::string("action='") + std::string(texts::actions::kVersionCheck);
    if (message.find(check) == std::string::npos) return {};
    return {SystemMessage(texts::actions::kVersionAccepted, 0, "")};
  };
}

// The body goes in as it stands, so it may hold markup. For action x, room 3 and body hi the
// result is <msg t='sys'><body action='x' r='3'>hi</body></msg>; the closing 0 byte is added by
// Send.
std::string LegacyServerPeer::SystemMessage(std::string_view action, int room_id,
                                            std::string_view body) {
  return "<msg t='sys'><body action='" + std::string(action) + "' r='" + std::to_string(room_id) +
         "'>" + std::string(body) + "</body></msg>";
}

LegacyServerPeer::LegacyServerPeer(Script script) : script_(std::move(script)) {
  listener_ = Listen(8, &port_);
  // The socket already listens here, so a client that connects before the thread runs waits in the
  // backlog.
  thread_ = std::thread(&LegacyServerPeer::Serve, this);
}

LegacyServerPeer::~LegacyServerPeer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Serve sees stop_ after its current poll of at most 20 ms. It must end before the listener it
  // polls is closed.
  thread_.join();
  close(listener_);
}

// Each round copies connection_ under the lock, then waits and reads without it, so tests can send
// or close meanwhile.
void LegacyServerPeer::Serve() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    int connection;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      // Only this thread closes a connection, so no read here uses a closed descriptor.
      if (closed_by_server_ >= 0) close(std::exchange(closed_by_server_, -1));
      connection = connection_;
    }
    if (connection < 0) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      int accepted = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted < 0) continue;
      int one = 1;
      // Small replies leave at once instead of waiting to be joined with later ones.
      setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(mutex_);
      connection_ = accepted;
      ++connections_;
      client_closed_ = false;
      // Half a message from the previous connection must not become the start of this one's first
      // message.
      pending.clear();
      changed_.notify_all();
      continue;
    }
    pollfd waiting{connection, POLLIN, 0};
    if (poll(&waiting, 1, 20) <= 0) continue;
    const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
    if (count <= 0) {
      std::lock_guard lock(mutex_);
      // CloseConnection may have run since the copy was taken. The descriptor then sits in
      // closed_by_server_ and is closed in the next round, so closing it here too would close it
      // twice.
      if (connection_ == connection) {
        close(connection_);
        connection_ = -1;
      }
      client_closed_ = true;
      changed_.notify_all();
      continue;
    }
    pending.append(buffer, static_cast<size_t>(count));
    size_t zero;
    // One read may hold several messages or a part of one: from ab, 0, cd the loop takes ab and
    // keeps cd until its own 0 byte comes.
    while ((zero = pending.find('\0')) != std::string::npos) {
      std::string message = pending.substr(0, zero);
      pending.erase(0, zero + 1);
      // The script runs without the lock, so it may call the peer's methods. The current message
      // is not yet recorded then.
      std::vector<std::string> replies = script_ ? script_(message) : std::vector<std::string>();
      {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        changed_.notify_all();
      }
      // Send takes mutex_ itself, so it has to stay outside the locked block. A test woken by the
      // message may run before the replies are out.
      for (const std::string& reply : replies) Send(reply);
    }
  }
  std::lock_guard lock(mutex_);
  if (connection_ >= 0) close(connection_);
  if (closed_by_server_ >= 0) close(closed_by_server_);
  connection_ = -1;
}

std::vector<std::string> LegacyServerPeer::WaitForMessages(size_t count,
                                                           std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A timeout is not reported: the caller gets what has arrived and has to check the size.
  changed_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
  return messages_;
}

std::vector<std::string> LegacyServerPeer::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

bool LegacyServerPeer::WaitForConnections(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // connections_ counts connections accepted since the start, not those open now.
  return changed_.wait_for(lock, timeout, [&] { return connections_ >= count; });
}

bool LegacyServerPeer::WaitForClientClose(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return client_closed_; });
}

// The lock is held for the whole write, so messages from two threads cannot mix. Without a
// connection the bytes are dropped.
void LegacyServerPeer::SendRaw(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  size_t sent = 0;
  while (connection_ >= 0 && sent < bytes.size()) {
    const ssize_t count = send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) break;
    sent += static_cast<size_t>(count);
  }
}

void LegacyServerPeer::CloseConnection() {
  std::lock_guard lock(mutex_);
  if (connection_ < 0) return;
  // The shutdown wakes the serving thread's poll. Closing here could free the number while that
  // thread still reads from it, so the descriptor is handed over instead.
  shutdown(connection_, SHUT_RDWR);
  closed_by_server_ = std::exchange(connection_, -1);
}

// Listening for a moment yields a port that was free. It is not reserved afterwards, so it is
// meant for use right away.
int RefusedPort() {
  int port = 0;
  int fd = Listen(1, &port);
  close(fd);
  return port;
}

}  // namespace legacy::testing
