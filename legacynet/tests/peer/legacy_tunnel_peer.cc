// The tunnel peer: an accept thread and one thread per connection, all joined when it stops.
#include "legacynet/tests/peer/legacy_tunnel_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "legacynet/legacy_http_tunnel.h"

namespace legacy::testing {

namespace {

namespace tt = tunnel_texts;

// Milliseconds of one poll. It bounds how long a waiting thread takes to notice stop_.
constexpr int kSlice = 20;
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 16 << 20;

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 may have; hence the
  // cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Ok("ok") gives a Content-Length of 2 and the body ok; an empty body gives a length of 0 and ends
// at the blank line.
LegacyTunnelPeer::Reply LegacyTunnelPeer::Ok(std::string_view body) {
  Reply reply;
  reply.raw = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  return reply;
}

LegacyTunnelPeer::LegacyTunnelPeer(Script script) : script_(std::move(script)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0) {
    throw std::runtime_error("tunnel peer: cannot listen");
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread(&LegacyTunnelPeer::Accept, this);
}

LegacyTunnelPeer::~LegacyTunnelPeer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // This wakes the replies that hang and the polls that are being held; both wait for stop_.
  changed_.notify_all();
  // The accept thread is the one that adds to connections_, so once it is joined the list can be
  // walked without the lock.
  accept_thread_.join();
  for (std::thread& thread : connections_) thread.join();
  close(listener_);
}

// A new line does not wake a poll that is being held; the poll collects it when its hold ends.
void LegacyTunnelPeer::Push(std::string line) {
  std::lock_guard lock(mutex_);
  pending_lines_.push_back(std::move(line));
}

void LegacyTunnelPeer::SetAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

void LegacyTunnelPeer::SetPollHold(std::chrono::milliseconds hold) {
  std::lock_guard lock(mutex_);
  poll_hold_ = hold;
}

std::vector<LegacyTunnelPeer::Request> LegacyTunnelPeer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> LegacyTunnelPeer::Messages() const {
  std::vector<std::string> out;
  // Requests returns a copy taken under the lock. Locking here as well would deadlock, as the
  // mutex is not recursive.
  for (const Request& request : Requests()) {
    if (Kind(request).empty()) out.push_back(request.message);
  }
  return out;
}

size_t LegacyTunnelPeer::CountCommand(std::string_view command) const {
  size_t count = 0;
  for (const Request& request : Requests()) count += Kind(request) == command;
  return count;
}

int LegacyTunnelPeer::MaxOpen(std::string_view command) const {
  std::lock_guard lock(mutex_);
  auto it = max_open_.find(std::string(command));
  return it == max_open_.end() ? 0 : it->second;
}

bool LegacyTunnelPeer::WaitUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is checked before the deadline, so even a zero timeout tests it once. No lock is
  // held, so it may call the peer's methods.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The whole message has to equal a command. Anything else yields an empty kind, under which
// ordinary messages are counted.
std::string LegacyTunnelPeer::Kind(const Request& request) const {
  for (std::string_view command : {tt::kConnectCommand, tt::kPollCommand, tt::kDisconnectCommand}) {
    if (request.message == command) return std::string(command);
  }
  return {};
}

void LegacyTunnelPeer::Accept() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, kSlice) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    // Finished threads stay in the list too, and the destructor joins them all.
    connections_.emplace_back(&LegacyTunnelPeer::Serve, this, connection);
  }
}

