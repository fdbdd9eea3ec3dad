// The legacy client's requests and the getters of its session state. Every value a request puts
// into a message is escaped (or, in the delimited form, refused when it holds the delimiter), so
// no name, password or text a user chose can change the message around it.
#include <algorithm>
#include <cctype>
#include <iomanip>
#include <sstream>

#include "legacynet/entities.h"
#include "legacynet/legacy_server_client.h"
#include "legacynet/numbers.h"
#include "legacynet/object_serializer.h"
#include "legacynet/protocol_texts.h"
#include "netwire/faults.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/string.h"

namespace legacy {

namespace {

namespace keys = texts::keys;
namespace actions = texts::actions;
namespace body = texts::body;
namespace room_keys = texts::room_keys;

constexpr std::string_view kNoRoomList = "No room list yet: request not sent";
constexpr std::string_view kNoActiveRoom = "Not in a room: request not sent";
constexpr std::string_view kRoomNotFound = "JoinRoom: the room was not found";
constexpr std::string_view kWrongTable = "SendExtensionRequest: parameters must be a dictionary";
constexpr std::string_view kWrongList = "SendExtensionRequest: parameters must be a list";
constexpr std::string_view kDelimiterInField =
    "SendExtensionRequest: a field holds the message delimiter";
constexpr std::string_view kNotSent = "Request not sent: ";
constexpr std::string_view kPropertyTableWarning =
    "CreateRoom from a property table: prefer the named room settings";
// Deepest parameter nesting the JSON form converts.
constexpr int kMaxParameterDepth = LegacyServerDataObject::kMaxDepth;

std::string Esc(std::string_view text) { return LegacyServerEntities::Escape(text); }
std::string_view Digit(bool flag) { return flag ? texts::kOne : texts::kZero; }

// The type tag and value text of a variable; nullopt for kinds no variable carries.
std::optional<std::pair<std::string_view, std::string>> Encode(const LegacyValue& value) {
  // Each branch matches one exact type, and what is left over goes through to_string under the
  // number tag: an integer 42 gives the number tag and "42". Only the string branch needs
  // escaping, because the other texts are made here and hold no user input.
  return std::visit(
      [](const auto& v) -> std::optional<std::pair<std::string_view, std::string>> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return std::pair(texts::kNullTag, std::string());
        } else if constexpr (std::is_same_v<V, bool>) {
          return std::pair(texts::kBoolTag, std::string(Digit(v)));
        } else if constexpr (std::is_same_v<V, std::string>) {
          return std::pair(texts::kStringTag, Esc(v));
        } else if constexpr (std::is_same_v<V, double>) {
          return std::pair(texts::kNumberTag, FormatNumber(v));
        } else {
          return std::pair(texts::kNumberTag, std::to_string(v));
        }
      },
      value);
}

// Name and value are both escaped exactly once: the name here, the value already inside Encode.
// Escaping the value again would change the text the receiver reads.
std::string RoomVariableElement(const LegacyServerRoomVariable& variable) {
  auto encoded = Encode(variable.Value());
  // An empty result adds nothing to the list being built, so the elements around it stay well
  // formed.
  if (!encoded) return {};
  std::string out(texts::kVariableStart);
  out.append(Esc(variable.Name()))
      .append(texts::kVariableTypeLead)
      .append(encoded->first)
      .append(texts::kVariableFirstFlagLead)
      .append(Digit(variable.FirstFlag()))
      .append(texts::kVariableSecondFlagLead)
      .append(Digit(variable.SecondFlag()))
      .append(texts::kVariableValueLead)
      .append(encoded->second)
      .append(texts::kVariableEnd);
  return out;
}

// The same element as for a room variable but without the two flags. The value comes escaped from
// Encode here too.
std::string UserVariableElement(const std::string& name, const LegacyValue& value) {
  auto encoded = Encode(value);
  if (!encoded) return {};
  std::string out(texts::kVariableStart);
  out.append(Esc(name))
      .append(texts::kVariableTypeLead)
      .append(encoded->first)
      .append(texts::kVariableValueLead)
      .append(encoded->second)
      .append(texts::kVariableEnd);
  return out;
}

std::string PercentEncode(std::string_view text) {
  std::ostringstream out;
  // Bytes are encoded, not characters: "a b" becomes "a%20b" and a two-byte UTF-8 letter becomes
  // two groups. The loop variable is unsigned because isalnum is undefined for negative values and
  // because the hex form must not be sign-extended.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out << c;
    } else {
      // The width applies to one output only, so it is set again for each byte; with the zero fill
      // it turns 0x0A into %0A and not %A.
      out << '%' << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
          << static_cast<int>(c);
    }
  }
  return out.str();
}

const rt::ManagedDictionary* AsDictionary(const rt::Ref<rt::Object>& value) {
  // A null reference gives null just like a value of another type, so callers that accept null
  // test for it separately.
  return dynamic_cast<const rt::ManagedDictionary*>(value.get());
}

// A list the module can hand over: List`1 or an array.
std::optional<std::vector<rt::Ref<rt::Object>>> AsList(const rt::Ref<rt::Object>& value) {
  // The items are copied into a vector of their own. An empty list gives an engaged optional with
  // no items, while nullopt means the value is no list at all.
  if (const auto* list = dynamic_cast<const rt::ManagedList*>(value.get())) return list->Items();
  if (const auto* array = dynamic_cast<const rt::Array*>(value.get())) {
    std::vector<rt::Ref<rt::Object>> items;
    for (int32_t i = 0; i < array->Length(); ++i) items.push_back(array->GetValue(i));
    return items;
  }
  return std::nullopt;
}

