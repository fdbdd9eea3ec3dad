// The configuration document: which keys reach which fields, in which order, what is refused,
// and what the loader reports. Documents are files in a temporary folder; nothing connects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "legacynet/legacy_config.h"
#include "legacynet/legacy_server_client.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/xml_helpers.h"
#include "netwire/faults.h"

namespace legacy {
namespace {

namespace fs = std::filesystem;

// What LoadConfig may change, read back from the client.
struct Fields {
  std::string address;
  std::optional<std::string> tunnel_host;
  int32_t port;
  std::string zone;
  int32_t tunnel_port;
  bool debug;
  bool fallback;
  int32_t http_port;
  int32_t poll;
  char delimiter;

  // The braces fill the fields by position, so this order has to follow the declarations above.
  // The delimiter comes from a static function: it belongs to all clients, not to c.
  static Fields Of(const LegacyServerClient& c) {
    return {c.GetServerAddress(), c.tunnel_host,
            c.GetPort(),          c.GetZone(),
            c.tunnel_port,        c.debug,
            c.tunnel_fallback,    c.GetHttpPort(),
            c.GetPollInterval(),  LegacyServerClient::GetMessageDelimiter()};
  }
};

// Gives each test a folder, a client with known starting values and recorders for the loader's
// events. The events are static, so the recorders also hear the clients that a test makes itself.
class LegacyConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run side by side out of each other's files.
    folder_ = fs::temp_directory_path() /
              ("legacy_config_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    // Adds a handler and keeps the call that removes it. The events outlive the fixture and the
    // handlers capture this, so one left behind would write into a destroyed object.
    auto add = [this](auto& field, auto handler) {
      auto id = field.Add(std::move(handler));
      cleanups_.push_back([&field, id] { field.Remove(id); });
    };
    add(LegacyServerEvent::configuration_loaded,
        LegacyServerEvent07Handler([this] { events_.push_back("loaded"); }));
    add(LegacyServerEvent::configuration_error,
        LegacyServerEvent06Handler(
            [this](const std::string& m) { events_.push_back("error " + m); }));
    add(LegacyServerEvent::debug_message,
        LegacyServerEvent11Handler([this](const std::string& m) { debug_lines_.push_back(m); }));
    // Non-default starting values, so that "kept" and "set to the default" differ.
    client_.tunnel_fallback = false;
    client_.tunnel_port = 1234;
    client_.SetHttpPort(8181);
    client_.SetPollInterval(500);
  }
  void TearDown() override {
    // The handlers go while the vectors they write to still exist. The delimiter is reset because
    // it is process-wide and would carry over into the next test.
    for (auto& cleanup : cleanups_) cleanup();
    LegacyServerClient::SetMessageDelimiter(std::string(1, texts::kDefaultDelimiter));
    fs::remove_all(folder_);
  }
  std::string Write(const std::string& text) {
    const fs::path path = folder_ / ("c" + std::to_string(++files_) + ".xml");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string Document(const std::string& inner) { return "<config>" + inner + "</config>"; }
  static constexpr const char* kRequired =
      "<host>10.1.2.3</host><port>9400</port><zone>cards</zone>";

  fs::path folder_;
  int files_ = 0;
  LegacyServerClient client_;
  std::vector<std::string> events_;
  std::vector<std::string> debug_lines_;
  std::vector<std::function<void()>> cleanups_;
};

TEST_F(LegacyConfigTest, TheRequiredKeysAloneLeaveTheOptionalFieldsAsTheyWere) {
  const Fields before = Fields::Of(client_);
  client_.LoadConfig(Write(Document(kRequired)), false);
  const Fields after = Fields::Of(client_);
  EXPECT_EQ(after.address, "10.1.2.3");
  // Without a tunnelHost key the tunnel host follows host, so it changes although the document
  // does not name it.
  EXPECT_EQ(after.tunnel_host, "10.1.2.3");
  EXPECT_EQ(after.port, 9400);
  EXPECT_EQ(after.zone, "cards");
  EXPECT_EQ(after.tunnel_port, before.tunnel_port);
  EXPECT_EQ(after.debug, before.debug);
  EXPECT_EQ(after.fallback, before.fallback);
  EXPECT_EQ(after.http_port, before.http_port);
  EXPECT_EQ(after.poll, before.poll);
  EXPECT_EQ(after.delimiter, before.delimiter);
  EXPECT_EQ(events_, std::vector<std::string>{"loaded"});
  // The false given to LoadConfig means no connection is wanted after loading, so neither the wish
  // nor an attempt may show here.
  EXPECT_FALSE(client_.GetConnectAfterConfig());
  EXPECT_FALSE(client_.IsConnecting());
}

TEST_F(LegacyConfigTest, EachOptionalKeyReachesItsField) {
  struct Case {
    const char* name;
    std::string extra;
    std::function<void(const Fields&)> check;
  };
  // Each document is kRequired plus one key. A refused value raises no fault and leaves the
  // starting value: the poll interval accepts 0 to 10000, both ends included, and otherwise stays
  // at 500.
  const std::vector<Case> cases = {
      {"tunnel host replaces the address text", "<tunnelHost>10.9.9.9</tunnelHost>",
       [](const Fields& f) {
         EXPECT_EQ(f.tunnel_host, "10.9.9.9");
         EXPECT_EQ(f.address, "10.1.2.3");
       }},
      {"tunnel port", "<tunnelPort>7070</tunnelPort>",
       [](const Fields& f) { EXPECT_EQ(f.tunnel_port, 7070); }},
      {"http port", "<httpPort>8088</httpPort>",
       [](const Fields& f) { EXPECT_EQ(f.http_port, 8088); }},
      {"fallback on", "<tunnelFallback>1</tunnelFallback>",
       [](const Fields& f) { EXPECT_TRUE(f.fallback); }},
      {"poll interval 0 is taken", "<pollInterval>0</pollInterval>",
       [](const Fields& f) { EXPECT_EQ(f.poll, 0); }},
      {"poll interval 10000 is taken", "<pollInterval>10000</pollInterval>",
       [](const Fields& f) { EXPECT_EQ(f.poll, 10000); }},
      {"poll interval 20000 is refused", "<pollInterval>20000</pollInterval>",
       [](const Fields& f) { EXPECT_EQ(f.poll, 500); }},
      {"poll interval 10001 is refused", "<pollInterval>10001</pollInterval>",
       [](const Fields& f) { EXPECT_EQ(f.poll, 500); }},
      {"a negative poll interval is refused", "<pollInterval>-1</pollInterval>",
       [](const Fields& f) { EXPECT_EQ(f.poll, 500); }},
      {"delimiter", "<delimiter>#</delimiter>",
       [](const Fields& f) { EXPECT_EQ(f.delimiter, '#'); }},
      {"the XML marker is refused as delimiter", "<delimiter>&lt;</delimiter>",
       [](const Fields& f) { EXPECT_EQ(f.delimiter, texts::kDefaultDelimiter); }},
      {"the JSON marker is refused as delimiter", "<delimiter>{</delimiter>",
       [](const Fields& f) { EXPECT_EQ(f.delimiter, texts::kDefaultDelimiter); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each case keeps one case's result out of the next. The delimiter outlives
    // the client, so it is reset separately below.
    LegacyServerClient client;
    client.tunnel_fallback = false;
    client.tunnel_port = 1234;
    client.SetHttpPort(8181);
    client.SetPollInterval(500);
    LegacyServerClient::SetMessageDelimiter(std::string(1, texts::kDefaultDelimiter));
    client.LoadConfig(Write(Document(kRequired + c.extra)), false);
    c.check(Fields::Of(client));
  }
  // An IPv6 host, in its short form.
  LegacyServerClient client;
  // The spaces around the address are dropped and its eight groups shorten to ::1. An empty zone
  // element is accepted and gives an empty zone.
  client.LoadConfig(Write(Document("<host> 0:0:0:0:0:0:0:1 </host><port>1</port><zone/>")), false);
  EXPECT_EQ(client.GetServerAddress(), "::1");
  EXPECT_EQ(client.tunnel_host, "::1");
  EXPECT_EQ(client.GetZone(), "");
}

TEST_F(LegacyConfigTest, BooleanKeysAreTrueOnlyForOneOrTheTrueWord) {
  // Letter case does not matter, but surrounding space does: the value with a leading space counts
  // as false, so it is not trimmed as the host is.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1", true},    {"true", true},   {"TRUE", true}, {"tRuE", true}, {"0", false},
      {"yes", false}, {"false", false}, {"", false},    {"2", false},   {" true", false}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE("'" + value + "'");
    // Both flags start opposite to the expected result, so a key without effect would fail the
    // checks.
    LegacyServerClient client(!expected);
    client.tunnel_fallback = !expected;
    client.LoadConfig(Write(Document(std::string(kRequired) + "<debug>" + value +
                                     "</debug><tunnelFallback>" + value + "</tunnelFallback>")),
                      false);
    // An empty element has no text node: the key is absent and the field keeps its value.
    const bool applied = value.empty() ? !expected : expected;
    EXPECT_EQ(client.debug, applied);
    EXPECT_EQ(client.tunnel_fallback, applied);
  }
}

TEST_F(LegacyConfigTest, KeysApplyInOrderUpToTheFirstBadValue) {
  // Every key holds a value; the one at the failing position is malformed. Those before it are
  // applied, those after it are not.
  const std::string good =
      "<host>10.1.2.3</host><port>9400</port><zone>cards</zone><tunnelHost>10.9.9.9</tunnelHost>"
      "<tunnelPort>7070</tunnelPort><debug>1</debug><tunnelFallback>1</tunnelFallback>"
      "<httpPort>8088</httpPort><pollInterval>40</pollInterval>";
  struct Case {
    std::string document;
    // The count is also the index of the bad key: 4 means host, port, zone and tunnel host were
    // applied and tunnel port failed.
    int applied;  // how many of host, port, zone, tunnel host, tunnel port, debug, fallback,
                  // http port, poll interval took their new value
  };
  // from has to occur in good: otherwise find gives npos, and replace throws on that position.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The values fail in different ways: a host name in place of an address, a trailing letter, a
  // space inside a number, 99999999999 above the int32_t limit of 2147483647, and a fraction.
  const std::vector<Case> cases = {
      {replace("10.1.2.3", "cards.example.com"), 0},
      {replace("<port>9400", "<port>9400x"), 1},
      {replace("<tunnelPort>7070", "<tunnelPort>70 70"), 4},
      {replace("<httpPort>8088", "<httpPort>99999999999"), 7},
      {replace("<pollInterval>40", "<pollInterval>4.5"), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    LegacyServerClient client;
    client.tunnel_fallback = false;
    client.SetHttpPort(8181);
    client.SetPollInterval(500);
    EXPECT_THROW(client.LoadConfig(Write(Document(c.document)), false), wire::FormatFault);
    const Fields f = Fields::Of(client);
    const bool changed[] = {f.address == "10.1.2.3",
                            f.port == 9400,
                            f.zone == "cards",
                            f.tunnel_host == "10.9.9.9",
                            f.tunnel_port == 7070,
                            f.debug,
                            f.fallback,
                            f.http_port == 8088,
                            f.poll == 40};
    // Checks both sides of the failure: with applied at 1, key 0 must have its new value and keys
    // 1 to 8 must not.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(changed[i], i < c.applied) << "key " << i;
  }
  // A malformed value is reported by the fault alone, with neither the loaded nor the error event.
  EXPECT_TRUE(events_.empty());
}

TEST_F(LegacyConfigTest, WhatCannotBeReadIsAConfigurationErrorAndChangesNothing) {
  const Fields before = Fields::Of(client_);
  const fs::path big = folder_ / "big.xml";
  // The two tags add 17 bytes to the spaces, which puts the document just over the limit.
  std::ofstream(big) << Document(std::string(config_texts::kMaxDocumentBytes, ' '));
  // A missing file, a folder, a file over the size limit, a scheme that is not read, and a file:
  // URL that names another host.
  const std::vector<std::string> locations = {(folder_ / "missing.xml").string(), folder_.string(),
                                              big.string(), "ftp://10.0.0.1/c.xml",
                                              "file://elsewhere/etc/c.xml"};
  for (const std::string& location : locations) {
    SCOPED_TRACE(location);
    events_.clear();
    // The wish to connect is kept although the load fails, but no connection is started, as the
    // checks below show.
    client_.LoadConfig(location, true);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].starts_with("error ")) << events_[0];
    // The prefix "error " has 6 characters, so this asks for some text after it.
    EXPECT_GT(events_[0].size(), 6u);
    EXPECT_TRUE(client_.GetConnectAfterConfig());
    const Fields after = Fields::Of(client_);
    EXPECT_EQ(after.address, before.address);
    EXPECT_EQ(after.port, before.port);
    EXPECT_FALSE(client_.IsConnecting());
  }
  // A file: URL is a local file.
  events_.clear();
  client_.LoadConfig("file://" + Write(Document(kRequired)), false);
  EXPECT_EQ(events_, std::vector<std::string>{"loaded"});
}

TEST_F(LegacyConfigTest, ADocumentThatIsNotXmlReachesTheCaller) {
  // An empty file, a cut-off document, plain text and a document type with entities can all be
  // read as files, so they end in a fault to the caller and not in the configuration-error event.
  for (const std::string text : {"", "<config><host>10.0.0.1</host>", "host=10.0.0.1",
                                 "<!DOCTYPE x [<!ENTITY a 'aaaaaaaa'><!ENTITY b '&a;&a;&a;'>]>"
                                 "<config><host>&b;</host></config>"}) {
    SCOPED_TRACE(text);
    LegacyServerClient client;
    EXPECT_THROW(client.LoadConfig(Write(text), false), wire::FormatFault);
    EXPECT_EQ(client.GetServerAddress(), "");
  }
  EXPECT_TRUE(events_.empty());
}

TEST_F(LegacyConfigTest, TheDebugKeyNeverBringsSecretsIntoDebugLines) {
  client_.LoadConfig(Write(Document(std::string(kRequired) + "<debug>true</debug>")), false);
  ASSERT_TRUE(client_.debug);
  // The key turns on the client's flag only; the XML helpers have a flag of their own, which stays
  // off.
  EXPECT_FALSE(LegacyServerXmlHelpers::debug);
  debug_lines_.clear();
  // The password holds characters that XML escapes, so the loop below looks for pa55, which reads
  // the same escaped or not.
  client_.Login("cards", "ann", "pa55-w0rd&<'");
  // This runs the system handler's action for the session key, which registers the key as a secret
  // before it raises the event.
  client_.HandleMessage(
      "<msg t='sys'><body action='initialAnswer' r='0'><k>key-7f3a</k></body></msg>");
  // With no lines recorded the loop would pass without checking anything.
  ASSERT_FALSE(debug_lines_.empty());
  for (const std::string& line : debug_lines_) {
    EXPECT_EQ(line.find("pa55"), std::string::npos) << line;
    EXPECT_EQ(line.find("key-7f3a"), std::string::npos) << line;
  }
}

TEST_F(LegacyConfigTest, EveryKeyPathCompiles) {
  for (std::string_view path : config_texts::kPaths) {
    SCOPED_TRACE(path);
    // The constructor compiles the expression and throws on a syntax error, so a mistyped path
    // shows here and not during a load. The copy into a string supplies the terminator that a
    // string_view does not promise.
    EXPECT_NO_THROW(pugi::xpath_query(std::string(path).c_str()));
  }
}

}  // namespace
}  // namespace legacy
