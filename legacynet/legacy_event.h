// The legacy client's events: a record with a name and a parameter table, the 34 class-wide
// subscriber fields (every client raises into the same fields), the dispatch that takes the
// parameters out of the table and converts them to the event's signature, and the queue a
// client in queued mode keeps its events in until its owner pumps them.
//
//   auto id = LegacyServerEvent::connection_result.Add([](bool ok, const std::string& error) {});
//   DispatchLegacyEvent(LegacyServerEvent(legacy_events::kConnectionResult, params));
//   LegacyServerEvent::connection_result.Remove(id);
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "legacynet/data_object.h"
#include "legacynet/records.h"
#include "runtime/object.h"

namespace legacy {

namespace legacy_events {
// Connects raised names to typed callbacks. A name's position in kNames is the event number the
// dispatch switches on; the fields and callback types have their own numbering, equal to it for 0
// to 18 and 29 to 33 but not in between. An event travels as a name with a shared constant
// parameter table, straight to the dispatch or first through a LegacyEventQueue. Each field keeps
// its subscribers in a list that is replaced rather than edited, so they are called without
// holding the field's lock.
inline constexpr std::string_view kServerMessage = "serverMessage";
inline constexpr std::string_view kBuddyList = "buddyList";
inline constexpr std::string_view kBuddyListError = "buddyListError";
// Needs a buddy record that is not null; without one the dispatch stops before calling a
// subscriber.
inline constexpr std::string_view kBuddyUpdate = "buddyUpdate";
inline constexpr std::string_view kBuddyPermissionRequest = "buddyPermissionRequest";
inline constexpr std::string_view kBuddyRoomList = "buddyRoomList";
// LoadConfig raises this when the document cannot be read; one that is read but does not parse
// makes it throw instead.
inline constexpr std::string_view kConfigurationError = "configurationError";
// LoadConfig raises this only when it was not asked to connect; otherwise it goes on to the
// connection without it.
inline constexpr std::string_view kConfigurationLoaded = "configurationLoaded";
// The success flag is required, while a missing error text is delivered as empty, so a success
// need not carry one.
inline constexpr std::string_view kConnectionResult = "connectionResult";
inline constexpr std::string_view kConnectionLost = "connectionLost";
inline constexpr std::string_view kErrorReport = "errorReport";
inline constexpr std::string_view kDebugMessage = "debugMessage";
inline constexpr std::string_view kExtensionResponse = "extensionResponse";
inline constexpr std::string_view kRoomJoined = "roomJoined";
inline constexpr std::string_view kJoinError = "joinError";
inline constexpr std::string_view kLoginResult = "loginResult";
inline constexpr std::string_view kLogout = "logout";
inline constexpr std::string_view kTargetedMessage = "targetedMessage";
inline constexpr std::string_view kObjectReceived = "objectReceived";
// The first name whose two numbers differ: event 19 is delivered through field 20.
inline constexpr std::string_view kPrivateMessage = "privateMessage";
inline constexpr std::string_view kPublicMessage = "publicMessage";
inline constexpr std::string_view kInitialAnswer = "initialAnswer";
inline constexpr std::string_view kRoomAdded = "roomAdded";
// The one event whose room may be missing; subscribers then get a null reference.
inline constexpr std::string_view kRoomDeleted = "roomDeleted";
inline constexpr std::string_view kRoomLeft = "roomLeft";
inline constexpr std::string_view kRoomList = "roomList";
inline constexpr std::string_view kRoomVariablesUpdate = "roomVariablesUpdate";
inline constexpr std::string_view kRoundTripAnswer = "roundTripAnswer";
// Event 28 is delivered through field 19. That shift is why events 19 to 27 each have a field
// number one higher than their own.
inline constexpr std::string_view kSwitchedToSpectator = "switchedToSpectator";
inline constexpr std::string_view kSwitchedToPlayer = "switchedToPlayer";
inline constexpr std::string_view kUserCountChange = "userCountChange";
inline constexpr std::string_view kUserEntered = "userEntered";
// Carries the user's id and name instead of the record that userEntered carries.
inline constexpr std::string_view kUserLeft = "userLeft";
inline constexpr std::string_view kUserVariablesUpdate = "userVariablesUpdate";

// By event number.
inline constexpr std::array<std::string_view, 34> kNames = {kServerMessage,
                                                            kBuddyList,
                                                            kBuddyListError,
                                                            kBuddyUpdate,
                                                            kBuddyPermissionRequest,
                                                            kBuddyRoomList,
                                                            kConfigurationError,
                                                            kConfigurationLoaded,
                                                            kConnectionResult,
                                                            kConnectionLost,
                                                            kErrorReport,
                                                            kDebugMessage,
                                                            kExtensionResponse,
                                                            kRoomJoined,
                                                            kJoinError,
                                                            kLoginResult,
                                                            kLogout,
                                                            kTargetedMessage,
                                                            kObjectReceived,
                                                            kPrivateMessage,
                                                            kPublicMessage,
                                                            kInitialAnswer,
                                                            kRoomAdded,
                                                            kRoomDeleted,
                                                            kRoomLeft,
                                                            kRoomList,
                                                            kRoomVariablesUpdate,
                                                            kRoundTripAnswer,
                                                            kSwitchedToSpectator,
                                                            kSwitchedToPlayer,
                                                            kUserCountChange,
                                                            kUserEntered,
                                                            kUserLeft,
                                                            kUserVariablesUpdate};
}  // namespace legacy_events

// The shapes of the event arguments that are not texts, numbers or records.
using LegacyBuddyList = std::vector<rt::Ref<LegacyServerBuddy>>;
using LegacyIdList = std::vector<int32_t>;
using LegacyRoomTable = std::map<int32_t, rt::Ref<LegacyServerRoom>>;
using LegacyChangedNames = std::vector<std::string>;
using LegacyPayload = rt::Ref<rt::Object>;

// The callback types, numbered by subscriber field.
using LegacyServerEvent00Handler = std::function<void(const std::string& message)>;
using LegacyServerEvent01Handler = std::function<void(const LegacyBuddyList& buddies)>;
using LegacyServerEvent02Handler = std::function<void(const std::string& error)>;
using LegacyServerEvent03Handler = std::function<void(const rt::Ref<LegacyServerBuddy>& buddy)>;
using LegacyServerEvent04Handler =
    std::function<void(const std::string& sender, const std::string& message)>;
using LegacyServerEvent05Handler = std::function<void(const LegacyIdList& room_ids)>;
using LegacyServerEvent06Handler = std::function<void(const std::string& message)>;
using LegacyServerEvent07Handler = std::function<void()>;
using LegacyServerEvent08Handler = std::function<void(bool success, const std::string& error)>;
using LegacyServerEvent09Handler = std::function<void()>;
using LegacyServerEvent10Handler = std::function<void(const std::string& error)>;
using LegacyServerEvent11Handler = std::function<void(const std::string& message)>;
using LegacyServerEvent12Handler =
    std::function<void(const LegacyPayload& data, const std::string& payload_type)>;
using LegacyServerEvent13Handler = std::function<void(const rt::Ref<LegacyServerRoom>& room)>;
using LegacyServerEvent14Handler = std::function<void(const std::string& error)>;
using LegacyServerEvent15Handler =
    std::function<void(bool success, const std::string& name, const std::string& error)>;
using LegacyServerEvent16Handler = std::function<void()>;
using LegacyServerEvent17Handler =
    std::function<void(const std::string& message, const rt::Ref<LegacyServerUser>& sender)>;
using LegacyServerEvent18Handler = std::function<void(const rt::Ref<LegacyServerDataObject>& object,
                                                      const rt::Ref<LegacyServerUser>& sender)>;
using LegacyServerEvent19Handler =
    std::function<void(bool success, int32_t player_id, const rt::Ref<LegacyServerRoom>& room)>;
using LegacyServerEvent20Handler =
    std::function<void(const std::string& message, const rt::Ref<LegacyServerUser>& sender,
                       int32_t room_id, int32_t user_id)>;
using LegacyServerEvent21Handler = std::function<void(
    const std::string& message, const rt::Ref<LegacyServerUser>& sender, int32_t room_id)>;
using LegacyServerEvent22Handler = std::function<void(const std::string& value)>;
using LegacyServerEvent23Handler = std::function<void(const rt::Ref<LegacyServerRoom>& room)>;
using LegacyServerEvent24Handler = std::function<void(const rt::Ref<LegacyServerRoom>& room)>;
using LegacyServerEvent25Handler = std::function<void(int32_t room_id)>;
using LegacyServerEvent26Handler = std::function<void(const LegacyRoomTable& rooms)>;
using LegacyServerEvent27Handler =
    std::function<void(const rt::Ref<LegacyServerRoom>& room, const LegacyChangedNames& changed)>;
using LegacyServerEvent28Handler = std::function<void(int32_t milliseconds)>;
using LegacyServerEvent29Handler =
    std::function<void(bool success, int32_t player_id, const rt::Ref<LegacyServerRoom>& room)>;
using LegacyServerEvent30Handler = std::function<void(const rt::Ref<LegacyServerRoom>& room)>;
using LegacyServerEvent31Handler =
    std::function<void(int32_t room_id, const rt::Ref<LegacyServerUser>& user)>;
using LegacyServerEvent32Handler =
    std::function<void(int32_t room_id, int32_t user_id, const std::string& user_name)>;
using LegacyServerEvent33Handler =
    std::function<void(const rt::Ref<LegacyServerUser>& user, const LegacyChangedNames& changed)>;

// A multicast list of one callback type. Adding or removing replaces the list, so a dispatch
// that has taken the list keeps calling the one it took. Safe from any thread.
template <typename Handler>
class LegacyEventField {
 public:
  using Id = uint64_t;
  using List = std::vector<std::pair<Id, Handler>>;

