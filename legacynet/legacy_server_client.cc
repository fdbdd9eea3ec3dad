// The legacy client's connection, reader, routing and sending. A disconnection shuts the socket
// down first (which wakes a blocked read), raises the connection-lost event once per session,
// and closes the socket only when no thread can still be using it.
#include "legacynet/legacy_server_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "legacynet/entities.h"
#include "legacynet/extension_handler.h"
#include "legacynet/legacy_http_tunnel.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/system_handler.h"
#include "legacynet/xml_helpers.h"
#include "netwire/faults.h"

namespace legacy {

namespace {

namespace keys = texts::keys;

// One delimiter serves the whole process, not one client. It is atomic because reader threads look
// at it for each incoming message while another thread may be setting it.
std::atomic<char> g_delimiter{texts::kDefaultDelimiter};

// Debug texts.
constexpr std::string_view kConnecting = "[ Connecting ]";
constexpr std::string_view kAlreadyConnected = "*** ALREADY CONNECTED ***";
constexpr std::string_view kOwnThreadConnect = "Connect from the client's own thread refused";
constexpr std::string_view kConnectError = "Connection error: ";
constexpr std::string_view kDisconnectError = "Disconnection error: ";
constexpr std::string_view kSent = "[Sending]: ";
constexpr std::string_view kSentString = "[Sending - STR]: ";
constexpr std::string_view kSentJson = "[Sending - JSON]: ";
constexpr std::string_view kSentEnd = "\n";
constexpr std::string_view kReceived = "[ RECEIVED ]: ";
constexpr std::string_view kReceivedLength = ", (len: ";
constexpr std::string_view kReceivedEnd = ")";
constexpr std::string_view kNotConnected = "Not connected: nothing sent";
constexpr std::string_view kConnectionClosed = "Connection closed by the remote side";
constexpr std::string_view kReadError = "Read error: ";
constexpr std::string_view kTooLong = "Message too long, session closed: ";
constexpr std::string_view kSwitchingToTunnel = "Socket connection failed. Trying the HTTP tunnel";
constexpr std::string_view kErrorWhileConnected = "Socket error while connected: ";
constexpr std::string_view kWriteError = "Write failed, session closed: ";
constexpr std::string_view kTunnelError = "Tunnel error: ";
constexpr std::string_view kHandlerTaken = "Handler already registered: ";
constexpr std::string_view kHandlerTakenEnd = " (kept the first)";
constexpr std::string_view kMalformed = "Malformed message dropped: ";
constexpr std::string_view kUnsendable = "Text refused: it holds characters XML cannot carry";
constexpr std::string_view kConnectionFailedPrefix = "I/O Error: ";
constexpr std::string_view kTraceHeading1 = "**************************************************";
constexpr std::string_view kTraceHeading2 = "** LegacyServerClient error";
constexpr std::string_view kTraceClosing = "**************************************************";
// Received texts that make no receive line: the tunnel's empty poll answer.
constexpr std::string_view kQuietMessage = "null";
// The poll request the tunnel sends, as the binary client's tunnel does.
constexpr std::string_view kPollText = "poll";
// How often a connect in progress looks for a cancellation.
constexpr int kConnectPollMs = 50;

// The client whose thread this is, if any.
thread_local const LegacyServerClient* t_client = nullptr;

// Marks the running thread as belonging to one client for as long as the object lives. The
// connect, reader and poll threads each hold one at the top of their function, and OnClientThread
// reads the mark to keep a thread from joining itself.
struct ClientThreadMark {
  explicit ClientThreadMark(const LegacyServerClient* client) { t_client = client; }
  ~ClientThreadMark() { t_client = nullptr; }
};

std::string ErrnoText(int error) { return std::strerror(error); }

using Params = LegacyServerEvent::Params;

// The parameters go into a shared, constant map, so an event can be queued and handed to another
// thread without anyone changing them on the way.
LegacyServerEvent MakeEvent(std::string_view name, Params params) {
  return LegacyServerEvent(std::string(name), std::make_shared<const Params>(std::move(params)));
}

// Replaces the content of every open...close element with the mask.
void MaskElements(std::string& text, std::string_view open, std::string_view close) {
  size_t from = 0;
  while ((from = text.find(open, from)) != std::string::npos) {
    const size_t start = from + open.size();
    size_t end = text.find(close, start);
    // An element that is never closed is masked to the end of the text, so a message cut short
    // does not show its secret.
    if (end == std::string::npos) end = text.size();
    text.replace(start, end - start, texts::kMask);
    // The search resumes right after the mask, at the closing tag, so the inserted text is not
    // scanned again.
    from = start + texts::kMask.size();
  }
}

void MaskValue(std::string& text, std::string_view secret) {
  // An empty search text is found at every position, and each replacement would lengthen the text
  // by as much as the search advances, so the loop would not end.
  if (secret.empty()) return;
  size_t from = 0;
  while ((from = text.find(secret, from)) != std::string::npos) {
    text.replace(from, secret.size(), texts::kMask);
    from += texts::kMask.size();
  }
}

}  // namespace

LegacyServerClient::LegacyServerClient(bool debug_on)
    : buddies_(std::make_shared<LegacyServerSyncList<rt::Ref<LegacyServerBuddy>>>()) {
  debug = debug_on;
  // These two handlers are registered before any caller can add one. As the first registration of
  // a type name is kept, a later handler for either name does not replace them.
  RegisterHandler(std::string(texts::kSystemTypeName),
                  std::make_shared<LegacyServerSystemHandler>(this));
  RegisterHandler(std::string(texts::kExtensionTypeName),
                  std::make_shared<LegacyServerExtensionHandler>(this));
  auto tunnel = std::make_unique<LegacyServerHttpTunnel>(*this);
  // The listeners capture this client by plain pointer, so the tunnel must stop raising events
  // before the client is gone. The destructor shuts it down first for that reason.
  tunnel->AddListener(tunnel_texts::kConnectedEvent,
                      [this](const LegacyServerTunnelEvent&) { OnTunnelConnected(); });
  tunnel->AddListener(tunnel_texts::kClosedEvent,
                      [this](const LegacyServerTunnelEvent&) { OnTunnelClosed(); });
  tunnel->AddListener(tunnel_texts::kErrorEvent, [this](const LegacyServerTunnelEvent& event) {
    OnTunnelError(event.GetText(tunnel_texts::kErrorKey));
  });
  // The tunnel reports one line per event; the block reader takes only lines that end.
  tunnel->AddListener(tunnel_texts::kDataEvent, [this](const LegacyServerTunnelEvent& event) {
    OnTunnelData(event.GetText(tunnel_texts::kDataKey) + "\n");
  });
  tunnel_ = std::move(tunnel);
}

// The steps after Dispose matter when Dispose ran earlier on one of the client's own threads and
// left the joining out. JoinThreads has no own-thread check here, so the client must be destroyed
// from a thread that is not its own.
LegacyServerClient::~LegacyServerClient() {
  Dispose();
  if (tunnel_) tunnel_->Shutdown();
  JoinThreads();
  CloseSocket();
}

// Can be called again without effect. The cancel flag is raised first so that a connect in
// progress gives up at its next look, and on a client thread the joins are left to the destructor,
// since a thread cannot join itself.
void LegacyServerClient::Dispose() {
  if (disposed_) return;
  cancel_connect_ = true;
  if (connected_ || socket_ >= 0) Disconnect();
  if (!OnClientThread()) {
    if (tunnel_) tunnel_->Shutdown();
    JoinThreads();
  }
  disposed_ = true;
}

// --- Connection ---

void LegacyServerClient::Connect(const std::string& host, int32_t port) {
  DebugMessage(kConnecting);
  if (connected_ || connecting_) {
    DebugMessage(kAlreadyConnected);
    return;
  }
  // StartConnect joins the threads of the last connection, which one of those threads cannot do
  // for itself. Without queued mode listeners run on the raising thread, so a reconnect from a
  // connection-lost listener on the reader thread is refused here.
  if (OnClientThread()) {
    DebugMessage(kOwnThreadConnect);
    return;
  }
  // Stays raised after this method returns. The connect thread lowers it when it ends, or the
  // catch block does when no thread was started.
  connecting_ = true;
  try {
    ResetState(false);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The lookup runs on the caller's thread and blocks it. No service is passed because the port
    // is put into the address later, in ConnectThread, and just the first result is used.
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || !found) {
      if (found) freeaddrinfo(found);
      throw wire::ArgumentFault("Cannot resolve host '{}': {}", host, gai_strerror(status));
    }
    char text[INET6_ADDRSTRLEN] = {};
    const int family = found->ai_family;
    // The address sits at a different offset in the IPv4 and IPv6 structures, so the family
    // decides which field is turned into text. StartConnect takes the numeric text, which also
    // becomes server_address_.
    const void* raw =
        family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
    inet_ntop(family, raw, text, sizeof text);
    freeaddrinfo(found);
    StartConnect(text, family, port);
  } catch (const std::exception& e) {
    // Lowered before the error is reported: a listener called directly may try Connect again, and
    // with the flag still up it would be turned away as already connecting.
    connecting_ = false;
    OnSocketError(e.what());
  }
}

