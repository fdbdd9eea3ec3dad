// The preference store: loading with per-type validation, typed reads, change events.
#include "framework/preference_store.h"

#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "engine/player_prefs.h"
#include "runtime/number_format.h"

namespace fw {
namespace {

constexpr const char* kTrueText = "True";
constexpr const char* kFalseText = "False";
// Indexed by the numeric value of PreferenceKey, so the order must follow the enum. The names are
// also the keys in the engine store: renaming one would orphan the values saved under it.
constexpr const char* kKeyNames[] = {"Music",         "Sound",         "Vibration",
                                     "FourColorDeck", "Notifications", "TableTheme"};
// The invariant culture's currency sign.
constexpr std::string_view kCurrencySign = "\xc2\xa4";

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, independent of the locale, which is enough for the two boolean
    // words.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Rewrites the extras of the most permissive number style (parentheses, a trailing sign, the
// currency sign) into the default float grammar the runtime parses.
bool NormalizeAnyStyle(std::string_view text, std::string* out) {
  std::string s(TrimSpace(text));
  // Removes the sign wherever it stands and however often. The text is trimmed again afterwards,
  // since removal can expose spaces.
  for (size_t at; (at = s.find(kCurrencySign)) != std::string::npos;) {
    s.erase(at, kCurrencySign.size());
  }
  std::string_view v = TrimSpace(s);
  bool negative = false;
  // Parentheses mean a negative number: "(5)" becomes "-5".
  if (v.size() >= 2 && v.front() == '(' && v.back() == ')') {
    negative = true;
    v = TrimSpace(v.substr(1, v.size() - 2));
  } else if (!v.empty() && (v.back() == '-' || v.back() == '+')) {
    // A sign at both ends, as in "-5-", is refused. Otherwise "5-" becomes "-5" and "5+" becomes
    // "5".
    if (v.front() == '-' || v.front() == '+') return false;
    negative = v.back() == '-';
    v = TrimSpace(v.substr(0, v.size() - 1));
  }
  // Refuses a sign inside parentheses, as in "(-5)", which would otherwise give two signs in a
  // row.
  if (negative && !v.empty() && (v.front() == '-' || v.front() == '+')) return false;
  out->clear();
  if (negative) out->push_back('-');
  out->append(v);
  return true;
}

// Only tests whether the text parses; the number is dropped. It uses the same parser as the
// getters, so text accepted while loading is text they can read.
template <typename T>
bool ParseLenient(const std::string& text) {
  T value;
  return ParseNumberText(text, &value);
}

bool ParsesAs(PreferenceType type, const std::string& text) {
  bool b;
  switch (type) {
    case PreferenceType::kBool:
      return ParseBoolText(text, &b);
    case PreferenceType::kDouble:
      return ParseLenient<double>(text);
    case PreferenceType::kFloat:
      return ParseLenient<float>(text);
    case PreferenceType::kLong:
      return ParseLenient<int64_t>(text);
    case PreferenceType::kInt:
      return ParseLenient<int32_t>(text);
    case PreferenceType::kShort:
      return ParseLenient<int16_t>(text);
    // Any text passes as a theme; it is not compared with a list of known names.
    case PreferenceType::kTableTheme:
      return true;
  }
  return false;
}

}  // namespace

// Surrounding space and letter case are ignored, so " TRUE " is true. On failure the output is
// left untouched.
bool ParseBoolText(const std::string& text, bool* out) {
  std::string_view t = TrimSpace(text);
  if (EqualsIgnoreCase(t, kTrueText)) {
    *out = true;
    return true;
  }
  if (EqualsIgnoreCase(t, kFalseText)) {
    *out = false;
    return true;
  }
  return false;
}

template <typename T>
bool ParseNumberText(const std::string& text, T* out) {
  // Only floating-point types get the style rewriting. For integers the text goes to the runtime
  // parser unchanged.
  if constexpr (std::is_floating_point_v<T>) {
    std::string normalized;
    if (!NormalizeAnyStyle(text, &normalized)) return false;
    return rt::ParseNumber(normalized, out) == rt::ParseStatus::kOk;
  } else {
    return rt::ParseNumber(text, out) == rt::ParseStatus::kOk;
  }
}

// The template body lives in this file, so other files can link only to the types instantiated
// here. A further number type needs its own line.
template bool ParseNumberText(const std::string&, int16_t*);
template bool ParseNumberText(const std::string&, int32_t*);
template bool ParseNumberText(const std::string&, int64_t*);
template bool ParseNumberText(const std::string&, float*);
template bool ParseNumberText(const std::string&, double*);

rt::Ref<PreferenceStore> PreferenceStore::Instance() {
  // Built on the first call; later calls return a reference to the same store.
  static rt::Ref<PreferenceStore> instance = rt::MakeRef<PreferenceStore>();
  return instance;
}

std::string PreferenceStore::KeyName(PreferenceKey key) {
  auto value = static_cast<int32_t>(key);
  // A value outside the enum gives its number as text, so -1 yields "-1" instead of reading
  // outside the name table.
  if (value < 0 || value >= kKeyCount) return std::to_string(value);
  return kKeyNames[value];
}

std::string PreferenceStore::DefaultFor(PreferenceKey key) {
  switch (key) {
    case PreferenceKey::kMusic:
    case PreferenceKey::kSound:
    case PreferenceKey::kVibration:
    case PreferenceKey::kNotifications:
      return kTrueText;
    case PreferenceKey::kFourColorDeck:
      return kFalseText;
    case PreferenceKey::kTableTheme:
      return "Classic";
  }
  return "";
}

std::optional<PreferenceType> PreferenceStore::TypeFor(PreferenceKey key) {
  switch (key) {
    case PreferenceKey::kMusic:
    case PreferenceKey::kSound:
    case PreferenceKey::kVibration:
    case PreferenceKey::kFourColorDeck:
    case PreferenceKey::kNotifications:
      return PreferenceType::kBool;
    case PreferenceKey::kTableTheme:
      return PreferenceType::kTableTheme;
  }
  return std::nullopt;
}

// Passes the visitor to each event's keys. An event added to the store needs a line here too, or
// the visitor would miss its references.
void PreferenceStore::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  Loading.VisitKeys(visit);
  LoadFailed.VisitKeys(visit);
  Loaded.VisitKeys(visit);
  Saved.VisitKeys(visit);
  Changed.VisitKeys(visit);
}

