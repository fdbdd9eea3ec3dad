// The engine log's sinks and the lock that serialises writes from every thread.
#include "engine/log.h"

#include <cstdio>

namespace engine {
namespace {

class StandardErrorSink : public LogSink {
 public:
  void Write(const LogEntry& entry) override {
    static const char* const kPrefixes[] = {"info", "warning", "error", "exception"};
    std::fprintf(stderr, "[%s] %s\n", kPrefixes[static_cast<int>(entry.type)],
                 entry.message.c_str());
  }
};

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

StandardErrorSink& DefaultSink() {
  static StandardErrorSink sink;
  return sink;
}

LogSink*& CurrentSink() {
  static LogSink* sink = &DefaultSink();
  return sink;
}

void Write(LogType type, std::string_view message) {
  LogEntry entry{type, std::string(message)};
  std::lock_guard<std::mutex> lock(LogMutex());
  CurrentSink()->Write(entry);
}

}  // namespace

void Debug::Log(std::string_view message) { Write(LogType::kInfo, message); }
void Debug::LogWarning(std::string_view message) { Write(LogType::kWarning, message); }
void Debug::LogError(std::string_view message) { Write(LogType::kError, message); }
void Debug::LogException(const std::exception& fault) { Write(LogType::kException, fault.what()); }

void Debug::LogException(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    LogException(e);
  } catch (...) {
    Write(LogType::kException, "unknown exception");
  }
}

void Debug::LogException(std::string_view text) { Write(LogType::kException, text); }

LogSink* Debug::SetSink(LogSink* sink) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogSink* previous = CurrentSink();
  CurrentSink() = sink ? sink : &DefaultSink();
  return previous;
}

MemoryLogSink::MemoryLogSink() : previous_(Debug::SetSink(this)) {}

MemoryLogSink::~MemoryLogSink() { Debug::SetSink(previous_); }

void MemoryLogSink::Write(const LogEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(entry);
}

std::vector<LogEntry> MemoryLogSink::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

size_t MemoryLogSink::Count(LogType type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& e : entries_) n += e.type == type ? 1 : 0;
  return n;
}

bool MemoryLogSink::Contains(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_) {
    if (e.message.find(text) != std::string::npos) return true;
  }
  return false;
}

void MemoryLogSink::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace engine
