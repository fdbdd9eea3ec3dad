// The legacy transport's requests, its client's life cycle and its event handlers.
#include "connection/legacy_server_transport.h"

#include <exception>
#include <utility>

#include "connection/legacy_extension_message.h"
#include "connection/server_connection_manager.h"
#include "engine/log.h"
#include "legacynet/data_object.h"
#include "legacynet/protocol_texts.h"
#include "runtime/array.h"
#include "runtime/corelib_collections.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace conn {
namespace {

using legacy::LegacyServerEvent;
namespace texts = legacy::texts;

// Carries the manager's requests to the current legacy client and brings the client's answers back
// as events of the owner. Init subscribes the handlers and makes the client; from then on requests
// call the client directly, while answers are handled during PumpEvents, which marks this
// transport as the one pumping on its thread. The pending flags tie the two halves together: a
// request sets its flag and the matching handler clears it. The session key and login name live
// here as well, because extension requests and extension login answers need them. Handlers update
// this state before they raise the owner's event, so code called from the event sees the new
// state.
constexpr const char* kDictionaryType =
    "System.Collections.Generic.Dictionary`2[[System.String],[System.Object]]";
constexpr const char* kListType = "System.Collections.Generic.List`1[[System.Object]]";

// The transport whose PumpEvents runs on this thread.
thread_local const LegacyServerTransport* t_pumping = nullptr;

// The result must be a ManagedList, since SendExtension casts it without a check.
rt::Ref<rt::Object> NewList() {
  return rt::TypeRegistry::Instance().Find(kListType)->CreateInstance();
}

// A copy of a Dictionary's entries in a new Dictionary<string, object>, keys by their text.
rt::Ref<rt::Object> CopyTable(const rt::ManagedDictionary& table) {
  rt::Ref<rt::Object> copy = LegacyExtensionMessage::NewParameters();
  // The unchecked cast holds as long as kDictionaryType names a type whose instances are
  // ManagedDictionary objects.
  auto* entries = static_cast<rt::ManagedDictionary*>(copy.get());
  const rt::ValueHashTable& slots = table.Table();
  for (int slot = 0; slot < slots.SlotCount(); ++slot) {
    // The table is walked by slot, and unoccupied slots hold no entry to copy.
    if (!slots.Occupied(slot)) continue;
    entries->Set(rt::ToStringOrEmpty(slots.KeyAt(slot).get()), slots.ValueAt(slot));
  }
  return copy;
}

std::string NameOf(const rt::Ref<legacy::LegacyServerUser>& user) {
  return user ? user->Name() : std::string();
}

// Gives -1 for a missing room, the same value a failed join reports.
int32_t IdOf(const rt::Ref<legacy::LegacyServerRoom>& room) { return room ? room->Id() : -1; }

}  // namespace

rt::Ref<rt::Object> LegacyExtensionMessage::NewParameters() {
  return rt::TypeRegistry::Instance().Find(kDictionaryType)->CreateInstance();
}

LegacyServerTransport::LegacyServerTransport(ServerConnectionManager* owner) : owner_(owner) {
  // Nothing is subscribed or created yet: until Init has run, client_ is null and requests such as
  // Login or LeaveRoom do nothing.
  if (!engine::IsAlive(owner)) {
    rt::Throw(rt::ExceptionKind::kArgumentNull, kNoOwnerText);
  }
}

// The handlers hold a raw pointer to this object and the event fields outlive it, so they must be
// gone before it is. The client is destroyed after this body, when its events can no longer reach
// this transport.
LegacyServerTransport::~LegacyServerTransport() { Unsubscribe(); }

void LegacyServerTransport::Init() {
  // Handlers go in before the client exists, so no event of the new client can come too early for
  // them.
  Subscribe();
  CreateClient();
}

void LegacyServerTransport::CreateClient() {
  try {
    auto client = std::make_unique<legacy::LegacyServerClient>(false);
    client->queued_mode = true;
    client->tunnel_fallback = false;
    client->debug = debug_;
    // The client is stored only once it is fully set up. If anything above throws, client_ keeps
    // its former value, which after Disconnect is null, and IsReady then reports false.
    client_ = std::move(client);
  } catch (const std::exception& fault) {
    engine::Debug::LogException(fault);
  }
}

