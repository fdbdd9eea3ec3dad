// The preference file format, the per-player store and its static face.
#include "engine/player_prefs.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/log.h"
#include "engine/player.h"

namespace engine {
namespace {

// Keeps typed key/value preferences in memory and moves them to and from a length-prefixed text
// file. The static calls at the end reach the store of the running player, so they throw when none
// exists. The store reads its file on first access, answers lookups from its map and marks changes
// dirty; the disk is written only by Save. Parse accepts what Serialize writes and throws
// PrefsFormatError on malformed input, which the store logs instead of passing on.
constexpr std::string_view kHeader = "engine-prefs 1\n";

// Shortest decimal form that from_chars reads back to the same float; it fits easily in the
// buffer, so the result code needs no check.
std::string FormatFloat(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

// Reads an unsigned decimal up to `end` character; advances pos past the terminator.
size_t ReadCount(std::string_view bytes, size_t& pos, char end) {
  size_t value = 0;
  const char* first = bytes.data() + pos;
  const char* last = bytes.data() + bytes.size();
  auto r = std::from_chars(first, last, value);
  // Reaching the end of the input also fails, since the terminator must still follow the digits.
  if (r.ec != std::errc() || r.ptr == first || r.ptr == last || *r.ptr != end) {
    throw PrefsFormatError("bad length in preference file");
  }
  // This cap also keeps length + 1 in ReadText from wrapping around.
  if (value > PrefsFile::kMaxTextBytes) throw PrefsFormatError("text too long in preference file");
  pos = static_cast<size_t>(r.ptr - bytes.data()) + 1;
  return value;
}

// Takes exactly length bytes and the newline after them. Because the length decides where the text
// ends, keys and strings may themselves contain newlines.
std::string_view ReadText(std::string_view bytes, size_t& pos, size_t length) {
  if (bytes.size() - pos < length + 1 || bytes[pos + length] != '\n') {
    throw PrefsFormatError("truncated preference file");
  }
  auto text = bytes.substr(pos, length);
  pos += length + 1;
  return text;
}

}  // namespace

// Each entry is a kind letter, the two byte lengths, the key and the value. An int 7 under "hp"
// becomes "i 2 1", "hp" and "7", each ending in a newline.
std::string PrefsFile::Serialize(const PrefMap& values) {
  std::string out(kHeader);
  for (const auto& [key, value] : values) {
    char kind;
    std::string text;
    if (auto* i = std::get_if<int32_t>(&value)) {
      kind = 'i';
      text = std::to_string(*i);
    } else if (auto* f = std::get_if<float>(&value)) {
      kind = 'f';
      text = FormatFloat(*f);
    } else {
      kind = 's';
      text = std::get<std::string>(value);
    }
    out += kind;
    out += ' ' + std::to_string(key.size()) + ' ' + std::to_string(text.size()) + '\n';
    out += key + '\n' + text + '\n';
  }
  return out;
}

PrefMap PrefsFile::Parse(std::string_view bytes) {
  if (bytes.substr(0, kHeader.size()) != kHeader) {
    throw PrefsFormatError("not a preference file");
  }
  PrefMap values;
  size_t pos = kHeader.size();
  while (pos < bytes.size()) {
    // Checked before each entry is read, against the number of distinct keys so far.
    if (values.size() >= kMaxEntries) throw PrefsFormatError("too many preference entries");
    char kind = bytes[pos];
    if (bytes.size() - pos < 2 || bytes[pos + 1] != ' ') {
      throw PrefsFormatError("bad entry in preference file");
    }
    pos += 2;
    size_t key_length = ReadCount(bytes, pos, ' ');
    size_t value_length = ReadCount(bytes, pos, '\n');
    std::string key(ReadText(bytes, pos, key_length));
    std::string_view text = ReadText(bytes, pos, value_length);
    PrefValue value;
    if (kind == 'i') {
      int32_t i = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), i);
      // The whole text must be consumed, so "12x" and an empty value are both rejected.
      if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        throw PrefsFormatError("bad integer in preference file");
      }
      value = i;
    } else if (kind == 'f') {
      float f = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), f);
      if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        throw PrefsFormatError("bad float in preference file");
      }
      value = f;
    } else if (kind == 's') {
      value = std::string(text);
    } else {
      throw PrefsFormatError("unknown entry kind in preference file");
    }
    // A repeated key replaces the earlier value.
    values[std::move(key)] = std::move(value);
  }
  return values;
}

