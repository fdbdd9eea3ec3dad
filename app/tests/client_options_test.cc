// The client's command line: values, defaults from the environment and the build, and refusals.
#include "app/client_options.h"

#include <gtest/gtest.h>

#include <map>

namespace app {
namespace {

// Checks the command-line parser against a made-up environment, so the results do not depend on
// the machine's own variables. Environment holds the variables in a map, and Lookup wraps it in
// the function the parser calls, with null for a missing name as getenv has it. The function
// refers to the Environment and hands out pointers into its strings, so each test keeps the object
// in a named variable while parsing. Defaults and refusals run from tables, one Environment per
// row.
struct Environment {
  std::map<std::string, std::string> values;
  EnvironmentLookup Lookup() const {
    return [this](const char* name) -> const char* {
      auto it = values.find(name);
      return it == values.end() ? nullptr : it->second.c_str();
    };
  }
};

TEST(ClientOptionsTest, ValuesInBothSpellings) {
  Environment env{{{"HOME", "/home/u"}}};
  auto options = ParseClientOptions(
      {"--data", "/d", "--content-url=http://h:1/c", "--platform", "Android", "--frames=300",
       "--log-level", "warning", "--entry-class", "My.Game+Entry"},
      env.Lookup(), "/sample");
  // HOME is set as well, so this also shows that --data wins over the environment.
  EXPECT_EQ(options.data_dir, "/d");
  EXPECT_EQ(options.content_url, "http://h:1/c");
  EXPECT_EQ(options.platform, engine::RuntimePlatform::kAndroid);
  EXPECT_EQ(options.frames, 300);
  EXPECT_EQ(options.log_level, engine::LogType::kWarning);
  EXPECT_EQ(options.entry_class, "My.Game+Entry");
  EXPECT_FALSE(options.help);
}

TEST(ClientOptionsTest, Defaults) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string data_dir;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/card-client"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/xdg"}}, "/xdg/card-client"},
      // Empty and relative values do not count.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}}, "/home/u/.local/share/card-client"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}}, "/home/u/.local/share/card-client"},
  };
  for (const auto& c : cases) {
    Environment env{c.env};
    // With no arguments, every field checked below has to come from a default.
    auto options = ParseClientOptions({}, env.Lookup(), "/build/sample content");
    EXPECT_EQ(options.data_dir, c.data_dir);
    // The third slash is the path's own first one, and the space in the folder name turns into
    // %20.
    EXPECT_EQ(options.content_url, "file:///build/sample%20content");
    EXPECT_EQ(options.platform, engine::RuntimePlatform::kIPhonePlayer);
    EXPECT_EQ(options.frames, 0);
    EXPECT_EQ(options.log_level, engine::LogType::kInfo);
    EXPECT_EQ(options.entry_class, HOST_SAMPLE_ENTRY_CLASS);
  }
}

TEST(ClientOptionsTest, HelpNeedsNothingElse) {
  // With no variables at all, looking for a data folder would throw; the parses below pass because
  // help returns before that.
  Environment env;
  EXPECT_TRUE(ParseClientOptions({"--help"}, env.Lookup(), "").help);
  // Parsing goes on after -h, so the options behind it are still checked and need to be valid.
  EXPECT_TRUE(ParseClientOptions({"-h", "--frames", "2"}, env.Lookup(), "").help);
  EXPECT_NE(ClientUsage().find("--content-url"), std::string::npos);
}

TEST(ClientOptionsTest, Refusals) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string message;
  };
  // With HOME set, a row whose bad argument slipped through would parse to the end and be reported
  // as accepted. Only the last row leaves it out, to reach the refusal for a missing data folder.
  const std::map<std::string, std::string> home = {{"HOME", "/h"}};
  const Case cases[] = {
      {{"--frames", "0"}, home, "--frames needs a whole number of at least 1, not '0'"},
      {{"--frames", "12x"}, home, "--frames needs a whole number of at least 1, not '12x'"},
      {{"--frames", "99999999999"},
       home,
       "--frames needs a whole number of at least 1, not '99999999999'"},
      {{"--frames"}, home, "--frames needs a value"},
      {{"--platform", "Linux"}, home, "--platform must be iOS or Android, not 'Linux'"},
      {{"--log-level", "debug"}, home, "--log-level must be info, warning or error, not 'debug'"},
      {{"--data="}, home, "--data needs a folder"},
      {{"--entry-class", ""}, home, "--entry-class needs a class name such as Game.Entry, not ''"},
      {{"--entry-class=A..B"},
       home,
       "--entry-class needs a class name such as Game.Entry, not 'A..B'"},
      {{"--entry-class", "a b"},
       home,
       "--entry-class needs a class name such as Game.Entry, not 'a b'"},
      {{"--content-url", ""}, home, "--content-url needs an address"},
      {{"--verbose"}, home, "unknown option '--verbose' (see --help)"},
      {{"extra"}, home, "unknown option 'extra' (see --help)"},
      {{"--help=yes"}, home, "--help takes no value"},
      {{}, {}, "no data folder: HOME is not set; pass --data DIR"},
  };
  for (const auto& c : cases) {
    Environment env{c.env};
    try {
      ParseClientOptions(c.args, env.Lookup(), "/s");
      // Reached only when nothing was thrown. It records the failure without stopping, so the
      // remaining rows still run, and the expected message tells which row it was.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const OptionError& e) {
      // The message is a std::string, so this compares the text and not two pointers. The full
      // wording is checked, so a changed message in the parser needs its row changed too.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace app
