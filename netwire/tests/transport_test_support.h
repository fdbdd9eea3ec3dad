// Shared pieces of the transport tests: a facade stand-in, response controllers that record
// what reaches them, a recorder of transport events, and envelope and frame builders.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "netwire/client_log.h"
#include "netwire/client_settings.h"
#include "netwire/client_transport.h"
#include "netwire/listener_registry.h"
#include "netwire/message_codec.h"
#include "netwire/tests/frame_peer.h"
#include "netwire/typed_data.h"
#include "netwire/wire_message.h"

namespace wire::testing {

using namespace std::chrono_literals;

// Answers each question with a fixed value: diagnostics are off and there is no own user id. The
// log and the settings live inside the facade, and callers get a reference or pointer to them, so
// the facade must outlive whoever keeps one.
class TestFacade : public IClientFacade {
 public:
  ClientLog& Log() override { return log_; }
  const ClientSettings* Settings() const override { return &settings_; }
  bool DiagnosticsEnabled() const override { return false; }
  std::optional<int> OwnUserId() const override { return std::nullopt; }

 private:
  ClientLog log_{nullptr};
  ClientSettings settings_;
};

// One handled message, with its values taken out while it was being handled. The thread is the one
// that ran the handler, so a test can check where delivery happened.
struct Received {
  int controller;
  int id;
  rt::Ref<TypedObject> content;
  bool udp;
  int64_t packet_id;
  std::thread::id thread;
};

// Records each message it handles; shared by the controllers of one transport.
class MessageRecord {
 public:
  void Add(Received received) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(received));
    changed_.notify_all();
  }
  // Returns true once the record holds at least `count` messages and false when the wait runs out.
  // The condition is tested before sleeping, so messages that came before the call count too.
  bool WaitFor(size_t count, std::chrono::milliseconds wait = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return messages_.size() >= count; });
  }
  std::vector<Received> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  // Counting restarts from zero here: after a Clear, WaitFor(1) needs a new message.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> messages_;
};

class RecordingController : public IResponseController {
 public:
  RecordingController(int id, std::shared_ptr<MessageRecord> record)
      : id_(id), record_(std::move(record)) {}
  void Handle(WireMessage& message) override {
    // Everything needed is read during the call, so the record keeps no reference to the
    // WireMessage itself.
    record_->Add({id_, message.Id(), message.Content(), message.IsUdp(), message.PacketId(),
                  std::this_thread::get_id()});
  }

 private:
  int id_;
  std::shared_ptr<MessageRecord> record_;
};

// Counts the messages it handles and notes when the last one reached it, on the inbound thread:
// a round trip ends there, not when a waiting thread has woken up.
class CountingController : public IResponseController {
 public:
  using Clock = std::chrono::steady_clock;

  void Handle(WireMessage&) override {
    // The count and the time change under one lock, so a waiter that sees the new count also sees
    // the time that belongs to it.
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    last_ = Clock::now();
    changed_.notify_all();
  }
  // The arrival time of the count-th message, once it has arrived.
  Clock::time_point WaitFor(uint64_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // There is no time limit: the call blocks until the count is reached. The count runs from
    // construction and is not reset.
    changed_.wait(lock, [&] { return count_ >= count; });
    return last_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t count_ = 0;
  Clock::time_point last_;
};

// Each call of the factory makes a new pair with ids 0 and 1 that share one record, so messages of
// both controllers form one sequence and Received::controller tells them apart. The captured
// pointer keeps the record alive as long as the factory.
inline ControllerFactory RecordingControllers(std::shared_ptr<MessageRecord> record) {
  return [record](IClientTransport&) {
    return ResponseControllers{std::make_shared<RecordingController>(0, record),
                               std::make_shared<RecordingController>(1, record)};
  };
}

struct SeenEvent {
  std::string type;
  std::shared_ptr<EventArguments> arguments;
  std::thread::id thread;

  template <typename T>
  T Argument(std::string_view key) const {
    // T must be exactly the stored type, since any_cast does not convert: asking for a long where
    // an int is stored throws std::bad_any_cast.
    return std::any_cast<T>(arguments->at(std::string(key)));
  }
};

// Listens to all six transport events.
class EventRecord {
 public:
  // The listeners capture `this` and are not removed here, so the record must stay alive as long
  // as the registry can still dispatch events.
  explicit EventRecord(ListenerRegistry& registry) {
    for (const char* type : TransportEventNames::kAll) {
      registry.AddListener(type, [this, type](ClientEventBase& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({type, event.GetArguments(), std::this_thread::get_id()});
        changed_.notify_all();
      });
    }
  }
  bool WaitFor(const std::string& type, size_t count = 1, std::chrono::milliseconds wait = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return CountLocked(type) >= count; });
  }
  size_t Count(const std::string& type) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(type);
  }
  std::vector<SeenEvent> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The types in the order the listeners ran, for comparing a whole sequence at once.
  std::vector<std::string> Types() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> types;
    for (auto& event : events_) types.push_back(event.type);
    return types;
  }

 private:
  // The caller must hold mutex_. Taking it here again would lock a non-recursive mutex twice on
  // one thread.
  size_t CountLocked(const std::string& type) const {
    size_t count = 0;
    for (auto& event : events_) count += event.type == type ? 1 : 0;
    return count;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenEvent> events_;
};

// The text is the only entry, so the encoded size is easy to predict: 3 bytes of object header, 3
// of key, 1 of type and 4 of length. A size of 100 gives 111 bytes.
inline rt::Ref<TypedObject> TextContent(size_t size, char fill = 'x') {
  auto content = TypedObject::NewInstance();
  // The long text form, so a message can exceed the 32767 bytes of a short text.
  content->Put("t", TypedValue(TypedDataType::Text, std::string(size, fill)));
  return content;
}

// The controller is narrowed to one byte and the action to two, so a controller of 256 would be
// sent as 0.
inline rt::Ref<TypedObject> Envelope(int controller, int action, rt::Ref<TypedObject> content) {
  auto envelope = TypedObject::NewInstance();
  envelope->PutByte(MessageCodec::ControllerKey(), static_cast<uint8_t>(controller));
  envelope->PutShort(MessageCodec::ActionKey(), static_cast<int16_t>(action));
  envelope->PutTypedObject(MessageCodec::ParametersKey(), std::move(content));
  return envelope;
}

inline std::vector<uint8_t> EnvelopeBytes(int controller, int action,
                                          rt::Ref<TypedObject> content) {
  return Envelope(controller, action, std::move(content))->ToBinary()->Bytes();
}

}  // namespace wire::testing
