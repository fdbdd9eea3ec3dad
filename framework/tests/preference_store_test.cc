// The preference store: defaults, loading with validation, change events, saving, persistence
// across a restart, and the invariant-culture parses.
#include "framework/preference_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/player_prefs.h"
#include "engine/test_player.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Tests the store against PlayerPrefs kept in a temporary folder. Preferences travel as text: a
// load reads the stored texts and puts defaults in place of those that do not parse, and the typed
// getters convert on demand. Several tests write PlayerPrefs directly to play the part of earlier
// saved data, then build a store on top. PlayerPrefs is reached through static calls, so a
// TestPlayer has to be alive around them. The parsers are checked at the end without a player.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  // One folder per test: ctest runs the cases of this program in parallel processes.
  PreferenceStoreTest()
      : dir_(fs::path(testing::TempDir()) /
             ("preference_store_" +
              std::string(testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    // Leftovers of an aborted run would be read as stored preferences, so the folder is emptied
    // before the player opens it.
    fs::remove_all(dir_);
    world_ = std::make_unique<engine::TestPlayer>(dir_.string());
  }
  ~PreferenceStoreTest() override {
    // The player goes first, so that nothing is using the folder when it is deleted.
    world_.reset();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::unique_ptr<engine::TestPlayer> world_;
};

TEST_F(PreferenceStoreTest, DefaultsBeforeAndAfterALoad) {
  auto store = rt::MakeRef<PreferenceStore>();
  // The same expectations run twice: first with no value in the store, where the getters must fall
  // back on the defaults themselves, then after a load from empty preferences.
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded);
    if (loaded) store->LoadAll();
    EXPECT_TRUE(store->GetBool(PreferenceKey::kMusic));
    EXPECT_TRUE(store->GetBool(PreferenceKey::kSound));
    EXPECT_TRUE(store->GetBool(PreferenceKey::kVibration));
    EXPECT_FALSE(store->GetBool(PreferenceKey::kFourColorDeck));
    EXPECT_TRUE(store->GetBool(PreferenceKey::kNotifications));
    EXPECT_EQ(store->GetString(PreferenceKey::kTableTheme), "Classic");
    // Music is a boolean preference. Asking for it as an integer answers 0 and does not throw.
    EXPECT_EQ(store->GetInt(PreferenceKey::kMusic), 0);
  }
  // The value 9 belongs to no known key. The lookups answer with an empty result for it instead of
  // failing.
  EXPECT_EQ(store->GetRaw(static_cast<PreferenceKey>(9)), std::nullopt);
  EXPECT_EQ(PreferenceStore::TypeFor(static_cast<PreferenceKey>(9)), std::nullopt);
  EXPECT_EQ(PreferenceStore::DefaultFor(static_cast<PreferenceKey>(9)), "");
}

TEST_F(PreferenceStoreTest, LoadReplacesUnparsableTextsWithDefaults) {
  engine::PlayerPrefs::SetString("Music", "maybe");
  // Surrounding spaces and lower case still parse, so Sound loads as false, whereas "maybe" is no
  // boolean and gives way to the default True.
  engine::PlayerPrefs::SetString("Sound", " false ");
  engine::PlayerPrefs::SetString("TableTheme", "NotATheme");
  auto store = rt::MakeRef<PreferenceStore>();
  std::vector<std::string> events;
  store->Loading.Add([&](const PreferenceStore&) { events.push_back("loading"); });
  store->Loaded.Add([&](const PreferenceStore&) { events.push_back("loaded"); });
  store->Load();
  EXPECT_EQ(events, (std::vector<std::string>{"loading", "loaded"}));
  EXPECT_EQ(store->GetRaw(PreferenceKey::kMusic), "True");
  EXPECT_FALSE(store->GetBool(PreferenceKey::kSound));
  EXPECT_EQ(store->GetString(PreferenceKey::kTableTheme), "NotATheme");  // kept as stored
  // The replacement happens in the store's memory only; loading does not write back.
  EXPECT_EQ(engine::PlayerPrefs::GetString("Music"), "maybe");           // until the next save
}

