// The WebSocket connection component.
#include "connection/websocket_connection.h"

#include "connection/managed_json.h"
#include "engine/log.h"
#include "engine/time.h"
#include "framework/type_name.h"
#include "runtime/array.h"
#include "runtime/binding.h"

namespace conn {

// Turns the events of a polled socket client into delegate calls and timed pings. Both ways to
// connect end in Open, which swaps in a new client and subscribes to it. Update then handles that
// client's events in order, and those events clear connecting and start or stop the ping clock
// next_ping_. Send is held back by connecting until Update has handled the outcome, even if the
// link itself opened earlier.
void JsonEventMessage::Set(const std::string& key, nlohmann::json value) {
  if (!data) data = nlohmann::json::object();
  (*data)[key] = std::move(value);
}

std::string JsonEventMessage::Text() const {
  if (!data) return name;
  // The replace handler swaps invalid UTF-8 for the replacement character, where the default one
  // would throw out of Send.
  return data->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void WebSocketConnection::Connect(const std::string& new_host, const std::string& new_port,
                                  const std::string& new_path, float ping_seconds) {
  std::string address = ConnectionAddress(new_host, new_port, new_path);
  host = new_host;
  port = new_port;
  path = new_path;
  Open(std::move(address), ping_seconds);
}

void WebSocketConnection::ConnectTo(const std::string& address, float ping_seconds) {
  Open(address, ping_seconds);
}

void WebSocketConnection::Open(std::string address, float ping_seconds) {
  // The address is checked before anything changes: a bad one leaves the earlier client.
  wire::WebSocketUrl url = wire::WebSocketUrl::Parse(address);
  ping_interval_ = ping_seconds;
  if (client_) client_->Link().Close();
  // Ping does not check that the link is open, so the old schedule must end here; kOpen starts a
  // new one.
  StopPing();
  address_ = std::move(address);
  client_ = rt::MakeRef<WebSocketLinkObject>(std::make_unique<wire::WebSocketClient>(url, options));
  client_->Link().Open();
  connecting = true;
  // Subscribe tests client_, so it has to follow the assignment above.
  Subscribe();
}

void WebSocketConnection::SetPingInterval(float seconds) {
  ping_interval_ = seconds;
  // StartPing leaves next_ping_ alone for an interval of 0 or less, so without this stop an old
  // schedule would ping on every frame.
  StopPing();
  StartPing(1.0f);
}

void WebSocketConnection::StartPing(float first_delay) {
  if (ping_interval_ > 0) next_ping_ = static_cast<double>(engine::Time::GetTime()) + first_delay;
}

void WebSocketConnection::Close() {
  // client_ is kept, so Update goes on polling it; the ping clock stops when a kClosed event is
  // handled there.
  if (client_) client_->Link().Close();
}

void WebSocketConnection::Warn(const char* format) {
  std::string text = format;
  size_t at = text.find("{0}");
  if (at != std::string::npos) text.replace(at, 3, fw::TypeFullName<WebSocketConnection>());
  engine::Debug::LogWarning(text);
}

void WebSocketConnection::Send(const rt::Ref<JsonEventMessage>& message) {
  if (!client_) return;
  if (connecting) return Warn(kSendWhileConnecting);
  if (!client_->IsOpen()) return Warn(kSendWhileClosed);
  if (!message) return Warn(kSendWithoutMessage);
  client_->Link().SendText(message->Text());
}

void WebSocketConnection::Ping() {
  if (!client_) return;
  if (ping_text.empty()) return Warn(kPingWithoutText);
  client_->Link().SendText(ping_text);
}

void WebSocketConnection::Update() {
  if (client_) {
    // A callback may connect anew or destroy this component.
    rt::Ref<WebSocketLinkObject> polled = client_;
    rt::Ref<rt::Object> self(this);
    for (wire::WebSocketEvent& event : polled->Link().Poll()) {
      // Once a callback reconnects, unsubscribes or destroys the component, the rest of the batch
      // is dropped and changes no state.
      if (client_ != polled || !subscribed_) break;
      rt::Ref<rt::Object> client = polled;
      switch (event.kind) {
        case wire::WebSocketEvent::Kind::kOpen:
          connecting = false;
          // A delay of 0 makes the first ping due in this same Update. It is set before on_open,
          // so a SetPingInterval call in the callback wins.
          StartPing(0.0f);
          if (on_open) rt::InvokeDelegate<void>(on_open, client);
          break;
        case wire::WebSocketEvent::Kind::kClosed:
          connecting = false;
          StopPing();
          if (on_closed) rt::InvokeDelegate<void>(on_closed, client, event.code, event.text);
          break;
        case wire::WebSocketEvent::Kind::kText:
          if (on_message) rt::InvokeDelegate<void>(on_message, client, event.text);
          break;
        case wire::WebSocketEvent::Kind::kBinary:
          if (on_binary) {
            rt::InvokeDelegate<void>(on_binary, client,
                                     rt::Ref<rt::Object>(rt::Array::FromVector(event.bytes)));
          }
          break;
        case wire::WebSocketEvent::Kind::kError:
          connecting = false;
          if (on_error) rt::InvokeDelegate<void>(on_error, client, event.text);
          break;
      }
    }
  }
  if (next_ping_ >= 0 && static_cast<double>(engine::Time::GetTime()) >= next_ping_) {
    // Pings missed during a long frame are not caught up one after another.
    const double now = static_cast<double>(engine::Time::GetTime());
    // With interval 5 and a ping due at 10, time 10.02 gives 15 and keeps the rhythm; time 27 also
    // gives 15, which has passed, so the next is 32.
    next_ping_ += ping_interval_;
    if (next_ping_ <= now) next_ping_ = now + ping_interval_;
    Ping();
  }
}

void WebSocketConnection::OnDestroy() {
  // The module's callbacks usually hold this component; let the pair go.
  on_open = on_closed = on_message = on_binary = on_error = nullptr;
  StopPing();
  // If this runs inside a callback, the cleared client_ also ends the event loop in Update.
  client_ = nullptr;
  SingletonBehaviour<WebSocketConnection>::OnDestroy();
}

}  // namespace conn