void LegacyServerClient::ConnectAddress(const std::string& address, int32_t port) {
  DebugMessage(kConnecting);
  if (connected_ || connecting_) {
    DebugMessage(kAlreadyConnected);
    return;
  }
  if (OnClientThread()) {
    DebugMessage(kOwnThreadConnect);
    return;
  }
  connecting_ = true;
  try {
    ResetState(false);
    in6_addr probe6{};
    in_addr probe4{};
    int family;
    // inet_pton returns 1 just for a well-formed address of the given family, so a host name such
    // as "localhost" fails both tests and ends in the fault. No name lookup happens on this path.
    if (inet_pton(AF_INET, address.c_str(), &probe4) == 1) {
      family = AF_INET;
    } else if (inet_pton(AF_INET6, address.c_str(), &probe6) == 1) {
      family = AF_INET6;
    } else {
      throw wire::ArgumentFault("'{}' is not a numeric address.", address);
    }
    StartConnect(address, family, port);
  } catch (const std::exception& e) {
    connecting_ = false;
    OnSocketError(e.what());
  }
}

void LegacyServerClient::StartConnect(std::string address, int family, int32_t port) {
  // ConnectThread narrows the port to 16 bits, where 65536 would turn into 0. The fault is caught
  // in Connect or ConnectAddress and handled like any other connection error.
  if (port < 1 || port > 65535) {
    throw wire::ArgumentFault("Port {} is out of range.", port);
  }
  // The threads of the last connection have ended or are ending; they are joined before new
  // ones take their place.
  JoinThreads();
  server_address_ = address;
  port_ = port;
  // Must come after JoinThreads, which raises this flag. In the other order the new attempt would
  // cancel itself at its first look.
  cancel_connect_ = false;
  std::lock_guard lock(threads_mutex_);
  connect_thread_ =
      std::thread(&LegacyServerClient::ConnectThread, this, std::move(address), family, port);
}