std::string TextOf(const rt::Ref<rt::Object>& value) {
  return value ? rt::ToStringOrEmpty(value.get())->ToUtf8() : std::string();
}

// A managed value as JSON: numbers, flags, texts, none, dictionaries, lists and data objects.
nlohmann::ordered_json ToJson(const rt::Ref<rt::Object>& value, int depth) {
  // The limit also ends the recursion for a container that holds itself. SendExtensionRequest
  // catches this fault and reports the request as not sent.
  if (depth > kMaxParameterDepth) throw wire::CodecFault("The parameters nest too deep.");
  const rt::Object* v = value.get();
  if (!v) return nullptr;
  if (const auto* b = dynamic_cast<const rt::Boxed<bool>*>(v)) return b->Value();
  if (const auto* i = dynamic_cast<const rt::Boxed<int32_t>*>(v)) return i->Value();
  if (const auto* l = dynamic_cast<const rt::Boxed<int64_t>*>(v)) return l->Value();
  if (const auto* d = dynamic_cast<const rt::Boxed<double>*>(v)) return d->Value();
  // A float goes through its text form, because plain widening to double shows digits the float
  // does not really have: 0.1f becomes 0.10000000149011612. If the text does not parse, the
  // widened value is used.
  if (const auto* f = dynamic_cast<const rt::Boxed<float>*>(v)) {
    return ParseNumber(FormatNumber(f->Value())).value_or(f->Value());
  }
  if (const auto* s = dynamic_cast<const rt::String*>(v)) return s->ToUtf8();
  if (const auto* dictionary = AsDictionary(value)) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    const rt::ValueHashTable& table = dictionary->Table();
    // The table is walked by slot and may have gaps, so each slot is tested first. Keys are turned
    // into text; two keys with the same text share one member, and the later slot wins.
    for (int slot = 0; slot < table.SlotCount(); ++slot) {
      if (table.Occupied(slot))
        object[TextOf(table.KeyAt(slot))] = ToJson(table.ValueAt(slot), depth + 1);
    }
    return object;
  }
  if (const auto* data = dynamic_cast<const LegacyServerDataObject*>(v)) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, entry] : data->Entries()) object[key] = ToJson(entry, depth + 1);
    return object;
  }
  // Tried after the dictionary and data object tests; elements keep their order and a null element
  // becomes a JSON null.
  if (auto items = AsList(value)) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& item : *items) array.push_back(ToJson(item, depth + 1));
    return array;
  }
  // Any other boxed number or object: its text form.
  return TextOf(value);
}

// What a create-room body carries, from named settings or a property table.
struct CreateRoomFields {
  // The defaults here are what a property table leaves in place when it has no entry: no first
  // flag, the zero text for both counts and a second flag that is on.
  bool first_flag = false;
  std::string max_spectators{texts::kZero};
  bool second_flag = true;
  std::string name;
  std::string password;
  std::string max_users{texts::kZero};
  // The third-flag group is left out when there is none.
  std::optional<bool> third_flag;
  std::optional<LegacyServerNameValuePair> pair;
  // Borrowed, not owned: it points into the caller's settings or property table, which has to
  // outlive the call to CreateRoomBody.
  const std::vector<LegacyServerRoomVariable>* variables = nullptr;
};

std::string CreateRoomBody(const CreateRoomFields& fields) {
  // The pieces are appended in a fixed order and each lead text continues the element opened
  // before it, so they cannot be moved on their own. Name, password, both counts and the pair are
  // escaped here, so callers pass them raw.
  std::string text(body::kCreateStart);
  text.append(Digit(fields.first_flag))
      .append(body::kSpectatorLead)
      .append(Esc(fields.max_spectators))
      .append(body::kSecondFlagLead)
      .append(Digit(fields.second_flag))
      .append(texts::kTagClose)
      .append(body::kRoomNameLead)
      .append(Esc(fields.name))
      .append(body::kRoomNameEnd)
      .append(body::kRoomPasswordLead)
      .append(Esc(fields.password))
      .append(body::kRoomPasswordEnd)
      .append(body::kMaxUsersLead)
      .append(Esc(fields.max_users))
      .append(body::kMaxUsersEnd);
  // The test is for presence, not for the flag's value: a flag set to false is still written, as
  // the zero digit.
  if (fields.third_flag) {
    text.append(body::kThirdFlagLead).append(Digit(*fields.third_flag)).append(body::kThirdFlagEnd);
  }
  if (fields.pair) {
    text.append(body::kPairLead)
        .append(Esc(fields.pair->Name()))
        .append(body::kPairValueLead)
        .append(Esc(fields.pair->Value()))
        .append(body::kElementEnd);
  }
  // A null pointer and an empty list are treated alike and give the fixed empty element.
  if (!fields.variables || fields.variables->empty()) {
    text.append(texts::kEmptyVariables);
  } else {
    text.append(texts::kVariablesStart);
    for (const auto& variable : *fields.variables) text.append(RoomVariableElement(variable));
    text.append(texts::kVariablesEnd);
  }
  text.append(body::kCreateEnd);
  return text;
}

