// The dictionary's hash table: platform enumeration order, and safety when the module's
// Equals or GetHashCode changes the table it is called from.
#include "runtime/corelib_hash_table.h"

#include <gtest/gtest.h>

#include <string>

namespace rt {
namespace {

// Exercises ValueHashTable directly, with objects that wrap an int as keys and values. MakeTable
// supplies the hash and equality hooks, the hash reduced by a modulus to force collisions at will,
// and Order lists the occupied slots by index, which makes slot reuse visible. One test replaces
// the equality hook with one that rewrites the table in the middle of a lookup, and another checks
// that entries are released along with the table.
struct Key : Object {
  explicit Key(int v) : value(v) {}
  int value;
};

// The cast is unchecked, so each key or value passed in must be a non-null Key.
int ValueOf(const Ref<Object>& o) { return static_cast<Key*>(o.get())->value; }

ValueHashTable MakeTable(int modulus = 1000) {
  // The modulus is captured by value because the hook lives on in the table after this function
  // returns. With 7, keys 3, 10 and 17 share a hash; equality still compares the full value.
  return ValueHashTable(
      [modulus](const Ref<Object>& k) { return ValueOf(k) % modulus; },
      [](const Ref<Object>& a, const Ref<Object>& b) { return ValueOf(a) == ValueOf(b); });
}

std::string Order(const ValueHashTable& table) {
  std::string out;
  for (int i = 0; i < table.SlotCount(); ++i) {
    if (table.Occupied(i)) out += std::to_string(ValueOf(table.KeyAt(i))) + " ";
  }
  return out;
}

TEST(CorelibHashTableTest, KeepsInsertionOrderAndReusesFreedSlotsMostRecentFirst) {
  ValueHashTable table = MakeTable(7);  // many collisions
  for (int i = 0; i < 100; ++i) {
    // With false as the last argument an existing key is kept, and second tells whether an entry
    // was added.
    EXPECT_TRUE(table.Insert(MakeRef<Key>(i), MakeRef<Key>(i * 10), false).second);
  }
  // Refused, and the null must not replace the stored value: the loop below still expects 50 for
  // key 5.
  EXPECT_FALSE(table.Insert(MakeRef<Key>(5), nullptr, false).second);
  EXPECT_EQ(table.Count(), 100);
  for (int i = 0; i < 100; ++i) {
    const int slot = table.Find(MakeRef<Key>(i));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(ValueOf(table.ValueAt(slot)), i * 10);
  }
  EXPECT_EQ(table.Find(MakeRef<Key>(100)), -1);

  Ref<Object> removed;
  EXPECT_TRUE(table.Remove(MakeRef<Key>(3), &removed));
  EXPECT_EQ(ValueOf(removed), 30);
  // Slot 3 was freed first and slot 1 last, so 200 goes into slot 1 and 201 into slot 3. No gap is
  // left for 202, which is appended after 99.
  EXPECT_TRUE(table.Remove(MakeRef<Key>(1)));
  EXPECT_FALSE(table.Remove(MakeRef<Key>(1)));
  table.Insert(MakeRef<Key>(200), nullptr, false);
  table.Insert(MakeRef<Key>(201), nullptr, false);
  table.Insert(MakeRef<Key>(202), nullptr, false);
  EXPECT_EQ(Order(table).substr(0, 16), "0 200 2 201 4 5 ");
  EXPECT_EQ(Order(table).substr(Order(table).size() - 7), "99 202 ");

  // Replacing a value must change the version even though the count stays the same.
  const uint32_t version = table.Version();
  table.Insert(MakeRef<Key>(0), MakeRef<Key>(-1), true);
  EXPECT_NE(table.Version(), version);
  EXPECT_EQ(ValueOf(table.ValueAt(table.Find(MakeRef<Key>(0)))), -1);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Find(MakeRef<Key>(0)), -1);
  EXPECT_TRUE(table.Insert(MakeRef<Key>(0), nullptr, false).second);
}

TEST(CorelibHashTableTest, HooksThatChangeTheTableCannotCorruptIt) {
  ValueHashTable* self = nullptr;
  int calls = 0;
  // Every key gets the same hash, so a lookup has to call the equality hook for entry after entry.
  ValueHashTable table([](const Ref<Object>&) { return 1; },
                       [&](const Ref<Object>& a, const Ref<Object>& b) {
                         // Fires at the second comparison only. The inserts made inside the hook
                         // compare keys too, but by then the count is past 2, so the hook does not
                         // start itself again.
                         if (++calls == 2) {
                           self->Clear();
                           for (int i = 0; i < 50; ++i) {
                             self->Insert(MakeRef<Key>(1000 + i), nullptr, false);
                           }
                         }
                         return ValueOf(a) == ValueOf(b);
                       });
  self = &table;
  for (int i = 0; i < 4; ++i) table.Insert(MakeRef<Key>(i), nullptr, false);
  // The inserts above also ran comparisons, so the count restarts to make the hook fire inside
  // Find.
  calls = 0;
  // The second comparison empties the table and refills it: the key compared equal is gone.
  EXPECT_EQ(table.Find(MakeRef<Key>(0)), -1);
  EXPECT_EQ(table.Count(), 50);
  EXPECT_TRUE(table.Remove(MakeRef<Key>(1049)));
  EXPECT_EQ(table.Count(), 49);
}

TEST(CorelibHashTableTest, ReleasesWhatItHolds) {
  WeakRef<Object> watched;
  {
    ValueHashTable table = MakeTable();
    Ref<Object> key = MakeRef<Key>(1);
    watched = key;
    table.Insert(key, MakeRef<Key>(2), false);
    std::vector<Ref<Object>> held;
    // One entry yields two references, its key and its value. The vector holds them strongly, so
    // it too must be gone before the expiry check.
    table.ListReferences(&held);
    EXPECT_EQ(held.size(), 2u);
  }
  EXPECT_TRUE(watched.Expired());
}

}  // namespace
}  // namespace rt