// Body of the connect thread. It connects without blocking so that it can be cancelled, then
// publishes the socket, starts the reader and sends the version check. Until the socket is stored
// in socket_, this thread owns the descriptor and closes it on each early exit.
void LegacyServerClient::ConnectThread(std::string address, int family, int32_t port) {
  ClientThreadMark mark(this);
  // Lowers connecting_ on every way out, the cancelled returns included, which would otherwise
  // leave later connects refused.
  struct ClearConnecting {
    std::atomic<bool>& flag;
    ~ClearConnecting() { flag = false; }
  } clear_connecting{connecting_};

  int fd = -1;
  try {
    sockaddr_storage target{};
    socklen_t length;
    if (family == AF_INET6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&target);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr);
      length = sizeof(sockaddr_in6);
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&target);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET, address.c_str(), &v4->sin_addr);
      length = sizeof(sockaddr_in);
    }
    // Non-blocking, so connect returns at once with EINPROGRESS and the loop below can watch for a
    // cancellation instead of waiting out the system's own timeout.
    fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw wire::ClientFault("{}", ErrnoText(errno));
    if (connect(fd, reinterpret_cast<sockaddr*>(&target), length) != 0) {
      if (errno != EINPROGRESS) throw wire::ClientFault("{}", ErrnoText(errno));
      for (;;) {
        // A cancelled attempt ends quietly: the descriptor is closed and no result event is
        // raised.
        if (cancel_connect_) {
          close(fd);
          return;
        }
        pollfd waiting{fd, POLLOUT, 0};
        // Returns 0 when 50 ms pass without an outcome, and the loop then looks at the cancel flag
        // again. An interrupted wait is treated the same way.
        const int ready = poll(&waiting, 1, kConnectPollMs);
        if (ready < 0 && errno != EINTR) throw wire::ClientFault("{}", ErrnoText(errno));
        if (ready > 0) break;
      }
      // The socket becomes writable when the connect fails as well as when it succeeds, so the
      // outcome is read from SO_ERROR: 0 means connected, ECONNREFUSED for instance means refused.
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      if (error != 0) throw wire::ClientFault("{}", ErrnoText(error));
    }
    // Back to blocking mode, which ReadLoop needs: it takes every receive error but EINTR as the
    // end of the session, and a non-blocking socket with nothing to read would fail with EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } catch (const std::exception& e) {
    if (fd >= 0) close(fd);
    DebugMessage(std::string(kConnectError) + e.what());
    // Lowered before the failure is reported, because another thread may take that event from the
    // queue and call Connect while this thread is still finishing.
    connecting_ = false;
    OnSocketError(e.what());
    return;
  }
  {
    // Under the send lock, so that a Disconnect either sees this socket or stops it here.
    std::lock_guard lock(send_mutex_);
    if (cancel_connect_) {
      close(fd);
      return;
    }
    socket_ = fd;
    // Armed before connected_ goes up, so the first disconnection of the new session finds the
    // flag clear and raises its event.
    lost_reported_ = false;
    connected_ = true;
  }
  {
    std::lock_guard lock(threads_mutex_);
    // Started after socket_ is set, since ReadLoop drops messages as soon as socket_ differs from
    // its own descriptor.
    reader_thread_ = std::thread(&LegacyServerClient::ReadLoop, this, fd);
  }
  SendVersionCheck();
}

