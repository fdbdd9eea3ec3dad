// The manager in its default mode, the legacy protocol, against the scripted loopback legacy
// peer: the connect-and-login routine on a fresh manager (connect, session key, a login answered
// through an XML extension response), joins that succeed and fail with the room's notices, the
// extension round trips in the three forms with the session key in their parameters, chat,
// logout and the server closing; every event raised inside the fixed-step tick on the main
// thread, and no log line with the password or the session key. Then a refused login, and mode
// switches that leave no handler of an old transport behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/connect_routine.h"
#include "connection/legacy_extension_message.h"
#include "connection/legacy_server_transport.h"
#include "connection/server_connection_manager.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_types.h"
#include "legacynet/data_object.h"
#include "legacynet/tests/peer/legacy_server_peer.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/string.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/script_host.h"

namespace conn {
namespace {

using legacy::testing::LegacyServerPeer;
using Lines = std::vector<std::string>;

// A login other than mallory's gets no answer from the peer unless its <pword> holds exactly this
// text, so a password garbled on the way shows as a timeout in FramesUntil, not as a refused
// login.
constexpr std::string_view kPassword = "s3cret-pw";
// The peer hands this out in its initialAnswer, then looks for it in every extension request that
// comes back.
constexpr std::string_view kSessionKey = "sk-0123456789";

// Requests are matched by plain substring and never parsed, so the attribute order and quote style
// the client writes are part of what the tests hold fixed.
bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The attributes are appended straight after the closing quote of r, so they must start with their
// own space: room 5 with " u='3' s='1'" gives r='5' u='3' s='1'. The body is inserted unescaped
// and has to be well-formed XML already.
std::string Sys(std::string_view action, int room, std::string_view body,
                std::string_view attributes = "") {
  return "<msg t='sys'><body action='" + std::string(action) + "' r='" + std::to_string(room) +
         "'" + std::string(attributes) + ">" + std::string(body) + "</body></msg>";
}

// The inner object travels as text in a CDATA section, which lets its markup through unescaped.
// The entries must therefore not contain the sequence that closes CDATA.
std::string ExtensionXml(std::string_view entries) {
  return "<msg t='xt'><body action='extensionResponse' r='-1'><dataObj><![CDATA[<dataObj>" +
         std::string(entries) + "</dataObj>]]></dataObj></body></msg>";
}

// The game server's side: answers each request as a legacy server would.
std::vector<std::string> Answer(const std::string& m) {
  // The checks run from top to bottom and the first match answers. An empty list means the peer
  // stays silent, and several entries are several messages, whose order the tests rely on.
  if (Has(m, "action='versionCheck'")) return {Sys("versionAccepted", 0, "")};
  if (Has(m, "action='initialAnswer'")) {
    return {Sys("initialAnswer", -1, "<k>" + std::string(kSessionKey) + "</k>")};
  }
  if (Has(m, "action='login'")) {
    // Checked ahead of the password, so this user is refused whatever password comes with the
    // name. The refusal is an ordinary extension response, with the reason in its error entry.
    if (Has(m, "<nick>mallory</nick>")) {
      return {
          ExtensionXml("<var n='loginResult' t='s'>loginRefused</var><var n='error' "
                       "t='s'>Banned</var>")};
    }
    if (!Has(m, "<pword>" + std::string(kPassword) + "</pword>")) return {};
    // The room list first, so that a module joining from its login handler finds it.
    return {Sys("roomList", 0,
                "<rmList><rm id='5' game='1' maxu='6' maxs='2'><n>lobby</n></rm><rm id='6' "
                "maxu='2'><n>full</n></rm><rm id='9'><n>closed</n></rm></rmList>"),
            ExtensionXml("<var n='loginResult' t='s'>loginAccepted</var>")};
  }
  // Room 6 is refused with a text and room 9 without one. Any other id gets the accepted script,
  // which is written for room 5 and would not fit another room.
  if (Has(m, "action='join'")) {
    if (Has(m, "<room id='6'")) return {Sys("joinRefused", 0, "<error msg='Room is full' />")};
    if (Has(m, "<room id='9'")) return {Sys("joinRefused", 0, "")};
    // Later messages name users by id only, so this list is what lets the client turn 8 into bob
    // and 7 into alice. User 9 is not in it and becomes known through userEntered. The entity
    // inside the CDATA of the public message must reach the handler decoded, as "hi & welcome".
    return {Sys("joinAccepted", 5,
                "<pid id='1' /><uLs><u i='7' p='1'><n>alice</n></u><u i='8' s='1'><n>bob</n>"
                "</u></uLs>"),
            Sys("userEntered", 5, "<u i='9' p='3'><n>cy</n></u>"),
            Sys("toPlayer", 5, "<pid id='2' />"), Sys("toSpectator", 5, "<pid id='-1' />"),
            Sys("publicMessage", 5, "<user id='8' /><txt><![CDATA[hi &amp; welcome]]></txt>"),
            Sys("privateMessage", 5, "<user id='8' /><txt>psst</txt>"),
            Sys("userLeft", 5, "<user id='9' />"),
            // Last: the event carries the room, whose counts are read when it is delivered.
            Sys("userCount", 5, "", " u='3' s='1'")};
  }
  const std::string key(kSessionKey);
  if (Has(m, "action='extension'")) {
    // The replies report back whether the request carried the session key, so the answer itself
    // never has to contain the key.
    const bool keyed = Has(m, "<var n='sessionKey' t='s'>" + key + "</var>");
    return {ExtensionXml("<var n='cmd' t='s'>bet</var><var n='keyed' t='b'>" +
                         std::string(keyed ? "1" : "0") + "</var>")};
  }
  // The JSON form has no action attribute to search for, so it is recognised by how the message
  // starts.
  if (m.starts_with("{\"t\":\"xt\"")) {
    const bool keyed = Has(m, "\"sessionKey\":\"" + key + "\"");
    return {"{\"t\":\"xt\",\"b\":{\"o\":{\"cmd\":\"bet\",\"keyed\":" +
            std::string(keyed ? "true" : "false") + "}}}"};
  }
  // In the string form values stand between percent signs, so the key is searched for with one on
  // each side. The reply "%xt%bet%keyed%" reaches the handler as "bet%keyed", without the prefix
  // and the closing sign.
  if (m.starts_with("%xt%poker%bet%")) {
    return {"%xt%bet%" + std::string(Has(m, "%" + key + "%") ? "keyed" : "plain") + "%"};
  }
  // The text sent back is fixed and does not depend on what was sent. User 7 is alice, so the
  // message comes back under the name of the player who is logged in.
  if (Has(m, "action='publicMessage'")) {
    return {Sys("publicMessage", 5, "<user id='7' /><txt>hi all</txt>")};
  }
  if (Has(m, "action='logout'")) return {Sys("logout", -1, "")};
  return {};
}

// One event as a line, with where it was raised.
struct Seen {
  std::string line;
  std::thread::id thread;
  // True only for events raised while FramesUntil or FramesWhile is running a frame. Frames that a
  // test runs directly leave it false.
  bool inside_tick;
};

// Fixture that ties the scripted peer, a running engine world and the manager together. Members
// are built in declaration order and destroyed in reverse, so the log sink and the peer exist
// before the world and outlast it. Handlers turn each event into a line in seen_, and the tests
// compare those lines whole, which checks order, arguments and the absence of extra events in one
// step.
class LegacySessionTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::seconds kWait{10};

