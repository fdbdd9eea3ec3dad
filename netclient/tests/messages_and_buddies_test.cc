// Chat messages of all six types, out and in, checked byte for byte by the independent Python
// decoder; their validation; and the buddy list handlers with the own online state.
#include <gtest/gtest.h>

#include "netclient/buddy_commands.h"
#include "netclient/buddy_registry.h"
#include "netclient/client_texts.h"
#include "netclient/game_server_client.h"
#include "netclient/protocol.h"
#include "netclient/response_controllers.h"
#include "netclient/room_commands.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netclient/tests/python_decoder.h"
#include "netwire/faults.h"

namespace client {
namespace {

namespace ids = protocol::ids;
namespace names = wire::event_names;
namespace keys = wire::event_keys;
namespace chat = protocol::chat_keys;
namespace buddy = protocol::buddy_keys;
using testing::DecodedByPython;
using testing::GameServerPeer;

// Fixture around a client that has own user 7 "alice" and the joined current room 5 "lobby" but no
// buddy list. Tests push server messages straight into the system handler and read back what was
// raised from events_ and warnings_. A test that needs buddies calls LoadBuddies itself, so the
// others can check the state before loading.
class MessagesTest : public ::testing::Test {
 protected:
  MessagesTest() {
    // Both name tables are subscribed, so events_ holds client and buddy events together in the
    // order they were delivered. The tests compare that order through Types().
    for (std::string_view type : wire::kClientEventNames) Record(type);
    for (std::string_view type : wire::kBuddyEventNames) Record(type);
    // Warnings are kept apart from events_ and only as text, so a test can count them without
    // disturbing the event indexes it checks.
    client_->Subscribe(
        wire::ClientLogEvent::TypeForLevel(wire::ClientLogLevel::Warn),
        [this](wire::ClientEventBase& event) {
          warnings_.push_back(wire::EventArgument<std::string>(event, keys::kMessage));
        });
    client_->SetOwnUser(own_);
    room_->SetJoined(true);
    // The limit of 2 matters to object messages: two recipients pass in one test and three are
    // refused in another.
    room_->SetMaxUsers(2);
    client_->Rooms()->AddRoom(room_);
    // Messages built without a room take this one, which is why "ri" comes out as 5 in the
    // expected bodies.
    client_->SetCurrentRoom(room_);
  }

  // Stores a counted reference to the event itself, so its arguments can still be read after
  // dispatch has ended.
  void Record(std::string_view type) {
    client_->Subscribe(type, [this](wire::ClientEventBase& event) {
      events_.push_back(rt::Ref<wire::ClientEventBase>(&event));
    });
  }

  // Plays the server's part: wraps the content as a message for the system controller and hands it
  // to the handler without a connection. Pumping before returning means the raised events are
  // already in events_ when the caller looks.
  void Handle(int id, rt::Ref<wire::TypedObject> content) {
    wire::WireMessage message(id, std::move(content), protocol::kSystemController);
    system_.Handle(message);
    client_->PumpEvents();
  }

  // Turns a validation fault into its list of texts, with an empty list for a command that passes.
  // Only ValidationFault is caught; a cast fault escapes, so tests expecting one call Validate
  // directly.
  std::vector<std::string> Errors(ICommand& command) {
    try {
      command.Validate(*client_);
    } catch (const wire::ValidationFault& fault) {
      return fault.Errors();
    }
    return {};
  }

  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (const auto& event : events_) types.push_back(event->Type());
    return types;
  }

  // Reads one argument of the recorded event at the index. The checked at() makes a missing event
  // fail the test with an exception instead of reading past the vector.
  template <typename T>
  T Arg(size_t index, std::string_view key) const {
    return wire::EventArgument<T>(*events_.at(index), key);
  }

