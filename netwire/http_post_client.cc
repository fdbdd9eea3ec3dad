// HTTP POST over a plain TCP connection with a connect and read deadline and a reply cap.
#include "netwire/http_post_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "netwire/faults.h"

namespace wire {

namespace {

struct Target {
  std::string host;
  std::string port;
  std::string path;
};

// Splits what follows the scheme at the first slash, then the part before it at its last colon.
// "h:81/a" gives host "h", port "81" and path "/a"; a bare "h" gets port "80" and path "/". The
// port stays text, as getaddrinfo takes it.
Target ParseUri(const std::string& uri) {
  const std::string scheme = "http://";
  if (uri.compare(0, scheme.size(), scheme) != 0) throw ClientFault("not an http URI: {}", uri);
  std::string rest = uri.substr(scheme.size());
  size_t slash = rest.find('/');
  // Without a slash the position is npos, which as a length takes the whole rest; the host below
  // relies on the same when there is no colon.
  std::string authority = rest.substr(0, slash);
  Target target;
  target.path = slash == std::string::npos ? "/" : rest.substr(slash);
  size_t colon = authority.rfind(':');
  target.host = authority.substr(0, colon);
  target.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
  if (target.host.empty()) throw ClientFault("no host in URI: {}", uri);
  return target;
}

// Closes the descriptor on every way out.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Never returns a negative number, because poll would take that as a wait without end. A part of a
// millisecond is cut off, so the last fraction counts as expired.
int Remaining(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Returns once poll reports the descriptor and throws on cancellation, timeout or a poll error. An
// error on the descriptor also counts as reported, so the caller's next socket call has to find
// out what happened.
void WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline, const char* what,
             const std::atomic<bool>* cancel) {
  pollfd wait = {fd, events, 0};
  int result;
  for (;;) {
    if (cancel && cancel->load()) throw ClientFault("cancelled while {}", what);
    int slice = Remaining(deadline);
    // With a cancel flag the wait is cut into slices, so the flag is looked at again after at most
    // kCancelCheck.
    if (cancel) slice = std::min(slice, static_cast<int>(HttpPostClient::kCancelCheck.count()));
    result = ::poll(&wait, 1, slice);
    // A signal only restarts the loop; the slice is computed again from the fixed deadline, so
    // interruptions do not lengthen the wait.
    if (result < 0 && errno == EINTR) continue;
    // A result of 0 may mean only that a slice ran out, so the loop goes on until the deadline
    // itself has passed.
    if (result != 0 || Remaining(deadline) == 0) break;
  }
  if (result == 0) throw ClientFault("timed out while {}", what);
  if (result < 0) throw ClientFault("{}: {}", what, std::strerror(errno));
}

void Connect(Socket& socket, const std::string& host, const std::string& port,
             std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancel) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int resolved = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (resolved != 0) {
    throw ClientFault("host not resolved: {}: {}", host, gai_strerror(resolved));
  }
  // Frees the address list on the throwing paths too; it must outlive the connect call, which
  // reads the address from it.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> keep(found, ::freeaddrinfo);
  // Non-blocking, so connect, send and recv return at once and the waiting happens in WaitFor
  // under the deadline.
  socket.fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                       found->ai_protocol);
  if (socket.fd < 0) throw ClientFault("socket: {}", std::strerror(errno));
  if (::connect(socket.fd, found->ai_addr, found->ai_addrlen) < 0) {
    if (errno != EINPROGRESS) throw ClientFault("connect: {}", std::strerror(errno));
    WaitFor(socket.fd, POLLOUT, deadline, "connecting", cancel);
    // A socket becomes writable when connecting fails as well as when it succeeds; SO_ERROR tells
    // the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) throw ClientFault("connect: {}", std::strerror(error));
  }
}

}  // namespace

// Turns a standard exception from the exchange into an error flag and text for the callback. The
// callback runs outside the try block, so what it throws reaches the caller and does not cause a
// second call.
void HttpPostClient::Post(const std::string& uri, const std::string& key,
                          const std::string& value) {
  bool error = false;
  std::string text;
  try {
    text = Exchange(uri, key, value);
  } catch (const std::exception& fault) {
    error = true;
    text = std::string("HTTP request failed: ") + fault.what();
  }
  if (callback_) callback_(error, text);
}

std::string HttpPostClient::Exchange(const std::string& uri, const std::string& key,
                                     const std::string& value) {
  Target target = ParseUri(uri);
  std::string body = key + "=" + value;
  // The first line break after the length ends that header line and the second makes the blank
  // line that ends the headers. The length counts the bytes of the body, not its characters.
  std::string request = "POST " + target.path + " HTTP/1.1\r\nHost: " + target.host + ":" +
                        target.port + "\r\n" + kHeaderLines + kContentLengthPrefix +
                        std::to_string(body.size()) + kLineBreak + kLineBreak + body;
  std::string reply = SendAndReadAll(target.host, target.port, request, timeout_, reply_cap_);
  size_t split = reply.find(kHeaderBodySeparator);
  if (split == std::string::npos) throw ClientFault("reply without a body");
  std::string payload = reply.substr(split + std::strlen(kHeaderBodySeparator));
  const char* space = " \t\r\n";
  size_t first = payload.find_first_not_of(space);
  if (first == std::string::npos) return "";
  // For " ok\r\n" the first kept position is 1 and the last is 2, so 2 - 1 + 1 = 2 characters
  // remain. An all-blank payload has already returned above, so both positions exist.
  return payload.substr(first, payload.find_last_not_of(space) - first + 1);
}

// One deadline, fixed before connecting, covers the waits for connecting, sending and reading
// together. The reply ends when the peer closes the connection, so a peer that keeps it open leads
// to the timeout fault. A null cancel means the call cannot be cancelled.
std::string HttpPostClient::SendAndReadAll(const std::string& host, const std::string& port,
                                           std::string_view request,
                                           std::chrono::milliseconds timeout, size_t reply_cap,
                                           const std::atomic<bool>* cancel) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  Socket socket;
  Connect(socket, host, port, deadline, cancel);
  size_t sent = 0;
  while (sent < request.size()) {
    // May take only part of the request, so the loop continues from the count sent so far.
    // MSG_NOSIGNAL makes a closed peer an error result here instead of a SIGPIPE that would by
    // default end the process.
    ssize_t n = ::send(socket.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      WaitFor(socket.fd, POLLOUT, deadline, "sending", cancel);
      continue;
    }
    if (n < 0) throw ClientFault("send: {}", std::strerror(errno));
    sent += static_cast<size_t>(n);
  }

  // The bytes are kept whole and taken as UTF-8 once, so no character is cut between reads.
  std::string reply;
  char buffer[4096];
  while (true) {
    WaitFor(socket.fd, POLLIN, deadline, "waiting for the reply", cancel);
    ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) throw ClientFault("recv: {}", std::strerror(errno));
    if (n == 0) break;
    // Checked before appending, so the kept reply never exceeds the cap; a reply of exactly the
    // cap is accepted.
    if (reply.size() + static_cast<size_t>(n) > reply_cap) {
      throw ClientFault("reply longer than {} bytes", reply_cap);
    }
    reply.append(buffer, static_cast<size_t>(n));
  }
  return reply;
}

}  // namespace wire