// Body of the reader thread. It receives bytes, lets the splitter collect them into whole messages
// and handles these in order. It works on its own copy of the descriptor, so a change of socket_
// tells it that its session is over.
void LegacyServerClient::ReadLoop(int fd) {
  ClientThreadMark mark(this);
  LegacyMessageSplitter splitter(max_message_bytes_);
  std::vector<char> buffer(kReadBufferSize);
  std::vector<std::string> messages;
  for (;;) {
    // Read anew on each round, so a changed delay takes effect before the next receive.
    if (const int32_t delay = read_delay_; delay > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    const ssize_t count = recv(fd, buffer.data(), buffer.size(), 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A receive error is reported just while socket_ still holds this descriptor; after the
      // session has been torn down it is no news.
      if (count < 0 && socket_ == fd) DebugMessage(std::string(kReadError) + ErrnoText(errno));
      if (count == 0) DebugMessage(kConnectionClosed);
      Disconnect();
      return;
    }
    messages.clear();
    try {
      splitter.Feed(buffer.data(), static_cast<size_t>(count), messages);
    } catch (const wire::CodecFault& e) {
      // A splitter fault ends the session instead of skipping the message. Messages split off in
      // the same call before the fault are not handled.
      ErrorTrace(std::string(kTooLong) + e.what());
      Disconnect();
      return;
    }
    for (const std::string& message : messages) {
      // A disconnection started while the earlier messages were handled drops the rest.
      if (socket_ != fd) return;
      HandleMessage(message);
    }
  }
}

// May be called from any thread, also by several at once, as when the reader and a sender both
// fail. The order is stop, join, close, reset, and the event comes last, when the lock is free and
// the state cleared, so a listener may call back into the client.
void LegacyServerClient::Disconnect() {
  bool raise = false;
  {
    std::lock_guard lock(disconnect_mutex_);
    int fd;
    {
      // Pairs with the block in ConnectThread that stores the socket. Either that block ran first
      // and socket_ is seen here, or it runs later and finds the cancel flag raised. The lock also
      // waits for a frame being written.
      std::lock_guard send_lock(send_mutex_);
      cancel_connect_ = true;
      fd = socket_;
    }
    try {
      if (tunnel_active_) {
        StopPollThread();
        if (tunnel_) tunnel_->Close();
      } else if (fd >= 0) {
        // Shut down, not closed: the number stays taken while the reader may still be in recv, so
        // the system cannot give it to another file or socket under the reader's hands.
        shutdown(fd, SHUT_RDWR);
      }
    } catch (const std::exception& e) {
      DebugMessage(std::string(kDisconnectError) + e.what());
    }
    connected_ = false;
    // Of two callers, the first swaps in true and gets false back, so it raises the event; the
    // second gets true and stays silent.
    raise = !lost_reported_.exchange(true);
  }
  // Skipped on a client thread, which cannot wait for itself. Its handle stays in place and is
  // joined by a later call from outside, at the latest before the next connection starts.
  if (!OnClientThread()) JoinThreads();
  // The reader has ended (or is the caller, about to end): no read uses the socket any more.
  CloseSocket();
  ResetState(false);
  if (raise) RaiseConnectionLost();
}

std::string_view LegacyServerClient::GetConnectionMode() const {
  // Tested first because tunnel_active_ goes up when the fallback begins, before the tunnel has
  // connected.
  if (!connected_) return texts::kModeNotConnected;
  return tunnel_active_ ? texts::kModeTunnel : texts::kModeSocket;
}

void LegacyServerClient::SetPollInterval(int32_t milliseconds) {
  // Values outside 0 to 10000 are ignored and the old interval stays. A new value counts from the
  // next wait of PollLoop, and 0 makes it poll without a pause.
  if (milliseconds >= 0 && milliseconds <= 10000) poll_interval_ = milliseconds;
}

char LegacyServerClient::GetMessageDelimiter() { return g_delimiter; }

bool LegacyServerClient::SetMessageDelimiter(std::string_view delimiter) {
  // HandleMessage tells the formats apart by the first character, so a delimiter equal to the XML
  // or JSON marker would make them ambiguous. The zero character is refused because it ends each
  // frame on the socket.
  if (delimiter.size() != 1 || delimiter == texts::kXmlMarker || delimiter == texts::kJsonMarker ||
      delimiter[0] == '\0') {
    return false;
  }
  g_delimiter = delimiter[0];
  return true;
}

bool LegacyServerClient::OnClientThread() const { return t_client == this; }

// Must not run on a client thread. The handles are moved out under the lock but joined without it,
// because the connect thread takes threads_mutex_ to start the reader and would otherwise deadlock
// with this call. A second caller finds empty handles and passes through.
void LegacyServerClient::JoinThreads() {
  cancel_connect_ = true;
  std::thread connect;
  {
    std::lock_guard lock(threads_mutex_);
    connect = std::move(connect_thread_);
  }
  // The connect thread may start a reader until it ends, so the reader is taken after it.
  if (connect.joinable()) connect.join();
  std::thread reader;
  {
    std::lock_guard lock(threads_mutex_);
    reader = std::move(reader_thread_);
  }
  if (reader.joinable()) {
    // The reader may have been started by the connect thread just joined, after any earlier
    // shutdown, and would sit in recv with nothing to wake it.
    if (const int fd = socket_; fd >= 0) shutdown(fd, SHUT_RDWR);
    reader.join();
  }
  StopPollThread();
}

void LegacyServerClient::CloseSocket() {
  std::lock_guard lock(send_mutex_);
  // The exchange hands the descriptor to one caller, so two threads arriving here do not close it
  // twice. Holding the send lock keeps the close from falling into the middle of a frame.
  if (const int fd = socket_.exchange(-1); fd >= 0) close(fd);
}

// Returns the session data to that of a client not logged in, with -1 for no player number, room
// or user. The connection flags are left alone when keep_connection is true.
void LegacyServerClient::ResetState(bool keep_connection) {
  join_pending_ = false;
  own_user_flag_ = false;
  own_player_number_ = -1;
  active_room_id_ = -1;
  own_user_id_ = -1;
  {
    std::lock_guard lock(state_mutex_);
    own_user_name_.clear();
    rooms_.clear();
    buddies_->Clear();
  }
  own_buddy_variables_.Clear();
  if (!keep_connection) {
    connected_ = false;
    tunnel_active_ = false;
  }
}

// Has three outcomes: a lost event when connected, a failed connection result when no tunnel can
// be tried, and otherwise a switch to the tunnel, whose own events then decide the result.
void LegacyServerClient::OnSocketError(const std::string& error) {
  if (connected_) {
    RaiseEvent(MakeEvent(legacy_events::kConnectionLost, {}));
    DebugMessage(std::string(kErrorWhileConnected) + error);
    return;
  }
  if (!tunnel_fallback || !tunnel_) {
    RaiseConnectionFailed(error);
    return;
  }
  // server_address_ is filled in by StartConnect, so when the very first host name cannot be
  // resolved it may be empty, and without a tunnel_host there is nothing to connect to.
  const std::string host = tunnel_host ? *tunnel_host : server_address_;
  if (host.empty()) {
    RaiseConnectionFailed(error);
    return;
  }
  DebugMessage(kSwitchingToTunnel);
  // Raised before the tunnel connects, because Send picks its route by this flag and the version
  // check in OnTunnelConnected has to go through the tunnel.
  tunnel_active_ = true;
  tunnel_->Connect(host, tunnel_port != 0 ? tunnel_port : http_port_);
}

void LegacyServerClient::RaiseConnectionFailed(const std::string& error) {
  RaiseEvent(
      MakeEvent(legacy_events::kConnectionResult,
                {{std::string(keys::kSuccess), false},
                 {std::string(keys::kError), std::string(kConnectionFailedPrefix) + error}}));
}

void LegacyServerClient::RaiseConnectionLost() {
  RaiseEvent(MakeEvent(legacy_events::kConnectionLost, {}));
}

// --- Messages ---

void LegacyServerClient::RegisterHandler(const std::string& type_name,
                                         std::shared_ptr<ILegacyMessageHandler> handler) {
  {
    std::lock_guard lock(handlers_mutex_);
    if (!handlers_.contains(type_name)) {
      handlers_.emplace(type_name, std::move(handler));
      return;
    }
  }
  // Reported after the lock is released, since a listener called directly may itself register a
  // handler.
  DebugMessage(std::string(kHandlerTaken) + type_name + std::string(kHandlerTakenEnd));
}

// Returns a shared pointer taken under the lock, so the handler stays alive while it works outside
// it. An unknown type gives null, and the callers then drop the message without a word.
std::shared_ptr<ILegacyMessageHandler> LegacyServerClient::FindHandler(
    std::string_view type_name) const {
  std::lock_guard lock(handlers_mutex_);
  auto it = handlers_.find(std::string(type_name));
  return it == handlers_.end() ? nullptr : it->second;
}

// Common entry for socket and tunnel messages. The first character picks the format and a text
// starting with anything else is ignored. Exceptions from parsing or from a handler stop here, so
// one bad message costs neither the thread nor the session.
void LegacyServerClient::HandleMessage(std::string_view text) {
  if (text != kQuietMessage && debug) {
    DebugMessage(std::string(kReceived) + Redact(text) + std::string(kReceivedLength) +
                 std::to_string(text.size()) + std::string(kReceivedEnd));
  }
  if (text.empty()) return;
  try {
    const std::string_view first = text.substr(0, 1);
    if (first == texts::kXmlMarker) {
      HandleXmlMessage(text);
    } else if (first[0] == GetMessageDelimiter()) {
      HandleStringMessage(text);
    } else if (first == texts::kJsonMarker) {
      HandleJsonMessage(text);
    }
  } catch (const std::exception& e) {
    DebugMessage(std::string(kMalformed) + e.what());
  }
}

void LegacyServerClient::HandleXmlMessage(std::string_view text) {
  pugi::xml_document document;
  std::string error;
  if (!LegacyServerXmlHelpers::Parse(text, document, &error)) throw wire::FormatFault("{}", error);
  const std::string type = LegacyServerXmlHelpers::GetText(document, texts::kTypePath);
  // The handler gets a pointer to a document that lives on this stack, so it must not keep the
  // pointer after it returns.
  if (auto handler = FindHandler(type)) handler->HandleMessage(&document, texts::kXmlType);
}

void LegacyServerClient::HandleStringMessage(std::string_view text) {
  // With a single character, size minus 2 would wrap round to a huge count and the message would
  // pass as one with an empty type.
  if (text.size() < 2) throw wire::FormatFault("a delimited message needs two delimiters");
  // With '%' as the delimiter, "%xt%foo%1%" gives the inner text "xt%foo%1". The first delimiter
  // in it is at 2, so the type is "xt" and the handler receives "foo%1". Without a further
  // delimiter the whole inner text is the type and the rest is empty.
  const std::string_view inner = text.substr(1, text.size() - 2);
  const char delimiter = GetMessageDelimiter();
  const size_t first = inner.find(delimiter);
  const std::string_view type = inner.substr(0, first);
  const std::string_view rest =
      first == std::string_view::npos ? std::string_view() : inner.substr(first + 1);
  if (auto handler = FindHandler(type)) handler->HandleMessage(rest, texts::kStringType);
}

void LegacyServerClient::HandleJsonMessage(std::string_view text) {
  constexpr int kMaxJsonDepth = 64;
  nlohmann::ordered_json message = nlohmann::ordered_json::parse(
      text, [](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
        // Thrown from within the parse, so a deeply nested text is given up at level 65 instead of
        // being built in full first.
        if (depth > kMaxJsonDepth) throw wire::FormatFault("the JSON message nests too deep");
        return true;
      });
  if (!message.is_object()) throw wire::FormatFault("a JSON message is an object");
  auto type = message.find(texts::kMessageTypeKey);
  if (type == message.end() || !type->is_string()) {
    throw wire::FormatFault("the JSON message has no type");
  }
  auto handler = FindHandler(type->get_ref<const std::string&>());
  if (!handler) return;
  static const nlohmann::ordered_json kNull;
  auto payload = message.find(texts::kJsonPayloadKey);
  // A message without a payload reaches the handler as a JSON null, so the pointer is valid in
  // both cases. A real payload belongs to the local message and is gone after this call.
  handler->HandleMessage(payload == message.end() ? &kNull : &*payload, texts::kJsonType);
}

std::string_view LegacyServerClient::GetMessageEnd() { return texts::kMessageClose; }

// Header keys, header values and the action are escaped here, but the body is appended as it is,
// so the caller must pass finished XML. The finished text is checked as a whole, which covers the
// body too.
bool LegacyServerClient::SendSystemMessage(const LegacyHeader& header, std::string_view action,
                                           int32_t room_id, std::string_view body) {
  std::string text(texts::kHeaderStart);
  for (const auto& [key, value] : header) {
    text.append(texts::kAttributeLead)
        .append(LegacyServerEntities::Escape(key))
        .append(texts::kAttributeMiddle)
        .append(LegacyServerEntities::Escape(value))
        .append(texts::kAttributeQuote);
  }
  text.append(texts::kHeaderEnd)
      .append(texts::kActionLead)
      .append(LegacyServerEntities::Escape(action))
      .append(texts::kRoomLead)
      .append(std::to_string(room_id))
      .append(texts::kTagClose)
      .append(body)
      .append(texts::kBodyClose)
      .append(texts::kMessageClose);
  if (!LegacyServerEntities::IsSendable(text)) {
    DebugMessage(kUnsendable);
    return false;
  }
  if (debug) DebugMessage(std::string(kSent) + Redact(text) + std::string(kSentEnd));
  return Send(text);
}

bool LegacyServerClient::SendStringMessage(std::string_view text) {
  // Nothing is escaped on this path: the text goes out as the caller built it, or is refused
  // whole.
  if (!LegacyServerEntities::IsSendable(text)) {
    DebugMessage(kUnsendable);
    return false;
  }
  if (debug) DebugMessage(std::string(kSentString) + Redact(text) + std::string(kSentEnd));
  return Send(text);
}

bool LegacyServerClient::SendJsonMessage(std::string_view text) {
  if (!LegacyServerEntities::IsSendable(text)) {
    DebugMessage(kUnsendable);
    return false;
  }
  if (debug) DebugMessage(std::string(kSentJson) + Redact(text) + std::string(kSentEnd));
  return Send(text);
}

bool LegacyServerClient::Send(std::string_view text) {
  if (tunnel_active_ && tunnel_) {
    // True here means that the tunnel was given the text, not that the server received it.
    tunnel_->Send(std::string(text));
    return true;
  }
  return SocketSend(text);
}

bool LegacyServerClient::SocketSend(std::string_view text) {
  if (!connected_) {
    DebugMessage(kNotConnected);
    return false;
  }
  std::string error;
  {
    // Held for the whole frame, so that frames sent from several threads do not mix and
    // CloseSocket cannot release the descriptor between two partial writes.
    std::lock_guard lock(send_mutex_);
    const int fd = socket_;
    std::string frame(text);
    frame.push_back('\0');
    size_t sent = 0;
    while (fd >= 0 && sent < frame.size()) {
      // A write may take part of the frame: if 600 of 1000 bytes go out, the next round starts at
      // 600 with 400 left. MSG_NOSIGNAL turns a write to a closed connection into an error instead
      // of a SIGPIPE, which by default ends the process.
      const ssize_t count = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        error = ErrnoText(errno);
        break;
      }
      sent += static_cast<size_t>(count);
    }
    // The socket can be closed by another thread between the connected_ check above and taking the
    // lock.
    if (fd < 0) error = std::string(kNotConnected);
  }
  if (error.empty()) return true;
  // One disconnection, and with it one connection-lost event, however many writes fail.
  DebugMessage(std::string(kWriteError) + error);
  // Called after the send lock is released, because Disconnect and CloseSocket take that lock
  // themselves.
  Disconnect();
  return false;
}