// Null means the key is absent. The pointer leads into the caller's table and is valid only while
// that table stays unchanged.
const std::any* Property(const LegacyRoomProperties& properties, std::string_view key) {
  auto it = properties.find(std::string(key));
  return it == properties.end() ? nullptr : &it->second;
}

template <typename T>
const T& PropertyCast(const std::any& value, std::string_view key) {
  // The stored type has to match exactly: an int under a flag's key, or a character pointer where
  // a std::string is expected, is refused and not converted.
  if (const T* typed = std::any_cast<T>(&value)) return *typed;
  throw wire::InvalidCastFault("CreateRoom: the value under '{}' has the wrong kind.", key);
}

std::optional<bool> PropertyFlag(const LegacyRoomProperties& properties, std::string_view key) {
  // An absent key gives nullopt so that each caller can choose its own default; a value of another
  // type throws.
  const std::any* value = Property(properties, key);
  if (!value) return std::nullopt;
  return PropertyCast<bool>(*value, key);
}

std::string PropertyText(const LegacyRoomProperties& properties, std::string_view key) {
  const std::any* value = Property(properties, key);
  // An absent key and an empty text give the same result, so a room without a password entry is
  // created with an empty password.
  return value ? PropertyCast<std::string>(*value, key) : std::string();
}

// A count given as a number or as a text of decimal digits; anything else is refused, so no
// text a caller chose lands in the element unchecked.
std::string PropertyCount(const LegacyRoomProperties& properties, std::string_view key) {
  const std::any* value = Property(properties, key);
  if (!value) return std::string(texts::kZero);
  if (const auto* number = std::any_cast<int32_t>(value)) return std::to_string(*number);
  if (const auto* number = std::any_cast<int64_t>(value)) return std::to_string(*number);
  if (const auto* text = std::any_cast<std::string>(value)) {
    // The parsed number is written out again, not the caller's text, so the message holds digits
    // produced here. A text is limited to the 32-bit range, while a stored 64-bit integer is taken
    // whole.
    if (std::optional<int32_t> number = ParseInt32(*text)) return std::to_string(*number);
  }
  throw wire::InvalidCastFault("CreateRoom: the value under '{}' is not a count.", key);
}

}  // namespace

// --- Checks and the common path ---

bool LegacyServerClient::HasRoomList() {
  {
    // The lock covers only the look at the table; it is released before the trace below. A table
    // that was cleared counts the same as one that was never received.
    std::lock_guard lock(state_mutex_);
    if (!rooms_.empty()) return true;
  }
  ErrorTrace(kNoRoomList);
  return false;
}

bool LegacyServerClient::HasActiveRoom() {
  // Any negative id means no room. Only the id is checked, so the room itself may still be absent
  // from the table, and callers that need the object have to look it up.
  if (active_room_id_ >= 0) return true;
  ErrorTrace(kNoActiveRoom);
  return false;
}

bool LegacyServerClient::SendSystem(std::string_view action, int32_t room_id,
                                    std::string_view message_body) {
  // Puts the system type into the message header and passes the send result on. Login and JoinRoom
  // use that result; the other requests ignore it.
  return SendSystemMessage(
      {{std::string(texts::kMessageTypeKey), std::string(texts::kSystemTypeName)}}, action, room_id,
      message_body);
}

// --- Session ---

bool LegacyServerClient::Login(const std::string& zone, const std::string& user_name,
                               const std::string& password) {
  // Registered before the request text is built, so the password is already known as a secret when
  // the message is sent.
  RememberSecret(password);
  std::string text(body::kLoginStart);
  text.append(Esc(zone))
      .append(body::kZoneEnd)
      .append(Esc(user_name))
      .append(body::kNameEnd)
      .append(Esc(password))
      .append(body::kLoginEnd);
  // The result says only whether the request was sent; whether the login was accepted is not known
  // here.
  return SendSystem(actions::kLogin, 0, text);
}

void LegacyServerClient::Logout() { SendSystem(actions::kLogout, -1, {}); }

void LegacyServerClient::SendVersionCheck() {
  std::string text(body::kVersionStart);
  // The three numbers are written one after another without a separator: 1, 5 and 8 become "158".
  // GetVersion puts a separator between them.
  text.append(std::to_string(version_major_))
      .append(std::to_string(version_minor_))
      .append(std::to_string(version_sub_))
      .append(body::kElementEnd);
  SendSystem(actions::kVersionCheck, 0, text);
}

void LegacyServerClient::SendInitialRequest() { SendSystem(actions::kInitialAnswer, -1, {}); }

void LegacyServerClient::SendLoginFollowUp() {
  // Sent without the room checks, so the id may be the negative one that means no room.
  SendSystem(actions::kLoginFollowUp, active_room_id_, {});
}

void LegacyServerClient::SendEmptyRoomRequest() {
  if (!HasRoomList()) return;
  SendSystem(actions::kEmptyRoom, active_room_id_, {});
}

void LegacyServerClient::SendRoundTrip() {
  {
    // The start is stored before the request leaves, so a fast answer finds it. There is one start
    // time only: a second call before the answer overwrites the first.
    std::lock_guard lock(state_mutex_);
    round_trip_start_ = std::chrono::steady_clock::now();
  }
  SendSystem(actions::kRoundTrip, active_room_id_, {});
}

