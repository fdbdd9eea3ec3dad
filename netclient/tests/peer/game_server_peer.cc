// The scripted loopback game server of the client's end-to-end tests.
#include "netclient/tests/peer/game_server_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "netclient/protocol.h"
#include "netwire/byte_buffer.h"
#include "netwire/message_codec.h"
#include "netwire/password_hasher.h"
#include "netwire/typed_data_type.h"

namespace client::testing {

namespace ids = protocol::ids;
using wire::TypedArray;
using wire::TypedObject;

namespace {

// Plays the server side of a game connection for tests: one background thread accepts a client,
// cuts its byte stream into frames, decodes and records each request, then answers it from the
// current script. Test threads meanwhile push messages, swap the script or wait on the recorded
// state. Incoming data goes from Run through Received to Answer, and replies go back through Write
// and SendBytes. Shared state sits behind mutex_, and write_mutex_ keeps frames from mixing. Where
// both are held, write_mutex_ is taken first. Only the background thread closes a client
// descriptor while it runs.
void AddShort(TypedArray& array, int16_t value) {
  array.Add(int16_t{value}, wire::TypeId(wire::TypedDataType::Short));
}

}  // namespace

GameServerPeer::GameServerPeer(PeerScript script) : script_(std::move(script)) {
  // Non-blocking, so the read in Run that resets the counter can't stall the thread.
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    throw std::runtime_error(std::string("game server peer cannot listen: ") +
                             std::strerror(errno));
  }
  // The address was bound with port 0, so the port the system picked is known only by asking the
  // socket for it.
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because Run uses both descriptors from its first pass.
  thread_ = std::thread([this] { Run(); });
}

// The order matters: quit_ is set before the wake-up so that Run sees it on its next pass, and the
// descriptors are closed only after the join, when the thread can no longer poll or read them.
GameServerPeer::~GameServerPeer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  thread_.join();
  DropClient();
  ::close(listen_fd_);
  ::close(wake_fd_);
}

void GameServerPeer::SetScript(PeerScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

// Sleeps in poll until there is a wake-up, a new connection or client data, and handles them in
// that order. The lock is released before poll, so other threads can use the shared fields while
// it waits.
void GameServerPeer::Run() {
  std::vector<uint8_t> buffer(65536);
  while (true) {
    int client;
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
      client = client_fd_;
    }
    pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}, {client, POLLIN, 0}};
    // With no client the third entry is left out by passing a count of 2. An interrupted poll
    // falls through with all revents still zero, so the loop just starts again.
    if (::poll(fds, client >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) {
      uint64_t count;
      [[maybe_unused]] ssize_t ignored = ::read(wake_fd_, &count, sizeof count);
    }
    if (fds[1].revents & POLLIN) Accept();
    {
      // A new connection accepted just now replaced (and closed) the one polled: its end is
      // not the new one's.
      std::lock_guard lock(mutex_);
      if (client_fd_ != client) continue;
    }
    // Any event counts, not just POLLIN: a hang-up or error must also reach recv, which then
    // reports the end.
    if (client >= 0 && fds[2].revents != 0) {
      ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
      // Zero is an orderly end, which is also what CloseConnection brings about with its shutdown;
      // a negative result is treated as a lost connection.
      if (n <= 0) {
        DropClient();
      } else {
        Received(buffer.data(), static_cast<size_t>(n));
      }
    }
  }
}

// Takes the new connection before dropping the old one. Both are open for a moment, so the new
// descriptor can't get the old number, and Run's comparison of client_fd_ with its polled value
// reliably shows the change.
void GameServerPeer::Accept() {
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // Called before mutex_ is taken here, since DropClient locks it itself and std::mutex is not
  // recursive.
  DropClient();
  std::lock_guard lock(mutex_);
  client_fd_ = fd;
  client_closed_ = false;
  // Half a frame left by the previous client would otherwise be read as the start of the new
  // client's first frame.
  pending_.clear();
  ++accepted_;
  changed_.notify_all();
}

void GameServerPeer::DropClient() {
  // Waits for a SendBytes in progress, so the descriptor isn't closed, and its number perhaps
  // reused, in the middle of a send.
  std::lock_guard writing(write_mutex_);
  std::lock_guard lock(mutex_);
  if (client_fd_ < 0) return;
  ::close(client_fd_);
  client_fd_ = -1;
  client_closed_ = true;
  changed_.notify_all();
}