void LegacyServerClient::DebugMessage(std::string_view text) {
  if (!debug) return;
  RaiseEvent(
      MakeEvent(legacy_events::kDebugMessage, {{std::string(keys::kMessage), Redact(text)}}));
}

void LegacyServerClient::RaiseEvent(LegacyServerEvent event) {
  // Queued events wait until a thread calls ProcessEventQueue or DispatchNextEvent. Otherwise the
  // listeners run right here, on whichever thread raised the event, and a slow one holds up the
  // reader.
  if (queued_mode) {
    queue_.Enqueue(std::move(event));
    return;
  }
  DispatchLegacyEvent(event, [this](const std::string& line) { DebugMessage(line); });
}

void LegacyServerClient::ErrorTrace(std::string_view text) {
  // Masked before anything else, because the console output is written even when debug is off.
  const std::string masked = Redact(text);
  std::cout << kTraceHeading1 << "\n"
            << kTraceHeading2 << "\n"
            << masked << "\n"
            << kTraceClosing << std::endl;
  DebugMessage(masked);
}

void LegacyServerClient::RememberSecret(std::string secret) {
  if (secret.empty()) return;
  // Both forms are kept, since SendSystemMessage escapes the values it places in a message and a
  // secret with special characters would then no longer match its plain form.
  std::string escaped = LegacyServerEntities::Escape(secret);
  std::lock_guard lock(secrets_mutex_);
  for (std::string* value : {&secret, &escaped}) {
    if (std::find(secrets_.begin(), secrets_.end(), *value) == secrets_.end()) {
      secrets_.push_back(*value);
    }
  }
}