  // Loads two buddies, 21 "bob" and 22 "carol", two named states and one own variable through the
  // same handler a server message would reach. It also records a buddyListLoaded event, so tests
  // that count from zero clear events_ afterwards.
  void LoadBuddies() {
    auto list = wire::TypedObject::NewInstance();
    auto buddies = wire::TypedArray::NewInstance();
    for (auto [id, name] : {std::pair{21, "bob"}, std::pair{22, "carol"}}) {
      // Four elements make a buddy here: id, name, a flag and the variables. The fifth flag that
      // "dave" gets in a later test is left out, so the list is also read without it.
      auto array = wire::TypedArray::NewInstance();
      array->AddInt(id);
      array->AddUtfString(std::string(name));
      array->AddBool(false);
      auto variables = wire::TypedArray::NewInstance();
      // One variable of each kind: "$nick" outlives the buddy going offline, while "mood" is
      // dropped then.
      variables->AddTypedArray(BuddyVar("$nick", std::string(name)).ToTypedArray());
      variables->AddTypedArray(BuddyVar("mood", std::string("calm")).ToTypedArray());
      array->AddTypedArray(variables);
      buddies->AddTypedArray(array);
    }
    list->PutTypedArray(buddy::kBuddyList, buddies);
    list->Put(buddy::kBuddyStates, wire::TypedValue(wire::TypedDataType::UtfStringArray,
                                                    std::vector<std::string>{"away", "busy"}));
    // The own "mood" starts as "happy", different from the buddies' "calm", so a mix-up of own and
    // buddy variables would show.
    auto mine = wire::TypedArray::NewInstance();
    mine->AddTypedArray(BuddyVar("mood", std::string("happy")).ToTypedArray());
    list->PutTypedArray(buddy::kMyVariables, mine);
    Handle(ids::kBuddyList, list);
  }

