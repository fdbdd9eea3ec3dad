// The WebSocket connection's I/O: one io_context run by one thread, so the handlers below never
// run at the same time and need no lock of their own; only the event queue is shared.
#include "netwire/websocket_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <charconv>
#include <deque>
#include <optional>
#include <utility>

#include "runtime/exception.h"

namespace wire {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using beast::error_code;

namespace {

// Does not return, so the parser can go on after each check without an else. WebSocketLink catches
// the fault and keeps it as its error.
[[noreturn]] void BadUrl(const std::string& text, const char* why) {
  rt::Throw(rt::ExceptionKind::kFormat, "Invalid URI: " + std::string(why) + ": '" + text + "'");
}

// The cast is needed because isalnum is undefined for negative char values, which bytes from 0x80
// up can be.
bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

WebSocketUrl WebSocketUrl::Parse(const std::string& text) {
  WebSocketUrl url;
  for (char c : text) {
    // Checked over the whole text before it is split, since the host and target are later written
    // into the lines of the handshake request, where a line break would end a line early.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) BadUrl(text, "white space or control");
  }
  size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos) BadUrl(text, "no scheme");
  std::string scheme = text.substr(0, scheme_end);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "wss") {
    url.secure = true;
  } else if (scheme != "ws") {
    BadUrl(text, "the scheme is not ws or wss");
  }
  size_t authority_start = scheme_end + 3;
  size_t authority_end = text.find_first_of("/?#", authority_start);
  if (authority_end == std::string::npos) authority_end = text.size();
  std::string authority = text.substr(authority_start, authority_end - authority_start);
  if (authority.find('@') != std::string::npos) BadUrl(text, "user information");
  std::string port_text;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) BadUrl(text, "an unclosed IPv6 literal");
    // Kept without brackets, the form the resolver takes; HostHeader puts them back.
    url.host = authority.substr(1, close - 1);
    for (char c : url.host) {
      // Only the characters are checked, so a malformed literal such as "1::2::3" passes here and
      // is left to the resolver.
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
        BadUrl(text, "a bad IPv6 literal");
      }
    }
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') BadUrl(text, "text after the IPv6 literal");
      port_text = rest.substr(1);
    }
  } else {
    // The first colon ends the host. An IPv6 address without brackets therefore fails: "::1"
    // leaves an empty host.
    size_t colon = authority.find(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) port_text = authority.substr(colon + 1);
    for (char c : url.host) {
      if (!IsHostChar(c)) BadUrl(text, "a bad host name");
    }
  }
  if (url.host.empty()) BadUrl(text, "no host");
  url.port = url.secure ? 443 : 80;
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // The number has to use up the whole text, so "80x" is refused, as are 0, 65536 and numbers
    // too large for an unsigned.
    if (error != std::errc() || end != port_text.data() + port_text.size() || value == 0 ||
        value > 65535) {
      BadUrl(text, "a bad port");
    }
    url.port = static_cast<uint16_t>(value);
  }
  // The fragment is never sent.
  size_t fragment = text.find('#', authority_end);
  // Takes the path and query together and stops before the fragment.
  url.target = text.substr(
      authority_end, fragment == std::string::npos ? std::string::npos : fragment - authority_end);
  // A request target has to start with a slash: an empty one becomes "/", and "?x=1" becomes
  // "/?x=1".
  if (url.target.empty() || url.target[0] != '/') url.target.insert(0, "/");
  return url;
}

// The port is left out when it is the scheme's default: a plain url to ::1 gives "[::1]" on port
// 80 and "[::1]:8080" on port 8080.
std::string WebSocketUrl::HostHeader() const {
  std::string host_text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  const bool default_port = port == (secure ? 443 : 80);
  return default_port ? host_text : host_text + ":" + std::to_string(port);
}

