// HTTP tunnel session: connect, poll loop, data sends and reply handling.
#include "netwire/http_tunnel_client.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "netwire/client_log.h"
#include "netwire/faults.h"
#include "netwire/http_post_client.h"
#include "netwire/one_shot_timer.h"
#include "netwire/secret_keys.h"
#include "netwire/transport_client.h"

namespace wire {

namespace {

// Everything outside the URI unreserved set becomes %XX of its UTF-8 bytes.
std::string EscapeDataString(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Bytes are taken as unsigned char, so a UTF-8 byte above 127 gives a table index of 8 to 15
  // below and a valid argument to isalnum. As a signed char it would be negative in both places.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half of the byte comes first: '|' is 0x7C, so 0x7C >> 4 is 7, 0x7C & 15 is 12,
      // and the text gets "%7C". The '+' of Base64 becomes "%2B", since a bare '+' in a form body
      // reads as a space.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

// The debug setting is read once here, so a later change on the transport does not reach this
// tunnel. The dispatcher gets this object as the target of its events.
HttpTunnelClient::HttpTunnelClient(TransportClient& transport)
    : transport_(transport),
      log_(transport.Log()),
      debug_(transport.DebugEnabled()),
      dispatcher_(this) {}

HttpTunnelClient::~HttpTunnelClient() {
  // The timer is declared outside the locked block, so it is destroyed after mutex_ is released.
  // Its callback needs mutex_ through Poll, and destroying it under the lock could deadlock if
  // that waits for a running callback.
  std::unique_ptr<OneShotTimer> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timer = std::move(poll_timer_);
  }
}

std::optional<std::string> HttpTunnelClient::SessionId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_id_;
}

void HttpTunnelClient::SetPollInterval(int milliseconds) {
  // The value is read when the timer is armed after a poll reply, so a wait already running keeps
  // its old length.
  poll_interval_.store(milliseconds >= 50 && milliseconds <= 5000 ? milliseconds
                                                                  : kDefaultPollInterval);
}

void HttpTunnelClient::AddListener(const std::string& type, EventListener listener) {
  dispatcher_.AddListener(type, std::move(listener));
}

void HttpTunnelClient::Dispatch(const rt::Ref<ClientEventBase>& event) {
  dispatcher_.Dispatch(event);
}

void HttpTunnelClient::Raise(const char* type, std::shared_ptr<EventArguments> arguments) {
  Dispatch(rt::MakeRef<ClientEventBase>(type, std::move(arguments)));
}

// Connecting is finished in OnResponse: connected_ turns true only when the connect reply arrives.
// Post blocks, so listeners of the connect event and the first poll run within this call. A
// failure arrives as an error event, not as an exception from here.
void HttpTunnelClient::Connect(const std::string& host, int port) {
  if (connected_.load()) throw ClientFault("the HTTP tunnel is already connected");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    host_ = host;
    port_ = port;
    url_ = "http://" + host + ":" + std::to_string(port) + kPath;
  }
  if (debug_) log_.Debug({"tunnel connect:", url_});
  PostRequest(kConnectCommand, nullptr);
}

// Unlike SendData, this does not ask for a connection; before one exists the session field carries
// the null marker.
void HttpTunnelClient::SendCommand(const std::string& command) { PostRequest(command, nullptr); }

void HttpTunnelClient::SendData(const ByteBuffer& frame) {
  if (!connected_.load()) throw ClientFault("the HTTP tunnel is not connected");
  PostRequest(std::string(kDataCommand), &frame);
}

void HttpTunnelClient::Poll() {
  // This check ends the poll loop: a timer that still fires after Close sends nothing, and without
  // a poll reply nothing arms it again.
  if (connected_.load()) PostRequest(kPollCommand, nullptr);
}

// The first request of a new tunnel reads "null|connect|null". Base64 has no '|' in its alphabet,
// so the payload cannot add a field. SessionId takes mutex_, so the caller must not hold it.
std::string HttpTunnelClient::RequestText(const std::string& command,
                                          const ByteBuffer* data) const {
  std::string session = SessionId().value_or(kNullMarker);
  std::string payload = data ? EncodeBase64(data->Bytes()) : kNullMarker;
  return session + "|" + (command.empty() ? std::string(kNullMarker) : command) + "|" + payload;
}

std::string HttpTunnelClient::DebugText(const std::string& command, const ByteBuffer* data) {
  // The session id is the session's token and the frame may hold passwords: the line shows
  // neither, only the command and the frame's length.
  std::string text = std::string(SecretKeys::kMask) + "|" +
                     (command.empty() ? std::string(kNullMarker) : command) + "|";
  if (!data) return text + std::string(kNullMarker);
  return text + std::to_string(data->Length()) + " bytes";
}

