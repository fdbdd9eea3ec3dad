// The room, search, invitation, area, switch, variable, group and buddy requests: their bytes
// as the independent Python decoder reads them, the rules each checks, and the match
// expressions that searches carry.
#include <gtest/gtest.h>

#include <memory>

#include "netclient/buddy_commands.h"
#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/match_expression.h"
#include "netclient/protocol.h"
#include "netclient/response_controllers.h"
#include "netclient/room_change_commands.h"
#include "netclient/search_commands.h"
#include "netclient/tests/python_decoder.h"
#include "netwire/faults.h"

namespace client {
namespace {

namespace ids = protocol::ids;
namespace buddy = protocol::buddy_keys;
using testing::Compact;
using testing::DecodedByPython;
using testing::DecoderLine;

// The text constants are string views, which have to become strings before they can be joined with
// + or put into the expected vectors.
std::string Text(std::string_view text) { return std::string(text); }

// Holds a client that no test connects: requests are validated and executed directly on it. Own
// user alice (7) sits in the joined lobby (5), which is also the current room, while park (9) is
// merely registered. The buddy list counts as not loaded until a test calls LoadBuddies, and
// several expected errors depend on that.
class FurtherCommandsTest : public ::testing::Test {
 protected:
  // The members below are built before this body runs, so the client, rooms and user already exist
  // here. The handler copies the message text out of the event, which lets tests read it after the
  // event is gone.
  FurtherCommandsTest() {
    client_->Subscribe(
        wire::ClientLogEvent::TypeForLevel(wire::ClientLogLevel::Warn),
        [this](wire::ClientEventBase& event) {
          warnings_.push_back(wire::EventArgument<std::string>(event, wire::event_keys::kMessage));
        });
    client_->SetOwnUser(own_);
    // Being joined and listing the own user are two separate facts, and the lobby gets both. Park
    // gets neither, which is what makes room variables for park fail with the error that the own
    // user is not in the room.
    lobby_->SetJoined(true);
    lobby_->AddUser(own_);
    client_->Rooms()->AddRoom(lobby_);
    client_->Rooms()->AddRoom(park_);
    client_->SetCurrentRoom(lobby_);
  }

  // The buddy list as the server sends it: bob, and carol who is only temporary.
  void LoadBuddies() {
    // Takes the route of an incoming message instead of filling the buddy manager by hand, so the
    // client ends up in the same loaded state that the buddy requests check for.
    auto list = wire::TypedObject::NewInstance();
    auto buddies = wire::TypedArray::NewInstance();
    for (auto [id, name, temporary] :
         {std::tuple{21, "bob", false}, std::tuple{22, "carol", true}}) {
      // A buddy is a positional array without keys, so the order of these five additions is the
      // format itself: id, name, a bool, a nested array, then the temporary mark.
      auto array = wire::TypedArray::NewInstance();
      array->AddInt(id);
      array->AddUtfString(std::string(name));
      array->AddBool(false);
      array->AddTypedArray(wire::TypedArray::NewInstance());
      array->AddBool(temporary);
      buddies->AddTypedArray(array);
    }
    list->PutTypedArray(buddy::kBuddyList, buddies);
    list->PutTypedArray(buddy::kMyVariables, wire::TypedArray::NewInstance());
    wire::WireMessage message(ids::kBuddyList, list, protocol::kSystemController);
    system_.Handle(message);
    client_->PumpEvents();
  }

  // Turns the outcome of Validate into a list that can be compared: empty when the request passes,
  // otherwise its errors in the order reported. The fault's own title is lost here, and an
  // exception of another type passes through to the test.
  std::vector<std::string> Errors(ICommand& command) {
    try {
      command.Validate(*client_);
    } catch (const wire::ValidationFault& fault) {
      return fault.Errors();
    }
    return {};
  }