std::string LegacyServerClient::Redact(std::string_view text) const {
  std::string out(text);
  MaskElements(out, texts::body::kPasswordOpen, texts::body::kPasswordClose);
  MaskElements(out, texts::body::kKeyOpen, texts::body::kKeyClose);
  // RememberSecret may be adding to the list on another thread, and growing a vector moves its
  // elements.
  std::lock_guard lock(secrets_mutex_);
  for (const std::string& secret : secrets_) MaskValue(out, secret);
  return out;
}

// --- Events ---

void LegacyServerClient::ProcessEventQueue() {
  if (!queued_mode) return;
  // Listeners run on the calling thread, in this way the one that the application chose. Events
  // they raise in turn go back into the queue.
  for (const LegacyServerEvent& event : queue_.TakeAll()) {
    DispatchLegacyEvent(event, [this](const std::string& line) { DebugMessage(line); });
  }
}

void LegacyServerClient::DispatchNextEvent() {
  if (!queued_mode) return;
  // Delivers one event at most per call, and an empty queue is no error.
  if (std::optional<LegacyServerEvent> event = queue_.TakeOne()) {
    DispatchLegacyEvent(*event, [this](const std::string& line) { DebugMessage(line); });
  }
}

// --- Tunnel ---

void LegacyServerClient::SetTunnel(std::unique_ptr<ILegacyTunnel> tunnel) {
  // The client takes ownership and the earlier tunnel is destroyed here, so no thread may be using
  // it at that moment.
  tunnel_ = std::move(tunnel);
}

