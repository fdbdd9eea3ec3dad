// The socket.io connection component.
#include "connection/socket_io_connection.h"

#include "connection/managed_json.h"
#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/type_registry.h"

namespace conn {

rt::Ref<rt::Object> SocketIoOutMessage::ToArray() const {
  rt::Ref<rt::Array> array =
      rt::Array::New(rt::Core().Object, static_cast<int64_t>(arguments_.size()));
  for (size_t i = 0; i < arguments_.size(); ++i) {
    array->SetValue(static_cast<int64_t>(i), arguments_[i]);
  }
  return array;
}

// Reports each argument the message holds; null arguments are skipped, so the visitor gets only
// real objects.
void SocketIoOutMessage::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  for (const rt::Ref<rt::Object>& a : arguments_) {
    if (a) visit(a.get());
  }
}

SocketIoConnection::~SocketIoConnection() { Drop(); }

void SocketIoConnection::Drop() {
  // The module may keep the socket object longer than the client. Detaching it before the client
  // is destroyed clears its raw pointer, after which it answers with an empty id and not
  // connected.
  if (socket_) socket_->Detach();
  socket_ = nullptr;
  client_.reset();
}

void SocketIoConnection::Connect(const std::string& new_host, const std::string& new_port,
                                 const std::string& new_path) {
  host = new_host;
  port = new_port;
  path = new_path;
  std::string address = ConnectionAddress(host, port, path);
  // The new client is built before the old one is dropped, so an address that raises a fault
  // leaves the previous connection running, although host, port and path already hold the new
  // values.
  auto client = std::make_unique<SocketIoClient>(address, options);
  Drop();
  address_ = client->Address();
  client_ = std::move(client);
  socket_ = rt::MakeRef<SocketIoSocket>(client_.get());
  client_->Open();
}

void SocketIoConnection::Emit(const rt::Ref<SocketIoOutMessage>& message) {
  if (!client_ || !message) return;
  nlohmann::json arguments = nlohmann::json::array();
  for (const rt::Ref<rt::Object>& a : message->Arguments()) arguments.push_back(ToJson(a));
  client_->Emit(message->Name(), arguments);
}

void SocketIoConnection::Close() {
  // The client is kept after closing, because the disconnect notice it queues is only delivered by
  // the next Update.
  if (client_) client_->Disconnect();
}

void SocketIoConnection::Update() {
  if (!client_) return;
  // A callback may connect anew or destroy this component: keep what is being reported alive.
  SocketIoClient* polled = client_.get();
  rt::Ref<SocketIoSocket> socket = socket_;
  rt::Ref<rt::Object> self(this);
  // The notices are returned by value, so they stay valid even when a callback drops the client
  // that produced them.
  for (SocketIoNotice& notice : polled->Poll()) {
    // Once a callback has replaced or dropped the client, the remaining notices belong to the old
    // connection and are not reported.
    if (client_.get() != polled) break;
    switch (notice.kind) {
      case SocketIoNotice::Kind::kConnect:
        if (on_connect)
          rt::InvokeDelegate<void>(on_connect, true, rt::Ref<rt::Object>(socket), notice.text);
        break;
      case SocketIoNotice::Kind::kDisconnect:
        if (on_disconnect) {
          rt::InvokeDelegate<void>(on_disconnect, true, rt::Ref<rt::Object>(socket), notice.text);
        }
        break;
      case SocketIoNotice::Kind::kError:
        // The flag is false for errors only; a disconnect is reported with true, like a connect.
        if (on_error)
          rt::InvokeDelegate<void>(on_error, false, rt::Ref<rt::Object>(socket), notice.text);
        break;
      case SocketIoNotice::Kind::kEvent:
        if (on_event) {
          rt::InvokeDelegate<void>(on_event, notice.name, ArrayFromJson(notice.arguments),
                                   notice.id);
        }
        break;
    }
  }
}

void SocketIoConnection::OnDestroy() {
  // The module's callbacks usually hold this component; let the pair go.
  on_connect = on_disconnect = on_error = on_event = nullptr;
  Drop();
  SingletonBehaviour<SocketIoConnection>::OnDestroy();
}

}  // namespace conn
