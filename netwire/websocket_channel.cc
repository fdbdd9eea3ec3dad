// The WebSocket link and channel: connection state, and the hand-over of what a connection
// received to the pumping thread.
#include "netwire/websocket_channel.h"

#include <exception>

#include "netwire/client_log.h"
#include "netwire/faults.h"
#include "netwire/socket_errors.h"
#include "netwire/websocket_transport.h"

namespace wire {

namespace {

// The two prefixes tell a failure before the connection opened from a later one in the text given
// to the error callback.
constexpr std::string_view kConnectErrorPrefix = "WebSocket connect failed: ";
constexpr std::string_view kConnectionErrorPrefix = "WebSocket connection failed: ";
constexpr std::string_view kClosedBeforeOpen = "the connection closed before it opened";

}  // namespace

// An unsupported scheme throws at once, but a fault from parsing or from setting up the client is
// kept as the link's error, so the owner meets it in LastError like any other connection failure.
WebSocketLink::WebSocketLink(const std::string& url, ClientLog& log, WebSocketOptions options)
    : url_(url), log_(log) {
  size_t end = url.find("://");
  // Without "://" the scheme is empty and is refused below. The comparison is exact, so an
  // upper-case "WS" is refused here too.
  std::string scheme = url.substr(0, end == std::string::npos ? 0 : end);
  if (scheme != kPlainScheme && scheme != kSecureScheme) {
    throw ArgumentFault("the WebSocket address has an unsupported scheme: '{}'", scheme);
  }
  try {
    client_ = std::make_unique<WebSocketClient>(WebSocketUrl::Parse(url), std::move(options));
  } catch (const std::exception& fault) {
    // client_ stays null after this, which is why each method that uses it tests it first.
    error_ = Error{std::string(fault.what()), 0};
  }
}

WebSocketLink::~WebSocketLink() = default;

// Only starts the attempt; its outcome shows up through a later Refresh.
void WebSocketLink::Connect() {
  log_.Debug({"WebSocket connecting to", url_});
  if (client_) client_->Open();
}

void WebSocketLink::Close() {
  // Called before the lock is taken, as the client needs none of the state guarded by it.
  if (client_) client_->Close();
  std::lock_guard<std::mutex> lock(mutex_);
  // What the connection still reports belongs to a connection its owner has let go.
  closing_ = true;
  connected_ = false;
  // The queues are emptied along with the error, so messages received but not yet read are lost on
  // a close.
  error_.reset();
  binary_.clear();
  text_.clear();
}

void WebSocketLink::SendBinary(std::vector<uint8_t> bytes) {
  if (client_) client_->SendBinary(std::move(bytes));
}

void WebSocketLink::SendText(std::string text) {
  if (client_) client_->SendText(std::move(text));
}

void WebSocketLink::Refresh() {
  // Poll takes the client's own mutex while this one is held. The client's thread never takes the
  // link's mutex, so the two cannot deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!client_ || closing_) return;
  // Poll hands over its whole queue by value, so the texts and bytes can be moved out of the
  // events.
  for (WebSocketEvent& event : client_->Poll()) {
    // An error or a close ends the connection: nothing the client reports after it is read.
    if (error_ || closed_) break;
    switch (event.kind) {
      case WebSocketEvent::Kind::kOpen:
        connected_ = true;
        break;
      case WebSocketEvent::Kind::kText:
        text_.push_back(std::move(event.text));
        break;
      case WebSocketEvent::Kind::kBinary:
        binary_.push_back(std::move(event.bytes));
        break;
      case WebSocketEvent::Kind::kError:
        // Messages queued before the error stay in place for the channel to deliver. The closed
        // event that the client sends after an error is skipped by the test above, so closed_
        // stays empty and the ending counts as an error only.
        error_ = Error{std::move(event.text), event.system_error};
        connected_ = false;
        break;
      case WebSocketEvent::Kind::kClosed:
        closed_ = Closure{event.code, std::move(event.text)};
        connected_ = false;
        break;
    }
  }
}

bool WebSocketLink::IsConnected() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connected_;
}

std::optional<WebSocketLink::Error> WebSocketLink::LastError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

std::optional<WebSocketLink::Closure> WebSocketLink::Closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

std::optional<std::vector<uint8_t>> WebSocketLink::ReceiveBinary() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (binary_.empty()) return std::nullopt;
  std::vector<uint8_t> bytes = std::move(binary_.front());
  binary_.pop_front();
  return bytes;
}