  rt::Ref<GameServerClient> client_ = rt::MakeRef<GameServerClient>();
  // Built from the client's transport, so it has to stay declared after client_; members are
  // initialized in the order of their declaration.
  SystemResponseController system_{client_->Transport()};
  rt::Ref<RemoteUser> own_ = rt::MakeRef<RemoteUser>(7, "alice", true);
  rt::Ref<RemoteRoom> lobby_ = rt::MakeRef<RemoteRoom>(5, "lobby", "default");
  // Held as a plain room although it is an AreaRoom. The position request accepts this one and
  // refuses the lobby, so the decision rests on the object's real type.
  rt::Ref<RemoteRoom> park_ = rt::MakeRef<AreaRoom>(9, "park", "areas");
  std::vector<std::string> warnings_;
};

// Runs in two stages: every case is validated, executed and checked for id and controller, then
// all contents go to the decoder together. In the expected bodies a value is a pair of kind and
// value, for example [8, "table"] for a text, [4, 100] for an int and [3, 6] for a 16-bit limit.
TEST_F(FurtherCommandsTest, EveryRequestGoesOutWithItsIdAndEntriesByteForByte) {
  // Has to come first: the buddy requests below are refused without a loaded list, and the
  // invitation needs bob's buddy entry.
  LoadBuddies();
  auto plain = rt::MakeRef<RoomCreateSpec>();
  plain->name = "table";
  plain->password = "pw";
  plain->group_id = "cards";
  plain->is_game = true;
  plain->max_users = 6;
  plain->second_limit = 2;
  plain->third_limit = 1;
  plain->variables.emplace_back("pot", int32_t{100});
  plain->flags_a = RoomFlagSetA{{true, false, true, false}};
  // The third text is empty and leaves no entry behind: the expected body has h1 and h2 and
  // nothing after them for the handler.
  plain->handler = RoomHandlerSpec{"game", "Table", ""};
  auto area = rt::MakeRef<AreaRoomCreateSpec>();
  area->name = "park";
  area->max_users = 50;
  // Fractions such as 1.5, 10.5 and 1.25 are exact in binary, so a 32-bit float reads back as the
  // same decimal text. A value like 0.1 would come back with extra digits and break the
  // comparison.
  area->default_area_size = wire::Vector3Value(1.5f, 2.0f, 0.0f);
  area->bounds =
      AreaBounds{wire::Vector3Value(0.0f, 0.0f, 0.0f), wire::Vector3Value(10.0f, 10.5f, 1.0f)};
  area->first_value = 3;
  area->second_value = -4;
  area->area_flag = true;
  auto grid = rt::MakeRef<AreaRoomCreateSpec>();
  grid->name = "grid";
  grid->max_users = 4;
  // Built from ints, so the size travels as an int array (kind 12), where the float sizes above
  // travel as kind 14.
  grid->default_area_size = wire::Vector3Value(8, 8, 0);
  // The 3 is given as an int, but a number operator writes its value as a double, hence [7, 3.0]
  // in the search text below.
  auto expression = rt::MakeRef<MatchCondition>("rank", NumberMatch::Greater(), 3);
  auto data = wire::TypedObject::NewInstance();
  data->PutInt("seat", 2);
  auto bob = rt::MakeRef<RemoteUser>(11, "bob");
  // The request keeps ids of users and buddies and drops the own user and the room. Bob the user
  // has id 11 and bob the buddy 21, so four entries become [11, 21]; the equal names do not merge
  // them.
  std::vector<rt::Ref<rt::Object>> invitees = {own_, bob, client_->Buddies()->GetBuddyByName("bob"),
                                               lobby_};
  // The shared "e" entry of the four search cases, without the brackets around it, so that a case
  // can append further entries before closing the object. The leading null stands where a later
  // condition in a chain names its logic.
  const std::string search = R"(["e", [17, [[17, [[0, null], [8, "rank"], [2, 1], [8, ">"],)"
                             R"( [7, 3.0]]]]]])";

  // The case owns its command, which keeps the content alive while the raw pointers gathered below
  // are in use.
  struct Case {
    const char* what;
    std::unique_ptr<CommandBase> command;
    int id;
    std::string body;
  };
  std::vector<Case> cases;
  // Carries the optional entries that the next two cases lack: variables, flags, handler texts,
  // and the id of the room passed as third argument under "rl". The true passed as second argument
  // comes out as "aj".
  cases.push_back(
      {"plain room", std::make_unique<CreateRoomCommand>(plain, true, park_), ids::kCreateRoom,
       R"([18, [["n", [8, "table"]], ["g", [8, "cards"]], ["p", [8, "pw"]],)"
       R"( ["gm", [1, true]], ["mu", [3, 6]], ["ms", [3, 2]], ["mv", [3, 1]],)"
       R"( ["ff", [1, false]],)"
       R"( ["rv", [17, [[17, [[8, "pot"], [2, 2], [4, 100], [1, false], [1, false]]]]]],)"
       R"( ["fa", [9, [true, false, true, false]]], ["h1", [8, "game"]],)"
       R"( ["h2", [8, "Table"]], ["aj", [1, true]], ["rl", [4, 9]]]])"});
  // An unset group or password is still sent as an empty text and an unset limit as 0, whereas
  // missing variables, flags and handler leave no entry. The second area value shows that negative
  // numbers survive.
  cases.push_back({"area room of floats", std::make_unique<CreateRoomCommand>(area),
                   ids::kCreateRoom,
                   R"([18, [["n", [8, "park"]], ["g", [8, ""]], ["p", [8, ""]],)"
                   R"( ["gm", [1, false]], ["mu", [3, 50]], ["ms", [3, 0]], ["mv", [3, 0]],)"
                   R"( ["ff", [1, false]], ["as", [14, [1.5, 2.0, 0.0]]],)"
                   R"( ["lb", [14, [0.0, 0.0, 0.0]]], ["ub", [14, [10.0, 10.5, 1.0]]],)"
                   R"( ["a1", [3, 3]], ["a2", [3, -4]], ["af", [1, true]], ["aj", [1, false]]]])"});
  // Without bounds, "lb" and "ub" are left out instead of being sent as nulls, and validation
  // accepts that.
  cases.push_back({"area room of ints without bounds", std::make_unique<CreateRoomCommand>(grid),
                   ids::kCreateRoom,
                   R"([18, [["n", [8, "grid"]], ["g", [8, ""]], ["p", [8, ""]],)"
                   R"( ["gm", [1, false]], ["mu", [3, 4]], ["ms", [3, 0]], ["mv", [3, 0]],)"
                   R"( ["ff", [1, false]], ["as", [12, [8, 8, 0]]], ["a1", [3, 0]],)"
                   R"( ["a2", [3, 0]], ["af", [1, false]], ["aj", [1, false]]]])"});
  // Capacities travel as ints here (kind 4), unlike the 16-bit limits of the create request (kind
  // 3), so the two cannot share one way of writing.
  cases.push_back({"capacity", std::make_unique<RoomCapacityCommand>(lobby_, 8, 2),
                   ids::kSetRoomCapacity,
                   R"([18, [["ri", [4, 5]], ["u", [4, 8]], ["s", [4, 2]]]])"});
  cases.push_back({"rename", std::make_unique<RoomRenameCommand>(lobby_, "hall"), ids::kRenameRoom,
                   R"([18, [["ri", [4, 5]], ["n", [8, "hall"]]]])"});
  // An empty password is a valid value that gets sent. A password of nullopt is a different case
  // and is refused, as the next test shows.
  cases.push_back({"password taken away", std::make_unique<RoomPasswordCommand>(lobby_, ""),
                   ids::kSetRoomPassword, R"([18, [["ri", [4, 5]], ["p", [8, ""]]]])"});
  // With neither group nor limit, the expression is the sole entry; no default such as a zero
  // limit is written.
  cases.push_back({"room search without limit", std::make_unique<RoomSearchCommand>(expression),
                   ids::kRoomSearch, "[18, [" + search + "]]"});
  // The limit is written in 16 bits, which is why a search with 32768 is refused further down.
  cases.push_back({"room search in a group with limit 7",
                   std::make_unique<RoomSearchCommand>(expression, "cards", 7), ids::kRoomSearch,
                   "[18, [" + search + R"(, ["g", [8, "cards"]], ["l", [3, 7]]]])"});
  // The kind of target picks the key: a room gives "ri" with its id, a text gives "g" with the
  // group, as in the next case.
  cases.push_back({"user search in a room",
                   std::make_unique<UserSearchCommand>(expression, lobby_, 2), ids::kUserSearch,
                   "[18, [" + search + R"(, ["ri", [4, 5]], ["l", [3, 2]]]])"});
  cases.push_back({"user search in a group",
                   std::make_unique<UserSearchCommand>(expression, std::string("cards")),
                   ids::kUserSearch, "[18, [" + search + R"(, ["g", [8, "cards"]]]])"});
  // The seconds are written as a 16-bit number and the extra data is nested as an object of its
  // own under "p", the key that room requests use for a password.
  cases.push_back({"invitation of the own user, a user, a buddy and a room",
                   std::make_unique<InvitationCommand>(invitees, 30, data), ids::kInvitation,
                   R"([18, [["il", [12, [11, 21]]], ["t", [3, 30]],)"
                   R"( ["p", [18, [["seat", [4, 2]]]]]]])"});
  cases.push_back(
      {"position of floats",
       std::make_unique<AreaPositionCommand>(wire::Vector3Value(1.25f, 2.0f, 0.0f), park_),
       ids::kSetAreaPosition, R"([18, [["ri", [4, 9]], ["pos", [14, [1.25, 2.0, 0.0]]]]])"});
  cases.push_back({"position of ints",
                   std::make_unique<AreaPositionCommand>(wire::Vector3Value(3, 4, 5), park_),
                   ids::kSetAreaPosition, R"([18, [["ri", [4, 9]], ["pos", [12, [3, 4, 5]]]]])"});
  // No room is given, so Execute fills in the current room, here the lobby with id 5.
  cases.push_back({"player in the current room", std::make_unique<PlayerSwitchCommand>(),
                   ids::kBecomePlayer, R"([18, [["ri", [4, 5]]]])"});
  // Passes although the own user is not in park: the check asks whether the client has joined some
  // room, not whether it is in the one named.
  cases.push_back({"spectator in a room", std::make_unique<SpectatorSwitchCommand>(park_),
                   ids::kBecomeSpectator, R"([18, [["ri", [4, 9]]]])"});
  // A variable carries a kind number next to its value: 3 for this double, 2 for the int "pot" of
  // the plain room and 4 for a text. The room id comes after the list, and the decoded order has
  // to match.
  cases.push_back(
      {"room variables of the current room",
       std::make_unique<RoomVariablesCommand>(std::vector<RoomVar>{RoomVar("pot", 2.5)}),
       ids::kSetRoomVariables,
       R"([18, [["vl", [17, [[17, [[8, "pot"], [2, 3], [7, 2.5], [1, false], [1, false]]]]]],)"
       R"( ["ri", [4, 5]]]])"});
  // The three sorts of variable differ in their tail: a room variable ends in two bools, a user
  // variable in one, and a buddy variable in none. Sharing one writer between them would change
  // the bytes.
  cases.push_back(
      {"user variables",
       std::make_unique<UserVariablesCommand>(
           std::vector<UserVar>{UserVar("nick", std::string("al"))}),
       ids::kSetUserVariables,
       R"([18, [["vl", [17, [[17, [[8, "nick"], [2, 4], [8, "al"], [1, false]]]]]]]])"});
  cases.push_back({"subscribe", std::make_unique<GroupSubscribeCommand>("cards"),
                   ids::kSubscribeGroup, R"([18, [["g", [8, "cards"]]]])"});
  cases.push_back({"unsubscribe", std::make_unique<GroupUnsubscribeCommand>("cards"),
                   ids::kUnsubscribeGroup, R"([18, [["g", [8, "cards"]]]])"});
  cases.push_back({"buddy add of a temporary buddy", std::make_unique<BuddyAddCommand>("carol"),
                   ids::kBuddyAdd, R"([18, [["bn", [8, "carol"]]]])"});
  cases.push_back({"buddy remove", std::make_unique<BuddyRemoveCommand>("bob"), ids::kBuddyRemove,
                   R"([18, [["bn", [8, "bob"]]]])"});
  // Passes because bob is not blocked in the loaded list; asking for the state a buddy already has
  // is refused.
  cases.push_back({"buddy block", std::make_unique<BuddyBlockCommand>("bob", true),
                   ids::kBuddyBlock, R"([18, [["bn", [8, "bob"]], ["bs", [1, true]]]])"});
  cases.push_back({"buddy variables",
                   std::make_unique<BuddyVariablesCommand>(
                       std::vector<BuddyVar>{BuddyVar("$nick", std::string("al"))}),
                   ids::kBuddyVariables,
                   R"([18, [["bv", [17, [[17, [[8, "$nick"], [2, 4], [8, "al"]]]]]]]])"});
  cases.push_back({"buddy online state", std::make_unique<BuddyOnlineStateCommand>(false),
                   ids::kBuddyOnline, R"([18, [["o", [1, false]]]])"});
  // Raw pointers into the commands' contents; they stay valid because the cases vector outlives
  // the decoding below.
  std::vector<const wire::TypedObject*> contents;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Errors(*c.command), std::vector<std::string>{});
    // Execute fills the content, so the message and the content are read after it.
    c.command->Execute(*client_);
    wire::WireMessage message = c.command->GetMessage();
    EXPECT_EQ(message.Id(), c.id);
    EXPECT_EQ(message.TargetController(), protocol::kSystemController);
    contents.push_back(c.command->Content().get());
  }
  // One decoder call serves all cases and answers in their order. The size is asserted before the
  // loop, since a missing line would make the index run past the end.
  std::vector<std::string> decoded = DecodedByPython(contents);
  ASSERT_EQ(decoded.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(decoded[i], DecoderLine(cases[i].body));
  }
  EXPECT_TRUE(warnings_.empty());
  // The list request, once allowed, asks with an empty content.
  BuddyListInitCommand list;
  // The fixture's client already has its list, and asking for it again is an error, so the request
  // is tried on a client without one.
  auto fresh = rt::MakeRef<GameServerClient>();
  list.Validate(*fresh);
  list.Execute(*fresh);
  EXPECT_EQ(list.GetMessage().Id(), ids::kBuddyList);
  EXPECT_EQ(list.Content()->Size(), 0);
}

