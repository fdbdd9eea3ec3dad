// The loopback fixture.
#include "legacynet/tests/loopback/client_fixture.h"

namespace legacy::testing {

// Runs a real client against a loopback peer and turns what comes back into text lines that tests
// can count. SetUp subscribes to the client events before a client exists, and ConnectAndWait then
// makes whichever of peer and client is still missing. Events end up in events_ through Record,
// while messages of the recording type end up in the handler's own seen_, each list under its own
// mutex. The client is in queued mode, so waiting goes through PumpUntil, which empties the queue
// on the test's thread.
void RecordingHandler::HandleMessage(const LegacyMessage& message, std::string_view type) {
  std::string entry(type);
  entry += ":";
  if (const auto* document = std::get_if<const pugi::xml_document*>(&message)) {
    entry += (*document)->child("msg").child("body").attribute("action").value();
  } else if (const auto* text = std::get_if<std::string_view>(&message)) {
    entry += *text;
  } else if (const auto* json = std::get_if<const nlohmann::ordered_json*>(&message)) {
    entry += (*json)->dump();
  }
  std::lock_guard lock(mutex_);
  seen_.push_back(std::move(entry));
}

void LegacyLoopbackTest::SetUp() {
  auto track = [this](auto& field, auto handler) {
    auto id = field.Add(std::move(handler));
    // The event fields outlive the fixture and the handlers capture this, so each subscription
    // leaves behind its own undo step for TearDown.
    unsubscribe_.push_back([&field, id] { field.Remove(id); });
  };
  track(LegacyServerEvent::connection_result,
        LegacyServerEvent08Handler([this](bool ok, const std::string& error) {
          Record("result " + std::to_string(ok) + " " + error);
        }));
  track(LegacyServerEvent::connection_lost, LegacyServerEvent09Handler([this] { Record("lost"); }));
  track(LegacyServerEvent::debug_message,
        LegacyServerEvent11Handler([this](const std::string& m) { Record("debug " + m); }));
  track(LegacyServerEvent::server_message,
        LegacyServerEvent00Handler([this](const std::string& m) { Record("server " + m); }));
  // The key itself stays out of the record: tests look for it in every line.
  track(LegacyServerEvent::initial_answer,
        LegacyServerEvent22Handler([this](const std::string&) { Record("session key"); }));
}

void LegacyLoopbackTest::TearDown() {
  // The handlers are removed last, so an event raised while the client or peer shuts down still
  // finds its subscription and a live fixture.
  client_.reset();
  peer_.reset();
  for (auto& unsubscribe : unsubscribe_) unsubscribe();
}

void LegacyLoopbackTest::Record(std::string event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  event_threads_.push_back(std::this_thread::get_id());
}

size_t LegacyLoopbackTest::CountEvents(std::string_view prefix) const {
  size_t count = 0;
  // Events() locks and returns a copy; holding mutex_ here as well would deadlock.
  for (const std::string& event : Events()) count += event.starts_with(prefix);
  return count;
}

void LegacyLoopbackTest::MakeClient(bool debug) {
  client_ = std::make_unique<LegacyServerClient>(debug);
  client_->queued_mode = true;
  client_->tunnel_fallback = false;
  handler_ = std::make_shared<RecordingHandler>(client_.get());
  client_->RegisterHandler(std::string(kRecordType), handler_);
}

void LegacyLoopbackTest::ConnectAndWait() {
  if (!peer_) peer_ = std::make_unique<LegacyServerPeer>();
  if (!client_) MakeClient();
  // Counting first keeps a second connect in one test from being satisfied by the earlier "result
  // 1" line.
  const size_t before = CountEvents("result 1");
  client_->Connect("127.0.0.1", peer_->Port());
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("result 1") > before; }));
  ASSERT_TRUE(client_->IsConnected());
}

bool LegacyLoopbackTest::PumpUntil(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Pumping comes before the check, and the check before the deadline, so even a zero timeout
    // gets one full try.
    if (client_) client_->ProcessEventQueue();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void LegacyLoopbackTest::EnterRoom(int32_t room_id, std::string name) {
  LegacyRoomTable rooms;
  rooms[room_id] =
      rt::MakeRef<LegacyServerRoom>(room_id, std::move(name), 10, 0, false, false, false, false);
  client_->SetRoomTable(std::move(rooms));
  client_->SetActiveRoomId(room_id);
}

}  // namespace legacy::testing