  // Must stay ahead of system_, which is initialised from its transport; members are built in the
  // order they are declared.
  rt::Ref<GameServerClient> client_ = rt::MakeRef<GameServerClient>();
  SystemResponseController system_{client_->Transport()};
  rt::Ref<RemoteUser> own_ = rt::MakeRef<RemoteUser>(7, "alice", true);
  rt::Ref<RemoteRoom> room_ = rt::MakeRef<RemoteRoom>(5, "lobby", "default");
  std::vector<rt::Ref<wire::ClientEventBase>> events_;
  std::vector<std::string> warnings_;
};

// Each command is validated, executed and decoded. A body lists [key, [type, value]] pairs in the
// order written, so moving an entry in the command breaks its case even if the values stay right.
TEST_F(MessagesTest, EveryMessageTypeGoesOutInItsEntryOrderByteForByte) {
  // The buddy case validates only with a loaded list; without it that command would report errors.
  LoadBuddies();
  auto data = wire::TypedObject::NewInstance();
  data->PutInt("seat", 2);
  // This user is known to no registry of the client. The private and type 2 cases still validate,
  // so a recipient is not looked up there. Its id 11 also differs from the buddy "bob", who is 21.
  auto bob = rt::MakeRef<RemoteUser>(11, "bob");
  using Recipient = ChatMessageCommand::Recipient;
  struct Case {
    const char* what;
    // Held by pointer so that one table can mix the derived commands with plain ChatMessageCommand
    // objects.
    std::unique_ptr<ChatMessageCommand> command;
    std::string body;
  };
  std::vector<Case> cases;
  // Neither room nor sender is given: 5 comes from the current room and 7 from the own user.
  cases.push_back({"public", std::make_unique<PublicMessageCommand>("hi"),
                   R"([18, [["t", [2, 0]], ["ri", [4, 5]], ["u", [4, 7]], ["m", [8, "hi"]]]])"});
  // The recipient is given as a plain id and is written before the text; the optional object
  // follows last under "p".
  cases.push_back({"private", std::make_unique<PrivateMessageCommand>("psst", 11, data),
                   R"([18, [["t", [2, 1]], ["rc", [4, 11]], ["m", [8, "psst"]], )"
                   R"(["p", [18, [["seat", [4, 2]]]]]]])"});
  // Recipient mode 0 takes a user object and writes its id, 11, after the mode.
  cases.push_back(
      {"type 2 to a user",
       std::make_unique<ChatMessageCommand>(2, "yo", nullptr, nullptr, Recipient(bob), 0),
       R"([18, [["t", [2, 2]], ["m", [8, "yo"]], ["rm", [4, 0]], ["rc", [4, 11]]]])"});
  // Mode 1 takes a room and writes its id, here 5, in the same int form as a user id.
  cases.push_back(
      {"type 3 to a room",
       std::make_unique<ChatMessageCommand>(3, "all", nullptr, nullptr, Recipient(room_), 1),
       R"([18, [["t", [2, 3]], ["m", [8, "all"]], ["rm", [4, 1]], ["rc", [4, 5]]]])"});
  // Mode 2 names a group, so "rc" carries text where the other two modes carry an int.
  cases.push_back({"type 2 to a group",
                   std::make_unique<ChatMessageCommand>(2, "g", nullptr, nullptr,
                                                        Recipient(std::string("poker")), 2),
                   R"([18, [["t", [2, 2]], ["m", [8, "g"]], ["rm", [4, 2]], )"
                   R"(["rc", [8, "poker"]]]])"});
  // With an empty recipient the mode, here 9, is still written as given but "rc" is left out
  // altogether.
  cases.push_back({"type 3 without recipient mode",
                   std::make_unique<ChatMessageCommand>(3, "x", nullptr, nullptr, Recipient(), 9),
                   R"([18, [["t", [2, 3]], ["m", [8, "x"]], ["rm", [4, 9]]]])"});
  // The list {bob, bob} goes out as the int array [11], so a repeated user is sent once. The text
  // is nullopt and no "m" entry appears, and the room is filled in from the current one.
  cases.push_back({"object to one user twice",
                   std::make_unique<ChatMessageCommand>(
                       4, std::nullopt, data, nullptr,
                       Recipient(std::vector<rt::Ref<RemoteUser>>{bob, bob}), -1),
                   R"([18, [["t", [2, 4]], ["ri", [4, 5]], ["p", [18, [["seat", [4, 2]]]]], )"
                   R"(["rc", [12, [11]]]]])"});
  // 21 is the buddy id loaded above. The explicit int32_t selects the id form of the recipient,
  // and no "rm" entry is written for this type.
  cases.push_back(
      {"buddy",
       std::make_unique<ChatMessageCommand>(5, "hey", nullptr, nullptr, Recipient(int32_t{21}), -1),
       R"([18, [["t", [2, 5]], ["rc", [4, 21]], ["m", [8, "hey"]]]])"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing with an empty list, rather than asking for no fault, prints the error texts when a
    // case fails.
    EXPECT_EQ(Errors(*c.command), std::vector<std::string>{});
    // Execute fills the content, so it has to run before the message is decoded.
    c.command->Execute(*client_);
    EXPECT_EQ(c.command->GetMessage().Id(), ids::kChatMessage);
    // The decoder writes compact JSON; the cases are spaced for reading.
    std::string expected = c.body;
    // This removes spaces inside message texts as well, so the texts in the cases above must not
    // contain any.
    std::erase(expected, ' ');
    EXPECT_EQ(DecodedByPython(*c.command->Content()), "\"body\":" + expected + "}\n");
  }
}

// Validation gathers errors instead of stopping at the first, so each case compares the full list
// in its order. The buddy list is deliberately not loaded: the buddy case expects four errors,
// beginning with that one.
TEST_F(MessagesTest, EachTypeChecksAllItsRules) {
  using Recipient = ChatMessageCommand::Recipient;
  // Not marked as joined, unlike room_, and therefore refused as the target of a public message.
  auto elsewhere = rt::MakeRef<RemoteRoom>(3, "elsewhere", "g");
  struct Case {
    const char* what;
    ChatMessageCommand command;
    std::vector<std::string> errors;
  };
  // The fourth argument is the room and the fifth the recipient, whose kind is set against the
  // mode: mode 0 gets a room, mode 1 a text, mode 2 a user. Type 7 in the last case yields no type
  // error, while -1 does. Text given to an object message is neither an error nor a replacement
  // for the object.
  Case cases[] = {
      {"no type", ChatMessageCommand(-1, "hi"), {std::string(texts::kInvalidMessageType) + "-1"}},
      {"public, empty in a room not joined",
       ChatMessageCommand(0, "", nullptr, elsewhere),
       {std::string(texts::kMissingText),
        std::string(texts::kRoomNotJoined) + elsewhere->ToText()}},
      {"object without object",
       ChatMessageCommand(4, "ignored"),
       {std::string(texts::kMissingObject)}},
      {"buddy before the list is loaded",
       ChatMessageCommand(5, "", nullptr, nullptr, Recipient(int32_t{-1})),
       {std::string(texts::kBuddyListNotLoaded), std::string(texts::kBuddyMessageOffline),
        std::string(texts::kMissingBuddyText), std::string(texts::kInvalidBuddy)}},
      {"to a user that is a room",
       ChatMessageCommand(2, "", nullptr, nullptr, Recipient(room_), 0),
       {std::string(texts::kMissingOtherText), std::string(texts::kRecipientNotAUser)}},
      {"to a room that is a text",
       ChatMessageCommand(3, "x", nullptr, nullptr, Recipient(std::string("g")), 1),
       {std::string(texts::kRecipientNotARoom)}},
      {"to a group that is a user",
       ChatMessageCommand(7, "x", nullptr, nullptr, Recipient(own_), 2),
       {std::string(texts::kRecipientNotAGroup)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Errors(c.command), c.errors);
  }
  // A private recipient that is no user id, more object recipients than the room holds, and a
  // type beyond a byte reach the sender.
  ChatMessageCommand not_an_id(1, "hi", nullptr, nullptr, Recipient(own_));
  // A user object where an id belongs is a cast fault and not a gathered error, so Errors() could
  // not report it.
  EXPECT_THROW(not_an_id.Validate(*client_), wire::InvalidCastFault);
  auto crowd = std::vector<rt::Ref<RemoteUser>>{own_, own_, own_};
  ChatMessageCommand too_many(4, std::nullopt, wire::TypedObject::NewInstance(), nullptr,
                              Recipient(crowd));
  // Three entries against the room's limit of 2. All three are the same user, so the limit applies
  // to the list as given and not to the distinct ids that would be written. The fault comes from
  // Execute.
  EXPECT_THROW(too_many.Execute(*client_), wire::ArgumentFault);
  ChatMessageCommand too_big(300, "x", nullptr, nullptr, Recipient(), 9);
  // 300 does not fit the byte that "t" is written as (at most 255), so the fault arises when the
  // content is built.
  EXPECT_THROW(too_big.Execute(*client_), wire::OverflowFault);
}

// Five messages go in and four events come out, because type 6 raises nothing. Indexes 0 to 3
// below are therefore types 2, 3, 4 and 5.
TEST_F(MessagesTest, ReceivedMessagesOfTypesTwoToFiveNameTheirSenders) {
  LoadBuddies();
  // Drops the event from loading the list, so the first message is index 0.
  events_.clear();
  auto data = wire::TypedObject::NewInstance();
  data->PutInt("seat", 1);
  // User 40 is unknown to the client, so the sender has to travel in the content as a user array.
  auto with_sender = [&](int type) {
    auto content = GameServerPeer::ChatMessage(type, 5, 40, "hi", data);
    content->PutTypedArray(chat::kSender, GameServerPeer::UserArray({40, "erin", 0, 0}));
    return content;
  };
  Handle(ids::kChatMessage, with_sender(2));
  Handle(ids::kChatMessage, with_sender(3));
  Handle(ids::kChatMessage, GameServerPeer::ChatMessage(4, 5, 7, "", data));
  Handle(ids::kChatMessage, GameServerPeer::ChatMessage(5, -1, 21, "hey"));
  Handle(ids::kChatMessage, GameServerPeer::ChatMessage(6, 5, 7, "ignored"));
  ASSERT_EQ(Types(), (std::vector<std::string>{
                         std::string(names::kType2MessageReceived),
                         std::string(names::kType3MessageReceived),
                         std::string(names::kObjectMessageReceived),
                         std::string(names::kBuddyMessageReceived),
                     }));
  EXPECT_EQ(Arg<rt::Ref<RemoteUser>>(0, keys::kSender)->Name(), "erin");
  EXPECT_EQ(Arg<std::string>(1, keys::kMessage), "hi");
  // The sender built from the array serves the event only and is not entered in the client's
  // registry.
  EXPECT_FALSE(client_->Users()->GetUserById(40));
  // The object message came from id 7 without a sender array, and its sender argument is null
  // rather than an error.
  EXPECT_FALSE(Arg<rt::Ref<RemoteUser>>(2, keys::kSender));
  EXPECT_EQ(Arg<rt::Ref<wire::TypedObject>>(2, keys::kMessage), data);
  // For an object message the object is the message itself, so there is no separate data argument.
  EXPECT_FALSE(events_[2]->GetArguments()->count(std::string(keys::kData)));
  // Buddy messages must arrive as the derived event type, not merely under the right name.
  EXPECT_NE(dynamic_cast<wire::BuddyEvent*>(events_[3].get()), nullptr);
  EXPECT_EQ(Arg<rt::Ref<BuddyEntry>>(3, keys::kBuddy)->Name(), "bob");
  // Sender 21 is bob and not the own user 7.
  EXPECT_FALSE(Arg<bool>(3, keys::kIsOwn));
}

// Walks one list through its changes. Event indexes after the clear follow the Handle calls,
// except for the two unknown names, which add no event.
TEST_F(MessagesTest, TheBuddyListLoadsAndFollowsAddRemoveBlockAndVariables) {
  LoadBuddies();
  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kBuddyListLoaded)});
  std::shared_ptr<BuddyRegistry> buddies = client_->Buddies();
  EXPECT_TRUE(buddies->IsInitialised());
  // The loaded message carries no own online state, and the own user counts as online then.
  EXPECT_TRUE(buddies->MyOnlineState());
  EXPECT_EQ(Arg<std::vector<rt::Ref<BuddyEntry>>>(0, keys::kBuddyList).size(), 2u);
  EXPECT_EQ(buddies->BuddyStates(), (std::vector<std::string>{"away", "busy"}));
  EXPECT_EQ(buddies->GetMyVariable("mood")->GetString(), "happy");
  EXPECT_EQ(buddies->GetBuddyById(22)->Name(), "carol");

