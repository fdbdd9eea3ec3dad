// The WebSocket front of the scripted game server: Boost.Beast's server side on one I/O thread,
// so the handlers never run at the same time; each client connection has its own session.
#include "netclient/tests/peer/websocket_bridge.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <iostream>
#include <thread>

#include "netwire/byte_buffer.h"
#include "netwire/message_codec.h"
#include "netwire/typed_data.h"

namespace client::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using beast::error_code;

namespace {

// Relays between WebSocket clients and a game server on a loopback TCP port, passing frames
// through unchanged or translating them to and from JSON. Each accepted client gets a Session with
// its own server connection. Client messages go through ReadClient to SendToServer, while server
// bytes go through ReadServer and CutFrames to SendToClient. Both directions queue their writes so
// that one is in flight at a time. The public calls post their work to the I/O thread, where it
// acts on the most recently accepted session, so session state needs no lock.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& body) {
  const bool big = body.size() > 0xFFFF;
  std::vector<uint8_t> frame = {static_cast<uint8_t>(0x80 | (big ? 0x08 : 0))};
  for (int shift = big ? 24 : 8; shift >= 0; shift -= 8) {
    frame.push_back(static_cast<uint8_t>(body.size() >> shift));
  }
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

// The server reads its envelope's ids strictly as a byte and a short; JSON has only numbers.
std::vector<uint8_t> JsonToFrame(const std::string& text) {
  // Text that can't be parsed is expected to throw; ReadClient catches that and drops the message.
  rt::Ref<wire::TypedObject> json = wire::TypedObject::NewFromJson(text);
  auto envelope = wire::TypedObject::NewInstance();
  envelope->PutByte(wire::MessageCodec::ControllerKey(),
                    json->GetByte(wire::MessageCodec::ControllerKey()));
  envelope->PutShort(wire::MessageCodec::ActionKey(),
                     json->GetShort(wire::MessageCodec::ActionKey()));
  envelope->PutTypedObject(wire::MessageCodec::ParametersKey(),
                           json->GetTypedObject(wire::MessageCodec::ParametersKey()));
  return Frame(envelope->ToBinary()->Bytes());
}

// Takes the body without its length prefix; the header is needed only for bit 0x20, which says
// that the body must be expanded before decoding.
std::string FrameToJson(uint8_t header, std::vector<uint8_t> body) {
  wire::ByteBuffer buffer(std::move(body));
  if (header & 0x20) {
    buffer.SetCompressed(true);
    buffer.Uncompress();
  }
  return wire::TypedObject::NewFromBinary(buffer)->ToJson();
}

// Keeps itself alive through the shared pointers held by its pending handlers; nothing else owns
// it once it has started. When the last handler finishes without starting another operation, the
// session is destroyed and its sockets close.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The WebSocket status code for a normal closure.
  static constexpr uint16_t kServerClosed = 1000;

  Session(tcp::socket socket, int server_port, WebSocketBridge::Form form)
      : ws_(std::move(socket)),
        server_(ws_.get_executor()),
        server_port_(server_port),
        form_(form) {}

