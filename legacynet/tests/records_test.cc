// The legacy records: user counting, lookups, variables, data objects and the locked list.
#include "legacynet/records.h"

#include <gtest/gtest.h>

#include <thread>

#include "legacynet/data_object.h"
#include "netwire/faults.h"
#include "runtime/box.h"
#include "runtime/string.h"

namespace legacy {
namespace {

// The spectator flag is set on the finished user before it is handed to a room, because AddUser is
// where a game room decides which of its two counts to raise.
rt::Ref<LegacyServerUser> User(int32_t id, std::string name, bool spectator = false) {
  auto user = rt::MakeRef<LegacyServerUser>(id, std::move(name));
  user->SetSpectator(spectator);
  return user;
}

TEST(LegacyRoomTest, CountsFollowTheUsersReallyThere) {
  LegacyServerRoom room(3, "lobby", 10, 0, false, false, false, false);
  room.AddUser(User(1, "ann"), 1);
  // A second user under id 1 replaces the first instead of joining it, so the count stays at 1 and
  // the later name is the one found.
  room.AddUser(User(1, "ann again"), 1);
  EXPECT_EQ(room.UserCount(), 1);
  EXPECT_EQ(room.GetUser(1)->Name(), "ann again");
  // Removing an id that is not in the room must leave the count alone; a plain decrement would
  // give 0 here.
  room.RemoveUser(42);
  EXPECT_EQ(room.UserCount(), 1);
  room.RemoveUser(1);
  EXPECT_EQ(room.UserCount(), 0);
  EXPECT_EQ(room.GetUser(1), nullptr);

  // The last two arguments are starting counts: 2 users and 1 spectator before any user record is
  // added. A spectator joining this game moves only the second count, from 1 to 2, and leaving
  // brings it back to 1.
  LegacyServerRoom game(4, "table", 6, 4, false, true, false, false, 2, 1);
  game.AddUser(User(5, "bob", true), 5);
  EXPECT_EQ(game.UserCount(), 2);
  EXPECT_EQ(game.SpectatorCount(), 2);
  game.RemoveUser(5);
  EXPECT_EQ(game.UserCount(), 2);
  EXPECT_EQ(game.SpectatorCount(), 1);
  // Only a game room counts spectators apart.
  room.AddUser(User(6, "cy", true), 6);
  EXPECT_EQ(room.UserCount(), 1);
  EXPECT_EQ(room.SpectatorCount(), 0);
  room.ClearUsers();
  EXPECT_EQ(room.UserCount(), 0);
  // Clearing has to empty the table itself as well as reset the count.
  EXPECT_EQ(room.GetUsers()->Size(), 0u);
}

TEST(LegacyRoomTest, UsersAreFoundByIdOrExactName) {
  LegacyServerRoom room(1, "r", 10, 0, false, false, false, false);
  room.AddUser(User(2, "Ann"), 2);
  EXPECT_EQ(room.GetUser(2)->Name(), "Ann");
  // The name lookup compares letter case too, so "Ann" finds user 2 and "ann" finds nobody.
  EXPECT_EQ(room.GetUser(std::string_view("Ann"))->GetId(), 2);
  EXPECT_EQ(room.GetUser(std::string_view("ann")), nullptr);
  EXPECT_EQ(room.GetUser(3), nullptr);
}

TEST(LegacyRoomTest, TablesPassToASuccessorRecord) {
  LegacyServerRoom old_room(1, "r", 10, 0, false, false, false, false);
  old_room.AddUser(User(2, "ann"), 2);
  old_room.GetVariables()->Set("pot", 40.0);
  // The trailing 1 is the starting user count; it matches the single user that SetUsers brings
  // over next.
  LegacyServerRoom fresh(1, "r", 10, 0, false, false, false, false, 1);
  fresh.SetUsers(old_room.GetUsers());
  fresh.SetVariables(old_room.GetVariables());
  EXPECT_EQ(fresh.GetUser(2)->Name(), "ann");
  EXPECT_EQ(std::get<double>(*fresh.GetVariable("pot")), 40.0);
  // SetVariables hands over the same table and makes no copy, so clearing it through the new room
  // also empties what the old room sees.
  fresh.ClearVariables();
  EXPECT_FALSE(old_room.GetVariable("pot"));
}

TEST(LegacyUserTest, SetVariablesStoresAndRemoves) {
  LegacyServerUser user(1, "ann");
  user.SetVariables({{"a", true}, {"b", std::string("x")}, {"c", 3.5}});
  // A monostate value removes its key, a present key is overwritten, and a key not named is left
  // as it was. So b goes, c turns from 3.5 to 4.0, a stays, and two variables remain.
  user.SetVariables({{"b", std::monostate{}}, {"c", 4.0}});
  EXPECT_EQ(std::get<bool>(*user.GetVariable("a")), true);
  EXPECT_FALSE(user.GetVariable("b"));
  EXPECT_EQ(std::get<double>(*user.GetVariable("c")), 4.0);
  EXPECT_EQ(user.GetVariables()->Size(), 2u);
}

TEST(LegacyBuddyTest, VariablesAndBlockedFlag) {
  LegacyServerBuddy buddy(4, "dee", true, false);
  buddy.SetVariable("mood", "calm");
  buddy.SetBlocked(true);
  EXPECT_EQ(buddy.GetVariable("mood"), "calm");
  EXPECT_TRUE(buddy.IsBlocked());
  auto shared = std::make_shared<LegacyVariableTable>();
  // A buddy given a table writes into that very table, which lets variables outlive the buddy
  // record; the entry shows up in the caller's pointer.
  LegacyServerBuddy kept(4, "dee", false, false, shared);
  kept.SetVariable("x", "1");
  EXPECT_EQ(shared->Size(), 1u);
}

TEST(LegacyRoomSpecTest, ShortFormsTakeTheDefaults) {
  LegacyServerRoomSpec settings("table", 6);
  EXPECT_EQ(settings.Password(), "");
  EXPECT_EQ(settings.MaxSpectators(), 0);
  EXPECT_FALSE(settings.IsGame());
  // Of the three flags read here, this is the one whose default is true.
  EXPECT_TRUE(settings.SecondFlag());
  EXPECT_FALSE(settings.ThirdFlag());
  EXPECT_TRUE(settings.Variables().empty());
  EXPECT_FALSE(settings.Pair());
}

TEST(LegacyDataObjectTest, PutGetAndKinds) {
  LegacyServerDataObject data;
  data.PutNumber("n", 2.5);
  data.PutBool("b", true);
  data.PutString("s", "text");
  // Put also takes a key that is not text: the boxed 7 is stored under "7", which is how it is
  // read and listed below.
  data.Put(rt::Box(int32_t{7}), rt::String::FromUtf8("seven"));
  EXPECT_EQ(data.GetNumber("n"), 2.5);
  EXPECT_TRUE(data.GetBool("b"));
  EXPECT_EQ(data.GetString("s"), "text");
  EXPECT_EQ(data.GetString("7"), "seven");
  EXPECT_EQ(data.GetString("missing"), std::nullopt);
  EXPECT_EQ(data.GetObject("missing"), nullptr);
  // Keys come back in the order they were put in, not sorted.
  EXPECT_EQ(data.Keys(), (std::vector<std::string>{"n", "b", "s", "7"}));

  // Wrong kinds and absent values fail; Get returns whatever is there.
  EXPECT_THROW(data.GetNumber("b"), wire::InvalidCastFault);
  // GetNumber and GetBool return plain values and so must fault on a missing key, while GetString
  // and GetObject answer it with an empty result.
  EXPECT_THROW(data.GetNumber("missing"), wire::KeyNotFoundFault);
  EXPECT_THROW(data.GetBool("missing"), wire::KeyNotFoundFault);
  EXPECT_THROW(data.GetString("n"), wire::InvalidCastFault);
  EXPECT_THROW(data.GetObject("s"), wire::InvalidCastFault);
  EXPECT_NE(data.Get("b"), nullptr);

  // A key already present is refused and keeps the first value.
  EXPECT_THROW(data.PutNumber("n", 9), wire::ArgumentFault);
  EXPECT_EQ(data.GetNumber("n"), 2.5);
  // Set replaces where Put refuses, and the key keeps its place: n is still first in the last key
  // list.
  data.Set("n", rt::Box(9.0));
  EXPECT_EQ(data.GetNumber("n"), 9.0);

  EXPECT_TRUE(data.Remove("b"));
  EXPECT_FALSE(data.Remove("b"));
  EXPECT_EQ(data.Size(), 3);
  // Removing b from the middle must not disturb the lookup of the keys after it.
  EXPECT_EQ(data.GetString("s"), "text");
  EXPECT_EQ(data.Keys(), (std::vector<std::string>{"n", "s", "7"}));
}

TEST(LegacySyncListTest, SnapshotsNeverSeeAChangeInProgress) {
  LegacyServerSyncList<int> list;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      list.Add(i);
      // Values are added in rising order, and taking one out keeps the rest rising. After 0 is
      // added it is removed at once; at i = 3 the list 1, 2, 3 loses 2. Each consistent snapshot
      // is therefore strictly increasing, which the reader checks.
      if (i % 3 == 0) list.RemoveFirst([](int v) { return v % 2 == 0; });
    }
  });
  for (int i = 0; i < 200; ++i) {
    std::vector<int> snapshot = list.Snapshot();
    // EXPECT lets the loop run on to the join; returning early with a joinable std::thread would
    // end the process.
    for (size_t k = 1; k < snapshot.size(); ++k) EXPECT_LT(snapshot[k - 1], snapshot[k]);
  }
  writer.join();
  EXPECT_EQ(list.GetAt(100000), std::nullopt);
  // After the join the last element is 1999: it is odd, so RemoveFirst never took it. The match is
  // replaced by 5000 at the end of the list; without a match the call returns false.
  EXPECT_TRUE(list.MoveToEndReplacing([](int v) { return v == 1999; }, 5000));
  EXPECT_EQ(list.Snapshot().back(), 5000);
  EXPECT_FALSE(list.MoveToEndReplacing([](int v) { return v == -1; }, 1));
}

TEST(LegacyNamedRoomListTest, FindsByPositionAndExactName) {
  LegacyServerNamedRoomList list("tables");
  list.Rooms().Add(rt::MakeRef<LegacyServerRoom>(1, "Poker", 6, 0, false, true, false, false));
  list.Rooms().Add(rt::MakeRef<LegacyServerRoom>(2, "poker", 6, 0, false, true, false, false));
  list.Rooms().Add(rt::MakeRef<LegacyServerRoom>(3, "Poker", 6, 0, false, true, false, false));
  EXPECT_EQ(list.Name(), "tables");
  // Positions count from zero, so 1 is the second room and 3 is just past the end, which gives
  // null.
  EXPECT_EQ(list.RoomAt(1)->Id(), 2);
  EXPECT_EQ(list.RoomAt(3), nullptr);
  // The first of two rooms with the name, and no match for another letter case.
  EXPECT_EQ(list.RoomByName("Poker")->Id(), 1);
  EXPECT_EQ(list.RoomByName("POKER"), nullptr);
}

}  // namespace
}  // namespace legacy
