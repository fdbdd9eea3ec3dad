// The preference store: typed values, persistence across a restart, the atomic file and the
// file parser's refusal of damaged files.
#include "engine/player_prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/test_player.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Tests the preference store through TestPlayer worlds opened on a folder, and the PrefsFile text
// format directly. Each fixture test gets a folder named after itself, cleared before and after,
// so values from an earlier run cannot leak in. Ending one world and opening another on the same
// folder plays the part of a restart.
class PlayerPrefsTest : public ::testing::Test {
 protected:
  PlayerPrefsTest()
      : dir_(fs::path(testing::TempDir()) /
             ("prefs_" +
              std::string(testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    fs::remove_all(dir_);
  }
  ~PlayerPrefsTest() override { fs::remove_all(dir_); }
  fs::path dir_;
  MemoryLogSink log_;
};

TEST_F(PlayerPrefsTest, ValuesSurviveARestart) {
  {
    // Nothing here calls Save, so the values reach the disk only if the end of this world's scope
    // writes them.
    TestPlayer world(dir_.string());
    PlayerPrefs::SetInt("coins", -42);
    PlayerPrefs::SetFloat("volume", 0.1f);
    PlayerPrefs::SetString("name", "line one\nline two \xc3\xa9");
    PlayerPrefs::SetString("empty", "");
    PlayerPrefs::SetInt("gone", 1);
    PlayerPrefs::DeleteKey("gone");
  }
  EXPECT_TRUE(fs::exists(dir_ / "player_prefs.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "player_prefs.txt.tmp"));
  TestPlayer world(dir_.string());
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), -42);
  // Compared exactly: 0.1f has no finite binary form, so the stored text must carry enough digits
  // to give the same float back.
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.1f);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "line one\nline two \xc3\xa9");
  // An empty string is a stored value, distinct from a missing key.
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
  EXPECT_EQ(log_.Count(LogType::kError), 0u);
}

TEST_F(PlayerPrefsTest, GettersOfAnotherKindAnswerTheDefault) {
  TestPlayer world(dir_.string());
  PlayerPrefs::SetString("k", "12");
  // The text "12" is not converted to a number; a getter answers only for a value of its own kind.
  EXPECT_EQ(PlayerPrefs::GetInt("k", 7), 7);
  EXPECT_EQ(PlayerPrefs::GetFloat("k", 1.5f), 1.5f);
  EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
  PlayerPrefs::SetInt("k", 3);
  EXPECT_EQ(PlayerPrefs::GetString("k", "d"), "d");
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("k"));
}

TEST_F(PlayerPrefsTest, DamagedFileIsLoggedAndReplacedOnSave) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "player_prefs.txt") << "garbage";
  TestPlayer world(dir_.string());
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_EQ(log_.Count(LogType::kError), 1u);
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::Save();
  std::ifstream in(dir_ / "player_prefs.txt");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Parse throws on a damaged file, so this also shows that Save left none of the old garbage.
  EXPECT_EQ(PrefsFile::Parse(content).at("a"), PrefValue(1));
}

TEST(PrefsFileTest, HostileInputIsRefused) {
  const std::string header = "engine-prefs 1\n";
  // A record is a kind letter, key length and value length, then key and value, each ended by a
  // newline. In "i 1 11" the length matches its eleven digits, but the number overflows int32.
  const char* cases[] = {
      "engine-prefs 2\n",
      "s 1 1\nab\n",
      "x 1 1\na\nb\n",
      "i 1 3\na\nabc\n",
      "i 1 11\na\n99999999999\n",
      "f 1 3\na\n1.x\n",
      "s 1 5\na\nab\n",
      "s 99999999999999999999 1\na\nb\n",
      "s 2000000 1\na\nb\n",
      "s -1 1\na\nb\n",
      "s 1 1 \na\nb\n",
      "s 1",
      "s",
      "s 1 1\na\nbX",
  };
  for (const char* body : cases) {
    SCOPED_TRACE(body);
    EXPECT_THROW(PrefsFile::Parse(header + body), PrefsFormatError);
  }
  EXPECT_THROW(PrefsFile::Parse("garbage"), PrefsFormatError);
  EXPECT_TRUE(PrefsFile::Parse(header).empty());
}

TEST(PrefsFileTest, SerializeRoundTrips) {
  // The extremes of int32 and float, and strings with explicit lengths because a NUL or newline
  // inside must not end them.
  PrefMap values{{"i", int32_t{-2147483647 - 1}},
                 {"f", 3.4028235e38f},
                 {"s", std::string("a\nb\0c", 5)},
                 {std::string("k\ney", 4), std::string()}};
  EXPECT_EQ(PrefsFile::Parse(PrefsFile::Serialize(values)), values);
}

}  // namespace
}  // namespace engine
