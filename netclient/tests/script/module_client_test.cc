// A C# module compiled with mcs against the generated native surface drives a binary client of
// its own through the script host: its interpreted listeners run inside PumpEvents on the main
// thread, it sends the buddy, search, invitation, group and area requests, and it reads the
// buddy list, a buddy's message, an invitation and the items of an area room, and sends a buddy
// message of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_types.h"
#include "netclient/protocol.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netclient/typed_variable.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/string.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/script_host.h"

namespace client {
namespace {

namespace fs = std::filesystem;
namespace ids = protocol::ids;
using testing::GameServerPeer;

// The fixture lays out a temporary data folder with the compiled module, and the test then plays
// the server's side: it sends replies through peer_ and lets FramesUntil step the world and the
// module until the module's next request or trace text appears. What the module did is observed in
// two places, the static text read by Trace and the requests recorded by the peer, read by
// Request. Each phase waits for the one before it, because the module takes in a reply only while
// frames run. The free functions build arrays whose elements are found by position, so the order
// of their calls is the record layout.
void AddShort(wire::TypedArray& array, int16_t value) {
  array.Add(value, wire::TypeId(wire::TypedDataType::Short));
}

// An empty variables list still adds an empty array at index 3, which keeps the temporary flag at
// index 4.
rt::Ref<wire::TypedArray> Buddy(int32_t id, const std::string& name, bool temporary,
                                std::vector<BuddyVar> variables = {}) {
  auto array = wire::TypedArray::NewInstance();
  array->AddInt(id);
  array->AddUtfString(name);
  array->AddBool(false);
  auto arrays = wire::TypedArray::NewInstance();
  for (const BuddyVar& variable : variables) arrays->AddTypedArray(variable.ToTypedArray());
  array->AddTypedArray(arrays);
  array->AddBool(temporary);
  return array;
}

// An area room of 14 elements: a 10 by 10 area without bounds.
rt::Ref<wire::TypedArray> Park() {
  auto array = wire::TypedArray::NewInstance();
  array->AddInt(9);
  array->AddUtfString(std::string("park"));
  array->AddUtfString(std::string("areas"));
  array->AddBool(false);
  array->AddBool(false);
  array->AddBool(false);
  AddShort(*array, 0);
  AddShort(*array, 30);
  array->AddTypedArray(wire::TypedArray::NewInstance());
  AddShort(*array, 0);
  AddShort(*array, 0);
  // Only two numbers are given; the trace at the end shows the size as (10, 10, 0), so the missing
  // third reads as 0.
  auto size = wire::TypedArray::NewInstance();
  size->AddInt(10);
  size->AddInt(10);
  array->AddTypedArray(size);
  // The absent bounds still take their places as nulls: eleven elements come before the size, the
  // size is the twelfth, and these two complete the 14.
  array->AddNull();
  array->AddNull();
  return array;
}

class ModuleClientTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run side by side apart, and the
  // folder is removed first in case an earlier process with the same id left one. The world is
  // made last because it is given this path and the module must already be there.
  ModuleClientTest()
      : data_(fs::temp_directory_path() / ("netclient_script_" + std::to_string(getpid()))) {
    fs::remove_all(data_);
    const fs::path folder = data_ / host::kContentFolderName;
    fs::create_directories(folder);
    const std::string name = host::kModuleName;
    fs::copy_file(BUDDIES_FIXTURE, folder / (name + host::ScriptHost::kModuleSuffix));
    // The symbols go beside the module under the suffix the host defines. Either copy throws if
    // its source is absent, so a missing fixture stops the test before anything is loaded.
    fs::copy_file(std::string(BUDDIES_FIXTURE) + ".mdb",
                  folder / (name + host::ScriptHost::kSymbolSuffix));
    // The host is one instance for the process, so it is cleared before the world starts as well
    // as after the test.
    host::ScriptHost::Instance()->ClearInstance();
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
  }
  // The order is needed: End runs while the world and the script host still exist, then the world
  // goes, then the host's instance, and the files last. module_ is still empty if the test stopped
  // at its load assertion, hence the check.
  ~ModuleClientTest() override {
    if (module_) module_->Invoke("End", rt::Array::New(rt::Core().Object, 0));
    world_.reset();
    host::ScriptHost::Instance()->ClearInstance();
    fs::remove_all(data_);
  }

  // The field is static, so it is read with a null instance. A value that is not a string, null
  // included, gives an empty text.
  std::string Trace() {
    interp::IScriptField* text = host::ScriptHost::Instance()
                                     ->Runtime()
                                     ->GetType("NetclientFixture.Trace")
                                     ->GetField("Text");
    auto* s = dynamic_cast<rt::String*>(text->GetValue(nullptr).Object());
    return s ? s->ToUtf8() : "";
  }

