// The system and extension handlers: each action's message in, the client's state and the
// events out. The client is not connected and dispatches at once, on this thread.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "legacynet/extension_handler.h"
#include "legacynet/json_value.h"
#include "legacynet/legacy_config.h"
#include "legacynet/legacy_server_client.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/system_handler.h"
#include "legacynet/xml_helpers.h"
#include "runtime/box.h"
#include "runtime/string.h"

namespace legacy {
namespace {

using E = LegacyServerEvent;
using Room = rt::Ref<LegacyServerRoom>;
using User = rt::Ref<LegacyServerUser>;

// attributes go into the body element after the room.
std::string Sys(std::string_view action, int room, std::string_view body,
                std::string_view attributes = "") {
  // Nothing is escaped, so the caller must pass well-formed XML, and attributes must bring their
  // own leading space. For example, action userCount, room 4 and " u='3' s='2'" give a body
  // element with action='userCount' r='4' u='3' s='2' and no content.
  return "<msg t='sys'><body action='" + std::string(action) + "' r='" + std::to_string(room) +
         "'" + std::string(attributes) + ">" + std::string(body) + "</body></msg>";
}

// Also used for flags: a bool converts to int32_t, so success prints as 1 and failure as 0.
std::string N(int32_t value) { return std::to_string(value); }

// Keeps apart values that would otherwise look the same: an absent variable is "none", a stored
// null is "null", and text is quoted, so the text '3' differs from the number 3.
std::string Value(const std::optional<LegacyValue>& value) {
  if (!value) return "none";
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return "null";
        } else if constexpr (std::is_same_v<V, std::string>) {
          return "'" + v + "'";
        } else if constexpr (std::is_same_v<V, bool>) {
          // Flags need their own branch, since the stream below would print them as 1 and 0, just
          // like numbers.
          return v ? "true" : "false";
        } else {
          std::ostringstream out;
          // Default stream formatting drops a needless fraction or exponent, so a variable sent as
          // 1e3 reads "1000" here.
          out << v;
          return out.str();
        }
      },
      *value);
}