  void SetUp() override {
    // The world is already built when the manager is fetched here, and the handlers are attached
    // before a test calls SetServer or Init, so the events those calls raise synchronously are
    // recorded too.
    manager_ = ServerConnectionManager::Instance();
    Record();
  }

  void Note(std::string line) {
    // The thread and the tick flag are read inside the handler itself, so they describe the moment
    // the event was raised and not the later check.
    seen_.push_back({std::move(line), std::this_thread::get_id(), in_tick_});
  }

  // Optional parts are written only when present, so a plain line also asserts that they were
  // missing. A count event for room 5 with 3 users and 1 spectator becomes "count 5 3/1".
  void Record() {
    auto& m = *manager_;
    m.on_initialised.Add([this](ServerConnectionManager&) { Note("initialised"); });
    m.on_connection.Add([this](bool ok, const std::string& error) {
      // The error is appended on success as well, so the expected "connection ok" also states that
      // it was empty.
      Note("connection " + std::string(ok ? "ok" : "failed ") + error);
    });
    // No space is put before the reason, so a bare "lost" means the reason was empty.
    m.on_connection_lost.Add([this](const std::string& reason) { Note("lost" + reason); });
    m.on_session_key.Add([this](const std::string& key) {
      // The key is compared here and left out of the line. A wrong one would change the line and
      // fail the comparison.
      Note(std::string("session key") + (key == kSessionKey ? "" : " WRONG"));
    });
    m.on_login.Add([this](bool ok, const std::string& user, const ServerPayload& data,
                          const std::string& error) {
      Note("login " + std::string(ok ? "ok " : "failed ") + user + (data ? " data" : "") +
           (error.empty() ? "" : " " + error));
    });
    m.on_logout.Add([this] { Note("logout"); });
    m.on_join_room.Add([this](bool ok, const std::string& error, int32_t code, int32_t room) {
      // The error is shown only for a failed join, in quotes, so an empty one would still be
      // visible as ''. Code and room always follow: "join ok 0 5" is code 0 and room 5.
      Note("join " + std::string(ok ? "ok" : "failed '" + error + "'") + " " +
           std::to_string(code) + " " + std::to_string(room));
    });
    m.on_user_enter_room.Add([this](int32_t room, const std::string& user, bool me) {
      Note("enter " + std::to_string(room) + " " + user + (me ? " me" : ""));
    });
    m.on_user_exit_room.Add([this](int32_t room, const std::string& user, bool me) {
      Note("exit " + std::to_string(room) + " " + user + (me ? " me" : ""));
    });
    m.on_user_count.Add([this](int32_t room, int32_t users, int32_t spectators) {
      Note("count " + std::to_string(room) + " " + std::to_string(users) + "/" +
           std::to_string(spectators));
    });
    m.on_player_switch.Add([this](bool ok, int32_t room, const std::string& user) {
      // The user name follows the room number with no space, so "player ok 5" also says that the
      // name was empty.
      Note("player " + std::string(ok ? "ok " : "failed ") + std::to_string(room) + user);
    });
    m.on_spectator_switch.Add([this](bool ok, int32_t room, const std::string& user) {
      Note("spectator " + std::string(ok ? "ok " : "failed ") + std::to_string(room) + user);
    });
    m.on_public_message.Add([this](const std::string& text, const std::string& sender, int32_t room,
                                   const ServerPayload& data) {
      Note("public " + text + " from " + sender + " in " + std::to_string(room) +
           (data ? " data" : ""));
    });
    m.on_private_message.Add(
        [this](const std::string& text, const std::string& sender, const ServerPayload& data) {
          Note("private " + text + " from " + sender + (data ? " data" : ""));
        });
    m.on_extension_xml.Add([this](const ServerPayload& data) {
      // The payload is a general object reference. The cast yields null for an absent payload or
      // one of another type, and both are recorded as "xml none".
      auto object = rt::DynamicRefCast<legacy::LegacyServerDataObject>(data);
      if (!object) return Note("xml none");
      // The login answer is an extension response too, so it arrives here as well as in on_login
      // and needs a line of its own.
      if (object->Contains("loginResult")) return Note("xml login");
      Note("xml " + object->GetString("cmd").value_or("?") +
           (object->GetBool("keyed") ? " keyed" : " plain"));
    });
    m.on_extension_json.Add([this](const ServerPayload& data) {
      // The decoded object is written back as text, so the comparison covers the order of its
      // members as well as their values.
      Note("json " + (data ? rt::ToStringOrEmpty(data.get())->ToUtf8() : std::string("none")));
    });
    m.on_extension_string.Add([this](const std::string& text) { Note("string " + text); });
    // No test here expects this line. It is recorded so that a binary-style event raised in legacy
    // mode would break a comparison.
    m.on_extension_response.Add([this](const std::string&, const ServerPayload&,
                                       const rt::Ref<wire::TypedObject>&,
                                       int64_t) { Note("binary extension"); });
  }