// The I/O side: the io_context, its thread's handlers and the stream.
class WebSocketClient::Session {
 public:
  // The work guard keeps Run from returning while no operation is pending, for instance when
  // reading is paused.
  Session(WebSocketClient* owner) : owner_(owner), work_(asio::make_work_guard(io_)) {}
  virtual ~Session() = default;

  asio::io_context& Io() { return io_; }
  void Run() { io_.run(); }
  // Ends every operation at once and stops the thread's run: handlers still queued (and the
  // stream's close timer) are dropped with the io_context, uncalled.
  void Shutdown() {
    // Posted because the socket and the flags belong to the I/O thread. The flag is set before
    // Abort so that the operations it cancels are not reported as errors.
    asio::post(io_, [this] {
      shutting_down_ = true;
      Abort();
      io_.stop();
    });
    work_.reset();
  }

  virtual void Start() = 0;
  virtual void Send(bool text, std::string data) = 0;
  virtual void Close(uint16_t code, std::string reason) = 0;
  // Reading starts again after a pause.
  virtual void Resume() = 0;

 protected:
  virtual void Abort() = 0;

  void Report(WebSocketEvent::Kind kind, std::string text = {}, uint16_t code = 0,
              int system_error = 0) {
    // Nothing may follow the closed event, though cancelled operations still complete after it.
    if (finished_) return;
    WebSocketEvent event;
    event.kind = kind;
    event.text = std::move(text);
    event.code = code;
    event.system_error = system_error;
    owner_->Push(std::move(event));
  }
  void ReportBinary(std::vector<uint8_t> bytes) {
    if (finished_) return;
    WebSocketEvent event;
    event.kind = WebSocketEvent::Kind::kBinary;
    event.bytes = std::move(bytes);
    owner_->Push(std::move(event));
  }
  bool PauseIfFull() { return owner_->PauseIfFull(); }
  // The one closed notification; nothing is reported after it.
  void Finish(uint16_t code, std::string reason) {
    if (finished_) return;
    // Has to come before finished_ is set, or Report would drop the closed event itself.
    Report(WebSocketEvent::Kind::kClosed, std::move(reason), code);
    finished_ = true;
    // Cancels what is still pending; those handlers come back through Fail and stop at its
    // finished_ check.
    Abort();
  }
  // An error ends the connection: the error, then closed without a close frame.
  void Fail(const std::string& what, const error_code& error) {
    if (finished_) return;
    // Cancellations caused by the owner's close or by Shutdown are no errors; they lead straight
    // to the closed event.
    if (!shutting_down_ && !(closing_ && error == asio::error::operation_aborted)) {
      // Only a system error's value is an errno. Errors of other categories, such as TLS or
      // WebSocket ones, are passed on as 0 with their text.
      const bool system = error.category() == asio::error::get_system_category();
      Report(WebSocketEvent::Kind::kError, what + ": " + error.message(), 0,
             system ? error.value() : 0);
    }
    Finish(kAbnormalClosure, {});
  }

  WebSocketClient* owner_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  // These flags are read and written on the I/O thread only, which is why they are not atomic.
  bool shutting_down_ = false;
  bool closing_ = false;
  bool finished_ = false;
};

namespace {

std::string Text(const websocket::reason_string& reason) {
  return std::string(reason.data(), reason.size());
}

// Tells the TLS stream from the plain one at compile time; any type but the plain stream counts as
// secure.
template <typename Stream>
constexpr bool kSecure = !std::is_same_v<Stream, websocket::stream<beast::tcp_stream>>;

// Runs one connection as a chain of handlers: Start resolves and connects, Connected does TLS
// where needed, Handshake opens the WebSocket, and Read then calls itself again after each
// message. The handlers capture this, so the session has to stay alive until the I/O thread has
// been joined.
template <typename Stream>
class SessionOf final : public WebSocketClient::Session {
 public:
  // MakeStream reads options_ and fills tls_, so both have to be declared before ws_.
  SessionOf(WebSocketClient* owner, const WebSocketUrl& url, const WebSocketOptions& options)
      : Session(owner), url_(url), options_(options), resolver_(io_), ws_(MakeStream()) {}