// Keeps the order of the names and adds no separator for an empty list: a and b give "a,b".
std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// Records the client's events as lines; the subscriptions end with the test, since the fields
// are class-wide.
class LegacyHandlersTest : public ::testing::Test {
 protected:
  // Turns events into text lines so that a test can compare a whole exchange, order included, with
  // one list. Each lambda is wrapped in its handler type here because On deduces that type from
  // both arguments. Debug messages are kept apart from the event lines, so they do not disturb the
  // expected lists.
  void SetUp() override {
    client_.debug = true;
    On(E::server_message,
       LegacyServerEvent00Handler([this](const std::string& m) { Add("server " + m); }));
    On(E::buddy_list, LegacyServerEvent01Handler([this](const LegacyBuddyList& buddies) {
         std::string line = "buddies";
         for (const auto& b : buddies) {
           // A buddy reads name/id, then + for online or - for offline, then x if blocked:
           // "dee/4-x" is dee with id 4, offline and blocked.
           line += " " + b->GetName() + "/" + N(b->GetId()) + (b->IsOnline() ? "+" : "-") +
                   (b->IsBlocked() ? "x" : "");
         }
         Add(line);
       }));
    On(E::buddy_list_error,
       LegacyServerEvent02Handler([this](const std::string& e) { Add("buddy error " + e); }));
    On(E::buddy_update, LegacyServerEvent03Handler([this](const rt::Ref<LegacyServerBuddy>& b) {
         Add("buddy " + b->GetName() + (b->IsOnline() ? "+" : "-") + (b->IsBlocked() ? "x" : ""));
       }));
    On(E::buddy_permission_request,
       LegacyServerEvent04Handler([this](const std::string& sender, const std::string& message) {
         Add("permission " + sender + " '" + message + "'");
       }));
    On(E::buddy_room_list, LegacyServerEvent05Handler([this](const LegacyIdList& ids) {
         std::string line = "buddy rooms";
         // The space goes before each id, so an empty list gives exactly "buddy rooms".
         for (int32_t id : ids) line += " " + N(id);
         Add(line);
       }));
    On(E::connection_result, LegacyServerEvent08Handler([this](bool ok, const std::string& error) {
         // The separator stays even when the error text is empty, which is why a success is
         // expected as "connection 1 " with a trailing space.
         Add("connection " + N(ok) + " " + error);
       }));
    On(E::connection_lost, LegacyServerEvent09Handler([this] { Add("lost"); }));
    On(E::error_report,
       LegacyServerEvent10Handler([this](const std::string& e) { Add("error " + e); }));
    // These lines pile up for the whole test; Handle does not clear them.
    On(E::debug_message,
       LegacyServerEvent11Handler([this](const std::string& m) { debug_.push_back(m); }));
    On(E::extension_response,
       LegacyServerEvent12Handler([this](const LegacyPayload& data, const std::string& type) {
         // Kept for the tests that inspect the data, since the event line shows only the type. It
         // can be null, as a JSON answer without its object shows.
         payload_ = data;
         Add("extension " + type);
       }));
    On(E::room_joined,
       LegacyServerEvent13Handler([this](const Room& r) { Add("joined " + N(r->Id())); }));
    On(E::join_error,
       LegacyServerEvent14Handler([this](const std::string& e) { Add("join error " + e); }));
    On(E::login_result, LegacyServerEvent15Handler(
                            [this](bool ok, const std::string& name, const std::string& error) {
                              Add("login " + N(ok) + " " + name + " " + error);
                            }));
    On(E::logout, LegacyServerEvent16Handler([this] { Add("logout"); }));
    On(E::targeted_message,
       LegacyServerEvent17Handler([this](const std::string& m, const User& sender) {
         Add("targeted " + m + " from " + sender->Name());
       }));
    On(E::object_received,
       LegacyServerEvent18Handler(
           [this](const rt::Ref<LegacyServerDataObject>& o, const User& sender) {
             object_ = o;
             Add("object from " + sender->Name());
           }));
    On(E::switched_to_spectator,
       LegacyServerEvent19Handler([this](bool ok, int32_t player, const Room& r) {
         Add("to spectator " + N(ok) + " " + N(player) + " " + N(r->Id()));
       }));
    On(E::private_message,
       LegacyServerEvent20Handler(
           [this](const std::string& m, const User& sender, int32_t room, int32_t user) {
             Add("private " + m + " from " + sender->Name() + " " + N(room) + " " + N(user));
           }));
    On(E::public_message,
       LegacyServerEvent21Handler([this](const std::string& m, const User& sender, int32_t room) {
         Add("public " + m + " from " + sender->Name() + " " + N(room));
       }));
    On(E::initial_answer,
       LegacyServerEvent22Handler([this](const std::string& v) { Add("key " + v); }));
    On(E::room_added, LegacyServerEvent23Handler(
                          [this](const Room& r) { Add("added " + N(r->Id()) + " " + r->Name()); }));
    On(E::room_deleted, LegacyServerEvent24Handler([this](const Room& r) {
         // Deleting a room the client does not know still raises the event, with a null room, so
         // the id may only be read after this check.
         Add("deleted " + (r ? N(r->Id()) : std::string("none")));
       }));
    On(E::room_left, LegacyServerEvent25Handler([this](int32_t id) { Add("left " + N(id)); }));
    On(E::room_list, LegacyServerEvent26Handler([this](const LegacyRoomTable& rooms) {
         std::string line = "rooms";
         for (const auto& [id, room] : rooms) line += " " + N(id) + ":" + room->Name();
         Add(line);
       }));
    On(E::room_variables_update,
       LegacyServerEvent27Handler([this](const Room& r, const LegacyChangedNames& changed) {
         Add("room vars " + N(r->Id()) + " " + Names(changed));
       }));
    // The elapsed time differs from run to run, so only its sign is recorded.
    On(E::round_trip_answer, LegacyServerEvent28Handler(
                                 [this](int32_t ms) { Add(ms >= 0 ? "round trip" : "negative"); }));
    On(E::switched_to_player,
       LegacyServerEvent29Handler([this](bool ok, int32_t player, const Room& r) {
         Add("to player " + N(ok) + " " + N(player) + " " + N(r->Id()));
       }));
    On(E::user_count_change, LegacyServerEvent30Handler([this](const Room& r) {
         // The counts are read from the room while the event is being raised, so the line also
         // shows that the room was updated before its subscribers were told.
         Add("count " + N(r->Id()) + " " + N(r->UserCount()) + "/" + N(r->SpectatorCount()));
       }));
    On(E::user_entered, LegacyServerEvent31Handler([this](int32_t room, const User& u) {
         Add("entered " + N(room) + " " + u->Name());
       }));
    On(E::user_left,
       LegacyServerEvent32Handler([this](int32_t room, int32_t id, const std::string& name) {
         Add("user left " + N(room) + " " + N(id) + " " + name);
       }));
    On(E::user_variables_update,
       LegacyServerEvent33Handler([this](const User& u, const LegacyChangedNames& changed) {
         Add("user vars " + u->Name() + " " + Names(changed));
       }));
  }
  // The handlers hold a pointer to this fixture, so they must be gone from the class-wide fields
  // before it is destroyed.
  void TearDown() override {
    for (auto& cleanup : cleanups_) cleanup();
  }