  // An empty handler is not added; its id removes nothing.
  Id Add(Handler handler) {
    // The id 0 is kept for this case. Real ids start at 1, so removing 0 matches no entry.
    if (!handler) return 0;
    std::lock_guard lock(mutex_);
    // The list is copied because a dispatch may be reading the current one without the lock. The
    // handlers are copied with it, so state captured by value is duplicated; state that must be
    // shared belongs behind a reference or pointer.
    auto next = std::make_shared<List>(list_ ? *list_ : List());
    // Appending keeps the call order equal to the order of adding. Ids only count up and are not
    // given again after a removal: adding two handlers, removing the first and adding another
    // gives 1, 2 and 3.
    next->emplace_back(++last_id_, std::move(handler));
    list_ = std::move(next);
    return last_id_;
  }
  // Ids are counted per field, so one must go back to the field that gave it: an id of 1 from
  // another field would remove this field's first handler. An unknown or already removed id leaves
  // the entries as they were.
  void Remove(Id id) {
    std::lock_guard lock(mutex_);
    if (!list_) return;
    auto next = std::make_shared<List>(*list_);
    std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
    // A dispatch already under way may still call the removed handler after this returns, so
    // whatever the handler captures must stay alive until that dispatch ends.
    list_ = std::move(next);
  }
  // The caller shares ownership, so the list survives being replaced while it is read. The lock is
  // released on return, which lets a handler add or remove on its own field without deadlock; such
  // a change takes effect from the next snapshot.
  std::shared_ptr<const List> Snapshot() const {
    std::lock_guard lock(mutex_);
    return list_;
  }
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return list_ ? list_->size() : 0;
  }