void LegacyServerClient::OnTunnelConnected() {
  {
    std::lock_guard lock(threads_mutex_);
    if (!poll_thread_.joinable()) {
      {
        std::lock_guard poll_lock(poll_mutex_);
        // The last StopPollThread left this flag raised, and a new loop would end before its first
        // poll.
        poll_stop_ = false;
      }
      poll_thread_ = std::thread(&LegacyServerClient::PollLoop, this);
    }
  }
  lost_reported_ = false;
  // Works before connected_ is raised because Send chooses the tunnel by tunnel_active_ and does
  // not look at connected_.
  SendVersionCheck();
  connected_ = true;
  if (tunnel_) tunnel_->Send(std::string(kPollText));
}

void LegacyServerClient::PollLoop() {
  ClientThreadMark mark(this);
  std::unique_lock lock(poll_mutex_);
  while (!poll_stop_) {
    // Released while sending, so that StopPollThread can raise the flag without waiting for a
    // request to finish.
    lock.unlock();
    if (tunnel_) tunnel_->Send(std::string(kPollText));
    lock.lock();
    // Sleeps for the poll interval but ends early when a stop is signalled. The predicate also
    // catches a stop raised during the send, before this wait began.
    poll_wake_.wait_for(lock, std::chrono::milliseconds(poll_interval_.load()),
                        [this] { return poll_stop_; });
  }
}

