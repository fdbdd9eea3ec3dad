// The key/value preference store: int, float and string values under text keys, kept in one
// file in the persistent data folder. Save writes the file atomically (a temporary file renamed
// over the old one); the player saves on teardown, so values survive a restart.
//
//   PlayerPrefs::SetInt("k", 1); GetInt("k", default); SetFloat/GetFloat; SetString/GetString
//   PlayerPrefs::HasKey, DeleteKey, DeleteAll, Save
//
// A getter of the wrong kind answers the default. The file is read on first use; a file that
// does not parse is logged as an error and left in place until the next save replaces it.
//
// PrefsFile is the file's format: a header line, then per entry a line "<kind> <key bytes>
// <value bytes>" and the key and value bytes, each followed by a newline.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

using PrefValue = std::variant<int32_t, float, std::string>;
using PrefMap = std::map<std::string, PrefValue>;

class PrefsFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PrefsFile {
 public:
  static constexpr size_t kMaxEntries = 100000;
  static constexpr size_t kMaxTextBytes = 1 << 20;

  static std::string Serialize(const PrefMap& values);
  // Throws PrefsFormatError on anything but a well-formed file.
  static PrefMap Parse(std::string_view bytes);
};

// One player's store, bound to a file path (empty: kept in memory only).
class PrefsStore {
 public:
  explicit PrefsStore(std::string path) : path_(std::move(path)) {}

  const PrefValue* Find(const std::string& key);
  void Set(const std::string& key, PrefValue value);
  bool Delete(const std::string& key);
  void DeleteAll();
  // Writes when something changed since the last save or load. Throws std::runtime_error when
  // the file cannot be written or there is no path to write to.
  void Save();
  const std::string& Path() const { return path_; }

 private:
  void EnsureLoaded();

  std::string path_;
  PrefMap values_;
  bool loaded_ = false;
  bool dirty_ = false;
};

class PlayerPrefs {
 public:
  static void SetInt(const std::string& key, int32_t value);
  static int32_t GetInt(const std::string& key, int32_t default_value = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float default_value = 0);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& default_value = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  static void Save();
};

}  // namespace engine