void LegacyServerClient::RequestSwitchToPlayer(int32_t room_id) {
  // The list check comes first and stops the second one, so a refused request leaves one trace
  // line, not two. The same pair guards most room requests below.
  if (!HasRoomList() || !HasActiveRoom()) return;
  SendSystem(actions::kToPlayer, RoomOrActive(room_id), {});
}

void LegacyServerClient::RequestSwitchToSpectator(int32_t room_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  SendSystem(actions::kToSpectator, RoomOrActive(room_id), {});
}

// --- Rooms ---

bool LegacyServerClient::JoinRoom(const RoomKey& room, const std::string& password, bool spectator,
                                  bool keep_current, int32_t room_to_leave) {
  // A join while another waits for its answer is refused without a trace line; only the room list
  // check reports itself.
  if (join_pending_ || !HasRoomList()) return false;
  int32_t room_id = -1;
  // A numeric id is used as given, without a look at the room table. A name has to be in the
  // table, because the message carries only ids.
  if (const auto* id = std::get_if<int32_t>(&room)) {
    room_id = *id;
  } else if (rt::Ref<LegacyServerRoom> found = GetRoomByName(std::get<std::string>(room))) {
    room_id = found->Id();
  }
  // This catches an unknown name and also a caller who passes -1 as the id.
  if (room_id == -1) {
    DebugMessage(kRoomNotFound);
    return false;
  }
  // Read once, so that the leave flag, the room to leave and the message's room all describe the
  // same moment.
  const int32_t active = active_room_id_;
  const bool in_room = active >= 0;
  // In room 3 with the defaults off, kOne and room 3 are sent; with keep_current the flag is kZero
  // but the room is still 3. With room_to_leave 5 it is 5 instead of 3. Outside any room the pair
  // is kZero and -1, whatever the caller asked for.
  const std::string_view leave = keep_current || !in_room ? texts::kZero : texts::kOne;
  const int32_t leaving = !in_room ? -1 : (room_to_leave >= 0 ? room_to_leave : active);
  std::string text(body::kJoinStart);
  text.append(std::to_string(room_id))
      .append(body::kPasswordLead)
      .append(Esc(password))
      .append(body::kSpectatorLead)
      .append(Digit(spectator))
      .append(body::kLeaveFlagLead)
      .append(leave)
      .append(body::kLeaveRoomLead)
      .append(std::to_string(leaving))
      .append(body::kElementEnd);
  // Pending before the request leaves: the answer may arrive, and clear it, before the send
  // returns.
  join_pending_ = true;
  // On success the flag stays set and blocks further joins until it is cleared elsewhere. A failed
  // send brings no answer, so the flag is taken back here.
  if (SendSystem(actions::kJoin, active, text)) return true;
  join_pending_ = false;
  return false;
}

void LegacyServerClient::LeaveRoom(int32_t room_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  std::string text(body::kLeaveStart);
  // The given id is used directly, both in the body and as the message's room; a negative id is
  // not replaced by the active room. Neither the active room nor the room table is changed here.
  text.append(std::to_string(room_id)).append(body::kElementEnd);
  SendSystem(actions::kLeaveRoom, room_id, text);
}

void LegacyServerClient::CreateRoom(const LegacyServerRoomSpec& settings, int32_t room_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  // Designated initializers have to follow the declaration order of CreateRoomFields, so a field
  // that is moved there has to be moved here too. The variables are only pointed at, which works
  // because settings outlives the send below.
  CreateRoomFields fields{.first_flag = settings.IsGame(),
                          .max_spectators = std::to_string(settings.MaxSpectators()),
                          .second_flag = settings.SecondFlag(),
                          .name = settings.Name(),
                          .password = settings.Password(),
                          .max_users = std::to_string(settings.MaxUsers()),
                          .third_flag = settings.ThirdFlag(),
                          .pair = settings.Pair(),
                          .variables = &settings.Variables()};
  SendSystem(actions::kCreateRoom, RoomOrActive(room_id), CreateRoomBody(fields));
}

void LegacyServerClient::CreateRoom(const LegacyRoomProperties& properties, int32_t room_id) {
  // Traced before the checks, so the warning appears even when the request is then refused. A
  // value of the wrong kind in the table throws to the caller before anything is sent.
  ErrorTrace(kPropertyTableWarning);
  if (!HasRoomList() || !HasActiveRoom()) return;
  CreateRoomFields fields;
  fields.first_flag = PropertyFlag(properties, room_keys::kIsGame).value_or(false);
  fields.max_spectators = PropertyCount(properties, room_keys::kMaxSpectators);
  // The second flag is read only for a game. For other rooms it is true whatever the table says,
  // and a value of the wrong kind under that key then goes unnoticed.
  fields.second_flag =
      fields.first_flag ? PropertyFlag(properties, room_keys::kSecondFlag).value_or(true) : true;
  fields.name = PropertyText(properties, room_keys::kName);
  fields.password = PropertyText(properties, room_keys::kPassword);
  fields.max_users = PropertyCount(properties, room_keys::kMaxUsers);
  fields.third_flag = PropertyFlag(properties, room_keys::kThirdFlag);
  // The pair is a table inside the table, with its own name and value keys. An entry absent from
  // it gives an empty text, and the pair is still written.
  if (const std::any* pair = Property(properties, room_keys::kPair)) {
    const auto& table = PropertyCast<LegacyRoomProperties>(*pair, room_keys::kPair);
    fields.pair.emplace(PropertyText(table, room_keys::kName),
                        PropertyText(table, room_keys::kPairValue));
  }
  if (const std::any* variables = Property(properties, room_keys::kVariables)) {
    // A pointer to the vector inside the caller's std::any, so the list is not copied; it stays
    // valid because properties outlives this call.
    fields.variables =
        &PropertyCast<std::vector<LegacyServerRoomVariable>>(*variables, room_keys::kVariables);
  }
  SendSystem(actions::kCreateRoom, RoomOrActive(room_id), CreateRoomBody(fields));
}

