// Rooms, users and their registries: the array builders, reference counting, merging, renaming,
// group removal and the refusals of absent records.
#include <gtest/gtest.h>

#include "netclient/remote_room.h"
#include "netclient/remote_user.h"
#include "netclient/room_registry.h"
#include "netclient/user_registry.h"
#include "netwire/faults.h"
#include "netwire/typed_data_type.h"

namespace client {
namespace {

using wire::TypedArray;
using wire::TypedDataType;

// The type id is given explicitly because the room and user readers insist on exact widths; an Int
// of the same value would be refused.
void AddShort(TypedArray& array, int16_t value) {
  array.Add(int16_t{value}, wire::TypeId(TypedDataType::Short));
}

// Stores one IntArray element, not one element for each number. The list is taken by value and
// moved in.
void AddInts(TypedArray& array, std::vector<int32_t> values) {
  array.Add(std::move(values), wire::TypeId(TypedDataType::IntArray));
}

// A single variable with its second flag set, so the room test can see that the flag survives the
// round trip through an array and not just the value.
rt::Ref<TypedArray> RoomVariables() {
  auto variables = TypedArray::NewInstance();
  RoomVar var("score", int32_t{10});
  var.SetFlag2(true);
  variables->AddTypedArray(var.ToTypedArray());
  return variables;
}

// A room array of the given size; elements past the array's end are left out.
rt::Ref<TypedArray> RoomArray(int32_t size, bool game, bool null_upper = false) {
  // By position: 0 id, 1 name, 2 group, 3 game, 4 and 5 flags, 6 users, 7 maximum, 8 variables, 9
  // and 10 spectators and their maximum, 11 default area size, 12 lower bound, 13 upper bound, 14
  // a last flag. The full array has 15 elements; tests refer to these indexes.
  auto array = TypedArray::NewInstance();
  array->AddInt(42);
  array->AddUtfString("lobby");
  array->AddUtfString("cards");
  array->AddBool(game);
  array->AddBool(true);
  array->AddBool(true);
  AddShort(*array, 3);
  AddShort(*array, 8);
  array->AddTypedArray(RoomVariables());
  AddShort(*array, 2);
  AddShort(*array, 4);
  AddInts(*array, {10, 20, 30});
  AddInts(*array, {-1, -2, -3});
  if (null_upper) {
    // Null still takes up position 13, so the array keeps its length and only the bound is absent.
    array->AddNull();
  } else {
    AddInts(*array, {1, 2, 3});
  }
  array->AddBool(false);
  // Copies the first elements with their wire types into a shorter array. The copy has exactly the
  // wanted size, so the loop body runs at most once, and with size 15 it does not run.
  while (array->Size() > size) {
    auto shorter = TypedArray::NewInstance();
    for (int32_t i = 0; i < size; ++i) shorter->Add(array->GetWrappedElementAt(i));
    array = shorter;
  }
  return array;
}

// The number of elements decides the kind of room. Only 14 gives an area room: 13 ends before the
// upper bound, and 15 gives a plain room although it holds the same area elements.
TEST(RemoteRoomTest, BuildsFromRoomArraysOfEachShape) {
  struct Case {
    const char* what;
    int32_t size;
    bool game;
    bool null_upper;
    bool area;
    bool bounds;
  };
  const Case cases[] = {
      {"13 elements: plain room", 13, true, false, false, false},
      {"14 elements: area room", 14, true, false, true, true},
      {"15 elements: plain room", 15, true, false, false, false},
      {"14 elements, null element 13", 14, true, true, true, false},
      {"non-game room without spectator elements", 9, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case goes through the same builder, so the shared checks below also prove that the area
    // elements do not disturb the basic fields.
    rt::Ref<RemoteRoom> room = RemoteRoom::FromArray(*RoomArray(c.size, c.game, c.null_upper));
    EXPECT_EQ(room->Id(), 42);
    EXPECT_EQ(room->Name(), "lobby");
    EXPECT_EQ(room->GroupId(), "cards");
    EXPECT_EQ(room->IsGame(), c.game);
    EXPECT_TRUE(room->ExtraFlag());
    EXPECT_TRUE(room->IsPasswordProtected());
    EXPECT_TRUE(room->IsManaged());
    EXPECT_FALSE(room->IsJoined());
    EXPECT_EQ(room->UserCount(), 3);
    EXPECT_EQ(room->MaxUsers(), 8);
    // Spectator numbers are read for game rooms only. The non-game array of 9 elements ends at the
    // variables, and both values stay 0.
    EXPECT_EQ(room->SpectatorCount(), c.game ? 2 : 0);
    EXPECT_EQ(room->MaxSpectators(), c.game ? 4 : 0);
    ASSERT_EQ(room->GetVariables().size(), 1u);
    EXPECT_EQ(room->GetVariable("score")->GetInt(), 10);
    EXPECT_TRUE(room->GetVariable("score")->Flag2());
    // Building a room does not attach it to a registry; that is a separate step, which works only
    // for a room that has none yet.
    EXPECT_EQ(room->Registry(), nullptr);

    auto* area = dynamic_cast<AreaRoom*>(room.get());
    // Asserted, because the checks after it use the pointer whenever the case is an area room.
    ASSERT_EQ(area != nullptr, c.area);
    if (!area) continue;
    // The default size is there even without bounds, as it comes from its own element, 11.
    ASSERT_TRUE(area->DefaultAreaSize());
    EXPECT_EQ(area->DefaultAreaSize()->ToIntArray(), (std::vector<int32_t>{10, 20, 30}));
    // The bounds come as a pair: a null at element 13 also leaves out the lower bound, although
    // element 12 still holds {-1, -2, -3}.
    EXPECT_EQ(area->LowerAreaBound().has_value(), c.bounds);
    EXPECT_EQ(area->UpperAreaBound().has_value(), c.bounds);
    if (c.bounds) {
      EXPECT_EQ(area->UpperAreaBound()->ToIntArray(), (std::vector<int32_t>{1, 2, 3}));
    }
  }
}

// Three kinds of bad array give three different faults: too short is out of range, a wrong width
// is a cast fault, and a null where a value is required is a client fault.
TEST(RemoteRoomTest, MalformedRoomArraysAreFaults) {
  // A game room needs its spectator elements.
  EXPECT_THROW(RemoteRoom::FromArray(*RoomArray(9, true)), wire::OutOfRangeFault);
  // Widths are exact: an Int where a Short belongs is refused.
  auto wide = RoomArray(9, false);
  // Elements cannot simply be patched by the helper, so the array is rebuilt one element at a time
  // with a single one exchanged.
  auto rebuilt = TypedArray::NewInstance();
  for (int32_t i = 0; i < wide->Size(); ++i) {
    if (i == 6) {
      // Position 6 is the user count. The value 3 is the same as before and only its type differs,
      // so the fault can come from nothing but the width.
      rebuilt->AddInt(3);
    } else {
      rebuilt->Add(wide->GetWrappedElementAt(i));
    }
  }
  EXPECT_THROW(RemoteRoom::FromArray(*rebuilt), wire::InvalidCastFault);

  // Absent records: a null name or a null variable list is the client's fault.
  for (int32_t absent : {1, 2, 8}) {
    SCOPED_TRACE(absent);
    auto array = TypedArray::NewInstance();
    for (int32_t i = 0; i < wide->Size(); ++i) {
      if (i == absent) {
        array->AddNull();
      } else {
        array->Add(wide->GetWrappedElementAt(i));
      }
    }
    EXPECT_THROW(RemoteRoom::FromArray(*array), wire::ClientFault);
  }
}

// Variable "a" goes from 1 to 2 and is then removed by a null value, which leaves "b" as the only
// one. A null variable is thus not stored as an entry without a value.
TEST(RemoteRoomTest, NullVariablesRemoveAndOthersReplace) {
  RemoteRoom room(1, "r", "g");
  room.SetVariable(RoomVar("a", int32_t{1}));
  room.SetVariables({RoomVar("a", int32_t{2}), RoomVar("b", true)});
  EXPECT_EQ(room.GetVariable("a")->GetInt(), 2);
  room.SetVariable(RoomVar("a", std::monostate{}));
  EXPECT_FALSE(room.GetVariable("a"));
  EXPECT_EQ(room.GetVariables().size(), 1u);
}

// Five elements: id, name, privilege 2, player id 5 and the variables. The two Shorts differ so
// that swapping them would fail the test.
rt::Ref<TypedArray> UserArray(int32_t id, const char* name) {
  auto array = TypedArray::NewInstance();
  array->AddInt(id);
  array->AddUtfString(std::string(name));
  AddShort(*array, 2);
  AddShort(*array, 5);
  auto variables = TypedArray::NewInstance();
  variables->AddTypedArray(UserVar("level", int32_t{9}).ToTypedArray());
  array->AddTypedArray(variables);
  return array;
}

TEST(RemoteUserTest, BuildsFromAUserArray) {
  RemoteRoom room(7, "r", "g");
  // The room is passed only so that the player id can be filed under its id: 5 is then found under
  // room 7.
  rt::Ref<RemoteUser> user = RemoteUser::FromArray(*UserArray(3, "ann"), &room);
  EXPECT_EQ(user->Id(), 3);
  EXPECT_EQ(user->Name(), "ann");
  EXPECT_FALSE(user->IsItMe());
  EXPECT_EQ(user->Privilege(), 2);
  EXPECT_EQ(user->PlayerIdIn(7), 5);
  EXPECT_EQ(user->GetVariable("level")->GetInt(), 9);
  EXPECT_EQ(user->GetUserRegistry(), nullptr);

  // Without a room the player id is not read.
  EXPECT_EQ(RemoteUser::FromArray(*UserArray(3, "ann"))->PlayerIdIn(7), std::nullopt);

  // The array stops right after the null name. The client fault therefore shows that the name is
  // refused before the missing elements are reached.
  auto nameless = TypedArray::NewInstance();
  nameless->AddInt(3);
  nameless->AddNull();
  EXPECT_THROW(RemoteUser::FromArray(*nameless), wire::ClientFault);
}

// Users and rooms follow the same rule: attaching to a second registry throws and the first stays
// in place, so a failed call leaves the object as it was.
TEST(RemoteUserTest, ARegistryAttachesOnce) {
  GlobalUserRegistry first(nullptr);
  GlobalUserRegistry second(nullptr);
  auto user = rt::MakeRef<RemoteUser>(1, "u");
  user->SetUserRegistry(&first);
  EXPECT_THROW(user->SetUserRegistry(&second), wire::ClientFault);
  EXPECT_EQ(user->GetUserRegistry(), &first);

  RoomRegistry rooms_a(nullptr, nullptr);
  RoomRegistry rooms_b(nullptr, nullptr);
  RemoteRoom room(1, "r", "g");
  room.SetRegistry(&rooms_a);
  EXPECT_THROW(room.SetRegistry(&rooms_b), wire::ClientFault);
  EXPECT_EQ(room.Registry(), &rooms_a);
}

// The registry counts how often a user was added, once for each room that holds it, and lists the
// user until the count is used up.
TEST(GlobalUserRegistryTest, CountsRoomReferences) {
  GlobalUserRegistry users(nullptr);
  auto user = rt::MakeRef<RemoteUser>(1, "u");

  // Two adds and one release keep the user; a second release removes it.
  users.AddUser(user);
  users.AddUser(user);
  users.RemoveUser(*user);
  EXPECT_TRUE(users.ContainsUser(*user));
  users.RemoveUser(*user);
  EXPECT_FALSE(users.ContainsUser(*user));
  EXPECT_EQ(users.GetUserById(1), nullptr);

  // Releasing more often than added changes nothing.
  users.RemoveUser(*user);
  // One add is enough to list the user again, so the surplus release above did not leave a debt
  // behind.
  users.AddUser(user);
  EXPECT_TRUE(users.ContainsUser(*user));

  // A forced release removes the user whatever its count.
  users.AddUser(user);
  // The count is 2 here, and the forced release drops the user in one step.
  users.ReleaseUser(*user, true);
  EXPECT_FALSE(users.ContainsUser(*user));
  // The forced release also forgot the old count: one add and one release now unlist the user,
  // which a leftover count would prevent.
  users.AddUser(user);
  users.RemoveUser(*user);
  EXPECT_FALSE(users.ContainsUser(*user));

  EXPECT_THROW(users.AddUser(nullptr), wire::ClientFault);
}

// Two users can share a name or an id, and the later one takes over the entry. Removing the
// earlier user must then leave that entry alone, because it belongs to a different object.
TEST(UserRegistryTest, RemovalLeavesEntriesOfAnotherUserObject) {
  RemoteRoom room(1, "r", "g");
  auto old_user = rt::MakeRef<RemoteUser>(1, "same");
  auto new_user = rt::MakeRef<RemoteUser>(2, "same");
  room.AddUser(old_user);
  room.AddUser(new_user);
  // Both users are called "same", so the second add takes the name and the first no longer counts
  // as contained.
  EXPECT_FALSE(room.ContainsUser(*old_user));
  // Removal by name alone would throw out new_user here; the entry has to be compared with the
  // user being removed.
  room.RemoveUser(*old_user);
  EXPECT_TRUE(room.ContainsUser(*new_user));
  EXPECT_EQ(room.GetUserById(2), new_user);
  EXPECT_EQ(room.GetUserById(1), nullptr);

  // A duplicate id replaces the earlier user.
  auto renamed = rt::MakeRef<RemoteUser>(2, "other");
  room.AddUser(renamed);
  EXPECT_EQ(room.GetUserById(2), renamed);
  // new_user still has id 2, but that id now leads to renamed, which must stay.
  room.RemoveUser(*new_user);
  EXPECT_EQ(room.GetUserById(2), renamed);
  EXPECT_TRUE(renamed->IsInRoom(room));
}

// Fixture with a room registry that counts users in a shared global registry, both without a
// client.
class RoomRegistryTest : public testing::Test {
 protected:
  // Attaches the room to the registry first but does not add it; each test decides when and how it
  // is added.
  rt::Ref<RemoteRoom> Room(int32_t id, const std::string& name, const std::string& group) {
    auto room = rt::MakeRef<RemoteRoom>(id, name, group);
    room->SetRegistry(&rooms_);
    return room;
  }

  // Declared before rooms_, which keeps a pointer to it, so it is built first and destroyed last.
  GlobalUserRegistry users_{nullptr};
  RoomRegistry rooms_{nullptr, &users_};
};

// Adding a room normally subscribes its group. Passing false, as for "c", leaves the group
// unsubscribed and marks the room as unmanaged, yet the room can be found by id and name like the
// others.
TEST_F(RoomRegistryTest, AddingSubscribesGroupsOrMarksUnmanaged) {
  auto a = Room(1, "a", "g");
  auto b = Room(2, "b", "g");
  auto c = Room(3, "c", "other");
  rooms_.AddRoom(a);
  rooms_.AddRoom(b);
  rooms_.AddRoom(c, false);
  EXPECT_TRUE(rooms_.ContainsGroup("g"));
  EXPECT_FALSE(rooms_.ContainsGroup("other"));
  EXPECT_FALSE(c->IsManaged());
  EXPECT_EQ(rooms_.GetRoomById(3), c);
  EXPECT_EQ(rooms_.GetRoomByName("c"), c);
  EXPECT_EQ(rooms_.GetRoomsInGroup("g").size(), 2u);

  // Removing the group once shows it was subscribed only once.
  rooms_.RemoveGroup("g");
  EXPECT_FALSE(rooms_.ContainsGroup("g"));
  EXPECT_THROW(rooms_.AddRoom(nullptr), wire::ClientFault);
}

// Leaving a group drops its rooms except those the user is in. A joined room stays listed but
// becomes unmanaged, since its group no longer keeps it.
TEST_F(RoomRegistryTest, RemovingAGroupKeepsJoinedRoomsUnmanaged) {
  auto joined = Room(1, "a", "g");
  auto other = Room(2, "b", "g");
  joined->SetJoined(true);
  rooms_.AddRoom(joined);
  rooms_.AddRoom(other);
  rooms_.RemoveGroup("g");
  EXPECT_EQ(rooms_.GetRoomById(1), joined);
  EXPECT_FALSE(joined->IsManaged());
  EXPECT_EQ(rooms_.GetRoomById(2), nullptr);
  // The dropped room must leave both lookups, by id and by name.
  EXPECT_EQ(rooms_.GetRoomByName("b"), nullptr);
  EXPECT_EQ(rooms_.GetJoinedRooms().size(), 1u);
}

TEST_F(RoomRegistryTest, RenamingReKeysTheRoom) {
  auto room = Room(1, "old", "g");
  rooms_.AddRoom(room);
  // Renaming goes through the registry so that the name lookup moves along with the room's own
  // name.
  rooms_.ChangeRoomName(*room, "new");
  EXPECT_EQ(room->Name(), "new");
  EXPECT_EQ(rooms_.GetRoomByName("new"), room);
  EXPECT_EQ(rooms_.GetRoomByName("old"), nullptr);
  // Renaming to the current name must not lose the entry, which could happen if the old key were
  // erased after the new one was written.
  rooms_.ChangeRoomName(*room, "new");
  EXPECT_EQ(rooms_.GetRoomByName("new"), room);
}

// Names need not be unique: the second room takes over "same" while both ids stay listed. Removing
// the first clears id 1 and leaves the name with the second.
TEST_F(RoomRegistryTest, RemovalByNameLeavesAnotherRoomOfThatName) {
  auto first = Room(1, "same", "g");
  auto second = Room(2, "same", "g");
  rooms_.AddRoom(first);
  rooms_.AddRoom(second);
  rooms_.RemoveRoom(*first);
  EXPECT_EQ(rooms_.GetRoomById(1), nullptr);
  EXPECT_EQ(rooms_.GetRoomByName("same"), second);
  // Removing an absent room does nothing.
  rooms_.RemoveRoom(*first);
  EXPECT_EQ(rooms_.GetRoomByName("same"), second);
}

// Replacing a known id merges into the existing object, so references held elsewhere remain good.
// The test follows the user counts through the merge as well as the room's content.
TEST_F(RoomRegistryTest, ReplacingAKnownRoomMergesAndReleasesDroppedUsers) {
  auto known = Room(1, "kept", "g");
  known->SetGame(true);
  rooms_.AddRoom(known);
  auto stays = rt::MakeRef<RemoteUser>(10, "stays");
  auto leaves = rt::MakeRef<RemoteUser>(11, "leaves");
  auto arrives = rt::MakeRef<RemoteUser>(12, "arrives");
  // Each user is entered in the room and counted once in the global registry; the two steps are
  // separate and must match.
  for (const auto& user : {stays, leaves}) {
    known->AddUser(user);
    users_.AddUser(user);
  }
  known->SetVariable(RoomVar("old", true));

  // The joined room's users are counted before the merge, as the join answer does.
  auto fresh = rt::MakeRef<RemoteRoom>(1, "renamed", "g");
  fresh->SetVariable(RoomVar("new", int32_t{1}));
  // After this loop "stays" is counted twice, "arrives" once and "leaves" still once. The merge
  // gives back one count for each user the known room held, which makes "stays" 1 and "leaves" 0.
  for (const auto& user : {stays, arrives}) {
    fresh->AddUser(user);
    users_.AddUser(user);
  }
  // The known object is returned and not fresh. It keeps its name and game flag and takes over the
  // variables and users of fresh.
  EXPECT_EQ(rooms_.ReplaceRoom(fresh), known);
  EXPECT_EQ(known->Name(), "kept");
  EXPECT_TRUE(known->IsGame());
  // Variables are replaced as a whole: one that is missing from the new room disappears.
  EXPECT_FALSE(known->GetVariable("old"));
  EXPECT_TRUE(known->GetVariable("new"));
  EXPECT_TRUE(known->ContainsUser(*stays));
  EXPECT_TRUE(known->ContainsUser(*arrives));
  EXPECT_FALSE(known->ContainsUser(*leaves));

  // Each user is referenced by the one room now: one release unlists it.
  EXPECT_FALSE(users_.ContainsUser(*leaves));
  EXPECT_TRUE(users_.ContainsUser(*stays));
  users_.RemoveUser(*stays);
  EXPECT_FALSE(users_.ContainsUser(*stays));

  // With an unknown id there is nothing to merge into, so the given room itself is returned, and
  // false marks it as unmanaged.
  auto unknown = Room(2, "n", "elsewhere");
  EXPECT_EQ(rooms_.ReplaceRoom(unknown, false), unknown);
  EXPECT_FALSE(unknown->IsManaged());
}

// The user is in two of three rooms; "c" is there to show that only rooms holding the user are
// returned.
TEST_F(RoomRegistryTest, UsersAreRemovedFromEveryRoom) {
  auto a = Room(1, "a", "g");
  auto b = Room(2, "b", "g");
  auto c = Room(3, "c", "g");
  rooms_.AddRoom(a);
  rooms_.AddRoom(b);
  rooms_.AddRoom(c);
  auto user = rt::MakeRef<RemoteUser>(5, "u");
  a->AddUser(user);
  b->AddUser(user);
  EXPECT_EQ(rooms_.GetUserRooms(*user).size(), 2u);
  rooms_.RemoveUserFromAllRooms(*user);
  EXPECT_TRUE(rooms_.GetUserRooms(*user).empty());
  // Removal has to show on the user's side too, not only in the registry's answer.
  EXPECT_FALSE(user->IsInRoom(*a));
}

}  // namespace
}  // namespace client