 private:
  // Mutable because the const readers lock it as well.
  mutable std::mutex mutex_;
  // Null until the first Add. Removing the last handler leaves an empty list, not null, so readers
  // must allow for both.
  std::shared_ptr<const List> list_;
  // The last id given, so the next handler gets this plus one. It changes only under the lock,
  // which keeps ids unique within the field.
  Id last_id_ = 0;
};

// Copying an event copies its name but shares its table, so copies see the same parameters. The
// class also holds the subscriber fields, which belong to no instance: a handler added once hears
// every client's events and stays until removed by id.
class LegacyServerEvent {
 public:
  using Params = std::unordered_map<std::string, std::any>;

  // Events without parameters may carry no table.
  explicit LegacyServerEvent(std::string name, std::shared_ptr<const Params> params = nullptr)
      : name_(std::move(name)), params_(std::move(params)) {}

  const std::string& GetName() const { return name_; }
  // Null when there is no table or no entry under key.
  const std::any* GetParam(std::string_view key) const;
  // Null for an event built without a table, so it must be tested before use.
  const std::shared_ptr<const Params>& Parameters() const { return params_; }

  // The subscriber fields, in field order (the number is the field's and its callback type's).
  static inline LegacyEventField<LegacyServerEvent00Handler> server_message;
  // A missing list reaches the handlers as an empty one, so they cannot tell the two apart.
  static inline LegacyEventField<LegacyServerEvent01Handler> buddy_list;
  static inline LegacyEventField<LegacyServerEvent02Handler> buddy_list_error;
  static inline LegacyEventField<LegacyServerEvent03Handler> buddy_update;
  static inline LegacyEventField<LegacyServerEvent04Handler> buddy_permission_request;
  static inline LegacyEventField<LegacyServerEvent05Handler> buddy_room_list;
  static inline LegacyEventField<LegacyServerEvent06Handler> configuration_error;
  static inline LegacyEventField<LegacyServerEvent07Handler> configuration_loaded;
  static inline LegacyEventField<LegacyServerEvent08Handler> connection_result;
  static inline LegacyEventField<LegacyServerEvent09Handler> connection_lost;
  static inline LegacyEventField<LegacyServerEvent10Handler> error_report;
  // Besides ordinary debug events, this field gets the failure text of other events whose dispatch
  // stopped. Those calls bypass DispatchLegacyEvent, and a handler that throws during one is only
  // reported to standard output.
  static inline LegacyEventField<LegacyServerEvent11Handler> debug_message;
  // The payload comes as a plain object reference that may be null, so a handler must test it and
  // find its real type before use.
  static inline LegacyEventField<LegacyServerEvent12Handler> extension_response;
  static inline LegacyEventField<LegacyServerEvent13Handler> room_joined;
  static inline LegacyEventField<LegacyServerEvent14Handler> join_error;
  static inline LegacyEventField<LegacyServerEvent15Handler> login_result;
  static inline LegacyEventField<LegacyServerEvent16Handler> logout;
  static inline LegacyEventField<LegacyServerEvent17Handler> targeted_message;
  // Both the object and the sender must be present and not null, or no handler is called.
  static inline LegacyEventField<LegacyServerEvent18Handler> object_received;
  // Field 19, served by event number 28. Route names each field directly, so the position here
  // does not affect which event reaches it; the order of kNames does.
  static inline LegacyEventField<LegacyServerEvent19Handler> switched_to_spectator;
  // The last two arguments are the room id and then the user id. Both are int32_t, so a handler
  // that swaps them still compiles.
  static inline LegacyEventField<LegacyServerEvent20Handler> private_message;
  static inline LegacyEventField<LegacyServerEvent21Handler> public_message;
  static inline LegacyEventField<LegacyServerEvent22Handler> initial_answer;
  static inline LegacyEventField<LegacyServerEvent23Handler> room_added;
  // Handlers must test the room for null, unlike those of room_added, whose room is checked before
  // delivery.
  static inline LegacyEventField<LegacyServerEvent24Handler> room_deleted;
  // Carries only the room's id, so a handler that needs the record must look it up itself.
  static inline LegacyEventField<LegacyServerEvent25Handler> room_left;
  static inline LegacyEventField<LegacyServerEvent26Handler> room_list;
  static inline LegacyEventField<LegacyServerEvent27Handler> room_variables_update;
  static inline LegacyEventField<LegacyServerEvent28Handler> round_trip_answer;
  static inline LegacyEventField<LegacyServerEvent29Handler> switched_to_player;
  static inline LegacyEventField<LegacyServerEvent30Handler> user_count_change;
  static inline LegacyEventField<LegacyServerEvent31Handler> user_entered;
  // The room id comes before the user id, and both have the same type; a missing user name is
  // delivered as empty.
  static inline LegacyEventField<LegacyServerEvent32Handler> user_left;
  static inline LegacyEventField<LegacyServerEvent33Handler> user_variables_update;