// Checks that a request gathers its broken rules instead of stopping at the first, and in which
// order. LoadBuddies is deliberately not called, because the buddy cases expect the list to be
// missing.
TEST_F(FurtherCommandsTest, EachRequestReportsEveryRuleItBreaks) {
  auto unnamed = rt::MakeRef<AreaRoomCreateSpec>();
  unnamed->handler = RoomHandlerSpec{};
  // Half a pair of bounds: the lower one is set and the upper one is not, which counts as a
  // missing bound.
  unnamed->bounds = AreaBounds{wire::Vector3Value(0, 0, 0), std::nullopt};
  auto huge = rt::MakeRef<RoomCreateSpec>();
  huge->name = "big";
  // Both values leave the 16-bit range of -32768 to 32767, one at each end, and each gets its own
  // error.
  huge->max_users = 40000;
  huge->third_limit = -40000;
  auto mixed = rt::MakeRef<AreaRoomCreateSpec>();
  mixed->name = "mixed";
  mixed->max_users = 2;
  mixed->default_area_size = wire::Vector3Value(1.0f, 1.0f, 1.0f);
  // The lower bound is made of ints while the size and the upper bound are floats. That single
  // difference is enough for the error about mixed kinds, which is reported once.
  mixed->bounds = AreaBounds{wire::Vector3Value(0, 0, 0), wire::Vector3Value(1.0f, 1.0f, 1.0f)};
  mixed->first_value = 70000;
  auto stranger = rt::MakeRef<RemoteUser>(12, "dan");
  auto expression = rt::MakeRef<MatchCondition>("rank", NumberMatch::Equal(), 1);
  // Rebuilds the range error from its parts: the constant, the name of the value, a colon and the
  // number, such as "limit: 32768" at the end.
  auto short_text = [](std::string what, int32_t value) {
    return Text(texts::kOutOfShortRange) + what + ": " + std::to_string(value);
  };
  // Nine references to the same user: the limit counts entries, not different people.
  std::vector<rt::Ref<rt::Object>> nine(9, stranger);
  // A single text covers both ends of the range, so 4 seconds and 301 seconds are expected to give
  // the same error.
  std::string seconds_range = Text(texts::kBadInvitationSeconds) + "5" +
                              Text(texts::kRangeSeparator) + "300" + Text(texts::kRangeClose);

  // Besides the errors this keeps the fault's title, which is not unique to a request: three buddy
  // requests share one, and the position request uses that of the user variables.
  struct Case {
    const char* what;
    std::unique_ptr<ICommand> command;
    std::string fault;
    std::vector<std::string> errors;
  };
  std::vector<Case> cases;
  // The errors are compared in order, and the second handler text is reported before the first, so
  // reordering these checks in the command breaks this case.
  cases.push_back({"area room without name, users, handler texts or a bound",
                   std::make_unique<CreateRoomCommand>(unnamed),
                   Text(texts::kCreateRoomFault),
                   {Text(texts::kMissingRoomName), Text(texts::kBadMaxUsers),
                    Text(texts::kMissingHandlerSecond), Text(texts::kMissingHandlerFirst),
                    Text(texts::kMissingAreaSize), Text(texts::kMissingAreaBound)}});
  cases.push_back({"limits beyond 16 bits",
                   std::make_unique<CreateRoomCommand>(huge),
                   Text(texts::kCreateRoomFault),
                   {short_text("maximum users", 40000), short_text("third limit", -40000)}});
  cases.push_back({"bounds of another kind than the size",
                   std::make_unique<CreateRoomCommand>(mixed),
                   Text(texts::kCreateRoomFault),
                   {Text(texts::kMixedAreaKinds), short_text("first area value", 70000)}});
  // A null room is reported as an error of the request instead of being dereferenced; the rename
  // below shows that the checks after it still run.
  cases.push_back({"capacity of no room",
                   std::make_unique<RoomCapacityCommand>(nullptr, 1, 1),
                   Text(texts::kRoomCapacityFault),
                   {Text(texts::kChangeNoRoom)}});
  cases.push_back({"rename of no room to nothing",
                   std::make_unique<RoomRenameCommand>(nullptr, ""),
                   Text(texts::kRoomRenameFault),
                   {Text(texts::kChangeNoRoom), Text(texts::kMissingNewName)}});
  cases.push_back({"password none",
                   std::make_unique<RoomPasswordCommand>(lobby_, std::nullopt),
                   Text(texts::kRoomPasswordFault),
                   {Text(texts::kMissingNewPassword)}});
  // 32768 is the first value that no longer fits the 16-bit limit.
  cases.push_back({"room search without expression, limit too big",
                   std::make_unique<RoomSearchCommand>(nullptr, std::nullopt, 32768),
                   Text(texts::kRoomSearchFault),
                   {Text(texts::kMissingExpression), short_text("limit", 32768)}});
  cases.push_back({"user search without expression",
                   std::make_unique<UserSearchCommand>(nullptr),
                   Text(texts::kUserSearchFault),
                   {Text(texts::kMissingExpression)}});
  cases.push_back({"invitation of nobody, 4 seconds",
                   std::make_unique<InvitationCommand>(std::vector<rt::Ref<rt::Object>>{}, 4),
                   Text(texts::kInvitationFault),
                   {Text(texts::kNoInvitees), seconds_range}});
  cases.push_back({"invitation of nine, 301 seconds",
                   std::make_unique<InvitationCommand>(nine, 301),
                   Text(texts::kInvitationFault),
                   {Text(texts::kTooManyInvitees) + "8", seconds_range}});
  // No room is given, so the check falls back to the lobby, which exists but is not an area room.
  cases.push_back({"position of nothing in a plain room",
                   std::make_unique<AreaPositionCommand>(std::nullopt),
                   Text(texts::kUserVariablesFault),
                   {Text(texts::kMissingPosition), Text(texts::kNotAnAreaRoom)}});
  cases.push_back({"room variables in a room the own user is not in",
                   std::make_unique<RoomVariablesCommand>(std::vector<RoomVar>{}, park_),
                   Text(texts::kRoomVariablesFault),
                   {Text(texts::kOwnUserNotInRoom), Text(texts::kEmptyVariables)}});
  cases.push_back({"user variables none",
                   std::make_unique<UserVariablesCommand>(std::vector<UserVar>{}),
                   Text(texts::kUserVariablesFault),
                   {Text(texts::kEmptyVariables)}});
  cases.push_back({"subscribe to no group",
                   std::make_unique<GroupSubscribeCommand>(""),
                   Text(texts::kGroupSubscribeFault),
                   {Text(texts::kMissingGroup)}});
  // A group of nullopt gives the same error as the empty group in the case above.
  cases.push_back({"unsubscribe from no group",
                   std::make_unique<GroupUnsubscribeCommand>(std::nullopt),
                   Text(texts::kGroupUnsubscribeFault),
                   {Text(texts::kMissingGroup)}});
  // A client without a loaded list also counts as offline, so both errors appear together, here
  // with the bad name between them. The order differs by request: remove and block report being
  // offline before they look up the name.
  cases.push_back({"buddy add before the list",
                   std::make_unique<BuddyAddCommand>(""),
                   Text(texts::kBuddyFault),
                   {Text(texts::kBuddyListNotLoaded), Text(texts::kBadBuddyName),
                    Text(texts::kBuddyAddOffline)}});
  cases.push_back({"buddy remove before the list",
                   std::make_unique<BuddyRemoveCommand>("bob"),
                   Text(texts::kBuddyFault),
                   {Text(texts::kBuddyListNotLoaded), Text(texts::kBuddyRemoveOffline),
                    Text(texts::kNotABuddy) + "bob"}});
  cases.push_back({"buddy block before the list",
                   std::make_unique<BuddyBlockCommand>("bob", true),
                   Text(texts::kBuddyFault),
                   {Text(texts::kBuddyListNotLoaded), Text(texts::kBuddyBlockOffline),
                    Text(texts::kUnknownBuddy) + "bob"}});
  cases.push_back({"buddy variables before the list",
                   std::make_unique<BuddyVariablesCommand>(std::vector<BuddyVar>{}),
                   Text(texts::kBuddyVariablesFault),
                   {Text(texts::kBuddyListNotLoaded), Text(texts::kBuddyVariablesOffline),
                    Text(texts::kEmptyVariables)}});
  // Reports the missing list but not that the user is offline. Were being online required, an
  // offline user could not use this request to come back.
  cases.push_back({"online state before the list",
                   std::make_unique<BuddyOnlineStateCommand>(true),
                   Text(texts::kBuddyOnlineFault),
                   {Text(texts::kBuddyListNotLoaded)}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.command->Validate(*client_);
      // Reached when Validate lets the request pass. The failure is recorded without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "no validation fault";
    } catch (const wire::ValidationFault& fault) {
      EXPECT_EQ(fault.what(), c.fault);
      EXPECT_EQ(fault.Errors(), c.errors);
    }
  }
}

