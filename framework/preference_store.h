// The game's settings: one text value per PreferenceKey, mirrored in the engine's preference
// store under the key's name, read typed with a built-in default per key, changes announced
// through events. Texts are parsed in the invariant culture. Main thread only, except event
// subscription, which is safe from any thread.
//
//   auto store = fw::PreferenceStore::Instance();
//   store->Load();                                  // Loading, then values from the engine store
//   store->GetBool(PreferenceKey::kMusic);
//   store->Set(PreferenceKey::kTableTheme, "Midnight");   // Changed when the text differs
//   store->SaveAll();
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "framework/event.h"
#include "runtime/object.h"

namespace fw {

enum class PreferenceKey : int32_t {
  kMusic = 0,
  kSound = 1,
  kVibration = 2,
  kFourColorDeck = 3,
  kNotifications = 4,
  kTableTheme = 5,
};

// The choices of the table-theme setting.
enum class TableTheme : int32_t { kClassic = 0, kMidnight = 1, kVelvet = 2 };

enum class PreferenceType { kBool, kShort, kInt, kLong, kFloat, kDouble, kTableTheme };

class PreferenceStore : public rt::Object {
 public:
  static constexpr int32_t kKeyCount = 6;

  static rt::Ref<PreferenceStore> Instance();

  void Load();
  void LoadAll();
  void SaveAll();
  void Set(PreferenceKey key, const std::string& value);
  void SetValue(PreferenceKey key, const std::string& value, bool raise);
  std::optional<std::string> GetRaw(PreferenceKey key) const;
  std::string GetString(PreferenceKey key) const;
  bool GetBool(PreferenceKey key) const;
  int16_t GetShort(PreferenceKey key) const;
  int32_t GetInt(PreferenceKey key) const;
  int64_t GetLong(PreferenceKey key) const;
  float GetFloat(PreferenceKey key) const;
  double GetDouble(PreferenceKey key) const;

  static std::string DefaultFor(PreferenceKey key);
  static std::optional<PreferenceType> TypeFor(PreferenceKey key);
  // The key's text in the engine's store: the member's name (the number for other values).
  static std::string KeyName(PreferenceKey key);

  // The scripts' handlers of the five events.
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

  Event<const PreferenceStore&> Loading;
  // Raised by nothing in the store itself; subscribers may share it with their own loaders.
  Event<const std::exception&> LoadFailed;
  Event<const PreferenceStore&> Loaded;
  Event<const PreferenceStore&> Saved;
  Event<const PreferenceStore&, const std::set<PreferenceKey>&> Changed;

 private:
  // The text to read a key as: its value, or the default when it has none or an empty one.
  std::string Effective(PreferenceKey key) const;

  std::map<PreferenceKey, std::string> values_;
};

// The platform's lenient parses, in the invariant culture: booleans ("True"/"False", any case,
// surrounding white space), integers (white space and a leading sign) and floating point in the
// most permissive style (also parentheses, a trailing sign and the currency sign). False when
// the text does not parse.
bool ParseBoolText(const std::string& text, bool* out);
template <typename T>
bool ParseNumberText(const std::string& text, T* out);

}  // namespace fw
