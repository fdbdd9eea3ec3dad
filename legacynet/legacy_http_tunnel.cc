// The tunnel's requests, reply reading and session. The socket work is the binary tunnel's POST
// helper's (one deadline, a reply cap, cancellation); the request and reply texts are this
// protocol's own.
#include "legacynet/legacy_http_tunnel.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "legacynet/numbers.h"
#include "netwire/faults.h"
#include "netwire/http_post_client.h"

namespace legacy {

namespace {

namespace tt = tunnel_texts;
using wire::HttpPostClient;

// Debug texts.
constexpr std::string_view kSending = "[ Tunnel send ]: ";
constexpr std::string_view kSendingEnd = "";
constexpr std::string_view kReceived = "[ Tunnel received ]: ";
constexpr std::string_view kReceivedEnd = "";
constexpr std::string_view kConnectFailed = "Tunnel connection failed: ";
constexpr std::string_view kRequestFailed = "Tunnel request failed: ";
constexpr std::string_view kSecondConnectAnswer =
    "Tunnel connect answer ignored: a session is open";
constexpr std::string_view kQueueFull = "Tunnel messages waiting past the limit";
// A reply body longer than this is cut in its debug line.
constexpr size_t kDebugBodyLimit = 2048;

// inet_pton does no name lookup, so a host name such as "localhost" gives false here and DoRequest
// turns that into a failed request. Only plain IPv4 or IPv6 text passes; an IPv6 address in
// brackets does not.
bool IsNumericAddress(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, which a plain char can hold for bytes above 127; the
  // cast keeps the argument in range.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The value of a header line name: value, or nullopt; header names compare without case.
std::optional<std::string_view> HeaderValue(std::string_view head, std::string_view name) {
  const std::string wanted = Lower(name);
  // The search begins at the first line break, which skips the status line. A head that is only a
  // status line has no break and gives nullopt.
  size_t start = head.find(wire::HttpPostClient::kLineBreak);
  while (start != std::string_view::npos) {
    start += 2;
    size_t end = head.find(wire::HttpPostClient::kLineBreak, start);
    // The last header line has no break after it, because Parse cuts the head off before the
    // separator; it then runs to the end of the head.
    std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
    size_t colon = line.find(':');
    // The whole text before the first colon has to match, and the first matching line wins. The
    // colon check comes first because a line without one has no name to compare.
    if (colon != std::string_view::npos && Lower(line.substr(0, colon)) == wanted) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
      }
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      // The result is a view into head, so it is valid only while the raw reply behind it lives.
      return value;
    }
    start = end;
  }
  return std::nullopt;
}

// "HTTP/1.x 2xx ..." or a FormatFault.
void CheckStatus(std::string_view head) {
  constexpr std::string_view kVersionLead = "HTTP/";
  if (!head.starts_with(kVersionLead)) throw wire::FormatFault("the reply is not an HTTP response");
  size_t space = head.find(' ');
  // Three status digits have to fit after the space. In "HTTP/1.1 200" the space is at 8, so the
  // head needs at least 12 characters.
  if (space == std::string_view::npos || head.size() < space + 4) {
    throw wire::FormatFault("the reply has no status");
  }
  std::string_view code = head.substr(space + 1, 3);
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw wire::FormatFault("the reply has no status");
  }
  // Only the first digit decides: 200 and 204 pass, while 302 is a fault because no redirect is
  // followed.
  if (code[0] != '2') {
    throw wire::FormatFault("the server answered with status {}", std::string(code));
  }
}

}  // namespace

std::string LegacyServerTunnelEvent::GetText(std::string_view key) const {
  if (!params_) return {};
  auto it = params_->find(std::string(key));
  if (it == params_->end()) return {};
  // The pointer form of any_cast gives null for another type instead of throwing. The success flag
  // of the connected event is a bool, so asking for it here gives an empty text.
  const auto* text = std::any_cast<std::string>(&it->second);
  return text ? *text : std::string();
}

// --- Codec ---

std::string LegacyServerTunnelCodec::Encode(const std::string& session_id,
                                            std::string_view message) const {
  // Nothing separates the id from the message; the reader can tell them apart only by the id's
  // fixed length. With an empty id the result is the bare message.
  std::string out = session_id;
  out.append(message);
  return out;
}