void PreferenceStore::Load() {
  // Raised before the values are cleared, so handlers still read the old ones. LoadAll called
  // directly does not raise it.
  Loading.Raise(*this);
  LoadAll();
}

void PreferenceStore::LoadAll() {
  values_.clear();
  for (int32_t i = 0; i < kKeyCount; ++i) {
    auto key = static_cast<PreferenceKey>(i);
    std::string fallback = DefaultFor(key);
    std::string stored = engine::PlayerPrefs::GetString(KeyName(key), "");
    auto type = TypeFor(key);
    if (!type) {
      values_[key] = fallback;
      continue;
    }
    // An empty stored text counts as not stored, so the default is used.
    std::string candidate = stored.empty() ? fallback : stored;
    // Checks the default even when a stored value exists, so a bad default shows at every load.
    // The throw leaves the later keys without values and Loaded unraised.
    if (!ParsesAs(*type, fallback)) {
      throw std::logic_error("preference default does not parse: " + KeyName(key));
    }
    // Stored text that does not fit the type is replaced in memory only: "maybe" for Music loads
    // as "True", while the engine store keeps "maybe" until a save or Set.
    values_[key] = ParsesAs(*type, candidate) ? candidate : fallback;
  }
  Loaded.Raise(*this);
}

void PreferenceStore::SaveAll() {
  for (int32_t i = 0; i < kKeyCount; ++i) {
    auto key = static_cast<PreferenceKey>(i);
    // A key without a value is left as the engine store has it, rather than written as none.
    auto it = values_.find(key);
    if (it != values_.end()) engine::PlayerPrefs::SetString(KeyName(key), it->second);
  }
  Saved.Raise(*this);
}

// The text is not validated here. Changed is raised before the engine store is written, so a
// handler finds the new value in this store but still the old one there. The write happens even
// when the value is unchanged.
void PreferenceStore::Set(PreferenceKey key, const std::string& value) {
  SetValue(key, value, true);
  engine::PlayerPrefs::SetString(KeyName(key), value);
}

void PreferenceStore::SetValue(PreferenceKey key, const std::string& value, bool raise) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    // Compared before the assignment, which would otherwise hide the difference. Setting an equal
    // value raises nothing.
    bool changed = it->second != value;
    it->second = value;
    if (!changed || !raise) return;
  } else {
    // A key that had no value counts as changed, whatever the new text is, its default included.
    values_.emplace(key, value);
    if (!raise) return;
  }
  Changed.Raise(*this, std::set<PreferenceKey>{key});
}

// Tells a key without a value (nullopt) from one holding empty text; Effective treats both as
// unset and gives the default.
std::optional<std::string> PreferenceStore::GetRaw(PreferenceKey key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string PreferenceStore::Effective(PreferenceKey key) const {
  auto raw = GetRaw(key);
  return raw && !raw->empty() ? *raw : DefaultFor(key);
}

std::string PreferenceStore::GetString(PreferenceKey key) const { return Effective(key); }

bool PreferenceStore::GetBool(PreferenceKey key) const {
  bool value = false;
  // Unreadable text gives false, not the key's default: after Set(kMusic, "maybe") this returns
  // false although Music defaults to "True".
  return ParseBoolText(Effective(key), &value) && value;
}

int16_t PreferenceStore::GetShort(PreferenceKey key) const {
  int16_t value = 0;
  // Returns an explicit 0 when the parse fails, so the result does not depend on what the parser
  // left in value. The other number getters do the same.
  return ParseNumberText(Effective(key), &value) ? value : int16_t{0};
}

int32_t PreferenceStore::GetInt(PreferenceKey key) const {
  int32_t value = 0;
  return ParseNumberText(Effective(key), &value) ? value : 0;
}

int64_t PreferenceStore::GetLong(PreferenceKey key) const {
  int64_t value = 0;
  return ParseNumberText(Effective(key), &value) ? value : 0;
}

float PreferenceStore::GetFloat(PreferenceKey key) const {
  float value = 0;
  // Floating-point reads accept the wider styles, so "(1.5)" reads as -1.5.
  return ParseNumberText(Effective(key), &value) ? value : 0.0f;
}

double PreferenceStore::GetDouble(PreferenceKey key) const {
  double value = 0;
  return ParseNumberText(Effective(key), &value) ? value : 0.0;
}

}  // namespace fw