void LegacyServerTransport::Subscribe() {
  // A second Init must not add the handlers again, or each server event would reach the owner
  // twice.
  if (!unsubscribe_.empty()) return;
  // Adds a handler and records how to take it out again. The removal closure keeps a reference to
  // the field, which is valid because the fields are class-wide and not part of a client.
  const auto add = [this](auto& field, auto handler) {
    auto id = field.Add(std::move(handler));
    unsubscribe_.push_back([&field, id] { field.Remove(id); });
  };
  using E = LegacyServerEvent;
  using Room = rt::Ref<legacy::LegacyServerRoom>;
  using User = rt::Ref<legacy::LegacyServerUser>;
  // Each handler acts only for events its own transport pumps.
  const auto own = [this](auto member) {
    // The generic lambda fits whatever arguments an event has, so one wrapper serves all the
    // handler types below.
    return [this, member](auto&&... args) {
      // The check runs when the event is raised, not when the handler is added, so an event raised
      // outside this transport's PumpEvents is dropped.
      if (Pumping()) (this->*member)(args...);
    };
  };
  add(E::connection_result,
      legacy::LegacyServerEvent08Handler(own(&LegacyServerTransport::OnConnection)));
  add(E::connection_lost,
      legacy::LegacyServerEvent09Handler(own(&LegacyServerTransport::OnConnectionLost)));
  add(E::initial_answer,
      legacy::LegacyServerEvent22Handler(own(&LegacyServerTransport::OnSessionKey)));
  add(E::extension_response,
      legacy::LegacyServerEvent12Handler(own(&LegacyServerTransport::OnExtensionResponse)));
  add(E::login_result, legacy::LegacyServerEvent15Handler(own(&LegacyServerTransport::OnLogin)));
  add(E::logout, legacy::LegacyServerEvent16Handler(own(&LegacyServerTransport::OnLogout)));
  add(E::room_joined, legacy::LegacyServerEvent13Handler(own(&LegacyServerTransport::OnJoinRoom)));
  add(E::join_error,
      legacy::LegacyServerEvent14Handler(own(&LegacyServerTransport::OnJoinRoomError)));
  add(E::switched_to_player,
      legacy::LegacyServerEvent29Handler(own(&LegacyServerTransport::OnPlayerSwitch)));
  add(E::switched_to_spectator,
      legacy::LegacyServerEvent19Handler(own(&LegacyServerTransport::OnSpectatorSwitch)));
  add(E::user_count_change,
      legacy::LegacyServerEvent30Handler(own(&LegacyServerTransport::OnUserCount)));
  add(E::user_entered,
      legacy::LegacyServerEvent31Handler(own(&LegacyServerTransport::OnUserEnterRoom)));
  add(E::user_left,
      legacy::LegacyServerEvent32Handler(own(&LegacyServerTransport::OnUserExitRoom)));
  add(E::public_message,
      legacy::LegacyServerEvent21Handler(own(&LegacyServerTransport::OnPublicMessage)));
  add(E::private_message,
      legacy::LegacyServerEvent20Handler(own(&LegacyServerTransport::OnPrivateMessage)));
  add(E::debug_message,
      legacy::LegacyServerEvent11Handler(own(&LegacyServerTransport::OnDebugMessage)));
  (void)sizeof(Room);
  (void)sizeof(User);
}

void LegacyServerTransport::Unsubscribe() {
  for (auto& remove : unsubscribe_) remove();
  // Emptying the list makes a second call harmless, as when the destructor follows Close, and lets
  // Subscribe pass its guard again.
  unsubscribe_.clear();
}

// The marker is per thread, so this is false for another transport on the same thread and also for
// this transport on a thread that is not pumping it.
bool LegacyServerTransport::Pumping() const { return t_pumping == this; }