// Only shuts the socket down; Run then reads the end and closes the descriptor through DropClient.
// It doesn't take write_mutex_, so it can also break off a send that is blocked on a full socket
// buffer.
void GameServerPeer::CloseConnection() {
  std::lock_guard lock(mutex_);
  if (client_fd_ >= 0) ::shutdown(client_fd_, SHUT_RDWR);
}

// Collects bytes until whole frames are there, since TCP may split or join them anywhere. A frame
// is a header byte, a big-endian length of 2 or 4 bytes, and the body. For example, 80 01 02
// announces 258 body bytes, so nothing is cut until 261 bytes are pending.
void GameServerPeer::Received(const uint8_t* data, size_t size) {
  std::vector<PeerRequest> complete;
  {
    std::lock_guard lock(mutex_);
    pending_.insert(pending_.end(), data, data + size);
    while (!pending_.empty()) {
      uint8_t header = pending_[0];
      // Bit 0x08 of the header selects the 4-byte length.
      size_t width = (header & 0x08) ? 4 : 2;
      if (pending_.size() < 1 + width) break;
      size_t length = 0;
      for (size_t i = 0; i < width; ++i) length = (length << 8) | pending_[1 + i];
      if (pending_.size() < 1 + width + length) break;
      wire::ByteBuffer body(
          std::vector<uint8_t>(pending_.begin() + 1 + static_cast<long>(width),
                               pending_.begin() + static_cast<long>(1 + width + length)));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(1 + width + length));
      // Bit 0x20 marks a compressed body, which must be expanded before it can be decoded.
      if (header & 0x20) {
        body.SetCompressed(true);
        body.Uncompress();
      }
      rt::Ref<TypedObject> envelope = TypedObject::NewFromBinary(body);
      complete.push_back({envelope->GetByte(wire::MessageCodec::ControllerKey()),
                          envelope->GetShort(wire::MessageCodec::ActionKey()),
                          envelope->GetTypedObject(wire::MessageCodec::ParametersKey())});
    }
  }
  // Answering happens after the parsing lock is released, because Answer and SendBytes lock mutex_
  // again. Each request is recorded before its answer goes out, so a test woken by WaitRequests
  // can't assume that the answer has been sent.
  for (const PeerRequest& request : complete) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      changed_.notify_all();
    }
    Answer(request);
  }
}

void GameServerPeer::Answer(const PeerRequest& request) {
  PeerScript script;
  {
    std::lock_guard lock(mutex_);
    // A copy, so one request is answered from one consistent script even if SetScript runs
    // meanwhile.
    script = script_;
  }
  const TypedObject& content = *request.content;
  // The controller is checked first: an extension request is echoed whatever its id, and the reply
  // carries that same id.
  if (request.controller == protocol::kExtensionController) {
    auto reply = TypedObject::NewInstance();
    namespace ext = protocol::extension_keys;
    reply->PutUtfString(ext::kCommand, content.GetUtfString(ext::kCommand));
    reply->PutTypedObject(ext::kParameters, content.GetTypedObject(ext::kParameters));
    reply->PutInt(ext::kRoomId, content.GetInt(ext::kRoomId));
    Write(protocol::kExtensionController, request.id, reply);
    return;
  }
  auto reply = TypedObject::NewInstance();
  switch (request.id) {
    case ids::kHandshake: {
      namespace hs = protocol::handshake_keys;
      if (script.handshake_error) {
        reply->PutShort(protocol::error_keys::kCode, *script.handshake_error);
        if (!script.handshake_error_arguments.empty()) {
          reply->Put(protocol::error_keys::kArguments,
                     wire::TypedValue(wire::TypedDataType::UtfStringArray,
                                      script.handshake_error_arguments));
        }
      } else {
        reply->PutUtfString(hs::kSessionToken, script.token);
        reply->PutInt(hs::kCompressionThreshold, script.compression_threshold);
        reply->PutInt(hs::kMaxMessageSize, script.max_message_size);
      }
      Write(protocol::kSystemController, ids::kHandshake, reply);
      return;
    }
    case ids::kLogin:
      AnswerLogin(content, script);
      return;
    case ids::kJoinRoom:
      // With answer_joins off nothing is sent, but the request has already been recorded by
      // Received.
      if (script.answer_joins) AnswerJoin(content, script);
      return;
    case ids::kLeaveRoom: {
      reply->PutInt(protocol::room_keys::kRoomId, content.GetInt(protocol::room_keys::kRoomId));
      reply->PutInt(protocol::room_keys::kUserId, script.user_id);
      // The answer goes out under the user-exit id, not under the id of the request.
      Write(protocol::kSystemController, ids::kUserExitRoom, reply);
      return;
    }
    case ids::kChatMessage: {
      namespace chat = protocol::chat_keys;
      Write(protocol::kSystemController, ids::kChatMessage,
            ChatMessage(content.GetByte(chat::kType), content.GetInt(chat::kRoomId), script.user_id,
                        content.GetUtfString(chat::kText).value_or(""),
                        content.GetTypedObject(chat::kParameters)));
      return;
    }
    case ids::kLogout:
      reply->PutUtfString(protocol::logout_keys::kZone, script.zone);
      Write(protocol::kSystemController, ids::kLogout, reply);
      return;
    // Other ids get no answer, though tests can still find them among the recorded requests.
    default:
      return;
  }
}

