// The 32 actions of the system handler, one function each, in index order.
#include "legacynet/system_handler.h"

#include <any>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "legacynet/entities.h"
#include "legacynet/numbers.h"
#include "legacynet/object_serializer.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/xml_helpers.h"
#include "netwire/faults.h"

namespace legacy {

namespace {

namespace keys = texts::keys;
namespace paths = texts::paths;
namespace names = legacy_events;
using X = LegacyServerXmlHelpers;
using Params = LegacyServerEvent::Params;

// The action text or the id is appended to each of these openings, so each ends in a space.
constexpr std::string_view kUnknownAction = "System handler: unknown action: ";
constexpr std::string_view kNoRoom = ": no room ";
constexpr std::string_view kNoUser = ": no user ";
constexpr std::string_view kBuddyKnown = "System handler: buddy already listed: ";
// A refused version is reported in these words; nothing is read from the message for it.
constexpr std::string_view kVersionRefusedText = "The server refused this client's version.";

// The parameters move into a const table behind a shared pointer, so whoever receives the event
// can read them but not change them through it.
LegacyServerEvent Event(std::string_view name, Params params) {
  return LegacyServerEvent(std::string(name), std::make_shared<const Params>(std::move(params)));
}

std::string Key(std::string_view key) { return std::string(key); }

// The action's own fixed texts for a missing room or user.
std::string Missing(int action, std::string_view what, int32_t id) {
  // With the action text joinAccepted, kNoRoom and id 3 this gives "System handler: joinAccepted:
  // no room 3". The index is not checked, so action must be one that ActionIndex returned.
  return "System handler: " + std::string(texts::actions::kAnswers[action]) + std::string(what) +
         std::to_string(id);
}

// A number that does not parse throws out of the running action, so a case that reads its numbers
// first leaves the client's state untouched by a malformed message.
int32_t Int(const pugi::xml_node& node, std::string_view path) { return X::GetInt(node, path); }
bool Flag(const pugi::xml_node& node, std::string_view path) { return X::GetBool(node, path); }
std::string Text(const pugi::xml_node& node, std::string_view path) {
  return X::GetElementText(node, path);
}
// Gives an empty node, false in a condition, when nothing matches; callers use that to tell an
// absent part of the message from one that is present but empty.
pugi::xml_node Node(const pugi::xml_node& node, std::string_view path) {
  return X::SelectNode(node, path).node();
}
// An entry the action cannot do without: a message that lacks it is malformed.
pugi::xml_node Required(const pugi::xml_node& node, std::string_view path) {
  pugi::xml_node found = Node(node, path);
  // The fault leaves through Run and HandleMessage, so the rest of the action, its event included,
  // does not happen.
  if (!found) throw wire::FormatFault("The message has no {}.", path);
  return found;
}

LegacyBuddyList BuddySnapshot(LegacyServerClient& client) {
  return client.GetBuddyList()->Snapshot();
}

// A buddy entry's variables into table.
void ReadBuddyVariables(const pugi::xml_node& entry, LegacyServerBuddy& buddy) {
  // These entries are read without a type, so their values stay text, unlike those in
  // PopulateVariables. Names the entry does not mention are left alone, which lets action 24 lay
  // an update over the old values.
  for (const pugi::xpath_node& variable : X::SelectNodes(entry, paths::kBuddyVariables)) {
    buddy.SetVariable(X::GetText(variable.node(), paths::kVariableName),
                      X::WholeText(variable.node()));
  }
}

// The variables are not read here: action 24 first has to put the old buddy's table in place, and
// only then may ReadBuddyVariables write the new values into it.
rt::Ref<LegacyServerBuddy> BuddyFrom(const pugi::xml_node& entry) {
  return rt::MakeRef<LegacyServerBuddy>(Int(entry, paths::kEntryId), Text(entry, paths::kEntryName),
                                        Flag(entry, paths::kBuddyOnline),
                                        Flag(entry, paths::kBuddyBlocked));
}

// A room from a room entry, with the entry's variables.
rt::Ref<LegacyServerRoom> RoomFrom(const pugi::xml_node& entry, int32_t user_count,
                                   int32_t spectator_count) {
  // The counts come from the caller because a room list entry brings them, while the room-added
  // action starts its room at 0 and 0.
  auto room = rt::MakeRef<LegacyServerRoom>(
      Int(entry, paths::kRoomEntryId), Text(entry, paths::kEntryName),
      Int(entry, paths::kRoomEntryMaxUsers), Int(entry, paths::kRoomEntryMaxSpectators),
      Flag(entry, paths::kRoomEntryFirstFlag), Flag(entry, paths::kRoomEntryIsGame),
      Flag(entry, paths::kRoomEntryThirdFlag), Flag(entry, paths::kRoomEntryFourthFlag), user_count,
      spectator_count);
  // The client does not know the room yet, so a bad number among the variables discards the new
  // room whole and never puts it into the room table.
  if (pugi::xml_node variables = Node(entry, paths::kEntryVariables)) {
    LegacyServerSystemHandler::PopulateVariables(*room->GetVariables(), variables);
  }
  return room;
}

// A user from a user entry (the join answer's and the user-entered answer's), with its
// variables.
rt::Ref<LegacyServerUser> UserFrom(const pugi::xml_node& entry) {
  // The user is filled completely before it is returned; after a fault in a number or a variable
  // the caller has no half-filled user to add to its room.
  auto user =
      rt::MakeRef<LegacyServerUser>(Int(entry, paths::kEntryId), Text(entry, paths::kEntryName));
  user->SetSecondFlag(Flag(entry, paths::kUserEntryStatus));
  user->SetSpectator(Flag(entry, paths::kUserEntrySpectator));
  user->SetPlayerId(Int(entry, paths::kUserEntryPlayerId));
  if (pugi::xml_node variables = Node(entry, paths::kEntryVariables)) {
    LegacyServerSystemHandler::PopulateVariables(*user->GetVariables(), variables);
  }
  return user;
}

}  // namespace

int LegacyServerSystemHandler::ActionIndex(std::string_view action) {
  // Built on the first call, which the language makes thread-safe for a local static, and never
  // freed, so no destructor runs on it at exit. The keys are views into kAnswers, which has to
  // outlive the table.
  static const auto* const table = [] {
    auto* made = new std::unordered_map<std::string_view, int>(32);
    for (size_t i = 0; i < texts::actions::kAnswers.size(); ++i) {
      // The position in kAnswers is the case number in Run, so reordering that array changes which
      // code an action reaches. If a text appeared twice, emplace would keep the first position.
      made->emplace(texts::actions::kAnswers[i], static_cast<int>(i));
    }
    return made;
  }();
  auto it = table->find(action);
  return it == table->end() ? -1 : it->second;
}

void LegacyServerSystemHandler::HandleMessage(const LegacyMessage& message, std::string_view) {
  // get_if gives null when the variant holds another kind of message, and the document pointer
  // inside may itself be null; both are refused before the document is touched.
  const auto* document = std::get_if<const pugi::xml_document*>(&message);
  if (!document || !*document) {
    throw wire::InvalidCastFault("The system handler reads XML documents only.");
  }
  pugi::xml_node body = Node(**document, texts::kBodyPath);
  const std::string action = X::GetText(body, texts::kActionPath);
  // Without a body element the index is -1 whatever the action text is, so a message of the wrong
  // shape takes the same path as an unknown action: a debug line and no fault.
  const int index = body ? ActionIndex(action) : -1;
  if (index < 0) {
    client_->DebugMessage(std::string(kUnknownAction) + action);
    return;
  }
  Run(index, body);
}

void LegacyServerSystemHandler::PopulateVariables(LegacyVariableTable& table,
                                                  const pugi::xml_node& node,
                                                  LegacyChangedNames* changed) {
  // An absent node means no variables: table and changed stay as they were, so the merging actions
  // can pass on the result of Node unchecked.
  if (!node) return;
  std::unordered_set<std::string> seen;
  // Entries apply in document order, so the last one wins for a repeated name: the numbers x=1 and
  // then x=2 leave 2 in the table and x once in changed.
  for (const pugi::xpath_node& selected : X::SelectNodes(node, paths::kVariableEntries)) {
    const pugi::xml_node entry = selected.node();
    std::string name = X::GetText(entry, paths::kVariableName);
    const std::string tag = X::GetText(entry, paths::kVariableType);
    std::string value = X::WholeText(entry);
    // This has to come before the branches below, which move name away. Names removed by the null
    // tag are listed too, so a listener learns of them.
    if (changed && seen.insert(name).second) changed->push_back(name);
    if (tag == texts::kBoolTag) {
      table.Set(std::move(name), value == texts::kTrueText);
    } else if (tag == texts::kNumberTag) {
      std::optional<double> number = ParseNumber(value);
      if (!number) {
        // Entries before the bad one are already stored when this throws. Name and value are cut
        // to 64 bytes so that long input cannot swell the fault text.
        throw wire::FormatFault("The variable {} is not a number: '{}'.", name.substr(0, 64),
                                value.substr(0, 64));
      }
      table.Set(std::move(name), *number);
    } else if (tag == texts::kStringTag) {
      table.Set(std::move(name), std::move(value));
    } else if (tag == texts::kNullTag) {
      table.Remove(name);
    }
  }
}

void LegacyServerSystemHandler::RaiseConnectionLost() {
  client_->RaiseEvent(LegacyServerEvent(std::string(names::kConnectionLost)));
}

// The cases update the client before they raise their event, so a listener that asks the client
// sees the new state. A refused version is the exception: there the event goes first. action must
// be an index from ActionIndex; any other value does nothing.
void LegacyServerSystemHandler::Run(int action, const pugi::xml_node& body) {
  LegacyServerClient& client = *client_;
  // A function and not a value: only the actions that call it read the room id, so the others do
  // not depend on the message having one.
  const auto room_id = [&] { return Int(body, texts::kRoomIdPath); };
  // The message's room, or a debug line of the action's own.
  const auto room_of = [&](int32_t id) {
    // An unknown id gives an empty Ref after the debug line, and each caller has to leave its case
    // on that before it uses the room.
    rt::Ref<LegacyServerRoom> room = client.GetRoom(id);
    if (!room) client.DebugMessage(Missing(action, kNoRoom, id));
    return room;
  };
  // room is dereferenced unchecked, so this may be called only with a room that room_of has found.
  const auto user_of = [&](const rt::Ref<LegacyServerRoom>& room, int32_t id) {
    rt::Ref<LegacyServerUser> user = room->GetUser(id);
    if (!user) client.DebugMessage(Missing(action, kNoUser, id));
    return user;
  };

  switch (action) {
    case 0:  // version accepted
      // Comes before the event, so a listener to the connection result finds the client already
      // marked as connected.
      client.SetConnected(true);
      client.RaiseEvent(Event(names::kConnectionResult, {{Key(keys::kSuccess), true}}));
      return;
    case 1:  // version refused: the session cannot go on, so it ends here
      // Raised ahead of Disconnect, so the reason for the refusal precedes whatever the disconnect
      // itself sets off.
      client.RaiseEvent(Event(
          names::kConnectionResult,
          {{Key(keys::kSuccess), false}, {Key(keys::kError), std::string(kVersionRefusedText)}}));
      client.Disconnect();
      return;
    case 2: {  // login accepted
      const int32_t id = Int(body, paths::kOwnUserId);
      const int32_t flag = Int(body, paths::kOwnUserFlag);
      std::string name = X::GetText(body, paths::kOwnUserName);
      // Only 1 sets the flag; 0, 2 or -1 clear it. Id and flag were both read above, so a
      // malformed one throws before the own user is half changed.
      client.SetOwnUserFlag(flag == 1);
      client.SetOwnUserId(id);
      client.SetOwnUserName(name);
      // Login puts the player number at -1, the value that also marks a spectator in action 31;
      // action 7 sets the number that comes with a room.
      client.SetOwnPlayerNumber(-1);
      // Called before the event is raised, so the follow-up precedes anything a login listener
      // sends in answer.
      client.SendLoginFollowUp();
      client.RaiseEvent(Event(names::kLoginResult, {{Key(keys::kSuccess), true},
                                                    {Key(keys::kName), std::move(name)},
                                                    {Key(keys::kError), std::string()}}));
      return;
    }
    case 3:  // login refused
      client.RaiseEvent(
          Event(names::kLoginResult,
                {{Key(keys::kSuccess), false}, {Key(keys::kError), Text(body, paths::kError)}}));
      return;
    case 4:  // logout
      client.ResetKeepConnection();
      client.RaiseEvent(LegacyServerEvent(std::string(names::kLogout)));
      return;
    case 5: {  // room list
      // The new table is built beside the old one and put in place at the end. Rooms the list does
      // not name therefore drop out, and a fault in a later entry leaves the old table installed.
      const LegacyRoomTable old = client.GetRoomTable();
      LegacyRoomTable fresh;
      for (const pugi::xpath_node& selected : X::SelectNodes(body, paths::kRoomEntries)) {
        const pugi::xml_node entry = selected.node();
        rt::Ref<LegacyServerRoom> room = RoomFrom(entry, Int(entry, paths::kRoomEntryUserCount),
                                                  Int(entry, paths::kRoomEntrySpectatorCount));
        auto known = old.find(room->Id());
        if (known != old.end() && known->second) {
          // A room already known keeps its users and its variables; what the list brings is
          // merged into them, so neither the old nor the new values are lost.
          std::shared_ptr<LegacyVariableTable> variables = known->second->GetVariables();
          // A listed value wins over a known one: known a=1 and b=2 with listed b=3 and c=4 end as
          // a=1, b=3, c=4.
          for (auto& [name, value] : room->GetVariables()->Snapshot()) {
            variables->Set(std::move(name), std::move(value));
          }
          room->SetVariables(std::move(variables));
          // The user objects carry over because only counts are read from a list entry; the counts
          // themselves stay as the entry gave them.
          room->SetUsers(known->second->GetUsers());
        }
        // The id is taken before the move empties room. A second entry with the same id replaces
        // the first.
        const int32_t id = room->Id();
        fresh[id] = std::move(room);
      }
      // The client gets its table from fresh before the event takes fresh over by move; both
      // tables refer to the same room objects.
      client.SetRoomTable(fresh);
      client.RaiseEvent(Event(names::kRoomList, {{Key(keys::kRooms), std::move(fresh)}}));
      return;
    }
    case 6: {  // user count: an unknown room is dropped without a word
      const int32_t users = Int(body, paths::kUserCount);
      const int32_t spectators = Int(body, paths::kSpectatorCount);
      rt::Ref<LegacyServerRoom> room = client.FindRoom(room_id());
      if (!room) return;
      room->SetUserCount(users);
      room->SetSpectatorCount(spectators);
      client.RaiseEvent(Event(names::kUserCountChange, {{Key(keys::kRoom), room}}));
      return;
    }
    case 7: {  // join accepted
      const int32_t id = room_id();
      const pugi::xml_node user_list = Node(body, paths::kUserList);
      const int32_t player_id = Int(body, paths::kPlayerId);
      // Set before the lookup, so the active room id names the joined room even when the room
      // table has no entry for it.
      client.SetActiveRoomId(id);
      rt::Ref<LegacyServerRoom> room = room_of(id);
      if (!room) return;
      // The message brings the room's user list, so the old users go before the loop below adds
      // the new ones; otherwise users who had left would remain.
      room->ClearUsers();
      client.SetOwnPlayerNumber(player_id);
      room->SetOwnPlayerIndex(player_id);
      if (pugi::xml_node variables = Node(body, paths::kVariables)) {
        // Cleared only when the message has a variables element: without one the room keeps its
        // variables, with an empty one it ends up with none.
        room->ClearVariables();
        PopulateVariables(*room->GetVariables(), variables);
      }
      for (const pugi::xpath_node& entry : X::SelectNodes(user_list, paths::kUserEntries)) {
        rt::Ref<LegacyServerUser> user = UserFrom(entry.node());
        room->AddUser(user, user->GetId());
      }
      // The flag falls before the event, so a listener already finds this join settled. Action 8
      // does the same for a refusal.
      client.SetJoinPending(false);
      client.RaiseEvent(Event(names::kRoomJoined, {{Key(keys::kRoom), room}}));
      return;
    }
    case 8:  // join refused
      client.SetJoinPending(false);
      client.RaiseEvent(Event(names::kJoinError, {{Key(keys::kError), Text(body, paths::kError)}}));
      return;
    case 9: {  // user entered
      const int32_t id = room_id();
      rt::Ref<LegacyServerRoom> room = room_of(id);
      if (!room) return;
      // Comes after the room test, so for an unknown room the result is the debug line, even if
      // the user entry is missing as well.
      const pugi::xml_node entry = Required(body, paths::kNewUser);
      rt::Ref<LegacyServerUser> user = UserFrom(entry);
      room->AddUser(user, user->GetId());
      client.RaiseEvent(
          Event(names::kUserEntered, {{Key(keys::kRoomId), id}, {Key(keys::kUser), user}}));
      return;
    }
    case 10: {  // user left: an unknown user is dropped without a word
      const int32_t user_id = Int(body, paths::kUserId);
      const int32_t id = room_id();
      rt::Ref<LegacyServerRoom> room = room_of(id);
      if (!room) return;
      rt::Ref<LegacyServerUser> user = room->GetUser(user_id);
      if (!user) return;
      // Copied out before the removal, since the event carries the id and the name instead of the
      // user object.
      std::string name = user->Name();
      room->RemoveUser(user_id);
      client.RaiseEvent(Event(names::kUserLeft, {{Key(keys::kRoomId), id},
                                                 {Key(keys::kUserId), user_id},
                                                 {Key(keys::kUserName), std::move(name)}}));
      return;
    }
    case 11:    // public message
    case 12:    // private message
    case 14: {  // targeted message
      const int32_t id = room_id();
      const int32_t user_id = Int(body, paths::kUserId);
      // Entities are turned back into characters here, so listeners get the text as it was
      // written.
      std::string text = LegacyServerEntities::Unescape(Text(body, paths::kMessageText));
      rt::Ref<LegacyServerRoom> room = room_of(id);
      if (!room) return;
      rt::Ref<LegacyServerUser> sender = user_of(room, user_id);
      if (!sender) return;
      // The three kinds differ only in what their events carry beside text and sender: the public
      // one adds the room id, the private one the room and user ids, the targeted one nothing.
      if (action == 11) {
        client.RaiseEvent(Event(names::kPublicMessage, {{Key(keys::kMessage), std::move(text)},
                                                        {Key(keys::kSender), sender},
                                                        {Key(keys::kRoomId), id}}));
      } else if (action == 12) {
        client.RaiseEvent(Event(names::kPrivateMessage, {{Key(keys::kMessage), std::move(text)},
                                                         {Key(keys::kSender), sender},
                                                         {Key(keys::kRoomId), id},
                                                         {Key(keys::kUserId), user_id}}));
      } else {
        client.RaiseEvent(Event(names::kTargetedMessage, {{Key(keys::kMessage), std::move(text)},
                                                          {Key(keys::kSender), sender}}));
      }
      return;
    }
    case 13:  // server message
      client.RaiseEvent(Event(names::kServerMessage,
                              {{Key(keys::kMessage),
                                LegacyServerEntities::Unescape(Text(body, paths::kMessageText))}}));
      return;
    case 15: {  // object
      const int32_t id = room_id();
      const int32_t user_id = Int(body, paths::kUserId);
      const std::string data = Text(body, paths::kDataText);
      rt::Ref<LegacyServerRoom> room = room_of(id);
      if (!room) return;
      rt::Ref<LegacyServerUser> sender = user_of(room, user_id);
      if (!sender) return;
      // Deserialised only once room and sender are found, so data from an unknown user is never
      // parsed.
      rt::Ref<LegacyServerDataObject> object =
          LegacyServerObjectSerializer::Instance().Deserialize(data);
      client.RaiseEvent(Event(names::kObjectReceived,
                              {{Key(keys::kObject), object}, {Key(keys::kSender), sender}}));
      return;
    }
    case 16: {  // room variables: merged, not cleared
      rt::Ref<LegacyServerRoom> room = room_of(room_id());
      if (!room) return;
      LegacyChangedNames changed;
      // A message without a variables element changes nothing but still raises the event, with an
      // empty list of names.
      PopulateVariables(*room->GetVariables(), Node(body, paths::kVariables), &changed);
      client.RaiseEvent(
          Event(names::kRoomVariablesUpdate,
                {{Key(keys::kRoom), room}, {Key(keys::kChangedVariables), std::move(changed)}}));
      return;
    }
    case 17: {  // room added
      rt::Ref<LegacyServerRoom> room = RoomFrom(Required(body, paths::kRoom), 0, 0);
      client.PutRoom(room);
      client.RaiseEvent(Event(names::kRoomAdded, {{Key(keys::kRoom), room}}));
      return;
    }
    case 18: {  // room deleted
      rt::Ref<LegacyServerRoom> room = client.RemoveRoom(Int(body, paths::kRoomId));
      client.RaiseEvent(Event(names::kRoomDeleted, {{Key(keys::kRoom), room}}));
      return;
    }
    case 19: {  // initial answer: the session key, which no log line may show from now on
      std::string key = Text(body, paths::kSessionKey);
      // Must precede the event, since a debug line written while it is handled could otherwise
      // show the key. The key is moved into the event only after this call has had it.
      client.RememberSecret(key);
      client.RaiseEvent(Event(names::kInitialAnswer, {{Key(keys::kValue), std::move(key)}}));
      return;
    }
    case 20: {  // round trip, on the monotonic clock the request started it on
      const std::chrono::duration<double, std::milli> elapsed =
          std::chrono::steady_clock::now() - client.GetRoundTripStart();
      // A start 41.6 ms ago gives 42. nearbyint follows the current rounding mode, by default
      // halves to the even number, so 42.5 gives 42 as well.
      const double rounded = std::nearbyint(elapsed.count());
      // Tested before the cast, because converting a double outside the int32_t range is
      // undefined. The upper limit, 2147483647 ms, is a little under 25 days. The negated form
      // would catch NaN too.
      if (!(rounded >= std::numeric_limits<int32_t>::min() &&
            rounded <= std::numeric_limits<int32_t>::max())) {
        throw wire::OverflowFault("The round trip took too long to count.");
      }
      client.RaiseEvent(Event(names::kRoundTripAnswer,
                              {{Key(keys::kMilliseconds), static_cast<int32_t>(rounded)}}));
      return;
    }
    case 21: {  // user variables: merged
      const int32_t user_id = Int(body, paths::kUserId);
      rt::Ref<LegacyServerRoom> room = room_of(room_id());
      if (!room) return;
      rt::Ref<LegacyServerUser> user = user_of(room, user_id);
      if (!user) return;
      LegacyChangedNames changed;
      PopulateVariables(*user->GetVariables(), Node(body, paths::kVariables), &changed);
      client.RaiseEvent(
          Event(names::kUserVariablesUpdate,
                {{Key(keys::kUser), user}, {Key(keys::kChangedVariables), std::move(changed)}}));
      return;
    }
    case 22:  // error report
      client.RaiseEvent(
          Event(names::kErrorReport, {{Key(keys::kError), Text(body, paths::kError)}}));
      return;
    case 23: {  // buddy list
      auto buddies = client.GetBuddyList();
      // The message replaces the whole list, so buddies and own variables are both emptied before
      // the new ones are read.
      buddies->Clear();
      LegacyVariableTable& own = client.GetOwnBuddyVariables();
      own.Clear();
      for (const pugi::xpath_node& variable : X::SelectNodes(body, paths::kOwnBuddyVariables)) {
        own.Set(X::GetText(variable.node(), paths::kVariableName), X::WholeText(variable.node()));
      }
      for (const pugi::xpath_node& entry : X::SelectNodes(body, paths::kBuddyEntries)) {
        rt::Ref<LegacyServerBuddy> buddy = BuddyFrom(entry.node());
        // Done before Add, so the buddy enters the list with its variables already in place.
        ReadBuddyVariables(entry.node(), *buddy);
        buddies->Add(std::move(buddy));
      }
      client.RaiseEvent(Event(names::kBuddyList, {{Key(keys::kBuddyList), BuddySnapshot(client)}}));
      return;
    }
    case 24: {  // buddy changed: keeps the local blocked flag and moves to the end
      const pugi::xml_node entry = Node(body, paths::kBuddy);
      // Without a buddy entry this answer is an error report: its text goes out and the list stays
      // as it is.
      if (!entry) {
        client.RaiseEvent(
            Event(names::kBuddyListError, {{Key(keys::kError), Text(body, paths::kError)}}));
        return;
      }
      rt::Ref<LegacyServerBuddy> fresh = BuddyFrom(entry);
      auto buddies = client.GetBuddyList();
      // Matched by name and not by id, so the buddy is found even when the update brings another
      // id.
      const auto same_name = [&](const rt::Ref<LegacyServerBuddy>& buddy) {
        return buddy->GetName() == fresh->GetName();
      };
      std::optional<rt::Ref<LegacyServerBuddy>> old = buddies->FindFirst(same_name);
      // An update for someone who is not on the list is ignored; adding is left to actions 23 and
      // 25.
      if (!old) return;
      // The order of these three calls matters. The old blocked flag overrides the one read from
      // the entry, and the old variables go in before the entry's own, so new values win and
      // unmentioned ones stay.
      fresh->SetBlocked((*old)->IsBlocked());
      fresh->SetVariables((*old)->GetVariables());
      ReadBuddyVariables(entry, *fresh);
      // The list is searched again here, so if the buddy has gone since FindFirst the update is
      // dropped without an event.
      if (!buddies->MoveToEndReplacing(same_name, fresh)) return;
      client.RaiseEvent(Event(names::kBuddyUpdate, {{Key(keys::kBuddy), fresh}}));
      return;
    }
    case 25: {  // buddy added
      const pugi::xml_node entry = Required(body, paths::kBuddy);
      const int32_t id = Int(entry, paths::kEntryId);
      // Checked by id before a buddy is built, so a repeated add leaves the listed one and its
      // state untouched.
      if (client.GetBuddyById(id)) {
        client.DebugMessage(std::string(kBuddyKnown) + std::to_string(id));
        return;
      }
      rt::Ref<LegacyServerBuddy> buddy = BuddyFrom(entry);
      ReadBuddyVariables(entry, *buddy);
      client.GetBuddyList()->Add(buddy);
      client.RaiseEvent(Event(names::kBuddyList, {{Key(keys::kBuddyList), BuddySnapshot(client)}}));
      return;
    }
    case 26: {  // the rooms a buddy is in
      const std::string text = X::GetText(body, paths::kIdList);
      LegacyIdList ids;
      // An empty text means no rooms and gives an empty list. The loop alone would find one empty
      // piece in it and try to parse that as an id.
      if (!text.empty()) {
        size_t start = 0;
        for (;;) {
          // With S as the separator, 4S12 takes two rounds: end is 1 and the piece is 4, then
          // start is 2, end is npos and the piece is 12.
          const size_t end = text.find_first_of(texts::kIdSeparator, start);
          const std::string_view piece =
              std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
          std::optional<int32_t> id = ParseInt32(piece);
          // One bad id refuses the whole message, so listeners never get a partial list.
          if (!id) throw wire::FormatFault("A room id is not a number: '{}'.", piece.substr(0, 64));
          ids.push_back(*id);
          if (end == std::string::npos) break;
          start = end + 1;
        }
      }
      client.RaiseEvent(Event(names::kBuddyRoomList, {{Key(keys::kIdList), std::move(ids)}}));
      return;
    }
    case 27:  // room left
      client.RaiseEvent(Event(names::kRoomLeft, {{Key(keys::kRoomId), Int(body, paths::kRoomId)}}));
      return;
    case 28: {  // a spectator became a player
      const int32_t player_id = Int(body, paths::kPlayerId);
      rt::Ref<LegacyServerRoom> room = room_of(room_id());
      if (!room) return;
      // A number above 0 means the switch succeeded. One person then moves between the counts: 3
      // users and 2 spectators become 4 and 1.
      if (player_id > 0) {
        room->SetUserCount(room->UserCount() + 1);
        room->SetSpectatorCount(room->SpectatorCount() - 1);
      }
      // A named user id means the switch is someone else's: that user's record is updated if the
      // room has it, and no event is raised. Without one the answer concerns the own user.
      if (X::Has(body, paths::kOtherUserId)) {
        if (rt::Ref<LegacyServerUser> other = room->GetUser(Int(body, paths::kOtherUserId))) {
          other->SetSpectator(false);
          other->SetPlayerId(player_id);
        }
        return;
      }
      client.SetOwnPlayerNumber(player_id);
      client.RaiseEvent(Event(names::kSwitchedToPlayer, {{Key(keys::kSuccess), player_id > 0},
                                                         {Key(keys::kPlayerId), player_id},
                                                         {Key(keys::kRoom), room}}));
      return;
    }
    case 29: {  // buddy permission request
      std::string message;
      // The text is optional; without it the event still has the message key, with an empty text.
      if (X::Has(body, paths::kMessageText)) {
        message = LegacyServerEntities::Unescape(Text(body, paths::kMessageText));
      }
      client.RaiseEvent(Event(names::kBuddyPermissionRequest,
                              {{Key(keys::kSender), Text(body, paths::kSenderName)},
                               {Key(keys::kMessage), std::move(message)}}));
      return;
    }
    case 30: {  // buddy removed
      const std::string name = Text(body, paths::kSenderName);
      auto buddies = client.GetBuddyList();
      // If no buddy has this name the list is unchanged, so no event is raised.
      if (!buddies->RemoveFirst(
              [&](const rt::Ref<LegacyServerBuddy>& buddy) { return buddy->GetName() == name; })) {
        return;
      }
      client.RaiseEvent(Event(names::kBuddyList, {{Key(keys::kBuddyList), BuddySnapshot(client)}}));
      return;
    }
    case 31: {  // a player became a spectator
      const int32_t player_id = Int(body, paths::kPlayerId);
      rt::Ref<LegacyServerRoom> room = room_of(room_id());
      if (!room) return;
      const bool other_named = X::Has(body, paths::kOtherUserId);
      // Here -1 marks success, where action 28 has a number above 0. The counts move the other
      // way: 4 users and 1 spectator become 3 and 2.
      if (player_id == -1) {
        room->SetUserCount(room->UserCount() - 1);
        room->SetSpectatorCount(room->SpectatorCount() + 1);
        if (other_named) {
          if (rt::Ref<LegacyServerUser> other = room->GetUser(Int(body, paths::kOtherUserId))) {
            other->SetSpectator(true);
            other->SetPlayerId(-1);
          }
          return;
        }
      } else if (other_named) {
        // Another user's switch did not succeed, so nothing has changed and no event is raised.
        return;
      }
      // Reached for the own user in both outcomes; the success key tells listeners whether
      // player_id is the spectator's -1 or another number.
      client.SetOwnPlayerNumber(player_id);
      client.RaiseEvent(Event(names::kSwitchedToSpectator, {{Key(keys::kSuccess), player_id == -1},
                                                            {Key(keys::kPlayerId), player_id},
                                                            {Key(keys::kRoom), room}}));
      return;
    }
    default:
      return;
  }
}

}  // namespace legacy