  // Finishes the WebSocket handshake, then connects to the game server, and only then starts
  // reading from both. No client message is therefore read before there is a server connection to
  // forward it to.
  void Start() {
    ws_.async_accept([self = shared_from_this()](const error_code& error) {
      if (error) return self->End();
      self->server_.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(),
                                                static_cast<uint16_t>(self->server_port_)),
                                  [self](const error_code& e) {
                                    if (e) return self->End();
                                    self->ReadClient();
                                    self->ReadServer();
                                  });
    });
  }

  void SendToClient(bool text, std::string data) {
    if (ended_) return;
    to_client_.push_back({text, std::move(data)});
    // The front entry stays queued while it is being written, so a size of 1 means that no write
    // was running. With more entries, the handler in WriteClient carries on by itself.
    if (to_client_.size() == 1) WriteClient();
  }

  // Starts the closing handshake and drops the server connection once it completes. ended_ is set
  // first, so later sends and further closes are ignored, including the one ReadServer attempts
  // when its read fails because of this close.
  void CloseClient(uint16_t code, std::string reason) {
    if (ended_) return;
    websocket::close_reason close(code);
    // A close frame has limited room for the reason, so a longer text is cut to fit.
    close.reason.assign(reason.data(), std::min(reason.size(), close.reason.max_size()));
    ended_ = true;
    ws_.async_close(close, [self = shared_from_this()](const error_code&) {
      error_code ignored;
      self->server_.close(ignored);
    });
  }

 private:
  struct Outgoing {
    bool text;
    std::string data;
  };

  // The abrupt end after an error: both sockets are closed without a close frame. Operations still
  // pending then fail, and their handlers let go of the session. It may run more than once, as
  // closing again does no harm.
  void End() {
    ended_ = true;
    error_code ignored;
    server_.close(ignored);
    beast::get_lowest_layer(ws_).close();
  }

  void ReadClient() {
    ws_.async_read(from_client_, [self = shared_from_this()](const error_code& error, size_t) {
      if (error) return self->End();
      std::string data = beast::buffers_to_string(self->from_client_.cdata());
      // async_read appends to the buffer, so without this the next message would begin with the
      // old one.
      self->from_client_.consume(self->from_client_.size());
      try {
        // In the kFrames form the client's bytes are forwarded as they came, without checking that
        // they make up a frame.
        if (self->form_ == WebSocketBridge::Form::kJson) {
          std::vector<uint8_t> frame = JsonToFrame(data);
          data.assign(frame.begin(), frame.end());
        }
        self->SendToServer(std::move(data));
      } catch (const std::exception& fault) {
        std::cerr << "websocket bridge: client message dropped: " << fault.what() << "\n";
      }
      // Reached after a dropped message too, so one bad message doesn't end the session.
      self->ReadClient();
    });
  }

  void ReadServer() {
    server_.async_read_some(asio::buffer(chunk_),
                            [self = shared_from_this()](const error_code& error, size_t n) {
                              if (error) {
                                // The server closed: so does the bridge, with a close frame once
                                // the rest is out.
                                if (self->to_client_.empty()) {
                                  self->CloseClient(kServerClosed, "server closed");
                                } else {
                                  self->close_after_writes_ = true;
                                }
                                return;
                              }
                              self->pending_.insert(self->pending_.end(), self->chunk_.begin(),
                                                    self->chunk_.begin() + static_cast<long>(n));
                              // One read may bring part of a frame or several, so chunks are
                              // gathered in pending_ and cut there. The next read starts
                              // afterwards because chunk_ is reused.
                              self->CutFrames();
                              self->ReadServer();
                            });
  }

  // Sends each complete frame as one WebSocket message and leaves an incomplete rest for the next
  // read. With the prefix 80 00 05, a frame is 8 bytes long: kFrames passes on all 8 as binary,
  // while kJson decodes the 5 body bytes and sends text.
  void CutFrames() {
    while (!pending_.empty()) {
      const size_t width = (pending_[0] & 0x08) ? 4 : 2;
      if (pending_.size() < 1 + width) return;
      size_t length = 0;
      for (size_t i = 0; i < width; ++i) length = (length << 8) | pending_[1 + i];
      if (pending_.size() < 1 + width + length) return;
      const auto end = pending_.begin() + static_cast<long>(1 + width + length);
      if (form_ == WebSocketBridge::Form::kFrames) {
        SendToClient(false, std::string(pending_.begin(), end));
      } else {
        SendToClient(true, FrameToJson(pending_[0],
                                       std::vector<uint8_t>(
                                           pending_.begin() + 1 + static_cast<long>(width), end)));
      }
      // Comes last, since erasing invalidates end and the bytes it delimits.
      pending_.erase(pending_.begin(), end);
    }
  }

  void WriteClient() {
    // Text or binary is a setting of the stream, so it must be set again before each message.
    ws_.text(to_client_.front().text);
    // The buffer only refers to the string. A deque keeps its elements in place when others are
    // added at the back, so SendToClient may queue more during the write.
    ws_.async_write(asio::buffer(to_client_.front().data),
                    [self = shared_from_this()](const error_code& error, size_t) {
                      if (error) return self->End();
                      self->to_client_.pop_front();
                      if (!self->to_client_.empty()) {
                        self->WriteClient();
                      } else if (self->close_after_writes_) {
                        self->CloseClient(kServerClosed, "server closed");
                      }
                    });
  }

  void SendToServer(std::string data) {
    to_server_.push_back(std::move(data));
    if (to_server_.size() == 1) WriteServer();
  }

  void WriteServer() {
    asio::async_write(server_, asio::buffer(to_server_.front()),
                      [self = shared_from_this()](const error_code& error, size_t) {
                        if (error) return self->End();
                        // The finished string is removed only now, because async_write was using
                        // its memory until this point.
                        self->to_server_.pop_front();
                        if (!self->to_server_.empty()) self->WriteServer();
                      });
  }

  // Must stay ahead of server_, which is constructed with this stream's executor so that both
  // sockets run on the same I/O thread.
  websocket::stream<beast::tcp_stream> ws_;
  tcp::socket server_;
  int server_port_;
  WebSocketBridge::Form form_;
  bool ended_ = false;
  bool close_after_writes_ = false;
  beast::flat_buffer from_client_;
  std::array<uint8_t, 65536> chunk_{};
  std::vector<uint8_t> pending_;
  std::deque<Outgoing> to_client_;
  std::deque<std::string> to_server_;
};

}  // namespace