// Here the answers depend on what the list holds, with bob a full buddy and carol a temporary one.
// The fault titles are covered by the test before.
TEST_F(FurtherCommandsTest, BuddyRulesFollowTheLoadedList) {
  LoadBuddies();
  rt::Ref<BuddyEntry> bob = client_->Buddies()->GetBuddyByName("bob");
  struct Case {
    const char* what;
    std::unique_ptr<ICommand> command;
    std::vector<std::string> errors;
  };
  std::vector<Case> cases;
  cases.push_back({"the list a second time",
                   std::make_unique<BuddyListInitCommand>(),
                   {Text(texts::kBuddyListLoaded)}});
  cases.push_back({"a buddy already listed",
                   std::make_unique<BuddyAddCommand>("bob"),
                   {Text(texts::kAlreadyABuddy) + "bob"}});
  // Carol is in the list, yet adding her is allowed because her entry is temporary; the same
  // request for bob is refused.
  cases.push_back({"a temporary buddy for good", std::make_unique<BuddyAddCommand>("carol"), {}});
  cases.push_back({"removing a stranger",
                   std::make_unique<BuddyRemoveCommand>("dan"),
                   {Text(texts::kNotABuddy) + "dan"}});
  // The message spells the state as "False" with a capital and ends in the buddy's own text, so it
  // is built from the live entry.
  cases.push_back(
      {"unblocking a buddy not blocked",
       std::make_unique<BuddyBlockCommand>("bob", false),
       {Text(texts::kSameBlockState) + "False" + Text(texts::kSameBlockStateOf) + bob->ToText()}});
  // The empty name breaks two rules. The name is appended to the second text, and since it is
  // empty that text stands alone.
  cases.push_back({"blocking a nameless buddy",
                   std::make_unique<BuddyBlockCommand>("", true),
                   {Text(texts::kBadBuddyName), Text(texts::kUnknownBuddy)}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Errors(*c.command), c.errors);
  }
  // Offline, every request that needs the own user online says so.
  client_->Buddies()->SetMyOnlineState(false);
  // Both requests are otherwise in order, with an unlisted name and a non-empty variable, so being
  // offline is the one error left.
  BuddyAddCommand add("dan");
  BuddyVariablesCommand variables({BuddyVar("mood", std::string("x"))});
  EXPECT_EQ(Errors(add), std::vector<std::string>{Text(texts::kBuddyAddOffline)});
  EXPECT_EQ(Errors(variables), std::vector<std::string>{Text(texts::kBuddyVariablesOffline)});
}