TEST_F(PreferenceStoreTest, SetRaisesChangedOnlyForADifferentText) {
  auto store = rt::MakeRef<PreferenceStore>();
  std::vector<std::set<PreferenceKey>> changes;
  // The id returned by Add is the only means used to unsubscribe later, so it has to be kept.
  auto id = store->Changed.Add([&](const PreferenceStore&, const std::set<PreferenceKey>& keys) {
    changes.push_back(keys);
  });
  store->Set(PreferenceKey::kVibration, "False");  // no value yet: added and announced
  store->Set(PreferenceKey::kVibration, "False");  // equal: silent, but written
  // The key is deleted behind the store's back. The store still holds "False", so the next Set is
  // an equal one, and the key's return shows that equal texts are written too.
  engine::PlayerPrefs::DeleteKey("Vibration");
  store->Set(PreferenceKey::kVibration, "False");
  EXPECT_EQ(engine::PlayerPrefs::GetString("Vibration"), "False");
  store->Set(PreferenceKey::kVibration, "True");
  // Passing false as the last argument changes the text from True to False without an event. The
  // count of two therefore comes from the first Set and from the one to True.
  store->SetValue(PreferenceKey::kVibration, "False", false);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], std::set<PreferenceKey>{PreferenceKey::kVibration});
  store->Changed.Remove(id);
  // This is a real change from False to True, so it would have raised a third event had the
  // handler still been attached.
  store->Set(PreferenceKey::kVibration, "True");
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(PreferenceStoreTest, SaveAllSkipsKeysWithoutAValue) {
  // The store never loads in this test and so knows nothing of this text. SaveAll must leave it
  // alone, and must not create Vibration from its default either.
  engine::PlayerPrefs::SetString("Sound", "False");
  auto store = rt::MakeRef<PreferenceStore>();
  store->SetValue(PreferenceKey::kMusic, "False", false);
  int saved = 0;
  store->Saved.Add([&](const PreferenceStore&) { ++saved; });
  store->SaveAll();
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(engine::PlayerPrefs::GetString("Music"), "False");
  EXPECT_EQ(engine::PlayerPrefs::GetString("Sound"), "False");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("Vibration"));
}

TEST_F(PreferenceStoreTest, ValuesSurviveARestart) {
  auto store = rt::MakeRef<PreferenceStore>();
  store->LoadAll();
  store->Set(PreferenceKey::kFourColorDeck, "True");
  store->Set(PreferenceKey::kTableTheme, "Velvet");
  // Assigning the new player directly would construct it while the old one still existed.
  // Resetting first makes the two follow each other, as in a restart.
  world_.reset();
  world_ = std::make_unique<engine::TestPlayer>(dir_.string());
  auto restarted = rt::MakeRef<PreferenceStore>();
  restarted->Load();
  EXPECT_TRUE(restarted->GetBool(PreferenceKey::kFourColorDeck));
  EXPECT_EQ(restarted->GetString(PreferenceKey::kTableTheme), "Velvet");
}

TEST_F(PreferenceStoreTest, InstanceIsOneStore) {
  EXPECT_EQ(PreferenceStore::Instance(), PreferenceStore::Instance());
}

TEST(PreferenceParseTest, InvariantCultureTable) {
  struct Case {
    const char* text;
    bool parses;
    double value;
  };
  // Parentheses and a trailing minus both mean negative, but two sign marks together are refused.
  // A comma is a group separator wherever it stands, so "1,5" reads as 15 and not 1.5. The
  // currency sign is split from the 7 because a hex escape would otherwise take the digit in.
  const Case doubles[] = {
      {"1.5", true, 1.5},
      {" -2.25e1 ", true, -22.5},
      {"(3.5)", true, -3.5},
      {"4-", true, -4},
      {"1,234.5", true, 1234.5},
      {"\xc2\xa4"
       "7",
       true, 7},
      {"1,5", true, 15},
      {"", false, 0},
      {"abc", false, 0},
      {"-(1)", false, 0},
      {"--1", false, 0},
      {"-1-", false, 0},
  };
  for (const auto& c : doubles) {
    SCOPED_TRACE(c.text);
    double d = 0;
    EXPECT_EQ(ParseNumberText(c.text, &d), c.parses);
    // For refused texts only the return value is checked; the output variable carries no promise
    // here.
    if (c.parses) {
      EXPECT_DOUBLE_EQ(d, c.value);
    }
  }
  int16_t s = 0;
  // 40000 is above the 16-bit maximum of 32767 and must fail instead of wrapping. "1.0" fails
  // although its value is whole, because the integer parse takes no decimal point.
  EXPECT_FALSE(ParseNumberText("40000", &s));
  EXPECT_FALSE(ParseNumberText("1.0", &s));
  int64_t l = 0;
  // The value lies beyond 32 bits, so it shows that the full 64-bit range is in use.
  EXPECT_TRUE(ParseNumberText(" -9000000000 ", &l));
  EXPECT_EQ(l, -9000000000);
  bool b = false;
  EXPECT_TRUE(ParseBoolText("  TRUE\t", &b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(ParseBoolText("yes", &b));
}

}  // namespace
}  // namespace fw
