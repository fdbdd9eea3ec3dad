// Registration of the socket.io and WebSocket connection components and their messages under
// their managed names.
#include "connection/socket_bindings.h"

#include "connection/managed_json.h"
#include "connection/socket_io_connection.h"
#include "connection/websocket_connection.h"
#include "engine/bindings.h"
#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/corelib_collections.h"

namespace conn {
namespace {

using rt::ClassBinder;
using rt::Ref;

// Describes the native socket classes to the runtime's type registry, so that managed code can
// construct them, read their members and subscribe to their callbacks. Each class is declared with
// its managed name and then chained with its members; the two connection components are declared
// as MonoBehaviours. Members whose C++ shape differs from the managed one go through small lambdas
// that convert lists and JSON values or pick one overload. Where the C++ type does not say enough,
// the managed type is given as text.
constexpr const char* kAssembly = "Connection";
constexpr const char* kObjects = "System.Object[]";
// Runtime spelling of a generic type: the digit after the backtick counts the type arguments, and
// each argument has its own pair of brackets inside the outer pair.
constexpr const char* kObjectList = "System.Collections.Generic.List`1[[System.Object]]";

// Puts every class of these bindings in the same assembly. Without a base argument the declaration
// carries an empty base reference.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// The items of an object list or array, for the message constructor.
std::vector<Ref<rt::Object>> Items(const Ref<rt::Object>& list) {
  std::vector<Ref<rt::Object>> items;
  // A null list fails both casts, as does any other kind of object, and the result is then an
  // empty vector rather than a fault.
  if (auto* l = dynamic_cast<rt::ManagedList*>(list.get())) {
    for (int32_t i = 0; i < l->Count(); ++i) items.push_back(l->Get(i));
  } else if (auto* a = dynamic_cast<rt::Array*>(list.get())) {
    for (int32_t i = 0; i < a->Length(); ++i) items.push_back(a->GetValue(i));
  }
  return items;
}

void BindSocketIo(rt::TypeRegistry& r) {
  using Message = SocketIoOutMessage;
  ClassBinder<Message>(r, Class("SocketIoOutMessage"))
      .Constructor<>()
      .Constructor<std::string>()
      .Constructor(
          [](std::string name, Ref<rt::Object> arguments) {
            // The native constructor takes a vector, so the managed collection is unpacked first.
            // The parameter list beside this lambda names only the second type, since a plain
            // object reference would not reveal that a list is expected; the empty entry leaves
            // the first to its C++ type.
            return rt::MakeRef<Message>(std::move(name), Items(arguments));
          },
          {.parameters = {{}, kObjectList}})
      .Method("Add", &Message::Add)
      .Property("Name", [](Message& m) { return m.Name(); })
      .Method("ToArray", &Message::ToArray, {.result = kObjects});

  // No constructor is bound, so managed code can read such an object but not make one through this
  // binding.
  ClassBinder<SocketIoSocket>(r, Class("SocketIoSocket"))
      .Property("Id", &SocketIoSocket::Id)
      .Property("IsConnected", &SocketIoSocket::IsConnected);

  using Io = SocketIoConnection;
  // Connect is bound once per argument count (none, two, three), each through a lambda, because a
  // single member pointer stands for one signature only. The callback fields carry explicit
  // delegate type names.
  ClassBinder<Io> io(r, Class("SocketIoConnection", "UnityEngine.MonoBehaviour"));
  io.Constructor<>()
      .Constructor<std::string, std::string>()
      .Constructor<std::string, std::string, std::string>()
      .StaticProperty("Instance", &Io::Instance)
      .StaticProperty("IsCreated", &Io::IsCreated)
      .StaticProperty("IsDestroying", &Io::IsDestroying)
      .Field("Host", &Io::host)
      .Field("Port", &Io::port)
      .Field("Path", &Io::path)
      .Field("OnConnect", &Io::on_connect, Io::kCallbackType)
      .Field("OnDisconnect", &Io::on_disconnect, Io::kCallbackType)
      .Field("OnError", &Io::on_error, Io::kCallbackType)
      .Field("OnEvent", &Io::on_event, Io::kEventCallbackType)
      .Property("ServerAddress", &Io::ServerAddress)
      .Method("HasSocket", &Io::HasSocket)
      .Method("Connect", [](Io& c) { c.Connect(); })
      .Method("Connect", [](Io& c, std::string host, std::string port) { c.Connect(host, port); })
      .Method("Connect", [](Io& c, std::string host, std::string port,
                            std::string path) { c.Connect(host, port, path); })
      .Method("Emit", &Io::Emit)
      .Method("Close", &Io::Close);
}

void BindWebSocket(rt::TypeRegistry& r) {
  using Message = JsonEventMessage;
  // Data is converted on every access: reading builds managed objects from the stored JSON, so
  // editing a returned dictionary leaves the message as it was until the dictionary is assigned
  // back.
  ClassBinder<Message>(r, Class("JsonEventMessage"))
      .Constructor<>()
      .Constructor<std::string>()
      .Field("Name", &Message::name)
      .Property(
          "Data", [](Message& m) { return m.data ? FromJson(*m.data) : Ref<rt::Object>(); },
          [](Message& m, Ref<rt::Object> value) {
            // Assigning null removes the data altogether, and the getter then returns null. Set
            // makes no such distinction and hands its value to ToJson as it is.
            if (value) {
              // Converts with the default depth limit of 64. A value nested deeper faults before
              // the assignment, so the earlier data stays.
              m.data = ToJson(value);
            } else {
              m.data.reset();
            }
          })
      .Method("Set",
              [](Message& m, std::string key, Ref<rt::Object> value) { m.Set(key, ToJson(value)); })
      .Method("Text", &Message::Text);

  ClassBinder<WebSocketLinkObject>(r, Class(WebSocketConnection::kClientType))
      .Property("IsOpen", &WebSocketLinkObject::IsOpen)
      .Property("Url", [](WebSocketLinkObject& l) {
        const wire::WebSocketUrl& url = l.Link().Url();
        // The first piece is made a std::string so that the plus signs join text. Nothing is put
        // between host and target, so the target has to bring its own leading slash.
        return std::string(url.secure ? "wss://" : "ws://") + url.HostHeader() + url.target;
      });

  // The same constant names the class bound above, so the class and the delegate types below stay
  // in step if it changes.
  const std::string link = WebSocketConnection::kClientType;
  const std::string on_open = "System.Action`1[[" + link + "]]";
  // The count after the backtick must equal the bracketed arguments: three here, for the link, a
  // UInt16 and a String.
  const std::string on_closed = "System.Action`3[[" + link + "],[System.UInt16],[System.String]]";
  const std::string on_text = "System.Action`2[[" + link + "],[System.String]]";
  const std::string on_binary = "System.Action`2[[" + link + "],[System.Byte[]]]";

  using Ws = WebSocketConnection;
  // Two of the Connect forms take two arguments and differ only in the second: text means host and
  // port, a float means a full address with seconds, which goes to ConnectTo. OnMessage and
  // OnError share one delegate type.
  ClassBinder<Ws> ws(r, Class("WebSocketConnection", "UnityEngine.MonoBehaviour"));
  ws.Constructor<>()
      .Constructor<std::string, std::string>()
      .Constructor<std::string, std::string, std::string>()
      .StaticProperty("Instance", &Ws::Instance)
      .StaticProperty("IsDestroying", &Ws::IsDestroying)
      .Field("OnOpen", &Ws::on_open, on_open)
      .Field("OnClosed", &Ws::on_closed, on_closed)
      .Field("OnMessage", &Ws::on_message, on_text)
      .Field("OnBinary", &Ws::on_binary, on_binary)
      .Field("OnError", &Ws::on_error, on_text)
      .Field("Host", &Ws::host)
      .Field("Port", &Ws::port)
      .Field("Path", &Ws::path)
      .Field("PingText", &Ws::ping_text)
      .Field("Connecting", &Ws::connecting)
      .Property("Client", &Ws::Client, &Ws::SetClient)
      .Property("PingInterval", &Ws::PingInterval)
      .Property("Address", &Ws::Address)
      .Method("SetPingInterval", &Ws::SetPingInterval)
      .Method("IsOpen", &Ws::IsOpen)
      // A client exists; the singleton's own IsCreated of other components is not bound here,
      // a C# class cannot hold both.
      .Method("IsCreated", [](Ws& c) { return c.IsCreated(); })
      .Method("Connect", [](Ws& c) { c.Connect(); })
      .Method("Connect", [](Ws& c, std::string host, std::string port) { c.Connect(host, port); })
      .Method("Connect", [](Ws& c, std::string host, std::string port, std::string path,
                            float seconds) { c.Connect(host, port, path, seconds); })
      .Method("Connect",
              [](Ws& c, std::string address, float seconds) { c.ConnectTo(address, seconds); })
      .Method("Subscribe", &Ws::Subscribe)
      .Method("Unsubscribe", &Ws::Unsubscribe)
      .Method("Close", &Ws::Close)
      .Method("Shutdown", &Ws::Shutdown)
      .Method("Send", &Ws::Send)
      .Method("Ping", &Ws::Ping);
}

}  // namespace

// The two halves do not refer to each other's classes, so their order is free.
void RegisterSocketBindings(rt::TypeRegistry& registry) {
  BindSocketIo(registry);
  BindWebSocket(registry);
}

}  // namespace conn
