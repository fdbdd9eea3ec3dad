// The requests' texts as the server gets them, and the checks that send nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "legacynet/tests/loopback/client_fixture.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace legacy::testing {
namespace {

// Compares the exact text of client requests with what the peer received, and checks that refused
// requests put nothing on the wire. The fixture connects first; its Sent helper then runs one
// request, follows it with a round trip and reads the peer's message list from the old count on.
// Cases inside one test share a session, so the active room, a pending join and remembered
// variables carry over from case to case and their order matters. The last test skips Sent and
// hands a batch of messages to a Python script for an independent reading. NewDictionary and
// NewList create the managed containers that extension requests take as parameters.
rt::Ref<rt::Object> NewDictionary() {
  return rt::TypeRegistry::Instance()
      .Find("System.Collections.Generic.Dictionary`2[[System.String],[System.Object]]")
      ->CreateInstance();
}

rt::Ref<rt::Object> NewList() {
  return rt::TypeRegistry::Instance()
      .Find("System.Collections.Generic.List`1[[System.Object]]")
      ->CreateInstance();
}

class LegacyRequestsTest : public LegacyLoopbackTest {
 protected:
  void SetUp() override {
    // The base class has to subscribe first, since ConnectAndWait waits for a recorded connection
    // result.
    LegacyLoopbackTest::SetUp();
    ConnectAndWait();
    // The connection's own first message must be at the peer before a test counts messages;
    // arriving later, it would be taken for the first request's text.
    peer_->WaitForMessages(1);
  }
  // Runs request and returns the one message it sent: a round trip follows it as a marker, so
  // a request that sends nothing returns the empty text.
  std::string Sent(const std::function<void()>& request) {
    // This count is also the index of the next message. With before = 1, a request that sends
    // lands at index 1 and its marker at 2; a request that sends nothing leaves the marker at 1.
    const size_t before = peer_->Messages().size();
    request();
    client_->SendRoundTrip();
    std::vector<std::string> messages = peer_->WaitForMessages(before + 1);
    const std::string marker = "action='roundTrip'";
    EXPECT_GT(messages.size(), before);
    // A fatal assertion cannot be used in a function that returns a value, so a time-out is
    // reported above and then ends here with a text that matches no expected message.
    if (messages.size() <= before) return "timed out";
    if (messages[before].find(marker) != std::string::npos) return "";
    // The marker has to arrive before returning. Otherwise the next call could take its count too
    // early, find this marker at its index and report that its own request sent nothing.
    peer_->WaitForMessages(before + 2);
    return messages[before];
  }
};

std::string System(std::string_view action, int room, std::string_view body) {
  return LegacyServerPeer::SystemMessage(action, room, body);
}

TEST_F(LegacyRequestsTest, GoldenTexts) {
  EnterRoom(3, "lobby");
  // EnterRoom replaces the whole table with a single room, so the further rooms are added to what
  // it set and the table is stored again. Rooms 5 and 7 share a name on purpose: the join by name
  // has to pick 5.
  LegacyRoomTable rooms = client_->GetRoomTable();
  rooms[5] = rt::MakeRef<LegacyServerRoom>(5, "high stakes", 6, 2, false, true, false, false);
  rooms[7] = rt::MakeRef<LegacyServerRoom>(7, "high stakes", 6, 2, false, true, false, false);
  client_->SetRoomTable(rooms);
  // Holds all five characters that XML escapes, so each field that carries it shows whether it was
  // escaped, and escaped just once.
  const std::string hostile = "a'b\"c<d>&e";
  const std::string escaped = "a&apos;b&quot;c&lt;d&gt;&amp;e";

  const struct {
    const char* name;
    // The requests run in the loop below, not while the table is built, so what one case changes
    // in the client is seen by the cases after it.
    std::function<void()> request;
    std::string expected;
  } cases[] = {
      {"login escapes every field", [&] { client_->Login(hostile, hostile, hostile); },
       System("login", 0,
              "<login z='" + escaped + "'><nick>" + escaped + "</nick><pword>" + escaped +
                  "</pword></login>")},
      {"join leaves the current room", [&] { client_->JoinRoom(5); },
       System("join", 3, "<room id='5' pwd='' spec='0' leave='1' old='3' />")},
      {"join keeping the current room",
       [&] {
         // The join of the case above was never answered and still counts as pending, which would
         // make this one send nothing.
         client_->SetJoinPending(false);
         // The fourth argument keeps the current room, giving leave='0', and the -1 stands for the
         // active room, giving old='3'. The next case passes false and 7 instead and gets
         // leave='1' old='7'.
         client_->JoinRoom(5, "", false, true, -1);
       },
       System("join", 3, "<room id='5' pwd='' spec='0' leave='0' old='3' />")},
      {"join by name takes the first match, as spectator, leaving a named room",
       [&] {
         client_->SetJoinPending(false);
         // The std::string is explicit to select the join by name; the room id in the expected
         // text comes from the room table.
         client_->JoinRoom(std::string("high stakes"), hostile, true, false, 7);
       },
       System("join", 3, "<room id='5' pwd='" + escaped + "' spec='1' leave='1' old='7' />")},
      {"join from no room",
       [&] {
         client_->SetJoinPending(false);
         client_->SetActiveRoomId(-1);
         client_->JoinRoom(9);
         // Later cases expect r='3', so the active room is put back once this request is out.
         client_->SetActiveRoomId(3);
       },
       System("join", -1, "<room id='9' pwd='' spec='0' leave='0' old='-1' />")},
      {"public message", [&] { client_->SendPublicMessage(hostile + "\n\xC3\xA9"); },
       System("publicMessage", 3, "<txt>" + escaped + "\n\xC3\xA9</txt>")},
      {"private message", [&] { client_->SendPrivateMessage(hostile, 12, 5); },
       System("privateMessage", 5, "<txt rcp='12'>" + escaped + "</txt>")},
      {"room variables, every kind",
       [&] {
         // The value's C++ type picks the t attribute: text gives s, the integers and the double
         // give n, and monostate gives x with an empty body. 1 << 40 is 1099511627776, which shows
         // that 64-bit values are not cut. The -1 falls back to the active room 3, and the last
         // false yields so='1'.
         client_->SetRoomVariables({{hostile, hostile, true, false},
                                    {"n", int32_t{-4}},
                                    {"big", int64_t{1} << 40},
                                    {"f", 0.25},
                                    {"gone", std::monostate{}}},
                                   -1, false);
       },
       System("setRoomVariables", 3,
              "<vars so='1'><var n='" + escaped + "' t='s' pr='1' pe='0'>" + escaped +
                  "</var><var n='n' t='n' pr='0' pe='0'>-4</var><var n='big' t='n' pr='0' "
                  "pe='0'>1099511627776</var><var n='f' t='n' pr='0' pe='0'>0.25</var><var "
                  "n='gone' t='x' pr='0' pe='0'></var></vars>")},
      {"leave", [&] { client_->LeaveRoom(3); }, System("leaveRoom", 3, "<rm id='3' />")},
      {"create room",
       [&] {
         // Still sent with r='3' although the case above asked to leave room 3: the request alone
         // does not change the active room.
         client_->CreateRoom(LegacyServerRoomSpec(hostile, 6, true, 2, {{"pot", int32_t{0}}},
                                                  LegacyServerNameValuePair("ext", "dealer")));
       },
       System("createRoom", 3,
              "<room tmp='1' spec='2' gam='1'><name>" + escaped +
                  "</name><pwd></pwd><max>6</max><uCnt>0</uCnt><xt n='ext' v='dealer' /><vars><var "
                  "n='pot' t='n' pr='0' pe='0'>0</var></vars></room>")},
      {"buddy room adds its header entry",
       [&] { client_->RequestBuddyRoom(LegacyServerBuddy(8, "dee", true, false)); },
       "<msg t='sys' bid='8'><body action='buddyRoom' r='-1'><b id='8' /></body></msg>"},
      {"buddy variables",
       [&] {
         client_->SetBuddyVariables({{"mood", hostile}});
       },
       System("setBuddyVariables", -1, "<vars><var n='mood'>" + escaped + "</var></vars>")},
      {"buddy variables again: nothing changed",
       [&] {
         // Depends on the case above, which stored this same value. Only changed variables are
         // listed, so the request still goes out, but with an empty vars element.
         client_->SetBuddyVariables({{"mood", hostile}});
       },
       System("setBuddyVariables", -1, "<vars></vars>")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sent(c.request), c.expected) << c.name;
  }
}

TEST_F(LegacyRequestsTest, CreateRoomFromAPropertyTable) {
  EnterRoom(3);
  namespace k = texts::room_keys;
  const std::string hostile = "a'b<c";
  const std::string escaped = "a&apos;b&lt;c";
  const std::vector<LegacyServerRoomVariable> variables = {{"pot", int32_t{5}}};
  const auto body = [](std::string inner) { return System("createRoom", 3, inner); };
  // Each case shows which keys change the text. Without kIsGame the uCnt and xt elements are left
  // out and gam stays '1' even when kSecondFlag is false; with it, the same false gives gam='0'.
  // Counts may be int32, int64 or numeric text, as the string "2" for the spectators shows.
  const struct {
    const char* name;
    LegacyRoomProperties properties;
    std::string expected;
  } cases[] = {
      {"an empty table takes every default",
       {},
       body("<room tmp='0' spec='0' gam='1'><name></name><pwd></pwd><max>0</max><vars></vars>"
            "</room>")},
      {"the second flag is read only for a game room",
       {{std::string(k::kSecondFlag), false}, {std::string(k::kMaxUsers), int32_t{6}}},
       body("<room tmp='0' spec='0' gam='1'><name></name><pwd></pwd><max>6</max><vars></vars>"
            "</room>")},
      {"a game room with every key",
       {{std::string(k::kIsGame), true},
        {std::string(k::kSecondFlag), false},
        {std::string(k::kMaxSpectators), std::string("2")},
        {std::string(k::kName), hostile},
        {std::string(k::kPassword), hostile},
        {std::string(k::kMaxUsers), int64_t{8}},
        {std::string(k::kThirdFlag), true},
        {std::string(k::kPair), LegacyRoomProperties{{std::string(k::kName), std::string("ext")},
                                                     {std::string(k::kPairValue), hostile}}},
        {std::string(k::kVariables), variables}},
       body("<room tmp='1' spec='2' gam='0'><name>" + escaped + "</name><pwd>" + escaped +
            "</pwd><max>8</max><uCnt>1</uCnt><xt n='ext' v='" + escaped +
            "' /><vars><var n='pot' t='n' pr='0' pe='0'>5</var></vars></room>")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sent([&] { client_->CreateRoom(c.properties); }), c.expected) << c.name;
  }

  // A value of the wrong kind, or a count that is no number, sends nothing.
  const LegacyRoomProperties wrong[] = {
      {{std::string(k::kIsGame), std::string("1")}},
      {{std::string(k::kPair), std::string("ext")}},
      {{std::string(k::kVariables), int32_t{1}}},
      {{std::string(k::kMaxUsers), std::string("6'><x")}},
  };
  // The last of these would put markup into the message if a text count were copied in unchecked.
  for (const auto& properties : wrong) {
    // The throw is caught inside the request, so Sent still gets to send its marker and can prove
    // that nothing went out before the exception.
    EXPECT_EQ(Sent([&] { EXPECT_THROW(client_->CreateRoom(properties), wire::InvalidCastFault); }),
              "");
  }
}

TEST_F(LegacyRequestsTest, CreateRoomFromATableWarnsEvenWhenItSendsNothing) {
  // The warnings are events of the debug kind, so the flag must be on before the call; no room has
  // been entered, which brings out the second warning.
  client_->debug = true;
  client_->CreateRoom(LegacyRoomProperties{});
  ASSERT_TRUE(PumpUntil([&] { return CountEvents("debug CreateRoom from a property table") > 0; }));
  // Nothing is pumped here, so both warnings must have been recorded by the time the wait above
  // ends.
  EXPECT_GT(CountEvents("debug No room list yet"), 0u);
}

TEST_F(LegacyRequestsTest, ExtensionRequestsInTheirThreeForms) {
  EnterRoom(3);
  rt::Ref<rt::Object> table = NewDictionary();
  auto* dictionary = static_cast<rt::ManagedDictionary*>(table.get());
  dictionary->Set(rt::String::FromUtf8("seat"), rt::Box(int32_t{2}));
  // Too large for 32 bits, so the expected texts also show that a boxed int64 is written in full.
  // The keys come out in the order they were set.
  dictionary->Set(rt::String::FromUtf8("chips"), rt::Box(int64_t{5000000000}));
  dictionary->Set(rt::String::FromUtf8("who"), rt::String::FromUtf8("a<b"));
  rt::Ref<rt::Object> list = NewList();
  static_cast<rt::ManagedList*>(list.get())->Add(rt::String::FromUtf8("x"));
  static_cast<rt::ManagedList*>(list.get())->Add(rt::Box(int32_t{4}));

  // The inner document is XML of its own, so "a<b" is escaped even inside the CDATA section.
  EXPECT_EQ(Sent([&] { client_->SendExtensionRequest("poker", "bet", table, texts::kXmlType); }),
            "<msg t='xt'><body action='extension' r='3'><![CDATA[<dataObj><var n='name' "
            "t='s'>poker</var><var n='c' t='s'>bet</var><obj t='a' o='param'><var n='seat' "
            "t='n'>2</var><var n='chips' t='n'>5000000000</var><var n='who' "
            "t='s'>a&lt;b</var></obj></dataObj>]]></body></msg>");
  // The explicit 8 replaces the active room 3, and JSON leaves the "<" as it is.
  EXPECT_EQ(
      Sent([&] { client_->SendExtensionRequest("poker", "bet", table, texts::kJsonType, 8); }),
      "{\"t\":\"xt\",\"b\":{\"name\":\"poker\",\"c\":\"bet\",\"r\":8,\"param\":{\"seat\":2,"
      "\"chips\":5000000000,\"who\":\"a<b\"}}}");
  // The list's items follow the room id, each closed by the delimiter, so "x" and 4 become "x%4%".
  EXPECT_EQ(Sent([&] { client_->SendExtensionRequest("poker", "bet", list, texts::kStringType); }),
            "%xt%poker%bet%3%x%4%");
  // A null parameter means no items: the text simply ends after the room id.
  EXPECT_EQ(
      Sent([&] { client_->SendExtensionRequest("poker", "bet", nullptr, texts::kStringType); }),
      "%xt%poker%bet%3%");
}

TEST_F(LegacyRequestsTest, ChecksThatSendNothingSendNothing) {
  rt::Ref<rt::Object> table = NewDictionary();
  rt::Ref<rt::Object> list = NewList();
  // Contains the delimiter of the string form, for the case that must be refused because of it.
  static_cast<rt::ManagedList*>(list.get())->Add(rt::String::FromUtf8("50%"));
  LegacyServerDataObject data;

  // No room list, then no active room.
  EXPECT_EQ(Sent([&] { client_->SendPublicMessage("hi"); }), "");
  EXPECT_EQ(Sent([&] { client_->JoinRoom(1); }), "");
  EXPECT_EQ(Sent([&] { client_->SendExtensionRequest("e", "c", table, texts::kXmlType); }), "");
  LegacyRoomTable rooms;
  rooms[1] = rt::MakeRef<LegacyServerRoom>(1, "r", 10, 0, false, false, false, false);
  // Sets the list but no active room, which EnterRoom would do in one go, so the next three
  // requests get past the first check and stop at the second.
  client_->SetRoomTable(rooms);
  EXPECT_EQ(Sent([&] { client_->SendPublicMessage("hi"); }), "");
  EXPECT_EQ(Sent([&] { client_->LeaveRoom(1); }), "");
  EXPECT_EQ(Sent([&] { client_->SendObject(data); }), "");
  // From here on a list and an active room exist, so the cases below are refused for their own
  // arguments and not for a missing room.
  client_->SetActiveRoomId(1);

  const struct {
    const char* name;
    std::function<void()> request;
  } cases[] = {
      {"join of room -1", [&] { client_->JoinRoom(-1); }},
      {"join of an unknown name", [&] { client_->JoinRoom(std::string("nowhere")); }},
      {"XML form with a list",
       [&] { client_->SendExtensionRequest("e", "c", list, texts::kXmlType); }},
      {"JSON form with a text",
       [&] {
         client_->SendExtensionRequest("e", "c", rt::String::FromUtf8("x"), texts::kJsonType);
       }},
      {"string form with a dictionary",
       [&] { client_->SendExtensionRequest("e", "c", table, texts::kStringType); }},
      {"string form with the delimiter in an item",
       [&] { client_->SendExtensionRequest("e", "c", list, texts::kStringType); }},
      {"string form with the delimiter in the command",
       [&] { client_->SendExtensionRequest("e", "c%d", nullptr, texts::kStringType); }},
      {"an unknown payload type", [&] { client_->SendExtensionRequest("e", "c", table, "yaml"); }},
      {"a text XML cannot carry", [&] { client_->SendPublicMessage(std::string("a\0b", 3)); }},
      {"a control character", [&] { client_->Login("z", "ann\x01", "pw"); }},
      {"remove of an unknown buddy", [&] { client_->RemoveBuddy("nobody"); }},
      {"block of an unknown buddy", [&] { client_->SetBuddyBlocked("nobody", true); }},
      {"buddy room of id -1",
       [&] { client_->RequestBuddyRoom(LegacyServerBuddy(-1, "x", true, false)); }},
  };
  // The refused joins among these must not leave a join pending either, or the valid join further
  // down would be held back.
  for (const auto& c : cases) EXPECT_EQ(Sent(c.request), "") << c.name;

  // These two report the bad argument by throwing rather than by returning quietly: an empty list
  // of recipients, and a user variable set to a bool.
  EXPECT_THROW(client_->SendObjectToUsers(data, {}), wire::ArgumentFault);
  EXPECT_THROW(client_->SetUserVariables({{"a", true}}), wire::ClientFault);

  // A join that was sent waits for its answer: a second one sends nothing.
  EXPECT_NE(Sent([&] { client_->JoinRoom(1); }), "");
  EXPECT_EQ(Sent([&] { client_->JoinRoom(1); }), "");
}

TEST_F(LegacyRequestsTest, TheSameObjectGoesToUsersTwice) {
  EnterRoom(3);
  LegacyServerDataObject data;
  data.PutString("card", "AS");
  const std::string first = Sent([&] { client_->SendObjectToUsers(data, {4, 7}); });
  // The recipients are written into the caller's object under a reserved key, so a second send has
  // to replace the first list: "4,7" becomes "9", not a mix of both. The object still holds the
  // last list afterwards.
  const std::string second = Sent([&] { client_->SendObjectToUsers(data, {9}); });
  EXPECT_NE(first.find("<var n='_$$_' t='s'>4,7</var>"), std::string::npos) << first;
  EXPECT_NE(second.find("<var n='_$$_' t='s'>9</var>"), std::string::npos) << second;
  EXPECT_EQ(data.GetString("_$$_"), "9");
}

TEST_F(LegacyRequestsTest, JoinPendingClearsWithTheSession) {
  EnterRoom(3);
  EXPECT_NE(Sent([&] { client_->JoinRoom(3); }), "");
  EXPECT_TRUE(client_->IsJoinPending());
  // The peer never answered the join, so it is the disconnect that clears the flag.
  client_->Disconnect();
  EXPECT_FALSE(client_->IsJoinPending());
  // A join that could not be sent does not wait for an answer.
  EnterRoom(3);
  // The room was set again so that the missing connection is what stops this join. It is called
  // directly because Sent would need a connection for its marker.
  client_->JoinRoom(3);
  EXPECT_FALSE(client_->IsJoinPending());
}

// The texts read back by Python's own XML and JSON parsers (tests/golden_decode.py), so the
// escaping holds for a parser other than the one the client uses.
TEST_F(LegacyRequestsTest, PythonsParsersReadTheValuesBack) {
  EnterRoom(3);
  // Adds a two-byte UTF-8 character to the XML specials and serves as both key and value below, so
  // names are tested as well as contents.
  const std::string hostile = "a'b\"c<d>&e \xC3\xA9";
  rt::Ref<rt::Object> table = NewDictionary();
  static_cast<rt::ManagedDictionary*>(table.get())
      ->Set(rt::String::FromUtf8(hostile), rt::String::FromUtf8(hostile));
  LegacyServerDataObject data;
  data.PutString(hostile, hostile);
  data.PutNumber("n", 0.1);
  const size_t before = peer_->Messages().size();
  client_->Login(hostile, hostile, hostile);
  client_->SendPublicMessage(hostile);
  client_->SetRoomVariables({{hostile, hostile}});
  client_->SendExtensionRequest(hostile, hostile, table, texts::kXmlType);
  client_->SendExtensionRequest(hostile, hostile, table, texts::kJsonType);
  client_->SendObject(data);
  std::vector<std::string> messages = peer_->WaitForMessages(before + 6);
  // The exact count matters: the decoded lines are matched to the six requests by position.
  ASSERT_EQ(messages.size(), before + 6);

  // The process id keeps test processes running at the same time from overwriting each other's
  // files.
  const std::string capture =
      ::testing::TempDir() + "legacy_golden_capture_" + std::to_string(::getpid()) + ".bin";
  const std::string decoded =
      ::testing::TempDir() + "legacy_golden_decoded_" + std::to_string(::getpid()) + ".txt";
  {
    // The inner scope closes the stream, so the whole capture is on disk before the script opens
    // it.
    std::ofstream out(capture, std::ios::binary);
    // Starts at the old count to leave out the connection's messages, and ends each message with a
    // NUL byte as the separator.
    for (size_t i = before; i < messages.size(); ++i) out << messages[i] << '\0';
  }
  // The test needs HOST_SOURCE_DIR set in its environment to find the script.
  const std::string script =
      std::string(std::getenv("HOST_SOURCE_DIR")) + "/legacynet/tests/golden_decode.py";
  const std::string command = "python3 " + script + " " + capture + " > " + decoded;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(decoded);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(capture.c_str());
  std::remove(decoded.c_str());
  const std::string h = hostile;
  // The XML values must come back as the raw text, with no entities left. In the JSON line the
  // quote keeps its backslash, because that line is itself JSON again, with its keys in sorted
  // order. Comparing whole vectors also catches a missing, extra or misplaced line.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "sys|login|0|login@z=" + h + "|nick=" + h + "|pword=" + h,
                       "sys|publicMessage|3|txt=" + h,
                       "sys|setRoomVariables|3|var@n=" + h + "|var@pe=0|var@pr=0|var@t=s|var=" + h,
                       "xt|extension|3|name:s=" + h + "|c:s=" + h + "|param." + h + ":s=" + h,
                       "json|{\"b\": {\"c\": \"" + std::string("a'b\\\"c<d>&e \xC3\xA9") +
                           "\", \"name\": \"a'b\\\"c<d>&e \xC3\xA9\", \"param\": {\"a'b\\\"c<d>&e "
                           "\xC3\xA9\": \"a'b\\\"c<d>&e \xC3\xA9\"}, \"r\": 3}, \"t\": \"xt\"}",
                       "sys|object|3|" + h + ":s=" + h + "|n:n=0.1",
                   }));
}

}  // namespace
}  // namespace legacy::testing