  // Frames in real time, the module pumping its client in each, until `done`, at most 20 s.
  void FramesUntil(const std::function<bool()>& done) {
    // Running out of time ends the loop without a failure, so callers must assert afterwards what
    // they waited for.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // The world moves by a fixed 0.02 per turn regardless of the clock, while the 1 ms sleep
      // below gives the real network traffic time to arrive instead of spinning.
      world_->Frame(0.02);
      module_->Invoke("Pump", rt::Array::New(rt::Core().Object, 0));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Streamed into the first assertion on requests, so that a module that failed to start shows its
  // log in the test output.
  std::string Logged() const {
    std::string text;
    for (const engine::LogEntry& entry : log_.Entries()) text += entry.message + "\n";
    return text;
  }

  // A plain substring search over the whole trace, so a step must be a text that no earlier step
  // contains.
  bool Traced(const std::string& step) { return Trace().find(step) != std::string::npos; }

  // The content of the last request of that id.
  rt::Ref<wire::TypedObject> Request(int id) {
    // Stays null if no request has that id. Most callers dereference the result at once, so they
    // must first have waited for the request.
    rt::Ref<wire::TypedObject> found;
    for (const testing::PeerRequest& request : peer_.Requests()) {
      if (request.id == id) found = request.content;
    }
    return found;
  }

  fs::path data_;
  engine::MemoryLogSink log_;
  GameServerPeer peer_;
  std::unique_ptr<engine::TestPlayer> world_;
  engine::Handle<host::ScriptBehaviourBridge> module_;
};

TEST_F(ModuleClientTest, TheModuleKeepsItsBuddiesSearchesInvitesAndReadsAreaItems) {
  host::ScriptHost::Instance()->Init(host::kModuleName);
  ASSERT_TRUE(host::ScriptHost::Instance()->IsLoaded());
  module_ = engine::GameObject::Create("Buddies")->AddComponent<host::ScriptBehaviourBridge>();
  module_->class_name = "NetclientFixture.Buddies";
  rt::Ref<rt::Array> port = rt::Array::New(rt::Core().Object, 1);
  // Invoke takes its arguments as an array of managed objects, so the port is boxed as a 32-bit
  // integer; calls without arguments pass an array of length 0.
  port->SetValue(0, rt::Box(int32_t{peer_.Port()}));
  module_->Invoke("Begin", port);

  // These three are the handshake, the login and the buddy list request, as the list of sent ids
  // below confirms. The test itself answers only the last.
  FramesUntil([&] { return peer_.Requests().size() >= 3; });
  ASSERT_TRUE(peer_.WaitRequests(ids::kBuddyList)) << Trace() << Logged();
  namespace buddy = protocol::buddy_keys;
  auto list = wire::TypedObject::NewInstance();
  auto buddies = wire::TypedArray::NewInstance();
  // Bob's id 21 comes back below as the invitee, as the sender of the message and the invitation,
  // and as the recipient of the module's own message.
  buddies->AddTypedArray(Buddy(21, "bob", false, {BuddyVar("$nick", std::string("Bobby"))}));
  buddies->AddTypedArray(Buddy(22, "carol", true));
  list->PutTypedArray(buddy::kBuddyList, buddies);
  list->Put(buddy::kBuddyStates, wire::TypedValue(wire::TypedDataType::UtfStringArray,
                                                  std::vector<std::string>{"away", "busy"}));
  list->PutTypedArray(buddy::kMyVariables, wire::TypedArray::NewInstance());
  peer_.SendSystem(ids::kBuddyList, list);

  // Six more requests make nine. None of the six has been answered yet, so the trace still ends
  // with the search expression.
  FramesUntil([&] { return peer_.Requests().size() >= 9; });
  EXPECT_EQ(Trace(),
            "connection:True;login:alice,True,False;buddies:bob+carol?,Bobby,away,True;"
            "search:(seats > 2) AND (name startsWith 't');");
  // The refused add of a listed buddy never went out; the others did, in order.
  std::vector<int> sent;
  for (const testing::PeerRequest& request : peer_.Requests()) sent.push_back(request.id);
  EXPECT_EQ(sent, (std::vector<int>{ids::kHandshake, ids::kLogin, ids::kBuddyList, ids::kBuddyAdd,
                                    ids::kBuddyBlock, ids::kBuddyVariables, ids::kRoomSearch,
                                    ids::kInvitation, ids::kSubscribeGroup}));
  EXPECT_EQ(Request(ids::kBuddyAdd)->GetUtfString(buddy::kBuddyName), "dan");
  EXPECT_TRUE(Request(ids::kBuddyBlock)->GetBool(buddy::kBlocked));
  EXPECT_EQ(Request(ids::kRoomSearch)->GetShort(protocol::search_keys::kLimit), 5);
  // One element for each of the two conditions in the traced expression, the seats and the name.
  EXPECT_EQ(Request(ids::kRoomSearch)->GetTypedArray(protocol::search_keys::kExpression)->Size(),
            2);
  EXPECT_EQ(Request(ids::kInvitation)->GetIntArray(protocol::invitation_keys::kInviteeIds),
            std::vector<int32_t>{21});

  // Four replies are sent before another frame runs: the added buddy, the message, the invitation
  // and the group. The final trace expects their effects in this same order.
  auto added = wire::TypedObject::NewInstance();
  // The key that held a plain name in the request holds a whole buddy record in the reply.
  added->PutTypedArray(buddy::kBuddyName, Buddy(23, "dan", false));
  peer_.SendSystem(ids::kBuddyAdd, added);
  peer_.SendSystem(ids::kChatMessage, GameServerPeer::ChatMessage(5, -1, 21, "hi alice"));
  namespace invite = protocol::invitation_keys;
  auto invitation = wire::TypedObject::NewInstance();
  invitation->PutTypedArray(invite::kUser, GameServerPeer::UserArray({21, "bob", 0, 0}));
  invitation->PutInt(invite::kInvitationId, 77);
  invitation->PutShort(invite::kSeconds, 45);
  auto game = wire::TypedObject::NewInstance();
  game->PutUtfString("game", std::string("poker"));
  invitation->PutTypedObject(invite::kParameters, game);
  peer_.SendSystem(ids::kInvitation, invitation);
  auto group = wire::TypedObject::NewInstance();
  group->PutUtfString(protocol::group_keys::kGroup, std::string("areas"));
  auto rooms = wire::TypedArray::NewInstance();
  rooms->AddTypedArray(Park());
  group->PutTypedArray(protocol::group_keys::kRoomList, rooms);
  peer_.SendSystem(ids::kSubscribeGroup, group);

  // The wait is 0 ms because a blocking one would hold up this thread, which is also the one that
  // pumps the module, and the request would never be sent.
  FramesUntil(
      [&] { return peer_.WaitRequests(ids::kSetAreaPosition, 1, std::chrono::milliseconds(0)); });
  // Repeated as an assertion because FramesUntil does not report a timeout, and the next line
  // dereferences the request.
  ASSERT_TRUE(peer_.WaitRequests(ids::kSetAreaPosition));
  EXPECT_EQ(Request(ids::kSetAreaPosition)->GetInt(protocol::area_keys::kRoomId), 9);
  namespace area = protocol::area_keys;
  auto proximity = wire::TypedObject::NewInstance();
  proximity->PutInt(area::kRoomId, 9);
  proximity->PutTypedArray(area::kAddedUsers, wire::TypedArray::NewInstance());
  auto items = wire::TypedArray::NewInstance();
  auto item = wire::TypedArray::NewInstance();
  // An item is positional too: its id, its variables, then its position. The position has two
  // numbers and is traced as (1.5, 2.5, 0).
  item->AddInt(3);
  auto variables = wire::TypedArray::NewInstance();
  variables->AddTypedArray(AreaItemVar("kind", std::string("tree")).ToTypedArray());
  item->AddTypedArray(variables);
  auto where = wire::TypedArray::NewInstance();
  where->AddDouble(1.5);
  where->AddDouble(2.5);
  item->AddTypedArray(where);
  items->AddTypedArray(item);
  proximity->PutTypedArray(area::kAddedItems, items);
  peer_.SendSystem(ids::kProximity, proximity);
  FramesUntil([&] { return Traced("thanks"); });
  std::string trace = Trace();
  // The comparison starts just past the semicolon before "added:", as the earlier part was checked
  // above. If that text is missing, find gives npos, npos + 1 wraps to 0, and the whole trace is
  // compared and printed.
  EXPECT_EQ(trace.substr(trace.find(";added:") + 1),
            "added:dan,True;buddy message:bob,hi alice,False;invited:bob,45,77,poker;"
            "group:areas,park,(10, 10, 0);item:1,3,tree,(1.5, 2.5, 0),True;"
            "buddy message:-,thanks,True;");
  namespace chat = protocol::chat_keys;
  rt::Ref<wire::TypedObject> message = Request(ids::kChatMessage);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->GetByte(chat::kType), 5);
  EXPECT_EQ(message->GetInt(chat::kRecipient), 21);
}

}  // namespace
}  // namespace client