 private:
  // The only link between an event and its field. A name that is not in kNames gets the number -1
  // and reaches no subscriber.
  std::string name_;
  // The table is const because copies of the event may share it. Pointers from GetParam stay valid
  // only while some holder keeps the table alive.
  std::shared_ptr<const Params> params_;
};

// The event number of a name, or -1.
int LegacyEventNumber(std::string_view name);

// Calls the subscribers of the event's field with its parameters converted to the field's
// signature, on the calling thread. An unknown name goes to debug_line (when given); an event
// without subscribers writes its own line to standard output; a parameter of the wrong kind, a
// missing flag, number or record, or a failing subscriber stops the event, writes the failure
// to standard output and hands it straight to the debug-message subscribers.
void DispatchLegacyEvent(const LegacyServerEvent& event,
                         const std::function<void(const std::string&)>& debug_line = nullptr);

// The queue of a client in queued mode. The lock is held only to append, count or take.
class LegacyEventQueue {
 public:
  // Takes the event by value and moves it in, so a caller that is done with its event can move it
  // and avoid copying the name.
  void Enqueue(LegacyServerEvent event);
  // Empties the queue and gives the waiting events oldest first. The lock is gone before the
  // caller dispatches them, so a handler may enqueue again; those events wait for the next take.
  std::vector<LegacyServerEvent> TakeAll();
  // Gives the oldest waiting event, or none when the queue is empty, so a caller can pump a
  // limited number at a time.
  std::optional<LegacyServerEvent> TakeOne();
  // Counts only events not yet taken. Another thread may change the number right after, so a take
  // must still handle an empty result.
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  // Slots before first_ have been moved from and are not read again. The vector is cleared once
  // the last waiting event is taken.
  std::vector<LegacyServerEvent> events_;
  // Index of the oldest waiting event. It does not pass the vector's size, so the subtraction in
  // Count cannot wrap: with three stored and one taken it is 1, and Count gives 2.
  size_t first_ = 0;
};

}  // namespace legacy