void LegacyTunnelPeer::Serve(int connection) {
  auto stopping = [this] {
    std::lock_guard lock(mutex_);
    return stop_;
  };
  // Reads into data until done() or the peer stops; false when the client went away first.
  std::string data;
  // A negative limit means no time limit. Otherwise the empty polls add up over the whole call, so
  // 1000 allows about 50 of them, whether or not data came in between.
  auto read_until = [&](const std::function<bool()>& done, int give_up_ms) {
    int waited = 0;
    char buffer[4096];
    while (!done()) {
      if (stopping() || (give_up_ms >= 0 && waited >= give_up_ms)) return false;
      pollfd waiting{connection, POLLIN, 0};
      if (poll(&waiting, 1, kSlice) <= 0) {
        waited += kSlice;
        continue;
      }
      const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) return false;
      data.append(buffer, static_cast<size_t>(count));
      if (data.size() > kMaxHead + kMaxBody) return false;
    }
    return true;
  };

  Request request;
  size_t head_end = std::string::npos;
  if (!read_until([&] { return (head_end = data.find("\r\n\r\n")) != std::string::npos; }, -1)) {
    close(connection);
    return;
  }
  request.head = data.substr(0, head_end);
  request.method = request.head.substr(0, request.head.find(' '));
  size_t length = 0;
  const std::string lower = Lower(request.head);
  // Header names may come in any case, so the search uses the lowered copy. Its offsets also fit
  // the original head, and 17 is the length of the searched text.
  if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
    length = std::stoul(request.head.substr(at + 17));
  }
  const size_t body_start = head_end + 4;
  // The result is not needed: if the client leaves early, the body is cut short and
  // content_length_matches becomes false.
  read_until([&] { return data.size() >= body_start + length; }, -1);
  request.body = data.substr(body_start, length);
  request.content_length_matches = request.body.size() == length;
  if (request.method == "POST") {
    // A client that sends no extra byte is still answered, after about a second. With the body
    // starting at 104 and a length of 40, the 0 byte makes 145 bytes in all.
    read_until([&] { return data.size() > body_start + length; }, 1000);
    request.trailing_nul = data.size() == body_start + length + 1 && data.back() == '\0';
  }
  std::string rest = request.body;
  if (rest.starts_with(tt::kBodyPrefix)) rest.erase(0, tt::kBodyPrefix.size());
  // A connect request carries no session id yet, so session_id stays empty and the text is kept
  // whole.
  if (rest.starts_with(kSessionId)) {
    request.session_id = std::string(kSessionId);
    rest.erase(0, kSessionId.size());
  }
  request.message = rest;

  const std::string kind = Kind(request);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    int& open = ++open_[kind];
    // The peak outlives the requests: two overlapping polls raise the open count to 2, and the
    // maximum stays 2 after both end.
    max_open_[kind] = std::max(max_open_[kind], open);
  }
  // The script runs without the lock and on the connection's own thread, so overlapping requests
  // may call it at the same time.
  Reply reply = script_ ? script_(request) : SessionScript(request);
  // The request stops counting as open before the client can see the end of its reply.
  auto finish = [&, done = false]() mutable {
    // The normal reply calls finish before its shutdown and again at the end, but the count may
    // drop only once.
    if (done) return;
    done = true;
    std::lock_guard lock(mutex_);
    --open_[kind];
  };
  if (reply.hang) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stop_; });
  } else if (reply.reset) {
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    linger abort{1, 0};
    setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    // With a drip each send carries one byte, so 5 bytes at 10 ms take about 50 ms. Without one,
    // each send offers all that is left.
    const size_t step = reply.drip.count() > 0 ? 1 : reply.raw.size();
    for (size_t sent = 0; sent < reply.raw.size() && !stopping();) {
      if (reply.drip.count() > 0) std::this_thread::sleep_for(reply.drip);
      const ssize_t count = send(connection, reply.raw.data() + sent,
                                 std::min(step, reply.raw.size() - sent), MSG_NOSIGNAL);
      if (count <= 0) break;
      sent += static_cast<size_t>(count);
    }
    finish();
    shutdown(connection, SHUT_WR);
    // Waits for the client to close, so that it reads the whole reply before the socket goes.
    read_until([] { return false; }, 1000);
  }
  finish();
  close(connection);
}

LegacyTunnelPeer::Reply LegacyTunnelPeer::SessionScript(const Request& request) {
  const std::string kind = Kind(request);
  if (kind == tt::kConnectCommand) {
    // The client gets the session id directly after the marker.
    return Ok(std::string(tt::kConnectMarker) + std::string(kSessionId));
  }
  if (kind == tt::kDisconnectCommand) return Ok("ok");
  if (kind == tt::kPollCommand) {
    std::chrono::milliseconds hold;
    {
      std::lock_guard lock(mutex_);
      hold = poll_hold_;
    }
    if (hold.count() > 0) {
      std::unique_lock lock(mutex_);
      // The wait releases the mutex, so Push and other requests go on during the hold. Only stop_
      // ends it early.
      changed_.wait_for(lock, hold, [this] { return stop_; });
    }
    std::vector<std::string> lines;
    {
      std::lock_guard lock(mutex_);
      // The swap takes and empties the queue in one step, so each line goes to one poll and later
      // lines wait for the next.
      lines.swap(pending_lines_);
    }
    std::string body;
    // Lines a and b become a body of a, newline, b, newline. With no lines the reply is an empty
    // 200.
    for (const std::string& line : lines) body += line + "\n";
    return Ok(body);
  }
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    // The function is copied so that it runs unlocked, since Push below takes the mutex itself.
    answer = answer_;
  }
  if (answer) {
    // The lines do not travel in this reply, which is empty; a later poll fetches them.
    for (std::string& line : answer(request.message)) Push(std::move(line));
  }
  return Ok("");
}

}  // namespace legacy::testing
