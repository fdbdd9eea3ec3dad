// The legacy protocol's typed key/value object: what extension requests carry and extension
// responses and object messages bring back. Keys are texts; values are managed objects (boxed
// numbers and booleans, texts, nested data objects, none). The module reads and builds them, so
// the class is bound under its managed name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/object.h"

namespace legacy {

class LegacyServerDataObject : public rt::Object {
 public:
  // Deepest nesting PutList and PutTable follow (a list holding itself would never end).
  static constexpr int kMaxDepth = 32;

  using Entry = std::pair<std::string, rt::Ref<rt::Object>>;

  // The stored key is the key object's text form. A key already present is an ArgumentFault and
  // keeps the old value.
  void Put(const rt::Ref<rt::Object>& key, rt::Ref<rt::Object> value);
  void Put(std::string key, rt::Ref<rt::Object> value);
  void PutNumber(std::string key, double value);
  void PutBool(std::string key, bool value);
  void PutString(std::string key, std::string_view value);
  // A nested object under key holding the elements under "0", "1", ...: lists (List`1, arrays)
  // nest through PutList, dictionaries through PutTable. Anything but a list is an
  // InvalidCastFault.
  void PutList(std::string key, const rt::Ref<rt::Object>& list);
  // A nested object under key holding the dictionary's entries under their keys' text forms.
  void PutTable(std::string key, const rt::Ref<rt::Object>& table);
  // Adds or replaces.
  void Set(std::string key, rt::Ref<rt::Object> value);

  rt::Ref<rt::Object> Get(std::string_view key) const;
  bool Contains(std::string_view key) const { return index_.contains(std::string(key)); }
  // Absent: nullopt; another kind of value: InvalidCastFault.
  std::optional<std::string> GetString(std::string_view key) const;
  // Any boxed number reads as a double. Absent: KeyNotFoundFault; another kind: InvalidCastFault.
  double GetNumber(std::string_view key) const;
  bool GetBool(std::string_view key) const;
  // Absent: none; another kind: InvalidCastFault.
  rt::Ref<LegacyServerDataObject> GetObject(std::string_view key) const;
  // The nested object under the index's decimal text (the keys PutList writes).
  rt::Ref<LegacyServerDataObject> GetObjectAt(int32_t index) const;
  int32_t Size() const { return static_cast<int32_t>(entries_.size()); }
  std::vector<std::string> Keys() const;
  bool Remove(std::string_view key);
  // In the order they were put.
  const std::vector<Entry>& Entries() const { return entries_; }

  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 private:
  void PutListAt(std::string key, const rt::Ref<rt::Object>& list, int depth);
  void PutTableAt(std::string key, const rt::Ref<rt::Object>& table, int depth);
  void PutNested(std::string key, const rt::Ref<rt::Object>& value, int depth);

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace legacy