  events_.clear();
  // The add message holds a whole buddy array under the name key, where the later messages hold
  // plain text. Both flags are true, so both show up as the temporary and blocked states.
  auto added = wire::TypedObject::NewInstance();
  auto dave = wire::TypedArray::NewInstance();
  dave->AddInt(23);
  dave->AddUtfString(std::string("dave"));
  dave->AddBool(true);
  dave->AddTypedArray(wire::TypedArray::NewInstance());
  dave->AddBool(true);
  added->PutTypedArray(buddy::kBuddyName, dave);
  Handle(ids::kBuddyAdd, added);
  EXPECT_TRUE(buddies->GetBuddyByName("dave")->IsTemporary());
  EXPECT_TRUE(buddies->GetBuddyByName("dave")->IsBlocked());

  auto named = [](const std::string& name) {
    auto content = wire::TypedObject::NewInstance();
    content->PutUtfString(buddy::kBuddyName, name);
    return content;
  };
  Handle(ids::kBuddyRemove, named("dave"));
  // An unknown name is no fault: it leaves the list alone and raises no event.
  Handle(ids::kBuddyRemove, named("nobody"));
  EXPECT_FALSE(buddies->ContainsBuddy("dave"));
  auto block = named("bob");
  block->PutBool(buddy::kBlocked, true);
  Handle(ids::kBuddyBlock, block);
  EXPECT_TRUE(buddies->GetBuddyByName("bob")->IsBlocked());
  auto block_unknown = named("zed");
  Handle(ids::kBuddyBlock, block_unknown);