  void Start() override {
    asio::post(io_, [this] {
      resolver_.async_resolve(
          url_.host, std::to_string(url_.port),
          [this](const error_code& error, const tcp::resolver::results_type& results) {
            if (error) return Fail("resolving " + url_.host, error);
            // One deadline for the TCP connect and the handshakes after it; resolving the name
            // comes before and is not counted.
            beast::get_lowest_layer(*ws_).expires_after(options_.connect_timeout);
            beast::get_lowest_layer(*ws_).async_connect(
                results, [this](const error_code& e, const tcp::endpoint&) { Connected(e); });
          });
    });
  }

  void Send(bool text, std::string data) override {
    asio::post(io_, [this, text, data = std::move(data)]() mutable {
      // Tested on the I/O thread, in the order of the calls, so a message sent after Close is
      // dropped while one sent before it is kept.
      if (!open_ || closing_ || finished_) return;
      outgoing_.push_back({text, std::move(data)});
      // The stream allows one write at a time. The message being written stays at the front, so a
      // size of 1 means that no write is running; otherwise the running one goes on to this
      // message when it completes.
      if (outgoing_.size() == 1) WriteNext();
    });
  }

  // Called by Poll only after Read has stopped for a full queue, so two reads never run at once.
  void Resume() override {
    asio::post(io_, [this] {
      if (!finished_) Read();
    });
  }

  void Close(uint16_t code, std::string reason) override {
    asio::post(io_, [this, code, reason = std::move(reason)] {
      // The first close decides the code and reason; later ones change nothing.
      if (finished_ || closing_) return;
      closing_ = true;
      // Before the opening there is no WebSocket to send a close frame on, so the attempt is cut
      // off and reported closed with the caller's code.
      if (!open_) return Finish(code, {});
      // A close frame carries at most 123 bytes of reason.
      close_.code = code;
      close_.reason.assign(reason.data(),
                           std::min<size_t>(reason.size(), close_.reason.max_size()));
      // Messages sent before the close go out first; the last write starts it otherwise.
      if (outgoing_.empty()) StartClose();
    });
  }

 private:
  std::unique_ptr<Stream> MakeStream() {
    // The TLS context lives in tls_ because the stream keeps a reference to it.
    if constexpr (kSecure<Stream>) {
      tls_.emplace(asio::ssl::context::tls_client);
      tls_->set_default_verify_paths();
      // Adds to the system's trust store and does not replace it. A file that cannot be loaded
      // throws, which the WebSocketClient constructor turns into an argument fault.
      if (!options_.ca_file.empty()) tls_->load_verify_file(options_.ca_file);
      tls_->set_verify_mode(asio::ssl::verify_peer);
      return std::make_unique<Stream>(io_, *tls_);
    } else {
      return std::make_unique<Stream>(io_);
    }
  }

  void Abort() override {
    // Between them the two calls end whichever step is pending: the name lookup, or any operation
    // on the socket.
    resolver_.cancel();
    error_code ignored;
    // The socket may not be open yet or may be closed already, so the result does not matter.
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

  void Connected(const error_code& error) {
    if (error) return Fail("connecting to " + url_.HostHeader(), error);
    // Decided at compile time, since the plain stream's next layer has no TLS handle for this code
    // to compile against.
    if constexpr (kSecure<Stream>) {
      auto& tls = ws_->next_layer();
      // Names the host in the TLS hello, so that a server with several sites can pick the matching
      // certificate.
      if (!SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str())) {
        return Fail("TLS server name", error_code(static_cast<int>(::ERR_get_error()),
                                                  asio::error::get_ssl_category()));
      }
      // verify_peer checks the certificate's chain only; this also requires the certificate to be
      // issued for the host in the address.
      tls.set_verify_callback(asio::ssl::host_name_verification(url_.host));
      tls.async_handshake(asio::ssl::stream_base::client, [this](const error_code& e) {
        if (e) return Fail("TLS handshake with " + url_.HostHeader(), e);
        Handshake();
      });
    } else {
      Handshake();
    }
  }

