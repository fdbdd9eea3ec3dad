// The client program as a user runs it: against a loopback http.server copy of a content site,
// with its output read from a pipe and its exit code checked. Covers the first run (content
// downloaded, the sample game module started) and the second (nothing downloaded), the sample
// content built with the project as the default,
// the frame limit, Ctrl-C, an outdated app, an unreachable content server with its retry prompt,
// a game module that does not load, and --help, each with its exit code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "scripthost/script_host.h"
#include "scripthost/tests/content_site.h"

extern char** environ;

namespace app {
namespace {

namespace fs = std::filesystem;
using host::testing::ContentSite;

// The client as a child process: its standard input is a pipe the test writes, its standard
// output and error one pipe the test reads. Every wait is bounded; a child still running at the
// end is killed.
class ClientProcess {
 public:
  static constexpr std::chrono::seconds kGuard{90};

  explicit ClientProcess(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argv_text = {CLIENT_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, CLIENT_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start the client");
  }
  ~ClientProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseInput();
    if (output_ >= 0) close(output_);
  }

  void Send(const std::string& text) {
    ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  void Interrupt() { kill(pid_, SIGINT); }

  // Reads until the output holds the text (true) or ends or the guard expires (false).
  bool AwaitOutput(const std::string& text) {
    while (text_.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads the output to its end and returns the exit code (-1 when the guard expired).
  int Wait() {
    while (ReadSome()) {
    }
    int status = 0;
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& Output() const { return text_; }

 private:
  bool ReadSome() {
    if (ended_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    pollfd ready{output_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    text_.append(chunk, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::string text_;
  bool ended_ = false;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + kGuard;
};

// A loopback port nothing listens on.
int ClosedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ClientProcessTest : public ContentSite {
 protected:
  const std::string kModuleFile = std::string(host::kModuleName) + host::ScriptHost::kModuleSuffix;
  const std::string kSymbolFile = std::string(host::kModuleName) + host::ScriptHost::kSymbolSuffix;

  std::vector<std::string> Args(const std::string& content_url) const {
    return {"--data", (root_ / "data").string(), "--content-url", content_url};
  }
  std::vector<std::string> Args() const { return Args(server_->BaseUrl()); }

  // A site whose content is the sample game module and its symbol file, and one data file.
  void WriteGameSite() {
    SetFile(kModuleFile, host::testing::ReadFile(HOST_SAMPLE_MODULE_PATH));
    SetFile(kSymbolFile, host::testing::ReadFile(HOST_SAMPLE_SYMBOLS_PATH));
    SetFile("cards.json", std::string(200000, 'c'));
    WriteDocument();
    WriteBundles();
  }

  // Runs the client until the game's timer and coroutine have run, then interrupts it: a clean
  // quit.
  std::string RunGameAndInterrupt() { return RunGameAndInterrupt(Args()); }
  std::string RunGameAndInterrupt(const std::vector<std::string>& args) {
    ClientProcess client(args);
    EXPECT_TRUE(client.AwaitOutput("[game] routine ends")) << client.Output();
    EXPECT_TRUE(client.AwaitOutput("[game] timer fired 1")) << client.Output();
    client.Interrupt();
    EXPECT_EQ(client.Wait(), 0) << client.Output();
    const std::string& out = client.Output();
    // The update, then the module, in this order.
    const size_t up_to_date = out.find("Content is up to date.");
    const size_t started = out.find("[game] started");
    const size_t quit = out.find("Interrupted: quitting.");
    EXPECT_NE(up_to_date, std::string::npos) << out;
    EXPECT_LT(up_to_date, started) << out;
    EXPECT_LT(out.find("[game] routine step 3"), out.find("[game] routine ends")) << out;
    EXPECT_NE(quit, std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    return out;
  }
};

TEST_F(ClientProcessTest, FirstRunDownloadsTheContentAndStartsTheGameASecondRunDownloadsNothing) {
  WriteGameSite();
  std::string first = RunGameAndInterrupt();
  EXPECT_NE(first.find("Files to download: 3"), std::string::npos) << first;
  EXPECT_NE(first.find("Content: 100% (2/2) Updating content"), std::string::npos) << first;
  EXPECT_THAT(FileRequests(),
              ::testing::UnorderedElementsAre(kModuleFile, kSymbolFile, "cards.json"));

  server_->ClearRequests();
  std::string second = RunGameAndInterrupt();
  EXPECT_NE(second.find("Files to download: 0"), std::string::npos) << second;
  EXPECT_THAT(FileRequests(), ::testing::IsEmpty());
}

TEST_F(ClientProcessTest, TheSampleContentBuiltWithTheProjectIsTheDefault) {
  RunGameAndInterrupt({"--data", (root_ / "data").string()});
}

TEST_F(ClientProcessTest, TheEntryClassComesFromTheCommandLine) {
  WriteGameSite();
  auto args = Args();
  args.insert(args.end(), {"--entry-class", "SampleGame.Elsewhere"});
  ClientProcess client(args);
  // The module loads, but the launcher looks for the class it was told to start.
  EXPECT_TRUE(client.AwaitOutput("No script class SampleGame.Elsewhere")) << client.Output();
  // The game did not start: the client says so and quits on its own.
  EXPECT_EQ(client.Wait(), 4) << client.Output();
  EXPECT_NE(client.Output().find("Error: the game could not be started: quitting."),
            std::string::npos)
      << client.Output();
  EXPECT_EQ(client.Output().find("[game] started"), std::string::npos) << client.Output();
}

TEST_F(ClientProcessTest, FrameLimitEndsTheRun) {
  WriteStandardSite();
  ClientProcess client([&] {
    auto args = Args();
    args.insert(args.end(), {"--frames", "5", "--log-level", "error"});
    return args;
  }());
  // Five frames at the target rate end before the update does (so the game did not start); info
  // lines are not shown.
  EXPECT_EQ(client.Wait(), 3) << client.Output();
  EXPECT_EQ(client.Output().find("Files to download"), std::string::npos) << client.Output();
}

TEST_F(ClientProcessTest, UnreachableContentAsksToRetryAndExitsWithOne) {
  struct Case {
    const char* input;
    bool close_input;
    size_t failures;
    const char* last_words;
  };
  const Case cases[] = {
      {"", true, 1, "Quitting: the content is not up to date."},
      {"n\n", true, 1, "Quitting: the content is not up to date."},
      {"y\n", true, 2, "Quitting: the content is not up to date."},
      // Input that stays open but silent: the wait is bounded.
      {"", false, 1, "No answer."},
  };
  const std::string address = "http://127.0.0.1:" + std::to_string(ClosedPort());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ClientProcess client(Args(address));
    client.Send(c.input);
    if (c.close_input) client.CloseInput();
    EXPECT_EQ(client.Wait(), 1) << client.Output();
    const std::string& out = client.Output();
    EXPECT_EQ(Occurrences(out, "Content update failed: Cannot fetch " + address +
                                   "/1.2/iOS/content/content.json: "),
              c.failures)
        << out;
    EXPECT_EQ(Occurrences(out, "Retry? [y/N]"), c.failures) << out;
    EXPECT_NE(out.find(c.last_words), std::string::npos) << out;
  }
}

// Content that is up to date but holds no module the host can load: the client says so and ends
// with its own code instead of running on without a game.
TEST_F(ClientProcessTest, AGameModuleThatDoesNotLoadEndsTheRunWithFour) {
  const std::string module = host::testing::ReadFile(HOST_SAMPLE_MODULE_PATH);
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"not listed", [] {}},
      {"empty", [&] { SetFile(kModuleFile, ""); }},
      {"truncated", [&] { SetFile(kModuleFile, module.substr(0, module.size() / 2)); }},
      {"random", [&] { SetFile(kModuleFile, std::string(4096, '\x5a')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listed_.clear();
    fs::remove_all(root_ / "data");
    c.prepare();
    WriteDocument();
    WriteBundles();
    // The frame limit only guards the test: a run that went on would end with 0 or 3.
    auto args = Args();
    args.insert(args.end(), {"--frames", "1200"});
    ClientProcess client(args);
    EXPECT_EQ(client.Wait(), 4) << client.Output();
    EXPECT_NE(client.Output().find("Error: the game module did not load: quitting."),
              std::string::npos)
        << client.Output();
  }
}

// Server text reaches the terminal with its control characters written out: a reason phrase, a
// listed file name and the app record's address.
TEST_F(ClientProcessTest, ServerTextCannotDriveTheTerminal) {
  const std::string hostile = "\x1b]0;PWNED\x07\x1b[2J\rX";
  const std::string shown = "\\x1B]0;PWNED\\x07\\x1B[2J\\rX";
  const auto expect_clean = [&](const std::string& out) {
    EXPECT_EQ(out.find_first_of("\x1b\x07\r"), std::string::npos) << out;
    EXPECT_NE(out.find(shown), std::string::npos) << out;
  };
  WriteStandardSite();
  host::testing::WriteFile(ServedContent() / (std::string(host::kContentDocumentName) + ".reason"),
                           hostile + " Gone");
  {
    ClientProcess client(Args());
    client.CloseInput();
    EXPECT_EQ(client.Wait(), 1);
    expect_clean(client.Output());
  }
  fs::remove(ServedContent() / (std::string(host::kContentDocumentName) + ".reason"));
  // Listed but not served: its failure line names it.
  listed_["name" + hostile + "\nforged line.bin"] = host::testing::Md5("body");
  WriteDocument();
  {
    ClientProcess client(Args());
    client.CloseInput();
    client.Wait();
    expect_clean(client.Output());
    EXPECT_EQ(client.Output().find("\nforged line"), std::string::npos) << client.Output();
  }
  listed_.clear();
  app_["version"] = "1.3";
  app_["downloadUrl"] = "https://store.example/" + hostile + "\nforged line";
  WriteStandardSite();
  {
    ClientProcess client(Args());
    EXPECT_EQ(client.Wait(), 0);
    expect_clean(client.Output());
    EXPECT_EQ(client.Output().find("\nforged line"), std::string::npos) << client.Output();
  }
}

TEST_F(ClientProcessTest, AnOutdatedAppOpensTheStoreAndQuits) {
  app_["version"] = "1.3";
  WriteStandardSite();
  ClientProcess client(Args());
  EXPECT_EQ(client.Wait(), 0) << client.Output();
  const std::string& out = client.Output();
  EXPECT_NE(out.find("A new version of the app is available"), std::string::npos) << out;
  EXPECT_NE(out.find("Open this address to go on: https://store.example/app"), std::string::npos)
      << out;
  EXPECT_THAT(FileRequests(), ::testing::IsEmpty());
}

TEST_F(ClientProcessTest, HelpAndBadOptions) {
  ClientProcess help({"--help"});
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_NE(help.Output().find("Usage: client [options]"), std::string::npos);

  ClientProcess bad({"--frames", "none"});
  EXPECT_EQ(bad.Wait(), 2);
  EXPECT_NE(bad.Output().find("client: --frames needs a whole number"), std::string::npos);
}

}  // namespace
}  // namespace app