void LegacyServerClient::SetRoomVariables(const std::vector<LegacyServerRoomVariable>& variables,
                                          int32_t room_id, bool broadcast) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  // The broadcast choice changes only the opening text; the elements and the end are the same. An
  // empty list still sends a start and an end with nothing between.
  std::string text(broadcast ? texts::kVariablesStart : texts::kVariablesStartNoBroadcast);
  for (const auto& variable : variables) text.append(RoomVariableElement(variable));
  text.append(texts::kVariablesEnd);
  SendSystem(actions::kSetRoomVariables, RoomOrActive(room_id), text);
}

void LegacyServerClient::SetUserVariables(const LegacyVariables& variables, int32_t room_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  // The own user is looked up in the active room even when room_id names another one; room_id only
  // decides where the message is addressed.
  rt::Ref<LegacyServerRoom> room = GetRoom(active_room_id_);
  rt::Ref<LegacyServerUser> own = room ? room->GetUser(own_user_id_.load()) : nullptr;
  // Unlike the two checks above, which trace and return, this one throws, so callers have to
  // expect it.
  if (!own) throw wire::ClientFault("SetUserVariables: the own user is not in the active room.");
  // The local copy is updated before the send and stays updated if the send fails.
  own->SetVariables(variables);
  std::string text(texts::kVariablesStart);
  for (const auto& [name, value] : variables) text.append(UserVariableElement(name, value));
  text.append(texts::kVariablesEnd);
  SendSystem(actions::kSetUserVariables, RoomOrActive(room_id), text);
}

// --- Messages ---

void LegacyServerClient::SendPublicMessage(const std::string& message, int32_t room_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  std::string text(body::kPublicStart);
  // The message is escaped in full, so markup typed by a user arrives as text and cannot close the
  // element early.
  text.append(Esc(message)).append(body::kTextEnd);
  SendSystem(actions::kPublicMessage, RoomOrActive(room_id), text);
}

void LegacyServerClient::SendPrivateMessage(const std::string& message, int32_t recipient_id,
                                            int32_t room_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  std::string text(body::kPrivateStart);
  // The recipient travels in the body, while the room in the header is the given or the active
  // one.
  text.append(std::to_string(recipient_id))
      .append(body::kValueLead)
      .append(Esc(message))
      .append(body::kTextEnd);
  SendSystem(actions::kPrivateMessage, RoomOrActive(room_id), text);
}

void LegacyServerClient::SendTargetedMessage(const std::string& message,
                                             const std::string& target_kind, int32_t target_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  std::string text(body::kTargetedStart);
  // The target kind is a caller's text and is escaped like the message. There is no room
  // parameter: the request is addressed to the active room, and target_id says whom it is for.
  text.append(Esc(target_kind))
      .append(body::kTargetIdLead)
      .append(std::to_string(target_id))
      .append(body::kValueLead)
      .append(Esc(message))
      .append(body::kTextEnd);
  SendSystem(actions::kTargetedMessage, active_room_id_, text);
}

void LegacyServerClient::SendObject(const LegacyServerDataObject& object, int32_t room_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  // A serializer fault ends as a debug line and not as an exception. Since the text is complete
  // before SendSystem is called, no partial object can be sent.
  try {
    std::string text(body::kObjectStart);
    text.append(LegacyServerObjectSerializer::Instance().Serialize(object))
        .append(body::kObjectEnd);
    SendSystem(actions::kObject, RoomOrActive(room_id), text);
  } catch (const wire::CodecFault& e) {
    DebugMessage(std::string(kNotSent) + e.what());
  }
}

void LegacyServerClient::SendObjectToUsers(LegacyServerDataObject& object,
                                           const std::vector<int32_t>& user_ids, int32_t room_id) {
  if (!HasRoomList() || !HasActiveRoom()) return;
  // This throws to the caller because it stands outside the try block. It comes after the room
  // checks, so without a room an empty recipient list just returns.
  if (user_ids.empty()) throw wire::ArgumentFault("SendObjectToUsers: no recipients.");
  std::string recipients;
  for (int32_t id : user_ids) {
    // The separator goes in front of each id except the first, so 4 and 7 give "4", separator, "7"
    // with none at the end. Order and duplicates are kept as given.
    if (!recipients.empty()) recipients.append(texts::kIdSeparator);
    recipients.append(std::to_string(id));
  }
  // Replacing, so that the same object can be sent again.
  object.Set(std::string(texts::kRecipientsKey), rt::String::FromUtf8(recipients));
  try {
    std::string text(body::kObjectStart);
    text.append(LegacyServerObjectSerializer::Instance().Serialize(object))
        .append(body::kObjectEnd);
    SendSystem(actions::kObjectToUsers, RoomOrActive(room_id), text);
  } catch (const wire::CodecFault& e) {
    DebugMessage(std::string(kNotSent) + e.what());
  }
}