  void Handshake() {
    ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    // A longer message makes the read fail, and Read reports that with the limit in its text.
    ws_->read_message_max(options_.max_message_bytes);
    ws_->async_handshake(url_.HostHeader(), url_.target, [this](const error_code& error) {
      if (error) return Fail("WebSocket handshake with " + url_.HostHeader(), error);
      // The handshake's own timeout took over from the connect timeout.
      beast::get_lowest_layer(*ws_).expires_never();
      // From here on Send accepts messages; those sent earlier were dropped, not queued.
      open_ = true;
      Report(WebSocketEvent::Kind::kOpen);
      Read();
    });
  }

  void Read() {
    ws_->async_read(buffer_, [this](const error_code& error, size_t) {
      // The server's close frame ends reading. A frame without a code is reported as
      // kAbnormalClosure.
      if (error == websocket::error::closed) {
        const websocket::close_reason& reason = ws_->reason();
        const uint16_t code = reason.code == websocket::close_code::none
                                  ? WebSocketClient::kAbnormalClosure
                                  : static_cast<uint16_t>(reason.code);
        return Finish(code, Text(reason.reason));
      }
      // Does not go through Fail, so that the closed event carries kMessageTooBig.
      if (error == websocket::error::message_too_big ||
          error == websocket::error::buffer_overflow) {
        Report(WebSocketEvent::Kind::kError, "a message exceeds the limit of " +
                                                 std::to_string(options_.max_message_bytes) +
                                                 " bytes");
        return Finish(WebSocketClient::kMessageTooBig, "message too big");
      }
      if (error) return Fail("reading", error);
      auto data = buffer_.cdata();
      if (ws_->got_text()) {
        Report(WebSocketEvent::Kind::kText, beast::buffers_to_string(data));
      } else {
        // A flat_buffer holds the message in one contiguous block, so one pointer and the size
        // cover all of it.
        const auto* begin = static_cast<const uint8_t*>(data.data());
        ReportBinary(std::vector<uint8_t>(begin, begin + data.size()));
      }
      // The next read appends to the buffer, so without this the next message would start with
      // this one's bytes.
      buffer_.consume(buffer_.size());
      // The message is already queued at this point, so none is lost. While no read runs, TCP flow
      // control in time holds the server back.
      if (PauseIfFull()) return;
      Read();
    });
  }

  void WriteNext() {
    // The text or binary mode is a setting of the stream, so it is set anew for each message.
    ws_->text(outgoing_.front().text);
    // The write refers to the queued bytes without copying them, so the entry is removed only on
    // completion. Adding to the end of a deque does not move the entry at the front.
    ws_->async_write(asio::buffer(outgoing_.front().data), [this](const error_code& error, size_t) {
      if (error) return Fail("writing", error);
      outgoing_.pop_front();
      if (finished_) return;
      if (!outgoing_.empty()) {
        WriteNext();
      } else if (closing_) {
        StartClose();
      }
    });
  }

  void StartClose() {
    // Sends the close frame and waits for the server's. The pending read may see the server's
    // frame first and finish the session; Finish then does nothing here.
    ws_->async_close(close_, [this](const error_code& e) {
      if (e && e != asio::error::operation_aborted) return Fail("closing", e);
      const websocket::close_reason& theirs = ws_->reason();
      // The server's code and reason are reported when it gave any, else the code this side sent.
      if (theirs.code != websocket::close_code::none) {
        Finish(static_cast<uint16_t>(theirs.code), Text(theirs.reason));
      } else {
        Finish(static_cast<uint16_t>(close_.code), {});
      }
    });
  }