  auto variables = named("carol");
  auto list = wire::TypedArray::NewInstance();
  list->AddTypedArray(BuddyVar("mood", std::string("sad")).ToTypedArray());
  variables->PutTypedArray(buddy::kVariables, list);
  Handle(ids::kBuddyVariables, variables);
  EXPECT_EQ(buddies->GetBuddyByName("carol")->GetVariable("mood")->GetString(), "sad");
  // The own name in a variables message changes the own variables and not a buddy, taking "mood"
  // from "happy" to "sad".
  auto own_variables = named("alice");
  own_variables->PutTypedArray(buddy::kVariables, list);
  Handle(ids::kBuddyVariables, own_variables);
  EXPECT_EQ(buddies->GetMyVariable("mood")->GetString(), "sad");

  EXPECT_EQ(Types(), (std::vector<std::string>{
                         std::string(names::kBuddyAdded),
                         std::string(names::kBuddyRemoved),
                         std::string(names::kBuddyBlockChanged),
                         std::string(names::kBuddyVariablesChanged),
                         std::string(names::kBuddyVariablesChanged),
                     }));
  // Index 3 is carol's change and index 4 the own one; both have the same event name and differ in
  // this flag.
  EXPECT_TRUE(Arg<bool>(4, keys::kIsOwn));
  EXPECT_EQ(Arg<std::vector<std::string>>(3, keys::kChangedVariables),
            std::vector<std::string>{"mood"});
  // One warning for each unknown name, "nobody" and "zed".
  EXPECT_EQ(warnings_.size(), 2u);
}

