// The engine log: info, warning, error and exception lines go to one sink (standard error by
// default). Tests install a MemoryLogSink to read what was logged.
//
//   engine::Debug::Log("text");  Debug::LogWarning(..);  Debug::LogError(..);
//   engine::Debug::LogException(e);
//   engine::MemoryLogSink sink;   // installed for its lifetime; sink.Count(LogType::Warning)
//
// Logging is safe from any thread. Text from outside (servers, files, the module) may hold
// control characters; the terminal and standard-error sinks write it through EscapeControls.
#pragma once

#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { kInfo, kWarning, kError, kException };

struct LogEntry {
  LogType type;
  std::string message;
};

// Text with every control character written out, so that it cannot move the cursor, clear the
// screen, set a window title or forge a line of its own: C0 controls, DEL and C1 controls become
// \r, \n or \xNN (C1 as \u0080..\u009F), bytes that are not UTF-8 become \xNN; tabs stay.
// With kKeep, line breaks stay too (for multi-line messages whose lines are escaped).
enum class LineBreaks { kEscape, kKeep };
std::string EscapeControls(std::string_view text, LineBreaks line_breaks = LineBreaks::kEscape);

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Called under the log's lock, so a sink needs no lock of its own for its writes.
  virtual void Write(const LogEntry& entry) = 0;
};

class Debug {
 public:
  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  static void LogException(const std::exception& fault);
  // For a fault caught by `catch (...)`: logs the exception's message when it is a
  // std::exception, a fixed text otherwise.
  static void LogException(std::exception_ptr fault);
  // For a fault known only by its text (a managed exception's).
  static void LogException(std::string_view text);

  // Replaces the sink; returns the previous one. Null restores the standard-error sink.
  static LogSink* SetSink(LogSink* sink);
};

// Keeps every entry in memory; installs itself on construction and restores the previous sink
// when it goes away.
class MemoryLogSink : public LogSink {
 public:
  MemoryLogSink();
  ~MemoryLogSink() override;
  MemoryLogSink(const MemoryLogSink&) = delete;
  MemoryLogSink& operator=(const MemoryLogSink&) = delete;

  void Write(const LogEntry& entry) override;

  std::vector<LogEntry> Entries() const;
  size_t Count(LogType type) const;
  // True when some entry's message contains the text.
  bool Contains(std::string_view text) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
  LogSink* previous_;
};

}  // namespace engine