void LegacyServerTransport::Close() {
  // Unsubscribing comes first so that nothing raised while the client shuts down reaches the
  // owner.
  Unsubscribe();
  Disconnect();
}

void LegacyServerTransport::DebugLine(const std::string& text) const {
  // The owner may already be destroyed as an engine object, so it is tested before its Debug flag
  // is read.
  if (engine::IsAlive(owner_) && owner_->Debug()) {
    engine::Debug::Log("LegacyServerTransport: " + text);
  }
}

void LegacyServerTransport::Connect() {
  if (!client_) return;
  login_user_.clear();
  // A client already connected or connecting refuses the request, and nothing would end the
  // wait.
  if (client_->IsConnected() || client_->IsConnecting()) return;
  // Set before the call, so that a result handled during it could not be overwritten afterwards.
  // OnConnection clears it for success and failure alike.
  pending_connect_ = true;
  client_->Connect(owner_->Host(), owner_->Port());
}

void LegacyServerTransport::Disconnect() {
  // All session state goes first, so the pending queries answer false and the next client starts
  // without the old key.
  login_user_.clear();
  session_key_.clear();
  pending_connect_ = false;
  pending_login_ = false;
  pending_join_ = false;
  // An earlier CreateClient may have failed; this is the chance to try again.
  if (!client_) {
    CreateClient();
    return;
  }
  if (client_->IsConnected()) client_->Disconnect();
  client_->Dispose();
  // Cleared before the new client is made: if that fails, client_ is null and not a disposed
  // client.
  client_.reset();
  CreateClient();
}

void LegacyServerTransport::SendExtension(const rt::Ref<rt::Object>& message) {
  // The record is checked before the client, so a wrong record throws even when there is no client
  // to send it.
  if (!message) rt::Throw(rt::ExceptionKind::kArgumentNull, kNoMessageText);
  auto* extension = dynamic_cast<LegacyExtensionMessage*>(message.get());
  if (!extension) {
    rt::Throw(rt::ExceptionKind::kArgument,
              WrongMessageText("LegacyExtensionMessage", message->GetType()->FullName()));
  }
  if (!extension->Params()) {
    rt::Throw(rt::ExceptionKind::kArgumentNull, kNoParametersText);
  }
  if (!client_) return;
  // The key goes into a copy, so no table the module keeps (or shares between records) holds it
  // once the session is over.
  rt::Ref<rt::Object> parameters = extension->Params();
  if (const auto* table = dynamic_cast<const rt::ManagedDictionary*>(parameters.get())) {
    parameters = CopyTable(*table);
    // Before the server has given a key there is nothing to add, and the copy goes out as it is.
    // Parameters that are not a Dictionary do not get the key here; the delimited form below
    // appends it to a List or an array.
    if (!session_key_.empty()) {
      static_cast<rt::ManagedDictionary*>(parameters.get())
          ->Set(rt::String::FromUtf8(texts::keys::kValue), rt::String::FromUtf8(session_key_));
    }
  }
  if (extension->PayloadType() == texts::kStringType) {
    // The delimited form carries positional items: a table's values in its order, a list's
    // items, then the session key when the table did not already hold it.
    rt::Ref<rt::Object> items = NewList();
    auto* list = static_cast<rt::ManagedList*>(items.get());
    // Tells whether the key still has to be appended. With the key "abc", a List of 10 and 20 is
    // sent as 10, 20, "abc"; a Dictionary holding 10 already got "abc" in its copy, so its values
    // must not be followed by a second one.
    bool key_included = false;
    if (const auto* table = dynamic_cast<const rt::ManagedDictionary*>(parameters.get())) {
      const rt::ValueHashTable& slots = table->Table();
      for (int slot = 0; slot < slots.SlotCount(); ++slot) {
        if (slots.Occupied(slot)) list->Add(slots.ValueAt(slot));
      }
      key_included = true;
    } else if (const auto* given = dynamic_cast<const rt::ManagedList*>(parameters.get())) {
      for (const auto& item : given->Items()) list->Add(item);
    } else if (const auto* array = dynamic_cast<const rt::Array*>(parameters.get())) {
      for (int32_t i = 0; i < array->Length(); ++i) list->Add(array->GetValue(i));
    } else {
      // Any other object is sent unchanged. This assignment drops the new List that the raw
      // pointer refers to, so key_included must be true to keep the append below from using it.
      items = parameters;
      key_included = true;
    }
    if (!key_included && !session_key_.empty()) list->Add(rt::String::FromUtf8(session_key_));
    parameters = items;
  }
  // An absent room is looked up at sending time, so the request follows the room that is active
  // now, not when the record was made.
  const int32_t room = extension->RoomId() ? *extension->RoomId() : client_->GetActiveRoomId();
  client_->SendExtensionRequest(extension->ExtensionName(), extension->Command(), parameters,
                                extension->PayloadType(), room);
}