// Checks the password hash, remembers the user name for later joins, and answers. A wrong hash
// doesn't refuse the login: only script.login_error does, and tests read the check's result
// through LoginHashVerified.
void GameServerPeer::AnswerLogin(const TypedObject& content, const PeerScript& script) {
  namespace login = protocol::login_keys;
  std::string name = content.GetUtfString(login::kUserName).value_or("");
  // A missing password is an empty optional, which compares unequal to the hash.
  bool verified = content.GetUtfString(login::kPassword) ==
                  wire::PasswordHasher::Hash(script.token + script.password);
  {
    std::lock_guard lock(mutex_);
    // Stays true once set, so a later login with a wrong hash doesn't clear it.
    hash_verified_ = hash_verified_ || verified;
    user_name_ = name;
  }
  auto reply = TypedObject::NewInstance();
  if (script.login_error) {
    reply->PutShort(protocol::error_keys::kCode, *script.login_error);
  } else {
    // The client's own zone is echoed here, whereas the logout answer uses script.zone.
    reply->PutUtfString(login::kZone, content.GetUtfString(login::kZone));
    reply->PutUtfString(login::kUserName, name);
    reply->PutInt(login::kUserId, script.user_id);
    reply->PutShort(login::kPrivilege, script.privilege);
    auto rooms = TypedArray::NewInstance();
    for (const PeerRoom& room : script.rooms) rooms->AddTypedArray(RoomArray(room));
    reply->PutTypedArray(login::kRoomList, rooms);
    reply->PutShort(login::kReconnectionSeconds, script.reconnection_seconds);
    if (rt::Ref<TypedObject> parameters = content.GetTypedObject(login::kParameters)) {
      reply->PutTypedObject(login::kParameters, parameters);
    }
  }
  Write(protocol::kSystemController, ids::kLogin, reply);
}

void GameServerPeer::AnswerJoin(const TypedObject& content, const PeerScript& script) {
  namespace room_keys = protocol::room_keys;
  std::optional<std::string> name = content.GetUtfString(room_keys::kRoomName);
  int32_t id = content.GetInt(room_keys::kRoomToJoin);
  auto match = std::find_if(script.rooms.begin(), script.rooms.end(), [&](const PeerRoom& room) {
    // A room name in the request takes precedence; the id is compared only when there is no name.
    return name ? room.name == *name : room.id == id;
  });
  auto reply = TypedObject::NewInstance();
  if (match == script.rooms.end()) {
    reply->PutShort(protocol::error_keys::kCode, script.unknown_room_error);
    Write(protocol::kSystemController, ids::kJoinRoom, reply);
    return;
  }
  // The joining user is added to a copy, so the script's room stays as it was and a repeated join
  // doesn't list the user twice. A room scripted with 2 users is announced with 3, both in its
  // user count and in the user list.
  PeerRoom room = *match;
  {
    std::lock_guard lock(mutex_);
    room.users.push_back({script.user_id, user_name_, script.privilege, 1});
  }
  auto users = TypedArray::NewInstance();
  for (const PeerUser& user : room.users) users->AddTypedArray(UserArray(user));
  reply->PutTypedArray(room_keys::kRoomData, RoomArray(room));
  reply->PutTypedArray(room_keys::kUserList, users);
  Write(protocol::kSystemController, ids::kJoinRoom, reply);
}

// Fields are told apart by position, so their order is part of the format. The array has 9
// elements, or 11 for a game room. The user count comes from room.users, so the login list counts
// just the scripted users.
rt::Ref<TypedArray> GameServerPeer::RoomArray(const PeerRoom& room) {
  auto array = TypedArray::NewInstance();
  array->AddInt(room.id);
  array->AddUtfString(room.name);
  array->AddUtfString(room.group);
  array->AddBool(room.game);
  array->AddBool(false);
  array->AddBool(false);
  AddShort(*array, static_cast<int16_t>(room.users.size()));
  AddShort(*array, room.max_users);
  array->AddTypedArray(TypedArray::NewInstance());
  if (room.game) {
    AddShort(*array, 0);
    AddShort(*array, 2);
  }
  return array;
}

