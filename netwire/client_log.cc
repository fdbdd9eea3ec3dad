// The client log and its events.
#include "netwire/client_log.h"

#include <cstdio>

#include "netwire/log_texts.h"

namespace wire {

namespace lt = log_texts;

// Turns log calls into console lines and log events. The four level methods join their parts in
// LogParts, which hands the text to Log; Log writes it to standard output and, when there is an
// owner, raises it as an event. The level's name goes into both the line and the event type.
std::string_view ClientLogLevelName(ClientLogLevel level) {
  switch (level) {
    case ClientLogLevel::Debug:
      return lt::kDebugName;
    case ClientLogLevel::Info:
      return lt::kInfoName;
    case ClientLogLevel::Warn:
      return lt::kWarnName;
    case ClientLogLevel::Error:
      return lt::kErrorName;
  }
  // Reached by a value outside the four enumerators, such as a cast integer.
  return lt::kErrorName;
}

std::string ClientLogEvent::TypeForLevel(ClientLogLevel level) {
  return std::string(lt::kEventTypePrefix) + std::string(ClientLogLevelName(level));
}

std::string ClientLogEvent::Text() const { return std::string(lt::kEventText) + Type(); }

rt::Ref<ClientLogEvent> ClientLogEvent::Clone() const {
  // The constructor rebuilds the type from the level; the target is not carried over.
  return rt::MakeRef<ClientLogEvent>(level_, GetArguments());
}

void ClientLog::Debug(std::initializer_list<std::string_view> parts) const {
  LogParts(ClientLogLevel::Debug, parts);
}
void ClientLog::Info(std::initializer_list<std::string_view> parts) const {
  LogParts(ClientLogLevel::Info, parts);
}
void ClientLog::Warn(std::initializer_list<std::string_view> parts) const {
  LogParts(ClientLogLevel::Warn, parts);
}
void ClientLog::Error(std::initializer_list<std::string_view> parts) const {
  LogParts(ClientLogLevel::Error, parts);
}

void ClientLog::LogParts(ClientLogLevel level,
                         std::initializer_list<std::string_view> parts) const {
  // Saves the joining for a dropped line: Debug is 100, below the default threshold of 200, and
  // ends here.
  if (!Keeps(level)) return;
  std::string message;
  bool first = true;
  for (std::string_view part : parts) {
    // Separators stand only between parts: three parts get two, even if one is empty.
    if (!first) message.append(lt::kPartSeparator);
    first = false;
    message.append(part);
  }
  Log(level, message);
}

void ClientLog::Log(ClientLogLevel level, std::string_view message) const {
  // Log is public as well, so it has to test the level itself.
  if (!Keeps(level)) return;
  if (console_output_) {
    std::string line(lt::kLineOpen);
    line.append(ClientLogLevelName(level));
    line.append(lt::kLineClose);
    line.append(message);
    line.push_back('\n');
    // One write per line keeps lines from different threads whole.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (event_output_ && owner_) {
    // Each event gets its own table, holding a copy of the message because the event may outlive
    // the caller's view.
    auto arguments = std::make_shared<ClientEventBase::Arguments>();
    (*arguments)[std::string(event_keys::kMessage)] = std::string(message);
    owner_->RaiseEvent(rt::MakeRef<ClientLogEvent>(level, std::move(arguments)));
  }
}

}  // namespace wire
