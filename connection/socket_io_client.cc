// The socket.io client's protocol work; see socket_io_protocol.h for the packet layouts.
#include "connection/socket_io_client.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "connection/socket_io_protocol.h"

namespace conn {

namespace sio = socketio;
using nlohmann::json;

namespace {

// Server-given times are taken up to ten minutes; anything else is no time at all.
std::chrono::milliseconds Milliseconds(const json& open, const char* key) {
  auto it = open.find(key);
  // A key that is absent or not a number counts as zero, and HandleText turns the silence check
  // off when either time is zero.
  if (it == open.end() || !it->is_number()) return std::chrono::milliseconds(0);
  double ms = it->get<double>();
  if (!(ms > 0)) return std::chrono::milliseconds(0);
  // The cap is applied while the value is still a double, so 1e300 becomes 600000 instead of
  // overflowing the cast. A larger time is thus cut to ten minutes, not refused, and a fraction is
  // dropped: 0.5 gives 0.
  return std::chrono::milliseconds(static_cast<int64_t>(std::min(ms, 600000.0)));
}

SocketIoNotice Notice(SocketIoNotice::Kind kind, std::string text) {
  SocketIoNotice notice;
  notice.kind = kind;
  notice.text = std::move(text);
  return notice;
}

}  // namespace

// address_ is declared before url_ and so is complete when url_ parses it. An address without a
// query gets "?EIO=4&transport=websocket"; one that already ends in "?a=1" gets the same text
// after "&".
SocketIoClient::SocketIoClient(const std::string& address, SocketIoOptions options)
    : address_(address + (address.find('?') == std::string::npos ? "?" : "&") + sio::kQuery),
      url_(wire::WebSocketUrl::Parse(address_)),
      options_(std::move(options)) {}

SocketIoClient::~SocketIoClient() = default;

void SocketIoClient::Open() {
  // No path leads back to kIdle, so only the first Open has an effect. A client that has reached
  // kClosed stays closed, and a new connection then needs a new client.
  if (state_ != State::kIdle) return;
  StartSocket();
}

// Shared by Open and by the reconnection in Poll, so it clears what the previous socket left
// behind. An old error text would otherwise explain the new socket's end, and an old ping deadline
// would apply before the new open packet has set its own.
void SocketIoClient::StartSocket() {
  socket_ = std::make_unique<wire::WebSocketClient>(url_, options_.socket);
  socket_->Open();
  state_ = State::kOpening;
  socket_error_.clear();
  ping_deadline_ = {};
}

// Builds the whole packet text at once: Emit("move", [3]) gives 42["move",3]. Arguments that are
// not an array are left out, and the event goes with its name alone.
void SocketIoClient::Emit(const std::string& name, const json& arguments) {
  json packet = json::array({name});
  if (arguments.is_array()) packet.insert(packet.end(), arguments.begin(), arguments.end());
  // The replace handler swaps invalid UTF-8 for the replacement character, where the default
  // handler would throw out of Emit.
  std::string text =
      sio::kEventPrefix + packet.dump(-1, ' ', false, json::error_handler_t::replace);
  if (state_ == State::kConnected) {
    Send(text);
  } else if (state_ != State::kClosed && buffered_.size() < options_.max_buffered_emits) {
    // Emits made before Open or while waiting to reconnect land here too, and the handling of the
    // connect packet sends them in order. Once the buffer is full, further emits are dropped
    // without a notice.
    buffered_.push_back(std::move(text));
  }
}

void SocketIoClient::Disconnect() {
  // From kIdle nothing changes, so a later Open still works and the emits buffered so far are
  // kept.
  if (state_ == State::kClosed || state_ == State::kIdle) return;
  const bool was_connected = state_ == State::kConnected;
  if (socket_) {
    if (was_connected) Send(sio::kDisconnectPacket);
    // The socket is closed but not released: later Polls keep driving it until its closed event
    // arrives, and only then is it reset.
    socket_->Close(1000, {});
  }
  state_ = State::kClosed;
  id_.clear();
  buffered_.clear();
  if (was_connected) {
    // There is no output list outside Poll, so the notice waits in pending_. A client that was not
    // connected closes without a notice.
    pending_.push_back(Notice(SocketIoNotice::Kind::kDisconnect, sio::kClientDisconnect));
  }
}

void SocketIoClient::Send(const std::string& text) {
  if (socket_) socket_->SendText(text);
}

std::optional<json> SocketIoClient::ParseJson(const std::string& text) const {
  const int max_depth = options_.max_depth;
  try {
    return json::parse(text, [max_depth](int depth, json::parse_event_t, json&) {
      // Returning false would only discard the value and go on parsing. The exception ends the
      // parse at once, and the handler below turns it into the same empty result as a syntax
      // error.
      if (depth > max_depth) throw std::out_of_range("nested too deeply");
      return true;
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The order matters: notices left by Disconnect come first, then a due reconnection, then the
// socket's events, and the silence check last, so that pings queued since the previous Poll count
// before the server is judged silent.
std::vector<SocketIoNotice> SocketIoClient::Poll(Clock::time_point now) {
  std::vector<SocketIoNotice> out = std::move(pending_);
  pending_.clear();
  if (state_ == State::kWaiting && now >= reconnect_at_) StartSocket();
  if (socket_) {
    wire::WebSocketClient* polled = socket_.get();
    for (wire::WebSocketEvent& event : polled->Poll()) {
      // A packet may have ended this socket; what else it queued is of no interest.
      if (socket_.get() != polled) break;
      switch (event.kind) {
        case wire::WebSocketEvent::Kind::kOpen:
          // An open event that arrives after Disconnect must not bring the closed client back to
          // life.
          state_ = state_ == State::kClosed ? state_ : State::kHandshaking;
          last_ping_ = now;
          break;
        case wire::WebSocketEvent::Kind::kText:
          if (state_ != State::kClosed) HandleText(event.text, now, out);
          break;
        case wire::WebSocketEvent::Kind::kBinary:
          // Binary attachments belong to binary packets, which this client does not take.
          break;
        case wire::WebSocketEvent::Kind::kError:
          socket_error_ = event.text;
          break;
        case wire::WebSocketEvent::Kind::kClosed:
          // The close was asked for, so the socket is only released here; Lost would schedule a
          // reconnection.
          if (state_ == State::kClosed) {
            socket_.reset();
          } else {
            Lost(socket_error_.empty() ? sio::kTransportClose : sio::kTransportError, now, out);
          }
          break;
      }
    }
  }
  // With an interval of 25000 and a timeout of 20000 the deadline is 45 seconds, and the first
  // Poll later than that after the last ping gives the connection up. Only the opening steps and
  // pings restart the clock, not events. A zero deadline skips the check.
  if (socket_ && (state_ == State::kHandshaking || state_ == State::kConnected) &&
      ping_deadline_ > Clock::duration::zero() && now - last_ping_ > ping_deadline_) {
    Lost(sio::kPingTimeoutReason, now, out);
  }
  return out;
}

void SocketIoClient::HandleText(const std::string& text, Clock::time_point now,
                                std::vector<SocketIoNotice>& out) {
  if (text.empty()) return;
  const std::string data = text.substr(1);
  switch (text[0]) {
    case sio::kEngineOpen: {
      std::optional<json> open = ParseJson(data);
      if (!open || !open->is_object()) {
        // Lost prefers this text to the general reason when it reports a failure before the
        // connect.
        socket_error_ = "a malformed open packet";
        return Lost(sio::kTransportError, now, out);
      }
      std::chrono::milliseconds interval = Milliseconds(*open, sio::kPingInterval);
      std::chrono::milliseconds timeout = Milliseconds(*open, sio::kPingTimeout);
      ping_deadline_ = interval.count() > 0 && timeout.count() > 0 ? interval + timeout
                                                                   : Clock::duration::zero();
      last_ping_ = now;
      // The state stays kHandshaking until the server answers with its own connect packet; only
      // that answer makes the client connected.
      Send(sio::kConnectPacket);
      return;
    }
    case sio::kEngineClose:
      // Closing at this level counts as a lost connection and may be retried, unlike the
      // disconnect packet in HandleSocketPacket, which is final.
      return Lost(sio::kTransportClose, now, out);
    case sio::kEnginePing:
      last_ping_ = now;
      // The ping's data goes back unchanged: "2probe" is answered with "3probe".
      return Send(sio::kPongPacket + data);
    case sio::kEngineMessage:
      return HandleSocketPacket(data, out);
    case sio::kEnginePong:
    case sio::kEngineUpgrade:
    case sio::kEngineNoop:
      return;
    default:
      out.push_back(Notice(SocketIoNotice::Kind::kError, "a malformed packet from the server"));
  }
}

// Reads the packet from left to right. For 212["move",3] the type is '2', the id is 12 and the
// data is ["move",3]; a leading "/," after the type is skipped. A malformed packet yields an error
// notice but leaves the connection as it is.
void SocketIoClient::HandleSocketPacket(const std::string& packet,
                                        std::vector<SocketIoNotice>& out) {
  auto malformed = [&out] {
    out.push_back(Notice(SocketIoNotice::Kind::kError, "a malformed packet from the server"));
  };
  if (packet.empty()) return malformed();
  const char type = packet[0];
  if (type == sio::kBinaryEvent || type == sio::kBinaryAck) {
    out.push_back(Notice(SocketIoNotice::Kind::kError, "binary packets are not supported"));
    return;
  }
  size_t i = 1;
  if (i < packet.size() && packet[i] == '/') {
    size_t comma = packet.find(',', i);
    std::string space =
        packet.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    // Only the default namespace is joined.
    if (space != "/") return;
    i = comma == std::string::npos ? packet.size() : comma + 1;
  }
  int64_t id = -1;
  size_t digits = 0;
  while (i < packet.size() && std::isdigit(static_cast<unsigned char>(packet[i]))) {
    // Eighteen digits always fit in int64_t, so refusing the nineteenth keeps the multiplication
    // below from overflowing.
    if (++digits > 18) return malformed();
    // The value -1 means no id, so the first digit starts from 0 instead: "12" goes from -1 to 1
    // to 12.
    id = (id < 0 ? 0 : id * 10) + (packet[i++] - '0');
  }
  std::optional<json> data;
  if (i < packet.size()) {
    data = ParseJson(packet.substr(i));
    if (!data) return malformed();
  }
  switch (type) {
    case sio::kConnect: {
      state_ = State::kConnected;
      // A successful connect gives the next loss its full number of attempts again.
      failed_attempts_ = 0;
      id_.clear();
      if (data && data->is_object()) {
        auto sid = data->find(sio::kSid);
        if (sid != data->end() && sid->is_string()) id_ = sid->get<std::string>();
      }
      out.push_back(Notice(SocketIoNotice::Kind::kConnect, {}));
      for (const std::string& text : buffered_) Send(text);
      buffered_.clear();
      return;
    }
    case sio::kDisconnect:
      // The server ended the session on purpose: no reconnection.
      state_ = State::kClosed;
      id_.clear();
      // The socket is kept until its closed event, when Poll releases it without calling Lost
      // because the state is already kClosed.
      socket_->Close(1000, {});
      out.push_back(Notice(SocketIoNotice::Kind::kDisconnect, sio::kServerDisconnect));
      return;
    case sio::kEvent: {
      // An event is an array that starts with its name, so an empty array or a leading number is
      // malformed.
      if (!data || !data->is_array() || data->empty() || !(*data)[0].is_string()) {
        return malformed();
      }
      SocketIoNotice notice;
      notice.kind = SocketIoNotice::Kind::kEvent;
      notice.name = (*data)[0].get<std::string>();
      notice.arguments = json::array();
      notice.arguments.insert(notice.arguments.end(), data->begin() + 1, data->end());
      notice.id = id;
      out.push_back(std::move(notice));
      return;
    }
    case sio::kAck:
      // This client asks for no acknowledgements.
      return;
    case sio::kConnectError: {
      std::string text = "connection refused";
      // An object's "message" string is preferred, then the data's JSON text, then the default:
      // {"message":"full"} gives full, while a bare string keeps its quotes.
      if (data && data->is_object() && data->contains(sio::kMessage) &&
          (*data)[sio::kMessage].is_string()) {
        text = (*data)[sio::kMessage].get<std::string>();
      } else if (data) {
        text = data->dump(-1, ' ', false, json::error_handler_t::replace);
      }
      // A refusal is final: it gives one error notice and no reconnection.
      state_ = State::kClosed;
      socket_->Close(1000, {});
      out.push_back(Notice(SocketIoNotice::Kind::kError, text));
      return;
    }
    default:
      return malformed();
  }
}

void SocketIoClient::Lost(const std::string& reason, Clock::time_point now,
                          std::vector<SocketIoNotice>& out) {
  const bool was_connected = state_ == State::kConnected;
  std::string error = socket_error_.empty() ? reason : socket_error_;
  // Poll compares its saved pointer with socket_ after each event, so this reset also stops it
  // from handling the rest of the old socket's events.
  socket_.reset();
  id_.clear();
  if (was_connected) {
    out.push_back(Notice(SocketIoNotice::Kind::kDisconnect, reason));
  } else {
    out.push_back(Notice(SocketIoNotice::Kind::kError, error));
  }
  // With three attempts, the first loss and the failures of the first two retries each schedule
  // another try. The failure of the third retry finds the count at 3 and closes the client for
  // good.
  if (failed_attempts_ < options_.reconnection_attempts) {
    ++failed_attempts_;
    state_ = State::kWaiting;
    reconnect_at_ = now + options_.reconnection_delay;
  } else {
    state_ = State::kClosed;
    buffered_.clear();
    out.push_back(Notice(SocketIoNotice::Kind::kError,
                         "no connection after " + std::to_string(options_.reconnection_attempts) +
                             " reconnection attempts"));
  }
}

}  // namespace conn