void LegacyServerTransport::PumpEvents() {
  if (!client_) return;
  // Pumps can nest: if a handler of transport A pumps transport B, the marker becomes B and then A
  // again, and A's remaining events are still accepted.
  const LegacyServerTransport* outer = t_pumping;
  t_pumping = this;
  // A destructor puts the marker back, so it is also restored when a handler throws.
  struct Restore {
    const LegacyServerTransport* outer;
    ~Restore() { t_pumping = outer; }
  } restore{outer};
  client_->ProcessEventQueue();
}

void LegacyServerTransport::SendPrivateMessage(const std::string& text, int32_t recipient_id) {
  // A room of -1 stands for no room given.
  SendPrivateMessage(text, recipient_id, -1);
}

void LegacyServerTransport::SendPrivateMessage(const std::string& text, int32_t recipient_id,
                                               int32_t room_id) {
  // Without a client the message is dropped silently.
  if (client_) client_->SendPrivateMessage(text, recipient_id, room_id);
}

void LegacyServerTransport::SendPublicMessage(const std::string& text) {
  SendPublicMessage(text, -1);
}

void LegacyServerTransport::SendPublicMessage(const std::string& text, int32_t room_id) {
  if (client_) client_->SendPublicMessage(text, room_id);
}

void LegacyServerTransport::Login(const std::string& user, const std::string& password) {
  // No zone is passed, so the owner's zone applies.
  Login(user, password, std::nullopt, nullptr);
}

void LegacyServerTransport::Login(const std::string& user, const std::string& password,
                                  const std::optional<std::string>& zone,
                                  const rt::Ref<rt::Object>&) {
  if (!client_) return;
  // Kept because a login answer that comes as an extension response is reported under this name.
  // An absent zone takes the owner's below, while an empty one is passed on as given.
  login_user_ = user;
  // Only a login that went out waits for an answer.
  pending_login_ = client_->Login(zone ? *zone : owner_->Zone(), user, password);
}

void LegacyServerTransport::Logout() {
  // Cleared at once, since a login answer is no longer awaited; the login name stays until
  // OnLogout handles the server's answer.
  pending_login_ = false;
  if (client_) client_->Logout();
}

void LegacyServerTransport::JoinRoom(const RoomKey& room, const std::string& password,
                                     bool as_spectator, bool keep_current_room,
                                     int32_t room_to_leave) {
  if (!client_) return;
  legacy::LegacyServerClient::RoomKey key;
  // The two key types are separate variants, so the value is moved over by kind: the number 7
  // stays an id and the text "7" stays a name.
  if (const auto* id = std::get_if<int32_t>(&room)) {
    key = *id;
  } else {
    key = std::get<std::string>(room);
  }
  // The client drops a join while one is pending or before a room list: then nothing waits.
  if (client_->JoinRoom(key, password, as_spectator, keep_current_room, room_to_leave)) {
    // A refused join leaves the flag alone and does not clear it: if room 4 is pending and a join
    // of room 5 is refused, the answer for room 4 is still awaited.
    pending_join_ = true;
  }
}

void LegacyServerTransport::LeaveRoom(int32_t room_id) {
  if (client_) client_->LeaveRoom(room_id);
}

bool LegacyServerTransport::IsReady() const { return client_ && engine::IsAlive(owner_); }