// The first half tries the invitation limits; the second takes the client out of its room and
// checks the requests that fall back to the current one.
TEST_F(FurtherCommandsTest, InvitationBoundsAndSwitchesNeedAJoinedRoom) {
  auto invitee = rt::MakeRef<RemoteUser>(12, "dan");
  // Tries both sides of each edge: 1 and 8 invitees pass while 0 and 9 fail, and 5 and 300 seconds
  // pass while 4 and 301 fail. A failing row breaks one limit, so it shows which check caught it.
  for (auto [count, seconds, valid] :
       {std::tuple{1, 5, true}, std::tuple{8, 300, true}, std::tuple{9, 300, false},
        std::tuple{1, 4, false}, std::tuple{1, 301, false}, std::tuple{0, 60, false}}) {
    SCOPED_TRACE(std::to_string(count) + " invitees, " + std::to_string(seconds) + " seconds");
    InvitationCommand command(std::vector<rt::Ref<rt::Object>>(count, invitee), seconds);
    EXPECT_EQ(Errors(command).empty(), valid);
  }
  // Out of every room, the switches are refused with the leave request's texts; execute without
  // any room is the sender's fault.
  lobby_->SetJoined(false);
  client_->SetCurrentRoom(nullptr);
  PlayerSwitchCommand player;
  SpectatorSwitchCommand spectator;
  // The spectator request derives from the player request. The cast gives both list elements the
  // same pointer type, which the loop needs.
  for (PlayerSwitchCommand* command : {&player, static_cast<PlayerSwitchCommand*>(&spectator)}) {
    try {
      command->Validate(*client_);
      ADD_FAILURE() << command->TypeName() << " passed";
    } catch (const wire::ValidationFault& fault) {
      EXPECT_EQ(fault.what(), Text(texts::kLeaveFault));
      EXPECT_EQ(fault.Errors(), std::vector<std::string>{Text(texts::kNotInARoom)});
    }
    // Execute does not repeat the check of Validate; with no room to fall back on, it throws
    // instead of sending an empty room id.
    EXPECT_THROW(command->Execute(*client_), wire::NullAccessFault);
  }
  RoomVariablesCommand variables({RoomVar("pot", int32_t{1})});
  EXPECT_EQ(Errors(variables), std::vector<std::string>{Text(texts::kNotInARoom)});
  AreaPositionCommand position(wire::Vector3Value(1, 2, 3));
  // Having no room is reported twice, once as missing and once as not being an area room. The
  // extra parentheses keep the preprocessor from splitting the braces at their comma.
  EXPECT_EQ(Errors(position),
            (std::vector<std::string>{Text(texts::kAreaNoRoom), Text(texts::kNotAnAreaRoom)}));
  CreateRoomCommand no_settings(nullptr);
  // Missing settings raise an argument fault out of Validate, not a validation fault with a list
  // of errors.
  EXPECT_THROW(no_settings.Validate(*client_), wire::ArgumentNullFault);
}