void HttpTunnelClient::PostRequest(const std::string& command, const ByteBuffer* data) {
  std::string text = RequestText(command, data);
  if (debug_) log_.Debug({"tunnel request:", DebugText(command, data)});
  std::string url;
  {
    // Only the copy of the URL is made under the lock. Post runs without it because OnResponse
    // locks the same non-recursive mutex before the exchange is over.
    std::lock_guard<std::mutex> lock(mutex_);
    url = url_;
  }
  HttpPostClient post;
  post.SetCallback([this](bool error, const std::string& reply) { OnResponse(error, reply); });
  post.Post(url, kFormKey, EscapeDataString(text));
}

void HttpTunnelClient::OnResponse(bool error, const std::string& reply) {
  if (error) {
    // Close comes first, so listeners see the disconnect event before the error event, with
    // IsConnected already false. If the connect request itself failed, Close returns early and
    // only the error event is raised.
    Close(true);
    Raise(HttpTunnelEventNames::kError,
          MakeEventArguments({{TransportEventKeys::kMessage, reply}}));
    return;
  }
  try {
    size_t bar = reply.find('|');
    if (bar == std::string::npos) return;
    std::string command = reply.substr(0, bar);
    std::string payload = reply.substr(bar + 1);
    // Anything after a second '|' is dropped: "poll|QUJD|x" leaves "QUJD". Without a second bar,
    // find gives npos and substr keeps the whole payload.
    payload = payload.substr(0, payload.find('|'));
    // The connect reply's payload is the session id, a poll's a frame that may carry tokens:
    // only the command and the payload's length are logged.
    if (debug_) {
      log_.Debug({"tunnel reply:", command, "|", std::to_string(payload.size()), "characters"});
    }
    if (command == kConnectCommand) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        session_id_ = payload;
      }
      // The session id is stored before the flag is set, so a SendData that passes the connected
      // check also finds the id for its request.
      connected_.store(true);
      Raise(HttpTunnelEventNames::kConnect);
      Poll();
    } else if (command == kPollCommand) {
      rt::Ref<ByteBuffer> data;
      // Decoding comes before the timer is armed, so a payload that is not Base64 goes to the
      // catch block and no further poll is scheduled.
      if (payload != kNullMarker) data = DecodeBase64(payload);
      if (connected_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The timer is created on the first poll reply and then reused; each reply arms it for one
        // more poll. This happens before the data event, so a listener that calls Close also
        // cancels the pending poll.
        if (!poll_timer_) poll_timer_ = std::make_unique<OneShotTimer>([this] { Poll(); });
        poll_timer_->Arm(std::chrono::milliseconds(poll_interval_.load()));
      }
      if (data) {
        Raise(HttpTunnelEventNames::kData, MakeEventArguments({{TransportEventKeys::kData, data}}));
      }
    } else if (command == kDisconnectReply) {
      // The server's own goodbye is reported as an error event alone, without a disconnect event.
      Close(false);
      Raise(HttpTunnelEventNames::kError,
            MakeEventArguments(
                {{TransportEventKeys::kMessage, std::string("the server closed the tunnel")}}));
    }
  } catch (const std::exception& fault) {
    // The try block also covers the listeners run by Raise, so a std::exception thrown by one of
    // them closes the tunnel too.
    Close(false);
    Raise(HttpTunnelEventNames::kError,
          MakeEventArguments({{TransportEventKeys::kMessage,
                               std::string("tunnel reply failed: ") + fault.what()}}));
  }
}

void HttpTunnelClient::Close(bool raise_event) {
  // The exchange lets just one caller through per connection, so repeated or concurrent calls
  // neither reset twice nor raise a second disconnect event.
  if (!connected_.exchange(false)) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session_id_.reset();
    if (poll_timer_) poll_timer_->Cancel();
  }
  // Raised after the lock is released, since a listener may call SessionId or Connect, which lock
  // mutex_ themselves.
  if (raise_event) Raise(HttpTunnelEventNames::kDisconnect);
}

std::string HttpTunnelClient::EncodeBase64(const std::vector<uint8_t>& bytes) {
  // Each started group of 3 bytes takes 4 characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator and is
  // not counted in n.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

rt::Ref<ByteBuffer> HttpTunnelClient::DecodeBase64(const std::string& text) {
  if (text.size() % 4 != 0) throw CodecFault("tunnel data is not Base64");
  std::vector<uint8_t> bytes(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) throw CodecFault("tunnel data is not Base64");
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here: "QQ==" decodes to n =
  // 3, padding is 2, and the single byte 'A' remains.
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  bytes.resize(static_cast<size_t>(n) - padding);
  return rt::MakeRef<ByteBuffer>(std::move(bytes));
}

}  // namespace wire
