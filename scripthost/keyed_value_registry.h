// The keyed value registry: an engine data asset that keeps values under a two-level text key
// (group key, item key) and creates missing groups, items and values on demand. Keys compare by
// ordinal, case-sensitive equality; the first match in list order wins. The loaded module
// reaches it by name. Main thread only.
//
//   auto registry = rt::MakeRef<host::KeyedValueRegistry>();
//   rt::Ref<rt::Object> value = registry->Get("lobby", "last_table");   // a new object at first
//   registry->Set("lobby", "last_table", table);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "runtime/object.h"

namespace host {

class KeyedValueItem : public rt::Object {
 public:
  KeyedValueItem(std::string key, rt::Ref<rt::Object> value)
      : key(std::move(key)), value(std::move(value)) {}
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override {
    visit(value.get());
  }

  std::string key;
  rt::Ref<rt::Object> value;
};

class KeyedValueGroup : public rt::Object {
 public:
  explicit KeyedValueGroup(std::string key) : key(std::move(key)) {}
  // The first item with the key, or none.
  KeyedValueItem* FindItem(const std::string& item_key) const;
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

  std::string key;
  std::string description;
  std::vector<rt::Ref<KeyedValueItem>> items;
};

class KeyedValueRegistry : public engine::Object {
 public:
  KeyedValueRegistry() : engine::Object("KeyedValueRegistry") {}

  // None when no group has the key; a NullReferenceException while the group list was never
  // made.
  rt::Ref<KeyedValueGroup> FindGroup(const std::string& group_key) const;
  rt::Ref<rt::Object> Get(const std::string& group_key, const std::string& item_key);
  void Set(const std::string& group_key, const std::string& item_key, rt::Ref<rt::Object> value);

  // None until the first Get or Set.
  const std::vector<rt::Ref<KeyedValueGroup>>* Groups() const { return groups_.get(); }
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 private:
  KeyedValueGroup& GroupFor(const std::string& group_key);

  std::unique_ptr<std::vector<rt::Ref<KeyedValueGroup>>> groups_;
};

}  // namespace host