// A valid answer has at least 33 characters, the marker and 32 of id; whatever follows those is
// ignored. Every refusal is an empty string, which Parse turns into a fault.
std::string LegacyServerTunnelCodec::Decode(std::string_view answer) const {
  if (!answer.starts_with(tt::kConnectMarker)) return {};
  std::string_view id = answer.substr(tt::kConnectMarker.size());
  if (id.size() < tt::kSessionIdLength) return {};
  id = id.substr(0, tt::kSessionIdLength);
  // Space, control characters, 127 and bytes above it are refused. Where char is signed those high
  // bytes are negative and fail the first comparison, otherwise they fail the second.
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 127; })) return {};
  return std::string(id);
}

// --- Reply ---

bool LegacyTunnelReply::IsDisconnectLine(std::string_view line) {
  return line.starts_with(tt::kDisconnectMarker);
}

LegacyTunnelReply LegacyTunnelReply::Parse(std::string_view raw, const ILegacyTunnelCodec& codec) {
  // The first separator is the one that counts, so a body may hold the same characters again.
  const size_t split = raw.find(HttpPostClient::kHeaderBodySeparator);
  if (split == std::string_view::npos) throw wire::FormatFault("the reply has no body");
  const std::string_view head = raw.substr(0, split);
  CheckStatus(head);
  std::string_view body =
      raw.substr(split + std::string_view(HttpPostClient::kHeaderBodySeparator).size());
  if (auto coding = HeaderValue(head, "Transfer-Encoding");
      coding && Lower(*coding) != "identity") {
    throw wire::FormatFault("the reply's transfer coding is not read");
  }
  // The length is checked before the cleaning below, because the server's count includes the
  // characters that get deleted. Without this header the body is everything up to the end of the
  // reply, and a cut cannot be noticed.
  if (auto length = HeaderValue(head, "Content-Length")) {
    std::optional<int32_t> count = ParseInt32(*length);
    if (!count || *count < 0) throw wire::FormatFault("the reply's length is not a number");
    if (body.size() < static_cast<size_t>(*count)) {
      throw wire::FormatFault("the reply ended after {} of its {} bytes", body.size(), *count);
    }
    body = body.substr(0, static_cast<size_t>(*count));
  }

  LegacyTunnelReply reply;
  reply.body.reserve(body.size());
  for (char c : body) {
    if (tt::kCleaned.find(c) == std::string_view::npos) reply.body.push_back(c);
  }
  // The marker counts only at the very start of the body; on a later line it is ordinary message
  // text. Once it is there, an invalid id is a fault and the body is not tried as message lines.
  if (reply.body.starts_with(tt::kConnectMarker)) {
    std::string id = codec.Decode(reply.body);
    if (id.empty()) throw wire::FormatFault("the connect answer carries no valid session id");
    reply.session_id = std::move(id);
    return reply;
  }
  std::string_view rest = reply.body;
  while (!rest.empty()) {
    // Only the newline is searched for, since the carriage returns are already gone. A body
    // "a\r\n\r\nb" was cleaned to "a\n\nb" and gives the two lines "a" and "b".
    const size_t end = rest.find(HttpPostClient::kLineBreak[1]);
    std::string_view line = rest.substr(0, end);
    if (!line.empty()) reply.lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return reply;
}

// --- Tunnel ---

LegacyServerHttpTunnel::LegacyServerHttpTunnel(LegacyServerClient& client) : client_(client) {}

// This has to run on a thread other than the tunnel's own: Shutdown leaves the calling lane's
// thread unjoined, and destroying a joinable std::thread terminates the program.
LegacyServerHttpTunnel::~LegacyServerHttpTunnel() { Shutdown(); }

std::optional<std::string> LegacyServerHttpTunnel::GetSessionId() const {
  std::lock_guard lock(state_mutex_);
  return session_id_;
}

std::string LegacyServerHttpTunnel::GetUrl() const {
  std::lock_guard lock(state_mutex_);
  return url_;
}

void LegacyServerHttpTunnel::AddListener(std::string_view name,
                                         LegacyServerTunnelListener listener) {
  Listener which;
  if (name == tt::kConnectedEvent) {
    which = kConnectedListener;
  } else if (name == tt::kClosedEvent) {
    which = kClosedListener;
  } else if (name == tt::kErrorEvent) {
    which = kErrorListener;
  } else if (name == tt::kDataEvent) {
    which = kDataListener;
  } else {
    return;
  }
  std::lock_guard lock(listeners_mutex_);
  // An empty function switches the event off, since Raise skips it. Raise copies the listener
  // before calling it, so a call in progress finishes with the old one.
  listeners_[which] = std::move(listener);
}

void LegacyServerHttpTunnel::Connect(const std::string& host, int32_t port) {
  {
    // The address is stored before the connect command is queued, because DoRequest reads it only
    // when the request runs. The url is kept for GetUrl; requests use host and port directly. The
    // host is checked in DoRequest, so a bad one shows up as an event and not as an exception
    // here.
    std::lock_guard lock(state_mutex_);
    host_ = host;
    port_ = port;
    url_ = std::string(tt::kUrlPrefix) + host + std::string(tt::kPortSeparator) +
           std::to_string(port) + std::string(tt::kPath);
  }
  Send(std::string(tt::kConnectCommand));
}

void LegacyServerHttpTunnel::Send(const std::string& message) {
  Kind kind = kMessage;
  if (message == tt::kConnectCommand) {
    kind = kConnect;
  } else if (message == tt::kPollCommand) {
    kind = kPoll;
  }
  Request request;
  {
    std::lock_guard lock(state_mutex_);
    // A session opens with its connect request; polls belong to an open session, messages to
    // a connected one.
    if (kind == kConnect) open_ = true;
    // The check and the session number are taken under one lock, so a request carries the number
    // of the session that admitted it. DoRequest and Raise compare that number later to drop what
    // belongs to an ended session.
    if ((kind == kPoll && !open_) || (kind == kMessage && !connected_)) return;
    request.session_id = session_id_.value_or("");
    request.session = session_;
  }
  request.message = message;
  if (client_.debug) Debug(std::string(kSending) + message + std::string(kSendingEnd));
  Enqueue(kind, std::move(request));
}

void LegacyServerHttpTunnel::Close() {
  Request request;
  bool was_connected;
  {
    std::lock_guard lock(state_mutex_);
    was_connected = connected_;
    // Id and number are copied before the state is reset, since the disconnect has to name the
    // session that ends. If session 1 closes, the request carries 1 while session_ is already 2;
    // should it fail, EndSession(1) returns false and no event is raised.
    request.session_id = session_id_.value_or("");
    request.session = session_;
    // Whatever is still under way belongs to the session that ends here.
    ++session_;
    open_ = false;
    session_id_.reset();
    connected_ = false;
  }
  // Without a connect answer there is no session id to disconnect. A connect still under way finds
  // its number outdated when the answer comes, and the answer is ignored.
  if (!was_connected) return;
  request.message = std::string(tt::kDisconnectCommand);
  if (client_.debug) Debug(std::string(kSending) + request.message + std::string(kSendingEnd));
  Enqueue(kDisconnect, std::move(request));
}

void LegacyServerHttpTunnel::Shutdown() {
  std::array<std::thread, kKinds> threads;
  {
    std::lock_guard lock(lanes_mutex_);
    // Set under the lane lock, so no Enqueue can start a thread after the loop below has collected
    // them.
    stopped_ = true;
    cancel_ = true;
    for (size_t i = 0; i < lanes_.size(); ++i) {
      // A listener that ends the client runs on one of these; it cannot wait for itself, and
      // the owner's later call joins it.
      if (lanes_[i].thread.get_id() == std::this_thread::get_id()) continue;
      // The threads are moved out and joined after the lock is released, because RunLane needs the
      // same lock to leave its loop. A second call finds empty thread objects and has nothing to
      // join.
      threads[i] = std::move(lanes_[i].thread);
    }
  }
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void LegacyServerHttpTunnel::Enqueue(Kind kind, Request request) {
  std::thread finished;
  bool overflow = false;
  {
    std::lock_guard lock(lanes_mutex_);
    if (stopped_) return;
    Lane& lane = lanes_[kind];
    // A connect, poll or disconnect under way answers for this one too.
    if (kind != kMessage && (lane.running || !lane.pending.empty())) return;
    // Only waiting bytes count, not the message being sent. A total of exactly 8388608 is
    // accepted, and a single larger message overflows even an empty queue.
    if (kind == kMessage && lane.pending_bytes + request.message.size() > kMaxPendingBytes) {
      overflow = true;
    } else {
      lane.pending_bytes += request.message.size();
      lane.pending.push_back(std::move(request));
      // RunLane clears this flag under the same lock in which it sees the queue empty, so a
      // request is either picked up by the running thread or starts a new one. The old thread is
      // moved out first because assigning to a joinable std::thread terminates the program.
      if (!lane.running) {
        lane.running = true;
        // The last thread of this lane has left its loop; it is joined below, outside the lock.
        finished = std::move(lane.thread);
        lane.thread = std::thread(&LegacyServerHttpTunnel::RunLane, this, kind);
      }
    }
  }
  // This cannot be a thread joining itself: a listener that sends on its own lane finds the lane
  // still running and starts nothing.
  if (finished.joinable()) finished.join();
  if (overflow) {
    Debug(kQueueFull);
    // Called without the lane lock, which Raise takes again. The request is still intact here
    // because it is moved only in the other branch.
    Fail(request.session, std::string(kQueueFull));
  }
}

void LegacyServerHttpTunnel::RunLane(Kind kind) {
  for (;;) {
    Request request;
    {
      std::lock_guard lock(lanes_mutex_);
      Lane& lane = lanes_[kind];
      // The server hears of a session that ends even while the tunnel shuts down.
      if (lane.pending.empty() || (stopped_ && kind != kDisconnect)) {
        // After Shutdown, messages, polls and connects still waiting are dropped; only a
        // disconnect is carried out.
        lane.pending.clear();
        lane.pending_bytes = 0;
        lane.running = false;
        return;
      }
      request = std::move(lane.pending.front());
      lane.pending.pop_front();
      lane.pending_bytes -= request.message.size();
    }
    DoRequest(request);
  }
}

std::string LegacyServerHttpTunnel::RequestText(const std::string& session_id,
                                                std::string_view message) const {
  // The length counts the body alone: "msg=" with a 32-character id and a 5-character message is 4
  // + 32 + 5 = 41. The 0 byte appended at the end is not part of it.
  const std::string body = std::string(tt::kBodyPrefix) + codec_.Encode(session_id, message);
  std::string text(tt::kRequestLine);
  text.append(HttpPostClient::kHeaderLines)
      .append(HttpPostClient::kContentLengthPrefix)
      .append(std::to_string(body.size()))
      .append(HttpPostClient::kLineBreak)
      .append(HttpPostClient::kLineBreak)
      .append(body);
  text.push_back('\0');
  return text;
}

void LegacyServerHttpTunnel::DoRequest(const Request& request) {
  std::string host;
  int32_t port;
  {
    std::lock_guard lock(state_mutex_);
    // Requests of a session that has ended are not sent; its disconnect is what ends it.
    if (request.session != session_ && request.message != tt::kDisconnectCommand) return;
    host = host_;
    port = port_;
  }
  std::string raw;
  try {
    // The address checks sit inside the try block so that a bad host or port takes the same path
    // through Fail as a network error.
    if (!IsNumericAddress(host)) {
      throw wire::ArgumentFault("'{}' is not a numeric address", host);
    }
    if (port < 1 || port > 65535) throw wire::ArgumentFault("port {} is out of range", port);
    // A disconnect gets no cancel flag, so Shutdown lets it go out, and its time is the smaller of
    // the two limits: 2000 ms with the default of 10000, but 500 if the timeout was set to 500.
    const bool closing = request.message == tt::kDisconnectCommand;
    raw = HttpPostClient::SendAndReadAll(
        host, std::to_string(port), RequestText(request.session_id, request.message),
        closing ? std::min(timeout_.load(), kCloseTimeout) : timeout_.load(), reply_cap_.load(),
        closing ? nullptr : &cancel_);
  } catch (const std::exception& e) {
    Fail(request.session, e.what());
    return;
  }

  LegacyTunnelReply reply;
  try {
    reply = LegacyTunnelReply::Parse(raw, codec_);
  } catch (const std::exception& e) {
    Fail(request.session, e.what());
    return;
  }
  if (reply.session_id) {
    bool opened = false;
    {
      std::lock_guard lock(state_mutex_);
      // Only the first answer for the current session is taken. Id and connected flag change under
      // one lock, so Send cannot see a connected session without its id.
      if (request.session == session_ && !session_id_) {
        session_id_ = reply.session_id;
        connected_ = true;
        opened = true;
      }
    }
    // The session id is a secret from here on: no debug line shows it.
    client_.RememberSecret(*reply.session_id);
    if (client_.debug) {
      Debug(std::string(kReceived) + reply.body.substr(0, kDebugBodyLimit) +
            std::string(kReceivedEnd));
    }
    if (!opened) {
      Debug(kSecondConnectAnswer);
      return;
    }
    Raise(kConnectedListener, request.session,
          LegacyServerTunnelEvent(std::string(tt::kConnectedEvent),
                                  std::make_shared<const LegacyServerTunnelEvent::Params>(
                                      LegacyServerTunnelEvent::Params{
                                          {std::string(tt::kSessionIdKey), *reply.session_id},
                                          {std::string(tt::kSuccessKey), true}})));
    return;
  }
  if (client_.debug) {
    Debug(std::string(kReceived) + reply.body.substr(0, kDebugBodyLimit) +
          std::string(kReceivedEnd));
  }
  // Lines are delivered in order and those after a disconnect line are dropped. Raise checks the
  // session again for each line, so a listener that calls Close stops the rest.
  for (const std::string& line : reply.lines) {
    if (LegacyTunnelReply::IsDisconnectLine(line)) {
      if (EndSession(request.session)) {
        // Session 0 tells Raise to skip its session check, which would refuse the old number now
        // that EndSession has moved on. Real sessions start at 1, so 0 cannot collide with one.
        Raise(kClosedListener, 0, LegacyServerTunnelEvent(std::string(tt::kClosedEvent)));
      }
      return;
    }
    Raise(kDataListener, request.session,
          LegacyServerTunnelEvent(
              std::string(tt::kDataEvent),
              std::make_shared<const LegacyServerTunnelEvent::Params>(
                  LegacyServerTunnelEvent::Params{{std::string(tt::kDataKey), line}})));
  }
}

void LegacyServerHttpTunnel::Fail(uint64_t session, const std::string& error) {
  // A request ended by Shutdown says nothing about the session.
  if (cancel_) return;
  bool was_connected;
  {
    std::lock_guard lock(state_mutex_);
    // Read before EndSession clears it, since it decides between the closed and the error event.
    was_connected = connected_;
  }
  // When a poll and a message of one session both fail, only the first gets past this line, so the
  // owner hears of the end once.
  if (!EndSession(session)) return;
  // Before the connect answer the owner hears of a failed connection; after it, of a session
  // that closed.
  if (was_connected) {
    Debug(std::string(kRequestFailed) + error);
    Raise(kClosedListener, 0, LegacyServerTunnelEvent(std::string(tt::kClosedEvent)));
  } else {
    Debug(std::string(kConnectFailed) + error);
    Raise(kErrorListener, 0,
          LegacyServerTunnelEvent(
              std::string(tt::kErrorEvent),
              std::make_shared<const LegacyServerTunnelEvent::Params>(
                  LegacyServerTunnelEvent::Params{{std::string(tt::kErrorKey), error}})));
  }
}

bool LegacyServerHttpTunnel::EndSession(uint64_t session) {
  std::lock_guard lock(state_mutex_);
  // Comparing and advancing under one lock is what makes a single caller win; a later caller with
  // the same number gets false.
  if (session != session_) return false;
  ++session_;
  open_ = false;
  session_id_.reset();
  connected_ = false;
  return true;
}

void LegacyServerHttpTunnel::Raise(Listener which, uint64_t session,
                                   const LegacyServerTunnelEvent& event) {
  // The mutex is recursive because a listener can cause another event on its own thread, for
  // example by sending past the queue limit. The checks below come after the wait for it, as the
  // tunnel may have stopped or the session ended meanwhile.
  std::lock_guard dispatch(dispatch_mutex_);
  {
    std::lock_guard lock(lanes_mutex_);
    if (stopped_) return;
  }
  if (session != 0) {
    std::lock_guard lock(state_mutex_);
    if (session != session_) return;
  }
  LegacyServerTunnelListener listener;
  {
    std::lock_guard lock(listeners_mutex_);
    // Copied and called without the state, lane and listener locks, so a listener may itself call
    // Send, Close or AddListener.
    listener = listeners_[which];
  }
  if (!listener) return;
  try {
    listener(event);
  } catch (const std::exception& e) {
    // A failing listener ends that reply's handling, as any failure of the request does.
    Debug(std::string(kRequestFailed) + e.what());
  }
}

void LegacyServerHttpTunnel::Debug(std::string_view text) const { client_.DebugMessage(text); }

}  // namespace legacy