  // Runs frames, as the app does, until that many events have been seen; the wall-clock deadline
  // only guards against a hang.
  bool FramesUntil(size_t events) {
    // The number is a total since the fixture began, which is why callers pass mark + n. One frame
    // can deliver several events, so more than that may have been seen on return. If enough are
    // already there, no frame runs.
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (seen_.size() < events) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      in_tick_ = true;
      world_.Frame(0.02);
      in_tick_ = false;
      // The short pause leaves the peer time to answer between frames. Without it the loop would
      // spin through many frames while the bytes are still on their way.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Waits on a state instead of an event count, for work that may go on after its last event. It
  // returns true without running a frame if nothing is busy at the start.
  bool FramesWhile(const std::function<bool()>& busy) {
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (busy()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      in_tick_ = true;
      world_.Frame(0.02);
      in_tick_ = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The lines seen from index from on.
  Lines LinesFrom(size_t from) const {
    Lines lines;
    for (size_t i = from; i < seen_.size(); ++i) lines.push_back(seen_[i].line);
    return lines;
  }
  // This only starts the routine; connecting, the session key and the login then advance as frames
  // run. Callers must follow it with FramesUntil and FramesWhile before looking at the result.
  void StartLogin(const std::string& user) {
    manager_->StartCoroutine(manager_->BeginConnect(ServerTransportMode::kLegacy, "127.0.0.1",
                                                    peer_.Port(), "cards", user,
                                                    std::string(kPassword), nullptr));
  }

  engine::MemoryLogSink log_;
  LegacyServerPeer peer_{Answer};
  engine::TestPlayer world_;
  engine::Handle<ServerConnectionManager> manager_;
  std::vector<Seen> seen_;
  bool in_tick_ = false;
};

TEST_F(LegacySessionTest, TheDefaultModeCarriesAWholeSession) {
  // This has to come before SetServer, which names the legacy mode itself and would hide a
  // different default.
  ASSERT_EQ(manager_->Mode(), ServerTransportMode::kLegacy);
  manager_->SetDebug(true);
  manager_->Init();
  // The mode does not change here, so no second "initialised" is raised; the one expected line
  // comes from Init.
  manager_->SetServer(ServerTransportMode::kLegacy, "127.0.0.1", peer_.Port(), "cards");
  EXPECT_EQ(LinesFrom(0), Lines{"initialised"});

  StartLogin("alice");
  // Five is the "initialised" line from above plus the four lines of the login.
  ASSERT_TRUE(FramesUntil(5));
  // The routine can still be running when its last event has been seen, so the state below is read
  // only once the manager is no longer busy.
  ASSERT_TRUE(FramesWhile([&] { return manager_->IsBusy(); }));
  // A single server message produces the last two lines: the login result is raised first, then
  // the same response as an XML extension event.
  EXPECT_EQ(LinesFrom(1), (Lines{"connection ok", "session key", "login ok alice", "xml login"}));
  EXPECT_TRUE(manager_->IsConnected());
  EXPECT_FALSE(manager_->IsConnecting());
  EXPECT_TRUE(manager_->IsLoggedIn());
  EXPECT_FALSE(manager_->LoginPending());
  EXPECT_EQ(manager_->UserName(), "alice");
  EXPECT_EQ(manager_->SessionToken(), kSessionKey);
  EXPECT_EQ(manager_->Version(), "1.6.0");
  // The version check was the first message, the initial request the second.
  Lines requests = peer_.WaitForMessages(3);
  // An ASSERT ends the test here, so the indexing below never reads past a shorter list.
  ASSERT_GE(requests.size(), 3u);
  EXPECT_TRUE(Has(requests[0], "action='versionCheck'"));
  EXPECT_TRUE(Has(requests[1], "action='initialAnswer'"));
  EXPECT_TRUE(Has(requests[2], "<login z='cards'><nick>alice</nick>"));

  // A join, and the room's notices that follow it.
  size_t mark = seen_.size();
  manager_->JoinRoom(5);
  // The answer is handled only inside a frame, and none has run since the call, so the join must
  // still be pending however fast the peer is.
  EXPECT_TRUE(manager_->JoinPending());
  // The peer's script for room 5 holds eight messages, and each one raises one event.
  ASSERT_TRUE(FramesUntil(mark + 8));
  // There is no "enter" line for alice or bob: users already in the joined room's list are not
  // announced, only cy, who enters afterwards.
  EXPECT_EQ(LinesFrom(mark), (Lines{"join ok 0 5", "enter 5 cy", "player ok 5", "spectator ok 5",
                                    "public hi & welcome from bob in 5", "private psst from bob",
                                    "exit 5 cy", "count 5 3/1"}));
  EXPECT_FALSE(manager_->JoinPending());
  EXPECT_EQ(manager_->RoomId(), 5);
  // The join answer does not contain the name. It comes from the room list sent with the login.
  EXPECT_EQ(manager_->RoomName(), "lobby");

  // Joins the server refuses, with its text and with none.
  mark = seen_.size();
  manager_->JoinRoom(6);
  // Waiting for the first refusal before the next join keeps each answer matched to its own
  // request.
  ASSERT_TRUE(FramesUntil(mark + 1));
  // Joining by name has to look the id up in the room list. The peer refuses without a text only
  // for id 9, so the default error below shows that "closed" was resolved to 9.
  manager_->JoinRoom(std::string("closed"));
  ASSERT_TRUE(FramesUntil(mark + 2));
  // A failed join reports code 22 and room -1. Where the server gave no text, the transport's
  // default error takes its place.
  EXPECT_EQ(
      LinesFrom(mark),
      (Lines{"join failed 'Room is full' 22 -1",
             "join failed '" + std::string(LegacyServerTransport::kDefaultJoinError) + "' 22 -1"}));
  EXPECT_FALSE(manager_->JoinPending());

  // Extension round trips in the three forms, each carrying the session key; the module's
  // table never gets it, so the same record goes out twice alike.
  rt::Ref<rt::Object> parameters = LegacyExtensionMessage::NewParameters();
  // The parameters are passed as a plain object, but behind it is a managed dictionary, whose keys
  // and values must be managed strings and boxed values.
  static_cast<rt::ManagedDictionary*>(parameters.get())
      ->Set(rt::String::FromUtf8("seat"), rt::Box(int32_t{2}));
  auto xml = LegacyExtensionMessage::CreateXml("poker", "bet", parameters);
  mark = seen_.size();
  manager_->SendExtension(xml);
  manager_->SendExtension(xml);
  manager_->SendExtension(LegacyExtensionMessage::CreateJson("poker", "bet", parameters));
  manager_->SendExtension(LegacyExtensionMessage::CreateString("poker", "bet", parameters));
  ASSERT_TRUE(FramesUntil(mark + 4));
  EXPECT_EQ(LinesFrom(mark), (Lines{"xml bet keyed", "xml bet keyed",
                                    "json {\"cmd\":\"bet\",\"keyed\":true}", "string bet%keyed"}));
  // Still only "seat" after four sends, so the session key was added to what went out and not to
  // the caller's table.
  EXPECT_EQ(static_cast<rt::ManagedDictionary*>(parameters.get())->Count(), 1);
  const Lines sent = peer_.Messages();
  // All four replies have been seen, so the last message the peer received is the string form. Its
  // values are room 5, seat 2 and the key. The 5 also shows that the two refused joins left the
  // current room as it was.
  EXPECT_TRUE(Has(sent[sent.size() - 1], "%xt%poker%bet%5%2%" + std::string(kSessionKey) + "%"))
      << sent.back();

  // Chat in the current room, then logging out and the server closing.
  mark = seen_.size();
  manager_->SendPublicMessage("hi all");
  ASSERT_TRUE(FramesUntil(mark + 1));
  manager_->Logout();
  ASSERT_TRUE(FramesUntil(mark + 2));
  // Logging out ends the login while the connection is still open; the loss is a separate event,
  // raised after the peer closes.
  EXPECT_FALSE(manager_->IsLoggedIn());
  peer_.CloseConnection();
  ASSERT_TRUE(FramesUntil(mark + 3));
  // Extra frames give a second "lost" the chance to appear. They run outside the helpers, so a
  // late event would also fail the tick check below.
  for (int i = 0; i < 10; ++i) world_.Frame(0.02);
  EXPECT_EQ(LinesFrom(mark), (Lines{"public hi all from alice in 5", "logout", "lost"}));
  EXPECT_FALSE(manager_->IsConnected());
  // Losing the connection must clear the session key and the room, so that nothing of the old
  // session carries over into the next one.
  EXPECT_EQ(manager_->SessionToken(), "");
  EXPECT_EQ(manager_->RoomId(), -1);

  for (const Seen& s : seen_) {
    EXPECT_EQ(s.thread, std::this_thread::get_id()) << s.line;
    // "initialised" is the one exception because Init raises it directly within the call, before
    // any frame has run.
    EXPECT_TRUE(s.inside_tick || s.line == "initialised") << s.line;
  }
  // Debug was on all along: lines were written, none with a secret.
  EXPECT_TRUE(log_.Contains("LegacyServerTransport"));
  EXPECT_FALSE(log_.Contains(kPassword));
  EXPECT_FALSE(log_.Contains(kSessionKey));
}

TEST_F(LegacySessionTest, ALoginRefusedThroughAnExtensionResponse) {
  manager_->SetServer(ServerTransportMode::kLegacy, "127.0.0.1", peer_.Port(), "cards");
  StartLogin("mallory");
  // Four lines and not five: Init is not called here, and setting the server without changing the
  // mode raises no "initialised".
  ASSERT_TRUE(FramesUntil(4));
  ASSERT_TRUE(FramesWhile([&] { return manager_->IsBusy(); }));
  EXPECT_EQ(LinesFrom(0),
            (Lines{"connection ok", "session key", "login failed mallory Banned", "xml login"}));
  // A refused login leaves the connection open, but neither the login nor the user name is kept.
  EXPECT_TRUE(manager_->IsConnected());
  EXPECT_FALSE(manager_->IsLoggedIn());
  EXPECT_EQ(manager_->UserName(), "");
}

TEST_F(LegacySessionTest, ModeSwitchesLeaveNoHandlerBehind) {
  manager_->SetServer(ServerTransportMode::kLegacy, "127.0.0.1", peer_.Port(), "cards");
  manager_->SetMode(ServerTransportMode::kBinary);
  manager_->SetMode(ServerTransportMode::kLegacy);
  // Each of the two mode changes raises the event once; SetServer keeps the mode and adds none.
  EXPECT_EQ(LinesFrom(0), (Lines{"initialised", "initialised"}));
  // These events are shared by all legacy transports and do not belong to one instance. Had the
  // first transport left its handler behind, the count would be 2 and every event below would be
  // reported twice.
  EXPECT_EQ(legacy::LegacyServerEvent::connection_result.Count(), 1u);
  EXPECT_EQ(legacy::LegacyServerEvent::initial_answer.Count(), 1u);
  // One session, each event once.
  manager_->Connect();
  // Two "initialised" lines plus the connection and the session key. Connect alone does not log
  // in, so the session stops there.
  ASSERT_TRUE(FramesUntil(4));
  // Keeps running after the expected count is reached, so that a duplicate arriving late is still
  // caught by the comparison.
  for (int i = 0; i < 20; ++i) {
    world_.Frame(0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(LinesFrom(2), (Lines{"connection ok", "session key"}));
}

// A module compiled against the native surface connects in the default mode.
TEST(LegacyScriptSessionTest, AModuleConnectsInTheDefaultMode) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's folder, and the removal below
  // clears what an earlier run with the same id may have left.
  const fs::path data =
      fs::temp_directory_path() / ("connection_legacy_script_" + std::to_string(getpid()));
  fs::remove_all(data);
  const fs::path folder = data / host::kContentFolderName;
  fs::create_directories(folder);
  const std::string name = host::kModuleName;
  // The module is copied under the name the host loads it by, with its symbol file next to it
  // under the same base name.
  fs::copy_file(SESSION_FIXTURE, folder / (name + host::ScriptHost::kModuleSuffix));
  fs::copy_file(std::string(SESSION_FIXTURE) + ".mdb",
                folder / (name + host::ScriptHost::kSymbolSuffix));
  // The host is a single shared instance, so one left by an earlier test has to go before this
  // module is loaded.
  host::ScriptHost::Instance()->ClearInstance();
  engine::MemoryLogSink log;
  LegacyServerPeer peer(Answer);
  // Declared outside the block so that the text outlives the world. The world is torn down at the
  // end of the block, before the host is cleared and the folder it was given is removed.
  std::string trace;
  {
    engine::TestPlayer world(data.string());
    host::ScriptHost::Instance()->Init(host::kModuleName);
    ASSERT_TRUE(host::ScriptHost::Instance()->IsLoaded());
    auto bridge =
        engine::GameObject::Create("LegacySession")->AddComponent<host::ScriptBehaviourBridge>();
    bridge->class_name = "ConnectionFixture.LegacySession";
    // Begin takes its arguments as an object array. The port is only known once the peer is
    // listening, so it is boxed and handed over here instead of being fixed in the module.
    rt::Ref<rt::Array> port = rt::Array::New(rt::Core().Object, 1);
    port->SetValue(0, rt::Box(int32_t{peer.Port()}));
    bridge->Invoke("Begin", port);
    const auto read_trace = [] {
      interp::IScriptField* text = host::ScriptHost::Instance()
                                       ->Runtime()
                                       ->GetType("ConnectionFixture.Trace")
                                       ->GetField("Text");
      // The field is static, hence the null instance. While it holds null or something other than
      // a string, the cast gives null and the trace reads as empty.
      auto* s = dynamic_cast<rt::String*>(text->GetValue(nullptr).Object());
      return s ? s->ToUtf8() : std::string();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // "string:" is the last entry the module writes, so its presence means the session is
    // complete. On a timeout the loop just ends, and the comparison below then shows how far the
    // module got.
    while (!Has(read_trace(), "string:") && std::chrono::steady_clock::now() < deadline) {
      world.Frame(0.02);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    trace = read_trace();
  }
  host::ScriptHost::Instance()->ClearInstance();
  fs::remove_all(data);
  // The trace is compared as a whole, so the order of the steps counts as much as their values. As
  // in the native session, the login result comes before the XML response that carried it.
  EXPECT_EQ(trace,
            "mode:Legacy;connection:True;key:True;login:True,alice,True;xml:loginAccepted;"
            "join:True,5,lobby;parameters:1;xml:bet,True;json:bet,True;string:bet%keyed;");
  EXPECT_FALSE(log.Contains(kPassword));
}

}  // namespace
}  // namespace conn
