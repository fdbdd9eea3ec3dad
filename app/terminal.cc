// Terminal output with an in-place progress line, and non-blocking answer reading. What is
// written has its control characters escaped: much of it comes from servers and files.
#include "app/terminal.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "engine/log.h"

namespace app {

namespace {

// Erases the terminal line the cursor is on.
constexpr const char kClearLine[] = "\r\033[K";
// An answer longer than this is not an answer; the rest of its line is dropped.
constexpr size_t kMaxAnswerBytes = 256;

}  // namespace

Terminal::Terminal(std::FILE* out, int in_fd)
    : out_(out),
      in_fd_(in_fd),
      out_is_tty_(isatty(fileno(out)) == 1),
      in_is_tty_(isatty(in_fd) == 1) {}

void Terminal::ClearProgressLocked() {
  if (progress_shown_ && out_is_tty_) std::fputs(kClearLine, out_);
}

void Terminal::DrawProgressLocked() {
  if (progress_shown_ && out_is_tty_) std::fputs(progress_.c_str(), out_);
}

void Terminal::WriteLine(std::string_view text) {
  const std::string line = engine::EscapeControls(text, engine::LineBreaks::kKeep);
  std::lock_guard<std::mutex> lock(mutex_);
  ClearProgressLocked();
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  DrawProgressLocked();
  std::fflush(out_);
}

void Terminal::ShowProgress(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  progress_ = engine::EscapeControls(line);
  if (out_is_tty_) {
    std::fputs(kClearLine, out_);
    std::fputs(progress_.c_str(), out_);
    progress_shown_ = true;
  } else {
    std::fputs(progress_.c_str(), out_);
    std::fputc('\n', out_);
  }
  std::fflush(out_);
}

void Terminal::EndProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (progress_shown_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  progress_shown_ = false;
  progress_.clear();
}

void Terminal::Prompt(std::string_view question) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearProgressLocked();
  progress_shown_ = false;
  progress_.clear();
  const std::string text = engine::EscapeControls(question);
  std::fwrite(text.data(), 1, text.size(), out_);
  if (!out_is_tty_) std::fputc('\n', out_);
  std::fflush(out_);
}

Terminal::Input Terminal::PollInput() {
  Input input;
  while (true) {
    if (auto end = pending_input_.find('\n'); end != std::string::npos) {
      input.kind = Input::Kind::kLine;
      input.line = pending_input_.substr(0, end);
      pending_input_.erase(0, end + 1);
      if (input.line.size() > kMaxAnswerBytes) input.line.clear();
      return input;
    }
    if (input_ended_) {
      input.kind = Input::Kind::kEnded;
      return input;
    }
    pollfd ready{in_fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return input;
    char chunk[128];
    ssize_t got = read(in_fd_, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return input;
    if (got <= 0) {
      // A last line without its newline still counts as typed.
      input_ended_ = true;
      pending_input_ += '\n';
      if (pending_input_.size() == 1) pending_input_.clear();
      continue;
    }
    // Bytes beyond the cap are dropped; the line still ends at its newline.
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        line_bytes_ = 0;
      } else if (++line_bytes_ > kMaxAnswerBytes + 1) {
        continue;
      }
      pending_input_ += chunk[i];
    }
  }
}

void TerminalLogSink::Write(const engine::LogEntry& entry) {
  // kException is the most severe kind and is always at or above the chosen level.
  if (static_cast<int>(entry.type) < static_cast<int>(level_)) return;
  switch (entry.type) {
    case engine::LogType::kInfo:
      terminal_.WriteLine(entry.message);
      break;
    case engine::LogType::kWarning:
      terminal_.WriteLine("Warning: " + entry.message);
      break;
    case engine::LogType::kError:
      terminal_.WriteLine("Error: " + entry.message);
      break;
    case engine::LogType::kException:
      terminal_.WriteLine("Exception: " + entry.message);
      break;
  }
}

}  // namespace app