class WebSocketBridge::Impl {
 public:
  Impl(int server_port, Form form)
      : server_port_(server_port),
        form_(form),
        acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    // The first accept is queued before the thread starts, because run() returns as soon as it has
    // no work.
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // The acceptor is closed on the I/O thread, where its handlers run. Stopping the context makes
  // run() return even while sessions are open, so the join doesn't wait for clients to leave.
  ~Impl() {
    asio::post(io_, [this] {
      error_code ignored;
      acceptor_.close(ignored);
      io_.stop();
    });
    thread_.join();
  }

  int Port() const { return acceptor_.local_endpoint().port(); }
  int Accepted() const { return accepted_.load(); }

  // Runs on the I/O thread with the current session, if there is one.
  template <typename F>
  void WithSession(F f) {
    asio::post(io_, [this, f = std::move(f)]() mutable {
      if (auto session = current_.lock()) f(*session);
    });
  }

 private:
  void Accept() {
    acceptor_.async_accept([this](const error_code& error, tcp::socket socket) {
      // Accepting ends here on an error, such as the one caused by the destructor closing the
      // acceptor.
      if (error) return;
      auto session = std::make_shared<Session>(std::move(socket), server_port_, form_);
      // A weak pointer, so a finished session isn't kept alive. A newer client replaces the target
      // of the public calls, but the older session goes on relaying.
      current_ = session;
      // Counts TCP connections before their WebSocket handshake, so a client whose handshake fails
      // is included. Atomic because tests read it from other threads.
      ++accepted_;
      session->Start();
      Accept();
    });
  }

  int server_port_;
  Form form_;
  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::weak_ptr<Session> current_;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

WebSocketBridge::WebSocketBridge(int server_port, Form form)
    : impl_(std::make_unique<Impl>(server_port, form)) {}

WebSocketBridge::~WebSocketBridge() = default;

int WebSocketBridge::Port() const { return impl_->Port(); }

int WebSocketBridge::Accepted() const { return impl_->Accepted(); }

// Sends the bytes as one binary message, whatever the bridge's form and without framing them.
void WebSocketBridge::SendBinary(std::vector<uint8_t> bytes) {
  impl_->WithSession([data = std::string(bytes.begin(), bytes.end())](Session& session) mutable {
    session.SendToClient(false, std::move(data));
  });
}

void WebSocketBridge::SendText(std::string text) {
  impl_->WithSession([text = std::move(text)](Session& session) mutable {
    session.SendToClient(true, std::move(text));
  });
}

// Closes only the client's side with a handshake at first; the session drops its server connection
// when that is done. The bridge keeps accepting, so the client may connect again.
void WebSocketBridge::Close(uint16_t code, std::string reason) {
  impl_->WithSession([code, reason = std::move(reason)](Session& session) mutable {
    session.CloseClient(code, std::move(reason));
  });
}

}  // namespace client::testing
