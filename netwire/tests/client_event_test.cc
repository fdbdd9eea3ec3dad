// Event records, the listener registry and the client log.
#include "netwire/client_event.h"

#include <gtest/gtest.h>

#include "netwire/client_log.h"
#include "netwire/faults.h"
#include "netwire/listener_registry.h"

namespace wire {
namespace {

// Covers how events reach their listeners and how log lines become events. Dispatch sets the owner
// as the target of the event and then calls the listeners added under its type in the order they
// were added; a listener that throws ends the dispatch with a fault wrapping its own. The log
// writes a line to standard output and, when it has a sink, raises an event of a type that depends
// on the level.
class Owner : public rt::Object {};

TEST(ListenerRegistryTest, ListenersRunInOrderAndSeeTheOwnerAsTarget) {
  Owner owner;
  ListenerRegistry registry(&owner);
  std::vector<int> calls;
  registry.AddListener("x", [&](ClientEventBase& e) {
    EXPECT_EQ(e.Target(), &owner);
    calls.push_back(1);
  });
  registry.AddListener("x", [&](ClientEventBase&) { calls.push_back(2); });
  registry.AddListener("y", [&](ClientEventBase&) { calls.push_back(3); });
  registry.Dispatch(rt::MakeRef<ClientEvent>("x"));
  // An event type without listeners is dispatched without a fault and without effect.
  registry.Dispatch(rt::MakeRef<ClientEvent>("nobody listens"));
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  registry.RemoveAll();
  registry.Dispatch(rt::MakeRef<ClientEvent>("x"));
  EXPECT_EQ(calls.size(), 2u);
}

TEST(ListenerRegistryTest, ListenerFaultIsWrappedWithItsCauseAndStopsLaterListeners) {
  Owner owner;
  ListenerRegistry registry(&owner);
  bool second_ran = false;
  registry.AddListener("login", [](ClientEventBase&) { throw ClientFault("boom"); });
  registry.AddListener("login", [&](ClientEventBase&) { second_ran = true; });
  try {
    registry.Dispatch(rt::MakeRef<ClientEvent>("login"));
    FAIL() << "no fault";
  } catch (const GeneralFault& fault) {
    EXPECT_NE(std::string(fault.what()).find("login"), std::string::npos);
    EXPECT_NE(std::string(fault.what()).find("boom"), std::string::npos);
    // The wrapping fault also derives from std::nested_exception, which is how a caller gets at
    // the original ClientFault.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&fault);
    ASSERT_NE(nested, nullptr);
    EXPECT_THROW(nested->rethrow_nested(), ClientFault);
  }
  EXPECT_FALSE(second_ran);
  EXPECT_THROW(registry.Dispatch(nullptr), ArgumentFault);
}

TEST(ClientEventTest, ArgumentsAndTextForm) {
  ClientEvent plain("t");
  ASSERT_NE(plain.GetArguments(), nullptr);
  EXPECT_TRUE(plain.GetArguments()->empty());
  // A new event has an empty argument map. Null is a separate state that the getter returns as it
  // is, so readers of the arguments must allow for it.
  plain.SetArguments(nullptr);
  EXPECT_EQ(plain.GetArguments(), nullptr);
  EXPECT_NE(plain.Text().find("none"), std::string::npos);
  Owner owner;
  plain.SetTarget(&owner);
  // Owner is not bound to a runtime type here, and the text form shows it as System.Object.
  EXPECT_NE(plain.Text().find("System.Object"), std::string::npos);
}

// Keeps a reference to each event, so the events can be examined after the log call has returned.
struct Sink : ClientEventSink {
  std::vector<rt::Ref<ClientEventBase>> events;
  void RaiseEvent(rt::Ref<ClientEventBase> event) override { events.push_back(event); }
};

TEST(ClientLogTest, ThresholdConsoleLineAndLogEvent) {
  Sink sink;
  ClientLog log(&sink);
  testing::internal::CaptureStdout();
  // Below the threshold a message yields neither a line nor an event, which is why the sink holds
  // one event at the end.
  log.Debug({"dropped"});
  log.Warn({"two", "parts"});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[GameClient|WARN] two parts\n");
  EXPECT_FALSE(log.Keeps(ClientLogLevel::Debug));
  EXPECT_TRUE(log.Keeps(ClientLogLevel::Info));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0]->Type(), ClientLogEvent::TypeForLevel(ClientLogLevel::Warn));
  EXPECT_EQ(std::any_cast<std::string>(
                sink.events[0]->GetArguments()->at(std::string(event_keys::kMessage))),
            "two parts");
  EXPECT_NE(ClientLogEvent::TypeForLevel(ClientLogLevel::Info),
            ClientLogEvent::TypeForLevel(ClientLogLevel::Error));

  // Without a sink the console line is still written.
  ClientLog ownerless;
  testing::internal::CaptureStdout();
  ownerless.Error({"e"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[GameClient|ERROR] e\n");
}

}  // namespace
}  // namespace wire
