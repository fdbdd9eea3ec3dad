// Loopback HTTP peer for the tunnel tests.
#include "netwire/tests/http_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace wire::testing {

// Runs a small HTTP server on loopback. The constructor binds and listens before it starts the
// accept thread, so the port is known and connects succeed once it returns. The accept loop gives
// each connection its own thread, which reads one request, decodes the form value, records it
// under the mutex, asks the responder and closes. The destructor wakes the loop through the
// eventfd and joins it first, because only that thread adds to the connection list, then joins the
// connection threads.
HttpPeer::HttpPeer(Responder responder) : responder_(std::move(responder)) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("http peer: cannot listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  // The bind asked for port 0, so the real port is known only after getsockname has overwritten
  // the address.
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

HttpPeer::~HttpPeer() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  accept_thread_.join();
  for (std::thread& connection : connections_) connection.join();
  ::close(listen_fd_);
  ::close(wake_fd_);
}

std::vector<std::string> HttpPeer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string HttpPeer::PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "%41" becomes "A". A percent sign without two characters after it is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void HttpPeer::AcceptLoop() {
  while (true) {
    pollfd waits[2] = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) continue;
    // The eventfd is never read, so it stays readable once written and the stop cannot be missed.
    if (waits[0].revents != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpPeer::Serve(int fd) {
  std::string request;
  char buffer[4096];
  size_t body_at = std::string::npos;
  size_t body_length = 0;
  while (true) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
    if (body_at == std::string::npos) {
      size_t end = request.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      body_at = end + 4;
      size_t field = request.find("Content-Length: ");
      if (field != std::string::npos && field < end) {
        body_length = std::strtoul(request.c_str() + field + 16, nullptr, 10);
      }
    }
    // The headers and body may arrive in several pieces, so reading goes on until the announced
    // length is there.
    if (request.size() >= body_at + body_length) break;
  }
  if (body_at != std::string::npos) {
    std::string body = request.substr(body_at, body_length);
    std::string value = PercentDecode(body.substr(body.find('=') + 1));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(value);
    }
    // The responder may block, so it is called after the lock is released; Requests stays usable
    // meanwhile.
    std::string reply_body = responder_(value);
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(reply_body.size()) + "\r\nConnection: close\r\n\r\n" +
                        reply_body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace wire::testing