// A user is neither a room nor a group, so the search goes out without a target and the expression
// is its one entry.
TEST_F(FurtherCommandsTest, AnUnsupportedSearchTargetSearchesEverywhereAfterAWarning) {
  auto expression = rt::MakeRef<MatchCondition>("free", BoolMatch::Equal(), true);
  UserSearchCommand command(expression, rt::Ref<rt::Object>(own_));
  command.Execute(*client_);
  // Delivers the queued events, so that the warning has reached warnings_ before it is counted.
  client_->PumpEvents();
  ASSERT_EQ(warnings_.size(), 1u);
  // rfind from position 0 tests for a prefix, which leaves the rest of the warning, after the
  // constant, open.
  EXPECT_EQ(warnings_[0].rfind(Text(texts::kUnsupportedSearchTarget), 0), 0u);
  EXPECT_EQ(command.Content()->GetKeys(), std::vector<std::string>{"e"});
}

TEST(MatchExpressionTest, ChainsTravelFromTheFirstConditionWithTheirLogic) {
  // And and Or append at the end but return the first condition, which is why
  // chain->Next()->Next() reaches "ready". The values are texts on purpose: "3" has to become 3.0
  // and " true " has to lose its blanks.
  rt::Ref<MatchCondition> chain =
      rt::MakeRef<MatchCondition>("rank", NumberMatch::GreaterOrEqual(), std::string("3"))
          ->And("name", StringMatch::StartsWith(), std::string("al"))
          ->Or("ready", BoolMatch::Equal(), std::string(" true "));
  // The chain is held by its first condition; any condition writes the whole chain.
  rt::Ref<MatchCondition> last = chain->Next()->Next();
  EXPECT_FALSE(last->HasNext());
  EXPECT_EQ(last->First(), chain);
  // Written from the last condition, yet the array starts at "rank". A condition carries the logic
  // that links it to the one before, so the first has null there.
  EXPECT_EQ(DecodedByPython(last->ChainToTypedArray()),
            Compact(R"([17, [[17, [[0, null], [8, "rank"], [2, 1], [8, ">="], [7, 3.0]]],)"
                    R"( [17, [[8, "AND"], [8, "name"], [2, 2], [8, "startsWith"], [8, "al"]]],)"
                    R"( [17, [[8, "OR"], [8, "ready"], [2, 0], [8, "=="], [1, true]]]]])"));
  // The readable form shows the values as given, still quoted and with their blanks; converting
  // them belongs to the array form.
  EXPECT_EQ(chain->ChainToText(),
            "(rank >= '3') AND (name startsWith 'al') OR (ready == ' true ')");

  // Values convert to the operator's kind in the invariant form, and refuse what does not read.
  struct Case {
    MatchCondition::Value value;
    rt::Ref<MatchOperator> op;
    std::string element;
  };
  // The operator decides the written kind, not the value: "2.5e1" becomes 25.0 and true becomes
  // 1.0 for numbers, 0 becomes false for bools, and false becomes the text "False" for strings.
  Case cases[] = {
      {std::string("2.5e1"), NumberMatch::Less(), "[7,25.0]"},
      {true, NumberMatch::Equal(), "[7,1.0]"},
      {int32_t{0}, BoolMatch::NotEqual(), "[1,false]"},
      {0.5, StringMatch::Contains(), "[8,\"0.5\"]"},
      {false, StringMatch::Equal(), "[8,\"False\"]"},
  };
  // Collects the conditions under the keys "0" to "4", so that one decoder call covers them all.
  auto holder = wire::TypedObject::NewInstance();
  for (size_t i = 0; i < std::size(cases); ++i) {
    holder->PutTypedArray(std::to_string(i),
                          MatchCondition("v", cases[i].op, cases[i].value).ToTypedArray());
  }
  std::string decoded = DecodedByPython(*holder);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Builds the expected entry from the operator's own kind and symbol and looks for it in the
    // decoded text; for case 0 the value part is [7,25.0].
    EXPECT_NE(decoded.find("[\"" + std::to_string(i) + "\",[17,[[0,null],[8,\"v\"],[2," +
                           std::to_string(static_cast<int>(c.op->Kind())) + "],[8,\"" +
                           c.op->Symbol() + "\"]," + c.element + "]]]"),
              std::string::npos)
        << c.element << " in " << decoded;
  }
  EXPECT_THROW(MatchCondition("v", NumberMatch::Equal(), std::string("three")).ToTypedArray(),
               wire::FormatFault);
  // Beyond blanks around it, a bool text gets no leniency: "yes" is refused like "three" is for a
  // number.
  EXPECT_THROW(MatchCondition("v", BoolMatch::Equal(), std::string("yes")).ToTypedArray(),
               wire::FormatFault);
  EXPECT_THROW(MatchCondition("v", nullptr, 1), wire::ArgumentNullFault);
}

// Compares raw pointers to see that the registry still leads back to this client after the reset,
// and not to null.
TEST_F(FurtherCommandsTest, TheRoomRegistryKnowsItsClientAcrossResets) {
  EXPECT_EQ(client_->Rooms()->Client(), client_.get());
  client_->ResetAfterLogout();
  EXPECT_EQ(client_->Rooms()->Client(), client_.get());
}

}  // namespace
}  // namespace client