rt::Ref<TypedArray> GameServerPeer::UserArray(const PeerUser& user) {
  auto array = TypedArray::NewInstance();
  array->AddInt(user.id);
  array->AddUtfString(user.name);
  AddShort(*array, user.privilege);
  AddShort(*array, user.player_id);
  array->AddTypedArray(TypedArray::NewInstance());
  return array;
}

rt::Ref<TypedObject> GameServerPeer::ChatMessage(int type, int32_t room, int32_t sender,
                                                 const std::string& text,
                                                 rt::Ref<TypedObject> parameters) {
  namespace chat = protocol::chat_keys;
  auto message = TypedObject::NewInstance();
  message->PutByte(chat::kType, static_cast<uint8_t>(type));
  message->PutInt(chat::kRoomId, room);
  message->PutInt(chat::kSenderId, sender);
  message->PutUtfString(chat::kText, text);
  // Parameters are optional: a null reference leaves the key out.
  if (parameters) message->PutTypedObject(chat::kParameters, parameters);
  return message;
}

void GameServerPeer::SendSystem(int id, rt::Ref<TypedObject> content) {
  Write(protocol::kSystemController, id, content);
}

void GameServerPeer::SendExtension(rt::Ref<TypedObject> content) {
  Write(protocol::kExtensionController, ids::kExtension, content);
}

void GameServerPeer::SendServerDisconnection(uint8_t reason) {
  auto content = TypedObject::NewInstance();
  content->PutByte(protocol::disconnection_keys::kReason, reason);
  Write(protocol::kSystemController, ids::kServerDisconnection, content);
}

void GameServerPeer::SendReconnectionOff() {
  Write(protocol::kSystemController, ids::kReconnectionOff, TypedObject::NewInstance());
}

// Wraps the content in an envelope and frames it. A body of 300 bytes gets the prefix 80 01 2C;
// one above 65535 bytes sets bit 0x08 and uses four length bytes. Bit 0x20 is never set, so
// replies go out uncompressed whatever threshold the handshake announced.
void GameServerPeer::Write(int controller, int id, const rt::Ref<TypedObject>& content) {
  auto envelope = TypedObject::NewInstance();
  envelope->PutByte(wire::MessageCodec::ControllerKey(), static_cast<uint8_t>(controller));
  envelope->PutShort(wire::MessageCodec::ActionKey(), static_cast<int16_t>(id));
  envelope->PutTypedObject(wire::MessageCodec::ParametersKey(), content);
  std::vector<uint8_t> body = envelope->ToBinary()->Bytes();
  bool big = body.size() > 0xFFFF;
  std::vector<uint8_t> frame;
  frame.push_back(static_cast<uint8_t>(0x80 | (big ? 0x08 : 0)));
  for (int shift = big ? 24 : 8; shift >= 0; shift -= 8) {
    frame.push_back(static_cast<uint8_t>(body.size() >> shift));
  }
  frame.insert(frame.end(), body.begin(), body.end());
  SendBytes(frame);
}

// Holds write_mutex_ for the whole loop, so frames from tests and from the answering thread don't
// interleave. mutex_ is held only to read the descriptor, which leaves the other calls free during
// a slow send. Without a client the bytes are silently dropped.
void GameServerPeer::SendBytes(const std::vector<uint8_t>& bytes) {
  std::lock_guard writing(write_mutex_);
  int fd;
  {
    std::lock_guard lock(mutex_);
    fd = client_fd_;
  }
  size_t sent = 0;
  while (fd >= 0 && sent < bytes.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::vector<PeerRequest> GameServerPeer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Counts over the whole life of the peer, since requests_ is not cleared on a reconnect: to await
// the login after one reconnect, ask for 2. Requests that came before the call count too.
bool GameServerPeer::WaitRequests(int id, size_t count, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [&] {
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                             [&](const PeerRequest& r) { return r.id == id; })) >=
           count;
  });
}

bool GameServerPeer::LoginHashVerified() {
  std::lock_guard lock(mutex_);
  return hash_verified_;
}

// accepted_ is a running total, so the first reconnect is awaited with a count of 2.
bool GameServerPeer::WaitAccepted(int count, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return accepted_ >= count; });
}

// The flag is set by DropClient for either side's close, so it also turns true after
// CloseConnection. It is false before the first connection, and Accept resets it.
bool GameServerPeer::WaitClientClosed(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return client_closed_; });
}

}  // namespace client::testing
