// Event dispatch: one case per event number, each taking its arguments out of the table by the
// parameter keys and calling the subscribers of its field.
#include "legacynet/legacy_event.h"

#include <iostream>
#include <stdexcept>
#include <tuple>

#include "legacynet/protocol_texts.h"

namespace legacy {

namespace {

namespace keys = texts::keys;
using E = LegacyServerEvent;

// Turns a named event into typed calls. DispatchLegacyEvent finds the name's position in kNames,
// Route picks the field for that number, and Deliver converts the parameters once and calls the
// field's subscribers in the order they were added. The helpers before Route decide what a missing
// parameter means: some throw, others give an empty value. A std::exception from conversion or
// from a subscriber is caught in DispatchLegacyEvent. The queue stands apart: it only stores
// events until someone takes them for dispatch.
constexpr std::string_view kNoSubscriberLead = "LegacyServerEvent: nobody listens to ";
constexpr std::string_view kFailurePrefix = "LegacyServerEvent: dispatch failed: ";
constexpr std::string_view kUnknownEvent = "Unknown event: ";

// Treats a key with an empty std::any like an absent key. The returned reference points into the
// event's table, so it must not outlive that table.
const std::any& Required(const E& event, std::string_view key) {
  const std::any* value = event.GetParam(key);
  if (!value || !value->has_value()) {
    throw std::invalid_argument("the event " + event.GetName() + " has no " + std::string(key));
  }
  return *value;
}

// A missing text is empty, but one of another type throws bad_any_cast. The table must hold a
// std::string; a string literal stored as const char* does not match.
std::string Text(const E& event, std::string_view key) {
  const std::any* value = event.GetParam(key);
  if (!value || !value->has_value()) return {};
  return std::any_cast<const std::string&>(*value);
}

bool Flag(const E& event, std::string_view key) {
  return std::any_cast<bool>(Required(event, key));
}

// std::any matches the exact type and does not convert numbers, so an id stored as int64_t or
// uint32_t throws instead of being narrowed.
int32_t Int(const E& event, std::string_view key) {
  return std::any_cast<int32_t>(Required(event, key));
}

template <typename T>
rt::Ref<T> Record(const E& event, std::string_view key) {
  // The stored type must be this very Ref<T>; a reference to a base or derived class does not
  // match. A null reference counts as missing, so subscribers can use the record without a null
  // test.
  rt::Ref<T> record = std::any_cast<rt::Ref<T>>(Required(event, key));
  if (!record) {
    throw std::invalid_argument("the event " + event.GetName() + " has no " + std::string(key));
  }
  return record;
}

// Lists, tables and payloads: absent is empty.
template <typename T>
T Value(const E& event, std::string_view key) {
  const std::any* value = event.GetParam(key);
  if (!value || !value->has_value()) return T();
  return std::any_cast<const T&>(*value);
}

// Conversion is passed in as a callable so that it runs only when someone listens. An event with
// bad parameters and no subscribers therefore writes the no-listener line and does not fail.
template <typename Handler, typename Convert>
void Deliver(std::string_view name, const LegacyEventField<Handler>& field, Convert convert) {
  std::shared_ptr<const typename LegacyEventField<Handler>::List> list = field.Snapshot();
  // The list is null before the first Add and empty after the last Remove, so both are tested.
  if (!list || list->empty()) {
    std::cout << kNoSubscriberLead << name << std::endl;
    return;
  }
  // All conversions finish before the first call, so a bad parameter stops the event with no
  // subscriber called.
  auto arguments = convert();
  // The tuple is passed as an lvalue, so its values are not moved away and each subscriber sees
  // the same arguments.
  for (const auto& entry : *list) std::apply(entry.second, arguments);
}

void Route(int number, const E& e) {
  // The number indexes kNames unchecked; DispatchLegacyEvent filters out -1 before calling.
  const std::string_view name = legacy_events::kNames[number];
  // The cases are positions in kNames, not field numbers: case 19 is privateMessage, while field
  // 19 is switched_to_spectator. Reordering kNames without moving these cases would send events to
  // the wrong fields.
  switch (number) {
    case 0:
      return Deliver(name, E::server_message, [&] { return std::tuple(Text(e, keys::kMessage)); });
    case 1:
      return Deliver(name, E::buddy_list,
                     [&] { return std::tuple(Value<LegacyBuddyList>(e, keys::kBuddyList)); });
    case 2:
      return Deliver(name, E::buddy_list_error, [&] { return std::tuple(Text(e, keys::kError)); });
    case 3:
      return Deliver(name, E::buddy_update,
                     [&] { return std::tuple(Record<LegacyServerBuddy>(e, keys::kBuddy)); });
    case 4:
      return Deliver(name, E::buddy_permission_request,
                     [&] { return std::tuple(Text(e, keys::kSender), Text(e, keys::kMessage)); });
    case 5:
      return Deliver(name, E::buddy_room_list,
                     [&] { return std::tuple(Value<LegacyIdList>(e, keys::kIdList)); });
    case 6:
      return Deliver(name, E::configuration_error,
                     [&] { return std::tuple(Text(e, keys::kMessage)); });
    case 7:
      return Deliver(name, E::configuration_loaded, [] { return std::tuple(); });
    case 8:
      return Deliver(name, E::connection_result,
                     [&] { return std::tuple(Flag(e, keys::kSuccess), Text(e, keys::kError)); });
    case 9:
      return Deliver(name, E::connection_lost, [] { return std::tuple(); });
    case 10:
      return Deliver(name, E::error_report, [&] { return std::tuple(Text(e, keys::kError)); });
    case 11:
      return Deliver(name, E::debug_message, [&] { return std::tuple(Text(e, keys::kMessage)); });
    case 12:
      // The payload may be absent and then arrives as a null reference, unlike the records in
      // other cases, which must be present.
      return Deliver(name, E::extension_response, [&] {
        return std::tuple(Value<LegacyPayload>(e, keys::kExtensionData),
                          Text(e, keys::kExtensionPayloadType));
      });
    case 13:
      return Deliver(name, E::room_joined,
                     [&] { return std::tuple(Record<LegacyServerRoom>(e, keys::kRoom)); });
    case 14:
      return Deliver(name, E::join_error, [&] { return std::tuple(Text(e, keys::kError)); });
    case 15:
      return Deliver(name, E::login_result, [&] {
        return std::tuple(Flag(e, keys::kSuccess), Text(e, keys::kName), Text(e, keys::kError));
      });
    case 16:
      return Deliver(name, E::logout, [] { return std::tuple(); });
    case 17:
      return Deliver(name, E::targeted_message, [&] {
        return std::tuple(Text(e, keys::kMessage), Record<LegacyServerUser>(e, keys::kSender));
      });
    case 18:
      return Deliver(name, E::object_received, [&] {
        return std::tuple(Record<LegacyServerDataObject>(e, keys::kObject),
                          Record<LegacyServerUser>(e, keys::kSender));
      });
    case 19:
      return Deliver(name, E::private_message, [&] {
        return std::tuple(Text(e, keys::kMessage), Record<LegacyServerUser>(e, keys::kSender),
                          Int(e, keys::kRoomId), Int(e, keys::kUserId));
      });
    case 20:
      return Deliver(name, E::public_message, [&] {
        return std::tuple(Text(e, keys::kMessage), Record<LegacyServerUser>(e, keys::kSender),
                          Int(e, keys::kRoomId));
      });
    case 21:
      return Deliver(name, E::initial_answer, [&] { return std::tuple(Text(e, keys::kValue)); });
    case 22:
      return Deliver(name, E::room_added,
                     [&] { return std::tuple(Record<LegacyServerRoom>(e, keys::kRoom)); });
    case 23:
      // A room id the client did not know deletes nothing and reports no room.
      return Deliver(name, E::room_deleted,
                     [&] { return std::tuple(Value<rt::Ref<LegacyServerRoom>>(e, keys::kRoom)); });
    case 24:
      return Deliver(name, E::room_left, [&] { return std::tuple(Int(e, keys::kRoomId)); });
    case 25:
      return Deliver(name, E::room_list,
                     [&] { return std::tuple(Value<LegacyRoomTable>(e, keys::kRooms)); });
    case 26:
      return Deliver(name, E::room_variables_update, [&] {
        return std::tuple(Record<LegacyServerRoom>(e, keys::kRoom),
                          Value<LegacyChangedNames>(e, keys::kChangedVariables));
      });
    case 27:
      return Deliver(name, E::round_trip_answer,
                     [&] { return std::tuple(Int(e, keys::kMilliseconds)); });
    case 28:
      // The player id is required even when the success flag is false, as is the room; leaving
      // either out stops the event.
      return Deliver(name, E::switched_to_spectator, [&] {
        return std::tuple(Flag(e, keys::kSuccess), Int(e, keys::kPlayerId),
                          Record<LegacyServerRoom>(e, keys::kRoom));
      });
    case 29:
      return Deliver(name, E::switched_to_player, [&] {
        return std::tuple(Flag(e, keys::kSuccess), Int(e, keys::kPlayerId),
                          Record<LegacyServerRoom>(e, keys::kRoom));
      });
    case 30:
      return Deliver(name, E::user_count_change,
                     [&] { return std::tuple(Record<LegacyServerRoom>(e, keys::kRoom)); });
    case 31:
      return Deliver(name, E::user_entered, [&] {
        return std::tuple(Int(e, keys::kRoomId), Record<LegacyServerUser>(e, keys::kUser));
      });
    case 32:
      return Deliver(name, E::user_left, [&] {
        return std::tuple(Int(e, keys::kRoomId), Int(e, keys::kUserId), Text(e, keys::kUserName));
      });
    case 33:
      return Deliver(name, E::user_variables_update, [&] {
        return std::tuple(Record<LegacyServerUser>(e, keys::kUser),
                          Value<LegacyChangedNames>(e, keys::kChangedVariables));
      });
    default:
      return;
  }
}

}  // namespace

const std::any* LegacyServerEvent::GetParam(std::string_view key) const {
  if (!params_) return nullptr;
  // The map's default hash takes only std::string keys, so the view is copied into one for the
  // lookup.
  auto it = params_->find(std::string(key));
  return it == params_->end() ? nullptr : &it->second;
}

// A linear, case-sensitive search whose result is the index itself: serverMessage gives 0 and
// userVariablesUpdate gives 33.
int LegacyEventNumber(std::string_view name) {
  for (size_t i = 0; i < legacy_events::kNames.size(); ++i) {
    if (legacy_events::kNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

void DispatchLegacyEvent(const LegacyServerEvent& event,
                         const std::function<void(const std::string&)>& debug_line) {
  const int number = LegacyEventNumber(event.GetName());
  if (number < 0) {
    if (debug_line) debug_line(std::string(kUnknownEvent) + event.GetName());
    return;
  }
  try {
    // If the second of three subscribers throws, the first has already run and the third is
    // skipped.
    Route(number, event);
  } catch (const std::exception& failure) {
    const std::string text = std::string(kFailurePrefix) + event.GetName() + ": " + failure.what();
    std::cout << text << std::endl;
    // The subscribers are called directly because a new dispatch could fail and report itself
    // again without end. When the failed event was itself a debug message, the same subscribers
    // are called once more with the failure text.
    std::shared_ptr<const LegacyEventField<LegacyServerEvent11Handler>::List> list =
        LegacyServerEvent::debug_message.Snapshot();
    if (!list) return;
    try {
      for (const auto& entry : *list) entry.second(text);
    } catch (const std::exception& again) {
      // A second failure is only printed, which ends the chain; the remaining debug subscribers
      // are skipped.
      std::cout << kFailurePrefix << again.what() << std::endl;
    }
  }
}

void LegacyEventQueue::Enqueue(LegacyServerEvent event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::vector<LegacyServerEvent> LegacyEventQueue::TakeAll() {
  std::lock_guard lock(mutex_);
  std::vector<LegacyServerEvent> taken;
  taken.reserve(events_.size() - first_);
  // Starts at the first event TakeOne has not taken: with five stored and first_ at 2, three are
  // moved out in order.
  for (size_t i = first_; i < events_.size(); ++i) taken.push_back(std::move(events_[i]));
  events_.clear();
  // Must be reset together with the clear; a leftover 2 against an empty vector would make the
  // unsigned size difference wrap.
  first_ = 0;
  return taken;
}

std::optional<LegacyServerEvent> LegacyEventQueue::TakeOne() {
  std::lock_guard lock(mutex_);
  if (first_ == events_.size()) return std::nullopt;
  // Advancing an index avoids shifting the remaining events. The moved-from slot stays in the
  // vector until the queue runs empty.
  LegacyServerEvent event = std::move(events_[first_++]);
  if (first_ == events_.size()) {
    events_.clear();
    first_ = 0;
  }
  return event;
}

size_t LegacyEventQueue::Count() const {
  std::lock_guard lock(mutex_);
  return events_.size() - first_;
}

}  // namespace legacy