std::optional<std::string> WebSocketLink::ReceiveText() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (text_.empty()) return std::nullopt;
  std::string text = std::move(text_.front());
  text_.pop_front();
  return text;
}

size_t WebSocketLink::DropBinary() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Swaps in an empty queue and counts what the old one held.
  return std::exchange(binary_, {}).size();
}

size_t WebSocketLink::DropText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(text_, {}).size();
}

// The transport is kept by reference and asked again for its options and frame kind, so it has to
// outlive the channel.
WebSocketChannel::WebSocketChannel(WebSocketTransport& transport, bool secure)
    : transport_(transport), log_(transport.Log()), secure_(secure) {}

WebSocketChannel::~WebSocketChannel() = default;

std::string WebSocketChannel::BuildUrl(bool secure, const std::string& host, int port) {
  std::string url(WebSocketLink::kPlainScheme);
  if (secure) url += kSecureSuffix;
  url += kSchemeSeparator;
  // An IPv6 literal's colons would otherwise read as the port separator.
  if (host.find(':') != std::string::npos && host.front() != '[') {
    url += "[" + host + "]";
  } else {
    url += host;
  }
  url += kPortSeparator;
  url += std::to_string(port);
  url += kPath;
  return url;
}

// Returns a shared copy, so a caller can go on using the link without the lock even if Connect
// replaces it meanwhile.
std::shared_ptr<WebSocketLink> WebSocketChannel::CurrentLink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return link_;
}

std::string WebSocketChannel::CurrentUrl() const {
  std::shared_ptr<WebSocketLink> link = CurrentLink();
  return link ? link->Url() : std::string();
}

void WebSocketChannel::Connect(const std::string& host, int port) {
  // A channel that is still connecting or connected keeps its link; the new address is not
  // remembered.
  if (State() != SocketState::kDisconnected) {
    log_.Warn({"WebSocket connect ignored:", "the channel is not disconnected"});
    return;
  }
  auto link = std::make_shared<WebSocketLink>(BuildUrl(secure_, host, port), log_,
                                              transport_.LinkOptions());
  // Holds the old link until this method returns. Destroying a link joins its client's I/O thread,
  // and doing that under mutex_ would hold up senders that call CurrentLink.
  std::shared_ptr<WebSocketLink> previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::exchange(link_, link);
  }
  // Writes that carry the generation of an earlier connection no longer match from here on.
  ++generation_;
  // The state changes before the link starts, because ProcessIncoming looks for the outcome of a
  // connect only while connecting.
  Transition(SocketTransition::kConnectStarted);
  link->Connect();
}

void WebSocketChannel::ProcessIncoming() {
  // This copy keeps the link alive through the callbacks, which may replace it in the channel.
  std::shared_ptr<WebSocketLink> link = CurrentLink();
  if (!link) return;
  // What arrives during this call waits for the next one, so a flood cannot hold the pump.
  link->Refresh();
  switch (State()) {
    case SocketState::kConnecting:
      // The error comes first: when the opening and a failure arrive in the same Refresh, the
      // connect counts as failed.
      if (std::optional<WebSocketLink::Error> error = link->LastError()) {
        HandleError(link, kConnectErrorPrefix, *error);
      } else if (link->IsConnected()) {
        // The state is changed before the callback so that it can already write. Messages that
        // came with the opening wait for the next call, as this one returns without delivering
        // them.
        Transition(SocketTransition::kConnectSucceeded);
        on_connect_();
      } else if (link->Closed()) {
        HandleError(link, kConnectErrorPrefix, {std::string(kClosedBeforeOpen), 0});
      }
      return;
    case SocketState::kConnected: {
      // What arrived before an error or a close is still delivered.
      DeliverMessages(link);
      // A message callback may have disconnected or connected anew; the ending of the old link
      // must not then be applied to the new connection.
      if (State() != SocketState::kConnected || CurrentLink() != link) return;
      if (std::optional<WebSocketLink::Error> error = link->LastError()) {
        HandleError(link, kConnectionErrorPrefix, *error);
      } else if (std::optional<WebSocketLink::Closure> closed = link->Closed()) {
        log_.Info(
            {"WebSocket closed by the server:", std::to_string(closed->code), closed->reason});
        // No reason is passed, so the disconnect callback runs.
        FinishDisconnection(std::nullopt);
      }
      return;
    }
    case SocketState::kDisconnected:
      return;
  }
}

