// Keyed registries: (key, value) entries listed on a component in scene data, built once into a
// table the module asks by key. KeyedRegistry's entries carry any values; NamedObjectTable's
// carry arrays of engine objects and answer typed look-ups. Bad entries (no key, a key listed
// again, for the table also no objects) are skipped with an engine warning naming the object
// and the key; the first entry of a key wins.
//
//   auto registry = go->AddComponent<ui::KeyedRegistry>();
//   registry->entries.push_back(entry);      // scene data
//   registry->Build();                       // start-up does it too
//   registry->Get("dealer")->value;
//   table->Get<engine::Text>("title");       // logs an error and gives none on a mismatch
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "runtime/exception.h"
#include "ui/panel_member.h"

namespace ui {

// Warning texts: object name, W1; object name, W2, key, W3; object name, W4, key, W5.
inline constexpr const char* kWarnNoKey = ": an entry without a key is skipped";
inline constexpr const char* kWarnDuplicateOpen = ": the key '";
inline constexpr const char* kWarnDuplicateClose = "' is listed again; the first entry stays";
inline constexpr const char* kWarnNoObjectsOpen = ": the entry '";
inline constexpr const char* kWarnNoObjectsClose = "' has no objects and is skipped";
inline constexpr const char* kWrongObjectError =
    "NamedObjectTable: no live object of the requested type under the key";

// The base of plain serialised records.
class PlainRecordBase : public rt::Object {};

class KeyedRegistryEntry : public rt::Object {
 public:
  std::string key;
  // The values; the registry never reads them.
  rt::Ref<rt::Object> value;
  std::string text;
  double number = 0;
};

class NamedObjectTableEntry : public rt::Object {
 public:
  std::string key;
  std::vector<rt::Ref<engine::Object>> objects;
};

// The table both components build from their entry list.
template <typename Entry>
class KeyedTable : public engine::MonoBehaviour {
 public:
  std::vector<rt::Ref<Entry>> entries;

  void Build();
  bool IsBuilt() const { return built_; }
  // Builds first.
  const std::unordered_map<std::string, rt::Ref<Entry>>& Table() {
    Build();
    return *table_;
  }
  // In the order the entries were added.
  std::vector<std::string> Keys() const;
  std::vector<rt::Ref<Entry>> Values() const;
  // Throws KeyNotFoundException for an unknown key.
  rt::Ref<Entry> Get(const std::string& key) const;
  void Set(const std::string& key, rt::Ref<Entry> entry);

  void Start() override { Build(); }
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override {
    for (auto& e : entries) {
      if (e) visit(e.get());
    }
  }

 protected:
  // False for an entry that has nothing under its key.
  virtual bool HasContent(const Entry&) const { return true; }

 private:
  void Require() const;

  std::unique_ptr<std::unordered_map<std::string, rt::Ref<Entry>>> table_;
  std::vector<std::string> keys_;
  bool built_ = false;
};

class KeyedRegistry : public KeyedTable<KeyedRegistryEntry> {};

class NamedObjectTable : public KeyedTable<NamedObjectTableEntry> {
 public:
  // Builds first; none for an unknown key or a none entry.
  const std::vector<rt::Ref<engine::Object>>* Objects(const std::string& key);
  rt::Ref<engine::Object> First(const std::string& key);
  rt::Ref<rt::Object> Get(const LookupType& type, const std::string& key);
  rt::Ref<rt::Object> GetComponent(const LookupType& type, const std::string& key);
  std::vector<rt::Ref<rt::Object>> GetAll(const LookupType& type, const std::string& key);
  std::vector<rt::Ref<rt::Object>> GetAllComponents(const LookupType& type, const std::string& key);
  using KeyedTable::Get;

  template <typename T>
  rt::Ref<T> Get(const std::string& key) {
    return rt::DynamicRefCast<T>(Get(LookupType::Of<T>(), key));
  }
  template <typename T>
  rt::Ref<T> GetComponent(const std::string& key) {
    return rt::DynamicRefCast<T>(GetComponent(LookupType::Of<T>(), key));
  }

 protected:
  bool HasContent(const NamedObjectTableEntry& entry) const override {
    return !entry.objects.empty();
  }
};

}  // namespace ui
