// The client's terminal: log lines, one progress line that is redrawn in place on a terminal
// (and printed as plain lines into a pipe or file), a prompt, and answers read from standard
// input without blocking the frame loop. Writes are safe from any thread.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/log.h"

namespace app {

class Terminal {
 public:
  // Whether each side is an interactive terminal is read from the descriptors.
  Terminal(std::FILE* out, int in_fd);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool OutputIsInteractive() const { return out_is_tty_; }
  bool InputIsInteractive() const { return in_is_tty_; }

  // A line of its own; an open progress line is kept below it.
  void WriteLine(std::string_view line);
  // Replaces the progress line (a new line when the output is not a terminal).
  void ShowProgress(std::string_view line);
  // Leaves the progress line as it stands; later output goes below it.
  void EndProgress();
  // A question left open on its line for the answer.
  void Prompt(std::string_view question);

  struct Input {
    enum class Kind { kPending, kLine, kEnded } kind = Kind::kPending;
    std::string line;
  };
  // The next whole answer line if one has been typed, or the end of the input. Main thread only.
  Input PollInput();

 private:
  void ClearProgressLocked();
  void DrawProgressLocked();

  std::mutex mutex_;
  std::FILE* out_;
  int in_fd_;
  bool out_is_tty_;
  bool in_is_tty_;
  std::string progress_;
  bool progress_shown_ = false;
  std::string pending_input_;
  // Bytes of the line being typed, also those dropped beyond the cap.
  size_t line_bytes_ = 0;
  bool input_ended_ = false;
};

// The engine log on the terminal: lines below the chosen level are dropped.
class TerminalLogSink : public engine::LogSink {
 public:
  TerminalLogSink(Terminal& terminal, engine::LogType level) : terminal_(terminal), level_(level) {}
  void Write(const engine::LogEntry& entry) override;

 private:
  Terminal& terminal_;
  engine::LogType level_;
};

}  // namespace app
