// The legacy transport without a server: its construction check, the extension request's
// argument faults, its subscriptions to the client's class-wide events, and what each client
// event becomes, fed to its client as received messages and pumped.
#include "connection/legacy_server_transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/legacy_extension_message.h"
#include "connection/server_connection_manager.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "legacynet/data_object.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace conn {
namespace {

using legacy::LegacyServerEvent;
using Lines = std::vector<std::string>;

// attributes go into the body element after the room.
std::string Sys(std::string_view action, int room, std::string_view body,
                std::string_view attributes = "") {
  // Nothing is escaped or spaced here: body must already be valid XML, and attributes must begin
  // with its own space, as in " u='3' s='1'", to stay clear of the room's closing quote.
  return "<msg t='sys'><body action='" + std::string(action) + "' r='" + std::to_string(room) +
         "'" + std::string(attributes) + ">" + std::string(body) + "</body></msg>";
}

// The entries form a second document inside a CDATA section, so the outer message carries it as
// plain text that has to be parsed on its own.
std::string ExtensionXml(std::string_view entries) {
  return "<msg t='xt'><body action='extensionResponse' r='-1'><dataObj><![CDATA[<dataObj>" +
         std::string(entries) + "</dataObj>]]></dataObj></body></msg>";
}

// Subscriptions of every legacy event field the transport takes.
size_t LegacySubscribers() {
  using E = LegacyServerEvent;
  // These lists belong to the class, not to a client, so the sum over 16 fields also counts the
  // transport the manager itself made. Tests therefore compare it with a base taken first. An
  // event the transport newly takes must be added here and in the expected 16.
  return E::connection_result.Count() + E::connection_lost.Count() + E::initial_answer.Count() +
         E::extension_response.Count() + E::login_result.Count() + E::logout.Count() +
         E::room_joined.Count() + E::join_error.Count() + E::switched_to_player.Count() +
         E::switched_to_spectator.Count() + E::user_count_change.Count() + E::user_entered.Count() +
         E::user_left.Count() + E::public_message.Count() + E::private_message.Count() +
         E::debug_message.Count();
}

class LegacyTransportTest : public ::testing::Test {
 protected:
  // Turns the manager's events into short lines, so a test can compare kinds, values and order at
  // once. Flags print as 1 or 0, and several payloads just as present or not.
  void SetUp() override {
    auto& m = *manager_;
    m.on_connection.Add([this](bool ok, const std::string& error) {
      Note("connection " + std::to_string(ok) + " " + error);
    });
    m.on_connection_lost.Add([this](const std::string& reason) { Note("lost '" + reason + "'"); });
    m.on_session_key.Add([this](const std::string& key) { Note("key " + key); });
    m.on_login.Add([this](bool ok, const std::string& user, const ServerPayload& data,
                          const std::string& error) {
      Note("login " + std::to_string(ok) + " " + user + (data ? " data" : "") + " " + error);
    });
    m.on_logout.Add([this] { Note("logout"); });
    m.on_join_room.Add([this](bool ok, const std::string& error, int32_t code, int32_t room) {
      Note("join " + std::to_string(ok) + " '" + error + "' " + std::to_string(code) + " " +
           std::to_string(room));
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
      Note("player " + std::to_string(ok) + " " + std::to_string(room) + " '" + user + "'");
    });
    m.on_spectator_switch.Add([this](bool ok, int32_t room, const std::string& user) {
      Note("spectator " + std::to_string(ok) + " " + std::to_string(room) + " '" + user + "'");
    });
    m.on_public_message.Add([this](const std::string& text, const std::string& sender, int32_t room,
                                   const ServerPayload& data) {
      Note("public " + text + " " + sender + " " + std::to_string(room) + (data ? " data" : ""));
    });
    m.on_private_message.Add(
        [this](const std::string& text, const std::string& sender, const ServerPayload& data) {
          Note("private " + text + " " + sender + (data ? " data" : ""));
        });
    m.on_extension_xml.Add([this](const ServerPayload& data) {
      // A payload of another type gives -1, so a wrong type shows up in the comparison rather than
      // as a crash. Size() counts the entries: loginResult and pot give xml 2.
      auto object = rt::DynamicRefCast<legacy::LegacyServerDataObject>(data);
      Note("xml " + std::to_string(object ? object->Size() : -1));
    });
    m.on_extension_json.Add([this](const ServerPayload& data) {
      Note("json " + (data ? rt::ToStringOrEmpty(data.get())->ToUtf8() : std::string("none")));
    });
    m.on_extension_string.Add([this](const std::string& text) { Note("string " + text); });
    // The legacy transport must not raise this one; if it did, the extra line would break the
    // expected lists.
    m.on_extension_response.Add([this](const std::string&, const ServerPayload&,
                                       const rt::Ref<wire::TypedObject>&,
                                       int64_t) { Note("binary extension"); });
  }
  void Note(std::string line) { lines_.push_back(std::move(line)); }
  // Hands the messages to the transport's client as if received, pumps, and returns what the
  // manager raised.
  Lines Feed(LegacyServerTransport& transport, const Lines& messages) {
    lines_.clear();
    // The client queues the messages and raises their events during the pump, the time in which
    // the transport listens. It is asked for again at each message because Close and Disconnect
    // replace it.
    for (const std::string& message : messages) transport.Client()->HandleMessage(message);
    transport.PumpEvents();
    return lines_;
  }

  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
  // The manager brings its own legacy transport, subscribed beside the ones the tests build.
  engine::Handle<ServerConnectionManager> manager_ = ServerConnectionManager::Instance();
  Lines lines_;
};

TEST_F(LegacyTransportTest, NeedsAnOwnerThatExists) {
  EXPECT_THROW(LegacyServerTransport(nullptr), rt::ManagedException);
  auto other = engine::GameObject::Create("other")->AddComponent<ServerConnectionManager>();
  // A destroyed owner has to be reported like a null one, as a missing argument.
  engine::Object::DestroyImmediate(other->GetGameObject());
  try {
    LegacyServerTransport transport(other.get());
    ADD_FAILURE() << "a destroyed owner was accepted";
  } catch (const rt::ManagedException& fault) {
    EXPECT_TRUE(fault.Is(rt::ExceptionKind::kArgumentNull));
  }
}

TEST_F(LegacyTransportTest, ExtensionRequestsAreCheckedAndNeverChangeTheirParameters) {
  LegacyServerTransport transport(manager_.get());
  transport.Init();
  // The first and third faults share the kind kArgumentNull, so the text is compared too; it tells
  // a missing message from one whose parameters were taken away.
  const struct {
    const char* name;
    rt::Ref<rt::Object> message;
    rt::ExceptionKind kind;
    std::string text;
  } cases[] = {
      {"no message", nullptr, rt::ExceptionKind::kArgumentNull, "missing"},
      {"another record", rt::MakeRef<rt::Object>(), rt::ExceptionKind::kArgument,
       "LegacyExtensionMessage, got System.Object"},
      {"no parameters",
       [] {
         auto message = LegacyExtensionMessage::CreateXml("poker", "bet");
         message->SetParams(nullptr);
         return message;
       }(),
       rt::ExceptionKind::kArgumentNull, "no parameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      transport.SendExtension(c.message);
      ADD_FAILURE() << "accepted";
    } catch (const rt::ManagedException& fault) {
      EXPECT_TRUE(fault.Is(c.kind));
      EXPECT_NE(std::string(fault.what()).find(c.text), std::string::npos) << fault.what();
    }
  }

  // With a session key, the key travels in a copy: the record's table stays as it was, and
  // records made without parameters each have their own.
  Feed(transport, {Sys("initialAnswer", -1, "<k>sk-1</k>")});
  EXPECT_EQ(transport.SessionToken(), "sk-1");
  auto first = LegacyExtensionMessage::CreateJson("poker", "bet");
  auto second = LegacyExtensionMessage::CreateString("poker", "bet");
  // A table shared by default would carry one request's entries into the next.
  EXPECT_NE(first->Params().get(), second->Params().get());
  // Two sends of one record: if the key went into the record's own table, the count below would be
  // above 0.
  transport.SendExtension(first);
  transport.SendExtension(first);
  EXPECT_EQ(static_cast<rt::ManagedDictionary*>(first->Params().get())->Count(), 0);
  EXPECT_EQ(first->PayloadType(), "json");
  EXPECT_EQ(second->PayloadType(), "str");
  EXPECT_EQ(LegacyExtensionMessage::CreateXml("a", "b")->WithRoom(4)->RoomId(), 4);
}

TEST_F(LegacyTransportTest, SubscriptionsEndWithCloseAndOnlyTheOwnPumpActs) {
  // Includes the 16 of the manager's own transport, which is why leaving the legacy mode below
  // gives base - 16.
  const size_t base = LegacySubscribers();
  {
    LegacyServerTransport first(manager_.get());
    LegacyServerTransport second(manager_.get());
    first.Init();
    second.Init();
    EXPECT_EQ(first.Subscriptions(), 16u);
    EXPECT_EQ(LegacySubscribers(), base + 32);

    // Both are subscribed, but only the pumping transport hears its client.
    EXPECT_EQ(Feed(first, {Sys("initialAnswer", -1, "<k>only-first</k>")}),
              Lines{"key only-first"});
    EXPECT_EQ(first.SessionToken(), "only-first");
    EXPECT_EQ(second.SessionToken(), "");

    first.Close();
    EXPECT_EQ(first.Subscriptions(), 0u);
    // base + 32 less the 16 of the closed one; second keeps its own, since Close removes just the
    // caller's.
    EXPECT_EQ(LegacySubscribers(), base + 16);
    // A closed transport hears nothing more; it has a fresh client all the same.
    ASSERT_NE(first.Client(), nullptr);
    EXPECT_EQ(Feed(first, {Sys("initialAnswer", -1, "<k>late</k>")}), Lines{});
  }
  // The destructor of one never closed removes its subscriptions too.
  EXPECT_EQ(LegacySubscribers(), base);

  // The manager's mode switches leave exactly the current transport subscribed.
  manager_->SetMode(ServerTransportMode::kBinary);
  EXPECT_EQ(LegacySubscribers(), base - 16);
  manager_->SetMode(ServerTransportMode::kLegacy);
  EXPECT_EQ(LegacySubscribers(), base);
}

TEST_F(LegacyTransportTest, EachClientEventBecomesTheManagersEvent) {
  LegacyServerTransport transport(manager_.get());
  transport.Init();
  // Not connected, so nothing is sent; the transport remembers whom it logs in.
  transport.Login("alice", "pw");
  // The join case sends this first so the client knows room 5 before joinAccepted refers to it.
  const std::string room_list = Sys(
      "roomList", 0, "<rmList><rm id='5' game='1' maxu='6' maxs='2'><n>lobby</n></rm></rmList>");
  // Sets up the people later cases rely on: user 7 is alice, the one logged in, and user 8 is bob,
  // a spectator whose name the chat lines get from his id.
  const std::string join =
      Sys("joinAccepted", 5,
          "<pid id='1' /><uLs><u i='7' p='1'><n>alice</n></u><u i='8' s='1'><n>bob</n></u></uLs>");
  // The cases run in this order on one transport and build on each other. The join makes room 5
  // and its users known, and cy enters as user 9, so the later leave, which gives just an id, can
  // be named. The extension answers carry no name, so alice comes from the login before them. A
  // refused join is reported with code 22 and room -1 and does not make the client forget room 5.
  // Logout comes last because it ends the session.
  const struct {
    const char* name;
    Lines messages;
    Lines expected;
  } cases[] = {
      {"a login answer",
       {Sys("loginAccepted", 0, "<login id='7' n='alice' />")},
       {"login 1 alice "}},
      {"a join", {room_list, join}, {"join 1 '' 0 5"}},
      {"a refused join with its text",
       {Sys("joinRefused", 0, "<error msg='Full' />")},
       {"join 0 'Full' 22 -1"}},
      {"a refused join without",
       {Sys("joinRefused", 0, "")},
       {"join 0 '" + std::string(LegacyServerTransport::kDefaultJoinError) + "' 22 -1"}},
      {"someone enters, and we do",
       {Sys("userEntered", 5, "<u i='9'><n>cy</n></u>"),
        Sys("userEntered", 5, "<u i='7'><n>alice</n></u>")},
       {"enter 5 cy", "enter 5 alice me"}},
      {"counts", {Sys("userCount", 5, "", " u='3' s='1'")}, {"count 5 3/1"}},
      {"switches carry the room and no name",
       {Sys("toPlayer", 5, "<pid id='2' />"), Sys("toSpectator", 5, "<pid id='-1' />")},
       {"player 1 5 ''", "spectator 1 5 ''"}},
      {"chat",
       {Sys("publicMessage", 5, "<user id='8' /><txt>hi &amp; bye</txt>"),
        Sys("privateMessage", 5, "<user id='8' /><txt>psst</txt>")},
       {"public hi & bye bob 5", "private psst bob"}},
      {"someone leaves, and we do",
       {Sys("userLeft", 5, "<user id='9' />"), Sys("userLeft", 5, "<user id='7' />")},
       {"exit 5 cy", "exit 5 alice me"}},
      {"an XML extension answer carrying an accepted login",
       {ExtensionXml("<var n='loginResult' t='s'>loginAccepted</var><var n='pot' t='n'>4</var>")},
       {"login 1 alice ", "xml 2"}},
      {"a refused one",
       {ExtensionXml("<var n='loginResult' t='s'>loginRefused</var><var "
                     "n='error' t='s'>Banned</var>")},
       {"login 0 alice Banned", "xml 2"}},
      {"other forms",
       {"{\"t\":\"xt\",\"b\":{\"o\":[1,2]}}", "%xt%dealt%AS%"},
       {"json [1,2]", "string dealt%AS"}},
      {"logout", {Sys("logout", -1, "")}, {"logout"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Feed(transport, c.messages), c.expected) << c.name;
  EXPECT_EQ(log_.Count(engine::LogType::kInfo), 0u);
}

TEST_F(LegacyTransportTest, PendingFlagsFollowWhatWasSentAndEndWithTheSession) {
  LegacyServerTransport transport(manager_.get());
  transport.Init();
  // Not connected: nothing goes out, so nothing waits.
  transport.Login("alice", "pw");
  // A flag set by the call itself would wait for an answer that cannot come.
  EXPECT_FALSE(transport.LoginPending());
  transport.JoinRoom(RoomKey(5), "", false, false, -1);
  EXPECT_FALSE(transport.JoinPending());

  // A session key and a login user end with the connection.
  Feed(transport, {Sys("initialAnswer", -1, "<k>sk-2</k>")});
  EXPECT_EQ(transport.SessionToken(), "sk-2");
  // Marks the client as connected without a socket. A socket error then counts as a lost
  // connection, while the same call below, unconnected, is reported as a failed connect.
  transport.Client()->SetConnected(true);
  transport.Client()->HandleSocketError("gone");
  // The error is still queued here. That the result is a loss all the same shows it was judged
  // when it came in, not when pumped.
  transport.Client()->SetConnected(false);
  // The empty feed just pumps. The text "gone" is not passed on, so the reason is empty.
  EXPECT_EQ(Feed(transport, {}), Lines{"lost ''"});
  EXPECT_EQ(transport.SessionToken(), "");
  EXPECT_FALSE(transport.IsLoggedIn());
  transport.Client()->HandleSocketError("refused");
  EXPECT_EQ(Feed(transport, {}), Lines{"connection 0 I/O Error: refused"});

  // Disconnect gives a fresh client with the debug setting and empties the session.
  Feed(transport, {Sys("initialAnswer", -1, "<k>sk-3</k>")});
  transport.SetDebug(true);
  // Kept to compare addresses; it is not followed after Disconnect() has put another client in its
  // place.
  legacy::LegacyServerClient* old = transport.Client();
  transport.Disconnect();
  EXPECT_NE(transport.Client(), old);
  // The setting has to be handed to the new client, or debugging would stop at the first
  // Disconnect.
  EXPECT_TRUE(transport.Client()->debug);
  // Without queueing, events would be raised as messages arrive, outside the pump in which the
  // transport listens.
  EXPECT_TRUE(transport.Client()->queued_mode);
  EXPECT_EQ(transport.SessionToken(), "");
  EXPECT_EQ(transport.RoomId(), -1);
  EXPECT_EQ(transport.RoomName(), "");
  EXPECT_EQ(transport.Version(), "1.6.0");
}

}  // namespace
}  // namespace conn
