// The terminal on a pseudo-terminal (progress redrawn in place, log lines above it) and into a
// pipe (plain lines), and answers read from a pipe without blocking.
#include "app/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace app {
namespace {

// Everything readable on the descriptor now.
std::string Drain(int fd) {
  std::string text;
  pollfd ready{fd, POLLIN, 0};
  char chunk[512];
  while (poll(&ready, 1, 100) > 0) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

void Script(Terminal& terminal) {
  terminal.ShowProgress("10%");
  terminal.ShowProgress("20%");
  terminal.WriteLine("a log line");
  terminal.EndProgress();
  terminal.WriteLine("after");
  terminal.Prompt("Retry? ");
}

TEST(TerminalTest, ProgressIsRedrawnInPlaceOnATerminalAndPrintedIntoAPipe) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  std::FILE* tty = fdopen(slave, "w");
  {
    Terminal terminal(tty, slave);
    EXPECT_TRUE(terminal.OutputIsInteractive());
    EXPECT_TRUE(terminal.InputIsInteractive());
    Script(terminal);
  }
  EXPECT_EQ(Drain(master), "\r\033[K10%\r\033[K20%\r\033[Ka log line\n20%\nafter\nRetry? ");
  std::fclose(tty);
  close(master);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::FILE* piped = fdopen(out[1], "w");
  {
    Terminal terminal(piped, out[0]);
    EXPECT_FALSE(terminal.OutputIsInteractive());
    EXPECT_FALSE(terminal.InputIsInteractive());
    Script(terminal);
  }
  std::fclose(piped);
  EXPECT_EQ(Drain(out[0]), "10%\n20%\na log line\nafter\nRetry? \n");
  close(out[0]);
}

TEST(TerminalTest, AnswersAreWholeLinesAndTheEndOfInputIsReported) {
  using Kind = Terminal::Input::Kind;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  Terminal terminal(stdout, in[0]);
  auto send = [&](const std::string& text) {
    ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };

  EXPECT_EQ(terminal.PollInput().kind, Kind::kPending);
  send("ye");
  EXPECT_EQ(terminal.PollInput().kind, Kind::kPending);
  send("s\nno\n");
  auto first = terminal.PollInput();
  EXPECT_EQ(first.kind, Kind::kLine);
  EXPECT_EQ(first.line, "yes");
  EXPECT_EQ(terminal.PollInput().line, "no");
  // An overlong line is no answer at all, and the next line is read whole.
  send(std::string(5000, 'y') + "\ny\n");
  auto overlong = terminal.PollInput();
  EXPECT_EQ(overlong.kind, Kind::kLine);
  EXPECT_EQ(overlong.line, "");
  EXPECT_EQ(terminal.PollInput().line, "y");
  // A last line without its newline still counts; then the end.
  send("y");
  close(in[1]);
  auto last = terminal.PollInput();
  EXPECT_EQ(last.kind, Kind::kLine);
  EXPECT_EQ(last.line, "y");
  EXPECT_EQ(terminal.PollInput().kind, Kind::kEnded);
  EXPECT_EQ(terminal.PollInput().kind, Kind::kEnded);
  close(in[0]);
}

// Lines, progress and prompts from outside text cannot drive the terminal or forge lines.
TEST(TerminalTest, ControlCharactersAreWrittenOut) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::FILE* piped = fdopen(out[1], "w");
  {
    Terminal terminal(piped, out[0]);
    terminal.WriteLine("name \x1b]0;PWNED\x07 \x1b[2J\rfake\nsecond line");
    terminal.ShowProgress("50% a\nb");
    terminal.Prompt("q\r");
  }
  std::fclose(piped);
  EXPECT_EQ(Drain(out[0]),
            "name \\x1B]0;PWNED\\x07 \\x1B[2J\\rfake\nsecond line\n50% a\\nb\nq\\r\n");
  close(out[0]);
}

}  // namespace
}  // namespace app
