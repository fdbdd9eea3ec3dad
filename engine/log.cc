// The engine log's sinks and the lock that serialises writes from every thread.
#include "engine/log.h"

#include <cstdio>

namespace engine {
namespace {

// Sends each log entry to the one current sink. The Debug methods go through Write, which builds
// the entry and hands it to the sink under one lock; SetSink swaps the sink under the same lock.
// The standard-error sink passes messages through EscapeControls, which relies on
// Utf8SequenceLength to tell valid characters from stray bytes. MemoryLogSink installs itself on
// construction and has a lock of its own for its readers.
class StandardErrorSink : public LogSink {
 public:
  void Write(const LogEntry& entry) override {
    // Indexed by LogType, so the order must match the enum.
    static const char* const kPrefixes[] = {"info", "warning", "error", "exception"};
    std::fprintf(stderr, "[%s] %s\n", kPrefixes[static_cast<int>(entry.type)],
                 EscapeControls(entry.message, LineBreaks::kKeep).c_str());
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
  // The lock is not recursive: a sink must not log from its own Write, which would lock it again
  // on the same thread.
  std::lock_guard<std::mutex> lock(LogMutex());
  CurrentSink()->Write(entry);
}

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The range for the second byte, narrowed for some leads: E0 80 would start an overlong form,
  // and F4 90 would pass U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string EscapeControls(std::string_view text, LineBreaks line_breaks) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 1 && c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    } else if (c == '\t' || (c == '\n' && line_breaks == LineBreaks::kKeep)) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      // C1 controls (U+0080..U+009F): CSI among them.
      const auto code = static_cast<unsigned char>(text[at + 1]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else if (length > 1) {
      out.append(text.substr(at, length));
    } else {
      // Advances a single byte so that scanning resumes at the very next one: a cut-off E2 82 at
      // the end becomes \xE2\x82. Control bytes land here too, ESC as \x1B.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      at += 1;
      continue;
    }
    at += length == 0 ? 1 : length;
  }
  return out;
}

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
  // Waits for a write in progress, so the replaced sink is no longer in use once this returns.
  std::lock_guard<std::mutex> lock(LogMutex());
  LogSink* previous = CurrentSink();
  CurrentSink() = sink ? sink : &DefaultSink();
  return previous;
}

// previous_ is the last member, so the mutex and the entries exist before other threads can write
// here.
MemoryLogSink::MemoryLogSink() : previous_(Debug::SetSink(this)) {}

// Nested sinks must go away in reverse order of creation, or a destroyed one could be installed
// again.
MemoryLogSink::~MemoryLogSink() { Debug::SetSink(previous_); }

void MemoryLogSink::Write(const LogEntry& entry) {
  // The log's lock does not cover the reading methods, which other threads may call during a
  // write.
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