  template <typename Handler>
  void On(LegacyEventField<Handler>& field, Handler handler) {
    // The id is copied into the cleanup and the field is referenced, so each cleanup removes just
    // the subscription made here.
    auto id = field.Add(std::move(handler));
    cleanups_.push_back([&field, id] { field.Remove(id); });
  }
  void Add(std::string line) { events_.push_back(std::move(line)); }
  // Handles the messages and returns the events they raised.
  std::vector<std::string> Handle(const std::vector<std::string>& messages) {
    // Only the event lines start afresh. The client's state, the debug lines and the last payload
    // carry over from earlier calls, and the result is a copy, so a later call does not change it.
    events_.clear();
    for (const std::string& message : messages) client_.HandleMessage(message);
    return events_;
  }
  std::vector<std::string> Handle(const std::string& message) {
    // The vector type is spelled out because a bare braced string would fit this overload as well.
    return Handle(std::vector<std::string>{message});
  }
  // Searches all lines since the test began, so a match may stem from an earlier message. Checks
  // that a text is absent need a part specific enough to exclude those.
  bool Debugged(std::string_view part) const {
    for (const auto& line : debug_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // A room list of the lobby (1) and a game room (4), then a join of the game room with ann
  // (7, own user) and bob (8, a spectator).
  void JoinGame() {
    // The order matters: a join fills only a room that is already in the table, so the room list
    // has to come first, and the login sets our own user id before the join.
    Handle(Sys("roomList", 0,
               "<rmList><rm id='1' maxu='50' maxs='0' ucnt='3'><n>lobby</n></rm><rm id='4' "
               "game='1' maxu='6' maxs='2'><n>table</n></rm></rmList>"));
    Handle(Sys("loginAccepted", 0, "<login id='7' mod='0' n='ann' />"));
    // Ann takes player seat 1 and bob watches, so the room ends up with one user and one
    // spectator.
    Handle(Sys("joinAccepted", 4,
               "<pid id='1' /><uLs><u i='7' p='1'><n>ann</n></u><u i='8' s='1'><n>bob</n></u>"
               "</uLs>"));
    // The set-up's own events are dropped so that a test starts with an empty record.
    events_.clear();
  }

  LegacyServerClient client_;
  std::vector<std::string> events_;
  std::vector<std::string> debug_;
  // Data of the latest extension answer. Handle does not reset it, so it stays until another
  // answer replaces it.
  LegacyPayload payload_;
  // The object from the latest object message, null until one arrives.
  rt::Ref<LegacyServerDataObject> object_;
  std::vector<std::function<void()>> cleanups_;
};

using Lines = std::vector<std::string>;

TEST_F(LegacyHandlersTest, SessionAnswersSetTheClientsState) {
  // The empty error text leaves the trailing space in the expected line.
  EXPECT_EQ(Handle(Sys("versionAccepted", 0, "")), Lines{"connection 1 "});
  EXPECT_TRUE(client_.IsConnected());
  // There is no socket behind this client: a send would end the session.
  client_.SetConnected(false);

  EXPECT_EQ(Handle(Sys("loginAccepted", 0, "<login id='7' mod='1' n='ann' />")),
            Lines{"login 1 ann "});
  EXPECT_EQ(client_.GetOwnUserId(), 7);
  EXPECT_EQ(client_.GetOwnUserName(), "ann");
  EXPECT_TRUE(client_.GetOwnUserFlag());
  // A login alone gives no seat; the player number stays -1 until a room is joined.
  EXPECT_EQ(client_.GetOwnPlayerNumber(), -1);
  // The follow-up request was built (and, unconnected here, not sent).
  EXPECT_TRUE(Debugged("Not connected"));

  // A refusal carries no user name, hence the two spaces between the 0 and the error text.
  EXPECT_EQ(Handle(Sys("loginRefused", 0, "<error msg='Wrong password' />")),
            Lines{"login 0  Wrong password"});
  EXPECT_EQ(Handle(Sys("errorReport", 0, "<error msg='Zone full' />")), Lines{"error Zone full"});

  // Logging out clears the session but keeps the connection.
  JoinGame();
  // Marked as connected just for the logout, so that the later check can tell a kept connection
  // from one that was never there.
  client_.SetConnected(true);
  EXPECT_EQ(Handle(Sys("logout", -1, "")), Lines{"logout"});
  EXPECT_EQ(client_.GetOwnUserName(), "");
  EXPECT_EQ(client_.GetActiveRoomId(), -1);
  EXPECT_TRUE(client_.GetRoomTable().empty());
  EXPECT_TRUE(client_.IsConnected());
  client_.SetConnected(false);

  // The session key is masked in every later line.
  EXPECT_EQ(Handle(Sys("initialAnswer", -1, "<k><![CDATA[k3y-99]]></k>")), Lines{"key k3y-99"});
  client_.DebugMessage("echo k3y-99");
  EXPECT_TRUE(Debugged("echo ***"));
  // The word "echo" ties the check to the line just written, as the record also holds lines from
  // before the key was known.
  EXPECT_FALSE(Debugged("echo k3y-99"));

  // A refused version ends the session: the failed result, then one loss.
  EXPECT_EQ(Handle(Sys("versionRefused", 0, "")),
            (Lines{"connection 0 The server refused this client's version.", "lost"}));
  EXPECT_FALSE(client_.IsConnected());
}

TEST_F(LegacyHandlersTest, ARoomListKeepsWhatTheClientKnewOfARoom) {
  JoinGame();
  // Gives the room a variable before the new list arrives, so that pot can be seen changing from
  // 40 to the list's 45 while blind is added beside it.
  Handle(Sys("roomVariables", 4, "<vars><var n='pot' t='n'>40</var></vars>"));
  // Holding on to the old room keeps its address from being reused, so the pointer comparison
  // below really shows that the list created a new object.
  Room old_table = client_.FindRoom(4);
  EXPECT_EQ(Handle(Sys("roomList", 0,
                       "<rmList><rm id='4' game='1' maxu='6' maxs='2' ucnt='5' scnt='1'><n>table"
                       "</n><vars><var n='blind' t='n'>2</var><var n='pot' t='n'>45</var></vars>"
                       "</rm><rm id='9' priv='1' temp='1' lmb='true' maxu='2'><n>new</n><vars><var "
                       "n='x' t='b'>1</var></vars></rm></rmList>")),
            Lines{"rooms 4:table 9:new"});
  Room table = client_.FindRoom(4);
  ASSERT_TRUE(table);
  EXPECT_NE(table.get(), old_table.get());
  // Users and variables carry over; what the list brings is merged in; counts are the list's.
  EXPECT_EQ(table->GetUser(7)->Name(), "ann");
  EXPECT_EQ(Value(table->GetVariable("pot")), "45");
  EXPECT_EQ(Value(table->GetVariable("blind")), "2");
  // The join had left one user and one spectator. The list's 5 and 1 win, although the
  // carried-over user table still holds just two people.
  EXPECT_EQ(table->UserCount(), 5);
  EXPECT_EQ(table->SpectatorCount(), 1);
  Room fresh = client_.FindRoom(9);
  // The list sets these flags with both '1' and 'true', and both spellings read as set. The game
  // attribute is absent, which reads as false.
  EXPECT_TRUE(fresh->FirstFlag());
  EXPECT_FALSE(fresh->IsGame());
  EXPECT_TRUE(fresh->ThirdFlag());
  EXPECT_TRUE(fresh->FourthFlag());
  EXPECT_EQ(fresh->GetMaxUsers(), 2);
  EXPECT_EQ(Value(fresh->GetVariable("x")), "true");
  // The lobby, not in the new list, is gone.
  EXPECT_EQ(client_.FindRoom(1), nullptr);
}

TEST_F(LegacyHandlersTest, JoinFillsTheRoomOrOnlyMovesTheActiveRoom) {
  JoinGame();
  Room table = client_.FindRoom(4);
  EXPECT_EQ(client_.GetActiveRoomId(), 4);
  EXPECT_EQ(client_.GetOwnPlayerNumber(), 1);
  EXPECT_EQ(table->GetOwnPlayerIndex(), 1);
  // Spectators are counted separately: ann is the one user and bob the one spectator.
  EXPECT_EQ(table->UserCount(), 1);
  EXPECT_EQ(table->SpectatorCount(), 1);
  EXPECT_TRUE(table->GetUser(8)->IsSpectator());
  // Bob's entry names no seat, which reads as -1.
  EXPECT_EQ(table->GetUser(8)->GetPlayerId(), -1);

  // A second join replaces users and variables.
  client_.SetJoinPending(true);
  // The reference taken before this join is used for the checks after it, so the room is refilled
  // in place here, unlike the room list, which puts a new object in the table.
  EXPECT_EQ(Handle(Sys("joinAccepted", 4,
                       "<pid id='2' /><vars><var n='round' t='s'>3</var></vars><uLs><u i='9' m='1' "
                       "p='2'><n>cy</n><vars><var n='seat' t='n'>2</var></vars></u></uLs>")),
            Lines{"joined 4"});
  EXPECT_FALSE(client_.IsJoinPending());
  EXPECT_EQ(table->GetUser(7), nullptr);
  EXPECT_TRUE(table->GetUser(9)->GetSecondFlag());
  EXPECT_EQ(Value(table->GetUser(9)->GetVariable("seat")), "2");
  // The type given with a variable decides what is stored: round is sent as text and stays '3',
  // while seat is sent as a number and reads 2.
  EXPECT_EQ(Value(table->GetVariable("round")), "'3'");

  // An unknown room: the active room id moves, nothing else happens.
  client_.SetJoinPending(true);
  // The active room id is now 12 although the table has no such room, so code that looks up the
  // active room must cope with finding none.
  EXPECT_EQ(Handle(Sys("joinAccepted", 12, "<pid id='1' />")), Lines{});
  EXPECT_EQ(client_.GetActiveRoomId(), 12);
  EXPECT_TRUE(Debugged("joinAccepted: no room 12"));

  EXPECT_EQ(Handle(Sys("joinRefused", 0, "<error msg='Room is full' />")),
            Lines{"join error Room is full"});
  // A refusal ends the pending state too, just as a successful join does.
  EXPECT_FALSE(client_.IsJoinPending());
}

// Each case runs on the joined game room of JoinGame, in order: the state a case leaves is the
// next one's.
TEST_F(LegacyHandlersTest, RoomAndUserNoticesPerAction) {
  JoinGame();
  // Taken once and used by the checks throughout, so they show that the notices change this very
  // object. The reference also keeps it alive through the cases that delete or leave rooms.
  Room table = client_.FindRoom(4);
  // A case gives one message, the event lines it must raise and, where the lines do not tell
  // enough, a check of the state afterwards. An empty expected list means that the message raises
  // no event.
  const struct {
    const char* name;
    std::string message;
    Lines expected;
    std::function<void()> check = nullptr;
  } cases[] = {
      {"user count", Sys("userCount", 4, "", " u='3' s='2'"), {"count 4 3/2"}},
      {"user count of an unknown room", Sys("userCount", 77, "", " u='3' s='2'"), {}},
      {"user entered",
       Sys("userEntered", 4, "<u i='10' p='3'><n>dee</n><vars><var n='v' t='s'>1</var></vars></u>"),
       {"entered 4 dee"},
       [&] {
         // The first case set the user count to 3, so one entry makes it 4. The count is kept
         // apart from the user table, which holds fewer people at this point.
         EXPECT_EQ(table->UserCount(), 4);
         EXPECT_EQ(Value(table->GetUser(10)->GetVariable("v")), "'1'");
         EXPECT_EQ(table->GetUser(10)->GetPlayerId(), 3);
       }},
      {"the same user entering again counts once",
       Sys("userEntered", 4, "<u i='10'><n>dee</n></u>"),
       {"entered 4 dee"},
       [&] { EXPECT_EQ(table->UserCount(), 4); }},
      {"user left",
       Sys("userLeft", 4, "<user id='10' />"),
       {"user left 4 10 dee"},
       [&] { EXPECT_EQ(table->UserCount(), 3); }},
      {"an unknown user leaving",
       Sys("userLeft", 4, "<user id='10' />"),
       {},
       [&] { EXPECT_EQ(table->UserCount(), 3); }},
      {"user variables merge and name what changed",
       Sys("userVariables", 4,
           "<user id='8' /><vars><var n='a' t='b'>1</var><var n='b' t='s'>x</var><var n='a' "
           "t='b'>0</var></vars>"),
       {"user vars bob a,b"},
       [&] { EXPECT_EQ(Value(table->GetUser(8)->GetVariable("a")), "false"); }},
      {"a null tag removes a variable and names it",
       Sys("userVariables", 4, "<user id='8' /><vars><var n='b' t='x' /></vars>"),
       {"user vars bob b"},
       [&] {
         // The null type removes b altogether, so it reads "none" rather than "null", while a,
         // which the message does not mention, keeps its value.
         EXPECT_EQ(Value(table->GetUser(8)->GetVariable("b")), "none");
         EXPECT_EQ(Value(table->GetUser(8)->GetVariable("a")), "false");
       }},
      {"room variables merge",
       Sys("roomVariables", 4, "<vars><var n='pot' t='n'>1e3</var></vars>"),
       {"room vars 4 pot"},
       [&] { EXPECT_EQ(Value(table->GetVariable("pot")), "1000"); }},
      {"a number that is no number drops the message",
       Sys("roomVariables", 4, "<vars><var n='pot' t='n'>1,000</var></vars>"),
       {},
       [&] { EXPECT_EQ(Value(table->GetVariable("pot")), "1000"); }},
      {"variables of an unknown user",
       Sys("userVariables", 4, "<user id='99' /><vars />"),
       {},
       [&] { EXPECT_TRUE(Debugged("userVariables: no user 99")); }},
      {"our spectator seat becomes a player seat",
       Sys("toPlayer", 4, "<pid id='2' />"),
       {"to player 1 2 4"},
       [&] {
         // Our own switch moves one person across: counts of 3 users and 2 spectators become 4 and
         // 1. The message names no user, so it is taken as ours and raises the event.
         EXPECT_EQ(client_.GetOwnPlayerNumber(), 2);
         EXPECT_EQ(table->UserCount(), 4);
         EXPECT_EQ(table->SpectatorCount(), 1);
       }},
      {"another user becomes a player: no event",
       Sys("toPlayer", 4, "<pid id='3' u='8' />"),
       {},
       [&] {
         // With a user named, the same action changes that user's seat and the counts, but our own
         // player number is not involved and no event is raised.
         EXPECT_FALSE(table->GetUser(8)->IsSpectator());
         EXPECT_EQ(table->GetUser(8)->GetPlayerId(), 3);
         EXPECT_EQ(table->UserCount(), 5);
       }},
      {"a refused switch to player",
       Sys("toPlayer", 4, "<pid id='0' />"),
       {"to player 0 0 4"},
       [&] { EXPECT_EQ(table->UserCount(), 5); }},
      {"another user becomes a spectator: no event",
       Sys("toSpectator", 4, "<pid id='-1' u='8' />"),
       {},
       [&] {
         // For this action -1 means success, so bob loses seat 3 and the counts go from 5 users to
         // 4. The single spectator shows that his earlier switch had taken the count from 1 down
         // to 0.
         EXPECT_TRUE(table->GetUser(8)->IsSpectator());
         EXPECT_EQ(table->GetUser(8)->GetPlayerId(), -1);
         EXPECT_EQ(table->UserCount(), 4);
         EXPECT_EQ(table->SpectatorCount(), 1);
       }},
      {"a seat number with another user named changes nothing",
       Sys("toSpectator", 4, "<pid id='5' u='8' />"),
       {},
       [&] { EXPECT_EQ(table->UserCount(), 4); }},
      {"we become a spectator",
       Sys("toSpectator", 4, "<pid id='-1' />"),
       {"to spectator 1 -1 4"},
       [&] {
         // The same -1 without a user is our own switch: the player number is cleared and we join
         // bob, making 2 spectators.
         EXPECT_EQ(client_.GetOwnPlayerNumber(), -1);
         EXPECT_EQ(table->SpectatorCount(), 2);
       }},
      {"a switch in an unknown room",
       Sys("toSpectator", 77, "<pid id='-1' />"),
       {},
       [&] { EXPECT_TRUE(Debugged("toSpectator: no room 77")); }},
      {"room added replaces a room of its id",
       Sys("roomAdded", 0,
           "<rm id='1' maxu='9'><n>lounge</n><vars><var n='v' t='b'>1</var></vars></rm>"),
       {"added 1 lounge"},
       [&] {
         // The lobby had room for 50 under this id, so the 9 shows that the new room took its
         // place.
         EXPECT_EQ(client_.FindRoom(1)->GetMaxUsers(), 9);
         EXPECT_EQ(Value(client_.FindRoom(1)->GetVariable("v")), "true");
       }},
      {"room deleted",
       Sys("roomDeleted", 0, "<rm id='1' />"),
       {"deleted 1"},
       [&] { EXPECT_EQ(client_.FindRoom(1), nullptr); }},
      {"an unknown room deleted", Sys("roomDeleted", 0, "<rm id='1' />"), {"deleted none"}},
      {"room left", Sys("leaveRoom", 0, "<rm id='4' />"), {"left 4"}},
      {"a room added without its room is malformed", Sys("roomAdded", 0, ""), {}},
  };
  for (const auto& c : cases) {
    // A failed expectation does not stop the loop, and later cases build on the state left behind,
    // so the first case name reported is the one to look at.
    EXPECT_EQ(Handle(c.message), c.expected) << c.name;
    if (c.check) c.check();
  }
}

TEST_F(LegacyHandlersTest, MessagesAreDecodedTheSameWayAndNeedTheirSender) {
  JoinGame();
  // References are decoded once more after XML parsing. CDATA reaches that step untouched, so
  // &#65;&#x42; becomes AB there, while in plain text &amp;amp; is first parsed to &amp; and then
  // decoded to &. Unknown names, a lone ampersand, surrogates and values past U+10FFFF stay as
  // written. A valid high value such as &#x1F0A1; becomes four UTF-8 bytes.
  const struct {
    const char* name;
    std::string message;
    Lines expected;
  } cases[] = {
      {"public, from CDATA with references",
       Sys("publicMessage", 4,
           "<user id='8' /><txt><![CDATA[a &lt;b&gt; &#65;&#x42; &bogus; &]]></txt>"),
       {"public a <b> AB &bogus; & from bob 4"}},
      {"private, parsed text",
       Sys("privateMessage", 4, "<user id='7' /><txt>hi &amp;amp; bye</txt>"),
       {"private hi & bye from ann 4 7"}},
      {"targeted",
       Sys("targetedMessage", 4, "<user id='8' /><txt>&#x1F0A1;</txt>"),
       {"targeted \xF0\x9F\x82\xA1 from bob"}},
      {"server, no surrogate or out-of-range reference decoded",
       Sys("serverMessage", -1, "<txt><![CDATA[&#xD800;&#x110000;]]></txt>"),
       {"server &#xD800;&#x110000;"}},
      {"a sender not in the room", Sys("publicMessage", 4, "<user id='99' /><txt>x</txt>"), {}},
      {"a room not known", Sys("privateMessage", 77, "<user id='8' /><txt>x</txt>"), {}},
      {"an object in CDATA",
       Sys("objectMessage", 4,
           "<user id='8' /><dataObj><![CDATA[<dataObj><var n='card' t='s'>AS</var></dataObj>]]>"
           "</dataObj>"),
       {"object from bob"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Handle(c.message), c.expected) << c.name;
  // Set by the last case; the assertion guards the dereference that follows. The CDATA content is
  // itself XML and is parsed separately into the object.
  ASSERT_TRUE(object_);
  EXPECT_EQ(object_->GetString("card"), "AS");
  // Messages from an unknown sender or room raise no event, so these debug lines are the only
  // trace the test can look for.
  EXPECT_TRUE(Debugged("publicMessage: no user 99"));
  EXPECT_TRUE(Debugged("privateMessage: no room 77"));
}

TEST_F(LegacyHandlersTest, BuddiesMoveAsTheServerSays) {
  // The cases share one buddy list. It starts as dee, eve, fay; the update moves dee behind fay,
  // adding gus appends him, and removing fay leaves eve, dee, gus. An entry without an online
  // attribute reads as offline. The second gus is refused by his id 7, although his name differs.
  const struct {
    const char* name;
    std::string message;
    Lines expected;
  } cases[] = {
      {"the list, with our own variables",
       Sys("buddyList", -1,
           "<mv><var n='mood'>calm</var></mv><bList><b i='4' s='1'><n>dee</n><vs><var "
           "n='city'>Oslo</var></vs></b><b i='5'><n>eve</n></b><b i='6' s='1'><n>fay</n></b>"
           "</bList>"),
       {"buddies dee/4+ eve/5- fay/6+"}},
      {"an update keeps the blocked flag and moves the buddy to the end",
       Sys("buddyUpdate", -1, "<b i='4' s='0' x='0'><n>dee</n><vs><var n='age'>30</var></vs></b>"),
       {"buddy dee-x"}},
      {"an update for a name not listed", Sys("buddyUpdate", -1, "<b i='9'><n>zed</n></b>"), {}},
      {"an update without a buddy",
       Sys("buddyUpdate", -1, "<error msg='no such buddy' />"),
       {"buddy error no such buddy"}},
      {"an added buddy",
       Sys("buddyAdded", -1, "<b i='7' s='1'><n>gus</n></b>"),
       {"buddies eve/5- fay/6+ dee/4-x gus/7+"}},
      {"an added buddy already listed", Sys("buddyAdded", -1, "<b i='7'><n>gus2</n></b>"), {}},
      {"a removed buddy", Sys("removeBuddy", -1, "<n>fay</n>"), {"buddies eve/5- dee/4-x gus/7+"}},
      {"a removed buddy not listed", Sys("removeBuddy", -1, "<n>fay</n>"), {}},
      {"a permission request with a text",
       Sys("buddyPermission", -1, "<n>hal</n><txt><![CDATA[let me &amp; in]]></txt>"),
       {"permission hal 'let me & in'"}},
      {"a permission request without",
       Sys("buddyPermission", -1, "<n>hal</n>"),
       {"permission hal ''"}},
      {"the rooms of a buddy", Sys("buddyRoom", -1, "<br r='1,5,9' />"), {"buddy rooms 1 5 9"}},
      {"no rooms", Sys("buddyRoom", -1, "<br r='' />"), {"buddy rooms"}},
      {"a room id that is no number", Sys("buddyRoom", -1, "<br r='1,x' />"), {}},
  };
  // Blocked locally before the update arrives.
  bool blocked_once = false;
  for (const auto& c : cases) {
    EXPECT_EQ(Handle(c.message), c.expected) << c.name;
    if (!blocked_once) {
      // This has to wait for the first case, since dee is not listed before it. The next message
      // says x='0', and the expected "dee-x" shows that the local block outlasts it.
      client_.GetBuddyByName("dee")->SetBlocked(true);
      blocked_once = true;
    }
  }
  rt::Ref<LegacyServerBuddy> dee = client_.GetBuddyByName("dee");
  // The update brought only age, so finding city as well shows that buddy variables are merged
  // rather than replaced.
  EXPECT_EQ(dee->GetVariable("city"), "Oslo");
  EXPECT_EQ(dee->GetVariable("age"), "30");
  // This variable was sent without a type and is kept as text.
  EXPECT_EQ(Value(client_.GetOwnBuddyVariables().Get("mood")), "'calm'");
  EXPECT_TRUE(Debugged("buddy already listed: 7"));
}

TEST_F(LegacyHandlersTest, WhatTheSystemHandlerCannotReadIsDroppedAlone) {
  EXPECT_EQ(Handle(Sys("noSuchAction", 0, "")), Lines{});
  EXPECT_TRUE(Debugged("unknown action: noSuchAction"));
  EXPECT_EQ(Handle("<msg t='sys'><other /></msg>"), Lines{});
  // A delimited or JSON message for the system type is not XML: dropped.
  EXPECT_EQ(Handle(Lines{"%sys%versionAccepted%", "{\"t\":\"sys\",\"b\":{}}"}), Lines{});
  // Had either form been read as a system message, the accepted version in the first one would
  // have marked the client as connected.
  EXPECT_FALSE(client_.IsConnected());
  // Then the session goes on.
  client_.SendRoundTrip();
  // The answer is fed in by hand, as the unconnected client sends no request. It shows that the
  // dropped messages before it did not end the session.
  EXPECT_EQ(Handle(Sys("roundTripAnswer", 0, "")), Lines{"round trip"});
  EXPECT_EQ(Handle(Sys("loginAccepted", 0, "<login id='seven' n='x' />")), Lines{});
  // The id is no number, so the login is dropped as a whole: no event is raised, and the readable
  // name x is not taken over either.
  EXPECT_EQ(client_.GetOwnUserName(), "");
}

TEST_F(LegacyHandlersTest, ExtensionAnswersInTheirThreeForms) {
  const std::string object =
      "<dataObj><var n='seat' t='n'>2</var><var n='who' t='s'>a&amp;b</var></dataObj>";
  // The same kind of object with its markup written as references, so the outer parse yields plain
  // text that has to be parsed again.
  const std::string escaped =
      "&lt;dataObj&gt;&lt;var n='seat' t='n'&gt;2&lt;/var&gt;&lt;/dataObj&gt;";
  // The counterpart of Sys for extension messages, with the room fixed at 4. The body is inserted
  // unescaped here too.
  const auto xt = [](std::string_view action, std::string_view body) {
    return "<msg t='xt'><body action='" + std::string(action) + "' r='4'>" + std::string(body) +
           "</body></msg>";
  };
  EXPECT_EQ(Handle(xt("extensionResponse", "<dataObj><![CDATA[" + object + "]]></dataObj>")),
            Lines{"extension xml"});
  // The payload's type depends on the message form: a data object for XML, a JSON value for JSON
  // and a boxed string for the delimited form. The cast gives null for another type, hence the
  // assertion before use.
  auto data = rt::DynamicRefCast<LegacyServerDataObject>(payload_);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetNumber("seat"), 2);
  // The reference inside the CDATA passes the outer parse untouched and is decoded when the
  // object's own XML is read, so a&amp;b arrives as a&b.
  EXPECT_EQ(data->GetString("who"), "a&b");

  // The object as escaped text, and split over text and CDATA, reads the same.
  EXPECT_EQ(Handle(xt("extensionResponse", "<dataObj>" + escaped + "</dataObj>")),
            Lines{"extension xml"});
  EXPECT_EQ(rt::DynamicRefCast<LegacyServerDataObject>(payload_)->GetNumber("seat"), 2);
  // The pieces have to be joined before parsing, because the opening and closing tags are in the
  // text while the variable is in the CDATA.
  EXPECT_EQ(Handle(xt("extensionResponse",
                      "<dataObj>&lt;dataObj&gt;<![CDATA[<var n='k' "
                      "t='b'>1</var>]]>&lt;/dataObj&gt;</dataObj>")),
            Lines{"extension xml"});
  EXPECT_TRUE(rt::DynamicRefCast<LegacyServerDataObject>(payload_)->GetBool("k"));

  // No data: an empty object; another action: nothing.
  EXPECT_EQ(Handle(xt("extensionResponse", "")), Lines{"extension xml"});
  // The previous answer's object held k, so a size of 0 also shows that a fresh object was
  // delivered.
  EXPECT_EQ(rt::DynamicRefCast<LegacyServerDataObject>(payload_)->Size(), 0);
  EXPECT_EQ(Handle(xt("somethingElse", "<dataObj />")), Lines{});

  EXPECT_EQ(Handle("{\"t\":\"xt\",\"b\":{\"o\":{\"hand\":[\"AS\",\"KD\"]}}}"),
            Lines{"extension json"});
  auto json = rt::DynamicRefCast<LegacyJsonValue>(payload_);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->ToJson(), "{\"hand\":[\"AS\",\"KD\"]}");
  // Without the member "o" the event is still raised, but with a null payload, whereas an XML
  // answer without data brings an empty object. Subscribers must be ready for both.
  EXPECT_EQ(Handle("{\"t\":\"xt\",\"b\":{\"other\":1}}"), Lines{"extension json"});
  EXPECT_EQ(payload_, nullptr);

  EXPECT_EQ(Handle("%xt%dealt%AS%KD%"), Lines{"extension str"});
  // The leading %xt% and the closing % are taken off; the separators in between stay, leaving the
  // splitting to the subscriber.
  EXPECT_EQ(rt::ToStringOrEmpty(payload_.get())->ToUtf8(), "dealt%AS%KD");

  // A payload type the handler does not know raises nothing; a message of the wrong kind fails.
  LegacyServerExtensionHandler handler(&client_);
  // Cleared by hand, because these calls do not go through Handle.
  events_.clear();
  handler.HandleMessage(std::string_view("x"), "yaml");
  EXPECT_EQ(events_, Lines{});
  // The XML type promises a parsed document, so plain text under that name fails on the cast
  // instead of being ignored.
  EXPECT_THROW(handler.HandleMessage(std::string_view("x"), texts::kXmlType),
               wire::InvalidCastFault);
}

TEST(LegacyPathsTest, EveryConstantPathCompilesOnce) {
  // Gathers the protocol's paths and the configuration's paths into one list, so a constant added
  // to either array is covered without changing the test.
  std::vector<std::string_view> constants(texts::paths::kAll.begin(), texts::paths::kAll.end());
  constants.insert(constants.end(), config_texts::kPaths.begin(), config_texts::kPaths.end());
  for (std::string_view path : constants) {
    const pugi::xpath_query* query = LegacyServerXmlHelpers::Compiled(path);
    // Stops at the first path without a query, since the next line dereferences the pointer. The
    // path is printed to show which one it was.
    ASSERT_NE(query, nullptr) << path;
    EXPECT_TRUE(static_cast<bool>(*query)) << path;
    // The same pointer on the second request means that the stored query is reused, not compiled
    // again.
    EXPECT_EQ(LegacyServerXmlHelpers::Compiled(path), query) << path;
  }
  // Paths outside the two lists are not compiled on demand; the lookup gives null, which callers
  // must handle.
  EXPECT_EQ(LegacyServerXmlHelpers::Compiled("not/a/constant"), nullptr);
}

}  // namespace
}  // namespace legacy