  struct Outgoing {
    bool text;
    std::string data;
  };

  WebSocketUrl url_;
  WebSocketOptions options_;
  // Empty for a plain connection. Declared before ws_ so that it exists when MakeStream fills it
  // and outlives the stream that refers to it.
  std::optional<asio::ssl::context> tls_;
  tcp::resolver resolver_;
  std::unique_ptr<Stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> outgoing_;
  websocket::close_reason close_;
  bool open_ = false;
};

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

WebSocketClient::WebSocketClient(WebSocketUrl url, WebSocketOptions options)
    : url_(std::move(url)), options_(std::move(options)) {
  try {
    if (url_.secure) {
      // The session gets this before the constructor is done, which works because it reports
      // nothing until Open starts it.
      session_ = std::make_unique<SessionOf<SecureStream>>(this, url_, options_);
    } else {
      session_ = std::make_unique<SessionOf<PlainStream>>(this, url_, options_);
    }
  } catch (const boost::system::system_error& error) {
    // A trust file that cannot be read.
    rt::Throw(rt::ExceptionKind::kArgument, std::string("WebSocket TLS setup: ") + error.what());
  }
}

// The thread has to end before the members go, since its handlers use the session and push into
// the event queue. A client that was never opened has no thread to stop.
WebSocketClient::~WebSocketClient() {
  if (thread_.joinable()) {
    session_->Shutdown();
    thread_.join();
  }
}

void WebSocketClient::Open() {
  // The thread stays joinable until the destructor, so a client opens at most once, even after its
  // connection has closed.
  if (thread_.joinable()) return;
  session_->Start();
  thread_ = std::thread([this] { session_->Run(); });
}

void WebSocketClient::SendText(std::string text) { session_->Send(true, std::move(text)); }

void WebSocketClient::SendBinary(std::vector<uint8_t> bytes) {
  session_->Send(false, std::string(bytes.begin(), bytes.end()));
}

void WebSocketClient::Close(uint16_t code, std::string reason) {
  // Without a thread nothing would run a posted close, so the client is only marked closed and no
  // event is queued.
  if (!thread_.joinable()) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    return;
  }
  session_->Close(code, std::move(reason));
}

bool WebSocketClient::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_ && !closed_;
}

void WebSocketClient::Push(WebSocketEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (event.kind == WebSocketEvent::Kind::kOpen) open_ = true;
  if (event.kind == WebSocketEvent::Kind::kClosed) closed_ = true;
  // The texts of errors and close reasons count towards the limit as well.
  queued_bytes_ += event.text.size() + event.bytes.size();
  events_.push_back(std::move(event));
  arrived_.notify_all();
}

// Called after each message. With a limit of 1000 bytes and messages of 600, the first leaves 600
// queued and reading goes on; the second makes 1200 and pauses it, so the queue can exceed the
// limit by the last message.
bool WebSocketClient::PauseIfFull() {
  std::lock_guard<std::mutex> lock(mutex_);
  read_paused_ = queued_bytes_ > options_.max_queued_bytes;
  return read_paused_;
}

std::vector<WebSocketEvent> WebSocketClient::Poll() {
  std::vector<WebSocketEvent> taken;
  bool resume = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(events_);
    queued_bytes_ = 0;
    // Clearing the flag as it is read gives one Resume for each pause. PauseIfFull uses the same
    // lock, so it either sees the emptied queue or sets the flag for a later Poll to find.
    resume = std::exchange(read_paused_, false);
  }
  // Done after the lock is released; Resume only posts to the I/O thread.
  if (resume) session_->Resume();
  return taken;
}

// Returns false when the time runs out with nothing queued. The events stay in the queue for Poll,
// and a spurious wake-up goes back to waiting.
bool WebSocketClient::WaitForEvent(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, timeout, [this] { return !events_.empty(); });
}

}  // namespace wire
