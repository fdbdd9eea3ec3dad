// Registration of the connection manager and its event delegate types under their managed names.
#include "connection/bindings.h"

#include <optional>
#include <string>

#include "connection/connect_routine.h"
#include "connection/extension_message.h"
#include "connection/legacy_extension_message.h"
#include "connection/server_connection_manager.h"
#include "connection/socket_bindings.h"
#include "engine/bindings.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"

namespace conn {
namespace {

using rt::ClassBinder;
using rt::Ref;
using rt::TypeRef;
using Manager = ServerConnectionManager;

// Class() puts this name into each declaration it makes, so changing it moves the manager, the
// messages, the enum and the delegate types to another assembly together.
constexpr const char* kAssembly = "Connection";
// These full core library names describe delegate parameters in the table below. A C++ int32_t
// argument, for instance, has to be listed as System.Int32.
constexpr const char* kBool = "System.Boolean";
constexpr const char* kInt = "System.Int32";
constexpr const char* kLong = "System.Int64";
constexpr const char* kText = "System.String";
constexpr const char* kObject = "System.Object";

// Builds a declaration from a bare name, with no namespace added. The base stays empty unless one
// is given, as it is for the manager.
rt::Type::Decl Class(const char* full_name, TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// Defines the handler types that BindEvents refers to by name. A row's parameter list has to
// agree, in order and in type, with the arguments of each event bound to it, because BindEvent
// passes those arguments on by position. Changing a row therefore means changing the event and the
// module's handlers too.
void BindDelegates(rt::TypeRegistry& r) {
  const std::vector<std::pair<const char*, std::vector<TypeRef>>> delegates = {
      {"ServerEvent01Handler", {kBool, kText}},
      {"ServerEvent02Handler", {kText}},
      {"ServerEvent03Handler", {"ServerConnectionManager"}},
      {"ServerEvent04Handler", {kBool, kText, kInt, kInt}},
      {"ServerEvent05Handler", {kBool, kText, kObject, kText}},
      {"ServerEvent06Handler", {}},
      {"ServerEvent07Handler", {kBool, kInt, kText}},
      {"ServerEvent08Handler", {kText, kText, kObject}},
      {"ServerEvent09Handler", {kText, kText, kInt, kObject}},
      {"ServerEvent10Handler", {kText}},
      {"ServerEvent11Handler", {kObject}},
      {"ServerEvent12Handler", {kObject}},
      {"ServerEvent13Handler", {kText}},
      {"ServerEvent14Handler", {kText, kObject, "Netwire.TypedObject", kLong}},
      {"ServerEvent15Handler", {kBool, kInt, kText}},
      {"ServerEvent16Handler", {kInt, kInt, kInt}},
      {"ServerEvent17Handler", {kInt, kText, kBool}},
      {"ServerEvent18Handler", {kInt, kText, kBool}},
  };
  // The empty braces are the return type. They mean a handler that returns nothing, which fits the
  // InvokeDelegate<void> call in BindEvent.
  for (const auto& [name, parameters] : delegates) r.DefineDelegate(Class(name), {}, parameters);
}

// The managed form of an event argument: the manager crosses as itself.
template <typename T>
const T& Managed(const T& value) {
  return value;
}
// For a non-const manager this overload is chosen over the template, since it binds without adding
// const. The handler thus receives a counted reference to the manager object, the form that the
// ServerConnectionManager parameter of ServerEvent03Handler calls for.
Ref<Manager> Managed(Manager& manager) { return Ref<Manager>(&manager); }

// Binds a server event as add_/remove_ over the manager's handler list; each subscription is
// keyed by its delegate.
template <typename... Args>
void BindEvent(ClassBinder<Manager>& binder, const char* name, ServerEvent<Args...> Manager::*event,
               const char* handler_type) {
  // One template serves events of differing signatures because the member pointer is captured by
  // value and applied to whichever manager the call is made on. The closure given to Add holds its
  // own reference to the delegate, so the handler stays alive for as long as that closure is kept.
  binder.Event(
      name,
      [event](Manager& m, Ref<rt::Delegate> handler) {
        // Subscribing null does nothing, as in managed code. Without this test an empty entry
        // would be stored and then invoked when the event is raised.
        if (!handler) return;
        (m.*event).Add(
            [handler](Args... args) { rt::InvokeDelegate<void>(handler, Managed(args)...); },
            handler);
      },
      [event](Manager& m, Ref<rt::Delegate> handler) {
        // The handler is dereferenced to be compared, so a null one has to be stopped here.
        // Removing null is simply ignored.
        if (handler) (m.*event).RemoveLast(*handler);
      },
      handler_type);
}

// An omitted number (a port, a room id) is none; anything else must be an integer.
std::optional<int32_t> NumberOf(const Ref<rt::Object>& number) {
  // Null and zero are different answers. A null port becomes none, which makes ConnectRoutine keep
  // the manager's port, while a boxed 0 becomes port 0 and counts as a change if the manager has
  // another.
  if (!number) return std::nullopt;
  return rt::Marshal<int32_t>::From(number);
}

std::optional<std::string> TextOf(const Ref<rt::String>& text) {
  // An empty text is still a value and does not become none. Passed as the zone to BeginConnect,
  // it is compared with the manager's zone, whereas null leaves that zone as it is.
  if (!text) return std::nullopt;
  return text->ToUtf8();
}

// Requests whose signature can cross unchanged are bound by member pointer. The others use a
// lambda, either to choose one C++ overload or to turn an optional argument from a nullable object
// into std::optional. Overloads share one managed name and are told apart by their parameters, so
// Login is registered once with two and once with four.
void BindRequests(ClassBinder<Manager>& b) {
  b.Method("Init", &Manager::Init)
      .Method("SetMode", &Manager::SetMode)
      .Method("SetServer",
              [](Manager& m, ServerTransportMode mode, std::string host, Ref<rt::Object> port,
                 Ref<rt::String> zone) { m.SetServer(mode, host, NumberOf(port), TextOf(zone)); })
      .Method("BeginConnect",
              [](Manager& m, ServerTransportMode mode, std::string host, Ref<rt::Object> port,
                 Ref<rt::String> zone, std::string user, std::string password,
                 Ref<rt::Object> parameters) {
                // This only makes the routine and hands it back. No step of it runs until the
                // module starts it as a coroutine and MoveNext is first called.
                return m.BeginConnect(mode, host, NumberOf(port), TextOf(zone), user, password,
                                      parameters);
              })
      .Method("Connect", &Manager::Connect)
      .Method("Disconnect", &Manager::Disconnect)
      .Method("ClearBusy", &Manager::ClearBusy)
      .Method("Login",
              [](Manager& m, std::string user, std::string password) { m.Login(user, password); })
      .Method("Login",
              [](Manager& m, std::string user, std::string password, Ref<rt::String> zone,
                 Ref<rt::Object> parameters) { m.Login(user, password, TextOf(zone), parameters); })
      .Method("Logout", &Manager::Logout)
      .Method("LeaveRoom", &Manager::LeaveRoom)
      .Method("SendExtension", &Manager::SendExtension)
      .Method("SendPublicMessage", [](Manager& m, std::string text) { m.SendPublicMessage(text); })
      .Method("SendPublicMessage",
              [](Manager& m, std::string text, int32_t room) { m.SendPublicMessage(text, room); })
      .Method("SendPrivateMessage",
              [](Manager& m, std::string text, int32_t to) { m.SendPrivateMessage(text, to); })
      .Method("SendPrivateMessage", [](Manager& m, std::string text, int32_t to, int32_t room) {
        m.SendPrivateMessage(text, to, room);
      });
}

// The five join forms, each for a room given by id and by name.
template <typename Room>
void BindJoins(ClassBinder<Manager>& b) {
  // Each shorter form passes on just what it was given and leaves the rest to Manager::JoinRoom,
  // so the defaults are kept in one place and not repeated here. RoomKey is built explicitly from
  // the id or the name, which lets the same five lambdas serve both.
  b.Method("JoinRoom", [](Manager& m, Room room) { m.JoinRoom(RoomKey(room)); })
      .Method("JoinRoom", [](Manager& m, Room room,
                             std::string password) { m.JoinRoom(RoomKey(room), password); })
      .Method("JoinRoom", [](Manager& m, Room room, std::string password,
                             bool spectator) { m.JoinRoom(RoomKey(room), password, spectator); })
      .Method("JoinRoom", [](Manager& m, Room room, std::string password, bool spectator,
                             bool keep) { m.JoinRoom(RoomKey(room), password, spectator, keep); })
      .Method("JoinRoom",
              [](Manager& m, Room room, std::string password, bool spectator, bool keep,
                 int32_t leave) { m.JoinRoom(RoomKey(room), password, spectator, keep, leave); });
}

// An entry with one accessor is read-only for the module: it can ask for IsBusy, RoomId or
// SessionToken but not assign them. Host and Zone go through lambdas that return a copy of the
// text, so the module holds no reference into the manager.
void BindProperties(ClassBinder<Manager>& b) {
  b.StaticProperty("Instance", &Manager::Instance)
      .StaticProperty("IsCreated", [] { return Manager::IsCreated(); })
      .StaticProperty("IsDestroying", [] { return Manager::IsDestroying(); })
      .Property("Mode", &Manager::Mode, &Manager::SetModeValue)
      .Property("Debug", &Manager::Debug, &Manager::SetDebug)
      .Property("IsBusy", &Manager::IsBusy)
      .Property(
          "Host", [](Manager& m) { return m.Host(); },
          [](Manager& m, std::string host) { m.SetHost(std::move(host)); })
      .Property("Port", &Manager::Port, &Manager::SetPort)
      .Property(
          "Zone", [](Manager& m) { return m.Zone(); },
          [](Manager& m, std::string zone) { m.SetZone(std::move(zone)); })
      .Property("IsReady", &Manager::IsReady)
      .Property("IsConnected", &Manager::IsConnected)
      .Property("IsConnecting", &Manager::IsConnecting)
      .Property("JoinPending", &Manager::JoinPending)
      .Property("LoginPending", &Manager::LoginPending)
      .Property("IsLoggedIn", &Manager::IsLoggedIn)
      .Property("RoomId", &Manager::RoomId)
      .Property("RoomName", &Manager::RoomName)
      .Property("UserName", &Manager::UserName)
      .Property("SessionToken", &Manager::SessionToken)
      .Property("Version", &Manager::Version);
}

// Ties each managed event name to a handler list of the manager and to a delegate type defined by
// BindDelegates. The type is given as text, so the C++ compiler cannot notice a wrong one. When
// adding an event, compare its arguments with the row: OnUserCount, for example, uses
// ServerEvent16Handler and so has to raise three integers.
void BindEvents(ClassBinder<Manager>& b) {
  BindEvent(b, "OnInitialised", &Manager::on_initialised, "ServerEvent03Handler");
  BindEvent(b, "OnExtensionXml", &Manager::on_extension_xml, "ServerEvent12Handler");
  BindEvent(b, "OnExtensionJson", &Manager::on_extension_json, "ServerEvent11Handler");
  BindEvent(b, "OnExtensionString", &Manager::on_extension_string, "ServerEvent13Handler");
  BindEvent(b, "OnExtensionResponse", &Manager::on_extension_response, "ServerEvent14Handler");
  BindEvent(b, "OnConnection", &Manager::on_connection, "ServerEvent01Handler");
  BindEvent(b, "OnConnectionLost", &Manager::on_connection_lost, "ServerEvent02Handler");
  BindEvent(b, "OnLogin", &Manager::on_login, "ServerEvent05Handler");
  BindEvent(b, "OnLogout", &Manager::on_logout, "ServerEvent06Handler");
  BindEvent(b, "OnJoinRoom", &Manager::on_join_room, "ServerEvent04Handler");
  // Entering and leaving carry the same integer, text and boolean, yet have separate delegate
  // types, 17 and 18. Managed delegate types are distinct even with equal signatures, so the two
  // cannot be swapped or merged without changing the module.
  BindEvent(b, "OnUserEnterRoom", &Manager::on_user_enter_room, "ServerEvent17Handler");
  BindEvent(b, "OnUserExitRoom", &Manager::on_user_exit_room, "ServerEvent18Handler");
  BindEvent(b, "OnUserCount", &Manager::on_user_count, "ServerEvent16Handler");
  BindEvent(b, "OnSpectatorSwitch", &Manager::on_spectator_switch, "ServerEvent07Handler");
  BindEvent(b, "OnPlayerSwitch", &Manager::on_player_switch, "ServerEvent15Handler");
  BindEvent(b, "OnPublicMessage", &Manager::on_public_message, "ServerEvent09Handler");
  BindEvent(b, "OnPrivateMessage", &Manager::on_private_message, "ServerEvent08Handler");
  BindEvent(b, "OnSessionKey", &Manager::on_session_key, "ServerEvent10Handler");
  // Both reconnection events reuse the type without parameters that OnLogout has. One delegate can
  // be subscribed to all three, but each event keeps its own list and needs its own removal.
  BindEvent(b, "OnReconnecting", &Manager::on_reconnecting, "ServerEvent06Handler");
  BindEvent(b, "OnReconnected", &Manager::on_reconnected, "ServerEvent06Handler");
  BindEvent(b, "OnDataError", &Manager::on_data_error, "ServerEvent02Handler");
}

void BindExtensionMessage(rt::TypeRegistry& r) {
  using Message = ExtensionMessage;
  // RoomId crosses as a nullable object: none reads as null, and a set id is boxed afresh on each
  // read. Room 0 therefore survives a round trip and is not mistaken for none. WithRoom and
  // WithUdp change the record they are called on and return that same record, so a chain of calls
  // makes no copies.
  ClassBinder<Message>(r, Class("ExtensionMessage"))
      .StaticMethod("Create", [](std::string command) { return Message::Create(command); })
      .StaticMethod("Create",
                    [](std::string command, Ref<wire::TypedObject> parameters) {
                      // The given object is kept by reference, so later changes to it show in the
                      // record. Null is accepted here too, and only sending such a record raises
                      // the fault.
                      return Message::Create(command, std::move(parameters));
                    })
      .Property(
          "Command", [](Message& m) { return m.Command(); },
          [](Message& m, std::string command) { m.SetCommand(std::move(command)); })
      .Property(
          "RoomId",
          [](Message& m) { return m.RoomId() ? rt::Box(*m.RoomId()) : Ref<rt::Object>(); },
          [](Message& m, Ref<rt::Object> room) { m.SetRoomId(NumberOf(room)); })
      .Property(
          "Params", [](Message& m) { return m.Params(); },
          [](Message& m, Ref<wire::TypedObject> params) { m.SetParams(std::move(params)); })
      .Property("Udp", &Message::Udp, &Message::SetUdp)
      .Method("WithRoom", &Message::WithRoom)
      .Method("WithUdp", &Message::WithUdp);
}

void BindLegacyExtensionMessage(rt::TypeRegistry& r) {
  using Message = LegacyExtensionMessage;
  ClassBinder<Message> b(r, Class("LegacyExtensionMessage"));
  // Registers a name twice, with and without parameters. The binder is captured by reference
  // because it is used only during this call, but create is copied into the inner lambdas, which
  // outlive it.
  const auto factory = [&b](const char* name, auto create) {
    b.StaticMethod(name,
                   [create](std::string extension, std::string command) {
                     // The short form passes null parameters, unlike ExtensionMessage's short
                     // Create, which supplies an empty object.
                     return create(extension, command, nullptr);
                   })
        .StaticMethod(
            name, [create](std::string extension, std::string command, Ref<rt::Object> parameters) {
              return create(extension, command, std::move(parameters));
            });
  };
  // This wrapper gives the factory a callable with one fixed parameter list, so that the nullptr
  // of the short form converts to an object reference.
  factory("CreateXml", [](std::string e, std::string c, Ref<rt::Object> p) {
    return Message::CreateXml(std::move(e), std::move(c), std::move(p));
  });
  factory("CreateJson", [](std::string e, std::string c, Ref<rt::Object> p) {
    return Message::CreateJson(std::move(e), std::move(c), std::move(p));
  });
  factory("CreateString", [](std::string e, std::string c, Ref<rt::Object> p) {
    return Message::CreateString(std::move(e), std::move(c), std::move(p));
  });
  // Command can be set as a property or through the SetCommand method, and both end in the same
  // setter. Params accepts a plain object here, not just a TypedObject.
  b.Property(
       "ExtensionName", [](Message& m) { return m.ExtensionName(); },
       [](Message& m, std::string name) { m.SetExtensionName(std::move(name)); })
      .Property(
          "Command", [](Message& m) { return m.Command(); },
          [](Message& m, std::string command) { m.SetCommand(std::move(command)); })
      .Method("SetCommand",
              [](Message& m, std::string command) { m.SetCommand(std::move(command)); })
      .Property(
          "RoomId",
          [](Message& m) { return m.RoomId() ? rt::Box(*m.RoomId()) : Ref<rt::Object>(); },
          [](Message& m, Ref<rt::Object> room) { m.SetRoomId(NumberOf(room)); })
      .Property(
          "PayloadType", [](Message& m) { return m.PayloadType(); },
          [](Message& m, std::string type) { m.SetPayloadType(std::move(type)); })
      .Property(
          "Params", [](Message& m) { return m.Params(); },
          [](Message& m, Ref<rt::Object> params) { m.SetParams(std::move(params)); })
      .Method("WithRoom", &Message::WithRoom);
}

}  // namespace

// The order matters to the names used. The manager's class is declared before the delegates, one
// of which takes it as a parameter, and the delegates come before BindEvents, which names them.
// The engine and the wire layer have to be registered earlier, as they supply the base class and
// TypedObject.
void RegisterBindings(rt::TypeRegistry& registry) {
  rt::BindEnum<ServerTransportMode>(
      registry, Class("ServerTransportMode"),
      {{"Legacy", ServerTransportMode::kLegacy}, {"Binary", ServerTransportMode::kBinary}});
  // The two interfaces are what a coroutine runner needs to step and end the routine. No
  // constructor is bound, so the module gets its instances from BeginConnect.
  ClassBinder<ConnectRoutine>(registry, Class("ConnectRoutine"))
      .Implements("System.Collections.IEnumerator")
      .Implements("System.IDisposable");
  ClassBinder<Manager> manager(registry,
                               Class("ServerConnectionManager", "UnityEngine.MonoBehaviour"));
  manager.Constructor<>();
  BindDelegates(registry);
  BindExtensionMessage(registry);
  BindLegacyExtensionMessage(registry);
  BindRequests(manager);
  // The two calls together register ten JoinRoom overloads. A room passed as the text "7" goes in
  // as a string and is not parsed into an id here.
  BindJoins<int32_t>(manager);
  BindJoins<std::string>(manager);
  BindProperties(manager);
  BindEvents(manager);
  RegisterSocketBindings(registry);
}

}  // namespace conn