void LegacyServerClient::StopPollThread() {
  std::thread poll;
  {
    std::lock_guard lock(threads_mutex_);
    // On the poll thread itself there is nothing to join, so the handle stays in poll_thread_ and
    // the loop is not told to stop by this call.
    if (std::this_thread::get_id() == poll_thread_.get_id()) return;
    poll = std::move(poll_thread_);
  }
  if (!poll.joinable()) return;
  {
    std::lock_guard lock(poll_mutex_);
    // Set under the mutex PollLoop waits with; otherwise the notification could fall between its
    // check of the flag and its sleep, and the join would last a full interval.
    poll_stop_ = true;
  }
  poll_wake_.notify_all();
  poll.join();
}

void LegacyServerClient::OnTunnelClosed() {
  StopPollThread();
  ResetState(false);
  // Shares the flag with Disconnect, so when closing the tunnel there also leads to this event,
  // the loss is reported once.
  if (!lost_reported_.exchange(true)) RaiseConnectionLost();
}

void LegacyServerClient::OnTunnelError(const std::string& error) {
  // After the connection is up, a tunnel error is passed over here, and the end of the session is
  // reported through OnTunnelClosed.
  if (connected_) return;
  DebugMessage(std::string(kTunnelError) + error);
  RaiseConnectionFailed(error);
}

void LegacyServerClient::OnTunnelData(std::string_view data) {
  // The data listener appends a line end, so an empty answer arrives as a lone newline and is
  // dropped here.
  if (data.empty() || data.front() == '\n') return;
  size_t start = 0;
  // Handles just the lines that end: "a\n\nb\nc" gives the messages "a" and "b", skips the empty
  // line and leaves out "c", which has no line end.
  for (size_t end = data.find('\n'); end != std::string_view::npos;
       start = end + 1, end = data.find('\n', start)) {
    std::string_view line = data.substr(start, end - start);
    if (!line.empty()) HandleMessage(line);
  }
}

}  // namespace legacy