bool LegacyServerTransport::IsConnected() const { return client_ && client_->IsConnected(); }

bool LegacyServerTransport::IsLoggedIn() const {
  // The name comes from OnLogin, which sets it on success and empties it on refusal. The pending
  // test keeps an older name from counting while a new login is unanswered.
  return IsConnected() && !pending_login_ && !UserName().empty();
}

rt::Ref<legacy::LegacyServerRoom> LegacyServerTransport::ActiveRoom() const {
  if (!client_) return nullptr;
  // Read quietly: the module may ask every frame.
  return client_->FindRoom(client_->GetActiveRoomId());
}

int32_t LegacyServerTransport::RoomId() const { return IdOf(ActiveRoom()); }

std::string LegacyServerTransport::RoomName() const {
  rt::Ref<legacy::LegacyServerRoom> room = ActiveRoom();
  return room ? room->Name() : std::string();
}

std::string LegacyServerTransport::UserName() const {
  return client_ ? client_->GetOwnUserName() : std::string();
}

std::string LegacyServerTransport::Version() const {
  return client_ ? client_->GetVersion() : std::string();
}

void LegacyServerTransport::SetDebug(bool debug) {
  debug_ = debug;
  // This switches the client's own debug flag; the lines written by DebugLine depend on the
  // owner's flag instead.
  if (client_) client_->debug = debug;
}

// --- Handlers ---

void LegacyServerTransport::OnConnection(bool success, const std::string& error) {
  DebugLine("connection " + std::string(success ? "made" : "failed") +
            (error.empty() ? "" : ": " + error));
  // A failed attempt ends the wait too. client_ needs no test in the handlers, as they run only
  // inside PumpEvents, which requires a client.
  pending_connect_ = false;
  pending_login_ = false;
  if (success) {
    // A key from an earlier connection must not travel with requests on this one; OnSessionKey
    // stores the new one.
    session_key_.clear();
    client_->SendInitialRequest();
  }
  // Raised last because the owner's listeners may call back into the transport, and Disconnect
  // would replace the client used above.
  owner_->on_connection.Raise(success, error);
}

void LegacyServerTransport::OnConnectionLost() {
  DebugLine("connection lost");
  // The same state is reset as in Disconnect, but the client itself is kept.
  login_user_.clear();
  session_key_.clear();
  pending_connect_ = false;
  pending_login_ = false;
  pending_join_ = false;
  owner_->on_connection_lost.Raise(std::string());
}

void LegacyServerTransport::OnSessionKey(const std::string& key) {
  DebugLine("session key received");
  // Stored before the event, so an extension request sent from a listener already carries the key.
  session_key_ = key;
  owner_->on_session_key.Raise(key);
}

void LegacyServerTransport::OnExtensionResponse(const legacy::LegacyPayload& payload,
                                                const std::string& type) {
  if (type == texts::kXmlType) {
    // A payload that is no data object skips the login check and is still raised below.
    if (auto data = rt::DynamicRefCast<legacy::LegacyServerDataObject>(payload)) {
      // A login answer of the server's own extension: the same texts as the system answers.
      rt::Ref<rt::Object> result = data->Get(kLoginResultKey);
      // A result that is not a string is compared as empty text.
      const auto* text = dynamic_cast<const rt::String*>(result.get());
      const std::string login = text ? text->ToUtf8() : std::string();
      if (login == texts::actions::kLoginAccepted) {
        OnLogin(true, login_user_, std::string());
      } else if (login == texts::actions::kLoginRefused) {
        rt::Ref<rt::Object> error = data->Get(kLoginErrorKey);
        OnLogin(false, login_user_, error ? rt::ToStringOrEmpty(error.get())->ToUtf8() : "");
      }
    }
    // A login answer is raised here as well, so the owner gets its login event first and then the
    // XML response.
    owner_->on_extension_xml.Raise(payload);
  } else if (type == texts::kJsonType) {
    owner_->on_extension_json.Raise(payload);
  } else if (type == texts::kStringType) {
    // A missing payload becomes an empty string. A response of an unknown type raises nothing.
    owner_->on_extension_string.Raise(payload ? rt::ToStringOrEmpty(payload.get())->ToUtf8()
                                              : std::string());
  }
}

