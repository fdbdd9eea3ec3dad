// The game-server client's levelled log: lines at or above the threshold go to standard output
// and, when the log has an owner, out as log events through the owner's event queue. Callers
// never pass secrets in the parts; the log cannot tell them apart.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "netwire/client_event.h"

namespace wire {

enum class ClientLogLevel : int32_t { Debug = 100, Info = 200, Warn = 300, Error = 400 };

std::string_view ClientLogLevelName(ClientLogLevel level);

// Where a log raises its events: the client facade, which queues them for the main thread.
class ClientEventSink {
 public:
  virtual void RaiseEvent(rt::Ref<ClientEventBase> event) = 0;

 protected:
  ~ClientEventSink() = default;
};

class ClientLogEvent : public ClientEventBase {
 public:
  ClientLogEvent(ClientLogLevel level, std::shared_ptr<Arguments> arguments)
      : ClientEventBase(TypeForLevel(level), std::move(arguments)), level_(level) {}

  // Each level has its own event type, so listeners subscribe per level.
  static std::string TypeForLevel(ClientLogLevel level);
  ClientLogLevel Level() const { return level_; }
  std::string Text() const override;
  // Same level, same parameter table.
  rt::Ref<ClientLogEvent> Clone() const;

 private:
  ClientLogLevel level_;
};

// Safe to call from any thread; nothing in it changes after construction.
class ClientLog {
 public:
  // A log without owner raises no events.
  explicit ClientLog(ClientEventSink* owner = nullptr) : owner_(owner) {}

  void Debug(std::initializer_list<std::string_view> parts) const;
  void Info(std::initializer_list<std::string_view> parts) const;
  void Warn(std::initializer_list<std::string_view> parts) const;
  void Error(std::initializer_list<std::string_view> parts) const;
  void Log(ClientLogLevel level, std::string_view message) const;

  ClientLogLevel Threshold() const { return threshold_; }
  // Whether a line at `level` is kept: callers test it before building costly parts.
  bool Keeps(ClientLogLevel level) const { return level >= threshold_; }
  bool ConsoleOutput() const { return console_output_; }
  bool EventOutput() const { return event_output_; }

 private:
  void LogParts(ClientLogLevel level, std::initializer_list<std::string_view> parts) const;

  ClientEventSink* owner_;
  bool console_output_ = true;
  bool event_output_ = true;
  ClientLogLevel threshold_ = ClientLogLevel::Info;
};

}  // namespace wire