void LegacyServerClient::SendExtensionRequest(const std::string& name, const std::string& command,
                                              const rt::Ref<rt::Object>& parameters,
                                              std::string_view payload_type, int32_t room_id) {
  // Only the room list is required here; unlike the chat requests, an extension request can go out
  // without an active room.
  if (!HasRoomList()) return;
  const int32_t room = RoomOrActive(room_id);
  const bool table_form = payload_type == texts::kXmlType || payload_type == texts::kJsonType;
  // Null parameters are accepted in all forms and stand for none. The two table forms need a
  // dictionary and the delimited form a list; a mismatch is reported here before anything is
  // built.
  if (table_form && parameters && !AsDictionary(parameters)) {
    DebugMessage(kWrongTable);
    return;
  }
  if (payload_type == texts::kStringType && parameters && !AsList(parameters)) {
    DebugMessage(kWrongList);
    return;
  }
  // A session key the transport added never reaches a log line.
  if (const auto* dictionary = AsDictionary(parameters)) {
    // Done before the message is built and for each payload type, as long as the parameters are a
    // dictionary.
    rt::Ref<rt::Object> key_value;
    if (dictionary->TryGet(rt::String::FromUtf8(keys::kValue), &key_value)) {
      RememberSecret(TextOf(key_value));
    }
  }
  try {
    if (payload_type == texts::kXmlType) {
      LegacyServerDataObject data;
      data.PutString(std::string(texts::kExtensionNameKey), name);
      data.PutString(std::string(texts::kCommandKey), command);
      if (parameters) {
        data.PutTable(std::string(texts::kParametersKey), parameters);
      } else {
        // An empty object is stored so that the parameters key is present in the message even when
        // the caller gave none.
        data.Put(std::string(texts::kParametersKey), rt::MakeRef<LegacyServerDataObject>());
      }
      std::string text(body::kObjectStart);
      text.append(LegacyServerObjectSerializer::Instance().Serialize(data))
          .append(body::kObjectEnd);
      SendSystemMessage(
          {{std::string(texts::kMessageTypeKey), std::string(texts::kExtensionTypeName)}},
          actions::kExtension, room, text);
    } else if (payload_type == texts::kStringType) {
      // Read once, so the character the fields are checked against is the same one that separates
      // them.
      const char delimiter = GetMessageDelimiter();
      std::vector<std::string> fields = {std::string(texts::kExtensionTypeName), name, command,
                                         std::to_string(room)};
      // Null parameters give nullopt and leave just the four leading fields; a null item inside a
      // list becomes an empty field and keeps its place.
      if (auto items = AsList(parameters)) {
        for (const auto& item : *items) fields.push_back(TextOf(item));
      }
      // The text starts with the delimiter and has one after each field. With '|' as an example,
      // the fields T, chat, say, 3 and hi give "|T|chat|say|3|hi|".
      std::string text(1, delimiter);
      for (const std::string& field : fields) {
        // One extra delimiter would shift the fields after it for the receiver, so the whole
        // request is given up. Nothing has been sent yet, because sending happens only after the
        // loop.
        if (field.find(delimiter) != std::string::npos) {
          DebugMessage(kDelimiterInField);
          return;
        }
        text.append(field).push_back(delimiter);
      }
      SendStringMessage(text);
    } else if (payload_type == texts::kJsonType) {
      nlohmann::ordered_json payload = nlohmann::ordered_json::object();
      payload[std::string(texts::kExtensionNameKey)] = name;
      payload[std::string(texts::kCommandKey)] = command;
      payload[std::string(texts::kRoomKey)] = room;
      // ToJson starts at depth 0 and may throw for deep nesting; that happens before the send, so
      // the catch below leaves nothing half sent.
      payload[std::string(texts::kParametersKey)] =
          parameters ? ToJson(parameters, 0) : nlohmann::ordered_json::object();
      nlohmann::ordered_json message = nlohmann::ordered_json::object();
      message[std::string(texts::kMessageTypeKey)] = texts::kExtensionTypeName;
      message[std::string(texts::kJsonPayloadKey)] = std::move(payload);
      // The result is compact, and UTF-8 text stays as it is. With the replace handler, invalid
      // bytes become the replacement character; by default the library would throw its own
      // exception type, which neither catch below takes.
      SendJsonMessage(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  } catch (const wire::CodecFault& e) {
    DebugMessage(std::string(kNotSent) + e.what());
  } catch (const wire::ArgumentFault& e) {
    DebugMessage(std::string(kNotSent) + e.what());
  }
}

// --- Buddies ---

void LegacyServerClient::AddBuddy(const std::string& name) {
  // The own name and names already on the list are ignored without a trace. The local list is not
  // changed here, so a second call before it is updated sends the request again.
  if (name == GetOwnUserName() || IsBuddy(name)) return;
  std::string text(body::kNameStart);
  text.append(Esc(name)).append(body::kNameElementEnd);
  SendSystem(actions::kAddBuddy, -1, text);
}

void LegacyServerClient::RemoveBuddy(const std::string& name) {
  // The shared pointer keeps this list alive for the whole method, even if ClearBuddyList swaps in
  // a new one meanwhile.
  auto buddies = GetBuddyList();
  // The first entry with the name is removed. A name that is not on the list ends the method, with
  // no request and no event.
  if (!buddies->RemoveFirst([&](const auto& buddy) { return buddy->GetName() == name; })) return;
  std::string text(body::kNameStart);
  text.append(Esc(name)).append(body::kNameElementEnd);
  SendSystem(actions::kRemoveBuddy, -1, text);
  // Listeners get a snapshot taken after the removal, so later changes to the list do not reach
  // the copy they hold. The event is raised whether or not the send worked.
  RaiseEvent(LegacyServerEvent(
      std::string(legacy_events::kBuddyList),
      std::make_shared<const LegacyServerEvent::Params>(LegacyServerEvent::Params{
          {std::string(keys::kBuddyList), LegacyBuddyList(buddies->Snapshot())}})));
}

void LegacyServerClient::ClearBuddyList() {
  {
    std::lock_guard lock(state_mutex_);
    // A new list replaces the old one instead of being emptied in place, so code that already
    // holds the old pointer can finish walking it undisturbed.
    buddies_ = std::make_shared<LegacyServerSyncList<rt::Ref<LegacyServerBuddy>>>();
  }
  SendSystem(actions::kClearBuddies, -1, {});
  // Raised after the lock is released, with an empty list as its value.
  RaiseEvent(LegacyServerEvent(
      std::string(legacy_events::kBuddyList),
      std::make_shared<const LegacyServerEvent::Params>(
          LegacyServerEvent::Params{{std::string(keys::kBuddyList), LegacyBuddyList()}})));
}

void LegacyServerClient::LoadBuddyList() { SendSystem(actions::kLoadBuddies, -1, {}); }

void LegacyServerClient::SetBuddyBlocked(const std::string& name, bool blocked) {
  rt::Ref<LegacyServerBuddy> buddy = GetBuddyByName(name);
  // An unknown name or a state that is already set ends here, so repeated calls cause neither
  // traffic nor events.
  if (!buddy || buddy->IsBlocked() == blocked) return;
  // The local entry changes before the request is sent, so a listener of the event below already
  // sees the new state.
  buddy->SetBlocked(blocked);
  std::string text(body::kBlockStart);
  text.append(Digit(blocked))
      .append(texts::kTagClose)
      .append(Esc(name))
      .append(body::kNameElementEnd);
  SendSystem(actions::kBlockBuddy, -1, text);
  RaiseEvent(LegacyServerEvent(std::string(legacy_events::kBuddyUpdate),
                               std::make_shared<const LegacyServerEvent::Params>(
                                   LegacyServerEvent::Params{{std::string(keys::kBuddy), buddy}})));
}

void LegacyServerClient::AnswerBuddyPermission(bool allow, const std::string& name) {
  std::string text(body::kAnswerStart);
  // The name is not looked up in the buddy list, so someone who is not on it can be answered too.
  text.append(allow ? texts::kYesText : texts::kNoText)
      .append(texts::kTagClose)
      .append(Esc(name))
      .append(body::kNameElementEnd);
  SendSystem(actions::kBuddyPermission, -1, text);
}

void LegacyServerClient::RequestBuddyRoom(const LegacyServerBuddy& buddy) {
  // A buddy with the id -1 cannot be asked about, because the request identifies the buddy by id
  // alone.
  if (buddy.GetId() == -1) return;
  std::string text(body::kBuddyRoomStart);
  text.append(std::to_string(buddy.GetId())).append(body::kElementEnd);
  // Built without SendSystem because the header needs a second entry: the buddy's id stands there
  // as well as in the body.
  SendSystemMessage({{std::string(texts::kMessageTypeKey), std::string(texts::kSystemTypeName)},
                     {std::string(texts::kBuddyIdKey), std::to_string(buddy.GetId())}},
                    actions::kBuddyRoom, -1, text);
}

void LegacyServerClient::SetBuddyVariables(
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::string text(texts::kVariablesStart);
  for (const auto& [name, value] : variables) {
    std::optional<LegacyValue> old = own_buddy_variables_.Get(name);
    // The type is tested before std::get, which would throw for a stored value of another kind;
    // such a value counts as changed. If mood=ok is stored, a call with mood=ok and age=3 sends
    // only age.
    if (old && std::holds_alternative<std::string>(*old) && std::get<std::string>(*old) == value) {
      continue;
    }
    // Stored as each variable is handled, so a name given twice in one call is compared with its
    // first value the second time.
    own_buddy_variables_.Set(name, value);
    text.append(texts::kVariableStart)
        .append(Esc(name))
        .append(texts::kVariableValueLead)
        .append(Esc(value))
        .append(texts::kVariableEnd);
  }
  text.append(texts::kVariablesEnd);
  // The message goes out even when every variable was unchanged; it then holds a start and an end
  // with no elements.
  SendSystem(actions::kSetBuddyVariables, -1, text);
}

// --- State ---

std::string LegacyServerClient::GetVersion() const {
  return std::to_string(version_major_) + std::string(texts::kVersionSeparator) +
         std::to_string(version_minor_) + std::string(texts::kVersionSeparator) +
         std::to_string(version_sub_);
}

rt::Ref<LegacyServerRoom> LegacyServerClient::GetActiveRoom() {
  // Both checks run before the lock is taken here, since HasRoomList locks the same mutex itself.
  if (!HasRoomList() || !HasActiveRoom()) return nullptr;
  std::lock_guard lock(state_mutex_);
  auto it = rooms_.find(active_room_id_);
  // The table may have changed since the check, or may not hold the active id, so a null result is
  // possible even after both checks passed.
  return it == rooms_.end() ? nullptr : it->second;
}

rt::Ref<LegacyServerRoom> LegacyServerClient::GetRoom(int32_t room_id) {
  // Traces an error when the table is empty; FindRoom does the same lookup silently and can be
  // called on a const client.
  if (!HasRoomList()) return nullptr;
  std::lock_guard lock(state_mutex_);
  auto it = rooms_.find(room_id);
  return it == rooms_.end() ? nullptr : it->second;
}

rt::Ref<LegacyServerRoom> LegacyServerClient::GetRoomByName(std::string_view name) {
  if (!HasRoomList()) return nullptr;
  std::lock_guard lock(state_mutex_);
  // A linear search in table order that returns the first room with exactly this name. The null
  // test covers tables handed in through SetRoomTable, whose entries are not checked there.
  for (const auto& [id, room] : rooms_) {
    if (room && room->Name() == name) return room;
  }
  return nullptr;
}

LegacyRoomTable LegacyServerClient::GetRoomTable() const {
  std::lock_guard lock(state_mutex_);
  // The table is copied, so a caller can walk it without the lock; the room objects in it are
  // shared with the client.
  return rooms_;
}

void LegacyServerClient::SetRoomTable(LegacyRoomTable rooms) {
  std::lock_guard lock(state_mutex_);
  rooms_ = std::move(rooms);
}

void LegacyServerClient::ClearRoomTable() {
  std::lock_guard lock(state_mutex_);
  rooms_.clear();
}

rt::Ref<LegacyServerRoom> LegacyServerClient::FindRoom(int32_t room_id) const {
  std::lock_guard lock(state_mutex_);
  auto it = rooms_.find(room_id);
  return it == rooms_.end() ? nullptr : it->second;
}

void LegacyServerClient::PutRoom(rt::Ref<LegacyServerRoom> room) {
  if (!room) return;
  std::lock_guard lock(state_mutex_);
  // The id is taken before the reference is moved from, so the key does not depend on a moved-out
  // room. A room with the same id is replaced.
  const int32_t id = room->Id();
  rooms_[id] = std::move(room);
}

rt::Ref<LegacyServerRoom> LegacyServerClient::RemoveRoom(int32_t room_id) {
  std::lock_guard lock(state_mutex_);
  auto it = rooms_.find(room_id);
  if (it == rooms_.end()) return nullptr;
  // Moved out before the erase, so the caller gets the removed room and can still report on it.
  rt::Ref<LegacyServerRoom> room = std::move(it->second);
  rooms_.erase(it);
  return room;
}

std::chrono::steady_clock::time_point LegacyServerClient::GetRoundTripStart() const {
  std::lock_guard lock(state_mutex_);
  return round_trip_start_;
}

std::shared_ptr<LegacyServerSyncList<rt::Ref<LegacyServerBuddy>>> LegacyServerClient::GetBuddyList()
    const {
  std::lock_guard lock(state_mutex_);
  // Hands out the shared list itself, not a copy: changes made through it are seen by the client
  // until ClearBuddyList puts another list in its place.
  return buddies_;
}

bool LegacyServerClient::IsBuddy(std::string_view name) const {
  return GetBuddyByName(name) != nullptr;
}

rt::Ref<LegacyServerBuddy> LegacyServerClient::GetBuddyByName(std::string_view name) const {
  // The temporary shared pointer lives until the end of the whole expression, so the list cannot
  // disappear during the search. No match gives null, which IsBuddy relies on.
  return GetBuddyList()
      ->FindFirst([&](const auto& buddy) { return buddy->GetName() == name; })
      .value_or(nullptr);
}

rt::Ref<LegacyServerBuddy> LegacyServerClient::GetBuddyById(int32_t id) const {
  return GetBuddyList()
      ->FindFirst([&](const auto& buddy) { return buddy->GetId() == id; })
      .value_or(nullptr);
}

std::string LegacyServerClient::GetOwnUserName() const {
  std::lock_guard lock(state_mutex_);
  return own_user_name_;
}

void LegacyServerClient::SetOwnUserName(std::string name) {
  std::lock_guard lock(state_mutex_);
  own_user_name_ = std::move(name);
}

std::string LegacyServerClient::GetUploadAddress(int32_t user_id, const std::string& user_name,
                                                 int32_t port) const {
  // Here -1 stands for the own user; an empty name and a port of -1 fall back to the client's own
  // values in the same way. Each is replaced separately, so a foreign id with an empty name is
  // combined with the own name.
  const int32_t id = user_id == -1 ? own_user_id_.load() : user_id;
  const std::string name = user_name.empty() ? GetOwnUserName() : user_name;
  // Only an IPv6 address holds a colon. It needs brackets in a URL, or its colons could not be
  // told from the one before the port.
  const bool v6 = server_address_.find(':') != std::string::npos;
  std::string address(texts::kAddressLead);
  address.append(v6 ? "[" + server_address_ + "]" : server_address_)
      .append(texts::kPortSeparator)
      .append(std::to_string(port == -1 ? http_port_ : port))
      .append(texts::kUploadPathLead)
      .append(std::to_string(id))
      .append(texts::kUploadNameLead)
      .append(PercentEncode(name));
  return address;
}

}  // namespace legacy