void LegacyServerTransport::OnLogin(bool success, const std::string& user,
                                    const std::string& error) {
  // A copy: the name may be the login user this clears.
  const std::string user_name = user;
  DebugLine("login " + user_name + " " + (success ? "accepted" : "refused: " + error));
  // Reached from the system login event and from OnExtensionResponse; both end the wait here.
  pending_login_ = false;
  if (success) {
    client_->SetOwnUserName(user_name);
  } else {
    // The refused name is forgotten here but still reported below, through the copy.
    login_user_.clear();
    client_->SetOwnUserName("");
  }
  owner_->on_login.Raise(success, user_name, ServerPayload(), error);
}

void LegacyServerTransport::OnLogout() {
  DebugLine("logged out");
  // The session key stays, since it belongs to the connection: Disconnect, OnConnectionLost or the
  // next successful OnConnection drops it.
  login_user_.clear();
  pending_connect_ = false;
  pending_login_ = false;
  owner_->on_logout.Raise();
}

void LegacyServerTransport::OnJoinRoom(const rt::Ref<legacy::LegacyServerRoom>& room) {
  pending_join_ = false;
  // Success and failure share one event: success carries empty text, code 0 and the room's id,
  // failure a text, kJoinErrorCode and -1.
  owner_->on_join_room.Raise(true, std::string(), 0, IdOf(room));
}

void LegacyServerTransport::OnJoinRoomError(const std::string& error) {
  pending_join_ = false;
  owner_->on_join_room.Raise(false, error.empty() ? std::string(kDefaultJoinError) : error,
                             kJoinErrorCode, -1);
}

void LegacyServerTransport::OnPlayerSwitch(bool success, int32_t,
                                           const rt::Ref<legacy::LegacyServerRoom>& room) {
  owner_->on_player_switch.Raise(success, IdOf(room), std::string());
}

void LegacyServerTransport::OnSpectatorSwitch(bool success, int32_t,
                                              const rt::Ref<legacy::LegacyServerRoom>& room) {
  owner_->on_spectator_switch.Raise(success, IdOf(room), std::string());
}

void LegacyServerTransport::OnUserCount(const rt::Ref<legacy::LegacyServerRoom>& room) {
  // Without a room the event reports -1 and two zero counts.
  owner_->on_user_count.Raise(IdOf(room), room ? room->UserCount() : 0,
                              room ? room->SpectatorCount() : 0);
}

void LegacyServerTransport::OnUserEnterRoom(int32_t room_id,
                                            const rt::Ref<legacy::LegacyServerUser>& user) {
  const std::string name = NameOf(user);
  // The last argument tells the owner whether the user is the local one, decided by name and not
  // by id.
  owner_->on_user_enter_room.Raise(room_id, name, name == UserName());
}

void LegacyServerTransport::OnUserExitRoom(int32_t room_id, int32_t, const std::string& user_name) {
  owner_->on_user_exit_room.Raise(room_id, user_name, user_name == UserName());
}

void LegacyServerTransport::OnPublicMessage(const std::string& text,
                                            const rt::Ref<legacy::LegacyServerUser>& sender,
                                            int32_t room_id) {
  owner_->on_public_message.Raise(text, NameOf(sender), room_id, ServerPayload());
}

void LegacyServerTransport::OnPrivateMessage(const std::string& text,
                                             const rt::Ref<legacy::LegacyServerUser>& sender,
                                             int32_t, int32_t) {
  // The room and user ids are left out, as the owner's event takes only the text, the sender's
  // name and the payload.
  owner_->on_private_message.Raise(text, NameOf(sender), ServerPayload());
}

void LegacyServerTransport::OnDebugMessage(const std::string& message) {
  if (engine::IsAlive(owner_) && owner_->Debug()) {
    engine::Debug::Log("LegacyServerTransport: " + message);
  }
}

}  // namespace conn
