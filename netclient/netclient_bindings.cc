// Registration of the binary client for the loaded module: the client itself with its events,
// the room, user and buddy model, area items, invitations and variables.
#include "netclient/netclient_bindings.h"

#include <algorithm>
#include <any>
#include <array>
#include <cctype>
#include <string_view>

#include "netclient/binding_support.h"
#include "netclient/buddy_registry.h"
#include "netclient/commands.h"
#include "netclient/game_server_client.h"
#include "netclient/invitation_entry.h"
#include "netclient/remote_room.h"
#include "netclient/remote_user.h"
#include "netwire/client_log.h"
#include "runtime/binding.h"
#include "runtime/exception.h"

namespace client {

namespace {

using bindings::Class;
using bindings::Managed;
using bindings::ManagedVariable;
using bindings::ManagedVector3;
using rt::ClassBinder;
using rt::Ref;

// Exposes the client to the loaded module by binding native types to managed class names, with
// RegisterNetclientTypes as the entry point. Most bound members forward to the native object, and
// Managed wraps results such as variables and positions on the way out. Events take the path from
// Subscribe through PumpEvents to the module's delegate, which reads the arguments by key;
// ManagedEventArgument turns the stored std::any into an object. Null arguments that would be
// dereferenced are rejected first with a managed exception. The name below states the delegate
// type Subscribe expects, which Ref<rt::Delegate> alone does not show.
constexpr const char* kListener = "System.Action`1[[Netwire.ClientEventBase]]";

// Turns a null room from the module into a managed exception instead of a null dereference. The
// result refers to the object held by the caller's Ref, so use it within the call and do not store
// it.
const RemoteRoom& RoomArgument(const Ref<RemoteRoom>& room) {
  if (!room) rt::Throw(rt::ExceptionKind::kArgumentNull, "The room is missing.");
  return *room;
}

// The same check for users, with the same limit on how long the result may be used.
const RemoteUser& UserArgument(const Ref<RemoteUser>& user) {
  if (!user) rt::Throw(rt::ExceptionKind::kArgumentNull, "The user is missing.");
  return *user;
}

// The buddy list of one session, as the module holds it: a reset of the client makes a new list,
// and this one keeps the list it was given.
class ManagedBuddyRegistry final : public rt::Object {
 public:
  explicit ManagedBuddyRegistry(std::shared_ptr<BuddyRegistry> registry)
      : registry(std::move(registry)) {}
  // Shared ownership keeps the list alive while the module holds this object. Reading the Buddies
  // property makes a new wrapper, so two reads give different objects even when the list is the
  // same. After a reset the module has to read Buddies again to see the new list.
  const std::shared_ptr<BuddyRegistry> registry;
};

// Converts the value if it holds exactly a T and reports whether it did. The answer is separate
// from out because a match may still yield null, for instance an optional text without a value. On
// false, out is left untouched and the caller can try the next type.
template <typename T>
bool TryManaged(const std::any& value, Ref<rt::Object>& out) {
  // The pointer form of std::any_cast gives null on a mismatch instead of throwing. It does not
  // convert: an int32_t is not found as int64_t, nor a Ref to a derived class as a Ref to its
  // base.
  const T* v = std::any_cast<T>(&value);
  if (v == nullptr) return false;
  // A BuddyVar has to be wrapped in a ManagedVariable before it can be marshalled, so the vector
  // is first turned into a vector of wrappers.
  if constexpr (std::is_same_v<T, std::vector<BuddyVar>>) {
    out = rt::Marshal<std::vector<Ref<ManagedVariable<BuddyVar>>>>::To(Managed(*v));
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    out = bindings::TextOrNone(*v);
  } else {
    out = rt::Marshal<T>::To(*v);
  }
  return true;
}

}  // namespace

// Defined outside the unnamed namespace, so other source files can link to it; within this one
// GetArgument calls it.
Ref<rt::Object> ManagedEventArgument(const std::any& value) {
  Ref<rt::Object> out;
  // The || chain stops at the first type that matches, and since the match is exact, the order
  // does not affect the result. An event argument stored with a new type needs its own entry here,
  // or reading it throws. The Ref<rt::Object> entry is no catch-all: it matches only arguments
  // stored as exactly that type.
  if (TryManaged<bool>(value, out) || TryManaged<int32_t>(value, out) ||
      TryManaged<int16_t>(value, out) || TryManaged<int64_t>(value, out) ||
      TryManaged<uint8_t>(value, out) || TryManaged<double>(value, out) ||
      TryManaged<std::string>(value, out) || TryManaged<std::optional<std::string>>(value, out) ||
      TryManaged<Ref<RemoteRoom>>(value, out) || TryManaged<Ref<RemoteUser>>(value, out) ||
      TryManaged<Ref<BuddyEntry>>(value, out) || TryManaged<Ref<InvitationEntry>>(value, out) ||
      TryManaged<Ref<AreaItem>>(value, out) || TryManaged<Ref<wire::TypedObject>>(value, out) ||
      TryManaged<Ref<wire::TypedArray>>(value, out) || TryManaged<Ref<rt::Object>>(value, out) ||
      TryManaged<std::vector<std::string>>(value, out) ||
      TryManaged<std::vector<Ref<RemoteRoom>>>(value, out) ||
      TryManaged<std::vector<Ref<RemoteUser>>>(value, out) ||
      TryManaged<std::vector<Ref<BuddyEntry>>>(value, out) ||
      TryManaged<std::vector<Ref<AreaItem>>>(value, out) ||
      TryManaged<std::vector<BuddyVar>>(value, out)) {
    return out;
  }
  // An empty std::any ends here as well, because it matches no type.
  rt::Throw(rt::ExceptionKind::kNotSupported,
            "The event argument is of a kind the module cannot read.");
}

namespace {

// The managed name of an event or key text: its first letter in upper case.
std::string MemberName(std::string_view text) {
  // Only the first character changes, so a text "roomName" would become "RoomName". Two texts that
  // differ only in the case of their first letter would end up with the same member name.
  std::string name(text);
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

// The event and key texts as static properties, so that a module names them as the client does.
template <typename C, size_t N>
void BindTexts(ClassBinder<C>& binder, const std::array<std::string_view, N>& texts) {
  // The getter captures the view, not the characters, and makes a string at each read. The texts
  // passed in must therefore live as long as the binding.
  for (std::string_view text : texts) {
    binder.StaticProperty(MemberName(text), [text] { return std::string(text); });
  }
}

void RegisterEvents(rt::TypeRegistry& registry) {
  using E = wire::ClientEventBase;
  // Type and the argument methods are bound here alone; the client, buddy and log event classes
  // below name this class as their base.
  ClassBinder<E> base(registry, {.full_name = "Netwire.ClientEventBase", .assembly = "Netwire"});
  BindTexts(base, wire::kEventKeys);
  base.Property("Type", [](E& e) { return e.Type(); })
      // None when the event has no argument of that key.
      .Method("GetArgument",
              [](E& e, const std::string& key) -> Ref<rt::Object> {
                // The arguments as a whole may be absent, so they are tested before the lookup.
                const auto& arguments = e.GetArguments();
                if (!arguments) return nullptr;
                auto it = arguments->find(key);
                // Null stands for a missing key, but a stored value can be null too; HasArgument
                // tells the two apart.
                return it == arguments->end() ? nullptr : ManagedEventArgument(it->second);
              })
      .Method("HasArgument",
              [](E& e, const std::string& key) {
                // Looks only for the key and converts nothing, so it is true even for an argument
                // whose kind makes GetArgument throw.
                return e.GetArguments() && e.GetArguments()->contains(key);
              })
      // In order, so that a module reads them the same way every time.
      .Method("GetArgumentKeys", [](E& e) {
        std::vector<std::string> keys;
        if (e.GetArguments()) {
          for (const auto& [key, value] : *e.GetArguments()) keys.push_back(key);
        }
        // Compares as std::string does, so capitals come before small letters: "Zone" sorts ahead
        // of "room".
        std::sort(keys.begin(), keys.end());
        return keys;
      });
  ClassBinder<wire::ClientEvent> client_events(registry, {.full_name = "Netwire.ClientEvent",
                                                          .assembly = "Netwire",
                                                          .base = "Netwire.ClientEventBase"});
  BindTexts(client_events, wire::kClientEventNames);
  ClassBinder<wire::BuddyEvent> buddy_events(registry, {.full_name = "Netwire.BuddyEvent",
                                                        .assembly = "Netwire",
                                                        .base = "Netwire.ClientEventBase"});
  BindTexts(buddy_events, wire::kBuddyEventNames);
  // This class gets no texts or members of its own here.
  ClassBinder<wire::ClientLogEvent>(registry, {.full_name = "Netwire.ClientLogEvent",
                                               .assembly = "Netwire",
                                               .base = "Netwire.ClientEventBase"});
}

// Binds what the variable types have in common and returns the binder, so that the caller can add
// what differs: two flags for RoomVar, one for UserVar, none for BuddyVar and AreaItemVar.
template <typename V>
ClassBinder<ManagedVariable<V>> BindVariable(rt::TypeRegistry& registry, const char* name) {
  using M = ManagedVariable<V>;
  ClassBinder<M> binder(registry, Class(name));
  binder
      .Constructor([](std::string name, Ref<rt::Object> value) {
        // DataOfManaged turns the module's object into wire data, and the Value property goes the
        // other way through ManagedData.
        return rt::MakeRef<M>(V(std::move(name), wire::DataOfManaged(value)));
      })
      .Property("Name", [](M& m) { return m.variable.Name(); })
      .Property("Type", [](M& m) { return m.variable.Type(); })
      .Property("Value", [](M& m) { return wire::ManagedData(m.variable.Value()); })
      .Property("IsNull", [](M& m) { return m.variable.IsNull(); })
      .Method("ToText", [](M& m) { return m.variable.ToText(); });
  return binder;
}

void RegisterVariables(rt::TypeRegistry& registry) {
  // The flag setters act on the variable inside the wrapper they are called on.
  BindVariable<RoomVar>(registry, "Netclient.RoomVar")
      .Property(
          "Flag1", [](ManagedVariable<RoomVar>& m) { return m.variable.Flag1(); },
          [](ManagedVariable<RoomVar>& m, bool v) { m.variable.SetFlag1(v); })
      .Property(
          "Flag2", [](ManagedVariable<RoomVar>& m) { return m.variable.Flag2(); },
          [](ManagedVariable<RoomVar>& m, bool v) { m.variable.SetFlag2(v); });
  BindVariable<UserVar>(registry, "Netclient.UserVar")
      .Property(
          "Flag1", [](ManagedVariable<UserVar>& m) { return m.variable.Flag1(); },
          [](ManagedVariable<UserVar>& m, bool v) { m.variable.SetFlag1(v); });
  BindVariable<BuddyVar>(registry, "Netclient.BuddyVar");
  BindVariable<AreaItemVar>(registry, "Netclient.AreaItemVar");

  // Both constructors take three arguments and differ only in their type, int32_t or float, which
  // also selects the matching Vector3Value constructor.
  ClassBinder<ManagedVector3>(registry,
                              {.full_name = "Netwire.Vector3Value", .assembly = "Netwire"})
      .Constructor([](int32_t x, int32_t y, int32_t z) {
        return rt::MakeRef<ManagedVector3>(wire::Vector3Value(x, y, z));
      })
      .Constructor([](float x, float y, float z) {
        return rt::MakeRef<ManagedVector3>(wire::Vector3Value(x, y, z));
      })
      .Property("IsFloat", [](ManagedVector3& v) { return v.value.IsFloat(); })
      .Method("ToIntArray", [](ManagedVector3& v) { return v.value.ToIntArray(); })
      .Method("ToFloatArray", [](ManagedVector3& v) { return v.value.ToFloatArray(); })
      .Method("ToText", [](ManagedVector3& v) { return v.value.ToString(); });
}

// The classes bound here get getters and queries but no constructors or setters, so through these
// bindings the module can read the model but not build or assign it.
void RegisterModel(rt::TypeRegistry& registry) {
  using U = RemoteUser;
  ClassBinder<U>(registry, Class("Netclient.RemoteUser"))
      .Property("Id", &U::Id)
      .Property("Name", [](U& u) { return u.Name(); })
      .Property("IsItMe", &U::IsItMe)
      .Property("Privilege", &U::Privilege)
      // -1 when the user has no player id in that room.
      .Method("GetPlayerId",
              [](U& u, const Ref<RemoteRoom>& room) {
                // A null room throws in RoomArgument before the lookup, so -1 cannot mean that the
                // room argument was missing.
                return u.PlayerIdIn(RoomArgument(room).Id()).value_or(-1);
              })
      .Method("IsInRoom",
              [](U& u, const Ref<RemoteRoom>& room) { return u.IsInRoom(RoomArgument(room)); })
      .Method("GetVariable",
              [](U& u, const std::string& name) { return Managed(u.GetVariable(name)); })
      .Method("GetVariables", [](U& u) { return Managed(u.GetVariables()); })
      .Property("Position", [](U& u) { return Managed(u.Position()); })
      .Method("ToText", &U::ToText);

  using R = RemoteRoom;
  // Member functions are bound directly where their signature fits. Lambdas step in where an
  // argument needs a null check or a result needs wrapping, as with ContainsUser and GetVariables.
  ClassBinder<R>(registry, Class("Netclient.RemoteRoom"))
      .Property("Id", &R::Id)
      .Property("Name", &R::Name)
      .Property("GroupId", [](R& r) { return r.GroupId(); })
      .Property("IsJoined", &R::IsJoined)
      .Property("IsGame", &R::IsGame)
      .Property("IsPasswordProtected", &R::IsPasswordProtected)
      .Property("IsManaged", &R::IsManaged)
      .Property("UserCount", &R::UserCount)
      .Property("MaxUsers", &R::MaxUsers)
      .Property("SpectatorCount", &R::SpectatorCount)
      .Property("MaxSpectators", &R::MaxSpectators)
      .Method("GetUserById", &R::GetUserById)
      .Method("GetUsers", &R::GetUsers)
      .Method("ContainsUser",
              [](R& r, const Ref<RemoteUser>& user) { return r.ContainsUser(UserArgument(user)); })
      .Method("GetVariable",
              [](R& r, const std::string& name) { return Managed(r.GetVariable(name)); })
      .Method("GetVariables", [](R& r) { return Managed(r.GetVariables()); })
      .Method("ToText", &R::ToText);

  // Both the position and the variable go through Managed, so the module receives wrapper objects
  // rather than the native values.
  ClassBinder<AreaItem>(registry, Class("Netclient.AreaItem"))
      .Property("Id", &AreaItem::Id)
      // None until a proximity update places the item.
      .Property("Position", [](AreaItem& i) { return Managed(i.Position()); })
      .Method("GetVariable",
              [](AreaItem& i, const std::string& name) { return Managed(i.GetVariable(name)); });

  // The second name given to Class is the base, so only the area members are bound here and the
  // general room members stay with RemoteRoom.
  ClassBinder<AreaRoom>(registry, Class("Netclient.AreaRoom", "Netclient.RemoteRoom"))
      .Method("GetItem", &AreaRoom::GetItem)
      .Property("DefaultAreaSize", [](AreaRoom& r) { return Managed(r.DefaultAreaSize()); })
      .Property("LowerAreaBound", [](AreaRoom& r) { return Managed(r.LowerAreaBound()); })
      .Property("UpperAreaBound", [](AreaRoom& r) { return Managed(r.UpperAreaBound()); });

  using I = InvitationEntry;
  // Inviter(), Invitee() and Parameters() return const references. A lambda without a stated
  // return type returns by value, so the binder receives a Ref of its own that does not depend on
  // the entry staying alive.
  ClassBinder<I>(registry, Class("Netclient.InvitationEntry"))
      .Property("Id", &I::Id)
      .Property("Inviter", [](I& i) { return i.Inviter(); })
      .Property("Invitee", [](I& i) { return i.Invitee(); })
      .Property("SecondsForReply", &I::SecondsForReply)
      .Property("Parameters", [](I& i) { return i.Parameters(); });

  using B = BuddyEntry;
  ClassBinder<B>(registry, Class("Netclient.BuddyEntry"))
      .Property("Id", &B::Id)
      .Property("Name", [](B& b) { return b.Name(); })
      .Property("IsBlocked", &B::IsBlocked)
      .Property("IsTemporary", &B::IsTemporary)
      .Method("GetVariable",
              [](B& b, const std::string& name) { return Managed(b.GetVariable(name)); })
      .Method("GetVariables", [](B& b) { return Managed(b.GetVariables()); })
      .Method("ToText", &B::ToText);

  using L = ManagedBuddyRegistry;
  // The methods reach the list through l.registry, so a wrapper obtained before a reset goes on
  // answering from the earlier list.
  ClassBinder<L>(registry, Class("Netclient.BuddyRegistry"))
      .Property("IsInitialised", [](L& l) { return l.registry->IsInitialised(); })
      .Property("MyOnlineState", [](L& l) { return l.registry->MyOnlineState(); })
      .Method("GetBuddies", [](L& l) { return l.registry->GetBuddies(); })
      .Method("GetBuddyByName",
              [](L& l, const std::string& name) { return l.registry->GetBuddyByName(name); })
      .Method("GetBuddyById", [](L& l, int32_t id) { return l.registry->GetBuddyById(id); })
      .Method("ContainsBuddy",
              [](L& l, const std::string& name) { return l.registry->ContainsBuddy(name); })
      .Method("GetMyVariables", [](L& l) { return Managed(l.registry->GetMyVariables()); })
      .Method(
          "GetMyVariable",
          [](L& l, const std::string& name) { return Managed(l.registry->GetMyVariable(name)); })
      // None until the buddy list arrives.
      .Method("GetBuddyStates",
              [](L& l) -> Ref<rt::Object> {
                // Null and an empty array mean different things: null says there are no states
                // yet, an empty array that the list of states has no entries. As the lambda
                // returns a plain object reference, the result type is spelled out in the binding
                // options.
                std::optional<std::vector<std::string>> states = l.registry->BuddyStates();
                return states ? rt::Marshal<std::vector<std::string>>::To(*states) : nullptr;
              },
              {.result = "System.String[]"});
}

void RegisterClient(rt::TypeRegistry& registry) {
  using C = GameServerClient;
  // The module creates the client itself through the default constructor. Connect is bound twice
  // under one name and told apart by the number of arguments. The last three properties also take
  // a setter; the others are read-only.
  ClassBinder<C>(registry, Class("Netclient.GameServerClient"))
      .Constructor<>()
      // A host of none takes the settings' host, a port of -1 the settings' port.
      .Method("Connect", [](C& c, const Ref<rt::String>& host,
                            int32_t port) { c.Connect(bindings::TextOf(host), port); })
      .Method("Connect", [](C& c) { c.Connect(); })
      .Method("Disconnect", &C::Disconnect)
      .Method("Send",
              [](C& c, const Ref<CommandBase>& command) {
                // Send takes the command by reference, so null has to be caught before the
                // dereference.
                if (!command)
                  rt::Throw(rt::ExceptionKind::kArgumentNull, "The command is missing.");
                c.Send(*command);
              })
      .Method("PumpEvents", &C::PumpEvents)
      // Listeners run inside PumpEvents, on the thread that pumps.
      .Method("Subscribe",
              [](C& c, const std::string& type, Ref<rt::Delegate> listener) {
                // Checked when subscribing, so the mistake surfaces in the caller's own call and
                // not later, when the first event of that type is pumped.
                if (!listener)
                  rt::Throw(rt::ExceptionKind::kArgumentNull, "The listener is missing.");
                // The lambda holds the delegate by value, which keeps it alive as long as the
                // client keeps the subscription. UnsubscribeAll is the one way bound here to
                // remove listeners; there is no call to drop a single one.
                c.Subscribe(type, [listener](wire::ClientEventBase& event) {
                  // The delegate takes a counted reference, so one is made from the event's
                  // address. This needs an event that is already managed by reference counting;
                  // one placed on the stack must not be passed here.
                  rt::InvokeDelegate<void>(listener, Ref<wire::ClientEventBase>(&event));
                });
              },
              {.parameters = {"", kListener}, .result = {}})
      .Method("UnsubscribeAll", &C::UnsubscribeAll)
      .Property("IsConnected", &C::IsConnected)
      .Property("IsConnecting", &C::IsConnecting)
      .Property("JoinPending", &C::JoinPending)
      .Property("OwnUser", &C::OwnUser)
      .Property("CurrentRoom", &C::CurrentRoom)
      .Property("ServerSessionId", [](C& c) { return bindings::TextOrNone(c.ServerSessionId()); },
                {.result = "System.String"})
      .Property("CurrentZone", [](C& c) { return bindings::TextOrNone(c.CurrentZone()); },
                {.result = "System.String"})
      .Property("Buddies", [](C& c) { return rt::MakeRef<ManagedBuddyRegistry>(c.Buddies()); })
      .Method("GetJoinedRooms", &C::JoinedRooms)
      .Method("GetRoomById", &C::RoomById)
      .Method("GetVersion", &C::GetVersion)
      .Property("UsesHttpTunnel", &C::UsesHttpTunnel, &C::SetUseHttpTunnel)
      .Property("DiagnosticsEnabled", &C::DiagnosticsEnabled, &C::SetDiagnostics)
      .Property("ReconnectionSeconds", &C::ReconnectionSeconds, &C::SetReconnectionSeconds);
}

}  // namespace

void RegisterNetclientTypes(rt::TypeRegistry& registry) {
  // The event base class is registered ahead of the classes that name it as their base, and in
  // RegisterModel RemoteRoom likewise comes before AreaRoom. Keep that order when adding classes.
  RegisterEvents(registry);
  RegisterVariables(registry);
  RegisterModel(registry);
  RegisterClient(registry);
  // The command classes have their own registration function; the module passes their objects to
  // Send, which accepts them as CommandBase.
  bindings::RegisterCommandTypes(registry);
}

}  // namespace client