void PrefsStore::EnsureLoaded() {
  if (loaded_) return;
  // Set before reading, so a missing or unreadable file is tried only once.
  loaded_ = true;
  if (path_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_, ec)) return;
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in && !in.eof()) {
    Debug::LogError("preferences: cannot read " + path_);
    return;
  }
  try {
    // Parse throws before the assignment happens, so a malformed file leaves values_ as it was.
    values_ = PrefsFile::Parse(content.str());
  } catch (const PrefsFormatError& e) {
    Debug::LogError("preferences: " + path_ + ": " + e.what());
  }
}

// The pointer refers into values_; use it before the entry is changed or deleted.
const PrefValue* PrefsStore::Find(const std::string& key) {
  EnsureLoaded();
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void PrefsStore::Set(const std::string& key, PrefValue value) {
  EnsureLoaded();
  values_[key] = std::move(value);
  dirty_ = true;
}

bool PrefsStore::Delete(const std::string& key) {
  EnsureLoaded();
  bool erased = values_.erase(key) > 0;
  dirty_ = dirty_ || erased;
  return erased;
}

void PrefsStore::DeleteAll() {
  EnsureLoaded();
  values_.clear();
  dirty_ = true;
}

void PrefsStore::Save() {
  // Comes before the path check, so a store without a path throws only if something changed.
  if (!dirty_) return;
  if (path_.empty()) throw std::runtime_error("preferences: no persistent data path to save to");
  namespace fs = std::filesystem;
  fs::path target(path_);
  fs::create_directories(target.parent_path());
  fs::path temporary = target;
  temporary += ".tmp";
  {
    // The data goes to a sibling file first, and the scope closes it before the rename. A failed
    // write therefore leaves the previous preferences in place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << PrefsFile::Serialize(values_);
    out.flush();
    if (!out) throw std::runtime_error("preferences: cannot write " + temporary.string());
  }
  fs::rename(temporary, target);
  // Cleared last, so after an exception the next Save tries again.
  dirty_ = false;
}

void PlayerPrefs::SetInt(const std::string& key, int32_t value) {
  Player::Require().Prefs().Set(key, value);
}
int32_t PlayerPrefs::GetInt(const std::string& key, int32_t default_value) {
  auto* v = Player::Require().Prefs().Find(key);
  // A value stored as another type is not converted: GetInt on a key holding the float 3 returns
  // default_value.
  auto* i = v ? std::get_if<int32_t>(v) : nullptr;
  return i ? *i : default_value;
}
void PlayerPrefs::SetFloat(const std::string& key, float value) {
  Player::Require().Prefs().Set(key, value);
}
float PlayerPrefs::GetFloat(const std::string& key, float default_value) {
  auto* v = Player::Require().Prefs().Find(key);
  auto* f = v ? std::get_if<float>(v) : nullptr;
  return f ? *f : default_value;
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  Player::Require().Prefs().Set(key, value);
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& default_value) {
  auto* v = Player::Require().Prefs().Find(key);
  auto* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : default_value;
}
bool PlayerPrefs::HasKey(const std::string& key) {
  return Player::Require().Prefs().Find(key) != nullptr;
}
void PlayerPrefs::DeleteKey(const std::string& key) { Player::Require().Prefs().Delete(key); }
void PlayerPrefs::DeleteAll() { Player::Require().Prefs().DeleteAll(); }
void PlayerPrefs::Save() { Player::Require().Prefs().Save(); }

}  // namespace engine