// The steps build on each other: the own state is online after loading, offline after the command,
// online after the refusal and offline again after the server's own-name message.
TEST_F(MessagesTest, OnlineStatesOfBuddiesAndTheOwnUserWithARefusalPutBack) {
  LoadBuddies();
  std::shared_ptr<BuddyRegistry> buddies = client_->Buddies();
  // The state is a byte here: 0 is online, while 1 and 2 both come out as offline below.
  auto online = [](const std::string& name, uint8_t state, int32_t id) {
    auto content = wire::TypedObject::NewInstance();
    content->PutByte(buddy::kOnlineState, state);
    content->PutUtfString(buddy::kBuddyName, name);
    content->PutInt(buddy::kBuddyId, id);
    return content;
  };
  events_.clear();
  // State 2: offline, and the volatile variables go; the persistent ones stay.
  Handle(ids::kBuddyOnline, online("bob", 2, 31));
  rt::Ref<BuddyEntry> bob = buddies->GetBuddyByName("bob");
  // The message also renews the id: bob was loaded as 21 and is 31 afterwards, so he is looked up
  // by name.
  EXPECT_EQ(bob->Id(), 31);
  EXPECT_FALSE(bob->GetVariable("mood"));
  EXPECT_TRUE(bob->GetVariable("$nick"));
  // The online state is itself kept as a reserved variable, which is present and false rather than
  // removed.
  EXPECT_FALSE(
      std::get<bool>(bob->GetVariable(std::string(ReservedBuddyVarNames::OnlineState))->Value()));
  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kBuddyOnlineChanged)});

  // Going offline is applied at once; the refusal puts the state back.
  BuddyOnlineStateCommand offline(false);
  offline.Validate(*client_);
  offline.Execute(*client_);
  EXPECT_FALSE(buddies->MyOnlineState());
  // The command sends the state as a bool, although the server's notices use a byte under the same
  // key.
  EXPECT_FALSE(offline.Content()->GetBool(buddy::kOnlineState));
  // While offline, another buddy's change is kept but not raised.
  events_.clear();
  Handle(ids::kBuddyOnline, online("carol", 0, 22));
  EXPECT_TRUE(events_.empty());
  // A refusal has the same message id as a normal notice and is told apart by its error code; it
  // names no buddy.
  auto refused = wire::TypedObject::NewInstance();
  refused->PutShort(protocol::error_keys::kCode, 8);
  Handle(ids::kBuddyOnline, refused);
  EXPECT_TRUE(buddies->MyOnlineState());
  ASSERT_EQ(Types(), std::vector<std::string>{std::string(names::kBuddyFailed)});
  EXPECT_NE(dynamic_cast<wire::BuddyEvent*>(events_[0].get()), nullptr);

  // The own name: raised as own, and the state taken from the server with a warning.
  events_.clear();
  // Cleared so that the count below covers the own-name message alone.
  warnings_.clear();
  Handle(ids::kBuddyOnline, online("alice", 1, 7));
  EXPECT_FALSE(buddies->MyOnlineState());
  EXPECT_TRUE(Arg<bool>(0, keys::kIsOwn));
  EXPECT_EQ(warnings_.size(), 1u);
  // Without an own user no name is the own one.
  client_->SetOwnUser(nullptr);
  events_.clear();
  // "alice" is not among the buddies either, so the message now matches nobody and raises no
  // event.
  Handle(ids::kBuddyOnline, online("alice", 0, 7));
  EXPECT_TRUE(events_.empty());

  // Before the list is loaded the command is refused.
  auto fresh = rt::MakeRef<GameServerClient>();
  BuddyOnlineStateCommand early(true);
  EXPECT_THROW(early.Validate(*fresh), wire::ValidationFault);
}

}  // namespace
}  // namespace client