void WebSocketChannel::DeliverMessages(const std::shared_ptr<WebSocketLink>& link) {
  // Read once, so that delivery and the dropping below agree on the kind for the whole call.
  const bool binary = transport_.UsesBinaryFrames();
  // A connection the callbacks end (or replace) delivers nothing more.
  const auto lasting = [&] { return State() == SocketState::kConnected && CurrentLink() == link; };
  // Only messages taken by the last Refresh are in the queue, so the loop ends even when the
  // server keeps sending.
  while (lasting()) {
    if (binary) {
      std::optional<std::vector<uint8_t>> bytes = link->ReceiveBinary();
      if (!bytes) break;
      on_data_(*bytes);
    } else {
      std::optional<std::string> text = link->ReceiveText();
      if (!text) break;
      on_text_(*text);
    }
  }
  if (!lasting()) return;
  // The other kind is never read; dropped so it cannot pile up.
  size_t dropped = binary ? link->DropText() : link->DropBinary();
  if (dropped > 0) {
    log_.Warn({"WebSocket dropped", std::to_string(dropped),
               binary ? "text messages in binary mode" : "binary messages in text mode"});
  }
}

// Reports a failure and then ends the connection. The link is passed in, not looked up, because
// the error callback may already have put another in its place.
void WebSocketChannel::HandleError(const std::shared_ptr<WebSocketLink>& link,
                                   std::string_view prefix, const WebSocketLink::Error& error) {
  std::string text = std::string(prefix) + error.text;
  // Callers get a socket error code when an errno is known, and -1 for faults such as a bad
  // address or a failed handshake.
  int code = error.system_error != 0 ? SocketErrorFromErrno(error.system_error) : -1;
  Transition(SocketTransition::kConnectFailed);
  // A failure that surfaces while Disconnect is at work is part of an ending the owner asked for,
  // so it is neither logged nor reported.
  if (!disconnecting_.load()) {
    log_.Error({"WebSocket error:", text});
    on_error_(text, code);
  }
  // A link that failed is closed for good, so nothing of it is read again.
  link->Close();
  // A callback that connected again has a new connection that this failure does not end.
  if (CurrentLink() == link) FinishDisconnection(std::nullopt);
}

void WebSocketChannel::FinishDisconnection(const std::optional<std::string>& reason) {
  // Makes a second ending of the same connection harmless: the disconnect callback does not run
  // again, and it does not run at all if an earlier transition already left the channel
  // disconnected.
  if (State() == SocketState::kDisconnected) return;
  Transition(SocketTransition::kClosed);
  // Raised before the callback, so a write prepared for the ended connection is refused even if
  // the callback connects again.
  ++generation_;
  // A given reason suppresses the callback: Disconnect with a reason ends the connection without
  // notifying.
  if (!reason) on_disconnect_();
}

// Ends an open connection only; a connect still under way is left alone and the call is logged.
void WebSocketChannel::Disconnect(std::optional<std::string> reason) {
  if (State() != SocketState::kConnected) {
    log_.Warn({"WebSocket disconnect ignored:", "the channel is not connected"});
    return;
  }
  disconnecting_.store(true);
  // The link is closed first, which also discards its unread messages, so none is delivered after
  // the disconnect callback.
  if (std::shared_ptr<WebSocketLink> link = CurrentLink()) link->Close();
  FinishDisconnection(reason);
  disconnecting_.store(false);
}

// The generation ties the bytes to one connection. With a first connect at 1, its disconnect at 2
// and a second connect at 3, bytes prepared under 1 are dropped, not sent over the new connection.
void WebSocketChannel::Write(const std::vector<uint8_t>& bytes, uint64_t generation) {
  std::shared_ptr<WebSocketLink> link = CurrentLink();
  if (State() != SocketState::kConnected || !link || generation != Generation()) {
    log_.Error({"WebSocket write dropped:", "the channel is not connected"});
    return;
  }
  // The link may close between the check and this call; the client then drops the bytes on its own
  // thread.
  link->SendBinary(bytes);
}

// Takes no generation, so the text goes out over whichever connection is current at the time of
// the call.
void WebSocketChannel::WriteText(const std::string& text) {
  std::shared_ptr<WebSocketLink> link = CurrentLink();
  if (State() != SocketState::kConnected || !link) {
    log_.Error({"WebSocket write dropped:", "the channel is not connected"});
    return;
  }
  link->SendText(text);
}

}  // namespace wire
