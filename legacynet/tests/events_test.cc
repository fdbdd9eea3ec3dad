// Event dispatch: argument conversion, subscriber order, the failure path and the queue.
#include <gtest/gtest.h>

#include "legacynet/legacy_event.h"
#include "legacynet/protocol_texts.h"

namespace legacy {
namespace {

namespace keys = texts::keys;
using Params = LegacyServerEvent::Params;

// Wraps the parameters in a shared, read-only table. An empty list still gives the event a table,
// while the one-argument constructor used further down gets none.
LegacyServerEvent Event(std::string_view name, Params params) {
  return LegacyServerEvent(std::string(name), std::make_shared<const Params>(std::move(params)));
}

// Removes its subscriptions when the test ends: the fields are class-wide.
class LegacyEventsTest : public ::testing::Test {
 protected:
  // Callers name the handler type outright, because a lambda's own type would conflict with the
  // one deduced from the field. The field is captured by reference, so it has to outlive the test,
  // which the class-wide fields do.
  template <typename Handler>
  void Subscribe(LegacyEventField<Handler>& field, Handler handler) {
    auto id = field.Add(std::move(handler));
    cleanups_.push_back([&field, id] { field.Remove(id); });
  }
  void TearDown() override {
    // Runs after the test body has returned, even when an ASSERT ended it early. The locals that
    // handlers captured by reference are gone by then, so the handlers must be removed before
    // another event is dispatched.
    for (auto& cleanup : cleanups_) cleanup();
  }
  std::vector<std::function<void()>> cleanups_;
};

// Handlers take positional arguments while events carry a keyed table, so this checks which key
// feeds which position. The numbers differ within most events, so that swapped arguments would
// show in the recorded line.
TEST_F(LegacyEventsTest, ArgumentsComeOutOfTheTableByKey) {
  std::vector<std::string> seen;
  auto room = rt::MakeRef<LegacyServerRoom>(4, "t", 6, 0, false, true, false, false);
  auto user = rt::MakeRef<LegacyServerUser>(9, "ann");
  Subscribe<LegacyServerEvent25Handler>(LegacyServerEvent::room_left, [&](int32_t id) {
    seen.push_back("left " + std::to_string(id));
  });
  Subscribe<LegacyServerEvent32Handler>(
      LegacyServerEvent::user_left, [&](int32_t room_id, int32_t user_id, const std::string& name) {
        seen.push_back("gone " + std::to_string(room_id) + " " + std::to_string(user_id) + " " +
                       name);
      });
  Subscribe<LegacyServerEvent19Handler>(
      LegacyServerEvent::switched_to_spectator,
      [&](bool ok, int32_t player, const rt::Ref<LegacyServerRoom>& r) {
        // std::to_string turns the flag into 1 or 0, so true, seat -1 and room 4 are recorded as
        // "spectator 1 -1 4".
        seen.push_back("spectator " + std::to_string(ok) + " " + std::to_string(player) + " " +
                       std::to_string(r->Id()));
      });
  Subscribe<LegacyServerEvent20Handler>(
      LegacyServerEvent::private_message,
      [&](const std::string& text, const rt::Ref<LegacyServerUser>& sender, int32_t r, int32_t u) {
        seen.push_back("private " + text + " " + sender->Name() + " " + std::to_string(r) + " " +
                       std::to_string(u));
      });
  Subscribe<LegacyServerEvent05Handler>(
      LegacyServerEvent::buddy_room_list,
      [&](const LegacyIdList& ids) { seen.push_back("ids " + std::to_string(ids.size())); });

  DispatchLegacyEvent(Event(legacy_events::kRoomLeft, {{std::string(keys::kRoomId), 3}}));
  DispatchLegacyEvent(
      Event(legacy_events::kUserLeft, {{std::string(keys::kRoomId), 3},
                                       {std::string(keys::kUserId), 9},
                                       {std::string(keys::kUserName), std::string("ann")}}));
  DispatchLegacyEvent(
      Event(legacy_events::kSwitchedToSpectator, {{std::string(keys::kSuccess), true},
                                                  {std::string(keys::kPlayerId), -1},
                                                  {std::string(keys::kRoom), room}}));
  DispatchLegacyEvent(
      Event(legacy_events::kPrivateMessage, {{std::string(keys::kMessage), std::string("hi")},
                                             {std::string(keys::kSender), user},
                                             {std::string(keys::kRoomId), 4},
                                             {std::string(keys::kUserId), 9}}));
  DispatchLegacyEvent(
      Event(legacy_events::kBuddyRoomList, {{std::string(keys::kIdList), LegacyIdList{1, 2}}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"left 3", "gone 3 9 ann", "spectator 1 -1 4",
                                            "private hi ann 4 9", "ids 2"}));
}

// Both connection subscribers get the same event in the order they were added. The exception of
// the first is caught by the dispatcher, keeps the second from running, and comes back as text
// through the debug_message field.
TEST_F(LegacyEventsTest, SubscribersRunInOrderAndAFailureStopsTheRest) {
  std::vector<std::string> calls;
  Subscribe<LegacyServerEvent08Handler>(LegacyServerEvent::connection_result,
                                        [&](bool, const std::string&) {
                                          calls.push_back("first");
                                          throw std::runtime_error("boom");
                                        });
  Subscribe<LegacyServerEvent08Handler>(
      LegacyServerEvent::connection_result,
      [&](bool, const std::string&) { calls.push_back("second"); });
  Subscribe<LegacyServerEvent11Handler>(LegacyServerEvent::debug_message,
                                        [&](const std::string& text) { calls.push_back(text); });

  // Only the flag is supplied. The first subscriber still runs, so an absent error text does not
  // stop the conversion the way an absent flag does below.
  DispatchLegacyEvent(
      Event(legacy_events::kConnectionResult, {{std::string(keys::kSuccess), true}}));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "first");
  EXPECT_NE(calls[1].find("boom"), std::string::npos);

  // A missing flag never reaches the subscribers; the failure goes to the debug subscribers.
  calls.clear();
  DispatchLegacyEvent(Event(legacy_events::kConnectionResult, {}));
  ASSERT_EQ(calls.size(), 1u);
  // The failure line names the key that was missing.
  EXPECT_NE(calls[0].find(std::string(keys::kSuccess)), std::string::npos);

  // So does a parameter of the wrong kind, and an absent record.
  calls.clear();
  // The text "1" is not converted to a flag. This dispatch accounts for the single debug line
  // expected below.
  DispatchLegacyEvent(
      Event(legacy_events::kConnectionResult, {{std::string(keys::kSuccess), std::string("1")}}));
  DispatchLegacyEvent(
      Event(legacy_events::kRoomJoined, {{std::string(keys::kRoom), rt::Ref<LegacyServerRoom>()}}));
  EXPECT_EQ(calls.size(), 1u);  // the room-joined event has no subscriber: no failure either
}

TEST_F(LegacyEventsTest, UnknownNamesAndEmptyFieldsRaiseNothing) {
  std::vector<std::string> lines;
  // A name with no matching event writes one line to the log function passed in and does not
  // throw.
  DispatchLegacyEvent(LegacyServerEvent("noSuchEvent"),
                      [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(lines.size(), 1u);
  // No log function is passed this time, so the line goes to standard output. Capture has to begin
  // before the dispatch, and fetching the captured text ends it.
  testing::internal::CaptureStdout();
  DispatchLegacyEvent(LegacyServerEvent(std::string(legacy_events::kLogout)));
  EXPECT_NE(testing::internal::GetCapturedStdout().find(legacy_events::kLogout), std::string::npos);
}

TEST_F(LegacyEventsTest, ASubscriberAddedDuringDispatchWaitsForTheNextEvent) {
  int later = 0;
  LegacyEventField<LegacyServerEvent09Handler>::Id added = 0;
  Subscribe<LegacyServerEvent09Handler>(LegacyServerEvent::connection_lost, [&] {
    // The zero id doubles as a "not added yet" mark, so the second event does not add another
    // subscriber. During the first event the new one does not run and later stays 0; the second
    // event reaches it once.
    if (!added) added = LegacyServerEvent::connection_lost.Add([&] { ++later; });
  });
  DispatchLegacyEvent(LegacyServerEvent(std::string(legacy_events::kConnectionLost)));
  EXPECT_EQ(later, 0);
  DispatchLegacyEvent(LegacyServerEvent(std::string(legacy_events::kConnectionLost)));
  EXPECT_EQ(later, 1);
  // This subscription bypassed Subscribe, so TearDown does not know of it. Left in place, it would
  // keep a reference to the local counter after the test.
  LegacyServerEvent::connection_lost.Remove(added);
}

TEST(LegacyEventQueueTest, TakesInOrder) {
  LegacyEventQueue queue;
  for (const char* name : {"a", "b", "c"}) queue.Enqueue(LegacyServerEvent(name));
  EXPECT_EQ(queue.Count(), 3u);
  EXPECT_EQ(queue.TakeOne()->GetName(), "a");
  // Takes everything still queued in arrival order and leaves the queue empty: after "a" was taken
  // singly, "b" and "c" remain.
  std::vector<LegacyServerEvent> rest = queue.TakeAll();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].GetName(), "b");
  EXPECT_EQ(rest[1].GetName(), "c");
  EXPECT_EQ(queue.Count(), 0u);
  // Taking from an empty queue gives an empty result that tests as false, so callers must check
  // before dereferencing.
  EXPECT_FALSE(queue.TakeOne());
}

}  // namespace
}  // namespace legacy
